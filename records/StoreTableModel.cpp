/*
 * Presents one store table to a Qt view as rows numbered from 0, although the store itself is read
 * from cursors. reset() counts the range up to a limit and forgets what was read; fetch() then
 * turns a row number into a row, from a cached page or by reading on from the nearest remembered
 * place, forwards (starts_) or backwards (ends_). Reading leaves new places behind, which shortens
 * later jumps nearby. Lookups by record number or key count the rows before the one found and add
 * its place too. These const methods change mutable caches, and a lookup beyond the known rows
 * inserts rows, so it emits model signals.
 */
#include "records/StoreTableModel.h"

#include "shell/FieldText.h"

#include <algorithm>
#include <limits>

namespace tarven {

namespace {

// Rows read at a time when the grid jumps far ahead of every place it knows.
constexpr int kSkipRows = 2048;

}  // namespace

StoreTableModel::StoreTableModel(Table table, QString tag, std::vector<GridColumn> columns, QObject* parent)
    : StoreTableModel(std::move(table), std::move(tag), std::move(columns), ModelStart{}, parent) {}

StoreTableModel::StoreTableModel(Table table, QString tag, std::vector<GridColumn> columns,
                                 const ModelStart& start, QObject* parent)
    : QAbstractTableModel(parent), table_(std::move(table)), tag_(std::move(tag)), prefix_(start.prefix),
      descending_(start.descending), none_(start.noRows), columns_(std::move(columns)) {
    // No begin/endResetModel here: nothing can be attached to the model while it is being
    // constructed.
    reset();
}

// Setting the tag, prefix or direction also ends the empty state left by clearRows(), because
// none_ is dropped before the count.
void StoreTableModel::setTag(const QString& tag) {
    beginResetModel();
    tag_ = tag;
    none_ = false;
    reset();
    endResetModel();
}

void StoreTableModel::setPrefix(const QString& prefix) {
    beginResetModel();
    prefix_ = prefix;
    none_ = false;
    reset();
    endResetModel();
}

void StoreTableModel::setDescending(bool descending) {
    beginResetModel();
    descending_ = descending;
    none_ = false;
    reset();
    endResetModel();
}

void StoreTableModel::clearRows() {
    beginResetModel();
    none_ = true;
    reset();
    endResetModel();
}

void StoreTableModel::setHeading(int column, const QString& heading) {
    if (column < 0 || column >= int(columns_.size())) return;
    columns_[size_t(column)].heading = heading;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// Repaints the backgrounds of the known rows without dropping pages, as the rows themselves have
// not changed. An empty function makes every readable row enabled again.
void StoreTableModel::setRowEnabled(std::function<bool(const Row&)> enabled) {
    enabled_ = std::move(enabled);
    if (count_ > 0) emit dataChanged(index(0, 0), index(count_ - 1, columnCount() - 1), {Qt::BackgroundRole});
}

// A row that cannot be fetched counts as not enabled, even when no predicate is set.
bool StoreTableModel::rowEnabled(int row) const {
    const Row* r = fetch(row);
    if (!r) return false;
    return !enabled_ || enabled_(*r);
}

// none_ is left alone, so a model emptied by clearRows() stays empty through a refresh.
void StoreTableModel::refresh() {
    beginResetModel();
    reset();
    endResetModel();
}

void StoreTableModel::reset() {
    pages_.clear();
    starts_.clear();
    ends_.clear();
    // One row more than the limit is asked for, to tell a range of exactly 100,000 rows (n =
    // 100000, counted_ true) from a longer one (n = 100001, counted_ false, count_ held at
    // 100000).
    const qint64 n = none_ ? 0 : table_.count(scanOptions(), qint64(kCountedRows) + 1);
    counted_ = n <= kCountedRows;
    count_ = int(std::min<qint64>(n, kCountedRows));
    // An empty cursor reads from the start of the range. fetch() steps back from upper_bound()
    // without a check, so this entry must be there after every reset.
    starts_[0] = std::nullopt;
    markEnd();
}

void StoreTableModel::markEnd() const {
    if (counted_) ends_[std::max(count_ - 1, 0)] = std::nullopt;  // backwards: from the range's end
}

// Finds the cursor just past the last known row, so that a backward read begins with that row
// itself. If it is record 57 in ascending order, the cursor is (its key, 58); in descending order
// it is (its key, 56).
void StoreTableModel::placeLastKnown() const {
    if (counted_ || count_ == 0 || ends_.count(count_ - 1)) return;
    if (const std::optional<Cursor> c = table_.placeAt(scanOptions(), count_ - 1))
        ends_.insert_or_assign(count_ - 1, Cursor{c->key, c->recno + (descending_ ? -1 : 1)});
}

// Extends the known rows, never shrinks them. count_ changes between the begin and end signals, as
// Qt requires, and the end is marked before endInsertRows(), since a view may read the new rows as
// soon as it is told of them.
void StoreTableModel::grow(qint64 rows, bool all) const {
    auto* self = const_cast<StoreTableModel*>(this);  // the rows are the model's, not its state
    const int to = int(std::min<qint64>(rows, std::numeric_limits<int>::max()));
    const bool more = to > count_;
    if (more) {
        self->beginInsertRows({}, count_, to - 1);
        count_ = to;
    }
    if (all) counted_ = true;
    if (more || all) markEnd();
    if (more) self->endInsertRows();
}

bool StoreTableModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !counted_; }

// Doubles the known rows. With 100,000 known, up to 200,001 are counted: a result of 150,000 is
// the whole range and ends the counting, while 200,001 shows 200,000 rows and leaves counted_
// false.
void StoreTableModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || counted_) return;
    const qint64 reach = 2 * qint64(count_);
    const qint64 n = table_.count(scanOptions(), reach + 1);
    grow(std::min(n, reach), n <= reach);
}

