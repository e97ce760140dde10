/*
 * Creates the database, or packs and reindexes the one that is there, while holding a lock file
 * and exclusive use of the container. DatabaseBuild::run drives it: it takes the lock, opens the
 * store, sends each permanent table through buildTable, compacts the store and leaves the other
 * catalogued tables to packFurtherTables. handled_ is shared by these steps; it supplies the step
 * numbers of the notices and tells the last step which tables are done. Store errors leave run as
 * RunTimeError, carrying the statement that was under way. The free functions supply the lock
 * check, the folder names and the texts shown to the user.
 */
#include "database/DatabaseBuild.h"

#include "database/Schema.h"
#include "database/TableNames.h"
#include "platform/DbfTable.h"
#include "platform/FileLock.h"
#include "platform/TableStore.h"
#include "shell/ErrorHandlers.h"
#include "shell/FileProcs.h"
#include "shell/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <optional>

namespace tarven {

namespace {

void notify(const BuildProgress& progress, BuildNotice::Where where, const QString& table,
            const QString& text, int step = 0, int steps = 0) {
    if (progress) progress(BuildNotice{where, table, text, step, steps});
}

// The tables of the run: the sixteen and the further tables the catalogue names.
int tablesToHandle(const TableStore& store) {
    QSet<QString> names;
    for (const QString& n : permanentTableNames()) names.insert(n.toUpper());
    int further = 0;
    for (const CatalogueEntry& e : store.catalogue())
        if (e.objectType.trimmed().toUpper() == QLatin1String("TABLE") &&
            !names.contains(e.objectName.trimmed().toUpper()))
            ++further;
    return int(names.size()) + further;
}

// A run-time error of the build, for the global handler's fatal message.
[[noreturn]] void fail(const QString& message, const QString& statement,
                       std::source_location where = std::source_location::current()) {
    // The default argument of `where` is evaluated at the call, so the line reported is that of
    // the caller of fail, not this one.
    throw RunTimeError(errFileAccess, message, statement, QStringLiteral("MAKETABL"),
                       static_cast<int>(where.line()));
}

// The entry of `folder` named `name` whatever its letter case; `name` itself when none is there.
QString entryIgnoringCase(const QString& folder, const QString& name, QDir::Filters kind) {
    const QDir dir(folder);
    const QStringList found = dir.entryList(kind | QDir::Hidden | QDir::NoDotAndDotDot);
    // When several entries differ only in case, the first one listed wins. A path is returned even
    // when nothing matched, so callers have to test whether it exists, as seedHolidays does.
    for (const QString& f : found)
        if (f.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(f);
    return dir.filePath(name);
}

bool matchesLeftover(const QString& fileName) {
    // .TB may stand anywhere in the name, so A.TBK and A.TB.OLD both match, while .BAK and .ZIP
    // count only at the end: A.BAK.OLD is kept.
    const QString n = fileName.toUpper();
    return n.contains(QLatin1String(".TB")) || n.endsWith(QLatin1String(".BAK")) ||
           n.endsWith(QLatin1String(".ZIP"));
}

}  // namespace

void endTheProgram(const EndProgram& endProgram, int exitCode) {
    if (endProgram) endProgram(exitCode);
    else goodbye(exitCode);
}

bool lockFileHeld(const QString& lockPath) {
    if (!myFile(lockPath)) return false;
    const QString file = actualFileName(lockPath);
    if (FileLock::isHeld(file)) return true;
    // The result is not needed: if the file cannot be erased, run() goes on to lock it as it
    // stands.
    QFile::remove(file);
    return false;
}

QString damagedDatabaseMessage(const QString& container, const QString& finding) {
    return QStringLiteral(
               "The database %1 is damaged (%2). Nothing in it has been changed. Restore the "
               "database from a backup copy before you work with it again.")
        .arg(QDir::toNativeSeparators(container), finding);
}

QString lockPresentMessage(const QString& dataFolder) {
    const QString crlf = QString::fromLatin1(Globals::crlf);
    return QStringLiteral("Unable to Lock System") + crlf + crlf +
           QStringLiteral("Another copy of the program is building or upgrading the database in %1.")
               .arg(QDir::toNativeSeparators(dataFolderWithSeparator(dataFolder))) +
           crlf + QStringLiteral("Try again when it has finished.");
}

QString dataFolderWithSeparator(const QString& folder) {
    QString f = folder.trimmed();
    if (f.isEmpty()) return f;
    if (!f.endsWith(u'\\') && !f.endsWith(u'/') && !f.endsWith(QDir::separator()) && !f.endsWith(u':'))
        f += QDir::separator();
    return f;
}

QStringList eraseLeftoverFiles(const QString& folder) {
    QStringList erased;
    const QDir dir(folder);
    if (!dir.exists()) return erased;
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files) {
        if (!matchesLeftover(name)) continue;
        if (QFile::remove(dir.filePath(name))) erased << name;
    }
    return erased;
}

QString creatingText(const QString& table) {
    if (table.compare(tables::kProjects.name, Qt::CaseInsensitive) == 0) return QStringLiteral("TARPROJ...");
    return QStringLiteral("Creating...");
}

QString indexingText(const QString& table) {
    const QString t = table.toUpper();
    if (t == tables::kProjects.name) return {};
    if (t == tables::kOrganisation.name || t == tables::kHolidays.name) return QStringLiteral("Indexing...");
    return QStringLiteral("Indexing ") + t + QStringLiteral("...");
}

QString packingText() { return QStringLiteral("Packing..."); }

QString doneText(qint64 count) {
    // The width is a minimum: 1234 is padded with four spaces, while a count of nine digits is
    // written in full.
    return QStringLiteral("Done:") + QString::number(count).rightJustified(8, u' ') +
           QStringLiteral(" Records");
}

QString othersBoxName() { return QStringLiteral("Others"); }

DatabaseBuild::DatabaseBuild(QString dataFolder, QString programFolder)
    : dataFolder_(std::move(dataFolder)), programFolder_(std::move(programFolder)) {}

BuildOutcome DatabaseBuild::run(const BuildProgress& progress) {
    handled_.clear();
    const QString folder = dataFolderWithSeparator(dataFolder_);
    const QString lockPath = folder + QString::fromLatin1(kLockFileName);

    // Another build or an upgrade is at work: touch nothing.
    if (lockFileHeld(lockPath)) return BuildOutcome::LockPresent;

    // The lock file lies in the data folder, so the folder has to exist before the lock can be
    // taken. If another run takes the file after the check above, tryLock fails and the build ends
    // here.
    QDir().mkpath(folder);
    FileLock lock;
    if (!lock.tryLock(actualFileName(lockPath), FileLock::Mode::Exclusive, FileLock::Open::Truncate))
        return BuildOutcome::LockFailed;

    // A new database is built whole in a folder of its own beside the container and moved into
    // place only when complete, so that a build that fails part way (or a crash, or a power cut)
    // leaves no container: the next start finds none and offers to create it again. What such a
    // build left behind is cleared first.
    const bool fresh = !TableStore::containerExists(folder);
    const QString buildFolder = fresh ? newBuildFolder(folder) : folder;
    if (fresh) {
        QDir(buildFolder).removeRecursively();
        QDir().mkpath(buildFolder);
    }
    auto clearNewBuild = [&] {
        // For an existing database buildFolder is the data folder itself, so the test of `fresh`
        // is what keeps this from deleting the user's data.
        if (fresh) QDir(buildFolder).removeRecursively();
    };

    // Set before each main step and declared outside the try, so that the handler below can name
    // the step a StoreError came from.
    QString statement;
    try {
        {
            // The store lives in a block of its own so that it is closed before the rename further
            // down; Windows would not normally move a file that is still open. `exclusive` is
            // declared later and therefore released first.
            std::optional<TableStore> store;
            if (fresh) {
                notify(progress, BuildNotice::Where::MessageLine, {}, QStringLiteral("Creating Database"));
                statement = QStringLiteral("CREATE DATABASE ") + TableStore::containerFileName();
                store.emplace(
                    TableStore::open(StoreLocation::dataFolder(buildFolder), TableStore::Create::IfMissing));
                notify(progress, BuildNotice::Where::MessageLine, {}, QStringLiteral("Creating Tables"));
            } else {
                statement = QStringLiteral("OPEN DATABASE ") + TableStore::containerFileName() +
                            QStringLiteral(" EXCLUSIVE");
                store.emplace(TableStore::open(StoreLocation::dataFolder(folder)));
            }
            statement = QStringLiteral("OPEN DATABASE ") + TableStore::containerFileName() +
                        QStringLiteral(" EXCLUSIVE");
            ExclusiveUse exclusive(*store);
            if (!exclusive.ok()) fail(exclusive.failure(), statement);
            // The lock on the database stays until the end of the scope; each table's step
            // below is a transaction of its own.
            exclusive.commit();

            // A damaged database is refused before anything in it is changed: packing would
            // otherwise stop part way, at the first table that reaches the damage.
            if (!fresh) {
                statement = QStringLiteral("CHECK DATABASE ") + TableStore::containerFileName();
                if (const QString damage = store->damage(); !damage.isEmpty())
                    fail(damagedDatabaseMessage(TableStore::containerPath(folder), damage), statement);
            }

            // Counted before the first table, because the notices of buildTable carry this total.
            steps_ = tablesToHandle(*store);
            for (const QString& name : permanentTableNames()) {
                statement = name;
                buildTable(*store, name, progress);
            }

            statement = QStringLiteral("PACK DATABASE");
            store->compact();
            packFurtherTables(*store, progress);
        }
        if (fresh) {
            const QString built = TableStore::containerPath(buildFolder);
            const QString target = TableStore::containerPath(folder);
            statement = QStringLiteral("RENAME ") + QDir::toNativeSeparators(built) + QStringLiteral(" TO ") +
                        QDir::toNativeSeparators(target);
            // QFile::rename does not replace an existing file, so a container that has appeared in
            // the meantime makes this fail rather than be overwritten. The build folder lies
            // inside the data folder, which normally keeps the move on one volume.
            if (!QFile::rename(built, target))
                fail(QStringLiteral("Unable to move the new database into place"), statement);
            clearNewBuild();
        }
        statement = QStringLiteral("ERASE *.TB*, *.BAK, *.ZIP");
        eraseLeftoverFiles(folder);
    } catch (const StoreError& e) {
        // Clearing has to come before fail: an exception thrown in this handler is not caught by
        // the catch (...) beside it. The store has already been destroyed by the unwinding, so its
        // files are no longer in use.
        clearNewBuild();
        fail(e.message(), statement);
    } catch (...) {
        clearNewBuild();
        throw;
    }

    // Unlocked first, as Windows generally refuses to delete a file that is open. An exception
    // skips both lines, and the lock file stays on disk.
    lock.unlock();
    QFile::remove(lockPath);
    return BuildOutcome::Done;
}

QString newBuildFolder(const QString& dataFolder) {
    return dataFolderWithSeparator(dataFolder) + TableStore::containerFileName() + QStringLiteral(".NEW") +
           QDir::separator();
}

void DatabaseBuild::buildTable(TableStore& store, const QString& name, const BuildProgress& progress) {
    using Where = BuildNotice::Where;
    const TableLayout& layout = tableLayout(name);
    const int step = int(handled_.size());
    Transaction tx(store);
    std::optional<Table> table;
    // Asked once and remembered, because the answer changes as soon as createTable has run, and
    // the choice is needed again for the tags.
    const bool created = !store.hasTable(name);
    if (created) {
        notify(progress, Where::TableBox, name, creatingText(name), step, steps_);
        // A new table gets its tags as it is made; the seed goes in through them.
        table.emplace(store.createTable(layout));
        for (const Record& r : seedRecords(name)) table->append(r);
        if (name == tables::kHolidays.name) seedHolidays(store);
    } else {
        table.emplace(store.table(name));
        notify(progress, Where::TableBox, name, packingText(), step, steps_);
        table->pack();
    }
    // An empty text only suppresses the notice; the tags are built all the same.
    if (const QString text = indexingText(name); !text.isEmpty())
        notify(progress, Where::TableBox, name, text, step, steps_);
    // Follows the pack, so the tags are built over the records that remain. A table just created
    // already has them from its layout.
    if (!created)
        for (const TagDef& tag : layout.tags) table->createTag(tag);
    const qint64 count = table->count(Visibility::All);
    // The notice and the entry in handled_ come after the commit, so a table is not reported as
    // done when its transaction fails.
    tx.commit();
    notify(progress, Where::TableBox, name, doneText(count), step + 1, steps_);
    handled_ << name;
}

void DatabaseBuild::packFurtherTables(TableStore& store, const BuildProgress& progress) {
    // Exact membership: a table SITE is not handled because TARSITE is.
    QSet<QString> handled;
    for (const QString& n : std::as_const(handled_)) handled.insert(n.trimmed().toUpper());
    for (const CatalogueEntry& entry : store.catalogue()) {
        if (entry.objectType.trimmed().toUpper() != QLatin1String("TABLE")) continue;
        const QString name = entry.objectName.trimmed().toUpper();
        if (handled.contains(name)) continue;
        // With 16 permanent and 2 further tables the first notice here has step 16 of 18. The
        // maximum keeps the total above the tables already handled if the catalogue now names more
        // than were counted.
        notify(progress, BuildNotice::Where::OthersBox, {},
               entry.objectName.trimmed() + QStringLiteral("..."), int(handled_.size()),
               std::max(steps_, int(handled_.size()) + 1));
        // Entered before the table is opened, so a table that cannot be opened still counts as
        // handled, and a second entry of the same name is skipped.
        handled.insert(name);
        handled_ << entry.objectName.trimmed();
        std::optional<Table> table;
        try {
            table.emplace(store.table(entry.objectName));
        } catch (const StoreError&) {
            continue;  // a table that cannot be opened is passed over without a message
        }
        // Outside the try above, so only a failure to open is passed over; a StoreError from
        // packing goes up to run and ends the build.
        Transaction tx(store);
        table->pack();
        tx.commit();
    }
}

void DatabaseBuild::seedHolidays(TableStore& store) {
    const QString defaults =
        entryIgnoringCase(programFolder_, QString::fromLatin1(schema::kHolidaySeedFolder), QDir::Dirs);
    const QString file =
        entryIgnoringCase(defaults, QString::fromLatin1(schema::kHolidaySeedFile), QDir::Files);
    // A missing seed file is no error: the table is then made without these records. One that
    // cannot be read stops the build.
    if (!QFileInfo(file).isFile()) return;
    DbfTable seed;
    if (const DbfResult r = readDbfTable(file, seed); !r)
        fail(r.error, QStringLiteral("APPEND FROM ") + QDir::toNativeSeparators(file));
    // The caller's transaction is still open, so these records are committed together with the new
    // table.
    Table hol = store.table(tables::kHolidays.name);
    for (const Record& r : seed.records) hol.appendByName(seed.layout, r);
}

}  // namespace tarven
