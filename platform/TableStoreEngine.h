#pragma once
// The storage engine under the table store: everything the store says or reads that is
// particular to one database engine (driver and connection options, column types, the
// record-number column, the transaction and exclusive-use statements, the catalogue, the record
// number of an insert, error codes, and the "database open" lock). The rest of the store's SQL is
// plain and portable. SqliteEngine (platform/TableStoreSqlite.h) is the program's one engine.
// Used by the table store's own files, and by tests for the failure injection below.

#include "platform/Layout.h"
#include "platform/TableStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tarven {

// The names and quoting every engine shares: plain SQL.
namespace storesql {
inline const QString kRecno = QStringLiteral("_RECNO");
inline const QString kDeleted = QStringLiteral("_DELETED");
inline QString quoted(const QString& name) { return u'"' + name + u'"'; }
}  // namespace storesql

class StoreEngine {
public:
    virtual ~StoreEngine() = default;

    // The engine of a new store: one object per store, holding that store's open lock.
    static std::unique_ptr<StoreEngine> make();

    // --- connection ---
    // Adds the named connection on `file`, ready to open. Throws StoreError(CannotOpen) when
    // the engine's driver is missing.
    virtual QSqlDatabase addConnection(const QString& connection, const QString& file,
                                       int busyTimeoutMs) const = 0;
    virtual QStringList openStatements() const = 0;       // run once after opening a connection
    virtual QStringList workStoreStatements() const = 0;  // then, for a work store only
    // Sizes the connection's page cache for a write transaction, or back for reading.
    virtual QString cacheSize(bool writing) const = 0;
    virtual QString checkReadable() const = 0;  // touches the file's header and catalogue
    // Checks the pages of the whole file: one row "ok", or one row per finding.
    virtual QString checkIntegrity() const = 0;

    // --- tables and tags ---
    virtual QString recnoColumn() const = 0;  // the column definitions
    virtual QString deletedColumn() const = 0;
    virtual QString fieldColumn(const FieldDef& f) const = 0;  // name, type, NOT NULL, DEFAULT empty
    // The field a column of the store describes, or nothing when the type is not one of ours.
    virtual std::optional<FieldDef> fieldFromColumn(const QString& name,
                                                    const QString& declaredType) const = 0;
    // A column as a result column of the store's reads.
    virtual QString resultColumn(const QString& name) const = 0;
    virtual QString indexName(const QString& table, const QString& tag) const = 0;
    // The tag an index of `table` stands for, from the index's name and definition.
    virtual std::optional<TagDef> tagFromIndex(const QString& table, const QString& index,
                                               const QString& definition) const = 0;

    // --- statements ---
    virtual QString beginWrite() const = 0;      // the outermost transaction: the write lock at once
    virtual QString beginExclusive() const = 0;  // exclusive use: no other connection reads or writes
    virtual QString compact() const = 0;
    // Catalogue queries (one bound parameter where shown).
    virtual QString findTable() const = 0;     // (name) -> stored name
    virtual QString listTables() const = 0;    // -> name, in creation order
    virtual QString tableColumns() const = 0;  // (table) -> name, declared type, in order
    virtual QString tableIndexes() const = 0;  // (table) -> index name, definition
    virtual QString catalogue() const = 0;     // -> type, name, table name, in creation order
    // The record number of the record an insert just made.
    virtual qint64 insertedRecno(const QSqlQuery& insert) const = 0;

    // --- reading stored values past the driver ---
    // The rows of a read of the store's (`sql`, with ? parameters bound to `binds` in order) on
    // the connection `db`, stepped on a statement of the engine's own, each column in its stored
    // form. Valid while the connection is open.
    class StoredRows {
    public:
        enum class Type { Text, Integer, Bytes, Other };
        virtual ~StoredRows() = default;
        // The next row; false at the end, or on a failure with `error` set.
        virtual bool next(QSqlError& error) = 0;
        virtual Type type(int column) const = 0;
        virtual QByteArrayView utf8(int column) const = 0;   // Text: UTF-8
        virtual QByteArrayView bytes(int column) const = 0;  // Bytes
        virtual QStringView text(int column) const = 0;      // Text: as the driver reads it
        virtual qint64 integer(int column) const = 0;
        virtual QVariant value(int column) const = 0;  // any type: as the driver gives it
    };
    // Nothing when the engine cannot read past the driver: the caller reads through it. A
    // failure to prepare comes back in `error`.
    virtual std::unique_ptr<StoredRows> storedRows(const QSqlDatabase& db, const QString& sql,
                                                   const QVariantList& binds, QSqlError& error) const;

    // --- writing stored values past the driver ---
    // A write of the store's (`sql`, with ? parameters numbered from 0 here) prepared on a
    // statement of the engine's own, its values bound in the form the engine stores them: text
    // as UTF-8, which the engine keeps as it is given, where the driver binds UTF-16 that the
    // engine translates value by value. A statement is bound afresh before each run() and
    // reset by it, so that it holds no lock between runs. Valid while the connection is open.
    class StoredWrite {
    public:
        virtual ~StoredWrite() = default;
        // Text followed by `blanks` blanks, stored exactly as the driver stores that QString.
        virtual void bindText(int i, QStringView text, qsizetype blanks = 0) = 0;
        virtual void bindUtf8(int i, QByteArrayView utf8) = 0;  // text given as UTF-8
        virtual void bindInteger(int i, qint64 v) = 0;
        virtual void bindBytes(int i, QByteArrayView bytes) = 0;  // an empty view: a blob of none
        // Runs the statement; false on a failure (a bind's included), with `error` set.
        virtual bool run(QSqlError& error) = 0;
        virtual qint64 changes() const = 0;  // records the last run changed
        virtual qint64 insertedRowid() const = 0;
    };
    // Nothing when the engine cannot write past the driver: the caller writes through it. A
    // failure to prepare comes back in `error`.
    virtual std::unique_ptr<StoredWrite> storedWrite(const QSqlDatabase& db, const QString& sql,
                                                     QSqlError& error) const;

    // --- errors ---
    // The kind of failure a driver error stands for.
    virtual StoreError::Kind classify(const QSqlError& e) const = 0;

    // --- the "database open" lock ---
    // Held shared for as long as a store has the database open; turned exclusive in place for
    // exclusive use, so that a store that is refused keeps its shared lock. None of these waits.
    virtual bool lockOpen(const QString& location) = 0;  // takes it shared
    virtual bool lockExclusive() = 0;                    // shared -> exclusive
    virtual bool lockShared() = 0;                       // exclusive -> shared
    virtual bool openLocked() const = 0;
    virtual void unlockOpen() = 0;

    // --- failure injection, for tests only ---
    // Appends to `table` of the store on `file` fail, in every store of the process opened on
    // that file, with `message` as the engine's own failure text, until cleared.
    static void injectAppendFailure(const QString& file, const QString& table, const QString& message);
    // The open lock on `location` cannot be taken (shared) again once given up or converted.
    static void injectOpenLockFailure(const QString& location);
    // Reads of the records of `table` (seeks, scans, pages, a record by number; not counts) of
    // the store on `file` fail the same way, until cleared.
    static void injectReadFailure(const QString& file, const QString& table, const QString& message);
    static void clearInjectedFailures();
    // The message of an injected failure of an append, if any.
    static std::optional<QString> injectedAppendFailure(const QString& file, const QString& table);
    // The message of an injected failure of a read, if any.
    static std::optional<QString> injectedReadFailure(const QString& file, const QString& table);

protected:
    static bool openLockRefused(const QString& location);
};

}  // namespace tarven
