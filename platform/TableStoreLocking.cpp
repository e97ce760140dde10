// The table store: transactions and exclusive use.
#include "platform/TableStorePrivate.h"

#include <QDeadlineTimer>
#include <QThread>
#include <random>

namespace tarven {

namespace {

// How long exclusive use waits for another store's exclusive work (a receive, a pack) to end,
// and how long it goes on trying once no store holds exclusive use: long enough for two stores
// that asked at the same instant to sort out which goes first, short enough that a refusal
// because another store merely has the database open comes at once.
constexpr int kExclusiveWaitMs = 3000;
constexpr int kSettleMs = 300;

// Takes the side file's lock exclusively, waiting as above. Between tries the store gives up
// its own shared lock for a moment (a few tens of milliseconds, at random): two stores asking at
// the same instant would otherwise each hold the shared lock that keeps the other out, and both
// be refused. False when the lock could not be had; the store then holds its shared lock, or
// none (its caller takes it again).
bool waitForExclusiveLock(TableStore::Impl& d) {
    if (d.engine->lockExclusive()) return true;
    QDeadlineTimer deadline(kExclusiveWaitMs);
    QDeadlineTimer settle(kSettleMs);
    std::minstd_rand jitter(std::random_device{}());
    while (!deadline.hasExpired()) {
        d.engine->unlockOpen();
        QThread::msleep(10 + jitter() % 40);
        if (d.engine->lockOpen(d.sidePath) && d.engine->lockExclusive()) return true;
        if (FileLock::isHeldExclusively(d.sidePath)) settle.setRemainingTime(kSettleMs);
        else if (settle.hasExpired()) break;
    }
    return false;
}

}  // namespace

// --- Transaction ---------------------------------------------------------------------------

Transaction::Transaction(TableStore& store) : Transaction(&impl(store.d_)) {}

Transaction::Transaction(TableStore::Impl* d) : d_(d) {
    d_->ensureOpen();
    level_ = d_->depth;
    const QString what =
        QStringLiteral("Cannot start a transaction on %1").arg(QDir::toNativeSeparators(d_->path));
    d_->execute(level_ == 0 ? d_->engine->beginWrite() : QStringLiteral("SAVEPOINT ") + spName(level_), what);
    d_->depth = level_ + 1;
    if (level_ == 0) d_->sizeCache(true);
}

// When the store was closed meanwhile, closeAll has already rolled back and reset the depth, so
// there is nothing left to undo.
Transaction::~Transaction() {
    if (done_ || !d_->open) return;
    d_->rollback(level_);
}

void Transaction::commit() {
    if (done_) throw StoreError(Kind::Misuse, QStringLiteral("The transaction has already ended"));
    if (d_->depth != level_ + 1)
        throw StoreError(Kind::Misuse,
                         QStringLiteral("A transaction cannot commit while an inner one is open"));
    const QString what = QStringLiteral("Cannot commit to %1").arg(QDir::toNativeSeparators(d_->path));
    d_->execute(
        level_ == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT ") + spName(level_), what);
    done_ = true;
    d_->depth = level_;
    if (level_ == 0) {
        d_->schemaChanged = false;
        d_->sizeCache(false);
    }
}

// --- ExclusiveUse --------------------------------------------------------------------------

ExclusiveUse::ExclusiveUse(TableStore& store) : d_(&impl(store.d_)) {
    if (d_->depth > 0)
        throw StoreError(Kind::Misuse, QStringLiteral("Exclusive use cannot begin inside a transaction"));
    if (d_->exclusive)
        throw StoreError(Kind::Misuse, QStringLiteral("The database is already in exclusive use here"));
    const QString shown = QDir::toNativeSeparators(d_->path);
    if (!d_->sidePath.isEmpty()) {
        // Turn our own shared lock exclusive in one step; when another store holds it, wait a
        // little for that store's work to end.
        if (!waitForExclusiveLock(*d_)) {
            inUse_ = true;
            failure_ = QStringLiteral("Another workstation has the database %1 open").arg(shown);
            if (!d_->takeSharedLock()) failure_ = d_->stopped;
            return;
        }
        lockTaken_ = true;
    }
    d_->exclusive = true;
    try {
        d_->finishAll();
        d_->execute(d_->engine->beginExclusive(),
                    QStringLiteral("Cannot take %1 for exclusive use").arg(shown));
    } catch (const StoreError& e) {
        failure_ = e.message();
        inUse_ = e.kind() == Kind::Busy || e.kind() == Kind::InUse;
        release();
        if (!d_->stopped.isEmpty()) failure_ = d_->stopped;
        return;
    }
    d_->depth = 1;
    inTransaction_ = true;
    ok_ = true;
    d_->sizeCache(true);
}

// The rollback comes before the release, so that the open lock is not shared again while the
// exclusive transaction is still running.
ExclusiveUse::~ExclusiveUse() {
    if (inTransaction_ && d_->open) d_->rollback(0);
    release();
}

void ExclusiveUse::commit() {
    if (!inTransaction_) throw StoreError(Kind::Misuse, QStringLiteral("No exclusive transaction to commit"));
    if (d_->depth != 1)
        throw StoreError(Kind::Misuse,
                         QStringLiteral("Exclusive use cannot commit while a transaction is open"));
    d_->execute(QStringLiteral("COMMIT"),
                QStringLiteral("Cannot commit to %1").arg(QDir::toNativeSeparators(d_->path)));
    d_->depth = 0;
    d_->schemaChanged = false;
    inTransaction_ = false;
    d_->sizeCache(false);
}

// Runs a second time from the destructor after a failed constructor; clearing lockTaken_ first
// keeps that run away from the lock.
void ExclusiveUse::release() {
    inTransaction_ = false;
    d_->exclusive = false;
    if (lockTaken_) {
        lockTaken_ = false;
        // A store closed in the meantime must not end up holding a shared lock again.
        if (!d_->open) {
            d_->engine->unlockOpen();
        } else if (!d_->engine->lockShared()) {
            d_->engine->unlockOpen();
            d_->takeSharedLock();  // or the store closes, and its next use says why
        }
    }
}

}  // namespace tarven
