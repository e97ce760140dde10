#pragma once
// The printer side of running a layout: a maximised print preview from which the user prints on
// the current printer, and straight printing. Every run ends by making the data folder the
// current folder again.
//
// A printer error (the chosen printer is not installed, the printer cannot be opened, printing
// fails) goes to the error handler given at construction, with a text that begins with "Error
// loading printer" or "Error accessing printer"; the run then ends and the caller goes on.

#include "reports/ReportRunner.h"

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace tarven {

class Prompts;

using PrinterErrorHandler = std::function<void(const QString& error)>;

class ReportPrinter : public ReportRunner {
public:
    ReportPrinter(const Globals& globals, PrinterErrorHandler onPrinterError, QWidget* parent = nullptr);

    // Opens the layout in a maximised, modal print preview on the printer that PRINTERNAME
    // chooses, and returns when the preview is closed. False after a printer error.
    bool preview(ReportLayout& layout);

    // Prints every page (or the range chosen on the printer) onto `printer`. False after a
    // printer error, which has been reported.
    bool print(ReportLayout& layout, QPrinter& printer);

    // Makes `printer` the printer PRINTERNAME names: "" or "DEFAULT" is the default printer
    // (when no printer is installed at all, the printer stays a PDF printer and the print
    // dialog offers printing to a file); any other name is the installed printer of that name
    // or, failing that, the first whose name begins with it. False, with the reason in
    // `error`, when no installed printer matches.
    static bool choosePrinter(QPrinter& printer, const QString& printerName, QString* error = nullptr);

private:
    void printerError(const QString& text) const;

    PrinterErrorHandler onPrinterError_;
    QWidget* parent_;
};

// Shows a layout in the maximised preview on PRINTERNAME's printer; a printer error goes to the
// usual error handler (reported, then the caller goes on). The current folder returns to the
// data folder afterwards.
void previewLayout(const Globals& globals, Prompts& prompts, ReportLayout& layout, QWidget* parent);
ShowLayout layoutPreviewer(const Globals& globals, Prompts& prompts, QWidget* parent);

}  // namespace tarven
