#include "records/ui/RecordGrid.h"

#include "shell/ui/ShortcutPopup.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>

#include <algorithm>

namespace tarven {

namespace {

class EndKey : public QObject {
public:
    EndKey(StoreTableModel* model, QObject* parent) : QObject(parent), model_(model) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_End && (k->modifiers() & Qt::ControlModifier)) model_->reachEnd();
        }
        return QObject::eventFilter(watched, e);
    }

private:
    StoreTableModel* model_;
};

}  // namespace

void reachEndOnCtrlEnd(QAbstractItemView* view, StoreTableModel* model) {
    view->installEventFilter(new EndKey(model, view));
}

RecordGrid::RecordGrid(Table table, const QString& tag, std::vector<GridColumn> columns, QWidget* parent)
    : QTableView(parent), model_(new StoreTableModel(std::move(table), tag, std::move(columns), this)) {
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);

    // Column widths from the fields' widths: measuring the cells would read every row.
    const TableLayout layout = model_->table().layout();
    const int charWidth = fontMetrics().averageCharWidth();
    for (int c = 0; c < model_->columnCount(); ++c) {
        const GridColumn& col = model_->columns()[size_t(c)];
        int chars = 30;
        if (!col.text) {
            if (const FieldDef* f = layout.field(col.field); f && f->type == FieldType::Character)
                chars = std::clamp(f->width, 6, 40);
        }
        chars = std::max<int>(chars, int(col.heading.size()));
        // Digits are wider than the average character: an 8-digit code must show whole.
        const int digits = fontMetrics().horizontalAdvance(QString(std::min(chars, 8), QLatin1Char('0')));
        setColumnWidth(c, std::max(charWidth * chars, digits) + 16);
    }

    // The highlight marks the row the buttons act on: keep it as visible without the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);

    attachShortcutPopup(this);
    reachEndOnCtrlEnd(this, model_);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { emit highlightChanged(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) emit chosen();
    });
    highlightRow(0);
}

int RecordGrid::highlightedRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

std::optional<Row> RecordGrid::highlighted() const {
    const int row = highlightedRow();
    return row < 0 ? std::nullopt : model_->rowAt(row);
}

std::optional<qint64> RecordGrid::highlightedRecno() const {
    const std::optional<Row> r = highlighted();
    if (!r) return std::nullopt;
    return r->recno;
}

void RecordGrid::highlightRow(int row) {
    const int n = model_->rowCount();
    if (n == 0) {
        selectionModel()->clear();
        return;
    }
    row = std::clamp(row, 0, n - 1);
    const QModelIndex i = model_->index(row, 0);
    // A row far from the rows on show goes to the top: the grid then reads from the row on, and
    // the rows before it only when the user scrolls back to them.
    const bool onShow = viewport()->rect().intersects(visualRect(i));
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(i, onShow ? QAbstractItemView::EnsureVisible : QAbstractItemView::PositionAtTop);
}

bool RecordGrid::highlightRecno(qint64 recno) {
    const int row = model_->rowOfRecno(recno);
    if (row < 0) return false;
    highlightRow(row);
    return true;
}

void RecordGrid::refresh(std::optional<qint64> recno) {
    const int oldRow = highlightedRow();
    // A highlighted record that cannot be read is an error of the store like any other: it goes
    // to the caller (and so to the program's error handler), as a failure of the refresh does.
    const std::optional<qint64> before = highlightedRecno();
    model_->refresh();
    int row = -1;
    if (recno) row = model_->rowOfRecno(*recno);
    if (row < 0 && before) row = model_->rowOfRecno(*before);
    if (row < 0) row = std::max(oldRow, 0);
    highlightRow(row);
    setFocus(Qt::OtherFocusReason);
    emit highlightChanged();
}

}  // namespace tarven