void StoreTableModel::reachEnd() {
    if (counted_) return;
    grow(table_.count(scanOptions()), true);
}

// Without a tag there are no keys to compare, so the prefix is left out. A backward scan flips the
// direction: for a descending model it runs ascending.
ScanOptions StoreTableModel::scanOptions(bool backward) const {
    ScanOptions o;
    o.tag = tag_;
    o.from = tag_.isEmpty() ? QString() : prefix_;
    o.whilePrefix = !o.from.isEmpty();
    o.descending = descending_ != backward;
    return o;
}

Cursor StoreTableModel::placeOf(const Row& row) const { return table_.cursorAt(tag_, row); }

Cursor StoreTableModel::placeBefore(const Row& row, bool backward) const {
    // "After (key, recno - 1)" ascending starts exactly at the row, "after (key, recno + 1)"
    // descending: keys first, then record numbers.
    Cursor c = placeOf(row);
    // A cursor is exclusive, so the record number is moved one step against the reading direction.
    // For record 57, an ascending scan starts after 56 and a descending one after 58.
    c.recno += descending_ != backward ? 1 : -1;
    return c;
}

// Position 0 is refused so that the empty cursor set by reset() stays, and positions from count_
// on are refused because no known row is there.
void StoreTableModel::remember(int start, std::optional<Cursor> cursor) const {
    if (start <= 0 || start >= count_) return;
    starts_.insert_or_assign(start, std::move(cursor));
}

// The last known row is refused here: its entry is set by markEnd() or placeLastKnown().
void StoreTableModel::rememberEnd(int start, std::optional<Cursor> cursor) const {
    if (start < 0 || start >= count_ - 1) return;
    ends_.insert_or_assign(start, std::move(cursor));
}

void StoreTableModel::rememberRow(int row, const Row& r) const {
    remember(row, placeBefore(r, false));
    rememberEnd(row, placeBefore(r, true));
}

const StoreTableModel::Page* StoreTableModel::cachedPage(int row) const {
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        if (row >= it->start && row < it->start + int(it->rows.size())) {
            // splice() relinks the node without moving the Page, so pointers to its rows stay
            // valid. The order it keeps decides which page keep() drops.
            if (it != pages_.begin()) pages_.splice(pages_.begin(), pages_, it);
            return &pages_.front();
        }
    }
    return nullptr;
}

