#include "platform/TableStoreSqlite.h"

#include "platform/TableStoreDialect.h"

#include <QSqlDriver>
#include <QVariant>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif
#include <sqlite3.h>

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
QString SqliteEngine::cacheSize(bool writing) const { return storesql::cacheSize(writing); }
QString SqliteEngine::checkReadable() const { return storesql::checkReadable(); }
QString SqliteEngine::checkIntegrity() const { return storesql::checkIntegrity(); }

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

namespace {

// The engine's C interface, taken from the library the driver loaded (never a second copy of
// the engine: the driver's connection handle is only good with the library that made it).
// Not there (a driver with the engine built in): reads go through the driver.
// clang-format off
struct SqliteApi {
#define TARVEN_SQLITE_FNS(X)                                                                          \
    X(prepare_v2) X(finalize) X(step) X(bind_text16) X(bind_int64)                                \
    X(bind_null) X(column_type) X(column_text) X(column_bytes) X(column_text16) X(column_bytes16)     \
    X(column_blob) X(column_int64) X(column_double) X(errmsg) X(extended_errcode)
#define TARVEN_SQLITE_MEMBER(name) decltype(&sqlite3_##name) name = nullptr;
    TARVEN_SQLITE_FNS(TARVEN_SQLITE_MEMBER)
#undef TARVEN_SQLITE_MEMBER
    bool ok = false;

    static const SqliteApi& get() {
        static const SqliteApi api = [] {
            SqliteApi a;
#if defined(Q_OS_UNIX)
            void* lib = dlopen("libsqlite3.so.0", RTLD_LAZY | RTLD_NOLOAD);
            if (!lib) return a;
            bool all = true;
#define TARVEN_SQLITE_RESOLVE(name)                                                              \
    a.name = reinterpret_cast<decltype(&sqlite3_##name)>(dlsym(lib, "sqlite3_" #name));     \
    all = all && a.name;
            TARVEN_SQLITE_FNS(TARVEN_SQLITE_RESOLVE)
#undef TARVEN_SQLITE_RESOLVE
            a.ok = all;
#endif
            return a;
        }();
        return api;
    }
#undef TARVEN_SQLITE_FNS
};
// clang-format on

class SqliteStoredRows final : public StoreEngine::StoredRows {
public:
    SqliteStoredRows(const SqliteApi& api, sqlite3* db, sqlite3_stmt* stmt)
        : api_(api), db_(db), stmt_(stmt) {}
    ~SqliteStoredRows() override { api_.finalize(stmt_); }

    bool next(QSqlError& error) override {
        const int rc = api_.step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) error = errorOf(api_, db_, QStringLiteral("Unable to fetch row"));
        return false;
    }
    Type type(int column) const override {
        switch (api_.column_type(stmt_, column)) {
        case SQLITE_TEXT: return Type::Text;
        case SQLITE_INTEGER: return Type::Integer;
        case SQLITE_BLOB: return Type::Bytes;
        default: return Type::Other;
        }
    }
    // The bytes first, then their length, as the engine asks.
    QByteArrayView utf8(int column) const override {
        const unsigned char* p = api_.column_text(stmt_, column);
        return QByteArrayView(reinterpret_cast<const char*>(p), api_.column_bytes(stmt_, column));
    }
    QByteArrayView bytes(int column) const override {
        const void* p = api_.column_blob(stmt_, column);
        return QByteArrayView(static_cast<const char*>(p), api_.column_bytes(stmt_, column));
    }
    QStringView text(int column) const override {
        const void* p = api_.column_text16(stmt_, column);
        return QStringView(static_cast<const QChar*>(p),
                           api_.column_bytes16(stmt_, column) / qsizetype(sizeof(QChar)));
    }
    qint64 integer(int column) const override { return api_.column_int64(stmt_, column); }
    QVariant value(int column) const override {
        switch (api_.column_type(stmt_, column)) {
        case SQLITE_INTEGER: return qlonglong(api_.column_int64(stmt_, column));
        case SQLITE_FLOAT: return api_.column_double(stmt_, column);
        case SQLITE_BLOB: return bytes(column).toByteArray();
        case SQLITE_NULL: return QVariant();
        default: return text(column).toString();
        }
    }

    static QSqlError errorOf(const SqliteApi& api, sqlite3* db, const QString& what) {
        return QSqlError(what, QString::fromUtf8(api.errmsg(db)), QSqlError::StatementError,
                         QString::number(api.extended_errcode(db)));
    }

private:
    const SqliteApi& api_;
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

}  // namespace

std::unique_ptr<StoreEngine::StoredRows> SqliteEngine::storedRows(const QSqlDatabase& db, const QString& sql,
                                                                  const QVariantList& binds,
                                                                  QSqlError& error) const {
    const SqliteApi& api = SqliteApi::get();
    if (!api.ok || !db.driver()) return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
    sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
    if (!h) return nullptr;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (api.prepare_v2(h, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        error = SqliteStoredRows::errorOf(api, h, QStringLiteral("Unable to execute statement"));
        return nullptr;
    }
    auto rows = std::make_unique<SqliteStoredRows>(api, h, stmt);
    // Bound as the driver binds them: text as UTF-16, a null text as NULL; integers.
    for (int i = 0; i < int(binds.size()); ++i) {
        const QVariant& v = binds[i];
        int rc = SQLITE_OK;
        if (v.typeId() == QMetaType::QString) {
            const QString* t = static_cast<const QString*>(v.constData());
            rc = t->isNull() ? api.bind_null(stmt, i + 1)
                             : api.bind_text16(stmt, i + 1, t->utf16(),
                                               int(t->size() * qsizetype(sizeof(QChar))), SQLITE_TRANSIENT);
        } else {
            rc = api.bind_int64(stmt, i + 1, v.toLongLong());
        }
        if (rc != SQLITE_OK) {
            error = SqliteStoredRows::errorOf(api, h, QStringLiteral("Unable to bind parameters"));
            return nullptr;
        }
    }
    return rows;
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
