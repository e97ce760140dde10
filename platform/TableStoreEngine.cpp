/*
 * Keeps one process-wide register of simulated append, read and open-lock failures, and supplies
 * the base engine's answers for reading and writing past the driver. Injection stores an entry
 * under a mutex and raises a flag; queries test that flag first, so without injections they return
 * before locking or cleaning a path. Entries stay until all are cleared together.
 */
#include "platform/TableStoreEngine.h"

#include <QDir>
#include <QMutex>
#include <QSet>
#include <atomic>
#include <map>
#include <utility>

namespace tarven {

namespace {

// Stores of other threads use the same injections.
struct Injections {
    QMutex mutex;
    std::map<std::pair<QString, QString>, QString> appends;  // (file, upper-case table) -> message
    std::map<std::pair<QString, QString>, QString> reads;    // the same, for reads
    QSet<QString> openLocks;                                 // locations
    std::atomic<bool> any = false;                           // read first, without the mutex
};

// Built on the first call, which C++ makes safe when several threads arrive at once.
Injections& injections() {
    static Injections in;
    return in;
}

// Makes spellings of one path share a key: with /srv as current directory, "a/../b.db" becomes
// "/srv/b.db". Symbolic links are not resolved and letter case is kept.
QString cleanFile(const QString& file) { return QDir::cleanPath(QDir(file).absolutePath()); }

using Failures = std::map<std::pair<QString, QString>, QString>;

void inject(Failures Injections::*failures, const QString& file, const QString& table,
            const QString& message) {
    Injections& in = injections();
    const QMutexLocker locker(&in.mutex);
    (in.*failures)[{cleanFile(file), table.toUpper()}] = message;
    // Raised while the mutex is held; a second injection for the same file and table replaces the
    // message.
    in.any = true;
}

std::optional<QString> injected(Failures Injections::*failures, const QString& file, const QString& table) {
    Injections& in = injections();
    // Only a shortcut: a true flag does not mean this key has an entry, so the map is still
    // searched under the mutex.
    if (!in.any) return std::nullopt;
    const QMutexLocker locker(&in.mutex);
    const auto it = (in.*failures).find({cleanFile(file), table.toUpper()});
    if (it == (in.*failures).end()) return std::nullopt;
    // The message is copied out before the mutex is released, so a later clear cannot invalidate
    // it.
    return it->second;
}

}  // namespace

std::unique_ptr<StoreEngine::StoredRows> StoreEngine::storedRows(const QSqlDatabase&, const QString&,
                                                                 const QVariantList&, QSqlError&) const {
    // `error` stays untouched, which tells this answer from a failed prepare.
    return nullptr;
}

std::unique_ptr<StoreEngine::StoredWrite> StoreEngine::storedWrite(const QSqlDatabase&, const QString&,
                                                                   QSqlError&) const {
    return nullptr;
}

void StoreEngine::injectAppendFailure(const QString& file, const QString& table, const QString& message) {
    inject(&Injections::appends, file, table, message);
}

void StoreEngine::injectReadFailure(const QString& file, const QString& table, const QString& message) {
    inject(&Injections::reads, file, table, message);
}

void StoreEngine::injectOpenLockFailure(const QString& location) {
    Injections& in = injections();
    const QMutexLocker locker(&in.mutex);
    in.openLocks.insert(cleanFile(location));
    in.any = true;
}

void StoreEngine::clearInjectedFailures() {
    Injections& in = injections();
    const QMutexLocker locker(&in.mutex);
    in.appends.clear();
    in.reads.clear();
    in.openLocks.clear();
    // Lowered under the same mutex as the clearing, so an injection that follows raises it again
    // and is not lost.
    in.any = false;
}

std::optional<QString> StoreEngine::injectedAppendFailure(const QString& file, const QString& table) {
    return injected(&Injections::appends, file, table);
}

std::optional<QString> StoreEngine::injectedReadFailure(const QString& file, const QString& table) {
    return injected(&Injections::reads, file, table);
}

bool StoreEngine::openLockRefused(const QString& location) {
    Injections& in = injections();
    if (!in.any) return false;
    const QMutexLocker locker(&in.mutex);
    return in.openLocks.contains(cleanFile(location));
}

}  // namespace tarven
