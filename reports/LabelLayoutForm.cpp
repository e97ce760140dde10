/*
 * Asks which labels on a sheet are still unused, and supplies the preview function and the button
 * pictures that go with label printing. The form keeps its answer in ok_ and useLabels_, which
 * useTicked and reject set before the dialog closes; askUnusedLabels reads them once exec has
 * returned. layoutPreviewer wraps previewLayout so that printing code can show a layout without
 * knowing about the globals or the parent window.
 */
#include "reports/LabelLayoutForm.h"

#include "platform/Prompts.h"
#include "reports/ReportRunner.h"
#include "shell/ErrorHandlers.h"
#include "shell/FormBlocks.h"
#include "shell/Globals.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <functional>

namespace tarven {

// The answer starts as no labels free, the same value that reject sets.
LabelLayoutForm::LabelLayoutForm(QWidget* parent) : QDialog(parent), useLabels_(noLabelsFree()) {
    setObjectName(QStringLiteral("LABELLAYOUT"));
    setWindowTitle(QStringLiteral("Which labels are Unused?"));
    setModal(true);

    // The sheet: two columns of seven framed cells, as the labels lie on the paper.
    auto* sheet = new QFrame(this);
    sheet->setObjectName(QStringLiteral("Sheet"));
    sheet->setFrameShape(QFrame::Box);
    auto* grid = new QGridLayout(sheet);
    grid->setSpacing(6);
    for (int position = 1; position <= kLabelPositions; ++position) {
        auto* cell = new QFrame(sheet);
        cell->setFrameShape(QFrame::StyledPanel);
        cell->setFrameShadow(QFrame::Raised);
        cell->setMinimumSize(170, 44);
        auto* inCell = new QHBoxLayout(cell);
        auto* box = new QCheckBox(QStringLiteral("Label No. %1").arg(position), cell);
        box->setObjectName(QStringLiteral("Label%1").arg(position));
        // A tick means the label is free, so the form starts from a wholly unused sheet and the
        // user unticks the labels already gone.
        box->setChecked(true);
        inCell->addWidget(box, 0, Qt::AlignCenter);
        grid->addWidget(cell, labelRow(position), labelColumn(position));
        // Positions count from 1 and the array from 0: label 1 is boxes_[0].
        boxes_[size_t(position - 1)] = box;
    }

    use_ = makeButton(QStringLiteral("Use the Ticked ones!"), this);
    connect(use_, &QPushButton::clicked, this, &LabelLayoutForm::useTicked);
    quit_ = new QuitButton(this);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(sheet, 1);
    outer->addLayout(buttonRow({use_, quit_}));
    boxes_[0]->setFocus(Qt::OtherFocusReason);
}

QCheckBox* LabelLayoutForm::box(int position) const {
    if (position < 1 || position > kLabelPositions) return nullptr;
    return boxes_[size_t(position - 1)];
}

QString LabelLayoutForm::tickedLabels() const {
    QString s;
    // One character for each box in position order, with a blank holding the place of an unticked
    // one. If only labels 1 and 3 are ticked, the text begins "T T" and the rest is blanks.
    for (const QCheckBox* b : boxes_) s += b->isChecked() ? QLatin1Char('T') : QLatin1Char(' ');
    return s;
}

void LabelLayoutForm::useTicked() {
    ok_ = true;
    // Stored before accept, which ends the exec that askUnusedLabels is waiting in.
    useLabels_ = tickedLabels();
    accept();
}

// QDialog also comes here for Escape and for closing the window, so those count as quitting and
// discard the ticks.
void LabelLayoutForm::reject() {
    ok_ = false;
    useLabels_ = noLabelsFree();
    QDialog::reject();
}

std::optional<QString> askUnusedLabels(QWidget* parent) {
    LabelLayoutForm form(parent);
    form.exec();
    // Quitting gives nullopt, whereas pressing the use button with every box unticked gives a text
    // of blanks. Callers can tell the two apart.
    if (!form.okFlag()) return std::nullopt;
    return form.useLabels();
}

void previewLayout(const Globals& globals, Prompts& prompts, ReportLayout& layout, QWidget* parent) {
    // The runner lives only for this call; an error it reports is wrapped in PrinterError and
    // handed to usual.
    ReportRunner runner(
        globals, [&](const QString& error) { usual(globals, prompts, PrinterError(error)); }, parent);
    runner.preview(layout);
}

ShowLayout layoutPreviewer(const Globals& globals, Prompts& prompts, QWidget* parent) {
    // The returned function holds references to globals and prompts and the bare parent pointer,
    // so all three must outlive it.
    return [&globals, &prompts, parent](ReportLayout& layout) { previewLayout(globals, prompts, layout, parent); };
}

namespace {

// A small picture drawn in code where the desktop theme has none.
QIcon drawnPicture(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(32, 32);
    // A new QPixmap has undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

}  // namespace

// The desktop theme's icon comes first. The drawn one works in the 32 by 32 square of
// drawnPicture, and its order matters: the body starts at 12 and covers the lower edge of the
// sheet, which reaches 13.
QIcon printerPicture() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("document-print"));
    if (!themed.isNull()) return themed;
    return drawnPicture([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 10));   // the paper going in
        p.setBrush(QColor(120, 120, 120));
        p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);  // the body
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 20, 16, 9));   // the paper coming out
        p.drawLine(QPointF(11, 24), QPointF(21, 24));
    });
}

QIcon previewPicture() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("document-print-preview"));
    if (!themed.isNull()) return themed;
    return drawnPicture([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 18, 24));   // the page
        // Three lines of text, at 7, 11 and 15.
        for (int y = 7; y <= 15; y += 4) p.drawLine(QPointF(7, y), QPointF(19, y));
        p.setBrush(QColor(200, 225, 255));
        // Drawn after the page so that it covers the lower right part: centre 19 and radius 6
        // reach from 13 to 25, past the page's right edge at 22.
        p.drawEllipse(QPointF(19, 19), 6, 6);  // the lens
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(QPointF(23.5, 23.5), QPointF(29, 29));  // its handle
    });
}

}  // namespace tarven
