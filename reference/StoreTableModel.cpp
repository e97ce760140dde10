/*
 * Serves a grid with the rows of one table in the order of a tag, narrowed to a key prefix if one
 * is set, without loading the whole table. Rows are counted at each reset and read in pages when a
 * view asks for them. Two caches are shared by the const methods: pages_ holds the pages used
 * last, and starts_ maps row positions to cursors from which reading can begin. Finding a record
 * or a key works out its position by counting and stores a cursor there, so that the next fetch
 * starts close by. A reset empties both caches.
 */
#include "reference/StoreTableModel.h"

#include "reference/FieldText.h"

#include <algorithm>

namespace tarven {

namespace {

// Rows read at a time when the grid jumps far ahead of every place it knows.
constexpr int kSkipRows = 2048;

// A key above every key that begins with `prefix` (keys compare by character code).
QString pastPrefix(const QString& prefix) { return prefix + QChar(0xFFFF); }

}  // namespace

StoreTableModel::StoreTableModel(Table table, QString tag, std::vector<GridColumn> columns,
                                 QObject* parent)
    : QAbstractTableModel(parent), table_(std::move(table)), tag_(std::move(tag)),
      columns_(std::move(columns)) {
    // No view can be attached yet, so the begin and end signals of a model reset are not needed
    // here.
    reset();
}

void StoreTableModel::setTag(const QString& tag) {
    beginResetModel();
    tag_ = tag;
    reset();
    endResetModel();
}

void StoreTableModel::setPrefix(const QString& prefix) {
    beginResetModel();
    prefix_ = prefix;
    reset();
    endResetModel();
}

void StoreTableModel::setRowEnabled(std::function<bool(const Row&)> enabled) {
    enabled_ = std::move(enabled);
    // Only the background depends on the test, so the cached rows stay valid. With no rows there
    // would be no valid index to announce.
    if (count_ > 0) emit dataChanged(index(0, 0), index(count_ - 1, columnCount() - 1), {Qt::BackgroundRole});
}

bool StoreTableModel::rowEnabled(int row) const {
    const Row* r = fetch(row);
    if (!r) return false;
    return !enabled_ || enabled_(*r);
}

void StoreTableModel::refresh() {
    beginResetModel();
    reset();
    endResetModel();
}

void StoreTableModel::reset() {
    pages_.clear();
    starts_.clear();
    // Row 0 needs no cursor: reading begins at the start of the scan. fetch() relies on this entry
    // to find a place at or before any row.
    starts_[0] = std::nullopt;
    qint64 n = 0;
    // Keys with the prefix lie side by side in the tag, so two counts give their number: 130 keys
    // before the end of the run and 100 before its start make 30 rows.
    if (prefix_.isEmpty())
        n = table_.count();
    else
        n = table_.countBefore(tag_, pastPrefix(prefix_)) - table_.countBefore(tag_, prefix_);
    // Qt numbers rows with int, so a larger count is cut to the highest int.
    count_ = int(std::min<qint64>(n, std::numeric_limits<int>::max()));
}

ScanOptions StoreTableModel::scanOptions() const {
    ScanOptions o;
    o.tag = tag_;
    o.from = prefix_;
    o.whilePrefix = !prefix_.isEmpty();
    return o;
}

std::optional<Cursor> StoreTableModel::cursorBefore(const Row& row) const {
    // "After (key, recno - 1)" starts exactly at the row: keys first, then record numbers.
    return Cursor{table_.keyOf(tag_, row.values), row.recno - 1};
}

void StoreTableModel::remember(int start, std::optional<Cursor> cursor) const {
    // Row 0 has its fixed entry, and a place at or past the count is never fetched: with 50 rows,
    // the end of the last page (50) is dropped.
    if (start <= 0 || start >= count_) return;
    starts_.insert_or_assign(start, std::move(cursor));
}

const StoreTableModel::Page* StoreTableModel::cachedPage(int row) const {
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        if (row >= it->start && row < it->start + int(it->rows.size())) {
            // Splicing moves the list node without copying it, so the page's rows stay where they
            // are. The front is the page used last, which lets fetch() drop pages from the back.
            if (it != pages_.begin()) pages_.splice(pages_.begin(), pages_, it);
            return &pages_.front();
        }
    }
    return nullptr;
}

