// The table store: seeks, scans, pages and counts.
#include "platform/TableStorePrivate.h"

#include <utility>

namespace tarven {

namespace {

// What a reader of rows wants after each row.
enum class Flow {
    More,   // the next row
    Stop,   // nothing further
    Again,  // the store was used meanwhile: read on from after this row with a fresh statement
};

// Reads the rows of a scan after `after` (from the start when none), at most `limit` of them
// (0: all), handing each to `take`. Returns how the reading ended; `last` receives the place
// of the last row taken, `mark` the store's statement count just after the running statement
// started.
template <class Take>
Flow readRows(Table::State& st, const ScanOptions& o, const std::optional<Cursor>& after, int limit,
              Cursor& last, quint64& mark, Take take) {
    const QString vis = visibilityCondition(o.visibility);
    const QString recno = quoted(kRecno);
    const QString limitClause = limit > 0 ? QStringLiteral(" LIMIT ?") : QString();
    const int limitVariant = limit > 0 ? 0 : 4;
    int taken = 0;
    const ScanRange range(st, o);
    const int t = range.tagIndex(st);
    const Table::State::Tag* tag = range.tag;
    // The bounds make the range exact; the check stays for keys the engine compares otherwise.
    const bool checkPrefix = tag && o.whilePrefix;

    // Runs one statement (kept alive even if the visitor clears the cache) to its end.
    const auto stream = [&](std::shared_ptr<QSqlQuery> q) {
        Finish fin{*q};
        execRead(st, *q, "Cannot read");
        mark = st.impl->generation;
        while (nextRow(st, *q)) {
            if (checkPrefix && !keyStartsWith(*tag, *q, o.from)) {
                if (o.descending) continue;
                return Flow::Stop;
            }
            Row r = readRow(st, *q, o.visibility);
            const Flow f = take(r);
            ++taken;
            if (f == Flow::Again) last = Cursor{tag ? keyOfValues(st, *tag, r.values) : QString(), r.recno};
            if (f != Flow::More) return f;
            if (limit > 0 && taken >= limit) return Flow::Stop;
        }
        return Flow::More;
    };
    const auto cached = [&](quint64 code, const auto& sql) {
        auto it = st.stmts.find(code);
        if (it == st.stmts.end()) it = st.stmts.insert(code, prepared(st, sql()));
        return *it;
    };
    const auto bindRange = [&](QSqlQuery& q, int& b, bool lower, bool upper) {
        if (lower && range.from) bind(q, b++, o.from);
        if (upper && range.end) bind(q, b++, *range.end);
    };

    if (!tag) {
        auto q = cached(
            stmtCode(OpPage, -1, o.visibility, (after ? 1 : 0) | (o.descending ? 8 : 0) | limitVariant), [&] {
                return selectFrom(st, o.visibility) +
                       where({vis, after ? recno + range.after() : QString()}) + range.recnoOrder() +
                       limitClause;
            });
        int b = 0;
        if (after) bind(*q, b++, after->recno);
        if (limit > 0) bind(*q, b, limit);
        return stream(q);
    }

    if (!after) {
        auto q = cached(stmtCode(OpPage, t, o.visibility, range.variant() | limitVariant), [&] {
            return selectFrom(st, o.visibility) + where({vis, range.lower(), range.upper()}) + range.order() +
                   limitClause;
        });
        int b = 0;
        bindRange(*q, b, true, true);
        if (limit > 0) bind(*q, b, limit);
        return stream(q);
    }
    // Records with the cursor's key after it, then the keys after the cursor's: each part runs
    // on the tag alone. Ascending, the keys after the cursor's are bounded by the range's end;
    // descending, by its start.
    auto eq = cached(stmtCode(OpPageEq, t, o.visibility, (o.descending ? 8 : 0) | limitVariant), [&] {
        return selectFrom(st, o.visibility) +
               where({vis, range.key + QStringLiteral(" = ?"), recno + range.after()}) + range.recnoOrder() +
               limitClause;
    });
    bind(*eq, 0, after->key);
    bind(*eq, 1, after->recno);
    if (limit > 0) bind(*eq, 2, limit);
    if (const Flow f = stream(eq); f != Flow::More) return f;
    if (limit > 0 && taken >= limit) return Flow::Stop;
    auto gt = cached(stmtCode(OpPageGt, t, o.visibility, range.variant() | limitVariant), [&] {
        return selectFrom(st, o.visibility) +
               where({vis, range.key + range.after(), o.descending ? range.lower() : range.upper()}) +
               range.order() + limitClause;
    });
    int b = 0;
    bind(*gt, b++, after->key);
    bindRange(*gt, b, o.descending, !o.descending);
    if (limit > 0) bind(*gt, b, limit - taken);
    return stream(gt);
}

std::vector<Row> fetchPage(Table::State& st, const ScanOptions& o, const std::optional<Cursor>& after,
                           int limit) {
    std::vector<Row> rows;
    if (limit <= 0) return rows;
    rows.reserve(size_t(std::min(limit, 256)));
    Cursor last;
    quint64 mark = 0;
    readRows(st, o, after, limit, last, mark, [&](Row& r) {
        rows.push_back(std::move(r));
        return Flow::More;
    });
    return rows;
}

// A record of the engine's own rows: its fields in the forms the store writes them, anything
// else as a value.
class EngineRecord final : public StoredRecord {
public:
    using Rows = StoreEngine::StoredRows;
    EngineRecord(const TableLayout& layout, const Rows& rows) : fields_(layout.fields), rows_(rows) {}

