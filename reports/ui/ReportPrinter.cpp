/*
 * Runs a layout on a printer, either straight or through the preview. preview() chooses the
 * printer, lays the pages out for it and opens the dialog, whose Print button asks for the
 * printer's settings and then calls print() on the same QPrinter. The two share pages_ and
 * cancelled_: the first carries the page count back to the dialog, the second tells a cancelled
 * run from a failed one. Errors go to the handler, and the caller sees just a bool.
 */
#include "reports/ui/ReportPrinter.h"

#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "reports/ui/ReportPreview.h"
#include "shell/ErrorHandlers.h"
#include "shell/Globals.h"

#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

namespace tarven {

namespace {

// The name used in error texts: the printer's, else the output file's.
QString printerLabel(const QPrinter& printer) {
    if (!printer.printerName().isEmpty()) return printer.printerName();
    if (!printer.outputFileName().isEmpty()) return printer.outputFileName();
    return QStringLiteral("the default printer");
}

}  // namespace

ReportPrinter::ReportPrinter(const Globals& globals, PrinterErrorHandler onPrinterError, QWidget* parent)
    : ReportRunner(globals), onPrinterError_(std::move(onPrinterError)), parent_(parent) {}

void ReportPrinter::printerError(const QString& text) const {
    if (onPrinterError_) onPrinterError_(text);
}

// The comparison respects case, and an exact name wins over a beginning. With "Office Laser" and
// "Office Laser 2" installed, "Office Laser 2" finds the second, while "Office" takes whichever is
// listed first.
bool ReportPrinter::choosePrinter(QPrinter& printer, const QString& printerName, QString* error) {
    const QString name = printerName.trimmed();
    if (name.isEmpty() || name == QLatin1String("DEFAULT")) {
        const QPrinterInfo def = QPrinterInfo::defaultPrinter();
        if (!def.isNull()) printer.setPrinterName(def.printerName());
        return true;
    }
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    QString match;
    if (installed.contains(name)) {
        match = name;
    } else {
        for (const QString& p : installed) {
            if (p.startsWith(name)) {
                match = p;
                break;
            }
        }
    }
    if (!match.isEmpty()) {
        printer.setPrinterName(match);
        // The name is read back because setPrinterName() reports nothing itself; a printer that
        // did not take the name counts as not found.
        if (printer.isValid() && printer.printerName() == match) return true;
    }
    if (error) *error = QStringLiteral("Error loading printer driver: ") + name;
    return false;
}

bool ReportPrinter::print(ReportLayout& layout, QPrinter& printer) {
    FolderRestore restore(globals_.dataLocation);
    cancelled_ = false;
    pages_ = 0;
    if (printer.docName().isEmpty()) printer.setDocName(layout.documentName());
    // Printing to a file writes beside it and takes the file's place only when every page is
    // there, so that a cancelled or failed run leaves no half-written file.
    const QString target = printer.outputFileName();
    QString partial;
    if (!target.isEmpty()) {
        partial = target + QStringLiteral(".part");
        QFile::remove(partial);
        printer.setOutputFileName(partial);
    }
    // QPrinter refuses a new output name while it is printing, so this may run only before
    // painter.begin() has succeeded or after painter.end().
    const auto putBack = [&] {
        if (!target.isEmpty()) printer.setOutputFileName(target);
    };
    QPainter painter;
    if (!printer.isValid() || !painter.begin(&printer)) {
        // Put back first, so that the message names the user's file and not the ".part" one.
        putBack();
        printerError(QStringLiteral("Error accessing printer: ") + printerLabel(printer));
        return false;
    }
    int first = 0, last = -1;
    // The dialog counts pages from 1, the layout from 0: pages 3 to 5 become 2 and 4. An end
    // before the start, such as 3 to 0, prints page 3 alone. With no range, 0 and -1 stand for the
    // whole report.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        last = std::max(printer.toPage(), printer.fromPage()) - 1;
    }
    const std::unique_ptr<ProgressSteps> steps = progressSteps();
    const Painted painted = paintPages(layout, painter, printer, first, last, steps.get(), &pages_);
    // Must come before end(), which would otherwise complete the job.
    if (painted == Painted::Cancelled) printer.abort();
    // end() stands first so that it runs whatever the outcome of the painting; it also finishes
    // the file before the rename below.
    bool ok = painter.end() && painted == Painted::Done;
    if (!target.isEmpty()) {
        if (ok) {
            // QFile::rename() does not overwrite, so an earlier file of that name has to go first.
            QFile::remove(target);
            ok = QFile::rename(partial, target);
        }
        if (!ok) QFile::remove(partial);
    }
    putBack();
    // Tested before the printer's state, so that a run the user stopped is not reported as a
    // printer error.
    if (painted == Painted::Cancelled) {
        cancelled_ = true;
        return false;
    }
    if (!ok || printer.printerState() == QPrinter::Error) {
        printerError(QStringLiteral("Error accessing printer: printing on ") + printerLabel(printer) +
                     QStringLiteral(" failed"));
        return false;
    }
    return true;
}

bool ReportPrinter::preview(ReportLayout& layout) {
    FolderRestore restore(globals_.dataLocation);
    cancelled_ = false;
    QPrinter printer(QPrinter::HighResolution);
    QString error;
    if (!choosePrinter(printer, globals_.printerName, &error)) {
        printerError(error);
        return false;
    }
    // Set before the pages are laid out, as the paper and margins decide where they break.
    printer.setPageLayout(layout.pageLayout());
    printer.setDocName(layout.documentName());

    // The pages are laid out once for the printer (with progress and Cancel); the preview then
    // paints each page when it is shown.
    int pages = -1;
    {
        // The inner block ends the progress steps before the preview opens.
        const std::unique_ptr<ProgressSteps> steps = progressSteps();
        try {
            pages = paginate(layout, printer, steps.get());
        } catch (const StoreError&) {
            printerError(QStringLiteral("Error accessing printer: the report's rows cannot be read"));
            return false;
        }
    }
    // A negative count means the user cancelled, which is no printer error, hence true.
    if (pages < 0) {
        cancelled_ = true;
        return true;
    }

    bool failed = false;
    ReportPreview dialog(layout, printer, pages, nullptr, parent_);
    dialog.setWindowTitle(layout.documentName());
    // Given after construction because the print dialog needs the preview as its parent. -1 keeps
    // the preview open for another try; a failure stays noted in `failed` even if a later print
    // succeeds.
    dialog.setPrint([&]() -> int {
        if (!askPrinter(printer, &dialog)) return -1;
        if (print(layout, printer)) return pages_;
        if (!cancelled_) failed = true;
        return -1;
    });
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
    return !failed;
}

// The choices, page range and output file included, are left in `printer`, where print() reads
// them.
bool ReportPrinter::askPrinter(QPrinter& printer, QWidget* parent) {
    // With no printer installed the dialog offers printing to a PDF file.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void previewLayout(const Globals& globals, Prompts& prompts, ReportLayout& layout, QWidget* parent) {
    ReportPrinter runner(
        globals, [&](const QString& error) { usual(globals, prompts, PrinterError(error)); }, parent);
    runner.showProgress(prompts);
    runner.preview(layout);
}

ShowLayout layoutPreviewer(const Globals& globals, Prompts& prompts, QWidget* parent) {
    // The returned function keeps references to globals and prompts and the bare parent pointer,
    // so all three must live as long as it may be called.
    return [&globals, &prompts, parent](ReportLayout& layout) {
        previewLayout(globals, prompts, layout, parent);
    };
}

}  // namespace tarven
