// The table store: cached statements, and rows read from them.
#include "platform/TableStorePrivate.h"

namespace tarven {

namespace storeimpl {

// Gate for work on a table handle: it returns the live state or throws. The order of the tests
// picks the message, so a table marked gone reports NoTable even when its store is closed too.
Table::State& use(const std::shared_ptr<Table::State>& s) {
    if (!s) throw StoreError(Kind::Misuse, QStringLiteral("No table"));
    if (s->gone)
        throw StoreError(Kind::NoTable, QStringLiteral("The table %1 no longer exists").arg(s->name));
    if (!s->impl && !s->stopped.isEmpty()) throw StoreError(Kind::CannotOpen, s->stopped);
    // Past this test impl is set, so callers use it without another check.
    if (!s->impl)
        throw StoreError(Kind::Misuse, QStringLiteral("The store of the table %1 is closed").arg(s->name));
    return *s;
}

const QString& paramName(int i) {
    static const std::vector<QString> names = [] {
        std::vector<QString> n;
        n.reserve(size_t(kMaxParams));
        for (int k = 0; k < kMaxParams; ++k) n.push_back(QStringLiteral(":v%1").arg(k));
        return n;
    }();
    // at() throws std::out_of_range from kMaxParams on, so a statement with too many marks fails
    // instead of reading past the list.
    return names.at(size_t(i));
}

// The statement with each ? replaced by the next parameter name (the store's statements hold
// no ? in names or literals).
QString numbered(const QString& sql) {
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    // Marks are numbered from left to right: "a = ? AND b = ?" becomes "a = :v0 AND b = :v1".
    for (QChar c : sql) {
        if (c == u'?') out += paramName(n++);
        else out += c;
    }
    return out;
}

std::shared_ptr<QSqlQuery> prepared(Table::State& st, const QString& sql) {
    auto q = std::make_shared<QSqlQuery>(st.impl->db);
    q->setForwardOnly(true);
    if (!q->prepare(numbered(sql)))
        st.impl->fail(q->lastError(), QStringLiteral("Cannot use the table %1").arg(st.name));
    return q;
}

void execOrFail(Table::State& st, QSqlQuery& q, const char* verb) {
    // The counter moves before the statement runs, so a failing one counts too, and so do the
    // reads that come through here.
    ++st.impl->generation;
    if (!q.exec()) st.impl->fail(q.lastError(), QString::fromLatin1(verb) + u' ' + st.name);
}

void execRead(Table::State& st, QSqlQuery& q, const char* verb) {
    // An injected failure is raised before the statement reaches the database.
    if (const auto injected = StoreEngine::injectedReadFailure(st.impl->path, st.name))
        throw StoreError(Kind::Failed,
                         QString::fromLatin1(verb) + u' ' + st.name + QStringLiteral(": ") + *injected);
    execOrFail(st, q, verb);
}

bool nextRow(Table::State& st, QSqlQuery& q) { return st.impl->next(q, "Cannot read", st.name); }

Row readRow(const Table::State& st, const QSqlQuery& q, Visibility v) {
    Row r;
    r.recno = q.value(0).toLongLong();
    const auto& fields = st.layout->fields;
    // The columns follow the lists made by setLayout(): with three fields the deleted mark is
    // column 3 + kFirstField, and only Visibility::All selects it. Otherwise it is inferred, so v
    // must be the visibility the statement was built with.
    r.deleted = v == Visibility::All ? q.value(int(fields.size()) + kFirstField).toLongLong() != 0
                                     : v == Visibility::DeletedOnly;
    r.values.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
        r.values.push_back(fromStored(fields[i], q.value(int(i) + kFirstField)));
    // The row shares the layout it was read under, so a later setLayout() does not change the
    // row's field list.
    r.layout = st.layout;
    return r;
}

bool keyStartsWith(const Table::State::Tag& tag, const QSqlQuery& q, const QString& prefix) {
    // Compares the parts straight from the current row's columns, without joining them first. Tag
    // positions count from 0 within the layout, hence the shift by kFirstField.
    return joinedKeyStartsWith(tag.fields.size(), prefix.size(), [&](size_t i, qsizetype pos) {
        return textPartMatch(q.value(tag.fields[i] + kFirstField).toString(), prefix, pos);
    });
}

QString keyOfValues(const Table::State& st, const Table::State::Tag& tag, const Record& values) {
    QString key;
    // A value missing at the end counts as null and gives blanks. In a layout of a character field
    // of width 3 and a date, with both in the key, the values {"AB"} give "AB" and 1 + 8 blanks,
    // 11 characters in all.
    for (int f : tag.fields)
        key +=
            keyPart(st.layout->fields[size_t(f)], size_t(f) < values.size() ? values[size_t(f)] : QVariant());
    return key;
}

// The first text after every text that begins with `prefix` (keys compare by code point), or
// none when every text from `prefix` on begins with it (a prefix of the highest code points).
// Never a surrogate, nor U+FFFE or U+FFFF, which the engine keeps as U+FFFD.
std::optional<QString> prefixEnd(const QString& prefix) {
    if (prefix.isEmpty()) return std::nullopt;
    // The common case raises one UTF-16 unit: "AB" gives "AC". The bounds leave out units whose
    // successor would be a surrogate or U+FFFE; those and surrogate pairs take the way below.
    if (const char16_t c = prefix.back().unicode(); c < 0xD7FF || (c >= 0xE000 && c < 0xFFFD)) {
        QString end = prefix;
        end.back() = QChar(char16_t(c + 1));
        return end;
    }
    QList<uint> points = prefix.toUcs4();
    while (!points.isEmpty()) {
        uint& last = points.back();
        if (last < 0x10FFFF) {
            // U+D7FF jumps over the surrogates to U+E000, and U+FFFD goes to U+10000.
            last = last == 0xD7FF ? 0xE000 : last >= 0xFFFD && last <= 0xFFFF ? 0x10000 : last + 1;
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
        }
        // U+10FFFF has no successor, so it is dropped and the character before it is raised: "A"
        // followed by U+10FFFF gives "B".
        points.removeLast();
    }
    return std::nullopt;
}

qint64 countRows(Table::State& st, QSqlQuery& q) {
    Finish fin{q};
    execOrFail(st, q, "Cannot count");
    return nextRow(st, q) ? q.value(0).toLongLong() : 0;
}

std::optional<Row> firstRow(Table::State& st, QSqlQuery& q, Visibility v) {
    Finish fin{q};
    execRead(st, q, "Cannot read");
    if (!nextRow(st, q)) return std::nullopt;
    // The row is built before fin goes out of scope, while the query still stands on it.
    return readRow(st, q, v);
}

void requireRecordSize(const Table::State& st, qsizetype size) {
    const auto& fields = st.layout->fields;
    // bindFields() takes one value per field by position with no check of its own, so the count
    // has to match exactly.
    if (size_t(size) != fields.size())
        throw StoreError(Kind::BadValue, QStringLiteral("A record of %1 values does not fit the %2 "
                                                        "fields of %3")
                                             .arg(size)
                                             .arg(fields.size())
                                             .arg(st.name));
}

// Turns a name into a position that can be used as an index; the -1 of an unknown field never
// reaches the caller.
int requireField(const Table::State& st, const QString& name) {
    const int i = st.layout->fieldIndex(name);
    if (i < 0)
        throw StoreError(Kind::NoField, QStringLiteral("The table %1 has no field %2").arg(st.name, name));
    return i;
}

void bindFields(WriteStatement& w, const std::vector<FieldDef>& fields, const Record& values) {
    for (size_t i = 0; i < fields.size(); ++i) bindStored(w, int(i), fields[i], values[i]);
}

void bindFields(WriteStatement& w, const std::vector<FieldDef>& fields, const StoredRecord& values) {
    for (size_t i = 0; i < fields.size(); ++i) bindStored(w, int(i), fields[i], values);
}

template <class Values>
qint64 insert(Table::State& st, const Values& values) {
    requireRecordSize(st, values);
    // The text is made from the layout's fields, so two fields give two names and two marks. The
    // record number and the deleted mark are not named, which leaves them to the table's
    // definition.
    WriteStatement& w = writeStmt(st, stmtCode(OpInsert), [&] {
        QStringList names, marks;
        for (const FieldDef& f : st.layout->fields) {
            names << quoted(f.name);
            marks << QStringLiteral("?");
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quoted(st.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    });
    bindFields(w, st.layout->fields, values);
    // Tested after binding but before run(), so an injected failure writes no row.
    if (const auto injected = StoreEngine::injectedAppendFailure(st.impl->path, st.name))
        throw StoreError(Kind::Failed, QStringLiteral("Cannot append to %1: %2").arg(st.name, *injected));
    w.run(st, "Cannot append to");
    return w.insertedRecno(st);
}

template qint64 insert(Table::State&, const Record&);
template qint64 insert(Table::State&, const StoredRecord&);

// --- write statements ------------------------------------------------------------------------

WriteStatement::WriteStatement(Table::State& st, const QString& sql) {
    QSqlError error;
    // An engine may supply its own write statement. A null result without an error means it has
    // none, and the statement is prepared through Qt. The methods below choose their path by
    // direct_ alone.
    direct_ = st.impl->engine->storedWrite(st.impl->db, sql, error);
    if (error.isValid()) st.impl->fail(error, QStringLiteral("Cannot use the table %1").arg(st.name));
    if (!direct_) query_ = prepared(st, sql);
}

void WriteStatement::text(int i, QStringView s, qsizetype blanks) {
    if (direct_) return direct_->bindText(i, s, blanks);
    // A null QString would be bound as NULL, so a null text without blanks becomes an empty one.
    bind(*query_, i, blanks ? s.toString() + QString(blanks, u' ') : s.isNull() ? emptyText() : s.toString());
}

void WriteStatement::utf8(int i, QByteArrayView u) {
    if (direct_) return direct_->bindUtf8(i, u);
    bind(*query_, i, u.isEmpty() ? emptyText() : QString::fromUtf8(u));
}

void WriteStatement::integer(int i, qint64 v) {
    if (direct_) return direct_->bindInteger(i, v);
    bind(*query_, i, qlonglong(v));
}

void WriteStatement::bytes(int i, const QByteArray& b) {
    if (direct_) return direct_->bindBytes(i, b);
    bind(*query_, i, b.isNull() ? QByteArray("", 0) : b);
}

void WriteStatement::value(int i, const QVariant& v) {
    // Takes what toStored() returns: text, bytes, or the int of a logical field, which falls to
    // the default branch.
    switch (v.typeId()) {
    case QMetaType::QString: return text(i, *static_cast<const QString*>(v.constData()));
    case QMetaType::QByteArray: return bytes(i, *static_cast<const QByteArray*>(v.constData()));
    default: return integer(i, v.toLongLong());
    }
}

void WriteStatement::run(Table::State& st, const char* verb) {
    if (!direct_) return execOrFail(st, *query_, verb);
    // The other path moves the counter in execOrFail(), so a run counts once either way.
    ++st.impl->generation;
    QSqlError error;
    if (!direct_->run(error)) st.impl->fail(error, QString::fromLatin1(verb) + u' ' + st.name);
}

qint64 WriteStatement::changes() const { return direct_ ? direct_->changes() : query_->numRowsAffected(); }

qint64 WriteStatement::insertedRecno(const Table::State& st) const {
    return direct_ ? direct_->insertedRowid() : st.impl->engine->insertedRecno(*query_);
}

QString selectFrom(const Table::State& st, Visibility v) {
    // v has to be the one later given to readRow(), which looks for the deleted mark only under
    // Visibility::All.
    return QStringLiteral("SELECT ") + (v == Visibility::All ? st.columnsAll : st.columns) +
           QStringLiteral(" FROM ") + quoted(st.name);
}

TableStore::Impl& impl(const std::unique_ptr<TableStore::Impl>& d) {
    // Store methods come through here first, so a closed store throws before its members are
    // touched.
    if (!d) throw StoreError(Kind::Misuse, QStringLiteral("The table store is closed"));
    d->ensureOpen();
    return *d;
}

}  // namespace storeimpl

}  // namespace tarven
