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
    QSet<QString> openLocks;                                 // locations
    std::atomic<bool> any = false;                           // read first, without the mutex
};

Injections& injections() {
    static Injections in;
    return in;
}

QString cleanFile(const QString& file) { return QDir::cleanPath(QDir(file).absolutePath()); }

}  // namespace

std::unique_ptr<StoreEngine::StoredRows> StoreEngine::storedRows(const QSqlDatabase&, const QString&,
                                                                 const QVariantList&, QSqlError&) const {
    return nullptr;
}

void StoreEngine::injectAppendFailure(const QString& file, const QString& table, const QString& message) {
    Injections& in = injections();
    const QMutexLocker locker(&in.mutex);
    in.appends[{cleanFile(file), table.toUpper()}] = message;
    in.any = true;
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
    in.openLocks.clear();
    in.any = false;
}

std::optional<QString> StoreEngine::injectedAppendFailure(const QString& file, const QString& table) {
    Injections& in = injections();
    if (!in.any) return std::nullopt;
    const QMutexLocker locker(&in.mutex);
    const auto it = in.appends.find({cleanFile(file), table.toUpper()});
    if (it == in.appends.end()) return std::nullopt;
    return it->second;
}

bool StoreEngine::openLockRefused(const QString& location) {
    Injections& in = injections();
    if (!in.any) return false;
    const QMutexLocker locker(&in.mutex);
    return in.openLocks.contains(cleanFile(location));
}

}  // namespace tarven
