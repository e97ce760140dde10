/*
 * Carries out the store's engine interface on SQLite. Statement texts, names and error classes
 * come from the storesql functions, and connections come from Qt's SQLite driver. Beside the
 * driver there is a direct path: storedRows() and storedWrite() both go through prepareOn(), which
 * prepares a statement on the driver's own connection handle, and return an object that owns the
 * statement. Without that path they return null and leave the error alone, so a caller can fall
 * back to the driver, as Table::scanStored() does. The lock methods at the end keep one file lock
 * that moves between shared and exclusive.
 */
#include "platform/TableStoreSqlite.h"

#include "platform/TableStoreDialect.h"

#include <QSqlDriver>
#include <QVariant>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif
#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace tarven {

// The program's one engine.
std::unique_ptr<StoreEngine> StoreEngine::make() { return std::make_unique<SqliteEngine>(); }

// Registers and sets up the connection under its name but does not open it; opening is left to the
// caller.
QSqlDatabase SqliteEngine::addConnection(const QString& connection, const QString& file,
                                         int busyTimeoutMs) const {
    const QString driver = QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw StoreError(StoreError::Kind::CannotOpen,
                         QStringLiteral("The SQLite driver of Qt SQL is missing"));
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection);
    db.setDatabaseName(file);
    // Qt reads connect options when the connection opens, so they must be set before that. With
    // busyTimeoutMs 5000 the option reads QSQLITE_BUSY_TIMEOUT=5000.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    return db;
}

QStringList SqliteEngine::openStatements() const { return storesql::openStatements(); }
QStringList SqliteEngine::workStoreStatements() const { return storesql::workStoreStatements(); }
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
// The one list of engine functions used here. It is expanded twice, once to declare a pointer
// member for each name and once to look each up, so a function called through the struct must be
// added here.
#define TARVEN_SQLITE_FNS(X)                                                                          \
    X(prepare_v2) X(finalize) X(step) X(reset) X(bind_text16) X(bind_text) X(bind_blob)           \
    X(bind_int64) X(bind_null) X(bind_parameter_count) X(column_type) X(column_text) X(column_bytes)  \
    X(column_text16) X(column_bytes16) X(column_blob) X(column_int64) X(column_double) X(errmsg)      \
    X(extended_errcode) X(changes) X(last_insert_rowid)
// decltype takes the signature from sqlite3.h without calling or linking the function: step
// becomes a pointer of the type of sqlite3_step.
#define TARVEN_SQLITE_MEMBER(name) decltype(&sqlite3_##name) name = nullptr;
    TARVEN_SQLITE_FNS(TARVEN_SQLITE_MEMBER)
