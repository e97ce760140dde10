// The table store: transactions and exclusive use.
#include "platform/TableStorePrivate.h"

namespace tarven {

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
        // Turn our own shared lock exclusive in one step, so that two stores asking at the same
        // instant cannot both give up their open locks: the one refused keeps its shared lock.
        if (!d_->engine->lockExclusive()) {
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
        release();
        if (!d_->stopped.isEmpty()) failure_ = d_->stopped;
        return;
    }
    d_->depth = 1;
    inTransaction_ = true;
    ok_ = true;
    d_->sizeCache(true);
}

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

void ExclusiveUse::release() {
    inTransaction_ = false;
    d_->exclusive = false;
    if (lockTaken_) {
        lockTaken_ = false;
        if (!d_->open) {
            d_->engine->unlockOpen();
        } else if (!d_->engine->lockShared()) {
            d_->engine->unlockOpen();
            d_->takeSharedLock();  // or the store closes, and its next use says why
        }
    }
}

}  // namespace tarven
