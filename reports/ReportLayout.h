#pragma once
// A report or label layout: something that paints itself page by page onto a paged device
// (the preview, a printer, a PDF file) and may also give its content as plain text. The
// caller prepares the data and hands the layout to a ReportRunner.

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>

#include <functional>

class QIODevice;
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

// How far long work has got (`done` of `total`); answers false when the user asked it to stop.
using LayoutProgress = std::function<bool(qint64 done, qint64 total)>;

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
    // layout always has at least one page: 0 counts as 1. A layout that goes through many rows
    // reports through progress() and gives up with -1 when it answers false. It keeps no more
    // than where its pages begin: pages are painted from the data when they are asked for.
    virtual int paginate(QPaintDevice& device, const PageArea& area) = 0;

    // Paints page `page` (from 0) of the last pagination.
    virtual void paintPage(QPainter& painter, int page, const PageArea& area) = 0;

    // Whether the layout has a plain-text form, and that text (lines ended with CR LF).
    virtual bool hasPlainText() const { return false; }
    virtual QString plainText() { return {}; }
    // Writes the plain text (UTF-8) to `out`; false when a write fails or progress() answers
    // false. Layouts over many rows write it as they go instead of making it whole.
    virtual bool writePlainText(QIODevice& out);

    // Where long work reports (none: it does not); the runner sets it for a run.
    void setProgress(LayoutProgress progress) {
        if (progress) cancelled_ = false;
        progress_ = std::move(progress);
    }
    // Whether the user stopped the layout's work in its last run.
    bool cancelled() const { return cancelled_; }

protected:
    // False when the user asked the work to stop.
    bool progress(qint64 done, qint64 total) const {
        if (progress_ && !progress_(done, total)) cancelled_ = true;
        return !cancelled_;
    }

private:
    LayoutProgress progress_;
    mutable bool cancelled_ = false;
};

}  // namespace tarven
