#pragma once
// The table store's private parts, shared by its files: a table's state, the store's state, and
// the statement cache and row reading the reads and writes share. The store is split by what it
// does: TableStoreOpen.cpp (the store's state, opening and closing), TableStoreValues.cpp (names and stored values),
// TableStoreStatements.cpp (cached statements and rows), TableStoreTables.cpp (tables and tags),
// TableStoreReads.cpp (seeks, scans, pages and counts), TableStoreWrites.cpp (appends and
// updates), TableStoreLocking.cpp (transactions and exclusive use), and the engine under them
// (TableStoreEngine.h). Used by those files only.

#include "platform/TableStore.h"
#include "platform/TableStoreEngine.h"

#include <QDir>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace tarven {

namespace storeimpl {

using namespace storesql;
using Kind = StoreError::Kind;

// --- names and values (TableStoreValues.cpp) ---
bool validName(const QString& n);
void requireName(const QString& n, const QString& what);
// An empty text that is not a null QString: the driver binds a null QString as NULL.
QString emptyText();
// The value a field stores for what a caller gives, and the value a caller reads for what a
// field stores.
QVariant toStored(const FieldDef& f, const QVariant& v);
QVariant fromStored(const FieldDef& f, QVariant v);
QString keyPart(const FieldDef& f, const QVariant& v);
QString visibilityCondition(Visibility v);
// " WHERE a AND b" from the conditions that are not empty.
QString where(std::initializer_list<QString> conditions);
QString spName(int level);
void validateLayout(const TableLayout& t);
// Binds parameter i of `w` to the value field `f` stores for `v`: the same value as toStored()
// gives, without making it where the caller's value already has its field's form.
class WriteStatement;
void bindStored(WriteStatement& w, int i, const FieldDef& f, const QVariant& v);
// The same for field i of a record in its stored form (Table::append(const StoredRecord&)).
void bindStored(WriteStatement& w, int i, const FieldDef& f, const StoredRecord& r);
// Every field of a record, by position from parameter 0.
void bindFields(WriteStatement& w, const std::vector<FieldDef>& fields, const Record& values);
void bindFields(WriteStatement& w, const std::vector<FieldDef>& fields, const StoredRecord& values);

// Cached statements are found by a number: operation, tag, field, visibility and variant.
enum Op : quint64 {
    OpInsert = 1,
    OpUpdate,
    OpMark,
    OpCount,
    OpGet,
    OpSeek,
    OpLast,
    OpBefore,
    OpPage,
    OpPageEq,
    OpPageGt,
    OpSeekValue,
    OpCountRange,
    OpBeforeEq,
    OpSetLogical,
    OpMemo,
    OpSeekRecno,
    OpMarkIn,
};

inline quint64 stmtCode(Op op, int tag = -1, Visibility v = Visibility::Live, int variant = 0,
                        int field = -1) {
    return (quint64(op) << 48) | (quint64(quint32(tag + 1) & 0xFFFF) << 32) |
           (quint64(quint32(field + 1) & 0xFFFF) << 16) | (quint64(v) << 8) | quint64(variant & 0xFF);
}

// A cached write statement of a table (an append, an overwrite, a deleted mark): the engine's
// own where it has one, binding each value in the form the engine stores it, else the driver's
// (parameters :v0, :v1, ... as every cached statement). Either way the stored bytes are the
// same. Bound afresh before each run.
class WriteStatement {
public:
    WriteStatement(Table::State& st, const QString& sql);
    // Text followed by `blanks` blanks.
    void text(int i, QStringView s, qsizetype blanks = 0);
    void utf8(int i, QByteArrayView u);
    void integer(int i, qint64 v);
    void bytes(int i, const QByteArray& b);
    // A value as toStored() gives it: text, an integer or bytes.
    void value(int i, const QVariant& v);
    void run(Table::State& st, const char* verb);
    qint64 changes() const;
    qint64 insertedRecno(const Table::State& st) const;

private:
    std::unique_ptr<StoreEngine::StoredWrite> direct_;
    std::shared_ptr<QSqlQuery> query_;
};

}  // namespace storeimpl

using namespace storeimpl;

struct Table::State {
    struct Tag {
        QString name;
        QString key;              // the key expression
        std::vector<int> fields;  // field positions, in key order
    };

