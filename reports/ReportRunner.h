#pragma once
// Runs a report or label layout without a printer: into a PDF file, or the layout's plain text
// into a file; paintPages paints the pages onto any paged device (the printer and its preview
// are reports/ui/ReportPrinter.h). Every run ends by making the data folder the current folder
// again.

#include "reports/ReportLayout.h"

#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPainter;

namespace tarven {

struct Globals;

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

class ReportRunner {
public:
    explicit ReportRunner(const Globals& globals) : globals_(globals) {}

    // Renders the layout into a PDF file at `path`, replacing it. False when the file cannot be
    // written; nothing is reported.
    bool exportPdf(ReportLayout& layout, const QString& path);

    // Writes the layout's plain text (UTF-8) to `path`, replacing the file, showing nothing.
    // False when the layout has no plain text or the file cannot be written.
    bool writeText(ReportLayout& layout, const QString& path);

    // Paints every page of the layout onto a device that `painter` has begun on, from page
    // `first` to `last` (from 0; -1 for the last page). False when a new page cannot be started.
    static bool paintPages(ReportLayout& layout, QPainter& painter, QPagedPaintDevice& device, int first = 0,
                           int last = -1);

protected:
    const Globals& globals_;
};

// Shows a layout (the maximised preview; tests render it to a file instead).
using ShowLayout = std::function<void(ReportLayout& layout)>;

}  // namespace tarven
