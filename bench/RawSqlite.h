#pragma once
// Raw SQLite for the benchmarks that measure the table store beside it: the same libsqlite3
// that Qt's driver uses, loaded at run time, and a small connection over it that runs with the
// store's own settings: the open flags of the driver, the busy timeout, the statements the store
// runs on opening (journal mode, reading cache) and the larger page cache the store gives a write
// transaction, taken as a transaction begins and given back when it ends.

#include "platform/TableStoreDialect.h"

#include <QLibrary>
#include <QString>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace tarven::bench {

struct Sqlite {
    decltype(&sqlite3_open_v2) open_v2 = nullptr;
    decltype(&sqlite3_close) close = nullptr;
    decltype(&sqlite3_exec) exec = nullptr;
    decltype(&sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_reset) reset = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_bind_text16) bind_text16 = nullptr;
    decltype(&sqlite3_bind_int) bind_int = nullptr;
    decltype(&sqlite3_bind_int64) bind_int64 = nullptr;
    decltype(&sqlite3_column_text16) column_text16 = nullptr;
    decltype(&sqlite3_column_bytes16) column_bytes16 = nullptr;
    decltype(&sqlite3_column_int64) column_int64 = nullptr;
    decltype(&sqlite3_busy_timeout) busy_timeout = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_changes) changes = nullptr;
    decltype(&sqlite3_last_insert_rowid) last_insert_rowid = nullptr;

    static Sqlite& get() {
        static Sqlite api = [] {
            Sqlite a;
            static QLibrary lib(QStringLiteral("sqlite3"), 0);
            if (!lib.load()) {
                std::fprintf(stderr, "cannot load SQLite: %s\n", qUtf8Printable(lib.errorString()));
                std::exit(1);
            }
            auto r = [&](auto& fn, const char* name) {
                fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib.resolve(name));
                if (!fn) {
                    std::fprintf(stderr, "SQLite lacks %s\n", name);
                    std::exit(1);
                }
            };
            r(a.open_v2, "sqlite3_open_v2");
            r(a.close, "sqlite3_close");
            r(a.exec, "sqlite3_exec");
            r(a.prepare_v2, "sqlite3_prepare_v2");
            r(a.finalize, "sqlite3_finalize");
            r(a.reset, "sqlite3_reset");
            r(a.step, "sqlite3_step");
            r(a.bind_text16, "sqlite3_bind_text16");
            r(a.bind_int, "sqlite3_bind_int");
            r(a.bind_int64, "sqlite3_bind_int64");
            r(a.column_text16, "sqlite3_column_text16");
            r(a.column_bytes16, "sqlite3_column_bytes16");
            r(a.column_int64, "sqlite3_column_int64");
            r(a.busy_timeout, "sqlite3_busy_timeout");
            r(a.errmsg, "sqlite3_errmsg");
            r(a.changes, "sqlite3_changes");
            r(a.last_insert_rowid, "sqlite3_last_insert_rowid");
            return a;
        }();
        return api;
    }
};

class RawDb {
public:
    explicit RawDb(const QString& path) : api_(Sqlite::get()) {
        const int flags =
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
        if (api_.open_v2(path.toUtf8().constData(), &db_, flags, nullptr) != SQLITE_OK) die("open");
        api_.busy_timeout(db_, 10000);
        for (const QString& sql : storesql::openStatements()) exec(sql);
    }
    ~RawDb() { api_.close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // A BEGIN sizes the page cache for writing first, a COMMIT or ROLLBACK sizes it back after,
    // as the store's transactions do.
    void exec(const QString& sql) {
        const bool begins = sql.startsWith(QLatin1String("BEGIN"), Qt::CaseInsensitive);
        const bool ends = sql.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive) ||
                          sql.startsWith(QLatin1String("ROLLBACK"), Qt::CaseInsensitive);
        if (begins) run(storesql::cacheSize(true));
        run(sql);
        if (ends) run(storesql::cacheSize(false));
    }
    qint64 count(const QString& table) {
        sqlite3_stmt* s = prepare(QStringLiteral("SELECT COUNT(*) FROM ") + storesql::quoted(table));
        qint64 n = api_.step(s) == SQLITE_ROW ? api_.column_int64(s, 0) : -1;
        api_.finalize(s);
        return n;
    }
    sqlite3_stmt* prepare(const QString& sql) {
        sqlite3_stmt* s = nullptr;
        if (api_.prepare_v2(db_, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
            die(qUtf8Printable(sql));
        return s;
    }
    void run(const QString& sql) {
        if (api_.exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            die(qUtf8Printable(sql));
    }
    [[noreturn]] void die(const char* what) {
        std::fprintf(stderr, "raw SQLite: %s: %s\n", what, api_.errmsg(db_));
        std::exit(1);
    }
    int changes() { return api_.changes(db_); }
    sqlite3* handle() const { return db_; }
    const Sqlite& api() const { return api_; }

private:
    const Sqlite& api_;
    sqlite3* db_ = nullptr;
};

}  // namespace tarven::bench
