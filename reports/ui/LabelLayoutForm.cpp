/*
 * Lets the user tick which labels of a sheet are still unused and turns the ticks into one string
 * with a character per position. The constructor builds the boxes in position order into boxes_,
 * and box and tickedLabels read them from there. useTicked and reject write the answer into ok_
 * and useLabels_ before the dialog closes, and askUnusedLabels picks it up once exec has returned.
 */
#include "reports/ui/LabelLayoutForm.h"

#include "shell/ui/FormBlocks.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarven {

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
        cell->setMinimumSize(180, 68);  // about the shape of a label
        auto* inCell = new QHBoxLayout(cell);
        auto* box = new QCheckBox(QStringLiteral("Label No. %1").arg(position), cell);
        box->setObjectName(QStringLiteral("Label%1").arg(position));
        box->setChecked(true);
        inCell->setContentsMargins(16, 4, 4, 4);
        inCell->addWidget(box, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(cell, labelRow(position), labelColumn(position));
        // Positions count from 1 and the array from 0, so label 14 sits in slot 13.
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
    // With only boxes 1 and 3 ticked the result is "T T" followed by 11 blanks.
    for (const QCheckBox* b : boxes_) s += b->isChecked() ? QLatin1Char('T') : QLatin1Char(' ');
    return s;
}

void LabelLayoutForm::useTicked() {
    ok_ = true;
    useLabels_ = tickedLabels();
    accept();
}

// QDialog sends Escape and the closing of its window through reject as well, so the override gives
// them the same answer as Quit.
void LabelLayoutForm::reject() {
    ok_ = false;
    useLabels_ = noLabelsFree();
    QDialog::reject();
}

std::optional<QString> askUnusedLabels(QWidget* parent) {
    LabelLayoutForm form(parent);
    form.exec();
    // Quitting stays distinct from accepting with nothing ticked, which returns a string of
    // blanks.
    if (!form.okFlag()) return std::nullopt;
    return form.useLabels();
}

}  // namespace tarven
