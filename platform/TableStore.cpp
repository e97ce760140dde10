#include "platform/TableStore.h"

#include "platform/TableStoreDialect.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>

namespace tarven {

using namespace storesql;
using Kind = StoreError::Kind;

StoreError::StoreError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}

namespace {

constexpr int kPageSize = 512;

// --- names ---------------------------------------------------------------------------------

bool validName(const QString& n) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,62}$"));
    return re.match(n).hasMatch();
}

void requireName(const QString& n, const QString& what) {
    if (!validName(n))
        throw StoreError(Kind::BadName,
                         QStringLiteral("\"%1\" is not a valid %2 name").arg(n, what));
}

// --- value rules ---------------------------------------------------------------------------

// An empty text that is not a null QString: the driver binds a null QString as NULL.
QString emptyText() { return QStringLiteral(""); }

QString blankDate() { return QString(8, u' '); }

QString padText(const QString& s, int width) {
    if (s.size() == width) return s;
    if (s.size() > width) {
        qsizetype cut = width;
        if (cut > 0 && s.at(cut - 1).isHighSurrogate()) --cut;  // never split a character
        return s.left(cut) + QString(width - cut, u' ');
    }
    return s + QString(width - s.size(), u' ');
}

QString dateText(const QDate& d) {
    if (!d.isValid()) return blankDate();
    const int y = d.year();
    if (y < 1 || y > 9999)
        throw StoreError(Kind::BadValue,
                         QStringLiteral("The date %1 cannot be stored").arg(d.toString(Qt::ISODate)));
    char buf[8];
    int v = y * 10000 + d.month() * 100 + d.day();
    for (int i = 7; i >= 0; --i, v /= 10) buf[i] = char('0' + v % 10);
    return QString::fromLatin1(buf, 8);
}

QDate dateFromText(const QString& s) {
    if (s.size() != 8) return {};
    int v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9') return {};
        v = v * 10 + (c.unicode() - '0');
    }
    const QDate d(v / 10000, v / 100 % 100, v % 100);
    return d.isValid() ? d : QDate();
}

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// The value a field stores for what a caller gives.
QVariant toStored(const FieldDef& f, const QVariant& v) {
    switch (f.type) {
    case FieldType::Character: {
        if (v.typeId() == QMetaType::QDate) return padText(dateText(v.toDate()), f.width);
        return padText(v.toString(), f.width);
    }
    case FieldType::Date: {
        switch (v.typeId()) {
        case QMetaType::UnknownType: return blankDate();
        case QMetaType::QDate: return dateText(v.toDate());
        case QMetaType::QDateTime: return dateText(v.toDateTime().date());
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            const QString s = v.toString();
            if (s.trimmed().isEmpty()) return blankDate();
            if (const QDate d = dateFromText(s); d.isValid()) return s;
            break;
        }
        default: break;
        }
        throw StoreError(Kind::BadValue, QStringLiteral("\"%1\" is not a date for the field %2")
                                             .arg(v.toString(), f.name));
    }
    case FieldType::Logical: {
        if (isText(v)) {
            const QString s = v.toString().trimmed();
            return int(!s.isEmpty() && QStringLiteral("TtYy1").contains(s.at(0)));
        }
        return int(v.toBool());
    }
    case FieldType::Memo: {
        QString s = v.toString();
        return s.isNull() ? emptyText() : s;
    }
    case FieldType::Picture: {
        QByteArray b = v.toByteArray();
        return b.isNull() ? QByteArray("", 0) : b;
    }
    }
    return {};
}

// The value a caller reads for what a field stores.
QVariant fromStored(const FieldDef& f, const QVariant& v) {
    switch (f.type) {
    case FieldType::Character: return isText(v) ? v : QVariant(v.toString());
    case FieldType::Date: return dateFromText(v.toString());
    case FieldType::Logical: return v.toLongLong() != 0;
    case FieldType::Memo: return isText(v) ? v : QVariant(v.toString());
    case FieldType::Picture: return v.toByteArray();
    }
    return v;
}

QString keyPart(const FieldDef& f, const QVariant& v) { return toStored(f, v).toString(); }

QString visibilityCondition(Visibility v) {
    switch (v) {
    case Visibility::Live: return quoted(kDeleted) + QStringLiteral(" = 0");
    case Visibility::DeletedOnly: return quoted(kDeleted) + QStringLiteral(" = 1");
    case Visibility::All: return {};
    }
    return {};
}

QString visKey(Visibility v) { return QString::number(int(v)); }

// " WHERE a AND b" from the conditions that are not empty.
QString where(std::initializer_list<QString> conditions) {
    QString out;
    for (const QString& c : conditions) {
        if (c.isEmpty()) continue;
        out += out.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
        out += c;
    }
    return out;
}

QString spName(int level) { return QStringLiteral("tarven_sp%1").arg(level); }

