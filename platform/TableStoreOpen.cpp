// The table store: its state, opening and closing, and its errors.
#include "platform/TableStorePrivate.h"

#include <QFileInfo>
#include <QThread>

namespace tarven {

// The text is kept twice: as UTF-8 for what(), and as the QString that callers get from message().
StoreError::StoreError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}

// --- the store's state ---------------------------------------------------------------------

void TableStore::Impl::ensureOpen() const {
    // A store that lost its open lock has its reason in `stopped`, so this test comes first: its
    // user is told why. After an ordinary close() `stopped` is empty and the call counts as
    // misuse.
    if (!open && !stopped.isEmpty()) throw StoreError(Kind::CannotOpen, stopped);
    if (!open) throw StoreError(Kind::Misuse, QStringLiteral("The table store %1 is closed").arg(path));
}

// Turns a driver error into a StoreError and never returns. The engine's own text is preferred,
// and the general Qt text stands in when the engine gave none.
void TableStore::Impl::fail(const QSqlError& e, const QString& what) const {
    const Kind k = engine->classify(e);
    const QString detail = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    switch (k) {
    case Kind::Damaged:
        throw StoreError(k, QStringLiteral("%1: the database %2 is damaged or is not a "
                                           "database (%3)")
                                .arg(what, QDir::toNativeSeparators(path), detail));
    case Kind::Busy:
        throw StoreError(k, QStringLiteral("%1: the database %2 is locked by another "
                                           "workstation; try again later (%3)")
                                .arg(what, QDir::toNativeSeparators(path), detail));
    default: throw StoreError(k, QStringLiteral("%1: %2").arg(what, detail));
    }
}

// The returned query is still active. The caller either steps it with next() or finishes it, as
// execute() does.
QSqlQuery TableStore::Impl::run(const QString& sql, const QVariantList& binds, const QString& what) {
    ensureOpen();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) fail(q.lastError(), what);
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
    // Counted before the statement runs, so a scan notices even one that then fails.
    ++generation;
    if (!q.exec()) fail(q.lastError(), what);
    return q;
}

bool TableStore::Impl::next(QSqlQuery& q, const char* verb, const QString& object) const {
    if (q.next()) return true;
    // QSqlQuery::next() gives false both at the end and on a failure; only lastError() tells them
    // apart. Without this test a result cut short would pass for a complete one.
    if (q.lastError().isValid()) fail(q.lastError(), QString::fromLatin1(verb) + u' ' + object);
    return false;
}

// Ends half-read results but keeps the statements prepared. rollback() and ExclusiveUse call it
// first, so that no cached read is still active when the transaction changes.
void TableStore::Impl::finishAll() {
    for (const auto& st : std::as_const(tables)) {
        for (const auto& q : std::as_const(st->stmts)) q->finish();
    }
}

// The name as the catalogue spells it. Empty both for a name that is not valid, which is never
// looked up, and for a table that is not there.
QString TableStore::Impl::storedName(const QString& name) {
    if (!validName(name)) return {};
    QSqlQuery q = run(engine->findTable(), {name}, QStringLiteral("Cannot read the catalogue"));
    return next(q, "Cannot read", QStringLiteral("the catalogue")) ? q.value(0).toString() : QString();
}

// Builds the layout from the catalogue alone. The first two columns must be the record number and
// the deleted mark, in that order; every later one becomes a field, and an unknown type refuses
// the whole table.
std::shared_ptr<const TableLayout> TableStore::Impl::readLayout(const QString& table) {
    auto layout = std::make_shared<TableLayout>();
    layout->name = table;
    const QString what = QStringLiteral("Cannot read the structure of %1").arg(table);
    {
        QSqlQuery q = run(engine->tableColumns(), {table}, what);
        int i = 0;
        while (next(q, "Cannot read the structure of", table)) {
            const QString name = q.value(0).toString();
            const QString type = q.value(1).toString();
            if (i == 0 || i == 1) {
                if (name.compare(i == 0 ? kRecno : kDeleted, Qt::CaseInsensitive) != 0)
                    throw StoreError(Kind::BadLayout,
                                     QStringLiteral("The table %1 was not made by this program").arg(table));
            } else {
                const auto f = engine->fieldFromColumn(name, type);
                if (!f)
                    throw StoreError(
                        Kind::BadLayout,
                        QStringLiteral("The field %1 of %2 has the unknown type %3").arg(name, table, type));
                layout->fields.push_back(*f);
            }
            ++i;
        }
        // A usable table has at least one field after the two fixed columns, so i ends at 3 or
        // more. A table that has vanished gives no rows, leaves i at 0 and is refused here too.
        if (i < 3)
            throw StoreError(Kind::BadLayout,
                             QStringLiteral("The table %1 was not made by this program").arg(table));
    }
    // An index the engine does not read as a tag, or one that names a field the layout lacks, is
    // passed over without an error: the table stays usable, just without that tag.
    QSqlQuery q = run(engine->tableIndexes(), {table}, what);
    while (next(q, "Cannot read the structure of", table))
        if (auto t = engine->tagFromIndex(table, q.value(0).toString(), q.value(1).toString());
            t && std::all_of(t->fields.cbegin(), t->fields.cend(),
                             [&](const QString& f) { return layout->field(f) != nullptr; }))
            layout->tags.push_back(*t);
    return layout;
}

