#pragma once
// The grid model over one table of the store in a tag's order. It reads rows on demand in
// pages (keyset paging on the tag), keeps only a bounded number of pages in memory and never
// loads the whole table: opening a grid over 100,000 rows costs one count and the rows on show.
// A row nearer the end than any place it knows is read backwards from the end, so a jump to the
// last rows (Ctrl+End, the scroll bar dragged down) reads one page.
//
// Counting stops at kCountedRows, so that opening or changing the range costs the same for a
// range of a million rows as for one of a hundred thousand. A longer range shows that many rows
// first and learns the rest as the view scrolls to its last row (fetchMore, each step counting
// up to twice as far); reachEnd() counts the whole range when the user jumps to its end.
// Rows marked deleted are never shown. Row positions are found from record numbers and codes
// by seeks, so a highlight can be put back on "the same record" after every refresh.

#include "platform/TableStore.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <functional>
#include <list>
#include <map>
#include <optional>
#include <vector>

namespace tarven {

// One column of a grid: its heading and what it shows, a field (trailing blanks removed, dates as
// dd/MM/yyyy, logicals as a tick) or a function of the row (a looked-up name).
struct GridColumn {
    QString heading;
    QString field;                                 // used when `text` is not set
    std::function<QString(const Row&)> text = {};  // overrides `field`
};

// Where a model starts: the prefix, the direction, or no rows at all (see setPrefix,
// setDescending, clearRows), so that a model made for one range never counts another first.
struct ModelStart {
    QString prefix;
    bool descending = false;
    bool noRows = false;
};

class StoreTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Rows in the order of `tag` (a tag of `table`). `prefix` limits the rows to keys that begin
    // with it (empty: every row).
    StoreTableModel(Table table, QString tag, std::vector<GridColumn> columns, QObject* parent = nullptr);
    StoreTableModel(Table table, QString tag, std::vector<GridColumn> columns, const ModelStart& start,
                    QObject* parent = nullptr);

    const Table& table() const { return table_; }
    const QString& tag() const { return tag_; }
    const std::vector<GridColumn>& columns() const { return columns_; }

    // Changes the order or the prefix and reloads (a model reset).
    void setTag(const QString& tag);
    void setPrefix(const QString& prefix);
    const QString& prefix() const { return prefix_; }
    // Shows no rows at all until the next setTag, setPrefix or setDescending (an empty prefix
    // shows every row).
    void clearRows();
    // Rows last first: the tag's order read backwards (keys, then record numbers, descending).
    void setDescending(bool descending);
    bool descending() const { return descending_; }
    // Changes a column's heading (headerDataChanged).
    void setHeading(int column, const QString& heading);

    // Rows for which this returns false are shown with a grey background (192,192,192): the
    // rows a limited pick list does not let the user choose. Not set: every row is white.
    void setRowEnabled(std::function<bool(const Row&)> enabled);
    bool rowEnabled(int row) const;

    // Drops every page read and counts the rows again (a model reset): the next reads see the
    // table as it is now.
    void refresh();

    // Whether rowCount() is every row of the range (false: the range is longer than counted).
    bool counted() const { return counted_; }
    // Counts the rest of the range, so that its last row has its place (Ctrl+End).
    void reachEnd();

    // The row at a position (nullopt outside 0..rowCount()-1).
    std::optional<Row> rowAt(int row) const;
    // The position of the live record `recno` in this order, or -1 when it is not shown (deleted,
    // gone, or outside the prefix). Costs a read of the record and a count.
    int rowOfRecno(qint64 recno) const;
    // The position of the first row whose key on the model's tag begins with `key` (a leading-
    // character seek), or -1 when none does.
    int rowOfKey(const QString& key) const;
    // The first row (in this order) whose key on another tag `seekTag` begins with `key`, as
    // found by a seek there: its record number, or nullopt.
    std::optional<qint64> seekRecno(const QString& seekTag, const QString& key) const;

    // How many rows have been read from the store since the model was made (for tests and
    // benchmarks: opening must not read every row).
    qint64 rowsFetched() const { return rowsFetched_; }
    static constexpr int kPageRows = 128;        // rows read per page
    static constexpr int kCachedPages = 64;      // pages kept in memory
    static constexpr int kCountedRows = 100000;  // rows counted when the range is set

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A column's heading changed (a heading that names what the grid shows now).
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QColor greyRowColour() { return QColor(192, 192, 192); }

private:
    struct Page {
        int start = 0;
        std::vector<Row> rows;
    };
    // The model's order, or (backward) the same rows the other way round.
    ScanOptions scanOptions(bool backward = false) const;
    Cursor placeOf(const Row& row) const;
    // The place just before `row` in the model's order (or backward): reading on from it starts
    // at the row.
    Cursor placeBefore(const Row& row, bool backward) const;
    const Row* fetch(int row) const;
    const Row* fetchForward(int row) const;
    const Row* fetchBackward(int row) const;
    const Page& keep(Page page) const;
    const Page* cachedPage(int row) const;
    void remember(int start, std::optional<Cursor> cursor) const;
    void rememberEnd(int start, std::optional<Cursor> cursor) const;
    void rememberRow(int row, const Row& r) const;
    void reset();
    // The position of the live row `r` (counted before it), the rows known grown to hold it;
    // -1 when it is past the counted end (added after the count).
    int placeFound(const Row& r) const;
    // Rows up to `rows` are known to be there (`all`: and no more): rows inserted at the end.
    void grow(qint64 rows, bool all) const;
    // Once the range is counted, reading backwards from its last row starts at the range's end.
    void markEnd() const;
    // Before the range is counted: the place of the last row known, found on the tag (not read),
    // so that a jump there reads one page backwards.
    void placeLastKnown() const;
    QString display(const GridColumn& c, const Row& r) const;

    Table table_;
    QString tag_;
    QString prefix_;
    bool descending_ = false;
    bool none_ = false;
    std::vector<GridColumn> columns_;
    std::function<bool(const Row&)> enabled_;
    mutable int count_ = 0;  // grows as far rows are found (grow)
    mutable bool counted_ = true;
    // Known starting places: row position -> the cursor just before that row (none: the start).
    mutable std::map<int, std::optional<Cursor>> starts_;
    // The same for reading backwards: row position -> the cursor just after that row in the
    // model's order (none: the end), so that reading backwards from it starts at the row.
    mutable std::map<int, std::optional<Cursor>> ends_;
    mutable std::list<Page> pages_;  // most recently used first
    mutable qint64 rowsFetched_ = 0;
};

}  // namespace tarven