void validateLayout(const TableLayout& t) {
    requireName(t.name, QStringLiteral("table"));
    if (t.fields.empty())
        throw StoreError(Kind::BadLayout, QStringLiteral("The table %1 has no fields").arg(t.name));
    QStringList seen;
    for (const FieldDef& f : t.fields) {
        requireName(f.name, QStringLiteral("field"));
        if (seen.contains(f.name, Qt::CaseInsensitive))
            throw StoreError(Kind::BadLayout,
                             QStringLiteral("The table %1 names the field %2 twice").arg(t.name, f.name));
        seen << f.name;
        if (f.type == FieldType::Character && (f.width < 1 || f.width > 4000))
            throw StoreError(Kind::BadLayout, QStringLiteral("The character field %1 of %2 has the "
                                                             "width %3")
                                                  .arg(f.name, t.name)
                                                  .arg(f.width));
    }
    QStringList tags;
    for (const TagDef& g : t.tags) {
        requireName(g.name, QStringLiteral("tag"));
        if (tags.contains(g.name, Qt::CaseInsensitive))
            throw StoreError(Kind::BadLayout,
                             QStringLiteral("The table %1 names the tag %2 twice").arg(t.name, g.name));
        tags << g.name;
        if (g.fields.isEmpty())
            throw StoreError(Kind::BadLayout, QStringLiteral("The tag %1 has no key").arg(g.name));
        for (const QString& k : g.fields) {
            const FieldDef* f = t.field(k);
            if (!f)
                throw StoreError(Kind::NoField, QStringLiteral("The tag %1 names the field %2, "
                                                               "which %3 does not have")
                                                    .arg(g.name, k, t.name));
            if (f->type != FieldType::Character && f->type != FieldType::Date)
                throw StoreError(Kind::BadLayout,
                                 QStringLiteral("The tag %1 cannot take the field %2 into its key: "
                                                "only character and date fields can")
                                     .arg(g.name, k));
        }
    }
}

}  // namespace

// --- the store's private parts -------------------------------------------------------------

struct Table::State {
    TableStore::Impl* impl = nullptr;  // null once the store is closed
    bool gone = false;                 // the table was dropped or replaced
    QString name;                      // as the store spells it
    std::shared_ptr<const TableLayout> layout;
    QString columns;                   // the select list: record number, deleted mark, fields
    QHash<QString, QString> keyExpr;   // tag name (upper case) -> key expression
    QHash<QString, std::shared_ptr<QSqlQuery>> stmts;

    void setLayout(std::shared_ptr<const TableLayout> l) {
        layout = std::move(l);
        stmts.clear();
        columns = quoted(kRecno) + QStringLiteral(", ") + quoted(kDeleted);
        for (const FieldDef& f : layout->fields) columns += QStringLiteral(", ") + quoted(f.name);
        keyExpr.clear();
        for (const TagDef& t : layout->tags) {
            QStringList parts;
            for (const QString& f : t.fields) parts << quoted(layout->field(f)->name);
            keyExpr.insert(t.name.toUpper(), parts.join(QStringLiteral(" || ")));
        }
    }
    const TagDef& tag(const QString& name) const {
        if (const TagDef* t = layout->tag(name)) return *t;
        throw StoreError(Kind::NoTag,
                         QStringLiteral("The table %1 has no tag %2").arg(this->name, name));
    }
    const QString& key(const QString& tagName) const {
        const auto it = keyExpr.constFind(tagName.toUpper());
        if (it == keyExpr.constEnd()) tag(tagName);  // throws
        return *it;
    }
};

struct TableStore::Impl {
    QString path;
    QString sidePath;  // empty for the work store
    QString connection;
    QSqlDatabase db;
    bool added = false;
    bool open = false;
    FileLock openLock;
    bool exclusive = false;
    int depth = 0;
    bool schemaChanged = false;  // DDL inside the running transaction
    QHash<QString, std::shared_ptr<Table::State>> tables;  // upper-case name -> state

    ~Impl() { closeAll(); }

    void ensureOpen() const {
        if (!open)
            throw StoreError(Kind::Misuse, QStringLiteral("The table store %1 is closed").arg(path));
    }

    [[noreturn]] void fail(const QSqlError& e, const QString& what) const {
        const Kind k = classify(e);
        const QString detail = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        switch (k) {
        case Kind::Damaged:
            throw StoreError(k, QStringLiteral("%1: the database file %2 is damaged or is not a "
                                               "database (%3)")
                                    .arg(what, QDir::toNativeSeparators(path), detail));
        case Kind::Busy:
            throw StoreError(k, QStringLiteral("%1: the database %2 is locked by another "
                                               "workstation; try again later (%3)")
                                    .arg(what, QDir::toNativeSeparators(path), detail));
        default:
            throw StoreError(k, QStringLiteral("%1: %2").arg(what, detail));
        }
    }

