/*
 * Renders a layout to a PDF file, to a text file or onto a paged device. exportPdf prepares the
 * writer from the layout and leaves the pages to paintPages, which must paginate before it paints;
 * writeText involves no painter.
 */
#include "reports/ReportRunner.h"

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

bool ReportRunner::paintPages(ReportLayout& layout, QPainter& painter, QPagedPaintDevice& device, int first,
                              int last) {
    PageArea area;
    area.rect = QRectF(0, 0, device.width(), device.height());
    area.dpi = device.logicalDpiY();
    const int pages = std::max(1, layout.paginate(device, area));
    first = std::clamp(first, 0, pages - 1);
    // With five pages, first 3 and last 1 paint page 3 alone.
    last = last < 0 ? pages - 1 : std::clamp(last, first, pages - 1);
    for (int page = first; page <= last; ++page) {
        // begin() has already opened the first page, so a new one is started just between pages.
        if (page > first && !device.newPage()) return false;
        painter.save();
        layout.paintPage(painter, page, area);
        painter.restore();
    }
    return true;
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
    // end() stands first so that it runs even after painting failed.
    ok = painter.end() && ok;
    return ok;
}

bool ReportRunner::writeText(ReportLayout& layout, const QString& path) {
    FolderRestore restore(globals_.dataLocation);
    if (!layout.hasPlainText()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = layout.plainText().toUtf8();
    // After a short write, cancelling leaves an existing file at the path unchanged.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace tarven
