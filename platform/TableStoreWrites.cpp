// The table store: appends, updates, deleted marks, pack and zap.
#include "platform/TableStorePrivate.h"

namespace tarven {

// The two append overloads differ only in the record type they hand to insert(), which does the
// work. Values are taken by position, in the order of the layout's fields.
qint64 Table::append(const Record& values) {
    State& st = use(s_);
    return insert(st, values);
}

qint64 Table::append(const StoredRecord& values) {
    State& st = use(s_);
    return insert(st, values);
}

// Starts from an empty record, so fields that are not named keep the value emptyRecord() gives
// them. The result of requireField() is used as an index without a check, so it must not return
// for a name the table lacks.
qint64 Table::appendByName(const QVariantMap& values) {
    State& st = use(s_);
    Record r = emptyRecord(*st.layout);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        r[size_t(requireField(st, it.key()))] = it.value();
    return insert(st, r);
}

// Matches fields by name, not by position. With `from` holding A, B and this table B, C, the new
// record takes B from values[1], C stays empty and A is dropped without an error.
qint64 Table::appendByName(const TableLayout& from, const Record& values) {
    State& st = use(s_);
    // The loop below indexes `values` by the positions of from.fields, so the two must be equally
    // long.
    if (values.size() != from.fields.size())
        throw StoreError(Kind::BadValue, QStringLiteral("A record of %1 values does not fit the %2 "
                                                        "fields of %3")
                                             .arg(values.size())
                                             .arg(from.fields.size())
                                             .arg(from.name));
    Record r = emptyRecord(*st.layout);
    for (size_t i = 0; i < from.fields.size(); ++i)
        if (const int j = st.layout->fieldIndex(from.fields[i].name); j >= 0) r[size_t(j)] = values[i];
    return insert(st, r);
}

// Copies the records of `source` through the by-name append, so the two layouts may differ.
// Returns the number of records appended, 0 for an empty source.
qint64 Table::appendFrom(const Table& source) {
    State& st = use(s_);
    const TableLayout from = *use(source.s_).layout;
    const std::optional<Row> lastRow = source.last();
    if (!lastRow) return 0;
    const qint64 end = lastRow->recno;  // records appended to the source meanwhile are not taken
    // One transaction spans the whole copy: an exception from the scan or from an append leaves
    // before commit() is reached.
    Transaction tx(st.impl);
    qint64 n = 0;
    source.scan({}, [&](const Row& r) {
        // When `source` is this same table, this bound keeps the scan from going on to the copies
        // it has just appended.
        if (r.recno > end) return false;
        appendByName(from, r.values);
        ++n;
        return true;
    });
    tx.commit();
    return n;
}

namespace {

// Overwrites every field of a record by position (a Record or a StoredRecord); `recall` also
// takes its deleted mark away, in the same statement.
template <class Values>
void overwrite(Table::State& st, qint64 recno, const Values& values, bool recall) {
    // Must come first: the statement has one placeholder per field and the values are bound by
    // position.
    requireRecordSize(st, values);
    // `recall` is part of the statement's code because it changes the SQL text; the two forms must
    // not share one prepared statement.
    WriteStatement& q = writeStmt(st, stmtCode(OpUpdate, -1, Visibility::Live, recall ? 1 : 0), [&] {
        QStringList sets;
        for (const FieldDef& f : st.layout->fields) sets << quoted(f.name) + QStringLiteral(" = ?");
        // Written as a literal, not a placeholder, so that the parameter positions are the same
        // with and without `recall`.
        if (recall) sets << quoted(kDeleted) + QStringLiteral(" = 0");
        return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") +
               sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + quoted(kRecno) +
               QStringLiteral(" = ?");
    });
    bindFields(q, st.layout->fields, values);
    // Parameters count from 0: with three fields the values take 0 to 2 and the record number
    // takes 3.
    q.integer(int(st.layout->fields.size()), recno);
    q.run(st, "Cannot write to");
    // No changed row is taken to mean that no record has this number.
    if (q.changes() == 0)
        throw StoreError(Kind::NoRecord,
                         QStringLiteral("The table %1 has no record %2").arg(st.name).arg(recno));
}

// The named fields' new values in their stored form, in field order, and the statement that
// sets them on the records that `condition` (with its parameters after the values) chooses:
// one statement per set of fields and condition, kept for the table.
struct FieldUpdate {
    // Pairs of field index and stored value, sorted by index, with no index twice.
    std::vector<std::pair<int, QVariant>> sets;
    // Borrowed from st.fieldWrites, which owns it. Its values are already bound, so it has to be
    // run before another fieldUpdate() with the same key binds it anew.
    WriteStatement* statement = nullptr;
};

// The cache key is made of `kind` and the field indexes, not of the condition's text, so callers
// must give a different `kind` for each different condition. The caller binds the condition's own
// parameters, starting at sets.size().
FieldUpdate fieldUpdate(Table::State& st, const QVariantMap& values, const QString& kind,
                        const QString& condition) {
    FieldUpdate u;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int i = requireField(st, it.key());
        u.sets.emplace_back(i, toStored(st.layout->fields[size_t(i)], it.value()));
    }
    // The map is ordered by the names as spelled. Ordering by index makes the key depend on the
    // fields alone, and puts two entries for one field side by side for the check below.
    std::sort(u.sets.begin(), u.sets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString key = kind;
    for (size_t i = 0; i < u.sets.size(); ++i) {
        // Map keys are unique, so this happens when two different spellings resolve to the same
        // field.
        if (i > 0 && u.sets[i].first == u.sets[i - 1].first)
            throw StoreError(Kind::BadValue, QStringLiteral("The field %1 is named twice")
                                                 .arg(st.layout->fields[size_t(u.sets[i].first)].name));
        // Kind "updf" with the fields 5 and 2 gives the key "updf/2/5".
        key += u'/' + QString::number(u.sets[i].first);
    }
    auto it = st.fieldWrites.find(key);
    if (it == st.fieldWrites.end())
        it = st.fieldWrites.insert(
            key, std::make_shared<WriteStatement>(st, [&] {
                QStringList parts;
                for (const auto& s : u.sets)
                    parts << quoted(st.layout->fields[size_t(s.first)].name) + QStringLiteral(" = ?");
                return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") +
                       parts.join(QStringLiteral(", ")) + condition;
            }()));
    u.statement = it->get();
    // Follows the order in which the SET list was built from the same sorted vector, so each value
    // meets its own column.
    int b = 0;
    for (const auto& s : u.sets) u.statement->value(b++, s.second);
    return u;
}

// The condition of a write to every record a scan would visit; the order of the scan does not
// matter to it, so its statements differ by tag, visibility and bounds alone (rangeVariant).
QString rangeCondition(const ScanOptions& o, const ScanRange& range) {
    // The lower bound stands before the upper one; bindRange() binds in that same order, and the
    // two must be changed together.
    return where({visibilityCondition(o.visibility), range.lower(), range.upper()});
}
// Keeps the two lowest bits of the scan's variant: variants 3 and 7 both give 3 and so share a
// statement.
int rangeVariant(const ScanRange& range) { return range.variant() & 3; }
// Binds only the bounds that exist, starting at position `b`, and returns the next free position.
// `range.from` tells whether there is a lower bound; its text comes from the options.
int bindRange(WriteStatement& q, int b, const ScanOptions& o, const ScanRange& range) {
    if (range.from) q.text(b++, o.from);
    if (range.end) q.text(b++, *range.end);
    return b;
}

}  // namespace

// The SET list covers the layout's fields alone, so the deleted mark stays as it was; the reuse()
// overloads clear it.
void Table::replace(qint64 recno, const Record& values) { overwrite(use(s_), recno, values, false); }

void Table::reuse(qint64 recno, const Record& values) { overwrite(use(s_), recno, values, true); }

void Table::reuse(qint64 recno, const StoredRecord& values) { overwrite(use(s_), recno, values, true); }

// With no values it returns before the record is looked for, so a missing `recno` raises no error
// then. An UPDATE with an empty SET list would not be valid SQL.
void Table::replaceFields(qint64 recno, const QVariantMap& values) {
    State& st = use(s_);
    if (values.isEmpty()) return;
    const FieldUpdate u = fieldUpdate(st, values, QStringLiteral("updf"),
                                      QStringLiteral(" WHERE ") + quoted(kRecno) + QStringLiteral(" = ?"));
    WriteStatement& q = *u.statement;
    q.integer(int(u.sets.size()), recno);
    q.run(st, "Cannot write to");
    if (q.changes() == 0)
        throw StoreError(Kind::NoRecord,
                         QStringLiteral("The table %1 has no record %2").arg(st.name).arg(recno));
}

// Changes the whole range in one statement and returns the number of records changed. Unlike
// replaceFields(), matching no record is not an error but a result of 0.
qint64 Table::replaceFieldsIn(const ScanOptions& options, const QVariantMap& values) {
    State& st = use(s_);
    if (values.isEmpty()) return 0;
    const ScanRange range(st, options);
    // Holds everything that shapes the condition's text. Tag index 2, visibility 0 and variant 1
    // give "updw/2/0/1", to which fieldUpdate() adds the fields. The bounds' values are bound, so
    // they need no part in it.
    const QString kind = QStringLiteral("updw/%1/%2/%3")
                             .arg(range.tagIndex(st))
                             .arg(int(options.visibility))
                             .arg(rangeVariant(range));
    const FieldUpdate u = fieldUpdate(st, values, kind, rangeCondition(options, range));
    WriteStatement& q = *u.statement;
    bindRange(q, int(u.sets.size()), options, range);
    q.run(st, "Cannot write to");
    return q.changes();
}

qint64 Table::markDeletedIn(const ScanOptions& options) {
    State& st = use(s_);
    const ScanRange range(st, options);
    WriteStatement& q =
        writeStmt(st, stmtCode(OpMarkIn, range.tagIndex(st), options.visibility, rangeVariant(range)), [&] {
            return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") + quoted(kDeleted) +
                   QStringLiteral(" = 1") + rangeCondition(options, range);
        });
    // The mark is a literal in the SQL, so the bounds are the only parameters and start at 0.
    bindRange(q, 0, options, range);
    q.run(st, "Cannot write to");
    return q.changes();
}

// Writes UTF-8 text into a memo without turning it into a QString first. Other field types are
// refused.
void Table::replaceMemo(qint64 recno, const QString& field, const QByteArray& utf8) {
    State& st = use(s_);
    const int i = requireField(st, field);
    const FieldDef& f = st.layout->fields[size_t(i)];
    if (f.type != FieldType::Memo)
        throw StoreError(Kind::BadValue, QStringLiteral("The field %1 is not a memo").arg(f.name));
    // An empty memo takes the ordinary path, so that toStored() decides its stored form as for any
    // other write.
    if (utf8.isEmpty()) {
        replaceFields(recno, {{f.name, QString()}});
        return;
    }
    // The field index is part of the code because the column's name is in the SQL text: each memo
    // field has its own statement.
    QSqlQuery& q = stmt(st, stmtCode(OpMemo, -1, Visibility::Live, 0, i), [&] {
        // Bound as bytes and taken as text: the engine keeps the bytes as they are (UTF-8).
        return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") + quoted(f.name) +
               QStringLiteral(" = CAST(? AS TEXT) WHERE ") + quoted(kRecno) + QStringLiteral(" = ?");
    });
    bind(q, 0, utf8);
    bind(q, 1, recno);
    execOrFail(st, q, "Cannot write to");
    if (q.numRowsAffected() == 0)
        throw StoreError(Kind::NoRecord,
                         QStringLiteral("The table %1 has no record %2").arg(st.name).arg(recno));
}

namespace {

// The mark is a bound parameter, so marking and recalling share one statement.
void setDeletedMark(Table::State& st, qint64 recno, bool deleted) {
    WriteStatement& q = writeStmt(st, stmtCode(OpMark), [&] {
        return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") + quoted(kDeleted) +
               QStringLiteral(" = ? WHERE ") + quoted(kRecno) + QStringLiteral(" = ?");
    });
    q.integer(0, int(deleted));
    q.integer(1, recno);
    q.run(st, "Cannot write to");
    if (q.changes() == 0)
        throw StoreError(Kind::NoRecord,
                         QStringLiteral("The table %1 has no record %2").arg(st.name).arg(recno));
}

}  // namespace

void Table::markDeleted(qint64 recno) { setDeletedMark(use(s_), recno, true); }

void Table::recall(qint64 recno) { setDeletedMark(use(s_), recno, false); }

namespace {

// Sets a logical field to `value`, or inverts it when `value` is empty, on the records that `v`
// admits. Returns the number of rows affected.
qint64 updateLogical(Table::State& st, const QString& field, std::optional<bool> value, Visibility v) {
    const int f = requireField(st, field);
    const FieldDef& def = st.layout->fields[size_t(f)];
    // The inversion computes 1 - column, which makes sense only for a field holding 0 or 1.
    if (def.type != FieldType::Logical)
        throw StoreError(Kind::BadValue,
                         QStringLiteral("The field %1 of %2 is not a logical field").arg(def.name, st.name));
    const QString column = quoted(def.name);
    // The variant separates setting from inverting, whose SQL differs. True and false share a
    // statement, since the value is bound. When setting, records that already hold the value are
    // left out and not counted.
    QSqlQuery& q = stmt(st, stmtCode(OpSetLogical, -1, v, value ? 1 : 0, f), [&] {
        return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") + column +
               (value ? QStringLiteral(" = ?") : QStringLiteral(" = 1 - ") + column) +
               where({visibilityCondition(v), value ? column + QStringLiteral(" <> ?") : QString()});
    });
    if (value) {
        // Bound twice: once for the SET and once for the comparison in the WHERE.
        bind(q, 0, int(*value));
        bind(q, 1, int(*value));
    }
    execOrFail(st, q, "Cannot write to");
    // Read before finish(), which ends the statement's active state.
    const qint64 n = q.numRowsAffected();
    q.finish();
    return n;
}

}  // namespace

qint64 Table::setLogical(const QString& field, bool value, Visibility v) {
    return updateLogical(use(s_), field, value, v);
}

qint64 Table::invertLogical(const QString& field, Visibility v) {
    return updateLogical(use(s_), field, std::nullopt, v);
}

// Removes the records marked as deleted and returns how many there were. Only rows are deleted and
// no number is rewritten, so the remaining records keep their recno and gaps can appear.
qint64 Table::pack() {
    State& st = use(s_);
    Transaction tx(st.impl);
    QSqlQuery q = st.impl->run(QStringLiteral("DELETE FROM ") + quoted(st.name) + QStringLiteral(" WHERE ") +
                                   quoted(kDeleted) + QStringLiteral(" = 1"),
                               {}, QStringLiteral("Cannot pack %1").arg(st.name));
    const qint64 removed = q.numRowsAffected();
    // Ends the statement before the commit, so that it is not still active when the transaction
    // closes.
    q.finish();
    tx.commit();
    return removed;
}

// Deletes every record, marked or not; the table itself and its fields stay.
void Table::zap() {
    State& st = use(s_);
    Transaction tx(st.impl);
    st.impl->execute(QStringLiteral("DELETE FROM ") + quoted(st.name),
                     QStringLiteral("Cannot empty %1").arg(st.name));
    tx.commit();
}

}  // namespace tarven