    TableStore::Impl* impl = nullptr;  // null once the store is closed
    QString stopped;                   // why the store closed, when it closed by itself
    bool gone = false;                 // the table was dropped or replaced
    QString name;                      // as the store spells it
    std::shared_ptr<const TableLayout> layout;
    QString columns;     // the select list: record number, fields
    QString columnsAll;  // and the deleted mark after them
    std::vector<Tag> tags;
    QHash<quint64, std::shared_ptr<QSqlQuery>> stmts;
    QHash<quint64, std::shared_ptr<WriteStatement>> writes;
    QHash<QString, std::shared_ptr<WriteStatement>> fieldWrites;  // updates of chosen fields

    void setLayout(std::shared_ptr<const TableLayout> l);
    // Before the connection closes: the engine's own statements must be gone by then.
    void clearStatements() {
        stmts.clear();
        writes.clear();
        fieldWrites.clear();
    }
    int tagIndex(const QString& tag) const {
        for (size_t i = 0; i < tags.size(); ++i)
            if (tags[i].name.compare(tag, Qt::CaseInsensitive) == 0) return int(i);
        throw StoreError(Kind::NoTag, QStringLiteral("The table %1 has no tag %2").arg(name, tag));
    }
};

struct TableStore::Impl {
    QString path;
    QString sidePath;  // empty for the work store
    QString connection;
    std::unique_ptr<StoreEngine> engine = StoreEngine::make();
    QSqlDatabase db;
    bool added = false;
    bool open = false;
    bool exclusive = false;
    int depth = 0;
    bool schemaChanged = false;  // DDL inside the running transaction
    QString stopped;             // why the store closed by itself (it lost its open lock)
    quint64 generation = 1;      // counts the statements run, so that a scan sees it was interrupted
    QHash<QString, std::shared_ptr<Table::State>> tables;  // upper-case name -> state
    QHash<QString, std::function<void()>> pendingFills;    // upper-case name -> fill (fillOnUse)

    ~Impl() { closeAll(); }

    void ensureOpen() const;
    [[noreturn]] void fail(const QSqlError& e, const QString& what) const;

    // Runs a statement that is not cached; the result is left for reading.
    QSqlQuery run(const QString& sql, const QVariantList& binds, const QString& what);
    void execute(const QString& sql, const QString& what) { run(sql, {}, what).finish(); }

    // The next row of a result; a failure while stepping (a damaged page) is an error, not the
    // end. The message is only made when it is needed.
    bool next(QSqlQuery& q, const char* verb, const QString& object) const;
    void finishAll();
    QString storedName(const QString& name);
    std::shared_ptr<const TableLayout> readLayout(const QString& table);
    std::shared_ptr<Table::State> state(const QString& name);
    void forget(const QString& name);
    void reload(Table::State& st);

    // After a rollback that undid structure changes: every cached table is read again.
    void refreshAll();
    // Sizes the page cache as the outermost transaction starts (writing) and ends. A tuning
    // only: a failure is reported and the work goes on.
    void sizeCache(bool writing);
    void noteSchemaChange();
    void rollback(int level);

    // Takes the open lock again after giving it up or converting it. A store that cannot get it
    // back must not go on working: without it another workstation could take exclusive use of
    // the database meanwhile. It closes, and every later use says why. False then.
    bool takeSharedLock();
    void closeAll(const QString& why = {});
};