    // Runs a statement that is not cached; the result is left for reading.
    QSqlQuery run(const QString& sql, const QVariantList& binds, const QString& what) {
        ensureOpen();
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) fail(q.lastError(), what);
        for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
        if (!q.exec()) fail(q.lastError(), what);
        return q;
    }
    void execute(const QString& sql, const QString& what) { run(sql, {}, what).finish(); }

    // The next row of a result; a failure while stepping (a damaged page) is an error, not the end.
    bool next(QSqlQuery& q, const QString& what) const {
        if (q.next()) return true;
        if (q.lastError().isValid()) fail(q.lastError(), what);
        return false;
    }

    void finishAll() {
        for (const auto& st : std::as_const(tables))
            for (const auto& q : std::as_const(st->stmts)) q->finish();
    }

    QString storedName(const QString& name) {
        if (!validName(name)) return {};
        QSqlQuery q = run(findTable(), {name}, QStringLiteral("Cannot read the catalogue"));
        return next(q, QStringLiteral("Cannot read the catalogue")) ? q.value(0).toString() : QString();
    }

    std::shared_ptr<const TableLayout> readLayout(const QString& table) {
        auto layout = std::make_shared<TableLayout>();
        layout->name = table;
        const QString what = QStringLiteral("Cannot read the structure of %1").arg(table);
        {
            QSqlQuery q = run(tableColumns(), {table}, what);
            int i = 0;
            while (next(q, what)) {
                const QString name = q.value(0).toString();
                const QString type = q.value(1).toString();
                if (i == 0 || i == 1) {
                    if (name.compare(i == 0 ? kRecno : kDeleted, Qt::CaseInsensitive) != 0)
                        throw StoreError(Kind::BadLayout,
                                         QStringLiteral("The table %1 was not made by this program").arg(table));
                } else {
                    const auto f = fieldFromColumn(name, type);
                    if (!f)
                        throw StoreError(Kind::BadLayout,
                                         QStringLiteral("The field %1 of %2 has the unknown type %3")
                                             .arg(name, table, type));
                    layout->fields.push_back(*f);
                }
                ++i;
            }
        }
        QSqlQuery q = run(tableIndexes(), {table}, what);
        while (next(q, what))
            if (auto t = tagFromIndex(table, q.value(0).toString(), q.value(1).toString());
                t && std::all_of(t->fields.cbegin(), t->fields.cend(),
                                 [&](const QString& f) { return layout->field(f) != nullptr; }))
                layout->tags.push_back(*t);
        return layout;
    }

    std::shared_ptr<Table::State> state(const QString& name) {
        ensureOpen();
        const QString key = name.toUpper();
        if (auto it = tables.constFind(key); it != tables.constEnd()) return *it;
        const QString stored = storedName(name);
        if (stored.isEmpty())
            throw StoreError(Kind::NoTable, QStringLiteral("The table %1 does not exist in %2")
                                                .arg(name, QDir::toNativeSeparators(path)));
        auto st = std::make_shared<Table::State>();
        st->impl = this;
        st->name = stored;
        st->setLayout(readLayout(stored));
        tables.insert(key, st);
        return st;
    }

    void forget(const QString& name) {
        if (auto it = tables.find(name.toUpper()); it != tables.end()) {
            (*it)->stmts.clear();
            (*it)->gone = true;
            (*it)->impl = nullptr;
            tables.erase(it);
        }
    }

    void reload(Table::State& st) {
        st.stmts.clear();
        st.setLayout(readLayout(st.name));
    }

    // After a rollback that undid structure changes: every cached table is read again.
    void refreshAll() {
        const QStringList names = tables.keys();
        for (const QString& n : names) {
            auto st = tables.value(n);
            st->stmts.clear();
            if (storedName(st->name).isEmpty()) forget(n);
            else reload(*st);
        }
    }

    void noteSchemaChange() {
        if (depth > 0) schemaChanged = true;
    }

    void rollback(int level) {
        finishAll();
        try {
            if (level == 0) {
                execute(QStringLiteral("ROLLBACK"), QStringLiteral("Cannot roll back"));
            } else {
                execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + spName(level), QStringLiteral("Cannot roll back"));
                execute(QStringLiteral("RELEASE SAVEPOINT ") + spName(level), QStringLiteral("Cannot roll back"));
            }
        } catch (const StoreError& e) {
            // The engine may have ended the transaction by itself after a failure.
            qWarning("Table store: %s", qUtf8Printable(e.message()));
        }
        depth = level;
        if (schemaChanged) {
            try {
                refreshAll();
            } catch (const StoreError& e) {
                qWarning("Table store: %s", qUtf8Printable(e.message()));
            }
        }
        if (depth == 0) schemaChanged = false;
    }

    void takeSharedLock() {
        if (sidePath.isEmpty()) return;
        for (int i = 0; i < 200 && !openLock.locked(); ++i) {
            if (openLock.tryLock(sidePath, FileLock::Mode::Shared)) return;
            QThread::msleep(10);
        }
        qWarning("Table store: the open lock on %s could not be taken again",
                 qUtf8Printable(sidePath));
    }

    void closeAll() {
        for (const auto& st : std::as_const(tables)) {
            st->stmts.clear();
            st->impl = nullptr;
        }
        tables.clear();
        if (open && depth > 0) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("ROLLBACK"));
        }
        depth = 0;
        open = false;
        if (added) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            added = false;
        }
        openLock.unlock();
    }
};

namespace {

Table::State& use(const std::shared_ptr<Table::State>& s) {
    if (!s) throw StoreError(Kind::Misuse, QStringLiteral("No table"));
    if (s->gone) throw StoreError(Kind::NoTable, QStringLiteral("The table %1 no longer exists").arg(s->name));
    if (!s->impl) throw StoreError(Kind::Misuse, QStringLiteral("The store of the table %1 is closed").arg(s->name));
    return *s;
}

// A cached statement of a table, prepared on first use.
template <class Sql>
QSqlQuery& stmt(Table::State& st, const QString& key, Sql sql) {
    auto it = st.stmts.find(key);
    if (it == st.stmts.end()) {
        auto q = std::make_shared<QSqlQuery>(st.impl->db);
        q->setForwardOnly(true);
        if (!q->prepare(sql()))
            st.impl->fail(q->lastError(), QStringLiteral("Cannot use the table %1").arg(st.name));
        it = st.stmts.insert(key, q);
    }
    return **it;
}

// Resets a read statement when the read is done, so that it holds no lock.
struct Finish {
    QSqlQuery& q;
    ~Finish() { q.finish(); }
};

void execOrFail(Table::State& st, QSqlQuery& q, const QString& what) {
    if (!q.exec()) st.impl->fail(q.lastError(), QStringLiteral("%1 %2").arg(what, st.name));
}

Row readRow(const Table::State& st, const QSqlQuery& q) {
    Row r;
    r.recno = q.value(0).toLongLong();
    r.deleted = q.value(1).toLongLong() != 0;
    const auto& fields = st.layout->fields;
    r.values.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) r.values.push_back(fromStored(fields[i], q.value(int(i) + 2)));
    r.layout = st.layout;
    return r;
}

