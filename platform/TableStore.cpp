/*
 * Keeps tables of typed records, with record numbers, deleted marks and sorted tags, in an SQLite
 * file through Qt SQL. Handles on one table share a State (layout, select lists, cached
 * statements) that points back to the store's Impl, which owns the connection, the open lock, the
 * transaction depth and the table cache. Values pass through toStored() when written and
 * fromStored() when read, so tag keys are fixed-width texts joined together. Structure changes
 * must first release the running statements and afterwards reload the layout. Transactions nest as
 * savepoints and end innermost first.
 */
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

// The text is held twice: as bytes for what(), and as the QString, so that a caller showing it
// need not convert it back.
StoreError::StoreError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}

namespace {


// --- names ---------------------------------------------------------------------------------

bool validName(const QString& n) {
    // A letter, then at most 62 letters, digits or underscores. storedName() applies the same test
    // but answers "no such table" where requireName() throws.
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

// Eight blanks keep the width of a date inside a joined key, and they sort before digits, so
// records without a date come first in an ascending tag.
QString blankDate() { return QString(8, u' '); }

// The result is `width` UTF-16 units long, whatever comes in. Keys are joined without separators,
// so a field of varying length would shift the fields after it and spoil both order and prefix
// matching.
QString padText(const QString& s, int width) {
    if (s.size() == width) return s;
    if (s.size() > width) {
        // With width 3, "ab" followed by a surrogate pair has size 4. The unit at index 2 is the
        // pair's first half, so the cut moves back to 2 and one blank fills the gap: still three
        // units.
        qsizetype cut = width;
        if (cut > 0 && s.at(cut - 1).isHighSurrogate()) --cut;  // never split a character
        return s.left(cut) + QString(width - cut, u' ');
    }
    return s + QString(width - s.size(), u' ');
}

QString dateText(const QDate& d) {
    if (!d.isValid()) return blankDate();
    const int y = d.year();
    // A year outside 1 to 9999 does not fit the four digits that the eight-character form leaves
    // for it.
    if (y < 1 || y > 9999)
        throw StoreError(Kind::BadValue,
                         QStringLiteral("The date %1 cannot be stored").arg(d.toString(Qt::ISODate)));
    char buf[8];
    // 7 March 2024 becomes 20240000 + 300 + 7 = 20240307. The digits are filled in from the right,
    // so a small year keeps its leading zeros: year 45 gives "00450307". Year, month, day order
    // makes text order the same as date order.
    int v = y * 10000 + d.month() * 100 + d.day();
    for (int i = 7; i >= 0; --i, v /= 10) buf[i] = char('0' + v % 10);
    return QString::fromLatin1(buf, 8);
}

// The inverse of dateText(). Anything but eight digits that form a real date gives a null date,
// which is also how stored blanks are read back.
QDate dateFromText(const QString& s) {
    if (s.size() != 8) return {};
    int v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9') return {};
        v = v * 10 + (c.unicode() - '0');
    }
    // 20240307 / 10000 is 2024; 20240307 / 100 is 202403, whose remainder by 100 is 3; the
    // remainder of the whole by 100 is 7.
    const QDate d(v / 10000, v / 100 % 100, v % 100);
    return d.isValid() ? d : QDate();
}

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// The value a field stores for what a caller gives.
QVariant toStored(const FieldDef& f, const QVariant& v) {
    // Each type has one stored form, and none of them is NULL: blanks, 0, an empty text or empty
    // bytes stand for "no value". Comparisons and joined keys rely on this, since in SQL a NULL in
    // either makes the whole result NULL.
    switch (f.type) {
    case FieldType::Character: {
        // A date put into a character field is written as its eight digits, as a date field would
        // store it, and not in the text form QVariant would choose.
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
            // Blank text means "no date" and is not an error; other text must be eight digits
            // naming a real date and is then stored as given.
            if (s.trimmed().isEmpty()) return blankDate();
            if (const QDate d = dateFromText(s); d.isValid()) return s;
            break;
        }
        default: break;
        }
        // Reached by text that is not a date and by types that cannot be one, such as a number.
        // The write is refused before a statement is touched.
        throw StoreError(Kind::BadValue, QStringLiteral("\"%1\" is not a date for the field %2")
                                             .arg(v.toString(), f.name));
    }
    case FieldType::Logical: {
        if (isText(v)) {
            // The first non-blank character alone decides: "true", "Yes" and "1" give 1, while
            // "no", "0" and blank text give 0.
            const QString s = v.toString().trimmed();
            return int(!s.isEmpty() && QStringLiteral("TtYy1").contains(s.at(0)));
        }
        return int(v.toBool());
    }
    case FieldType::Memo: {
        // A null QString would be bound as NULL, so it is replaced by an empty text that is not
        // null. Pictures below get the same treatment with empty bytes.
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
QVariant fromStored(const FieldDef& f, QVariant v) {
    // The value comes in by copy so that a text or picture already of the right type can be moved
    // on to the caller. Character fields keep their padding; nothing is trimmed here.
    switch (f.type) {
    case FieldType::Character:
    case FieldType::Memo: return isText(v) ? std::move(v) : QVariant(v.toString());
    // When the variant already holds a QString, it is read in place instead of being copied out
    // for every date of every row.
    case FieldType::Date: return dateFromText(isText(v) ? *static_cast<const QString*>(v.constData()) : v.toString());
    case FieldType::Logical: return v.toLongLong() != 0;
    case FieldType::Picture: return v.typeId() == QMetaType::QByteArray ? std::move(v) : QVariant(v.toByteArray());
    }
    return v;
}

// The text a value takes up in a joined key: for a character field of width 5, "AB" gives "AB" and
// three blanks. Going through toStored() keeps keys built here equal to those the engine builds
// from the stored columns.
QString keyPart(const FieldDef& f, const QVariant& v) { return toStored(f, v).toString(); }

// Visibility::All gives an empty condition, which where() leaves out.
QString visibilityCondition(Visibility v) {
    switch (v) {
    case Visibility::Live: return quoted(kDeleted) + QStringLiteral(" = 0");
    case Visibility::DeletedOnly: return quoted(kDeleted) + QStringLiteral(" = 1");
    case Visibility::All: return {};
    }
    return {};
}

// " WHERE a AND b" from the conditions that are not empty.
QString where(std::initializer_list<QString> conditions) {
    // where({"a = ?", "", "b < ?"}) gives " WHERE a = ? AND b < ?", and with nothing but empty
    // conditions the result is empty. The conditions keep their order, so callers must bind values
    // in the order in which they list them.
    QString out;
    for (const QString& c : conditions) {
        if (c.isEmpty()) continue;
        out += out.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
        out += c;
    }
    return out;
}

// Levels from 1 up name savepoints; level 0 is the real transaction and has no name. A different
// name for each level lets a rollback address exactly its own savepoint.
QString spName(int level) { return QStringLiteral("tarven_sp%1").arg(level); }

// Checks a whole layout before any SQL is made from it, so a bad one leaves the database
// untouched. The first problem found is thrown.
void validateLayout(const TableLayout& t) {
    requireName(t.name, QStringLiteral("table"));
    if (t.fields.empty() || t.fields.size() > 1000)
        throw StoreError(Kind::BadLayout,
                         QStringLiteral("The table %1 has %2 fields").arg(t.name).arg(t.fields.size()));
    QStringList seen;
    for (const FieldDef& f : t.fields) {
        requireName(f.name, QStringLiteral("field"));
        // SQLite compares column names without regard to letter case, so "Name" and "NAME" would
        // be the same column.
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
            // Only these two types are stored as text of a fixed width. A memo in a key would move
            // whatever follows it, and the key would no longer sort field by field.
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

namespace {

// Cached statements are found by a number: operation, tag, field, visibility and variant.
enum Op : quint64 {
    // The numbers serve as cache keys in memory and are not stored, so their order has no meaning;
    // they just have to differ.
    OpInsert = 1, OpUpdate, OpMark, OpCount, OpGet, OpSeek, OpLast, OpBefore,
    OpPage, OpPageEq, OpPageGt, OpSeekValue, OpCountRange, OpBeforeEq, OpSetLogical,
};

// Packs the parts into separate bits: operation from bit 48, tag from 32, field from 16,
// visibility from 8, variant in the lowest eight. Tag and field are raised by one, so "none" (-1)
// becomes 0 and position 0 becomes 1. Whatever changes the SQL text must show up in the code;
// otherwise a cached statement with other text, or other parameters, would be picked up.
quint64 stmtCode(Op op, int tag = -1, Visibility v = Visibility::Live, int variant = 0, int field = -1) {
    return (quint64(op) << 48) | (quint64(quint32(tag + 1) & 0xFFFF) << 32) |
           (quint64(quint32(field + 1) & 0xFFFF) << 16) | (quint64(v) << 8) | quint64(variant & 0xFF);
}

}  // namespace

// The part that handles on the same table have in common. `impl` is a plain pointer that does not
// keep the store alive: closeAll() and forget() set it to null, so that use() can report a stale
// handle instead of following the pointer.
struct Table::State {
    struct Tag {
        QString name;
        QString key;               // the key expression
        std::vector<int> fields;   // field positions, in key order
    };

    TableStore::Impl* impl = nullptr;  // null once the store is closed
    bool gone = false;                 // the table was dropped or replaced
    QString name;                      // as the store spells it
    // Rows share this layout, so a row read before a structure change still matches the layout it
    // was read with.
    std::shared_ptr<const TableLayout> layout;
    QString columns;                   // the select list: record number, fields
    QString columnsAll;                // and the deleted mark after them
    std::vector<Tag> tags;
    // Shared pointers, because a scan may still be stepping through a statement when its visitor
    // causes the cache to be cleared.
    QHash<quint64, std::shared_ptr<QSqlQuery>> stmts;
    QHash<QString, std::shared_ptr<QSqlQuery>> fieldStmts;  // updates of chosen fields

    // Everything derived from the layout is rebuilt together. The cached statements go as well,
    // since their text and column positions belong to the old layout.
    void setLayout(std::shared_ptr<const TableLayout> l) {
        layout = std::move(l);
        clearStatements();
        columns = resultColumn(kRecno);
        for (const FieldDef& f : layout->fields) columns += QStringLiteral(", ") + resultColumn(f.name);
        columnsAll = columns + QStringLiteral(", ") + resultColumn(kDeleted);
        tags.clear();
        for (const TagDef& t : layout->tags) {
            Tag g{t.name, {}, {}};
            QStringList parts;
            for (const QString& f : t.fields) {
                // A valid position: readLayout() passes on only tags whose fields the layout has.
                const int i = layout->fieldIndex(f);
                g.fields.push_back(i);
                parts << quoted(layout->fields[size_t(i)].name);
            }
            // Gives "A" || "B" for a tag on A and B. createIndexSql() must join the same names in
            // the same way, because SQLite uses an index on an expression only for queries that
            // contain that expression.
            g.key = parts.join(QStringLiteral(" || "));
            tags.push_back(std::move(g));
        }
    }
    void clearStatements() {
        stmts.clear();
        fieldStmts.clear();
    }
    // Throws for an unknown tag, so callers may use the result as an index without a test.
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
    QSqlDatabase db;
    // Set once the connection is registered with Qt, which can be true while `open` is still
    // false: a failed opening must remove the registration too.
    bool added = false;
    bool open = false;
    FileLock openLock;
    bool exclusive = false;
    // 0 outside a transaction, 1 inside the outermost one, and one more for each savepoint within
    // it.
    int depth = 0;
    bool schemaChanged = false;  // DDL inside the running transaction
    quint64 generation = 1;      // counts the statements run, so that a scan sees it was interrupted
    QHash<QString, std::shared_ptr<Table::State>> tables;  // upper-case name -> state
    QHash<QString, std::function<void()>> pendingFills;    // upper-case name -> fill (fillOnUse)

    // Also cleans up after openFile() when that throws half way, which is why closeAll() has to
    // cope with a store that was only partly opened.
    ~Impl() { closeAll(); }

    void ensureOpen() const {
        if (!open)
            throw StoreError(Kind::Misuse, QStringLiteral("The table store %1 is closed").arg(path));
    }

    [[noreturn]] void fail(const QSqlError& e, const QString& what) const {
        const Kind k = classify(e);
        // The engine's own message is preferred; Qt's general text is used when the engine gave
        // none.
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
        // Rows are read once, front to back, which spares Qt from keeping those already passed.
        q.setForwardOnly(true);
        if (!q.prepare(sql)) fail(q.lastError(), what);
        for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
        // Counted before running, so that a scan notices even a statement that fails. Catalogue
        // queries and structure changes pass through here and count too.
        ++generation;
        if (!q.exec()) fail(q.lastError(), what);
        return q;
    }
    void execute(const QString& sql, const QString& what) { run(sql, {}, what).finish(); }

    // The next row of a result; a failure while stepping (a damaged page) is an error, not the
    // end. The message is only made when it is needed.
    bool next(QSqlQuery& q, const char* verb, const QString& object) const {
        if (q.next()) return true;
        if (q.lastError().isValid()) fail(q.lastError(), QString::fromLatin1(verb) + u' ' + object);
        return false;
    }

    // Resets the cached statements but keeps them prepared. SQLite refuses to drop a table while a
    // statement is still reading, and any table's statement can be the one in the way, so all
    // tables are covered.
    void finishAll() {
        for (const auto& st : std::as_const(tables)) {
            for (const auto& q : std::as_const(st->stmts)) q->finish();
            for (const auto& q : std::as_const(st->fieldStmts)) q->finish();
        }
    }

    // Gives the name as the catalogue spells it, or an empty text both for a table that does not
    // exist and for a name that could not be one. No error is raised in either case.
    QString storedName(const QString& name) {
        if (!validName(name)) return {};
        QSqlQuery q = run(findTable(), {name}, QStringLiteral("Cannot read the catalogue"));
        return next(q, "Cannot read", QStringLiteral("the catalogue")) ? q.value(0).toString() : QString();
    }

    // Rebuilds a layout from what the database itself says, so it also shows changes that did not
    // go through this store's cache.
    std::shared_ptr<const TableLayout> readLayout(const QString& table) {
        auto layout = std::make_shared<TableLayout>();
        layout->name = table;
        const QString what = QStringLiteral("Cannot read the structure of %1").arg(table);
        {
            // The inner block ends this query before the one on the indexes starts.
            QSqlQuery q = run(tableColumns(), {table}, what);
            int i = 0;
            while (next(q, "Cannot read the structure of", table)) {
                const QString name = q.value(0).toString();
                const QString type = q.value(1).toString();
                // createTable() puts the record number and the deleted mark first, in this order.
                // A table that begins otherwise is refused, since the reading code counts on both
                // columns.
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
            // Fewer than three columns means that not even one field follows the two fixed
            // columns.
            if (i < 3)
                throw StoreError(Kind::BadLayout,
                                 QStringLiteral("The table %1 was not made by this program").arg(table));
        }
        // An index counts as a tag only when tagFromIndex() recognises it and each field of its
        // key exists; other indexes are passed over without an error.
        QSqlQuery q = run(tableIndexes(), {table}, what);
        while (next(q, "Cannot read the structure of", table))
            if (auto t = tagFromIndex(table, q.value(0).toString(), q.value(1).toString());
                t && std::all_of(t->fields.cbegin(), t->fields.cend(),
                                 [&](const QString& f) { return layout->field(f) != nullptr; }))
                layout->tags.push_back(*t);
        return layout;
    }

    // Looks in the cache by upper-case name first, then reads the catalogue. Since later calls
    // return the same State, a reload through one handle is seen by the others.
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
        // Inserted last, so that a failure while reading the structure leaves no half-made entry
        // behind.
        tables.insert(key, st);
        return st;
    }

    // Cuts the existing handles off from the table: use() then reports that it no longer exists. A
    // table created later under the same name gets a new State, so old handles do not slide over
    // to it.
    void forget(const QString& name) {
        if (auto it = tables.find(name.toUpper()); it != tables.end()) {
            (*it)->clearStatements();
            (*it)->gone = true;
            (*it)->impl = nullptr;
            tables.erase(it);
        }
    }

    // The statements are released before the catalogue is read. Should that reading throw, the old
    // layout stays in place without any cached statement.
    void reload(Table::State& st) {
        st.clearStatements();
        st.setLayout(readLayout(st.name));
    }

    // After a rollback that undid structure changes: every cached table is read again.
    void refreshAll() {
        // A copy of the keys, because forget() removes entries during the loop.
        const QStringList names = tables.keys();
        for (const QString& n : names) {
            auto st = tables.value(n);
            st->clearStatements();
            // A table created inside the undone transaction is no longer in the catalogue; the
            // others get the structure the rollback brought back.
            if (storedName(st->name).isEmpty()) forget(n);
            else reload(*st);
        }
    }

    // Outside a transaction a structure change is final at once, so there is nothing a later
    // rollback could undo.
    void noteSchemaChange() {
        if (depth > 0) schemaChanged = true;
    }

    // `level` is the depth to go back to. Failures of the store are logged and not thrown, because
    // this runs from destructors, possibly while another exception is already under way.
    void rollback(int level) {
        // Reads still open would be aborted by the rollback, so they are reset first.
        finishAll();
        try {
            if (level == 0) {
                execute(QStringLiteral("ROLLBACK"), QStringLiteral("Cannot roll back"));
            } else {
                // Rolling back to a savepoint undoes the work but leaves the savepoint standing;
                // the RELEASE takes it away. For level 1 both name tarven_sp1, and the depth ends
                // at 1 with the outer transaction still running.
                execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + spName(level), QStringLiteral("Cannot roll back"));
                execute(QStringLiteral("RELEASE SAVEPOINT ") + spName(level), QStringLiteral("Cannot roll back"));
            }
        } catch (const StoreError& e) {
            // The engine may have ended the transaction by itself after a failure.
            qWarning("Table store: %s", qUtf8Printable(e.message()));
        }
        depth = level;
        // The cached layouts may describe structure that has just been undone. The flag is kept
        // until depth 0, since the outer transaction may hold further structure changes and can
        // itself be rolled back.
        if (schemaChanged) {
            try {
                refreshAll();
            } catch (const StoreError& e) {
                qWarning("Table store: %s", qUtf8Printable(e.message()));
            }
        }
        if (depth == 0) schemaChanged = false;
    }

    // Makes up to 200 attempts 10 ms apart, about two seconds in all, and then settles for a
    // warning. A work store has no lock file and returns at once.
    void takeSharedLock() {
        if (sidePath.isEmpty()) return;
        for (int i = 0; i < 200 && !openLock.locked(); ++i) {
            if (openLock.tryLock(sidePath, FileLock::Mode::Shared)) return;
            QThread::msleep(10);
        }
        qWarning("Table store: the open lock on %s could not be taken again",
                 qUtf8Printable(sidePath));
    }

    // May be called more than once and on a half-opened store. Handles that outlive the store keep
    // their State, but with a null `impl`.
    void closeAll() {
        pendingFills.clear();
        // Statements have to go before the connection does: Qt complains about, and breaks,
        // queries still alive when their connection is removed.
        for (const auto& st : std::as_const(tables)) {
            st->clearStatements();
            st->impl = nullptr;
        }
        tables.clear();
        if (open && depth > 0) {
            // Declared inside the block for the same reason: it is gone before the connection is
            // removed below.
            QSqlQuery q(db);
            q.exec(QStringLiteral("ROLLBACK"));
        }
        depth = 0;
        open = false;
        if (added) {
            db.close();
            // Drops this object's own reference to the connection, which would otherwise still
            // count as in use when it is removed.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            added = false;
        }
        // Released last, so that another workstation waiting for exclusive use cannot get it while
        // the file is still open here.
        openLock.unlock();
    }
};

namespace {

// Turns a stale handle into an error. `gone` is tested before `impl`, because forget() sets both
// and "no longer exists" is the more exact message.
Table::State& use(const std::shared_ptr<Table::State>& s) {
    if (!s) throw StoreError(Kind::Misuse, QStringLiteral("No table"));
    if (s->gone) throw StoreError(Kind::NoTable, QStringLiteral("The table %1 no longer exists").arg(s->name));
    if (!s->impl) throw StoreError(Kind::Misuse, QStringLiteral("The store of the table %1 is closed").arg(s->name));
    return *s;
}

// Cached statements name their parameters :v0, :v1, ... in order and are bound by those
// names: binding by position makes the driver format a name for every value it binds.
constexpr int kMaxParams = 1024;

const QString& paramName(int i) {
    // Built once and then shared. The widest statement is that of replace(): 1000 fields, the most
    // validateLayout() allows, plus the record number make 1001 parameters, which fits in the 1024
    // names. at() throws beyond that.
    static const std::vector<QString> names = [] {
        std::vector<QString> n;
        for (int k = 0; k < kMaxParams; ++k) n.push_back(QStringLiteral(":v%1").arg(k));
        return n;
    }();
    return names.at(size_t(i));
}

void bind(QSqlQuery& q, int i, const QVariant& v) { q.bindValue(paramName(i), v); }

// The statement with each ? replaced by the next parameter name (the store's statements hold
// no ? in names or literals).
QString numbered(const QString& sql) {
    // "A = ? AND B < ?" becomes "A = :v0 AND B < :v1", so position i in a statement is always
    // bound as paramName(i).
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    for (QChar c : sql) {
        if (c == u'?') out += paramName(n++);
        else out += c;
    }
    return out;
}

// The statement belongs to this store's connection and must be destroyed before that connection
// closes, which closeAll() sees to.
std::shared_ptr<QSqlQuery> prepared(Table::State& st, const QString& sql) {
    auto q = std::make_shared<QSqlQuery>(st.impl->db);
    q->setForwardOnly(true);
    if (!q->prepare(numbered(sql)))
        st.impl->fail(q->lastError(), QStringLiteral("Cannot use the table %1").arg(st.name));
    return q;
}

// A cached statement of a table, prepared on first use.
template <class Sql>
QSqlQuery& stmt(Table::State& st, quint64 code, Sql sql) {
    // `sql` runs only when the code is not cached yet, so building the text costs nothing on later
    // calls. The reference stays valid until the table's statements are cleared; do not hold it
    // across a structure change.
    auto it = st.stmts.find(code);
    if (it == st.stmts.end()) it = st.stmts.insert(code, prepared(st, sql()));
    return **it;
}

// Resets a read statement when the read is done, so that it holds no lock.
struct Finish {
    // Works on an exception or an early return as well. The query has to outlive the guard.
    QSqlQuery& q;
    ~Finish() { q.finish(); }
};

// Raises the generation, like run(), which is how a scan learns that its visitor used the store.
void execOrFail(Table::State& st, QSqlQuery& q, const char* verb) {
    ++st.impl->generation;
    if (!q.exec()) st.impl->fail(q.lastError(), QString::fromLatin1(verb) + u' ' + st.name);
}

bool nextRow(Table::State& st, QSqlQuery& q) { return st.impl->next(q, "Cannot read", st.name); }

// Result columns: the record number, the fields, and the deleted mark only when a read sees
// both kinds of record.
constexpr int kFirstField = 1;

Row readRow(const Table::State& st, const QSqlQuery& q, Visibility v) {
    Row r;
    // Column 0 is the record number, fields start at 1, and the deleted mark follows them: with
    // three fields it is column 4. The query must have been made with the same visibility, because
    // selectFrom() adds the mark only for Visibility::All; otherwise the condition already tells
    // what it is.
    r.recno = q.value(0).toLongLong();
    const auto& fields = st.layout->fields;
    r.deleted = v == Visibility::All ? q.value(int(fields.size()) + kFirstField).toLongLong() != 0
                                     : v == Visibility::DeletedOnly;
    r.values.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
        r.values.push_back(fromStored(fields[i], q.value(int(i) + kFirstField)));
    // Sharing the layout lets Row::value() find fields by name, even after the table has changed.
    r.layout = st.layout;
    return r;
}

// Whether the key of the current row begins with `prefix`, from the stored values, without
// joining them.
bool keyStartsWith(const Table::State::Tag& tag, const QSqlQuery& q, const QString& prefix) {
    // For fields of widths 3 and 8 and the prefix "AB 2024", the first part matches its three
    // characters, the second its first four, and `pos` passes 7, so the key matches. The query
    // must select all fields in layout order, since `f` is a layout position.
    qsizetype pos = 0;
    for (int f : tag.fields) {
        if (pos >= prefix.size()) return true;
        const QString part = q.value(f + kFirstField).toString();
        const qsizetype n = std::min(part.size(), prefix.size() - pos);
        if (QStringView(part).left(n) != QStringView(prefix).mid(pos, n)) return false;
        pos += part.size();
    }
    // The parts ran out: a key shorter than the prefix does not begin with it.
    return pos >= prefix.size();
}

// Builds in memory the text that the tag's key expression gives in the database. A value missing
// at the end of the record counts as a null one and still fills its width, so the later parts keep
// their places.
QString keyOfValues(const Table::State& st, const Table::State::Tag& tag, const Record& values) {
    QString key;
    for (int f : tag.fields)
        key += keyPart(st.layout->fields[size_t(f)], size_t(f) < values.size() ? values[size_t(f)] : QVariant());
    return key;
}

// The first text after every text that begins with `prefix` (keys compare by code point), or
// none when every text from `prefix` on begins with it (a prefix of the highest code points).
// Never a surrogate, nor U+FFFE or U+FFFF, which the engine keeps as U+FFFD.
std::optional<QString> prefixEnd(const QString& prefix) {
    // An empty prefix matches every key, so there is no end to set.
    if (prefix.isEmpty()) return std::nullopt;
    // The usual case: "AB" gives "AC", and the keys from "AB" up to but not including "AC" are
    // just those that begin with "AB". The test lets through only characters whose successor is an
    // ordinary one too.
    if (const char16_t c = prefix.back().unicode(); c < 0xD7FF || (c >= 0xE000 && c < 0xFFFD)) {
        QString end = prefix;
        end.back() = QChar(char16_t(c + 1));
        return end;
    }
    // The rare characters are handled as whole code points, because one half of a surrogate pair
    // cannot simply be raised by one.
    QList<uint> points = prefix.toUcs4();
    while (!points.isEmpty()) {
        uint& last = points.back();
        if (last < 0x10FFFF) {
            // The step jumps over gaps: U+D7FF is followed by U+E000, past the surrogates, and
            // U+FFFD to U+FFFF by U+10000.
            last = last == 0xD7FF ? 0xE000 : last >= 0xFFFD && last <= 0xFFFF ? 0x10000 : last + 1;
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
        }
        // The highest code point has no successor, so it is dropped and the one before it is
        // raised: "A" followed by U+10FFFF gives "B".
        points.removeLast();
    }
    return std::nullopt;
}

qint64 countRows(Table::State& st, QSqlQuery& q) {
    Finish fin{q};
    execOrFail(st, q, "Cannot count");
    return nextRow(st, q) ? q.value(0).toLongLong() : 0;
}

// The row is built before the guard resets the statement, since values can be read only while the
// query stands on a row.
std::optional<Row> firstRow(Table::State& st, QSqlQuery& q, Visibility v) {
    Finish fin{q};
    execOrFail(st, q, "Cannot read");
    if (!nextRow(st, q)) return std::nullopt;
    return readRow(st, q, v);
}

// A record must have exactly one value per field, in layout order. All values are converted before
// the caller binds the first, so a bad one throws with the cached statement untouched.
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

// Throws for an unknown field, so the result can be used directly as an index.
int requireField(const Table::State& st, const QString& name) {
    const int i = st.layout->fieldIndex(name);
    if (i < 0)
        throw StoreError(Kind::NoField,
                         QStringLiteral("The table %1 has no field %2").arg(st.name, name));
    return i;
}

// Expects values that normalise() has already converted. Record number and deleted mark are not
// named in the INSERT, so the column definitions supply them; the number given is read back as the
// last insert id.
qint64 insert(Table::State& st, const Record& stored) {
    QSqlQuery& q = stmt(st, stmtCode(OpInsert), [&] {
        QStringList names, marks;
        for (const FieldDef& f : st.layout->fields) {
            names << quoted(f.name);
            marks << QStringLiteral("?");
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quoted(st.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    });
    for (size_t i = 0; i < stored.size(); ++i) bind(q, int(i), stored[i]);
    execOrFail(st, q, "Cannot append to");
    return q.lastInsertId().toLongLong();
}

// The choice of columns goes with readRow(), which looks for the deleted mark in the same case.
// Change the two together.
QString selectFrom(const Table::State& st, Visibility v) {
    return QStringLiteral("SELECT ") + (v == Visibility::All ? st.columnsAll : st.columns) +
           QStringLiteral(" FROM ") + quoted(st.name);
}

// What a reader of rows wants after each row.
enum class Flow {
    More,   // the next row
    Stop,   // nothing further
    Again,  // the store was used meanwhile: read on from after this row with a fresh statement
};

// The conditions and order of a scan's reads on a tag: its key range (the prefix's end inside
// the query, so that the engine never walks past the keys it can return, whatever the
// visibility leaves out) and the direction.
struct ScanRange {
    // Points into the State's tags, so a range must not be kept across a reload of the layout.
    const Table::State::Tag* tag = nullptr;  // none: record-number order
    QString key;                             // the key expression in parentheses
    bool from = false;                       // a lower bound (key >= from)
    std::optional<QString> end;              // an upper bound (key < end)
    bool descending = false;

    ScanRange(const Table::State& st, const ScanOptions& o) : descending(o.descending) {
        if (o.tag.isEmpty()) return;
        tag = &st.tags[size_t(st.tagIndex(o.tag))];
        key = u'(' + tag->key + u')';
        // An empty `from` sets no lower bound. In a descending scan the bound is where the reading
        // ends, not where it starts.
        from = !o.from.isEmpty();
        // Without `whilePrefix` the range runs on to the last key of the tag.
        if (o.whilePrefix) end = prefixEnd(o.from);
    }
    int tagIndex(const Table::State& st) const { return tag ? int(tag - st.tags.data()) : -1; }
    QString lower() const { return from ? key + QStringLiteral(" >= ?") : QString(); }
    QString upper() const { return end ? key + QStringLiteral(" < ?") : QString(); }
    // The record number follows the key in the same direction. This makes the order complete even
    // among equal keys, and without that a cursor could not say exactly where to go on.
    QString order() const {
        const QString dir = descending ? QStringLiteral(" DESC") : QString();
        const QString recno = quoted(kRecno) + dir;
        return QStringLiteral(" ORDER BY ") + (tag ? tag->key + dir + QStringLiteral(", ") + recno : recno);
    }
    QString recnoOrder() const {
        return QStringLiteral(" ORDER BY ") + quoted(kRecno) + (descending ? QStringLiteral(" DESC") : QString());
    }
    // "Comes after" in this direction.
    QString after() const { return descending ? QStringLiteral(" < ?") : QStringLiteral(" > ?"); }
    // Bit 1 stands for a lower bound, 2 for an upper one, 8 for descending. Bit 4 is left for
    // readRows() (no limit) and 16 for the cursor form of countBefore(); a new meaning needs a bit
    // of its own within the eight that stmtCode() keeps.
    int variant() const { return (from ? 1 : 0) | (end ? 2 : 0) | (descending ? 8 : 0); }
};

// Reads the rows of a scan after `after` (from the start when none), at most `limit` of them
// (0: all), handing each to `take`. Returns how the reading ended; `last` receives the place
// of the last row taken, `mark` the store's statement count just after the running statement
// started.
template <class Take>
Flow readRows(Table::State& st, const ScanOptions& o, const std::optional<Cursor>& after, int limit,
              Cursor& last, quint64& mark, Take take) {
    // There are three ways to read: in record-number order with one statement; on a tag from the
    // start, with one statement over the range; on a tag after a cursor, with two, first the rest
    // of the cursor's own key and then the keys beyond it.
    const QString vis = visibilityCondition(o.visibility);
    const QString recno = quoted(kRecno);
    const QString limitClause = limit > 0 ? QStringLiteral(" LIMIT ?") : QString();
    // Without a limit the text has no LIMIT clause, hence a different variant for the cache.
    const int limitVariant = limit > 0 ? 0 : 4;
    // Counts across both statements of the cursor case, so that together they respect the limit.
    int taken = 0;
    const ScanRange range(st, o);
    const int t = range.tagIndex(st);
    const Table::State::Tag* tag = range.tag;
    // The bounds make the range exact; the check stays for keys the engine compares otherwise.
    const bool checkPrefix = tag && o.whilePrefix;

    // Runs one statement (kept alive even if the visitor clears the cache) to its end.
    const auto stream = [&](std::shared_ptr<QSqlQuery> q) {
        Finish fin{*q};
        execOrFail(st, *q, "Cannot read");
        // Taken after the statement has raised the count itself; any difference later comes from
        // the visitor.
        mark = st.impl->generation;
        while (nextRow(st, *q)) {
            // Ascending, nothing after the first key that does not match can match. Descending,
            // such keys may come before the matching ones, so they are skipped.
            if (checkPrefix && !keyStartsWith(*tag, *q, o.from)) {
                if (o.descending) continue;
                return Flow::Stop;
            }
            Row r = readRow(st, *q, o.visibility);
            const Flow f = take(r);
            ++taken;
            // Needs the row's values, so a `take` that returns Again must leave them in place.
            // fetchPage() moves the row away, but it returns More.
            if (f == Flow::Again) last = Cursor{tag ? keyOfValues(st, *tag, r.values) : QString(), r.recno};
            if (f != Flow::More) return f;
            // Stop, and not More, so that the cursor case does not go on to its second statement.
            if (limit > 0 && taken >= limit) return Flow::Stop;
        }
        return Flow::More;
    };
    // Like stmt(), but it hands out the shared pointer, which stream() holds for as long as it
    // reads.
    const auto cached = [&](quint64 code, const auto& sql) {
        auto it = st.stmts.find(code);
        if (it == st.stmts.end()) it = st.stmts.insert(code, prepared(st, sql()));
        return *it;
    };
    // Binds in the order in which the conditions stand in the text, lower bound before upper, and
    // moves `b` on to the next free parameter.
    const auto bindRange = [&](QSqlQuery& q, int& b, bool lower, bool upper) {
        if (lower && range.from) bind(q, b++, o.from);
        if (upper && range.end) bind(q, b++, *range.end);
    };

    if (!tag) {
        // Here bit 1 says that there is a starting record. It cannot be mistaken for the
        // lower-bound bit of ScanRange, because these codes carry no tag.
        auto q = cached(stmtCode(OpPage, -1, o.visibility, (after ? 1 : 0) | (o.descending ? 8 : 0) | limitVariant), [&] {
            return selectFrom(st, o.visibility) + where({vis, after ? recno + range.after() : QString()}) +
                   range.recnoOrder() + limitClause;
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
        return selectFrom(st, o.visibility) + where({vis, range.key + QStringLiteral(" = ?"), recno + range.after()}) +
               range.recnoOrder() + limitClause;
    });
    bind(*eq, 0, after->key);
    bind(*eq, 1, after->recno);
    if (limit > 0) bind(*eq, 2, limit);
    if (const Flow f = stream(eq); f != Flow::More) return f;
    // The page is full, and a limit of 0 passed to the next statement would be a needless query.
    if (limit > 0 && taken >= limit) return Flow::Stop;
    // Ascending after key "AB" and record 7, the first statement gave the records above 7 with key
    // "AB"; this one gives keys above "AB". The bound on the side already passed is implied by the
    // cursor, so only the far one is added.
    auto gt = cached(stmtCode(OpPageGt, t, o.visibility, range.variant() | limitVariant), [&] {
        return selectFrom(st, o.visibility) +
               where({vis, range.key + range.after(), o.descending ? range.lower() : range.upper()}) +
               range.order() + limitClause;
    });
    int b = 0;
    bind(*gt, b++, after->key);
    bindRange(*gt, b, o.descending, !o.descending);
    // The first statement has used up part of the page: with a limit of 50 and 20 rows taken, 30
    // remain.
    if (limit > 0) bind(*gt, b, limit - taken);
    return stream(gt);
}

std::vector<Row> fetchPage(Table::State& st, const ScanOptions& o, const std::optional<Cursor>& after,
                           int limit) {
    std::vector<Row> rows;
    // readRows() takes 0 to mean "no limit", so an empty page has to be dealt with here.
    if (limit <= 0) return rows;
    // Capped, so that a very large limit does not reserve memory for rows that may not exist.
    rows.reserve(size_t(std::min(limit, 256)));
    Cursor last;
    quint64 mark = 0;
    readRows(st, o, after, limit, last, mark, [&](Row& r) {
        rows.push_back(std::move(r));
        return Flow::More;
    });
    return rows;
}

}  // namespace

// --- Row -----------------------------------------------------------------------------------

const QVariant& Row::value(const QString& field) const {
    // A row without a layout, such as a default-made one, has no fields at all. The reference
    // returned points into the row and lives no longer than it.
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

// A record that exists but does not fit the visibility gives no result, just like one that does
// not exist: a deleted record is not found when live ones are asked for.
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
// (no end for an empty key: every record of the tag begins with it).
QSqlQuery& seekStatement(Table::State& st, Op op, int t, Visibility v, const QString& key,
                         const QString& columns, int field = -1) {
    const Table::State::Tag& g = st.tags[size_t(t)];
    const std::optional<QString> end = prefixEnd(key);
    // The column list is not part of the code by itself, so it must follow from the operation, the
    // visibility and the field. Callers step and finish the query themselves.
    QSqlQuery& q = stmt(st, stmtCode(op, t, v, end ? 1 : 0, field), [&] {
        const QString k = u'(' + g.key + u')';
        return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + quoted(st.name) +
               where({visibilityCondition(v), k + QStringLiteral(" >= ?"), end ? k + QStringLiteral(" < ?") : QString()}) +
               QStringLiteral(" ORDER BY ") + g.key + QStringLiteral(", ") + quoted(kRecno) + QStringLiteral(" LIMIT 1");
    });
    // A null key would be bound as NULL, and a comparison with NULL matches no record at all.
    bind(q, 0, key.isNull() ? emptyText() : key);
    if (end) bind(q, 1, *end);
    return q;
}

}  // namespace

// A partial key finds the first record, in key and record-number order, whose key begins with it;
// an empty key finds the first record of the tag.
std::optional<Row> Table::seek(const QString& tag, const QString& key, Visibility v) const {
    State& st = use(s_);
    const int t = st.tagIndex(tag);
    const State::Tag& g = st.tags[size_t(t)];
    QSqlQuery& q = seekStatement(st, OpSeek, t, v, key, v == Visibility::All ? st.columnsAll : st.columns);
    Finish fin{q};
    execOrFail(st, q, "Cannot seek in");
    if (!nextRow(st, q) || !keyStartsWith(g, q, key)) return std::nullopt;
    return readRow(st, q, v);
}

std::optional<QVariant> Table::seekValue(const QString& tag, const QString& key, const QString& field,
                                         Visibility v) const {
    State& st = use(s_);
    const int t = st.tagIndex(tag);
    const int f = requireField(st, field);
    const State::Tag& g = st.tags[size_t(t)];
    // The key's fields first (to check the leading-character match), then the one wanted.
    QString columns;
    // Selects no more than the key's fields and the wanted one, so long memos and pictures of the
    // record are not read. A field may appear twice when it is itself part of the key.
    for (int k : g.fields) columns += resultColumn(st.layout->fields[size_t(k)].name) + QStringLiteral(", ");
    columns += resultColumn(st.layout->fields[size_t(f)].name);
    QSqlQuery& q = seekStatement(st, OpSeekValue, t, v, key, columns, f);
    Finish fin{q};
    execOrFail(st, q, "Cannot seek in");
    if (!nextRow(st, q)) return std::nullopt;
    // The same comparison as keyStartsWith(), but the key's parts are at columns 0, 1 and so on
    // here, not at their layout positions.
    qsizetype pos = 0;
    for (size_t i = 0; i < g.fields.size() && pos < key.size(); ++i) {
        const QString part = q.value(int(i)).toString();
        const qsizetype n = std::min(part.size(), key.size() - pos);
        if (QStringView(part).left(n) != QStringView(key).mid(pos, n)) return std::nullopt;
        pos += part.size();
    }
    if (pos < key.size()) return std::nullopt;
    // The wanted column follows the key's: for a tag of two fields it is column 2.
    return fromStored(st.layout->fields[size_t(f)], q.value(int(g.fields.size())));
}

// An empty tag means record-number order, as in a scan.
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
        // Key and record number both run downwards, the exact reverse of the ascending order, so
        // among equal keys the highest record number is the last.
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
        // Looked up afresh for each round: if the visitor dropped the table or closed the store,
        // the use() above throws before another statement runs.
        TableStore::Impl& d = *cur.impl;
        quint64 mark = 0;
        Cursor last;
        const Flow f = readRows(cur, options, after, 0, last, mark, [&](const Row& r) {
            ++visited;
            if (!visit(r)) return Flow::Stop;
            // With `mark` at 41, a visitor that writes one record leaves the count at 42, and the
            // scan starts a new statement from here. A visitor that leaves the store alone gets
            // all rows from a single statement.
            return d.generation == mark ? Flow::More : Flow::Again;
        });
        if (f != Flow::Again) return visited;
        // The cursor holds the key as it was read before the visit. If the visitor moves the
        // record to a key further on in the scan, the scan meets it there again, and new records
        // placed ahead are visited too.
        after = std::move(last);
    }
}

std::vector<Row> Table::page(const ScanOptions& options, const std::optional<Cursor>& after,
                             int limit) const {
    return fetchPage(use(s_), options, after, limit);
}

// Without a tag the record number alone is the place. With one, the key is built as the tag builds
// it, so it can be compared with the stored keys directly.
Cursor Table::cursorAt(const QString& tag, const Row& row) const {
    return Cursor{tag.isEmpty() ? QString() : keyOf(tag, row.values), row.recno};
}

// Counts the keys that sort strictly before `key`. For a partial key this is also the number of
// records in front of the first one that begins with it.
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
    // The direction does not change a count, so its bit is masked off and both directions share a
    // statement.
    QSqlQuery& q = stmt(st, stmtCode(OpCountRange, range.tagIndex(st), o.visibility, range.variant() & 3), [&] {
        return QStringLiteral("SELECT COUNT(*) FROM ") + quoted(st.name) +
               where({visibilityCondition(o.visibility), range.lower(), range.upper()});
    });
    int b = 0;
    if (range.from) bind(q, b++, o.from);
    if (range.end) bind(q, b, *range.end);
    return countRows(st, q);
}

// The result is the zero-based place of the cursor's record in the scan described by `o`. With
// three records under earlier keys and two lower ones under the same key, it is 5.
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
        // Bit 16 keeps these statements apart from those of the other countBefore(), which uses
        // the same operation with variant 0 and other parameters.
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
    // countRows() finishes this statement before the next one is prepared.
    qint64 n = countRows(st, same);
    // One bound is enough, on the side where the scan starts: the lower one ascending, the upper
    // one descending. The cursor's key closes the other side.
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

// Takes values for the first fields of the tag, in the tag's order; fewer than all of them give a
// key for a prefix search. Each is padded to its full width, so for a field of width 5 "AB" gives
// "AB" plus three blanks and does not match a stored "ABC".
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

qint64 Table::append(const Record& values) {
    State& st = use(s_);
    return insert(st, normalise(st, values));
}

// Fields not named keep their value from emptyRecord(). A name the table lacks is an error here,
// unlike in the overload below.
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
    // Fields are matched by name, and those this table lacks are left out. normalise() then fits
    // the values to the types and widths of this table.
    for (size_t i = 0; i < from.fields.size(); ++i)
        if (const int j = st.layout->fieldIndex(from.fields[i].name); j >= 0) r[size_t(j)] = values[i];
    return insert(st, normalise(st, r));
}

namespace {

// The order matters: this table's statements are dropped, since they describe the old structure,
// and the other tables' are reset so that none blocks the change. The caller reloads the layout
// afterwards.
void ddl(Table::State& st, const QString& sql, const QString& what) {
    st.clearStatements();
    st.impl->finishAll();
    st.impl->execute(sql, what);
    st.impl->noteSchemaChange();
}

// The index holds the key, then the record number (the order within one key) and the deleted
// mark, so that counts, seeks and pages of live records are answered from the index without
// reading each row to check its mark. Indexes of the key alone, made by earlier versions, give
// the same results, only slower; reindex and createTag rebuild them in this shape.
QString createIndexSql(const QString& table, const TagDef& tag, const TableLayout& layout) {
    // Each key field must exist in the layout, because the lookup is used without a test;
    // validateLayout() or readLayout() has made sure of it.
    QStringList parts;
    for (const QString& f : tag.fields) parts << quoted(layout.field(f)->name);
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3, %4, %5)")
        .arg(quoted(indexName(table, tag.name)), quoted(table), parts.join(QStringLiteral(" || ")),
             quoted(kRecno), quoted(kDeleted));
}

QString dropIndexSql(const QString& table, const QString& tag) {
    // IF EXISTS lets reindex() and createTag() drop first without asking whether the index is
    // there.
    return QStringLiteral("DROP INDEX IF EXISTS ") + quoted(indexName(table, tag));
}

}  // namespace

qint64 Table::appendFrom(const Table& source) {
    State& st = use(s_);
    // A copy, so the field list used for matching stays the same through the whole run.
    const TableLayout from = *use(source.s_).layout;
    const std::optional<Row> lastRow = source.last();
    if (!lastRow) return 0;
    // When a table is appended to itself, this end is also what stops the scan from chasing its
    // own new records.
    const qint64 end = lastRow->recno;  // records appended to the source meanwhile are not taken
    // One transaction for all records: a failure part way leaves none of them behind, and there is
    // one commit instead of one per record.
    Transaction tx(st.impl);
    qint64 n = 0;
    // When both tables are in the same store, each append raises the statement count, so the scan
    // carries on from its cursor with a fresh statement after each record.
    source.scan({}, [&](const Row& r) {
        if (r.recno > end) return false;
        appendByName(from, r.values);
        ++n;
        return true;
    });
    tx.commit();
    return n;
}

// Writes all fields of the record; the deleted mark is not among them and stays as it is.
void Table::replace(qint64 recno, const Record& values) {
    State& st = use(s_);
    const Record stored = normalise(st, values);
    QSqlQuery& q = stmt(st, stmtCode(OpUpdate), [&] {
        QStringList sets;
        for (const FieldDef& f : st.layout->fields) sets << quoted(f.name) + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
               quoted(kRecno) + QStringLiteral(" = ?");
    });
    int b = 0;
    for (const QVariant& v : stored) bind(q, b++, v);
    // The record number comes last because WHERE follows SET in the text.
    bind(q, b, recno);
    execOrFail(st, q, "Cannot write to");
    // SQLite counts a matched row even if its values did not change, so 0 means that there is no
    // such record.
    if (q.numRowsAffected() == 0)
        throw StoreError(Kind::NoRecord,
                         QStringLiteral("The table %1 has no record %2").arg(st.name).arg(recno));
}

void Table::replaceFields(qint64 recno, const QVariantMap& values) {
    State& st = use(s_);
    // With nothing to set, the record is not looked for either, so an unknown record number passes
    // without an error here.
    if (values.isEmpty()) return;
    std::vector<std::pair<int, QVariant>> sets;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int i = requireField(st, it.key());
        sets.emplace_back(i, toStored(st.layout->fields[size_t(i)], it.value()));
    }
    // Sorting by position gives the same fields the same cache key, however the caller spelled
    // their names: positions 4 and 2 become "updf/2/4".
    std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString key = QStringLiteral("updf");
    for (size_t i = 0; i < sets.size(); ++i) {
        // Map keys that differ only in letter case are separate entries but lead to the same
        // field. After sorting, such twins stand next to each other.
        if (i > 0 && sets[i].first == sets[i - 1].first)
            throw StoreError(Kind::BadValue, QStringLiteral("The field %1 is named twice")
                                                 .arg(st.layout->fields[size_t(sets[i].first)].name));
        key += u'/' + QString::number(sets[i].first);
    }
    auto it = st.fieldStmts.find(key);
    // The function is called on the spot, and only when the statement is missing from the cache.
    // Its SET list follows the sorted order that the binding below uses.
    if (it == st.fieldStmts.end()) it = st.fieldStmts.insert(key, prepared(st, [&] {
        QStringList parts;
        for (const auto& s : sets) parts << quoted(st.layout->fields[size_t(s.first)].name) + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
               quoted(kRecno) + QStringLiteral(" = ?");
    }()));
    QSqlQuery& q = **it;
    int b = 0;
    for (const auto& s : sets) bind(q, b++, s.second);
    bind(q, b, recno);
    execOrFail(st, q, "Cannot write to");
    if (q.numRowsAffected() == 0)
        throw StoreError(Kind::NoRecord,
                         QStringLiteral("The table %1 has no record %2").arg(st.name).arg(recno));
}

