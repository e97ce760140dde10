#include "platform/TableStoreSqlite.h"

#include "platform/TableStoreDialect.h"

#include <QVariant>

namespace tarven {

// The program's one engine.
std::unique_ptr<StoreEngine> StoreEngine::make() { return std::make_unique<SqliteEngine>(); }

QSqlDatabase SqliteEngine::addConnection(const QString& connection, const QString& file,
                                         int busyTimeoutMs) const {
    const QString driver = QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw StoreError(StoreError::Kind::CannotOpen,
                         QStringLiteral("The SQLite driver of Qt SQL is missing"));
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    return db;
}

QStringList SqliteEngine::openStatements() const { return storesql::openStatements(); }
QString SqliteEngine::checkReadable() const { return storesql::checkReadable(); }

QString SqliteEngine::recnoColumn() const { return storesql::recnoColumn(); }
QString SqliteEngine::deletedColumn() const { return storesql::deletedColumn(); }
QString SqliteEngine::fieldColumn(const FieldDef& f) const { return storesql::fieldColumn(f); }
std::optional<FieldDef> SqliteEngine::fieldFromColumn(const QString& name,
                                                      const QString& declaredType) const {
    return storesql::fieldFromColumn(name, declaredType);
}
QString SqliteEngine::resultColumn(const QString& name) const { return storesql::resultColumn(name); }
QString SqliteEngine::indexName(const QString& table, const QString& tag) const {
    return storesql::indexName(table, tag);
}
std::optional<TagDef> SqliteEngine::tagFromIndex(const QString& table, const QString& index,
                                                 const QString& definition) const {
    return storesql::tagFromIndex(table, index, definition);
}

QString SqliteEngine::beginWrite() const { return storesql::beginWrite(); }
QString SqliteEngine::beginExclusive() const { return storesql::beginExclusive(); }
QString SqliteEngine::compact() const { return storesql::compact(); }
QString SqliteEngine::findTable() const { return storesql::findTable(); }
QString SqliteEngine::listTables() const { return storesql::listTables(); }
QString SqliteEngine::tableColumns() const { return storesql::tableColumns(); }
QString SqliteEngine::tableIndexes() const { return storesql::tableIndexes(); }
QString SqliteEngine::catalogue() const { return storesql::catalogue(); }

// The record-number column is the table's rowid, which the driver reads back after an insert.
qint64 SqliteEngine::insertedRecno(const QSqlQuery& insert) const {
    return insert.lastInsertId().toLongLong();
}

StoreError::Kind SqliteEngine::classify(const QSqlError& e) const { return storesql::classify(e); }

bool SqliteEngine::lockOpen(const QString& location) {
    if (lock_.locked()) return true;
    if (openLockRefused(location)) return false;
    location_ = location;
    return lock_.tryLock(location, FileLock::Mode::Shared);
}

bool SqliteEngine::lockExclusive() { return lock_.tryConvert(FileLock::Mode::Exclusive); }

bool SqliteEngine::lockShared() {
    if (openLockRefused(location_)) {
        lock_.unlock();
        return false;
    }
    return lock_.tryConvert(FileLock::Mode::Shared);
}

}  // namespace tarven