// The new page goes in front before old ones are dropped from the back, so it always survives. At
// most 64 pages of 128 rows, 8,192 rows, stay in memory.
const StoreTableModel::Page& StoreTableModel::keep(Page page) const {
    pages_.push_front(std::move(page));
    while (pages_.size() > size_t(kCachedPages)) pages_.pop_back();
    return pages_.front();
}

// The pointer returned lies inside a cached page. It holds until that page is dropped by a later
// fetch or a reset, so use or copy the row before fetching another.
const Row* StoreTableModel::fetch(int row) const {
    if (row < 0 || row >= count_) return nullptr;
    if (const Page* p = cachedPage(row)) return &p->rows[size_t(row - p->start)];
    // From the nearest place known, reading forwards or backwards.
    auto before = starts_.upper_bound(row);
    --before;  // starts_ always holds 0
    // Far from every place known in a range not counted to its end: the last row known is
    // found on the tag, to read backwards from.
    if (row - before->first >= kPageRows) placeLastKnown();
    const auto after = ends_.lower_bound(row);
    // The nearer place wins and a tie reads forwards. In a counted range of 5,000 rows with
    // nothing read yet, row 4,900 is 99 from the end and 4,900 from the start, so it is read
    // backwards.
    if (after != ends_.end() && after->first - row < row - before->first) return fetchBackward(row);
    return fetchForward(row);
}

// Skips ahead until the row is less than a page away, then reads the page that holds it. For row
// 4,200 from place 0, two steps of 2,048 reach 4,096, and the page covers 4,096 to 4,223.
const Row* StoreTableModel::fetchForward(int row) const {
    auto it = starts_.upper_bound(row);
    --it;
    int start = it->first;
    std::optional<Cursor> cursor = it->second;
    const ScanOptions options = scanOptions();

    // Far from every known place: read ahead in large steps, keeping only the places.
    while (row - start >= kPageRows) {
        const int n = std::min(kSkipRows, row - start);
        const std::vector<Row> rows = table_.page(options, cursor, n);
        rowsFetched_ += qint64(rows.size());
        if (rows.empty()) return nullptr;
        // The place before row start + i is the cursor of the row ahead of it, rows[i - 1]. One is
        // kept every 128 rows, so a later jump into the skipped stretch needs no long read.
        for (size_t i = size_t(kPageRows); i < rows.size(); i += size_t(kPageRows))
            remember(start + int(i), placeOf(rows[i - 1]));
        cursor = placeOf(rows.back());
        start += int(rows.size());
        remember(start, cursor);
        if (int(rows.size()) < n) return nullptr;  // the table is shorter than it was counted
    }

    Page page;
    page.start = start;
    page.rows = table_.page(options, cursor, kPageRows);
    rowsFetched_ += qint64(page.rows.size());
    // Remembers where the next page begins, so scrolling down continues from here.
    if (!page.rows.empty()) remember(start + int(page.rows.size()), placeOf(page.rows.back()));
    const Page& p = keep(std::move(page));
    if (row - p.start >= int(p.rows.size())) return nullptr;
    return &p.rows[size_t(row - p.start)];
}

// Mirrors fetchForward() from the end side. fetch() must have found an entry in ends_ at or after
// the row, as it is used unchecked here.
const Row* StoreTableModel::fetchBackward(int row) const {
    const auto it = ends_.lower_bound(row);
    int start = it->first;  // the row read first
    std::optional<Cursor> cursor = it->second;
    const ScanOptions options = scanOptions(true);

    while (start - row >= kPageRows) {
        const int n = std::min(kSkipRows, start - row);
        const std::vector<Row> rows = table_.page(options, cursor, n);
        rowsFetched_ += qint64(rows.size());
        if (rows.empty()) return nullptr;
        for (size_t i = size_t(kPageRows); i < rows.size(); i += size_t(kPageRows))
            rememberEnd(start - int(i), placeOf(rows[i - 1]));
        cursor = placeOf(rows.back());
        start -= int(rows.size());
        rememberEnd(start, cursor);
        if (int(rows.size()) < n) return nullptr;
    }

    // One page that ends at `start`, read backwards and kept in the model's order.
    std::vector<Row> rows = table_.page(options, cursor, std::min(kPageRows, start + 1));
    rowsFetched_ += qint64(rows.size());
    if (rows.empty()) return nullptr;
    std::reverse(rows.begin(), rows.end());
    Page page;
    // With start 99,999 and 128 rows read, the page begins at 99,872.
    page.start = start - int(rows.size()) + 1;
    page.rows = std::move(rows);
    // The page's first row becomes a place for both directions. Scrolling up reads on from it, and
    // that row is then read a second time as the last of the page above.
    rememberRow(page.start, page.rows.front());
    const Page& p = keep(std::move(page));
    if (row < p.start) return nullptr;
    return &p.rows[size_t(row - p.start)];
}