#undef TARVEN_SQLITE_MEMBER
    bool ok = false;

    // The lookup runs once, at the first call, and its outcome stays for the life of the process,
    // a failed one too. The first call must therefore come after the driver has loaded its
    // library.
    static const SqliteApi& get() {
        static const SqliteApi api = [] {
            SqliteApi a;
#if defined(Q_OS_UNIX)
            // RTLD_NOLOAD gives a handle only if the library is already in the process and never
            // loads it. The handle is not closed, so the library stays loaded as long as the
            // pointers are in use.
            void* lib = dlopen("libsqlite3.so.0", RTLD_LAZY | RTLD_NOLOAD);
            if (!lib) return a;
            bool all = true;
#define TARVEN_SQLITE_RESOLVE(name)                                                              \
    a.name = reinterpret_cast<decltype(&sqlite3_##name)>(dlsym(lib, "sqlite3_" #name));     \
    all = all && a.name;
            // One missing symbol leaves ok false and so turns off the whole direct path; no caller
            // has to test single pointers.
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
    // Takes over the statement, which the destructor finalizes. The connection is only borrowed,
    // so this object must be gone before the connection closes.
    SqliteStoredRows(const SqliteApi& api, sqlite3* db, sqlite3_stmt* stmt)
        : api_(api), db_(db), stmt_(stmt) {}
    ~SqliteStoredRows() override { api_.finalize(stmt_); }

    // False means either the end or a failure, and only a failure writes to `error`. Stop at the
    // first false: stepping a finished statement again would start it over.
    bool next(QSqlError& error) override {
        const int rc = api_.step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) error = errorOf(api_, db_, QStringLiteral("Unable to fetch row"));
        return false;
    }
    // Ask for the type before reading the column: a read as text may convert the value in place,
    // and the type reported afterwards is undefined. Floats and NULL both come out as Other.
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
        // The view points into the engine's memory. It ends with the next step, with finalizing,
        // or when the same column is read in another encoding, so copy what must last longer.
        const unsigned char* p = api_.column_text(stmt_, column);
        return QByteArrayView(reinterpret_cast<const char*>(p), api_.column_bytes(stmt_, column));
    }
    QByteArrayView bytes(int column) const override {
        const void* p = api_.column_blob(stmt_, column);
        return QByteArrayView(static_cast<const char*>(p), api_.column_bytes(stmt_, column));
    }
    // The engine counts bytes, not characters, hence the division: 10 bytes make a view of 5
    // QChars.
    QStringView text(int column) const override {
        const void* p = api_.column_text16(stmt_, column);
        return QStringView(static_cast<const QChar*>(p),
                           api_.column_bytes16(stmt_, column) / qsizetype(sizeof(QChar)));
    }
    qint64 integer(int column) const override { return api_.column_int64(stmt_, column); }
    // Unlike the views, the result owns its data: blobs and text are copied out, so it may outlive
    // the row.
    QVariant value(int column) const override {
        switch (api_.column_type(stmt_, column)) {
        case SQLITE_INTEGER: return qlonglong(api_.column_int64(stmt_, column));
        case SQLITE_FLOAT: return api_.column_double(stmt_, column);
        case SQLITE_BLOB: return bytes(column).toByteArray();
        case SQLITE_NULL: return QVariant();
        default: return text(column).toString();
        }
    }

    // Call this straight after the failing call, since the connection holds only its latest error.
    // The extended code travels as decimal text: a broken unique constraint, 2067, becomes "2067".
    static QSqlError errorOf(const SqliteApi& api, sqlite3* db, const QString& what) {
        return QSqlError(what, QString::fromUtf8(api.errmsg(db)), QSqlError::StatementError,
                         QString::number(api.extended_errcode(db)));
    }

private:
    const SqliteApi& api_;
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// The text the engine stores for a QString bound as UTF-16 followed by `blanks` blanks, as
// UTF-8 in `out` (its first `length` bytes). False for a text holding a surrogate: the engine
// translates those its own way, so such a text is bound as UTF-16 as the driver binds it.
bool utf8Of(QStringView text, qsizetype blanks, std::vector<char>& out, qsizetype& length) {
    // A UTF-16 unit outside the surrogates takes at most 3 bytes. "ab" with 3 blanks asks for 2 *
    // 3 + 3 + 1 = 10 bytes and uses 5. The buffer only grows, so later rows reuse it.
    const size_t need = size_t(text.size()) * 3 + size_t(blanks) + 1;  // never a null pointer
    if (out.size() < need) out.resize(need);
    char* p = out.data();
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        // One, two or three bytes by size: U+00E9 gives C3 A9, U+20AC gives E2 82 AC.
        if (c < 0x80) {
            *p++ = char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xE000) {
            // Bytes already written stay in `out` and `length` is not set, so the caller must
            // ignore both.
            return false;
        } else {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    std::memset(p, ' ', size_t(blanks));
    length = qsizetype(p - out.data()) + blanks;
    return true;
}

// A statement meant to be run many times: bind the parameters, call run(), then bind again.
// Parameters count from 0 here and from 1 in the engine, hence the i + 1. A failed bind is only
// noted and is reported by the next run().
class SqliteStoredWrite final : public StoreEngine::StoredWrite {
public:
    SqliteStoredWrite(const SqliteApi& api, sqlite3* db, sqlite3_stmt* stmt)
        : api_(api), db_(db), stmt_(stmt), buffers_(size_t(api.bind_parameter_count(stmt))) {}
    // The body runs before the members are destroyed, so the statement is gone before the buffers
    // it points into.
    ~SqliteStoredWrite() override { api_.finalize(stmt_); }

    // Text is bound from a buffer of the parameter's own, kept until the next bind of it.
    void bindText(int i, QStringView text, qsizetype blanks) override {
        if (!inRange(i)) return;
        std::vector<char>& b = buffers_[size_t(i)];
        qsizetype n = 0;
        if (utf8Of(text, blanks, b, n)) {
            // SQLITE_STATIC means the engine keeps the pointer and makes no copy. That holds
            // because each parameter has its own buffer, which is rewritten only when that
            // parameter is bound again.
            check(api_.bind_text(stmt_, i + 1, b.data(), int(n), SQLITE_STATIC));
            return;
        }
        // `wide` ends with this call, so SQLITE_TRANSIENT makes the engine take a copy. The length
        // is in bytes: 4 units are passed as 8.
        const QString wide = text.toString() + QString(blanks, u' ');
        check(api_.bind_text16(stmt_, i + 1, wide.utf16(), int(wide.size() * qsizetype(sizeof(QChar))),
                               SQLITE_TRANSIENT));
    }
    void bindUtf8(int i, QByteArrayView utf8) override {
        if (!inRange(i)) return;
        std::vector<char>& b = buffers_[size_t(i)];
        // The spare byte keeps data() from being null, so an empty text is stored as empty and not
        // as NULL.
        if (b.size() < size_t(utf8.size()) + 1) b.resize(size_t(utf8.size()) + 1);
        if (!utf8.isEmpty()) std::memcpy(b.data(), utf8.data(), size_t(utf8.size()));
        check(api_.bind_text(stmt_, i + 1, b.data(), int(utf8.size()), SQLITE_STATIC));
    }
    void bindInteger(int i, qint64 v) override {
        if (inRange(i)) check(api_.bind_int64(stmt_, i + 1, v));
    }
    void bindBytes(int i, QByteArrayView bytes) override {
        if (!inRange(i)) return;
        // Never a null pointer: the engine would store NULL instead of a blob of no bytes.
        const char* p = bytes.data() ? bytes.data() : "";
        // The engine copies the bytes here, so the caller's data need not last until run().
        check(api_.bind_blob(stmt_, i + 1, p, int(bytes.size()), SQLITE_TRANSIENT));
    }
    // After a failed bind the statement is not stepped, and the note is cleared so that the next
    // round starts afresh. Read changes() and insertedRowid() only after a run that returned true.
    bool run(QSqlError& error) override {
        if (failed_) {
            failed_ = false;
            error = SqliteStoredRows::errorOf(api_, db_, QStringLiteral("Unable to bind parameters"));
            return false;
        }
        const int rc = api_.step(stmt_);
        const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
        if (!ok) error = SqliteStoredRows::errorOf(api_, db_, QStringLiteral("Unable to fetch row"));
        // Both numbers belong to the connection, not the statement, so they are kept at once,
        // before another statement can change them.
        changes_ = ok ? api_.changes(db_) : 0;
        rowid_ = ok ? api_.last_insert_rowid(db_) : 0;
        // Makes the statement ready for new binds. Reset keeps the bound values, so a parameter
        // not bound again goes into the next run with its old one.
        api_.reset(stmt_);
        return ok;
    }
    qint64 changes() const override { return changes_; }
    qint64 insertedRowid() const override { return rowid_; }

private:
    bool inRange(int i) {
        if (i >= 0 && size_t(i) < buffers_.size()) return true;
        failed_ = true;
        return false;
    }
    // The flag sticks: a later bind that succeeds does not hide an earlier failure.
    void check(int rc) { failed_ = failed_ || rc != SQLITE_OK; }

    const SqliteApi& api_;
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    std::vector<std::vector<char>> buffers_;
    bool failed_ = false;
    qint64 changes_ = 0;
    qint64 rowid_ = 0;
};

// A statement of the engine's own on the driver's connection: nothing when the connection is
// not the engine's or its C interface is not at hand (then no error), or when it fails to
// prepare (then `error` says why).
struct Prepared {
    // The connection is borrowed, but whoever receives `stmt` must finalize it; both callers hand
    // it to an object that does.
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
};
Prepared prepareOn(const SqliteApi& api, const QSqlDatabase& db, const QString& sql, QSqlError& error) {
    if (!api.ok || !db.driver()) return {};
    const QVariant handle = db.driver()->handle();
    // The driver wraps its handle in a QVariant, and the type name is what tells an SQLite
    // connection from another before the cast.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return {};
    // The variant holds the pointer itself, so constData() is the address of a sqlite3* and is
    // read through once.
    sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
    if (!h) return {};
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (api.prepare_v2(h, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        error = SqliteStoredRows::errorOf(api, h, QStringLiteral("Unable to execute statement"));
        return {};
    }
    // Blank SQL prepares without error to a null statement, which callers treat like a path not at
    // hand.
    return {h, stmt};
}

}  // namespace

std::unique_ptr<StoreEngine::StoredWrite> SqliteEngine::storedWrite(const QSqlDatabase& db,
                                                                    const QString& sql,
                                                                    QSqlError& error) const {
    const SqliteApi& api = SqliteApi::get();
    const Prepared p = prepareOn(api, db, sql, error);
    if (!p.stmt) return nullptr;
    return std::make_unique<SqliteStoredWrite>(api, p.db, p.stmt);
}

std::unique_ptr<StoreEngine::StoredRows> SqliteEngine::storedRows(const QSqlDatabase& db, const QString& sql,
                                                                  const QVariantList& binds,
                                                                  QSqlError& error) const {
    const SqliteApi& api = SqliteApi::get();
    const Prepared p = prepareOn(api, db, sql, error);
    if (!p.stmt) return nullptr;
    sqlite3* h = p.db;
    sqlite3_stmt* stmt = p.stmt;
    // The object owns the statement before anything is bound, so the early return below finalizes
    // it too.
    auto rows = std::make_unique<SqliteStoredRows>(api, h, stmt);
    // Bound as the driver binds them: text as UTF-16, a null text as NULL; integers.
    for (int i = 0; i < int(binds.size()); ++i) {
        const QVariant& v = binds[i];
        int rc = SQLITE_OK;
        if (v.typeId() == QMetaType::QString) {
            const QString* t = static_cast<const QString*>(v.constData());
            // A null text and an empty one differ: a comparison with NULL holds for no row, while
            // an empty text compares as a text of no characters.
            rc = t->isNull() ? api.bind_null(stmt, i + 1)
                             : api.bind_text16(stmt, i + 1, t->utf16(),
                                               int(t->size() * qsizetype(sizeof(QChar))), SQLITE_TRANSIENT);
        } else {
            // Whatever is not a QString goes through toLongLong(), so `binds` should hold only
            // texts and integers.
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
    // With a lock already held the answer is true whatever `location` says, and the remembered
    // location stays.
    if (lock_.locked()) return true;
    if (openLockRefused(location)) return false;
    // Kept for lockShared(), which must ask about the same place again.
    location_ = location;
    return lock_.tryLock(location, FileLock::Mode::Shared);
}

bool SqliteEngine::lockExclusive() { return lock_.tryConvert(FileLock::Mode::Exclusive); }

// The refusal is asked anew before going back to shared. If refused, the lock is given up
// altogether instead of converted, so false here can mean that no lock is held.
bool SqliteEngine::lockShared() {
    if (openLockRefused(location_)) {
        lock_.unlock();
        return false;
    }
    return lock_.tryConvert(FileLock::Mode::Shared);
}

}  // namespace tarven
