#pragma once
// A report or label layout: something that paints itself page by page onto a paged device
// (the preview, a printer, a PDF file) and may also give its content as plain text. The
// caller prepares the data and hands the layout to a ReportRunner.

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>

class QPaintDevice;
class QPainter;

namespace tarven {

// The printable area of a page in the painter's coordinates (device pixels, origin at the top
// left of the printable area) and the device's resolution, for layouts that place things in
// millimetres or points. Fonts set in points come out at their size on every device.
struct PageArea {
    QRectF rect;
    qreal dpi = 72;

    qreal mm(qreal millimetres) const { return millimetres * dpi / 25.4; }
    qreal pt(qreal points) const { return points * dpi / 72.0; }
};

class ReportLayout {
public:
    virtual ~ReportLayout() = default;

    // The name the preview, the print job and a PDF carry.
    virtual QString documentName() const = 0;

    // The page the layout is made for; A4 portrait with 10 mm margins unless it says otherwise.
    virtual QPageLayout pageLayout() const {
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                           QPageLayout::Millimeter);
    }

    // Lays the content out for this device and page area and returns the number of pages.
    // Called before every rendering, since the user may change the page in the preview. A
    // layout always has at least one page: 0 counts as 1.
    virtual int paginate(QPaintDevice& device, const PageArea& area) = 0;

    // Paints page `page` (from 0) of the last pagination.
    virtual void paintPage(QPainter& painter, int page, const PageArea& area) = 0;

    // Whether the layout has a plain-text form, and that text (lines ended with CR LF).
    virtual bool hasPlainText() const { return false; }
    virtual QString plainText() { return {}; }
};

}  // namespace tarven
