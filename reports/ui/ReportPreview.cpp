/*
 * Shows a laid-out report one page at a time. The tool bar, its shortcut keys and the page number
 * box lead to showPage() and setZoom(), which both end in render(); that works out the picture's
 * width from the window and the zoom and has renderPage() paint the page from the layout. The
 * layout and the printer are held by reference, so both must outlive the dialog. Print runs the
 * caller's function, and the dialog closes once that function answers a page count that is not
 * negative.
 */
#include "reports/ui/ReportPreview.h"

#include "platform/TableStore.h"
#include "reports/ReportLayout.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarven {

namespace {

constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 6;
constexpr int kMaxWidth = 5000;  // pixels of a page's picture, whatever the zoom
constexpr int kGap = 12;         // around the page in the window

}  // namespace

// A count of 0 or less is taken as one page, so that the page box's range 1 to pages_ and the
// clamp in showPage() always have a lower end that is not above the upper one.
ReportPreview::ReportPreview(ReportLayout& layout, QPrinter& printer, int pages, std::function<int()> print,
                             QWidget* parent)
    : QDialog(parent), layout_(layout), printer_(printer), pages_(std::max(1, pages)),
      print_fn_(std::move(print)) {
    setObjectName(QStringLiteral("PREVIEW"));
    setModal(true);

    auto* bar = new QToolBar(this);
    // Makes one tool bar button with its keys; the tool tip names just the first key of the list.
    const auto action = [&](const QString& text, const QList<QKeySequence>& keys, auto slot) {
        QAction* a = bar->addAction(text);
        a->setShortcuts(keys);
        a->setToolTip(keys.isEmpty() ? text : text + QStringLiteral(" (") + keys.first().toString() + u')');
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action(QStringLiteral("First Page"), {QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_Home)},
           [this] { showPage(0); });
    action(QStringLiteral("Previous Page"), {QKeySequence(Qt::Key_PageUp)}, [this] { showPage(page_ - 1); });
    pageBox_ = new QSpinBox(bar);
    pageBox_->setObjectName(QStringLiteral("Page"));
    pageBox_->setAccessibleName(QStringLiteral("Page"));
    pageBox_->setRange(1, pages_);
    // A typed number takes effect when the entry is finished, so typing 120 does not paint pages 1
    // and 12 on the way.
    pageBox_->setKeyboardTracking(false);
    bar->addWidget(pageBox_);
    ofPages_ = new QLabel(bar);
    bar->addWidget(ofPages_);
    // Connected after setRange(), which lifts the box from 0 to 1 and would otherwise call
    // showPage() before the picture and the scroll area exist.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int n) { showPage(n - 1); });
    action(QStringLiteral("Next Page"), {QKeySequence(Qt::Key_PageDown)}, [this] { showPage(page_ + 1); });
    action(QStringLiteral("Last Page"), {QKeySequence(Qt::Key_End), QKeySequence(Qt::CTRL | Qt::Key_End)},
           [this] { showPage(pages_ - 1); });
    bar->addSeparator();
    action(QStringLiteral("Zoom In"),
           {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
           [this] { setZoom(zoom_ * 1.25); });
    action(QStringLiteral("Zoom Out"), {QKeySequence(QKeySequence::ZoomOut)},
           [this] { setZoom(zoom_ / 1.25); });
    action(QStringLiteral("Whole Page"), {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { setZoom(1); });
    bar->addSeparator();
    print_ = action(QStringLiteral("Print"), {QKeySequence(QKeySequence::Print)}, [this] { printPages(); });
    action(QStringLiteral("Close"), {}, [this] { reject(); });
    // Every button is reached by Tab as well as by its keys, and named for screen readers.
    for (QAction* a : bar->actions()) {
        a->setShortcutContext(Qt::WindowShortcut);
        // The cast passes over the separators and the page number box, whose widgets are not tool
        // buttons.
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
            button->setFocusPolicy(Qt::StrongFocus);
            button->setAccessibleName(a->text());
        }
    }

    picture_ = new QLabel;
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setAccessibleName(QStringLiteral("Page picture"));
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(picture_);
    // The label grows to fill the window, which centres a small page; a picture larger than the
    // window brings up the scroll bars.
    scroll_->setWidgetResizable(true);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    outer->addWidget(scroll_, 1);
    resize(900, 1000);
    showPage(0);
    // The keys go to the page, not to the page number box (where Home, End and Page Up/Down
    // would edit or step the number).
    pageBox_->setFocusPolicy(Qt::ClickFocus);
    scroll_->setFocusPolicy(Qt::StrongFocus);
    scroll_->setFocus(Qt::OtherFocusReason);
}

// The picture covers the whole paper, and its height follows from the width: paper of 4000 x 6000
// printer pixels at width 1000 gives scale 0.25 and a picture of 1000 x 1500. Paper or a width of
// no size gives a null image.
QImage ReportPreview::renderPage(ReportLayout& layout, QPrinter& printer, int page, int width) {
    const QPageLayout pl = printer.pageLayout();
    const int dpi = printer.resolution();
    const QRect full = pl.fullRectPixels(dpi);
    const QRect paint = pl.paintRectPixels(dpi);
    if (full.width() <= 0 || width <= 0) return {};
    const qreal scale = qreal(width) / full.width();
    QImage image(width, std::max(1, int(std::lround(full.height() * scale))), QImage::Format_RGB32);
    // Fonts in points come out at the printer's size: the picture has the printer's resolution,
    // and the painter scales the printer's pixels down to the picture's.
    image.setDotsPerMeterX(int(std::lround(printer.logicalDpiX() / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(printer.logicalDpiY() / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    // The layout paints from the corner of the printable area, so the origin moves in by the
    // margins. Coming after scale(), the shift is counted in printer pixels.
    painter.translate(paint.topLeft() - full.topLeft());
    PageArea area;
    area.rect = QRectF(0, 0, printer.width(), printer.height());
    area.dpi = printer.logicalDpiY();
    try {
        painter.save();
        layout.paintPage(painter, page, area);
        painter.restore();
    } catch (const StoreError&) {
        // The data went away under the preview: the page stays blank.
    }
    return image;
}

// Any page number may be passed: Previous on the first page asks for -1 and gets page 0 again.
void ReportPreview::showPage(int page) {
    page = std::clamp(page, 0, pages_ - 1);
    const bool moved = page != page_;
    page_ = page;
    {
        // Without the blocker, setValue() would come back here through valueChanged and paint the
        // page twice.
        const QSignalBlocker block(pageBox_);
        pageBox_->setRange(1, pages_);
        pageBox_->setValue(page_ + 1);
    }
    ofPages_->setText(QStringLiteral(" of %1 ").arg(pages_));
    render();
    // A new page starts at its top; painting the same page again keeps the place scrolled to.
    if (moved) scroll_->verticalScrollBar()->setValue(0);
}

// From 1, eight steps of Zoom In reach about 5.96 and the ninth stops at 6; Zoom Out from there
// gives 4.8, so the steps do not retrace exactly.
void ReportPreview::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    render();
}

void ReportPreview::render() {
    // At zoom 1 the whole page fits the window.
    const QSize room = scroll_->viewport()->size() - QSize(2 * kGap, 2 * kGap);
    const QRect full = printer_.pageLayout().fullRectPixels(printer_.resolution());
    if (full.isEmpty()) return;
    // The tighter direction decides. With room for 876 x 900 and paper of 4000 x 6000, the factors
    // are 0.219 and 0.15, so the page is 600 wide at zoom 1 and 1200 at zoom 2. The floor of 50
    // keeps the factor positive in a tiny window.
    const double fit = std::min(double(std::max(room.width(), 50)) / full.width(),
                                double(std::max(room.height(), 50)) / full.height());
    const int width = std::clamp(int(full.width() * fit * zoom_), 50, kMaxWidth);
    const qreal ratio = devicePixelRatioF();
    // The width so far is in window units. On a screen of ratio 2 a page 600 wide is painted 1200
    // pixels wide and still shown at 600, which keeps it sharp.
    image_ = renderPage(layout_, printer_, page_, int(width * ratio));
    ++painted_;
    QPixmap shown = QPixmap::fromImage(image_);
    shown.setDevicePixelRatio(ratio);
    picture_->setPixmap(shown);
}

// The fit depends on the window's size, so the page is painted anew; zoom_ stays as it was.
void ReportPreview::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    render();
}

// print_fn_ is looked up at each click, so a function given later through setPrint() is the one
// used; until there is one, Print does nothing.
void ReportPreview::printPages() {
    if (!print_fn_) return;
    const int pages = print_fn_();
    if (pages < 0) return;  // not printed: the preview stays
    // Printed: the preview has done its work and closes.
    pages_ = std::max(1, pages);
    accept();
}

}  // namespace tarven
