#pragma once
// Runs a report or label layout without a printer: into a PDF file, or the layout's plain text
// into a file; paintPages paints the pages onto any paged device (the printer and its preview
// are reports/ui/ReportPrinter.h). Every run ends by making the data folder the current folder
// again.

#include "reports/ReportLayout.h"

#include <QString>
#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;

namespace tarven {

struct Globals;
class Prompts;
class ProgressSteps;

// Sets the current folder back to `folder` when a run ends, however it ends ("" leaves it).
class FolderRestore {
public:
    explicit FolderRestore(const QString& folder) : folder_(folder) {}
    ~FolderRestore();
    FolderRestore(const FolderRestore&) = delete;
    FolderRestore& operator=(const FolderRestore&) = delete;

private:
    QString folder_;
};

// How a run of pages ended.
enum class Painted { Done, Failed, Cancelled };

class ReportRunner {
public:
    explicit ReportRunner(const Globals& globals) : globals_(globals) {}

    // A run that takes more than a second shows its progress through `prompts`, with Cancel.
    void showProgress(Prompts& prompts) { prompts_ = &prompts; }
    // Whether the last run ended because the user cancelled it.
    bool cancelled() const { return cancelled_; }

    // Renders the layout into a PDF file at `path`, replacing it. False when the file cannot be
    // written or the run was cancelled; the file is then as it was before. Nothing is reported.
    bool exportPdf(ReportLayout& layout, const QString& path);

    // Writes the layout's plain text (UTF-8) to `path`, replacing the file, showing nothing.
    // False when the layout has no plain text or the file cannot be written.
    bool writeText(ReportLayout& layout, const QString& path);

    // Paints every page of the layout onto a device that `painter` has begun on, from page
    // `first` to `last` (from 0; -1 for the last page). Failed when a new page cannot be
    // started or the rows cannot be read; Cancelled when `steps` (if any) answers that the user
    // cancelled. `pages` (if any) gets the number of pages laid out.
    static Painted paintPages(ReportLayout& layout, QPainter& painter, QPagedPaintDevice& device,
                              int first = 0, int last = -1, ProgressSteps* steps = nullptr,
                              int* pages = nullptr);
    // Lays the layout out for `device` (as paintPages does first): its number of pages, or -1
    // when `steps` answers that the user cancelled.
    static int paginate(ReportLayout& layout, QPagedPaintDevice& device, ProgressSteps* steps = nullptr);

    // The texts of the progress window.
    static QString layingOutText();  // "Laying out the report"
    static QString printingText();   // "Printing the pages"

protected:
    // The progress of one run, with Cancel; nullptr without prompts.
    std::unique_ptr<ProgressSteps> progressSteps() const;

    const Globals& globals_;
    Prompts* prompts_ = nullptr;
    bool cancelled_ = false;
};

// Shows a layout (the maximised preview; tests render it to a file instead).
using ShowLayout = std::function<void(ReportLayout& layout)>;

}  // namespace tarven