// One state is shared by all users of a table, whatever the letter case they ask with: "cust" and
// "CUST" both find the key "CUST". It enters the cache only once its layout has been read, so a
// failure leaves nothing half-made behind.
std::shared_ptr<Table::State> TableStore::Impl::state(const QString& name) {
    ensureOpen();
    const QString key = name.toUpper();
    if (auto it = tables.constFind(key); it != tables.constEnd()) return *it;
    const QString stored = storedName(name);
    if (stored.isEmpty())
        throw StoreError(
            Kind::NoTable,
            QStringLiteral("The table %1 does not exist in %2").arg(name, QDir::toNativeSeparators(path)));
    auto st = std::make_shared<Table::State>();
    st->impl = this;
    st->name = stored;
    st->setLayout(readLayout(stored));
    tables.insert(key, st);
    return st;
}

// Handles may still share the state, so it is marked gone and cut off from the store before the
// cache lets go of it. The next state() call for the name makes a new one.
void TableStore::Impl::forget(const QString& name) {
    if (auto it = tables.find(name.toUpper()); it != tables.end()) {
        (*it)->clearStatements();
        (*it)->gone = true;
        (*it)->impl = nullptr;
        tables.erase(it);
    }
}

// The state object stays the same, so its holders see the new layout. Its statements go first,
// since they were prepared for the old columns.
void TableStore::Impl::reload(Table::State& st) {
    st.clearStatements();
    st.setLayout(readLayout(st.name));
}

void TableStore::Impl::refreshAll() {
    // A copy of the keys, because forget() erases from `tables` during the loop.
    const QStringList names = tables.keys();
    for (const QString& n : names) {
        auto st = tables.value(n);
        st->clearStatements();
        if (storedName(st->name).isEmpty()) forget(n);
        else reload(*st);
    }
}

void TableStore::Impl::noteSchemaChange() {
    // Outside a transaction nothing can be rolled back, so there is nothing to remember.
    if (depth > 0) schemaChanged = true;
}

// Must not throw: Transaction's constructor calls it after BEGIN, where an exception would skip
// the destructor and leave the transaction open, and commit() calls it when the work is already
// stored.
void TableStore::Impl::sizeCache(bool writing) {
    try {
        execute(engine->cacheSize(writing), QStringLiteral("Cannot size the page cache"));
    } catch (const StoreError& e) {
        qWarning("Table store: %s", qUtf8Printable(e.message()));
    }
}

// Undoes everything from `level` inward. With three transactions open (depth 3), rollback(1)
// returns to savepoint 1, which drops level 2 as well, and leaves depth at 1. Destructors call it,
// so store errors are logged and not thrown.
void TableStore::Impl::rollback(int level) {
    finishAll();
    try {
        if (level == 0) {
            execute(QStringLiteral("ROLLBACK"), QStringLiteral("Cannot roll back"));
        } else {
            execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + spName(level),
                    QStringLiteral("Cannot roll back"));
            // Rolling back to a savepoint leaves it in place. Without the release, the next
            // transaction at this level would stack a second one of the same name.
            execute(QStringLiteral("RELEASE SAVEPOINT ") + spName(level), QStringLiteral("Cannot roll back"));
        }
    } catch (const StoreError& e) {
        // The engine may have ended the transaction by itself after a failure.
        qWarning("Table store: %s", qUtf8Printable(e.message()));
    }
    // Set even when the SQL failed, so that the count agrees with the transaction objects still
    // alive.
    depth = level;
    if (level == 0 && open) sizeCache(false);
    if (schemaChanged) {
        try {
            refreshAll();
        } catch (const StoreError& e) {
            qWarning("Table store: %s", qUtf8Printable(e.message()));
        }
    }
    // After an inner rollback the flag stays up: the outer transaction may hold structure changes
    // of its own, which its rollback would undo.
    if (depth == 0) schemaChanged = false;
}

