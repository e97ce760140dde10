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

    // Lays the layout out and opens it in a maximised, modal print preview (ReportPreview) on
    // the printer that PRINTERNAME chooses, and returns when the preview is closed. False after
    // a printer error. Cancel while the pages are laid out ends the run with no preview.
    bool preview(ReportLayout& layout);

    // Prints every page (or the range chosen on the printer) onto `printer`. False after a
    // printer error, which has been reported, or when the user cancelled (cancelled()). A run
    // to a file that does not finish leaves no file.
    bool print(ReportLayout& layout, QPrinter& printer);

    // The preview's Print: the print dialog on `printer` (with no printer installed, it offers
    // printing to a PDF file). False when the user chose not to print.
    static bool askPrinter(QPrinter& printer, QWidget* parent);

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
    int pages_ = 0;  // laid out by the last print
};

// Shows a layout in the maximised preview on PRINTERNAME's printer; a printer error goes to the
// usual error handler (reported, then the caller goes on). The current folder returns to the
// data folder afterwards.
void previewLayout(const Globals& globals, Prompts& prompts, ReportLayout& layout, QWidget* parent);
ShowLayout layoutPreviewer(const Globals& globals, Prompts& prompts, QWidget* parent);

}  // namespace tarven
