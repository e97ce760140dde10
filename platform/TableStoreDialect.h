#pragma once
// The SQL text of the table store's SQLite engine (platform/TableStoreSqlite.h): column types,
// the record-number column, locking statements, the catalogue, error codes. Also used by the
// benchmarks' hand-written baselines, to make the same tables.

#include "platform/Layout.h"
#include "platform/TableStore.h"
#include "platform/TableStoreEngine.h"

#include <QSqlError>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarven::storesql {

// A column as a result column of the store's reads.
QString resultColumn(const QString& name);

// Column definitions.
QString recnoColumn();
QString deletedColumn();
QString fieldColumn(const FieldDef& f);  // name, type, NOT NULL, DEFAULT the empty value
// The field a column of the store describes, or nothing when the type is not one of ours.
std::optional<FieldDef> fieldFromColumn(const QString& name, const QString& declaredType);

// Tag indexes: named "<table>$<tag>"; the key is read back from the index's definition.
QString indexName(const QString& table, const QString& tag);
std::optional<TagDef> tagFromIndex(const QString& table, const QString& index, const QString& definition);

// Statements.
// The page cache of a connection: the engine's default while it reads, larger while it writes.
inline constexpr int kReadingCacheKiB = 2000;
inline constexpr int kWritingCacheKiB = 8192;
QStringList openStatements();       // run once after opening a connection
QStringList workStoreStatements();  // then, for the workstation's work store only
QString cacheSize(bool writing);    // sizes the page cache for reading or for a write transaction
QString beginWrite();               // the outermost transaction: takes the write lock at once
QString beginExclusive();           // exclusive use: no other connection reads or writes
QString compact();

// Catalogue queries (one bound parameter where shown).
QString findTable();       // (name) -> stored name
QString listTables();      // -> name, in creation order
QString tableColumns();    // (table) -> name, declared type, in order
QString tableIndexes();    // (table) -> index name, definition
QString catalogue();       // -> type, name, table name, in creation order
QString checkReadable();   // touches the file's header and schema
QString checkIntegrity();  // every page of the file: "ok", or one row per finding

// The kind of failure a driver error stands for.
StoreError::Kind classify(const QSqlError& e);

}  // namespace tarven::storesql