Record normalise(const Table::State& st, const Record& values) {
    const auto& fields = st.layout->fields;
    if (values.size() != fields.size())
        throw StoreError(Kind::BadValue, QStringLiteral("A record of %1 values does not fit the %2 "
                                                        "fields of %3")
                                             .arg(values.size())
                                             .arg(fields.size())
                                             .arg(st.name));
    Record out;
    out.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) out.push_back(toStored(fields[i], values[i]));
    return out;
}

int requireField(const Table::State& st, const QString& name) {
    const int i = st.layout->fieldIndex(name);
    if (i < 0)
        throw StoreError(Kind::NoField,
                         QStringLiteral("The table %1 has no field %2").arg(st.name, name));
    return i;
}

qint64 insert(Table::State& st, const Record& stored) {
    QSqlQuery& q = stmt(st, QStringLiteral("ins"), [&] {
        QStringList names, marks;
        for (const FieldDef& f : st.layout->fields) {
            names << quoted(f.name);
            marks << QStringLiteral("?");
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quoted(st.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    });
    for (size_t i = 0; i < stored.size(); ++i) q.bindValue(int(i), stored[i]);
    execOrFail(st, q, QStringLiteral("Cannot append to"));
    return q.lastInsertId().toLongLong();
}

// One page of a scan; `keys` receives each row's key in tag order.
std::vector<Row> fetchPage(Table::State& st, const ScanOptions& o, const std::optional<Cursor>& after,
                           int limit, std::vector<QString>* keys) {
    std::vector<Row> rows;
    if (limit <= 0) return rows;
    const QString vis = visibilityCondition(o.visibility);
    if (o.tag.isEmpty()) {
        const QString k = QStringLiteral("page/r/") + visKey(o.visibility) + (after ? QStringLiteral("/a") : QStringLiteral(""));
        QSqlQuery& q = stmt(st, k, [&] {
            return QStringLiteral("SELECT ") + st.columns + QStringLiteral(" FROM ") + quoted(st.name) +
                   where({vis, after ? quoted(kRecno) + QStringLiteral(" > ?") : QString()}) + QStringLiteral(" ORDER BY ") +
                   quoted(kRecno) + QStringLiteral(" LIMIT ?");
        });
        int b = 0;
        if (after) q.bindValue(b++, after->recno);
        q.bindValue(b, limit);
        Finish fin{q};
        execOrFail(st, q, QStringLiteral("Cannot read"));
        while (st.impl->next(q, QStringLiteral("Cannot read ") + st.name)) rows.push_back(readRow(st, q));
        return rows;
    }
    const QString& key = st.key(o.tag);
    const int mode = after ? 2 : (o.from.isEmpty() ? 0 : 1);
    const QString k = QStringLiteral("page/t/") + o.tag.toUpper() + u'/' + visKey(o.visibility) + u'/' +
                      QString::number(mode);
    QSqlQuery& q = stmt(st, k, [&] {
        QString cond;
        if (mode == 1) cond = u'(' + key + QStringLiteral(") >= ?");
        if (mode == 2)
            cond = u'(' + key + QStringLiteral(") >= ? AND ((") + key + QStringLiteral(") > ? OR ") + quoted(kRecno) + QStringLiteral(" > ?)");
        return QStringLiteral("SELECT ") + st.columns + QStringLiteral(", ") + key + QStringLiteral(" FROM ") + quoted(st.name) +
               where({vis, cond}) + QStringLiteral(" ORDER BY ") + key + QStringLiteral(", ") + quoted(kRecno) + QStringLiteral(" LIMIT ?");
    });
    int b = 0;
    if (mode == 1) q.bindValue(b++, o.from);
    if (mode == 2) {
        q.bindValue(b++, after->key);
        q.bindValue(b++, after->key);
        q.bindValue(b++, after->recno);
    }
    q.bindValue(b, limit);
    Finish fin{q};
    execOrFail(st, q, QStringLiteral("Cannot read"));
    const int keyColumn = int(st.layout->fields.size()) + 2;
    while (st.impl->next(q, QStringLiteral("Cannot read ") + st.name)) {
        QString rowKey = q.value(keyColumn).toString();
        if (o.whilePrefix && !rowKey.startsWith(o.from)) break;
        rows.push_back(readRow(st, q));
        if (keys) keys->push_back(std::move(rowKey));
    }
    return rows;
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
    QSqlQuery& q = stmt(st, QStringLiteral("count/") + visKey(v), [&] {
        return QStringLiteral("SELECT COUNT(*) FROM ") + quoted(st.name) + where({visibilityCondition(v)});
    });
    Finish fin{q};
    execOrFail(st, q, QStringLiteral("Cannot count"));
    return st.impl->next(q, QStringLiteral("Cannot count ") + st.name) ? q.value(0).toLongLong() : 0;
}

std::optional<Row> Table::get(qint64 recno, Visibility v) const {
    State& st = use(s_);
    QSqlQuery& q = stmt(st, QStringLiteral("get/") + visKey(v), [&] {
        return QStringLiteral("SELECT ") + st.columns + QStringLiteral(" FROM ") + quoted(st.name) +
               where({quoted(kRecno) + QStringLiteral(" = ?"), visibilityCondition(v)});
    });
    q.bindValue(0, recno);
    Finish fin{q};
    execOrFail(st, q, QStringLiteral("Cannot read"));
    if (!st.impl->next(q, QStringLiteral("Cannot read ") + st.name)) return std::nullopt;
    return readRow(st, q);
}

std::optional<Row> Table::seek(const QString& tag, const QString& key, Visibility v) const {
    State& st = use(s_);
    const QString& expr = st.key(tag);
    QSqlQuery& q = stmt(st, QStringLiteral("seek/") + tag.toUpper() + u'/' + visKey(v), [&] {
        return QStringLiteral("SELECT ") + st.columns + QStringLiteral(", ") + expr + QStringLiteral(" FROM ") + quoted(st.name) +
               where({visibilityCondition(v), u'(' + expr + QStringLiteral(") >= ?")}) + QStringLiteral(" ORDER BY ") + expr +
               QStringLiteral(", ") + quoted(kRecno) + QStringLiteral(" LIMIT 1");
    });
    q.bindValue(0, key.isNull() ? emptyText() : key);
    Finish fin{q};
    execOrFail(st, q, QStringLiteral("Cannot seek in"));
    if (!st.impl->next(q, QStringLiteral("Cannot read ") + st.name)) return std::nullopt;
    if (!q.value(int(st.layout->fields.size()) + 2).toString().startsWith(key)) return std::nullopt;
    return readRow(st, q);
}

std::optional<Row> Table::first(const QString& tag, Visibility v) const {
    ScanOptions o;
    o.tag = tag;
    o.visibility = v;
    auto rows = fetchPage(use(s_), o, std::nullopt, 1, nullptr);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::optional<Row> Table::last(const QString& tag, Visibility v) const {
    State& st = use(s_);
    const QString order = tag.isEmpty() ? quoted(kRecno) + QStringLiteral(" DESC")
                                        : st.key(tag) + QStringLiteral(" DESC, ") + quoted(kRecno) + QStringLiteral(" DESC");
    QSqlQuery& q = stmt(st, QStringLiteral("last/") + tag.toUpper() + u'/' + visKey(v), [&] {
        return QStringLiteral("SELECT ") + st.columns + QStringLiteral(" FROM ") + quoted(st.name) +
               where({visibilityCondition(v)}) + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT 1");
    });
    Finish fin{q};
    execOrFail(st, q, QStringLiteral("Cannot read"));
    if (!st.impl->next(q, QStringLiteral("Cannot read ") + st.name)) return std::nullopt;
    return readRow(st, q);
}

qint64 Table::scan(const ScanOptions& options, const std::function<bool(const Row&)>& visit) const {
    State& st = use(s_);
    if (!options.tag.isEmpty()) st.key(options.tag);  // a missing tag fails before any visit
    std::optional<Cursor> after;
    qint64 visited = 0;
    std::vector<QString> keys;
    for (;;) {
        keys.clear();
        const std::vector<Row> rows = fetchPage(use(s_), options, after, kPageSize, &keys);
        for (const Row& r : rows) {
            ++visited;
            if (!visit(r)) return visited;
        }
        if (rows.size() < size_t(kPageSize)) return visited;
        after = Cursor{options.tag.isEmpty() ? QString() : keys.back(), rows.back().recno};
    }
}

std::vector<Row> Table::page(const ScanOptions& options, const std::optional<Cursor>& after,
                             int limit) const {
    return fetchPage(use(s_), options, after, limit, nullptr);
}

Cursor Table::cursorAt(const QString& tag, const Row& row) const {
    return Cursor{tag.isEmpty() ? QString() : keyOf(tag, row.values), row.recno};
}

qint64 Table::countBefore(const QString& tag, const QString& key, Visibility v) const {
    State& st = use(s_);
    const QString& expr = st.key(tag);
    QSqlQuery& q = stmt(st, QStringLiteral("before/") + tag.toUpper() + u'/' + visKey(v), [&] {
        return QStringLiteral("SELECT COUNT(*) FROM ") + quoted(st.name) +
               where({visibilityCondition(v), u'(' + expr + QStringLiteral(") < ?")});
    });
    q.bindValue(0, key.isNull() ? emptyText() : key);
    Finish fin{q};
    execOrFail(st, q, QStringLiteral("Cannot count"));
    return st.impl->next(q, QStringLiteral("Cannot count ") + st.name) ? q.value(0).toLongLong() : 0;
}

QString Table::keyOf(const QString& tag, const Record& values) const {
    const State& st = use(s_);
    const TagDef& t = st.tag(tag);
    QString key;
    for (const QString& f : t.fields) {
        const int i = st.layout->fieldIndex(f);
        key += keyPart(st.layout->fields[size_t(i)], size_t(i) < values.size() ? values[size_t(i)] : QVariant());
    }
    return key;
}

QString Table::makeKey(const QString& tag, const std::vector<QVariant>& leadingValues) const {
    const State& st = use(s_);
    const TagDef& t = st.tag(tag);
    if (leadingValues.size() > size_t(t.fields.size()))
        throw StoreError(Kind::BadValue,
                         QStringLiteral("The tag %1 has only %2 fields").arg(t.name).arg(t.fields.size()));
    QString key;
    for (size_t i = 0; i < leadingValues.size(); ++i)
        key += keyPart(*st.layout->field(t.fields[qsizetype(i)]), leadingValues[i]);
    return key;
}

qint64 Table::append(const Record& values) {
    State& st = use(s_);
    return insert(st, normalise(st, values));
}

qint64 Table::appendByName(const QVariantMap& values) {
    State& st = use(s_);
    Record r = emptyRecord(*st.layout);
    for (auto it = values.cbegin(); it != values.cend(); ++it) r[size_t(requireField(st, it.key()))] = it.value();
    return insert(st, normalise(st, r));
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
    return insert(st, normalise(st, r));
}

namespace {

void ddl(Table::State& st, const QString& sql, const QString& what) {
    st.stmts.clear();
    st.impl->finishAll();
    st.impl->execute(sql, what);
    st.impl->noteSchemaChange();
}

QString createIndexSql(const QString& table, const TagDef& tag, const TableLayout& layout) {
    QStringList parts;
    for (const QString& f : tag.fields) parts << quoted(layout.field(f)->name);
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(quoted(indexName(table, tag.name)), quoted(table), parts.join(QStringLiteral(" || ")));
}

QString dropIndexSql(const QString& table, const QString& tag) {
    return QStringLiteral("DROP INDEX IF EXISTS ") + quoted(indexName(table, tag));
}

}  // namespace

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
    const Record stored = normalise(st, values);
    QSqlQuery& q = stmt(st, QStringLiteral("upd"), [&] {
        QStringList sets;
        for (const FieldDef& f : st.layout->fields) sets << quoted(f.name) + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
               quoted(kRecno) + QStringLiteral(" = ?");
    });
    int b = 0;
    for (const QVariant& v : stored) q.bindValue(b++, v);
    q.bindValue(b, recno);
    execOrFail(st, q, QStringLiteral("Cannot write to"));
    if (q.numRowsAffected() == 0)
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
    QSqlQuery& q = stmt(st, key, [&] {
        QStringList parts;
        for (const auto& s : sets) parts << quoted(st.layout->fields[size_t(s.first)].name) + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
               quoted(kRecno) + QStringLiteral(" = ?");
    });
    int b = 0;
    for (const auto& s : sets) q.bindValue(b++, s.second);
    q.bindValue(b, recno);
    execOrFail(st, q, QStringLiteral("Cannot write to"));
    if (q.numRowsAffected() == 0)
        throw StoreError(Kind::NoRecord,
                         QStringLiteral("The table %1 has no record %2").arg(st.name).arg(recno));
}

namespace {

void setDeletedMark(Table::State& st, qint64 recno, bool deleted) {
    QSqlQuery& q = stmt(st, QStringLiteral("mark"), [&] {
        return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") + quoted(kDeleted) + QStringLiteral(" = ? WHERE ") +
               quoted(kRecno) + QStringLiteral(" = ?");
    });
    q.bindValue(0, int(deleted));
    q.bindValue(1, recno);
    execOrFail(st, q, QStringLiteral("Cannot write to"));
    if (q.numRowsAffected() == 0)
        throw StoreError(Kind::NoRecord,
                         QStringLiteral("The table %1 has no record %2").arg(st.name).arg(recno));
}

}  // namespace

void Table::markDeleted(qint64 recno) { setDeletedMark(use(s_), recno, true); }

void Table::recall(qint64 recno) { setDeletedMark(use(s_), recno, false); }

qint64 Table::pack() {
    State& st = use(s_);
    Transaction tx(st.impl);
    QSqlQuery q = st.impl->run(QStringLiteral("DELETE FROM ") + quoted(st.name) + QStringLiteral(" WHERE ") + quoted(kDeleted) + QStringLiteral(" = 1"),
                               {}, QStringLiteral("Cannot pack %1").arg(st.name));
    const qint64 removed = q.numRowsAffected();
    q.finish();
    tx.commit();
    return removed;
}

void Table::zap() {
    State& st = use(s_);
    Transaction tx(st.impl);
    st.impl->execute(QStringLiteral("DELETE FROM ") + quoted(st.name), QStringLiteral("Cannot empty %1").arg(st.name));
    tx.commit();
}

void Table::reindex() {
    State& st = use(s_);
    const auto layout = st.layout;
    Transaction tx(st.impl);
    for (const TagDef& t : layout->tags) {
        const QString what = QStringLiteral("Cannot build the tag %1 of %2").arg(t.name, st.name);
        ddl(st, dropIndexSql(st.name, t.name), what);
        ddl(st, createIndexSql(st.name, t, *layout), what);
    }
    tx.commit();
    st.impl->reload(st);
}

void Table::addField(const FieldDef& field) {
    State& st = use(s_);
    TableLayout changed = *st.layout;
    if (changed.field(field.name))
        throw StoreError(Kind::BadLayout,
                         QStringLiteral("The table %1 already has a field %2").arg(st.name, field.name));
    changed.fields.push_back(field);
    validateLayout(changed);
    ddl(st, QStringLiteral("ALTER TABLE ") + quoted(st.name) + QStringLiteral(" ADD COLUMN ") + fieldColumn(field),
        QStringLiteral("Cannot add the field %1 to %2").arg(field.name, st.name));
    st.impl->reload(st);
}

void Table::createTag(const TagDef& tag) {
    State& st = use(s_);
    TableLayout changed = *st.layout;
    std::erase_if(changed.tags, [&](const TagDef& t) { return t.name.compare(tag.name, Qt::CaseInsensitive) == 0; });
    changed.tags.push_back(tag);
    validateLayout(changed);
    const QString what = QStringLiteral("Cannot build the tag %1 of %2").arg(tag.name, st.name);
    Transaction tx(st.impl);
    ddl(st, dropIndexSql(st.name, tag.name), what);
    ddl(st, createIndexSql(st.name, tag, changed), what);
    tx.commit();
    st.impl->reload(st);
}

bool Table::dropTag(const QString& tag) {
    State& st = use(s_);
    const TagDef* t = st.layout->tag(tag);
    if (!t) return false;
    ddl(st, dropIndexSql(st.name, t->name), QStringLiteral("Cannot delete the tag %1 of %2").arg(tag, st.name));
    st.impl->reload(st);
    return true;
}

// --- TableStore ----------------------------------------------------------------------------

namespace {

// A file of the folder by name, found whatever the letter case of the name on disk.
QString fileInFolder(const QString& folder, const QString& name) {
    const QDir dir(folder);
    const QStringList found = dir.entryList({name}, QDir::Files | QDir::Hidden);
    return dir.filePath(found.isEmpty() ? name : found.first());
}

}  // namespace

QString TableStore::containerFileName() { return QStringLiteral("Tarven.DBC"); }
QString TableStore::sideFileName() { return QStringLiteral("Tarven.DBL"); }
QString TableStore::workFileName() { return QStringLiteral("Tarven.WRK"); }

QString TableStore::containerPath(const QString& dataFolder) {
    return fileInFolder(dataFolder, containerFileName());
}

bool TableStore::containerExists(const QString& dataFolder) {
    return QFileInfo(containerPath(dataFolder)).isFile();
}

TableStore TableStore::openContainer(const QString& dataFolder, Create create, int busyTimeoutMs) {
    return openFile(containerPath(dataFolder), fileInFolder(dataFolder, sideFileName()), create,
                    busyTimeoutMs);
}

TableStore TableStore::openWorkStore(const QString& tempFolder, int busyTimeoutMs) {
    return openFile(fileInFolder(tempFolder, workFileName()), QString(), Create::IfMissing,
                    busyTimeoutMs);
}

TableStore TableStore::openFile(const QString& path, const QString& sidePath, Create create,
                                int busyTimeoutMs) {
    auto d = std::make_unique<Impl>();
    d->path = path;
    d->sidePath = sidePath;
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo fi(path);
    if (fi.exists() && !fi.isFile())
        throw StoreError(Kind::CannotOpen, QStringLiteral("%1 is not a database file").arg(shown));
    if (!fi.exists()) {
        if (create == Create::No)
            throw StoreError(Kind::NoContainer, QStringLiteral("The database %1 does not exist").arg(shown));
        if (!fi.absoluteDir().exists())
            throw StoreError(Kind::CannotOpen, QStringLiteral("The folder %1 does not exist")
                                                   .arg(QDir::toNativeSeparators(fi.absolutePath())));
    }
    if (!sidePath.isEmpty() && !d->openLock.tryLock(sidePath, FileLock::Mode::Shared)) {
        if (QFileInfo(sidePath).isFile())
            throw StoreError(Kind::InUse, QStringLiteral("The database %1 is in exclusive use by "
                                                         "another workstation; try again later")
                                              .arg(shown));
        throw StoreError(Kind::CannotOpen, QStringLiteral("Cannot create the lock file %1")
                                               .arg(QDir::toNativeSeparators(sidePath)));
    }
    const QString driver = QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw StoreError(Kind::CannotOpen, QStringLiteral("The SQLite driver of Qt SQL is missing"));
    d->connection = QStringLiteral("tarven-store-%1").arg(quintptr(d.get()), 0, 16);
    d->db = QSqlDatabase::addDatabase(driver, d->connection);
    d->added = true;
    d->db.setDatabaseName(path);
    d->db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!d->db.open()) {
        const QSqlError e = d->db.lastError();
        const Kind k = classify(e) == Kind::Damaged ? Kind::Damaged : Kind::CannotOpen;
        throw StoreError(k, QStringLiteral("Cannot open the database %1: %2").arg(shown, e.text()));
    }
    d->open = true;
    const QString what = QStringLiteral("Cannot open the database %1").arg(shown);
    for (const QString& s : openStatements()) d->run(s, {}, what).finish();
    d->run(checkReadable(), {}, what).finish();
    return TableStore(std::move(d));
}

TableStore::TableStore(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
TableStore::TableStore(TableStore&&) noexcept = default;
TableStore& TableStore::operator=(TableStore&&) noexcept = default;
TableStore::~TableStore() = default;

QString TableStore::path() const { return d_ ? d_->path : QString(); }

bool TableStore::isOpen() const { return d_ && d_->open; }

void TableStore::close() {
    if (d_) d_->closeAll();
}

namespace {

TableStore::Impl& impl(const std::unique_ptr<TableStore::Impl>& d) {
    if (!d) throw StoreError(Kind::Misuse, QStringLiteral("The table store is closed"));
    d->ensureOpen();
    return *d;
}

}  // namespace

QStringList TableStore::tableNames() const {
    QSqlQuery q = impl(d_).run(listTables(), {}, QStringLiteral("Cannot read the catalogue"));
    QStringList names;
    while (d_->next(q, QStringLiteral("Cannot read the catalogue"))) names << q.value(0).toString();
    return names;
}

bool TableStore::hasTable(const QString& name) const { return !impl(d_).storedName(name).isEmpty(); }

Table TableStore::table(const QString& name) const { return Table(impl(d_).state(name)); }

Table TableStore::createTable(const TableLayout& layout, IfExists ifExists) {
    Impl& d = impl(d_);
    validateLayout(layout);
    Transaction tx(&d);
    if (!d.storedName(layout.name).isEmpty()) {
        if (ifExists == IfExists::Fail)
            throw StoreError(Kind::BadLayout, QStringLiteral("The table %1 already exists").arg(layout.name));
        dropTable(layout.name);
    }
    QStringList columns{recnoColumn(), deletedColumn()};
    for (const FieldDef& f : layout.fields) columns << fieldColumn(f);
    const QString what = QStringLiteral("Cannot create the table %1").arg(layout.name);
    d.finishAll();
    d.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(layout.name), columns.join(QStringLiteral(", "))), what);
    for (const TagDef& t : layout.tags) d.execute(createIndexSql(layout.name, t, layout), what);
    d.noteSchemaChange();
    tx.commit();
    return table(layout.name);
}

