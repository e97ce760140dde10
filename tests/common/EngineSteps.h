#pragma once
// How much work the database engine did for a store: the virtual-machine steps of every
// statement the store's connection holds prepared, read through the same libsqlite3 that Qt's
// driver uses. A read that walks more of an index than it can return shows up here as steps
// that grow with the table, whatever the rows it gives back.

#include "platform/TableStore.h"

#include <QLibrary>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <sqlite3.h>

#include <stdexcept>

namespace tarven::test {

class EngineSteps {
public:
    explicit EngineSteps(const TableStore& store) {
        static QLibrary lib(QStringLiteral("sqlite3"), 0);
        if (!lib.isLoaded() && !lib.load()) throw std::runtime_error("cannot load SQLite");
        nextStmt_ = reinterpret_cast<decltype(&sqlite3_next_stmt)>(lib.resolve("sqlite3_next_stmt"));
        stmtStatus_ = reinterpret_cast<decltype(&sqlite3_stmt_status)>(lib.resolve("sqlite3_stmt_status"));
        if (!nextStmt_ || !stmtStatus_) throw std::runtime_error("SQLite lacks the statement counters");
        for (const QString& name : QSqlDatabase::connectionNames()) {
            const QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.databaseName() != store.path() || !db.isOpen()) continue;
            const QVariant h = db.driver()->handle();
            if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
                db_ = *static_cast<sqlite3* const*>(h.data());
        }
        if (!db_) throw std::runtime_error("the store's connection was not found");
    }

    // Steps since the last call (or since the statements were prepared).
    long long take() {
        long long n = 0;
        for (sqlite3_stmt* s = nextStmt_(db_, nullptr); s; s = nextStmt_(db_, s))
            n += stmtStatus_(s, SQLITE_STMTSTATUS_VM_STEP, 1);
        return n;
    }

    // The steps `work` costs.
    template <class Work>
    long long of(Work&& work) {
        take();
        work();
        return take();
    }

private:
    sqlite3* db_ = nullptr;
    decltype(&sqlite3_next_stmt) nextStmt_ = nullptr;
    decltype(&sqlite3_stmt_status) stmtStatus_ = nullptr;
};

}  // namespace tarven::test