// Returns a copy, which stays valid after the cached page is dropped.
std::optional<Row> StoreTableModel::rowAt(int row) const {
    const Row* r = fetch(row);
    if (!r) return std::nullopt;
    return *r;
}

int StoreTableModel::rowOfRecno(qint64 recno) const {
    const std::optional<Row> r = table_.get(recno);
    if (!r) return -1;
    if (!tag_.isEmpty() && !table_.keyOf(tag_, r->values).startsWith(prefix_)) return -1;
    ++rowsFetched_;
    return placeFound(*r);
}

int StoreTableModel::rowOfKey(const QString& key) const {
    // Key and prefix can share rows only if one begins with the other. With prefix "AB", key "A"
    // searches from "AB", "ABC" from "ABC", and "AC" gives -1.
    if (!key.startsWith(prefix_) && !prefix_.startsWith(key)) return -1;
    // The first row in the model's order whose key begins with `key`.
    ScanOptions o = scanOptions();
    o.from = key.size() < prefix_.size() ? prefix_ : key;
    o.whilePrefix = true;
    const std::vector<Row> found = table_.page(o, std::nullopt, 1);
    if (found.empty()) return -1;
    ++rowsFetched_;
    return placeFound(found.front());
}

// The position is the number of rows before this one in the model's order. If 150,000 rows precede
// it and the range is not fully counted, the model grows to 150,001 rows.
int StoreTableModel::placeFound(const Row& r) const {
    const qint64 before = table_.countBefore(scanOptions(), placeOf(r));
    if (before >= count_) {
        if (counted_) return -1;  // added after the last count
        grow(before + 1, false);  // beyond the rows counted so far: they reach at least this far
    }
    const int row = int(before);
    // Must follow grow(), since remember() ignores positions outside the known rows. Fetching this
    // row next then starts right at it.
    rememberRow(row, r);
    return row;
}

// The seek ignores the model's prefix, so the record found may not be shown here; rowOfRecno()
// gives its position or -1.
std::optional<qint64> StoreTableModel::seekRecno(const QString& seekTag, const QString& key) const {
    const std::optional<Row> r = table_.seek(seekTag, key);
    if (!r) return std::nullopt;
    ++rowsFetched_;
    return r->recno;
}

int StoreTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

int StoreTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

// A column's own function wins over its field. True shows as "Y"; false, invalid dates and binary
// values show as blank.
QString StoreTableModel::display(const GridColumn& c, const Row& r) const {
    if (c.text) return c.text(r);
    const QVariant& v = r.value(c.field);
    switch (v.typeId()) {
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    }
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("Y") : QString();
    case QMetaType::QByteArray: return QString();
    default: return withoutTrailingBlanks(v.toString());
    }
}

QVariant StoreTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= int(columns_.size())) return {};
    // Other roles are turned away before fetch(), so a view asking for fonts or alignment causes
    // no store reads.
    if (role != Qt::DisplayRole && role != Qt::BackgroundRole && role != Qt::AccessibleTextRole) return {};
    try {
        const Row* r = fetch(index.row());
        if (!r) return {};
        if (role == Qt::BackgroundRole) {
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

bool StoreTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                    int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return false;
    if (role != Qt::EditRole && role != Qt::DisplayRole) return false;
    columns_[size_t(section)].heading = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

// Rows refused by the predicate stay enabled and selectable here; they differ in background
// colour, and refusing the choice is left to the form.
Qt::ItemFlags StoreTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace tarven