Table TableStore::copyStructure(const Table& source, const QString& name,
                                const std::vector<FieldDef>& extraFields,
                                const std::vector<TagDef>& tags) {
    TableLayout layout = source.layout();
    layout.name = name;
    layout.fields.insert(layout.fields.end(), extraFields.begin(), extraFields.end());
    layout.tags = tags;
    return createTable(layout, IfExists::Replace);
}

bool TableStore::dropTable(const QString& name) {
    Impl& d = impl(d_);
    const QString stored = d.storedName(name);
    if (stored.isEmpty()) return false;
    d.forget(stored);
    d.finishAll();
    d.execute(QStringLiteral("DROP TABLE ") + quoted(stored), QStringLiteral("Cannot delete the table %1").arg(stored));
    d.noteSchemaChange();
    return true;
}

std::vector<CatalogueEntry> TableStore::catalogue() const {
    QSqlQuery q = impl(d_).run(storesql::catalogue(), {}, QStringLiteral("Cannot read the catalogue"));
    std::vector<CatalogueEntry> out;
    while (d_->next(q, QStringLiteral("Cannot read the catalogue"))) {
        CatalogueEntry e{q.value(0).toString().toUpper(), q.value(1).toString(), q.value(2).toString()};
        const QString prefix = e.tableName + u'$';
        if (e.objectType == QStringLiteral("INDEX") && e.objectName.startsWith(prefix, Qt::CaseInsensitive))
            e.objectName = e.objectName.mid(prefix.size());
        out.push_back(std::move(e));
    }
    return out;
}