    int fieldCount() const override { return int(fields_.size()); }
    Form form(int f) const override {
        const Rows::Type t = rows_.type(f + kFirstField);
        switch (fields_[size_t(f)].type) {
        case FieldType::Character:
        case FieldType::Date:
        case FieldType::Memo: return t == Rows::Type::Text ? Form::Text : Form::Value;
        case FieldType::Logical: return t == Rows::Type::Integer ? Form::Integer : Form::Value;
        case FieldType::Picture: return t == Rows::Type::Bytes ? Form::Bytes : Form::Value;
        }
        return Form::Value;
    }
    QByteArrayView utf8(int f) const override {
        return fields_[size_t(f)].type == FieldType::Picture ? rows_.bytes(f + kFirstField)
                                                             : rows_.utf8(f + kFirstField);
    }
    QStringView text(int f) const override { return rows_.text(f + kFirstField); }
    qint64 integer(int f) const override { return rows_.integer(f + kFirstField); }
    QVariant value(int f) const override {
        return fromStored(fields_[size_t(f)], rows_.value(f + kFirstField));
    }

private:
    const std::vector<FieldDef>& fields_;
    const Rows& rows_;
};

// A record read through the driver: every field a value.
class RowRecord final : public StoredRecord {
public:
    const Row* row = nullptr;
    int fieldCount() const override { return int(row->values.size()); }
    Form form(int) const override { return Form::Value; }
    QByteArrayView utf8(int) const override { return {}; }
    QStringView text(int) const override { return {}; }
    qint64 integer(int) const override { return 0; }
    QVariant value(int f) const override { return row->values[size_t(f)]; }
};

bool isAscii(QStringView s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// keyStartsWith on the engine's rows. An ASCII prefix is compared with the stored UTF-8 bytes
// (the same outcome: no byte of a character beyond ASCII is an ASCII byte); any other with the
// text as a read gives it.
bool storedKeyStartsWith(const Table::State::Tag& tag, const StoreEngine::StoredRows& rows,
                         const QString& prefix, const QByteArray& asciiPrefix) {
    return joinedKeyStartsWith(
        tag.fields.size(), prefix.size(), [&](size_t i, qsizetype pos) -> std::optional<qsizetype> {
            const int col = tag.fields[i] + kFirstField;
            if (!asciiPrefix.isEmpty() && rows.type(col) == StoreEngine::StoredRows::Type::Text) {
                const QByteArrayView part = rows.utf8(col);
                const qsizetype n = std::min(part.size(), asciiPrefix.size() - pos);
                if (part.first(n) != QByteArrayView(asciiPrefix).sliced(pos, n)) return std::nullopt;
                return part.size();
            }
            return textPartMatch(rows.value(col).toString(), prefix, pos);
        });
}

}  // namespace

// --- Row -----------------------------------------------------------------------------------

const QVariant& Row::value(const QString& field) const {
    const int i = layout ? layout->fieldIndex(field) : -1;
    if (i < 0 || size_t(i) >= values.size())
        throw StoreError(Kind::NoField, QStringLiteral("The record has no field %1").arg(field));
    return values[size_t(i)];
}

// --- Table ---------------------------------------------------------------------------------

QString Table::name() const { return use(s_).name; }

TableLayout Table::layout() const { return *use(s_).layout; }

int Table::fieldIndex(const QString& field) const { return use(s_).layout->fieldIndex(field); }

bool Table::hasTag(const QString& tag) const { return use(s_).layout->tag(tag) != nullptr; }

qint64 Table::count(Visibility v) const {
    State& st = use(s_);
    QSqlQuery& q = stmt(st, stmtCode(OpCount, -1, v), [&] {
        return QStringLiteral("SELECT COUNT(*) FROM ") + quoted(st.name) + where({visibilityCondition(v)});
    });
    return countRows(st, q);
}

std::optional<Row> Table::get(qint64 recno, Visibility v) const {
    State& st = use(s_);
    QSqlQuery& q = stmt(st, stmtCode(OpGet, -1, v), [&] {
        return selectFrom(st, v) + where({quoted(kRecno) + QStringLiteral(" = ?"), visibilityCondition(v)});
    });
    bind(q, 0, recno);
    return firstRow(st, q, v);
}

namespace {

// A seek's statement: the first record of the tag from `key` on, bounded by the key's prefix end
// (no end for an empty key: every record of the tag begins with it). `columns()` names what it
// reads; it is asked only when the statement is first made.
template <class Columns>
QSqlQuery& seekStatement(Table::State& st, Op op, int t, Visibility v, const QString& key,
                         const Columns& columns, int field = -1) {
    const Table::State::Tag& g = st.tags[size_t(t)];
    const std::optional<QString> end = prefixEnd(key);
    QSqlQuery& q = stmt(st, stmtCode(op, t, v, end ? 1 : 0, field), [&] {
        const QString k = u'(' + g.key + u')';
        return QStringLiteral("SELECT ") + columns() + QStringLiteral(" FROM ") + quoted(st.name) +
               where({visibilityCondition(v), k + QStringLiteral(" >= ?"),
                      end ? k + QStringLiteral(" < ?") : QString()}) +
               QStringLiteral(" ORDER BY ") + g.key + QStringLiteral(", ") + quoted(kRecno) +
               QStringLiteral(" LIMIT 1");
    });
    bind(q, 0, key.isNull() ? emptyText() : key);
    if (end) bind(q, 1, *end);
    return q;
}

}  // namespace

std::optional<Row> Table::seek(const QString& tag, const QString& key, Visibility v) const {
    State& st = use(s_);
    const int t = st.tagIndex(tag);
    const State::Tag& g = st.tags[size_t(t)];
    QSqlQuery& q = seekStatement(st, OpSeek, t, v, key,
                                 [&] { return v == Visibility::All ? st.columnsAll : st.columns; });
    Finish fin{q};
    execRead(st, q, "Cannot seek in");
    if (!nextRow(st, q) || !keyStartsWith(g, q, key)) return std::nullopt;
    return readRow(st, q, v);
}

namespace {

// Reads the key's fields (to check the leading-character match) and then `last()` of the record
// seek() finds, and gives `read(query, column of last)`; none when there is no such record.
template <class Last, class Read>
auto seekKeyAnd(Table::State& st, Op op, const QString& tag, const QString& key, Visibility v,
                const Last& last, int field, const Read& read)
    -> std::optional<decltype(read(std::declval<QSqlQuery&>(), 0))> {
    const int t = st.tagIndex(tag);
    const Table::State::Tag& g = st.tags[size_t(t)];
    QSqlQuery& q = seekStatement(
        st, op, t, v, key,
        [&] {
            QString columns;
            for (int k : g.fields)
                columns +=
                    st.impl->engine->resultColumn(st.layout->fields[size_t(k)].name) + QStringLiteral(", ");
            return columns + last();
        },
        field);
    Finish fin{q};
    execRead(st, q, "Cannot seek in");
    if (!nextRow(st, q)) return std::nullopt;
    const bool matches = joinedKeyStartsWith(g.fields.size(), key.size(), [&](size_t i, qsizetype pos) {
        return textPartMatch(q.value(int(i)).toString(), key, pos);
    });
    if (!matches) return std::nullopt;
    return read(q, int(g.fields.size()));
}

}  // namespace

std::optional<QVariant> Table::seekValue(const QString& tag, const QString& key, const QString& field,
                                         Visibility v) const {
    State& st = use(s_);
    const int i = requireField(st, field);
    const FieldDef& f = st.layout->fields[size_t(i)];
    return seekKeyAnd(
        st, OpSeekValue, tag, key, v, [&] { return st.impl->engine->resultColumn(f.name); }, i,
        [&](QSqlQuery& q, int at) { return fromStored(f, q.value(at)); });
}

std::optional<qint64> Table::seekRecno(const QString& tag, const QString& key, Visibility v) const {
    return seekKeyAnd(
        use(s_), OpSeekRecno, tag, key, v, [] { return quoted(kRecno); }, -1,
        [](QSqlQuery& q, int at) { return qint64(q.value(at).toLongLong()); });
}

std::optional<Row> Table::first(const QString& tag, Visibility v) const {
    ScanOptions o;
    o.tag = tag;
    o.visibility = v;
    auto rows = fetchPage(use(s_), o, std::nullopt, 1);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::optional<Row> Table::last(const QString& tag, Visibility v) const {
    State& st = use(s_);
    const int t = tag.isEmpty() ? -1 : st.tagIndex(tag);
    QSqlQuery& q = stmt(st, stmtCode(OpLast, t, v), [&] {
        const QString recno = quoted(kRecno) + QStringLiteral(" DESC");
        const QString order = t < 0 ? recno : st.tags[size_t(t)].key + QStringLiteral(" DESC, ") + recno;
        return selectFrom(st, v) + where({visibilityCondition(v)}) + QStringLiteral(" ORDER BY ") + order +
               QStringLiteral(" LIMIT 1");
    });
    return firstRow(st, q, v);
}

qint64 Table::scan(const ScanOptions& options, const std::function<bool(const Row&)>& visit) const {
    State& st = use(s_);
    if (!options.tag.isEmpty()) st.tagIndex(options.tag);  // a missing tag fails before any visit
    std::optional<Cursor> after;
    qint64 visited = 0;
    for (;;) {
        // Rows come straight from the statement. When the visitor uses the store (a write, a
        // read with this same statement), the statement is given up after that row and the scan
        // goes on from the row's place in the order.
        State& cur = use(s_);
        TableStore::Impl& d = *cur.impl;
        quint64 mark = 0;
        Cursor last;
        const Flow f = readRows(cur, options, after, 0, last, mark, [&](const Row& r) {
            ++visited;
            if (!visit(r)) return Flow::Stop;
            return d.generation == mark ? Flow::More : Flow::Again;
        });
        if (f != Flow::Again) return visited;
        after = std::move(last);
    }
}

qint64 Table::scanStored(const ScanOptions& o, const std::function<bool(const StoredRecord&)>& visit) const {
    State& st = use(s_);
    const ScanRange range(st, o);
    const QString sql =
        selectFrom(st, o.visibility) +
        (range.tag ? where({visibilityCondition(o.visibility), range.lower(), range.upper()}) + range.order()
                   : where({visibilityCondition(o.visibility)}) + range.recnoOrder());
    QVariantList binds;
    if (range.from) binds << o.from;
    if (range.end) binds << *range.end;
    TableStore::Impl& d = *st.impl;
    const QString what = QStringLiteral("Cannot read ") + st.name;
    ++d.generation;
    QSqlError error;
    const std::unique_ptr<StoreEngine::StoredRows> rows = d.engine->storedRows(d.db, sql, binds, error);
    if (error.isValid()) d.fail(error, what);
    if (!rows) {
        RowRecord record;
        return scan(o, [&](const Row& r) {
            record.row = &r;
            return visit(record);
        });
    }
    // The table's state (its layout) stays as it is: the visitor does not change the table.
    const std::shared_ptr<const TableLayout> layout = st.layout;
    const EngineRecord record(*layout, *rows);
    const bool checkPrefix = range.tag && o.whilePrefix;
    const QByteArray asciiPrefix = checkPrefix && isAscii(o.from) ? o.from.toLatin1() : QByteArray();
    qint64 visited = 0;
    while (rows->next(error)) {
        if (checkPrefix && !storedKeyStartsWith(*range.tag, *rows, o.from, asciiPrefix)) {
            if (o.descending) continue;
            break;
        }
        ++visited;
        if (!visit(record)) break;
    }
    if (error.isValid()) d.fail(error, what);
    return visited;
}

std::vector<Row> Table::page(const ScanOptions& options, const std::optional<Cursor>& after,
                             int limit) const {
    return fetchPage(use(s_), options, after, limit);
}

Cursor Table::cursorAt(const QString& tag, const Row& row) const {
    return Cursor{tag.isEmpty() ? QString() : keyOf(tag, row.values), row.recno};
}

qint64 Table::countBefore(const QString& tag, const QString& key, Visibility v) const {
    State& st = use(s_);
    const int t = st.tagIndex(tag);
    QSqlQuery& q = stmt(st, stmtCode(OpBefore, t, v), [&] {
        return QStringLiteral("SELECT COUNT(*) FROM ") + quoted(st.name) +
               where({visibilityCondition(v), u'(' + st.tags[size_t(t)].key + QStringLiteral(") < ?")});
    });
    bind(q, 0, key.isNull() ? emptyText() : key);
    return countRows(st, q);
}

qint64 Table::count(const ScanOptions& o) const {
    State& st = use(s_);
    const ScanRange range(st, o);
    QSqlQuery& q =
        stmt(st, stmtCode(OpCountRange, range.tagIndex(st), o.visibility, range.variant() & 3), [&] {
            return QStringLiteral("SELECT COUNT(*) FROM ") + quoted(st.name) +
                   where({visibilityCondition(o.visibility), range.lower(), range.upper()});
        });
    int b = 0;
    if (range.from) bind(q, b++, o.from);
    if (range.end) bind(q, b, *range.end);
    return countRows(st, q);
}

qint64 Table::count(const ScanOptions& o, qint64 atMost) const {
    if (atMost <= 0) return 0;
    State& st = use(s_);
    const ScanRange range(st, o);
    QSqlQuery& q =
        stmt(st, stmtCode(OpCountRange, range.tagIndex(st), o.visibility, (range.variant() & 3) | 16), [&] {
            return QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM ") + quoted(st.name) +
                   where({visibilityCondition(o.visibility), range.lower(), range.upper()}) +
                   QStringLiteral(" LIMIT ?)");
        });
    int b = 0;
    if (range.from) bind(q, b++, o.from);
    if (range.end) bind(q, b++, *range.end);
    bind(q, b, atMost);
    return countRows(st, q);
}

std::optional<Cursor> Table::placeAt(const ScanOptions& o, qint64 position) const {
    if (position < 0) return std::nullopt;
    State& st = use(s_);
    const ScanRange range(st, o);
    QSqlQuery& q =
        stmt(st, stmtCode(OpCountRange, range.tagIndex(st), o.visibility, range.variant() | 32), [&] {
            const QString key = range.tag ? range.key : QStringLiteral("''");
            return QStringLiteral("SELECT ") + key + QStringLiteral(", ") + quoted(kRecno) +
                   QStringLiteral(" FROM ") + quoted(st.name) +
                   where({visibilityCondition(o.visibility), range.lower(), range.upper()}) + range.order() +
                   QStringLiteral(" LIMIT 1 OFFSET ?");
        });
    int b = 0;
    if (range.from) bind(q, b++, o.from);
    if (range.end) bind(q, b++, *range.end);
    bind(q, b, position);
    Finish fin{q};
    execRead(st, q, "Cannot read");
    if (!nextRow(st, q)) return std::nullopt;
    return Cursor{range.tag ? q.value(0).toString() : QString(), q.value(1).toLongLong()};
}

qint64 Table::countBefore(const ScanOptions& o, const Cursor& at) const {
    State& st = use(s_);
    const ScanRange range(st, o);
    const int t = range.tagIndex(st);
    const QString vis = visibilityCondition(o.visibility);
    const QString recno = quoted(kRecno);
    // Descending, what comes before is what comes after in the tag's own order.
    const QString before = o.descending ? QStringLiteral(" > ?") : QStringLiteral(" < ?");
    const int dir = o.descending ? 8 : 0;
    if (!range.tag) {
        QSqlQuery& q = stmt(st, stmtCode(OpBefore, -1, o.visibility, dir | 16), [&] {
            return QStringLiteral("SELECT COUNT(*) FROM ") + quoted(st.name) + where({vis, recno + before});
        });
        bind(q, 0, at.recno);
        return countRows(st, q);
    }
    // The records of the cursor's key before it, and the keys before the cursor's within the range.
    QSqlQuery& same = stmt(st, stmtCode(OpBeforeEq, t, o.visibility, dir), [&] {
        return QStringLiteral("SELECT COUNT(*) FROM ") + quoted(st.name) +
               where({vis, range.key + QStringLiteral(" = ?"), recno + before});
    });
    bind(same, 0, at.key);
    bind(same, 1, at.recno);
    qint64 n = countRows(st, same);
    QSqlQuery& keys = stmt(st, stmtCode(OpBefore, t, o.visibility, range.variant() | 16), [&] {
        return QStringLiteral("SELECT COUNT(*) FROM ") + quoted(st.name) +
               where({vis, range.key + before, o.descending ? range.upper() : range.lower()});
    });
    int b = 0;
    bind(keys, b++, at.key);
    if (o.descending && range.end) bind(keys, b, *range.end);
    if (!o.descending && range.from) bind(keys, b, o.from);
    return n + countRows(st, keys);
}

QString Table::keyOf(const QString& tag, const Record& values) const {
    const State& st = use(s_);
    return keyOfValues(st, st.tags[size_t(st.tagIndex(tag))], values);
}

QString Table::makeKey(const QString& tag, const std::vector<QVariant>& leadingValues) const {
    const State& st = use(s_);
    const State::Tag& t = st.tags[size_t(st.tagIndex(tag))];
    if (leadingValues.size() > t.fields.size())
        throw StoreError(Kind::BadValue,
                         QStringLiteral("The tag %1 has only %2 fields").arg(t.name).arg(t.fields.size()));
    QString key;
    for (size_t i = 0; i < leadingValues.size(); ++i)
        key += keyPart(st.layout->fields[size_t(t.fields[i])], leadingValues[i]);
    return key;
}

}  // namespace tarven