namespace {

// The record stays in the table with its values; pack() is what removes marked ones. Setting a
// mark that is already set is no error, because the row is matched all the same.
void setDeletedMark(Table::State& st, qint64 recno, bool deleted) {
    QSqlQuery& q = stmt(st, stmtCode(OpMark), [&] {
        return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") + quoted(kDeleted) + QStringLiteral(" = ? WHERE ") +
               quoted(kRecno) + QStringLiteral(" = ?");
    });
    bind(q, 0, int(deleted));
    bind(q, 1, recno);
    execOrFail(st, q, "Cannot write to");
    if (q.numRowsAffected() == 0)
        throw StoreError(Kind::NoRecord,
                         QStringLiteral("The table %1 has no record %2").arg(st.name).arg(recno));
}

}  // namespace

void Table::markDeleted(qint64 recno) { setDeletedMark(use(s_), recno, true); }

void Table::recall(qint64 recno) { setDeletedMark(use(s_), recno, false); }

namespace {

// A missing `value` means "invert". Both forms run as a single UPDATE over the records of the
// given visibility and return how many were changed.
qint64 updateLogical(Table::State& st, const QString& field, std::optional<bool> value, Visibility v) {
    const int f = requireField(st, field);
    const FieldDef& def = st.layout->fields[size_t(f)];
    if (def.type != FieldType::Logical)
        throw StoreError(Kind::BadValue, QStringLiteral("The field %1 of %2 is not a logical field").arg(def.name, st.name));
    const QString column = quoted(def.name);
    QSqlQuery& q = stmt(st, stmtCode(OpSetLogical, -1, v, value ? 1 : 0, f), [&] {
        // Inverting uses 1 - column, which works because toStored() writes nothing but 0 and 1.
        // When a value is set, records that already have it are left out, so they are neither
        // written nor counted.
        return QStringLiteral("UPDATE ") + quoted(st.name) + QStringLiteral(" SET ") + column +
               (value ? QStringLiteral(" = ?") : QStringLiteral(" = 1 - ") + column) +
               where({visibilityCondition(v), value ? column + QStringLiteral(" <> ?") : QString()});
    });
    if (value) {
        // The same value is bound twice: once to be set and once for the comparison.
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

// Removes the marked records for good. The remaining ones keep their record numbers.
qint64 Table::pack() {
    State& st = use(s_);
    Transaction tx(st.impl);
    QSqlQuery q = st.impl->run(QStringLiteral("DELETE FROM ") + quoted(st.name) + QStringLiteral(" WHERE ") + quoted(kDeleted) + QStringLiteral(" = 1"),
                               {}, QStringLiteral("Cannot pack %1").arg(st.name));
    // Read before finish(), while the result of the statement is still there.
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
    // Shares ownership of the layout, so the list of tags stays alive throughout the loop.
    const auto layout = st.layout;
    // Dropping and building go together: if one index cannot be built, the rollback brings back
    // those already dropped.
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
    // The change is tried on a copy, and validateLayout() judges the layout as a whole before the
    // database is touched.
    TableLayout changed = *st.layout;
    if (changed.field(field.name))
        throw StoreError(Kind::BadLayout,
                         QStringLiteral("The table %1 already has a field %2").arg(st.name, field.name));
    changed.fields.push_back(field);
    validateLayout(changed);
    // SQLite adds a column at the end, matching the place given to the field in the copy. A single
    // statement needs no transaction around it.
    ddl(st, QStringLiteral("ALTER TABLE ") + quoted(st.name) + QStringLiteral(" ADD COLUMN ") + fieldColumn(field),
        QStringLiteral("Cannot add the field %1 to %2").arg(field.name, st.name));
    st.impl->reload(st);
}

void Table::createTag(const TagDef& tag) {
    State& st = use(s_);
    TableLayout changed = *st.layout;
    // A tag of the same name is replaced. It has to leave the copy first, because validateLayout()
    // refuses two tags with one name.
    std::erase_if(changed.tags, [&](const TagDef& t) { return t.name.compare(tag.name, Qt::CaseInsensitive) == 0; });
    changed.tags.push_back(tag);
    validateLayout(changed);
    const QString what = QStringLiteral("Cannot build the tag %1 of %2").arg(tag.name, st.name);
    // With both steps in one transaction, a failed build leaves the earlier index of that name in
    // place.
    Transaction tx(st.impl);
    ddl(st, dropIndexSql(st.name, tag.name), what);
    ddl(st, createIndexSql(st.name, tag, changed), what);
    tx.commit();
    st.impl->reload(st);
}

bool Table::dropTag(const QString& tag) {
    State& st = use(s_);
    // Points into the current layout, so it may be used only until the reload below puts another
    // layout in its place.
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
    // Name filters of QDir ignore letter case unless told otherwise, which matters on file systems
    // where "tarven.dbc" and "Tarven.DBC" are different names. When nothing is found, the name is
    // used as given, so that a new file can be created under it.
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
    // The empty side path means that no open lock is taken, and the file is created when it is
    // missing.
    return openFile(fileInFolder(tempFolder, workFileName()), QString(), Create::IfMissing,
                    busyTimeoutMs);
}

// A throw at any point destroys the Impl, whose destructor removes the connection and gives up the
// lock, so no step needs its own clean-up.
TableStore TableStore::openFile(const QString& path, const QString& sidePath, Create create,
                                int busyTimeoutMs) {
    auto d = std::make_unique<Impl>();
    d->path = path;
    d->sidePath = sidePath;
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo fi(path);
    if (fi.exists() && !fi.isFile())
        throw StoreError(Kind::CannotOpen, QStringLiteral("%1 is not a database file").arg(shown));
    // Tested before the lock is taken, so that asking for a missing database does not leave a lock
    // file behind.
    if (!fi.exists()) {
        if (create == Create::No)
            throw StoreError(Kind::NoContainer, QStringLiteral("The database %1 does not exist").arg(shown));
        if (!fi.absoluteDir().exists())
            throw StoreError(Kind::CannotOpen, QStringLiteral("The folder %1 does not exist")
                                                   .arg(QDir::toNativeSeparators(fi.absolutePath())));
    }
    // The shared lock is held before the database file is touched and for as long as the store is
    // open; it is what makes another store's request for exclusive use fail.
    if (!sidePath.isEmpty() && !d->openLock.tryLock(sidePath, FileLock::Mode::Shared)) {
        // The lock file exists, so the refusal comes from another holder. If it does not exist
        // even now, the attempt could not create it.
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
    // The address of the Impl differs for each store alive in the process, so two open stores
    // cannot end up sharing a Qt connection.
    d->connection = QStringLiteral("tarven-store-%1").arg(quintptr(d.get()), 0, 16);
    d->db = QSqlDatabase::addDatabase(driver, d->connection);
    d->added = true;
    d->db.setDatabaseName(path);
    // Qt reads these options when the connection opens, so they must be set before that.
    d->db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!d->db.open()) {
        const QSqlError e = d->db.lastError();
        // Damage keeps its own kind, so that callers can tell it from the other reasons, which all
        // become CannotOpen.
        const Kind k = classify(e) == Kind::Damaged ? Kind::Damaged : Kind::CannotOpen;
        throw StoreError(k, QStringLiteral("Cannot open the database %1: %2").arg(shown, e.text()));
    }
    // Set before the statements below, because run() refuses to work on a store that is not open.
    d->open = true;
    const QString what = QStringLiteral("Cannot open the database %1").arg(shown);
    for (const QString& s : openStatements()) d->run(s, {}, what).finish();
    // SQLite opens a file without looking into it, so a damaged file or one of another format may
    // show itself only at a real read.
    d->run(checkReadable(), {}, what).finish();
    return TableStore(std::move(d));
}

TableStore::TableStore(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
// Moving a store hands over the pointer while the Impl stays where it is, so the Table handles and
// their `impl` pointers remain valid.
TableStore::TableStore(TableStore&&) noexcept = default;
TableStore& TableStore::operator=(TableStore&&) noexcept = default;
TableStore::~TableStore() = default;

QString TableStore::path() const { return d_ ? d_->path : QString(); }

bool TableStore::isOpen() const { return d_ && d_->open; }

void TableStore::close() {
    if (d_) d_->closeAll();
}

namespace {

// A store that was moved from has no Impl, and a closed one has an Impl that is not open; both end
// in the same kind of error.
TableStore::Impl& impl(const std::unique_ptr<TableStore::Impl>& d) {
    if (!d) throw StoreError(Kind::Misuse, QStringLiteral("The table store is closed"));
    d->ensureOpen();
    return *d;
}

// Takes the fill out before it runs, so that the fill's own use of the table does not run it
// again; puts it back when it fails.
void runPendingFill(TableStore::Impl& d, const QString& name) {
    const auto it = d.pendingFills.find(name.toUpper());
    if (it == d.pendingFills.end()) return;
    std::function<void()> fill = std::move(*it);
    // Copied before the erase, which makes the iterator unusable.
    const QString key = it.key();
    d.pendingFills.erase(it);
    try {
        fill();
    } catch (...) {
        // If the fill registered another one for the same table before failing, the newer one is
        // kept.
        if (!d.pendingFills.contains(key)) d.pendingFills.insert(key, std::move(fill));
        throw;
    }
}

}  // namespace

QStringList TableStore::tableNames() const {
    QSqlQuery q = impl(d_).run(listTables(), {}, QStringLiteral("Cannot read the catalogue"));
    QStringList names;
    while (d_->next(q, "Cannot read", QStringLiteral("the catalogue"))) names << q.value(0).toString();
    return names;
}

// Asks the catalogue only; a pending fill is not run by this question.
bool TableStore::hasTable(const QString& name) const { return !impl(d_).storedName(name).isEmpty(); }

Table TableStore::table(const QString& name) const {
    Impl& d = impl(d_);
    // The fill runs before the table is looked up, so it may create or replace the table itself.
    // If it throws, no handle is given out.
    if (!d.pendingFills.isEmpty()) runPendingFill(d, name);
    return Table(d.state(name));
}

void TableStore::fillOnUse(const QString& name, std::function<void()> fill) {
    Impl& d = impl(d_);
    // A later fill for the same name takes the place of an earlier one, and an empty function
    // cancels it.
    if (fill) d.pendingFills.insert(name.toUpper(), std::move(fill));
    else d.pendingFills.remove(name.toUpper());
}

void TableStore::fillNow(const QString& name) { runPendingFill(impl(d_), name); }

Table TableStore::createTable(const TableLayout& layout, IfExists ifExists) {
    Impl& d = impl(d_);
    validateLayout(layout);
    // A fill meant for the earlier table must not run on the new one.
    d.pendingFills.remove(layout.name.toUpper());
    // Covers the dropping too: when the new table cannot be created, the old one comes back with
    // its records.
    Transaction tx(&d);
    if (!d.storedName(layout.name).isEmpty()) {
        if (ifExists == IfExists::Fail)
            throw StoreError(Kind::BadLayout, QStringLiteral("The table %1 already exists").arg(layout.name));
        dropTable(layout.name);
    }
    // readLayout() expects these two columns first and in this order.
    QStringList columns{recnoColumn(), deletedColumn()};
    for (const FieldDef& f : layout.fields) columns << fieldColumn(f);
    const QString what = QStringLiteral("Cannot create the table %1").arg(layout.name);
    // dropTable() ran only if there was an old table, so the open reads are reset here in any
    // case.
    d.finishAll();
    d.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(layout.name), columns.join(QStringLiteral(", "))), what);
    for (const TagDef& t : layout.tags) d.execute(createIndexSql(layout.name, t, layout), what);
    d.noteSchemaChange();
    tx.commit();
    // Read back from the catalogue, so the handle shows the structure as the database holds it.
    return table(layout.name);
}

Table TableStore::copyStructure(const Table& source, const QString& name,
                                const std::vector<FieldDef>& extraFields,
                                const std::vector<TagDef>& tags) {
    // A copy, taken before anything is dropped, so `source` may even be the table being replaced.
    // Its tags are not carried over; the new table gets just those passed in.
    TableLayout layout = source.layout();
    layout.name = name;
    layout.fields.insert(layout.fields.end(), extraFields.begin(), extraFields.end());
    layout.tags = tags;
    return createTable(layout, IfExists::Replace);
}

bool TableStore::dropTable(const QString& name) {
    Impl& d = impl(d_);
    d.pendingFills.remove(name.toUpper());
    const QString stored = d.storedName(name);
    if (stored.isEmpty()) return false;
    // Handles are cut off before the table goes, and they stay cut off even if a rollback brings
    // it back: ask table() for a new one then.
    d.forget(stored);
    d.finishAll();
    d.execute(QStringLiteral("DROP TABLE ") + quoted(stored), QStringLiteral("Cannot delete the table %1").arg(stored));
    d.noteSchemaChange();
    return true;
}

std::vector<CatalogueEntry> TableStore::catalogue() const {
    // Qualified, because the member function of the same name hides the one that gives the SQL.
    QSqlQuery q = impl(d_).run(storesql::catalogue(), {}, QStringLiteral("Cannot read the catalogue"));
    std::vector<CatalogueEntry> out;
    while (d_->next(q, "Cannot read", QStringLiteral("the catalogue"))) {
        CatalogueEntry e{q.value(0).toString().toUpper(), q.value(1).toString(), q.value(2).toString()};
        // Indexes are listed under their tag alone: for the table CUSTOMER, "CUSTOMER$NAME"
        // becomes "NAME". Other objects keep their names.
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
    // The depth before this transaction. The outermost has level 0 and begins a real one; the next
    // has level 1, sets the savepoint tarven_sp1 and brings the depth to 2.
    level_ = d_->depth;
    const QString what = QStringLiteral("Cannot start a transaction on %1").arg(QDir::toNativeSeparators(d_->path));
    d_->execute(level_ == 0 ? beginWrite() : QStringLiteral("SAVEPOINT ") + spName(level_), what);
    // Raised only once the statement has succeeded. If it throws, the object was never made, its
    // destructor does not run, and the depth is still right.
    d_->depth = level_ + 1;
}

Transaction::~Transaction() {
    // Without a commit the work is undone. A store closed meanwhile has already rolled everything
    // back.
    if (done_ || !d_->open) return;
    d_->rollback(level_);
}

void Transaction::commit() {
    if (done_) throw StoreError(Kind::Misuse, QStringLiteral("The transaction has already ended"));
    // A deeper level is still open, and committing here would end it behind its owner's back.
    if (d_->depth != level_ + 1)
        throw StoreError(Kind::Misuse, QStringLiteral("A transaction cannot commit while an inner one is open"));
    const QString what = QStringLiteral("Cannot commit to %1").arg(QDir::toNativeSeparators(d_->path));
    d_->execute(level_ == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT ") + spName(level_), what);
    // Set after the statement, so that a failed commit is still rolled back by the destructor.
    done_ = true;
    d_->depth = level_;
    // An inner commit keeps the flag, because the outer transaction can still undo the structure
    // changes.
    if (level_ == 0) d_->schemaChanged = false;
}

// --- ExclusiveUse --------------------------------------------------------------------------

ExclusiveUse::ExclusiveUse(TableStore& store) : d_(&impl(store.d_)) {
    // Misuse throws, but a refusal because others have the database open does not: it leaves `ok_`
    // unset and the reason in `failure_`.
    if (d_->depth > 0)
        throw StoreError(Kind::Misuse, QStringLiteral("Exclusive use cannot begin inside a transaction"));
    if (d_->exclusive)
        throw StoreError(Kind::Misuse, QStringLiteral("The database is already in exclusive use here"));
    const QString shown = QDir::toNativeSeparators(d_->path);
    if (!d_->sidePath.isEmpty()) {
        // Turn our own shared lock exclusive in one step, so that two stores asking at the same
        // instant cannot both give up their open locks: the one refused keeps its shared lock.
        if (!d_->openLock.locked()) d_->takeSharedLock();
        if (!d_->openLock.tryConvert(FileLock::Mode::Exclusive)) {
            failure_ = QStringLiteral("Another workstation has the database %1 open").arg(shown);
            // Should the failed conversion have cost us the shared lock, it is taken again, since
            // the store stays open.
            if (!d_->openLock.locked()) d_->takeSharedLock();
            return;
        }
        lockTaken_ = true;
    }
    // Set before the attempt; release() clears it again when the engine refuses.
    d_->exclusive = true;
    try {
        d_->finishAll();
        // The lock file holds off stores that respect it; this statement then claims the database
        // from the engine itself.
        d_->execute(beginExclusive(), QStringLiteral("Cannot take %1 for exclusive use").arg(shown));
    } catch (const StoreError& e) {
        failure_ = e.message();
        release();
        return;
    }
    // Counts as the outermost level, so a Transaction begun from now on becomes a savepoint inside
    // it.
    d_->depth = 1;
    inTransaction_ = true;
    ok_ = true;
}

ExclusiveUse::~ExclusiveUse() {
    // Undo first and release after, so that nobody else gets in while the rollback is still
    // running.
    if (inTransaction_ && d_->open) d_->rollback(0);
    release();
}

// Ends the transaction but not the exclusive use: the lock is kept until this object is destroyed,
// and work done until then is no longer part of a transaction of this object.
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

// Runs after a refused start and again from the destructor. Clearing `lockTaken_` first makes the
// second call leave the lock alone.
void ExclusiveUse::release() {
    inTransaction_ = false;
    d_->exclusive = false;
    if (lockTaken_) {
        lockTaken_ = false;
        // A closed store must not keep any lock; an open one goes back to the shared lock that it
        // holds for as long as it is open.
        if (!d_->open) {
            d_->openLock.unlock();
        } else if (!d_->openLock.tryConvert(FileLock::Mode::Shared)) {
            // If the step down fails, the lock is given up altogether and a shared one is asked
            // for afresh, with the retries of takeSharedLock().
            d_->openLock.unlock();
            d_->takeSharedLock();
        }
    }
}

}  // namespace tarven
