#pragma once
// The table store's SQLite engine: one file per store, the rollback journal (a data folder may be
// shared over a network), and the "database open" lock as an OS file lock on a side file beside
// the database. Its statements are in platform/TableStoreDialect.h.

#include "platform/FileLock.h"
#include "platform/TableStoreEngine.h"

namespace tarven {

class SqliteEngine final : public StoreEngine {
public:
    QSqlDatabase addConnection(const QString& connection, const QString& file,
                               int busyTimeoutMs) const override;
    QStringList openStatements() const override;
    QStringList workStoreStatements() const override;
    QString cacheSize(bool writing) const override;
    QString checkReadable() const override;
    QString checkIntegrity() const override;

    QString recnoColumn() const override;
    QString deletedColumn() const override;
    QString fieldColumn(const FieldDef& f) const override;
    std::optional<FieldDef> fieldFromColumn(const QString& name, const QString& declaredType) const override;
    QString resultColumn(const QString& name) const override;
    QString indexName(const QString& table, const QString& tag) const override;
    std::optional<TagDef> tagFromIndex(const QString& table, const QString& index,
                                       const QString& definition) const override;

    QString beginWrite() const override;
    QString beginExclusive() const override;
    QString compact() const override;
    QString findTable() const override;
    QString listTables() const override;
    QString tableColumns() const override;
    QString tableIndexes() const override;
    QString catalogue() const override;
    qint64 insertedRecno(const QSqlQuery& insert) const override;
    std::unique_ptr<StoredRows> storedRows(const QSqlDatabase& db, const QString& sql,
                                           const QVariantList& binds, QSqlError& error) const override;
    std::unique_ptr<StoredWrite> storedWrite(const QSqlDatabase& db, const QString& sql,
                                             QSqlError& error) const override;

    StoreError::Kind classify(const QSqlError& e) const override;

    bool lockOpen(const QString& location) override;
    bool lockExclusive() override;
    bool lockShared() override;
    bool openLocked() const override { return lock_.locked(); }
    void unlockOpen() override { lock_.unlock(); }

private:
    FileLock lock_;
    QString location_;
};

}  // namespace tarven