bool TableStore::Impl::takeSharedLock() {
    if (sidePath.isEmpty() || engine->openLocked()) return true;
    // Up to 200 tries with 10 ms between them, so about two seconds before the store gives up and
    // closes.
    for (int i = 0; i < 200; ++i) {
        if (engine->lockOpen(sidePath)) return true;
        QThread::msleep(10);
    }
    const QString why = QStringLiteral(
                            "The database %1 had to be closed: its lock file %2 could not "
                            "be locked again, so another workstation could take it for "
                            "exclusive use. Open the database again.")
                            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(sidePath));
    closeAll(why);
    stopped = why;
    return false;
}

// The order matters: statements go before the connection they belong to, and the lock goes last,
// so that no other store gets exclusive use while this connection is open. A second call finds
// nothing left to close, as when the destructor follows close().
void TableStore::Impl::closeAll(const QString& why) {
    pendingFills.clear();
    for (const auto& st : std::as_const(tables)) {
        st->clearStatements();
        st->impl = nullptr;
        st->stopped = why;
    }
    tables.clear();
    if (open && depth > 0) {
        // Sent directly, because rollback() would also resize the cache and read tables again for
        // a store that is ending. The block destroys the query before the connection is removed.
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
    depth = 0;
    open = false;
    if (added) {
        db.close();
        // Qt wants no QSqlDatabase object left on a connection when it is removed, so the member
        // is emptied first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        added = false;
    }
    engine->unlockOpen();
}

// --- TableStore ----------------------------------------------------------------------------

namespace {

// A file of the folder by name, found whatever the letter case of the name on disk.
QString fileInFolder(const QString& folder, const QString& name) {
    const QDir dir(folder);
    // QDir matches names without regard to case unless told otherwise. When nothing matches, the
    // given spelling is used, and a new file gets it.
    const QStringList found = dir.entryList({name}, QDir::Files | QDir::Hidden);
    return dir.filePath(found.isEmpty() ? name : found.first());
}

}  // namespace

QString TableStore::containerFileName() { return QStringLiteral("Tarven.DBC"); }
QString TableStore::sideFileName() { return QStringLiteral("Tarven.DBL"); }
QString TableStore::workFileName() { return QStringLiteral("Tarven.WRK"); }

QString TableStore::containerPath(const QString& dataFolder) {
    return fileInFolder(dataFolder, containerFileName());
}

bool TableStore::containerExists(const QString& dataFolder) {
    return QFileInfo(containerPath(dataFolder)).isFile();
}

TableStore TableStore::open(const StoreLocation& location, Create create, int busyTimeoutMs) {
    const QString& folder = location.folder();
    return openFile(containerPath(folder), fileInFolder(folder, sideFileName()), create, busyTimeoutMs);
}

// The empty side path means no lock file: takeSharedLock() succeeds at once, and exclusive use
// rests on the engine's transaction alone.
TableStore TableStore::openWorkStore(const QString& tempFolder, int busyTimeoutMs) {
    TableStore work =
        openFile(fileInFolder(tempFolder, workFileName()), QString(), Create::IfMissing, busyTimeoutMs);
    const QString what =
        QStringLiteral("Cannot open the database %1").arg(QDir::toNativeSeparators(work.d_->path));
    for (const QString& s : work.d_->engine->workStoreStatements()) work.d_->execute(s, what);
    return work;
}

// Whatever throws on the way, the Impl's destructor closes the connection and gives back the lock.
// The path is checked before the lock is taken, so a missing database leaves no lock file behind.
TableStore TableStore::openFile(const QString& path, const QString& sidePath, Create create,
                                int busyTimeoutMs) {
    auto d = std::make_unique<Impl>();
    d->path = path;
    d->sidePath = sidePath;
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo fi(path);
    if (fi.exists() && !fi.isFile())
        throw StoreError(Kind::CannotOpen, QStringLiteral("%1 is not a database file").arg(shown));
    // A database that has been written to is never empty: even one without tables has its
    // header. An empty file where an existing database is expected was cut short (a full disk, a
    // copy that failed) and would read as a database without tables. (One that is to be created
    // if missing is new: opened and closed without a write, it stays empty.)
    if (fi.isFile() && fi.size() == 0 && !sidePath.isEmpty() && create == Create::No)
        throw StoreError(Kind::Damaged, QStringLiteral("The database %1 is damaged: the file is empty "
                                                       "(0 bytes)")
                                            .arg(shown));
    if (!fi.exists()) {
        if (create == Create::No)
            throw StoreError(Kind::NoContainer, QStringLiteral("The database %1 does not exist").arg(shown));
        if (!fi.absoluteDir().exists())
            throw StoreError(Kind::CannotOpen, QStringLiteral("The folder %1 does not exist")
                                                   .arg(QDir::toNativeSeparators(fi.absolutePath())));
    }
    if (!sidePath.isEmpty() && !d->engine->lockOpen(sidePath)) {
        // A side file that exists but cannot be locked is taken as held exclusively. If there is
        // none, it could not be created, and the folder may tell why.
        if (QFileInfo(sidePath).isFile())
            throw StoreError(Kind::InUse, QStringLiteral("The database %1 is in exclusive use by "
                                                         "another workstation; try again later")
                                              .arg(shown));
        const QString why = folderWriteRefusal(QFileInfo(sidePath).absolutePath());
        throw StoreError(Kind::CannotOpen, QStringLiteral("Cannot create the lock file %1%2")
                                               .arg(QDir::toNativeSeparators(sidePath),
                                                    why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    }
    // Connection names are global to the application. The Impl's address makes this one unique
    // among live stores, even for two on the same file.
    d->connection = QStringLiteral("tarven-store-%1").arg(quintptr(d.get()), 0, 16);
    d->db = d->engine->addConnection(d->connection, path, busyTimeoutMs);
    // Set before opening, so that a failed open still removes the connection.
    d->added = true;
    if (!d->db.open()) {
        const QSqlError e = d->db.lastError();
        const Kind k = d->engine->classify(e) == Kind::Damaged ? Kind::Damaged : Kind::CannotOpen;
        throw StoreError(k, QStringLiteral("Cannot open the database %1: %2").arg(shown, e.text()));
    }
    // Must come before the statements below, since run() refuses a store that is not open.
    d->open = true;
    const QString what = QStringLiteral("Cannot open the database %1").arg(shown);
    for (const QString& s : d->engine->openStatements()) d->run(s, {}, what).finish();
    // A first read brings out a damaged or locked file here, and not at the caller's first use.
    d->run(d->engine->checkReadable(), {}, what).finish();
    return TableStore(std::move(d));
}

TableStore::TableStore(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
// Moving hands over the pointer only. The Impl stays at its address, so the `impl` pointers in the
// table states remain valid.
TableStore::TableStore(TableStore&&) noexcept = default;
TableStore& TableStore::operator=(TableStore&&) noexcept = default;
TableStore::~TableStore() = default;

QString TableStore::path() const { return d_ ? d_->path : QString(); }

// Empty when the check finds nothing wrong, else the findings joined by "; ". Damage that stops
// the check itself is an answer too, and returned as text; other errors, such as a locked
// database, are thrown.
QString TableStore::damage() {
    Impl& d = impl(d_);
    const QString what = QStringLiteral("Cannot check the database %1").arg(QDir::toNativeSeparators(d.path));
    QStringList found;
    try {
        QSqlQuery q = d.run(d.engine->checkIntegrity(), {}, what);
        while (d.next(q, "Cannot check", QDir::toNativeSeparators(d.path))) found << q.value(0).toString();
    } catch (const StoreError& e) {
        if (e.kind() != Kind::Damaged) throw;
        return e.message();
    }
    if (found.size() == 1 && found.front().compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0) return {};
    return found.join(QStringLiteral("; "));
}

bool TableStore::isOpen() const { return d_ && d_->open; }

// The Impl stays, so path() still answers. An open transaction is rolled back, and its Transaction
// object then does nothing when destroyed.
void TableStore::close() {
    if (d_) d_->closeAll();
}

}  // namespace tarven
