#pragma once
// The one way to run a report or label layout: a maximised print preview from which the user
// prints on the current printer, straight printing, a PDF file, or the layout's plain text in
// a file. Every run ends by making the data folder the current folder again.
//
// A printer error (the chosen printer is not installed, the printer cannot be opened, printing
// fails) goes to the error handler given at construction, with a text that begins with "Error
// loading printer" or "Error accessing printer"; the run then ends and the caller goes on.

#include "reports/ReportLayout.h"

#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace tarven {

struct Globals;
class Prompts;

using PrinterErrorHandler = std::function<void(const QString& error)>;

class ReportRunner {
public:
    ReportRunner(const Globals& globals, PrinterErrorHandler onPrinterError, QWidget* parent = nullptr);

    // Opens the layout in a maximised, modal print preview on the printer that PRINTERNAME
    // chooses, and returns when the preview is closed. False after a printer error.
    bool preview(ReportLayout& layout);

    // Prints every page (or the range chosen on the printer) onto `printer`. False after a
    // printer error, which has been reported.
    bool print(ReportLayout& layout, QPrinter& printer);

    // Renders the layout into a PDF file at `path`, replacing it. False when the file cannot be
    // written; nothing is reported.
    bool exportPdf(ReportLayout& layout, const QString& path);

    // Writes the layout's plain text (UTF-8) to `path`, replacing the file, showing nothing.
    // False when the layout has no plain text or the file cannot be written.
    bool writeText(ReportLayout& layout, const QString& path);

    // Makes `printer` the printer PRINTERNAME names: "" or "DEFAULT" is the default printer
    // (when no printer is installed at all, the printer stays a PDF printer and the print
    // dialog offers printing to a file); any other name is the installed printer of that name
    // or, failing that, the first whose name begins with it. False, with the reason in
    // `error`, when no installed printer matches.
    static bool choosePrinter(QPrinter& printer, const QString& printerName, QString* error = nullptr);

    // Paints every page of the layout onto a device that `painter` has begun on, from page
    // `first` to `last` (from 0; -1 for the last page). False when a new page cannot be started.
    static bool paintPages(ReportLayout& layout, QPainter& painter, QPagedPaintDevice& device, int first = 0,
                           int last = -1);

private:
    void printerError(const QString& text) const;

    const Globals& globals_;
    PrinterErrorHandler onPrinterError_;
    QWidget* parent_;
};

// Shows a layout (the maximised preview; tests render it to a file instead).
using ShowLayout = std::function<void(ReportLayout& layout)>;

// Shows a layout in the maximised preview on PRINTERNAME's printer; a printer error goes to the
// usual error handler (reported, then the caller goes on). The current folder returns to the
// data folder afterwards.
void previewLayout(const Globals& globals, Prompts& prompts, ReportLayout& layout, QWidget* parent);
ShowLayout layoutPreviewer(const Globals& globals, Prompts& prompts, QWidget* parent);

}  // namespace tarven
