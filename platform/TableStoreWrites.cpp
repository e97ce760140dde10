// The table store: appends, updates, deleted marks, pack and zap.
#include "platform/TableStorePrivate.h"

namespace tarven {

qint64 Table::append(const Record& values) {
    State& st = use(s_);
    return insert(st, values);
}

qint64 Table::append(const StoredRecord& values) {
    State& st = use(s_);
    return insert(st, values);
}

qint64 Table::appendByName(const QVariantMap& values) {
    State& st = use(s_);
    Record r = emptyRecord(*st.layout);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        r[size_t(requireField(st, it.key()))] = it.value();
    return insert(st, r);
}

qint64 Table::appendByName(const TableLayout& from, const Record& values) {
    State& st = use(s_);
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

qint64 Table::appendFrom(const Table& source) {
    State& st = use(s_);
    const TableLayout from = *use(source.s_).layout;
    const std::optional<Row> lastRow = source.last();
    if (!lastRow) return 0;
    const qint64 end = lastRow->recno;  // records appended to the source meanwhile are not taken
    Transaction tx(st.impl);
    qint64 n = 0;
    source.scan({}, [&](const Row& r) {
        if (r.recno > end) return false;
        appendByName(from, r.values);
        ++n;
        return true;
    });
    tx.commit();
    return n;
}

void Table::replace(qint64 recno, const Record& values) {
    State& st = use(s_);
    requireRecordSize(st, values);
    WriteStatement& q = writeStmt(st, stmtCode(OpUpdate), [&] {
        QStringList sets;
        for (const FieldDef& f : st.layout->fields) sets << quoted(f.name) + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") +
               sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + quoted(kRecno) +
               QStringLiteral(" = ?");
    });
    const auto& fields = st.layout->fields;
    for (size_t i = 0; i < fields.size(); ++i) bindStored(q, int(i), fields[i], values[i]);
    q.integer(int(fields.size()), recno);
    q.run(st, "Cannot write to");
    if (q.changes() == 0)
        throw StoreError(Kind::NoRecord,
                         QStringLiteral("The table %1 has no record %2").arg(st.name).arg(recno));
}

void Table::replaceFields(qint64 recno, const QVariantMap& values) {
    State& st = use(s_);
    if (values.isEmpty()) return;
    std::vector<std::pair<int, QVariant>> sets;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int i = requireField(st, it.key());
        sets.emplace_back(i, toStored(st.layout->fields[size_t(i)], it.value()));
    }
    std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString key = QStringLiteral("updf");
    for (size_t i = 0; i < sets.size(); ++i) {
        if (i > 0 && sets[i].first == sets[i - 1].first)
            throw StoreError(Kind::BadValue, QStringLiteral("The field %1 is named twice")
                                                 .arg(st.layout->fields[size_t(sets[i].first)].name));
        key += u'/' + QString::number(sets[i].first);
    }
    auto it = st.fieldWrites.find(key);
    if (it == st.fieldWrites.end())
        it = st.fieldWrites.insert(
            key, std::make_shared<WriteStatement>(st, [&] {
                QStringList parts;
                for (const auto& s : sets)
                    parts << quoted(st.layout->fields[size_t(s.first)].name) + QStringLiteral(" = ?");
                return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") +
                       parts.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + quoted(kRecno) +
                       QStringLiteral(" = ?");
            }()));
    WriteStatement& q = **it;
    int b = 0;
    for (const auto& s : sets) q.value(b++, s.second);
    q.integer(b, recno);
    q.run(st, "Cannot write to");
    if (q.changes() == 0)
        throw StoreError(Kind::NoRecord,
                         QStringLiteral("The table %1 has no record %2").arg(st.name).arg(recno));
}

void Table::replaceMemo(qint64 recno, const QString& field, const QByteArray& utf8) {
    State& st = use(s_);
    const int i = requireField(st, field);
    const FieldDef& f = st.layout->fields[size_t(i)];
    if (f.type != FieldType::Memo)
        throw StoreError(Kind::BadValue, QStringLiteral("The field %1 is not a memo").arg(f.name));
    if (utf8.isEmpty()) {
        replaceFields(recno, {{f.name, QString()}});
        return;
    }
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

qint64 updateLogical(Table::State& st, const QString& field, std::optional<bool> value, Visibility v) {
    const int f = requireField(st, field);
    const FieldDef& def = st.layout->fields[size_t(f)];
    if (def.type != FieldType::Logical)
        throw StoreError(Kind::BadValue,
                         QStringLiteral("The field %1 of %2 is not a logical field").arg(def.name, st.name));
    const QString column = quoted(def.name);
    QSqlQuery& q = stmt(st, stmtCode(OpSetLogical, -1, v, value ? 1 : 0, f), [&] {
        return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") + column +
               (value ? QStringLiteral(" = ?") : QStringLiteral(" = 1 - ") + column) +
               where({visibilityCondition(v), value ? column + QStringLiteral(" <> ?") : QString()});
    });
    if (value) {
        bind(q, 0, int(*value));
        bind(q, 1, int(*value));
    }
    execOrFail(st, q, "Cannot write to");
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

qint64 Table::pack() {
    State& st = use(s_);
    Transaction tx(st.impl);
    QSqlQuery q = st.impl->run(QStringLiteral("DELETE FROM ") + quoted(st.name) + QStringLiteral(" WHERE ") +
                                   quoted(kDeleted) + QStringLiteral(" = 1"),
                               {}, QStringLiteral("Cannot pack %1").arg(st.name));
    const qint64 removed = q.numRowsAffected();
    q.finish();
    tx.commit();
    return removed;
}

void Table::zap() {
    State& st = use(s_);
    Transaction tx(st.impl);
    st.impl->execute(QStringLiteral("DELETE FROM ") + quoted(st.name),
                     QStringLiteral("Cannot empty %1").arg(st.name));
    tx.commit();
}

}  // namespace tarven