// The pointer leads into a cached page and lasts only until that page is dropped or the model is
// reset. Use it at once, or take a copy through rowAt(). Null means out of range or no longer in
// the table.
const Row* StoreTableModel::fetch(int row) const {
    if (row < 0 || row >= count_) return nullptr;
    if (const Page* p = cachedPage(row)) return &p->rows[size_t(row - p->start)];

    // Finds the nearest known place at or before the row: with places 0, 100 and 200, row 150
    // gives 200 from upper_bound and 100 after the step back.
    auto it = starts_.upper_bound(row);
    --it;  // starts_ always holds 0
    int start = it->first;
    std::optional<Cursor> cursor = it->second;
    const ScanOptions options = scanOptions();

    // Far from every known place: read ahead in large steps, keeping only the places.
    while (row - start >= kPageRows) {
        // Never reads past the wanted row. For row 5000 from place 0 the first two steps take 2048
        // rows each and reach 4096; the 904 rows left are skipped only if they fill at least a
        // page.
        const int n = std::min(kSkipRows, row - start);
        const std::vector<Row> rows = table_.page(options, cursor, n);
        rowsFetched_ += qint64(rows.size());
        if (rows.empty()) return nullptr;
        for (size_t i = size_t(kPageRows); i < rows.size(); i += size_t(kPageRows))
            remember(start + int(i), table_.cursorAt(tag_, rows[i - 1]));
        // The cursor stands after the last row read, so it goes with the position one past that
        // row. Both must move together, or rows would appear under wrong numbers.
        cursor = table_.cursorAt(tag_, rows.back());
        start += int(rows.size());
        remember(start, cursor);
        if (int(rows.size()) < n) return nullptr;  // the table is shorter than it was counted
    }

    Page page;
    page.start = start;
    page.rows = table_.page(options, cursor, kPageRows);
    rowsFetched_ += qint64(page.rows.size());
    // Storing the end of the page lets a grid that scrolls down read the next page without
    // skipping rows.
    if (!page.rows.empty()) remember(start + int(page.rows.size()), table_.cursorAt(tag_, page.rows.back()));
    pages_.push_front(std::move(page));
    while (pages_.size() > size_t(kCachedPages)) pages_.pop_back();
    const Page& p = pages_.front();
    // The count may be out of date: rows deleted since the last reset can leave this page shorter
    // than expected.
    if (row - p.start >= int(p.rows.size())) return nullptr;
    return &p.rows[size_t(row - p.start)];
}

std::optional<Row> StoreTableModel::rowAt(int row) const {
    const Row* r = fetch(row);
    if (!r) return std::nullopt;
    return *r;
}

// The position is the number of rows before the record. With 40 smaller keys, 30 of them before
// the prefix, and 2 rows of the same key with lower record numbers, it is 40 - 30 + 2 = 12. Gives
// -1 when the record is not found or its key lacks the prefix.
int StoreTableModel::rowOfRecno(qint64 recno) const {
    const std::optional<Row> r = table_.get(recno);
    if (!r) return -1;
    const QString key = table_.keyOf(tag_, r->values);
    if (!key.startsWith(prefix_)) return -1;
    qint64 before = table_.countBefore(tag_, key);
    if (!prefix_.isEmpty()) before -= table_.countBefore(tag_, prefix_);
    // Rows with the same key come in record-number order.
    ScanOptions o;
    o.tag = tag_;
    o.from = key;
    o.whilePrefix = true;
    table_.scan(o, [&](const Row& same) {
        ++rowsFetched_;
        if (same.recno >= recno) return false;
        ++before;
        return true;
    });
    if (before >= count_) return -1;  // added after the last count
    const int row = int(before);
    // The caller is likely to show this row next; the stored place lets fetch() begin exactly on
    // it.
    remember(row, cursorBefore(*r));
    return row;
}

int StoreTableModel::rowOfKey(const QString& key) const {
    // A key shorter than the prefix is accepted if the prefix begins with it: with prefix "AB",
    // key "A" searches from "AB", while "B" gives -1.
    if (!key.startsWith(prefix_) && !prefix_.startsWith(key)) return -1;
    const QString from = key.size() < prefix_.size() ? prefix_ : key;
    const std::optional<Row> r = table_.seek(tag_, from);
    if (!r) return -1;
    ++rowsFetched_;
    qint64 before = table_.countBefore(tag_, from);
    if (!prefix_.isEmpty()) before -= table_.countBefore(tag_, prefix_);
    if (before >= count_) return -1;
    const int row = int(before);
    remember(row, cursorBefore(*r));
    return row;
}

// Searches by a tag that may differ from the grid's own, so the result is a record number;
// rowOfRecno() turns it into a row.
std::optional<qint64> StoreTableModel::seekRecno(const QString& seekTag, const QString& key) const {
    const std::optional<Row> r = table_.seek(seekTag, key);
    if (!r) return std::nullopt;
    ++rowsFetched_;
    return r->recno;
}

// A table model has no child rows, so a valid parent gives 0.
int StoreTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

int StoreTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QString StoreTableModel::display(const GridColumn& c, const Row& r) const {
    // A column with its own text function ignores its field, which may then be empty.
    if (c.text) return c.text(r);
    const QVariant& v = r.value(c.field);
    switch (v.typeId()) {
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    }
    // False shows as empty text, so a delegate can tell the two states apart by whether there is
    // any text.
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("Y") : QString();
    case QMetaType::QByteArray: return QString();
    default: return withoutTrailingBlanks(v.toString());
    }
}

QVariant StoreTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= int(columns_.size())) return {};
    if (role != Qt::DisplayRole && role != Qt::BackgroundRole && role != Qt::AccessibleTextRole) return {};
    try {
        const Row* r = fetch(index.row());
        if (!r) return {};
        if (role == Qt::BackgroundRole) {
            // Without a test set, no row is grey. The colour only marks the row; flags() still
            // lets it be selected.
            if (enabled_ && !enabled_(*r)) return greyRowColour();
            return {};
        }
        return display(columns_[size_t(index.column())], *r);
    } catch (const StoreError&) {
        // A table that cannot be read now shows an empty cell; the next refresh reads it again.
        return {};
    }
}

QVariant StoreTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return columns_[size_t(section)].heading;
    return {};
}

bool StoreTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return false;
    if (role != Qt::EditRole && role != Qt::DisplayRole) return false;
    // Changes the model's own copy of the heading, so it lasts through refreshes and changes of
    // tag.
    columns_[size_t(section)].heading = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags StoreTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace tarven
