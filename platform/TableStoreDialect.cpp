#include "platform/TableStoreDialect.h"

#include <QRegularExpression>

namespace tarven::storesql {

// Written as the no-op expression +"NAME": the value is the column's, but the driver then
// does not look up the column's declared type and table for every statement it runs, which
// would otherwise cost a seek more than the engine's own work.
QString resultColumn(const QString& name) { return u'+' + quoted(name); }

QString recnoColumn() { return quoted(kRecno) + QStringLiteral(" INTEGER PRIMARY KEY"); }

QString deletedColumn() { return quoted(kDeleted) + QStringLiteral(" BOOLEAN NOT NULL DEFAULT 0"); }

// Declared types are chosen for their SQLite affinity: CHARACTER and DATECHAR store text as
// given (a date must never become a number), BOOLEAN keeps 0/1, CLOB text, BLOB bytes.
QString fieldColumn(const FieldDef& f) {
    QString type;
    QString empty;
    switch (f.type) {
    case FieldType::Character:
        type = QStringLiteral("CHARACTER(%1)").arg(f.width);
        empty = u'\'' + QString(f.width, u' ') + u'\'';
        break;
    case FieldType::Date:
        type = QStringLiteral("DATECHAR(8)");
        empty = QStringLiteral("'        '");
        break;
    case FieldType::Logical:
        type = QStringLiteral("BOOLEAN");
        empty = QStringLiteral("0");
        break;
    case FieldType::Memo:
        type = QStringLiteral("CLOB");
        empty = QStringLiteral("''");
        break;
    case FieldType::Picture:
        type = QStringLiteral("BLOB");
        empty = QStringLiteral("X''");
        break;
    }
    return quoted(f.name) + u' ' + type + QStringLiteral(" NOT NULL DEFAULT ") + empty;
}

std::optional<FieldDef> fieldFromColumn(const QString& name, const QString& declaredType) {
    const QString t = declaredType.trimmed().toUpper();
    static const QRegularExpression character(QStringLiteral("^CHARACTER\\((\\d+)\\)$"));
    if (const auto m = character.match(t); m.hasMatch())
        return FieldDef{name, FieldType::Character, m.captured(1).toInt()};
    if (t == QStringLiteral("DATECHAR(8)")) return FieldDef{name, FieldType::Date, 8};
    if (t == QStringLiteral("BOOLEAN")) return FieldDef{name, FieldType::Logical, 1};
    if (t == QStringLiteral("CLOB")) return FieldDef{name, FieldType::Memo, 0};
    if (t == QStringLiteral("BLOB")) return FieldDef{name, FieldType::Picture, 0};
    return std::nullopt;
}

QString indexName(const QString& table, const QString& tag) { return table + u'$' + tag; }

std::optional<TagDef> tagFromIndex(const QString& table, const QString& index, const QString& definition) {
    const QString prefix = table + u'$';
    if (!index.startsWith(prefix, Qt::CaseInsensitive)) return std::nullopt;
    // The store writes: CREATE INDEX "<index>" ON "<table>" ("F1" || "F2"..., "_RECNO", "_DELETED");
    // earlier versions wrote the key alone. The key is what comes before the first comma (field
    // names are plain identifiers).
    const qsizetype open = definition.indexOf(u'(');
    qsizetype close = definition.lastIndexOf(u')');
    if (open < 0 || close <= open) return std::nullopt;
    if (const qsizetype comma = definition.indexOf(u',', open); comma > open && comma < close) close = comma;
    TagDef tag;
    tag.name = index.mid(prefix.size());
    const QStringList parts = definition.mid(open + 1, close - open - 1).split(QStringLiteral("||"));
    for (QString p : parts) {
        p = p.trimmed();
        if (p.size() < 3 || !p.startsWith(u'"') || !p.endsWith(u'"')) return std::nullopt;
        tag.fields << p.mid(1, p.size() - 2);
    }
    return tag;
}

// A data folder shared over a network needs the rollback journal (WAL needs shared memory).
QStringList openStatements() { return {QStringLiteral("PRAGMA journal_mode=DELETE"), cacheSize(false)}; }

// The work store holds copies that are made again each time a screen prepares them, on the
// workstation's own disk: its commits need not wait for the disk to confirm every write (four
// flushes a refill, most of the time it takes on a busy disk). The journal stays, so a program
// that ends half-way through a refill still leaves a whole file behind.
QStringList workStoreStatements() { return {QStringLiteral("PRAGMA synchronous=OFF")}; }

// A write transaction (a receive, a pack, a reindex) gets a page cache sized for bulk work: with
// the engine's default of 2 MB, appending to a large table's indexes reads the same index pages
// from the file again and again (a receive of 100,000 inspections took ~1.4x as long). 8 MB buys
// most of what 32 MB does, and a receive holds the whole cache in memory on top of its own.
// Reads, a table scan for a package among them, go through each page once and do as well with
// the default, so the connection gives the memory back when the transaction ends. It is memory of
// the connection only; durability and locking stay as they are.
QString cacheSize(bool writing) {
    return QStringLiteral("PRAGMA cache_size=-%1").arg(writing ? kWritingCacheKiB : kReadingCacheKiB);
}

QString beginWrite() { return QStringLiteral("BEGIN IMMEDIATE"); }
QString beginExclusive() { return QStringLiteral("BEGIN EXCLUSIVE"); }
QString compact() { return QStringLiteral("VACUUM"); }

QString findTable() {
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
}

QString listTables() {
    return QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\' ORDER BY rowid");
}

QString tableColumns() { return QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"); }

QString tableIndexes() {
    return QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? COLLATE NOCASE "
        "AND sql IS NOT NULL ORDER BY rowid");
}

QString catalogue() {
    return QStringLiteral(
        "SELECT type, name, tbl_name FROM sqlite_master WHERE type IN ('table', 'index') "
        "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
}

QString checkReadable() { return QStringLiteral("SELECT COUNT(*) FROM sqlite_master"); }
// The b-trees, their pages and records; not whether each index agrees with its table, which
// reindexing rebuilds anyway (and which would cost a sort of every index).
QString checkIntegrity() { return QStringLiteral("PRAGMA quick_check(5)"); }

StoreError::Kind classify(const QSqlError& e) {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok) & 0xff;  // primary result code
    if (!ok) return StoreError::Kind::Failed;
    switch (code) {
    case 5:  // SQLITE_BUSY
    case 6:  // SQLITE_LOCKED
        return StoreError::Kind::Busy;
    case 11:  // SQLITE_CORRUPT
    case 26:  // SQLITE_NOTADB
        return StoreError::Kind::Damaged;
    case 14:  // SQLITE_CANTOPEN
        return StoreError::Kind::CannotOpen;
    default: return StoreError::Kind::Failed;
    }
}

}  // namespace tarven::storesql
