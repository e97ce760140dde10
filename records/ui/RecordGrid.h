#pragma once
// The read-only grid of the list forms and pick lists: a QTableView over a StoreTableModel with
// whole-row highlight, column headings, the right-click popup and a highlight that stays
// visible while the focus is on a button. The highlight is held as a record number, so that
// refresh() puts it back on the same record wherever the record has moved.

#include "records/StoreTableModel.h"

#include <QTableView>

#include <memory>
#include <optional>

namespace tarven {

// Ctrl+End on `view` (a view over `model`) counts the model's rows to the end first, so that the
// jump lands on the last row of a range longer than the model counts at once. RecordGrid does
// this for itself.
void reachEndOnCtrlEnd(QAbstractItemView* view, StoreTableModel* model);

class RecordGrid : public QTableView {
    Q_OBJECT
public:
    RecordGrid(Table table, const QString& tag, std::vector<GridColumn> columns, QWidget* parent = nullptr);

    StoreTableModel& records() const { return *model_; }

    // The highlighted row and its record (nullopt on an empty grid).
    int highlightedRow() const;
    std::optional<Row> highlighted() const;
    std::optional<qint64> highlightedRecno() const;

    // Moves the highlight (clamped to the rows there are) and scrolls to it.
    void highlightRow(int row);
    // Highlights the live record `recno`; false (highlight unchanged) when it is not shown.
    bool highlightRecno(qint64 recno);

    // Reads the table again and highlights `recno` when given and shown, else the record that
    // was highlighted, else the row at the old position (clamped), then takes the focus.
    void refresh(std::optional<qint64> recno = std::nullopt);

signals:
    // The highlight moved to another row (or the grid was refreshed).
    void highlightChanged();
    // Double-click on a cell.
    void chosen();

private:
    StoreTableModel* model_;
};

}  // namespace tarven