namespace storeimpl {

// --- the statement cache and rows (TableStoreStatements.cpp) ---
Table::State& use(const std::shared_ptr<Table::State>& s);
TableStore::Impl& impl(const std::unique_ptr<TableStore::Impl>& d);

// Cached statements name their parameters :v0, :v1, ... in order and are bound by those
// names: binding by position makes the driver format a name for every value it binds.
inline constexpr int kMaxParams = 1024;
const QString& paramName(int i);
inline void bind(QSqlQuery& q, int i, const QVariant& v) { q.bindValue(paramName(i), v); }
std::shared_ptr<QSqlQuery> prepared(Table::State& st, const QString& sql);

// A cached statement of a table, prepared on first use.
template <class Sql>
QSqlQuery& stmt(Table::State& st, quint64 code, Sql sql) {
    auto it = st.stmts.find(code);
    if (it == st.stmts.end()) it = st.stmts.insert(code, prepared(st, sql()));
    return **it;
}

// Resets a read statement when the read is done, so that it holds no lock.
struct Finish {
    QSqlQuery& q;
    ~Finish() { q.finish(); }
};

void execOrFail(Table::State& st, QSqlQuery& q, const char* verb);
// The same for a read of records (where a test may inject a failure).
void execRead(Table::State& st, QSqlQuery& q, const char* verb);
bool nextRow(Table::State& st, QSqlQuery& q);

// Result columns: the record number, the fields, and the deleted mark only when a read sees
// both kinds of record.
inline constexpr int kFirstField = 1;
Row readRow(const Table::State& st, const QSqlQuery& q, Visibility v);
// The match of a key against the values it is joined from: whether the parts, joined, begin with
// `prefix`, read part by part without joining them. `matchPart(i, pos)` compares part `i` with
// `prefix` from `pos` on, as far as either goes, and gives the part's length, or none when they
// differ (textPartMatch for a part read as text).
template <class MatchPart>
bool joinedKeyStartsWith(size_t parts, qsizetype prefixSize, MatchPart matchPart) {
    qsizetype pos = 0;
    for (size_t i = 0; i < parts; ++i) {
        if (pos >= prefixSize) return true;
        const std::optional<qsizetype> length = matchPart(i, pos);
        if (!length) return false;
        pos += *length;
    }
    return pos >= prefixSize;
}
inline std::optional<qsizetype> textPartMatch(QStringView part, QStringView prefix, qsizetype pos) {
    const qsizetype n = std::min(part.size(), prefix.size() - pos);
    if (part.left(n) != prefix.mid(pos, n)) return std::nullopt;
    return part.size();
}
// Whether the key of the current row begins with `prefix`, from the stored values, without
// joining them.
bool keyStartsWith(const Table::State::Tag& tag, const QSqlQuery& q, const QString& prefix);
QString keyOfValues(const Table::State& st, const Table::State::Tag& tag, const Record& values);
// The first text after every text that begins with `prefix` (keys compare by code point), or
// none when every text from `prefix` on begins with it.
std::optional<QString> prefixEnd(const QString& prefix);
// The conditions and order of a scan's reads on a tag: its key range (the prefix's end inside
// the query, so that the engine never walks past the keys it can return, whatever the
// visibility leaves out) and the direction.
struct ScanRange {
    const Table::State::Tag* tag = nullptr;  // none: record-number order
    QString key;                             // the key expression in parentheses
    bool from = false;                       // a lower bound (key >= from)
    std::optional<QString> end;              // an upper bound (key < end)
    bool descending = false;

    ScanRange(const Table::State& st, const ScanOptions& o) : descending(o.descending) {
        if (o.tag.isEmpty()) return;
        tag = &st.tags[size_t(st.tagIndex(o.tag))];
        key = u'(' + tag->key + u')';
        from = !o.from.isEmpty();
        if (o.whilePrefix) end = prefixEnd(o.from);
    }
    int tagIndex(const Table::State& st) const { return tag ? int(tag - st.tags.data()) : -1; }
    QString lower() const { return from ? key + QStringLiteral(" >= ?") : QString(); }
    QString upper() const { return end ? key + QStringLiteral(" < ?") : QString(); }
    QString order() const {
        const QString dir = descending ? QStringLiteral(" DESC") : QString();
        const QString recno = quoted(kRecno) + dir;
        return QStringLiteral(" ORDER BY ") + (tag ? tag->key + dir + QStringLiteral(", ") + recno : recno);
    }
    QString recnoOrder() const {
        return QStringLiteral(" ORDER BY ") + quoted(kRecno) +
               (descending ? QStringLiteral(" DESC") : QString());
    }
    // "Comes after" in this direction.
    QString after() const { return descending ? QStringLiteral(" < ?") : QStringLiteral(" > ?"); }
    int variant() const { return (from ? 1 : 0) | (end ? 2 : 0) | (descending ? 8 : 0); }
};
qint64 countRows(Table::State& st, QSqlQuery& q);
std::optional<Row> firstRow(Table::State& st, QSqlQuery& q, Visibility v);
// Throws StoreError(BadValue) unless `values` holds one value per field of the table.
void requireRecordSize(const Table::State& st, qsizetype size);
inline void requireRecordSize(const Table::State& st, const Record& values) {
    requireRecordSize(st, qsizetype(values.size()));
}
inline void requireRecordSize(const Table::State& st, const StoredRecord& values) {
    requireRecordSize(st, values.fieldCount());
}
int requireField(const Table::State& st, const QString& name);
// A cached write statement of a table, prepared on first use.
template <class Sql>
WriteStatement& writeStmt(Table::State& st, quint64 code, Sql sql) {
    auto it = st.writes.find(code);
    if (it == st.writes.end()) it = st.writes.insert(code, std::make_shared<WriteStatement>(st, sql()));
    return **it;
}
// Appends a record of the table's values by position (a Record or a StoredRecord), each
// stored as its field stores it.
template <class Values>
qint64 insert(Table::State& st, const Values& values);
QString selectFrom(const Table::State& st, Visibility v);

}  // namespace storeimpl

}  // namespace tarven
