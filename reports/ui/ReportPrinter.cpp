#include "reports/ui/ReportPrinter.h"

#include "platform/Prompts.h"
#include "shell/ErrorHandlers.h"
#include "shell/Globals.h"

#include <QAction>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace tarven {

namespace {

QString printerLabel(const QPrinter& printer) {
    if (!printer.printerName().isEmpty()) return printer.printerName();
    if (!printer.outputFileName().isEmpty()) return printer.outputFileName();
    return QStringLiteral("the default printer");
}

// The preview's tool buttons take no focus: the keyboard reaches Print and Page Setup by Tab
// (Space presses them), and Ctrl+P prints from anywhere in the preview.
void reachPrintingByKeyboard(QPrintPreviewDialog& dialog) {
    for (QToolBar* bar : dialog.findChildren<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
            const QString text = action->text().remove(QLatin1Char('&')).trimmed();
            const bool print = text.compare(QLatin1String("Print"), Qt::CaseInsensitive) == 0;
            const bool setup = text.compare(QLatin1String("Page setup"), Qt::CaseInsensitive) == 0;
            if (!print && !setup) continue;
            if (print) {
                action->setShortcut(QKeySequence::Print);
                action->setShortcutContext(Qt::WindowShortcut);
            }
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
                button->setFocusPolicy(Qt::StrongFocus);
                button->setAccessibleName(text);
            }
        }
    }
}

}  // namespace

ReportPrinter::ReportPrinter(const Globals& globals, PrinterErrorHandler onPrinterError, QWidget* parent)
    : ReportRunner(globals), onPrinterError_(std::move(onPrinterError)), parent_(parent) {}

void ReportPrinter::printerError(const QString& text) const {
    if (onPrinterError_) onPrinterError_(text);
}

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
        if (printer.isValid() && printer.printerName() == match) return true;
    }
    if (error) *error = QStringLiteral("Error loading printer driver: ") + name;
    return false;
}

bool ReportPrinter::print(ReportLayout& layout, QPrinter& printer) {
    FolderRestore restore(globals_.dataLocation);
    if (printer.docName().isEmpty()) printer.setDocName(layout.documentName());
    QPainter painter;
    if (!printer.isValid() || !painter.begin(&printer)) {
        printerError(QStringLiteral("Error accessing printer: ") + printerLabel(printer));
        return false;
    }
    int first = 0, last = -1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        last = std::max(printer.toPage(), printer.fromPage()) - 1;
    }
    bool ok = paintPages(layout, painter, printer, first, last);
    ok = painter.end() && ok;
    if (!ok || printer.printerState() == QPrinter::Error) {
        printerError(QStringLiteral("Error accessing printer: printing on ") + printerLabel(printer) +
                     QStringLiteral(" failed"));
        return false;
    }
    return true;
}

bool ReportPrinter::preview(ReportLayout& layout) {
    FolderRestore restore(globals_.dataLocation);
    QPrinter printer(QPrinter::HighResolution);
    QString error;
    if (!choosePrinter(printer, globals_.printerName, &error)) {
        printerError(error);
        return false;
    }
    printer.setPageLayout(layout.pageLayout());
    printer.setDocName(layout.documentName());

    QPrintPreviewDialog dialog(&printer, parent_);
    dialog.setWindowTitle(layout.documentName());
    bool failed = false;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        if (!failed && !print(layout, *target)) failed = true;
    });
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    reachPrintingByKeyboard(dialog);
    dialog.exec();
    return !failed;
}

void previewLayout(const Globals& globals, Prompts& prompts, ReportLayout& layout, QWidget* parent) {
    ReportPrinter runner(
        globals, [&](const QString& error) { usual(globals, prompts, PrinterError(error)); }, parent);
    runner.preview(layout);
}

ShowLayout layoutPreviewer(const Globals& globals, Prompts& prompts, QWidget* parent) {
    return [&globals, &prompts, parent](ReportLayout& layout) {
        previewLayout(globals, prompts, layout, parent);
    };
}

}  // namespace tarven
