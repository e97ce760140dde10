#include "reports/ReportRunner.h"

#include "platform/Prompts.h"
#include "shell/ErrorHandlers.h"
#include "shell/Globals.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <algorithm>

namespace tarven {

namespace {

// Sets the current folder back to the data folder when a run ends, however it ends.
class FolderRestore {
public:
    explicit FolderRestore(const QString& folder) : folder_(folder) {}
    ~FolderRestore() {
        if (!folder_.isEmpty()) QDir::setCurrent(folder_);
    }
    FolderRestore(const FolderRestore&) = delete;
    FolderRestore& operator=(const FolderRestore&) = delete;

private:
    QString folder_;
};

QString printerLabel(const QPrinter& printer) {
    if (!printer.printerName().isEmpty()) return printer.printerName();
    if (!printer.outputFileName().isEmpty()) return printer.outputFileName();
    return QStringLiteral("the default printer");
}

}  // namespace

ReportRunner::ReportRunner(const Globals& globals, PrinterErrorHandler onPrinterError, QWidget* parent)
    : globals_(globals), onPrinterError_(std::move(onPrinterError)), parent_(parent) {}

void ReportRunner::printerError(const QString& text) const {
    if (onPrinterError_) onPrinterError_(text);
}

bool ReportRunner::choosePrinter(QPrinter& printer, const QString& printerName, QString* error) {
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

bool ReportRunner::paintPages(ReportLayout& layout, QPainter& painter, QPagedPaintDevice& device, int first,
                              int last) {
    PageArea area;
    area.rect = QRectF(0, 0, device.width(), device.height());
    area.dpi = device.logicalDpiY();
    const int pages = std::max(1, layout.paginate(device, area));
    first = std::clamp(first, 0, pages - 1);
    last = last < 0 ? pages - 1 : std::clamp(last, first, pages - 1);
    for (int page = first; page <= last; ++page) {
        if (page > first && !device.newPage()) return false;
        painter.save();
        layout.paintPage(painter, page, area);
        painter.restore();
    }
    return true;
}

bool ReportRunner::print(ReportLayout& layout, QPrinter& printer) {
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

bool ReportRunner::preview(ReportLayout& layout) {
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
    dialog.exec();
    return !failed;
}

bool ReportRunner::exportPdf(ReportLayout& layout, const QString& path) {
    FolderRestore restore(globals_.dataLocation);
    QPdfWriter writer(path);
    writer.setPageLayout(layout.pageLayout());
    writer.setResolution(300);
    writer.setTitle(layout.documentName());
    writer.setCreator(globals_.systemName);
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    bool ok = paintPages(layout, painter, writer);
    ok = painter.end() && ok;
    return ok;
}

bool ReportRunner::writeText(ReportLayout& layout, const QString& path) {
    FolderRestore restore(globals_.dataLocation);
    if (!layout.hasPlainText()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = layout.plainText().toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void previewLayout(const Globals& globals, Prompts& prompts, ReportLayout& layout, QWidget* parent) {
    ReportRunner runner(
        globals, [&](const QString& error) { usual(globals, prompts, PrinterError(error)); }, parent);
    runner.preview(layout);
}

ShowLayout layoutPreviewer(const Globals& globals, Prompts& prompts, QWidget* parent) {
    return [&globals, &prompts, parent](ReportLayout& layout) { previewLayout(globals, prompts, layout, parent); };
}

}  // namespace tarven