void TableStore::compact() {
    Impl& d = impl(d_);
    if (d.depth > 0)
        throw StoreError(Kind::Misuse, QStringLiteral("The catalogue cannot be packed inside a transaction"));
    d.finishAll();
    d.execute(storesql::compact(), QStringLiteral("Cannot pack the catalogue of %1")
                                       .arg(QDir::toNativeSeparators(d.path)));
}

int TableStore::transactionDepth() const { return d_ ? d_->depth : 0; }

// --- Transaction ---------------------------------------------------------------------------

Transaction::Transaction(TableStore& store) : Transaction(&impl(store.d_)) {}

Transaction::Transaction(TableStore::Impl* d) : d_(d) {
    d_->ensureOpen();
    level_ = d_->depth;
    const QString what = QStringLiteral("Cannot start a transaction on %1").arg(QDir::toNativeSeparators(d_->path));
    d_->execute(level_ == 0 ? beginWrite() : QStringLiteral("SAVEPOINT ") + spName(level_), what);
    d_->depth = level_ + 1;
}

Transaction::~Transaction() {
    if (done_ || !d_->open) return;
    d_->rollback(level_);
}

void Transaction::commit() {
    if (done_) throw StoreError(Kind::Misuse, QStringLiteral("The transaction has already ended"));
    if (d_->depth != level_ + 1)
        throw StoreError(Kind::Misuse, QStringLiteral("A transaction cannot commit while an inner one is open"));
    const QString what = QStringLiteral("Cannot commit to %1").arg(QDir::toNativeSeparators(d_->path));
    d_->execute(level_ == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT ") + spName(level_), what);
    done_ = true;
    d_->depth = level_;
    if (level_ == 0) d_->schemaChanged = false;
}

// --- ExclusiveUse --------------------------------------------------------------------------

ExclusiveUse::ExclusiveUse(TableStore& store) : d_(&impl(store.d_)) {
    if (d_->depth > 0)
        throw StoreError(Kind::Misuse, QStringLiteral("Exclusive use cannot begin inside a transaction"));
    if (d_->exclusive)
        throw StoreError(Kind::Misuse, QStringLiteral("The database is already in exclusive use here"));
    const QString shown = QDir::toNativeSeparators(d_->path);
    if (!d_->sidePath.isEmpty()) {
        // Our own shared lock would conflict with the exclusive one: trade it in.
        d_->openLock.unlock();
        FileLock lock;
        if (!lock.tryLock(d_->sidePath, FileLock::Mode::Exclusive)) {
            failure_ = QStringLiteral("Another workstation has the database %1 open").arg(shown);
            d_->takeSharedLock();
            return;
        }
        d_->openLock = std::move(lock);
        lockTaken_ = true;
    }
    d_->exclusive = true;
    try {
        d_->finishAll();
        d_->execute(beginExclusive(), QStringLiteral("Cannot take %1 for exclusive use").arg(shown));
    } catch (const StoreError& e) {
        failure_ = e.message();
        release();
        return;
    }
    d_->depth = 1;
    inTransaction_ = true;
    ok_ = true;
}

ExclusiveUse::~ExclusiveUse() {
    if (inTransaction_ && d_->open) d_->rollback(0);
    release();
}

void ExclusiveUse::commit() {
    if (!inTransaction_)
        throw StoreError(Kind::Misuse, QStringLiteral("No exclusive transaction to commit"));
    if (d_->depth != 1)
        throw StoreError(Kind::Misuse, QStringLiteral("Exclusive use cannot commit while a transaction is open"));
    d_->execute(QStringLiteral("COMMIT"), QStringLiteral("Cannot commit to %1").arg(QDir::toNativeSeparators(d_->path)));
    d_->depth = 0;
    d_->schemaChanged = false;
    inTransaction_ = false;
}

void ExclusiveUse::release() {
    inTransaction_ = false;
    d_->exclusive = false;
    if (lockTaken_) {
        d_->openLock.unlock();
        lockTaken_ = false;
        if (d_->open) d_->takeSharedLock();
    }
}

}  // namespace tarven
