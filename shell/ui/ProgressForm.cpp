#include "shell/ui/ProgressForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace tarven {

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 0, 255);
constexpr int kCellSize = 24;

void paintCell(QLabel* cell, const QColor& c) {
    QPalette p = cell->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::WindowText, c == kBlue ? kWhite : QColor(Qt::black));
    cell->setPalette(p);
}

}  // namespace

ProgressForm::ProgressForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("PROGRESS"));
    setWindowTitle(QStringLiteral("Progress"));
    setWindowModality(Qt::NonModal);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Progress"), this);
    layout->addWidget(title);

    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    for (int i = 1; i <= kCells; ++i) {
        auto* cell = new QLabel(QString::number(i), this);
        cell->setObjectName(QStringLiteral("cell%1").arg(i));
        cell->setAlignment(Qt::AlignCenter);
        cell->setFixedSize(kCellSize, kCellSize);
        cell->setFrameShape(QFrame::Box);
        cell->setAutoFillBackground(true);
        paintCell(cell, kWhite);
        row->addWidget(cell);
        cells_.push_back(cell);
    }
    layout->addLayout(row);
    setFixedSize(sizeHint());
}

void ProgressForm::setFilled(int n) {
    filled_ = std::clamp(n, 0, kCells);
    for (int i = 0; i < kCells; ++i) paintCell(cells_[size_t(i)], i < filled_ ? kBlue : kWhite);
    repaint();
}

QColor ProgressForm::cellColour(int i) const {
    if (i < 1 || i > kCells) return {};
    return cells_[size_t(i - 1)]->palette().color(QPalette::Window);
}

QLabel* ProgressForm::cell(int i) const { return i < 1 || i > kCells ? nullptr : cells_[size_t(i - 1)]; }

}  // namespace tarven
