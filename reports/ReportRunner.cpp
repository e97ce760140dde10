/*
 * Renders a layout into a PDF file or writes its plain text to a file, and holds the page loop
 * that works on any paged device. exportPdf() opens a save file, starts a painter on a PDF writer
 * over it and hands both to paintPages(), which lays the layout out through paginate() before it
 * paints. Progress passes through a callback lent to the layout for the length of one call. The
 * target file is replaced only by the final commit, so a failed or cancelled run leaves the
 * earlier file in place.
 */
#include "reports/ReportRunner.h"

#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "shell/Globals.h"

#include <QDir>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>

namespace tarven {

FolderRestore::~FolderRestore() {
    if (!folder_.isEmpty()) QDir::setCurrent(folder_);
}

bool ReportLayout::writePlainText(QIODevice& out) {
    const QByteArray bytes = plainText().toUtf8();
    // A short write counts as a failure. A layout with empty text writes 0 bytes and still
    // succeeds.
    return out.write(bytes) == bytes.size();
}

QString ReportRunner::layingOutText() { return QStringLiteral("Laying out the report"); }
QString ReportRunner::printingText() { return QStringLiteral("Printing the pages"); }

std::unique_ptr<ProgressSteps> ReportRunner::progressSteps() const {
    if (!prompts_) return nullptr;
    return std::make_unique<ProgressSteps>(*prompts_, ProgressSteps::Cancel::Offered);
}

namespace {

// The origin is 0,0 because the painter's coordinates start at the printable area. One resolution
// serves both directions: at 300 dpi, area.mm(10) is about 118 units.
PageArea areaOf(const QPagedPaintDevice& device) {
    PageArea area;
    area.rect = QRectF(0, 0, device.width(), device.height());
    area.dpi = device.logicalDpiY();
    return area;
}

}  // namespace

int ReportRunner::paginate(ReportLayout& layout, QPagedPaintDevice& device, ProgressSteps* steps) {
    if (steps)
        layout.setProgress(
            [steps](qint64 done, qint64 total) { return steps->step(layingOutText(), done, total); });
    int pages = -1;
    try {
        pages = layout.paginate(device, areaOf(device));
    } catch (...) {
        // The callback holds the raw `steps` pointer, which may die before the layout does, so it
        // is taken back on a throw as well.
        layout.setProgress({});
        throw;
    }
    layout.setProgress({});
    // -1 stays the sign of a cancelled run, while a layout answering 0 pages still gets one.
    return pages < 0 ? -1 : std::max(1, pages);
}

Painted ReportRunner::paintPages(ReportLayout& layout, QPainter& painter, QPagedPaintDevice& device,
                                 int first, int last, ProgressSteps* steps, int* laidOut) {
    try {
        const int pages = paginate(layout, device, steps);
        if (laidOut) *laidOut = pages;
        if (pages < 0) return Painted::Cancelled;
        const PageArea area = areaOf(device);
        // With 5 pages, a request for 3 to 9 paints 3 and 4, and one for 3 to 1 paints page 3
        // alone.
        first = std::clamp(first, 0, pages - 1);
        last = last < 0 ? pages - 1 : std::clamp(last, first, pages - 1);
        for (int page = first; page <= last; ++page) {
            if (steps && !steps->step(printingText(), page - first, last - first + 1))
                return Painted::Cancelled;
            // The painter's begin has already opened the first page, so a new one is started only
            // from the second on.
            if (page > first && !device.newPage()) return Painted::Failed;
            painter.save();
            layout.paintPage(painter, page, area);
            painter.restore();
        }
        if (steps) steps->step(printingText(), last - first + 1, last - first + 1);
    } catch (const StoreError&) {
        // The rows went away while the pages were read from them.
        return Painted::Failed;
    }
    return Painted::Done;
}

bool ReportRunner::exportPdf(ReportLayout& layout, const QString& path) {
    // Declared first so that it is destroyed last, after the save file has finished with `path`.
    FolderRestore restore(globals_.dataLocation);
    cancelled_ = false;
    // Written beside the file and put in its place only when every page is there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    Painted painted = Painted::Failed;
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(layout.pageLayout());
        writer.setResolution(300);
        writer.setTitle(layout.documentName());
        writer.setCreator(globals_.systemName);
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return false;
        }
        const std::unique_ptr<ProgressSteps> steps = progressSteps();
        painted = paintPages(layout, painter, writer, 0, -1, steps.get());
        // end() runs whatever the outcome, and its failure must not turn Cancelled into Failed.
        if (!painter.end() && painted == Painted::Done) painted = Painted::Failed;
    }
    cancelled_ = painted == Painted::Cancelled;
    if (painted != Painted::Done) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool ReportRunner::writeText(ReportLayout& layout, const QString& path) {
    FolderRestore restore(globals_.dataLocation);
    // Checked before the file is opened, so a layout without text never touches an existing file.
    if (!layout.hasPlainText()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    cancelled_ = false;
    const std::unique_ptr<ProgressSteps> steps = progressSteps();
    if (steps)
        layout.setProgress([&steps](qint64 done, qint64 total) {
            return steps->step(QStringLiteral("Writing the report's text"), done, total);
        });
    const bool written = layout.writePlainText(file);
    layout.setProgress({});
    cancelled_ = steps && steps->cancelled();
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace tarven
