/*
 * Reads the version stored in TARPM, works out the chain of steps from it to the program's version
 * and applies them one after another. Both phases use kSteps: upgradePlan walks it without
 * touching the database, then run walks it again while writing. A run that finds no chain, or
 * cannot get the lock file or exclusive use, returns before it changes the database. stored_ moves
 * forward after each commit, so it names the version actually reached if a later step throws.
 */
#include "database/StructureUpgrade.h"

#include "database/DatabaseBuild.h"
#include "database/Schema.h"
#include "database/VersionGate.h"
#include "platform/FileLock.h"
#include "platform/TableStore.h"
#include "shell/FileProcs.h"

#include <QFile>

namespace tarven {

namespace {

struct Step {
    const char* source;
    void (*apply)(TableStore&);
};

// The upgrade steps; each leads from its source to nextVersion(source).
const Step kSteps[] = {
    {"1.00", &upgradeSituationsTo101},
};

// Null ends the chain: with the single entry, nothing leads on from "1.01".
const Step* stepFrom(const QString& version) {
    for (const Step& s : kSteps)
        if (sameVersion(QString::fromLatin1(s.source), version)) return &s;
    return nullptr;
}

QString newDatabaseVersion() { return QString::fromLatin1(schema::kNewDatabaseVersion); }

// Only a database that another workstation holds is "in use"; a damaged file, one that cannot
// be opened or read, or a missing one, is not.
bool heldElsewhere(const StoreError& e) {
    return e.kind() == StoreError::Kind::InUse || e.kind() == StoreError::Kind::Busy;
}

}  // namespace

StructureState structureState(const std::optional<QString>& stored, const QString& programVersion) {
    if (!stored || stored->trimmed().isEmpty()) return StructureState::Older;
    const int c = compareVersions(*stored, programVersion);
    if (c > 0) return StructureState::Newer;
    if (c == 0) return StructureState::UpToDate;
    return StructureState::Older;
}

std::optional<QStringList> upgradePlan(const std::optional<QString>& stored, const QString& programVersion) {
    QString current = stored ? stored->trimmed() : QString();
    // Lets a database without a recorded version join the chain at "1.00". Blank text would parse
    // as zero, and no step starts there.
    if (current.isEmpty()) current = newDatabaseVersion();
    QStringList targets;
    // For program version "1.01", a stored "1.00" gives the list "1.01". For "1.02" the second
    // pass finds no step from "1.01" and returns nullopt; for "1.005" the first step already lands
    // beyond it, and the check after the loop refuses.
    while (compareVersions(current, programVersion) < 0) {
        const Step* step = stepFrom(current);
        if (!step) return std::nullopt;
        // Built from the table's own source text, so the target written to TARPM has two decimals
        // however the stored version was spelled.
        current = nextVersion(QString::fromLatin1(step->source));
        targets << current;
    }
    if (compareVersions(current, programVersion) != 0) return std::nullopt;  // newer, or overshot
    return targets;
}

void upgradeSituationsTo101(TableStore& store) {
    Table sites = store.table(QStringLiteral("TARSITE"));
    const TableLayout now = sites.layout();
    // A TARSITE that already has a character LOCATION skips the field and the tag drop, but still
    // goes through the tag creation below.
    const FieldDef* location = now.field(QStringLiteral("LOCATION"));
    if (!location || location->type != FieldType::Character) {
        // At the end of the record: every existing situation gets a blank site code and so
        // becomes a general one.
        sites.addField(FieldDef{QStringLiteral("LOCATION"), FieldType::Character, 8});
        sites.dropTag(QStringLiteral("TARSITE"));
    }
    // Has to follow addField, because both tags have LOCATION in their key.
    for (const TagDef& tag : tableLayout(QStringLiteral("TARSITE")).tags) sites.createTag(tag);
}

StructureUpgrade::StructureUpgrade(QString dataFolder, QString programVersion)
    : dataFolder_(std::move(dataFolder)), programVersion_(std::move(programVersion)) {}

UpgradeOutcome StructureUpgrade::run(const Report& report) {
    const auto messageLine = [&](const QString& t) {
        if (report.messageLine) report.messageLine(t);
    };
    const auto line = [&](const QString& t) {
        if (report.line) report.line(t);
    };

    const QString folder = dataFolderWithSeparator(dataFolder_);
    openProblem_.clear();
    // The outcome of a store that could not be opened or read.
    const auto cannotOpen = [this](const StoreError& e) {
        if (heldElsewhere(e)) return UpgradeOutcome::InUse;
        openProblem_ = e.message();
        return UpgradeOutcome::CannotOpen;
    };
    std::optional<QString> stored;
    try {
        // This store closes with the try block, before the database is opened again for exclusive
        // use.
        const TableStore store = TableStore::open(StoreLocation::dataFolder(folder));
        stored = readStoredVersion(store);
    } catch (const StoreError& e) {
        return cannotOpen(e);
    }
    stored_ = stored.value_or(QString());

    const std::optional<QStringList> plan = upgradePlan(stored, programVersion_);
    if (!plan) return UpgradeOutcome::NoStep;
    // An empty plan is not enough: with no stored version and program version "1.00" it is empty
    // too, yet the version record still has to be written.
    if (plan->isEmpty() && !stored_.isEmpty()) return UpgradeOutcome::UpToDate;

    const QString lockPath = folder + QString::fromLatin1(kLockFileName);
    // Tested apart from tryLock so that a run at work is reported differently from a lock file
    // that cannot be taken.
    if (lockFileHeld(lockPath)) return UpgradeOutcome::LockPresent;
    FileLock lock;
    if (!lock.tryLock(actualFileName(lockPath), FileLock::Mode::Exclusive, FileLock::Open::Truncate))
        return UpgradeOutcome::LockFailed;

    {
        // Optional because the store is opened inside the try but must outlive it.
        std::optional<TableStore> store;
        try {
            store.emplace(TableStore::open(StoreLocation::dataFolder(folder)));
        } catch (const StoreError& e) {
            return cannotOpen(e);
        }
        ExclusiveUse exclusive(*store);
        if (!exclusive.ok()) return UpgradeOutcome::InUse;
        // The database stays ours until the end of the scope; each step is a transaction.
        exclusive.commit();

        messageLine(QStringLiteral("Updating Database Structure from ") + stored_ + QStringLiteral(" to ") +
                    programVersion_.trimmed());

        if (stored_.isEmpty()) {
            stored_ = newDatabaseVersion();
            updateStpm(*store, stored_);
        }
        for (const QString& target : *plan) {
            line(QStringLiteral("Updating structure ") + target);
            // Not null here: the plan was built by following the same steps from the same version.
            const Step* step = stepFrom(stored_);
            Transaction tx(*store);
            step->apply(*store);
            // Inside the step's transaction, so the version never gets ahead of the structure.
            updateStpm(*store, target);
            tx.commit();
            stored_ = target;
        }
        line(QStringLiteral("Update Completed"));
    }
    eraseLeftoverFiles(folder);
    // Released first, since Windows generally refuses to delete a file that is still open.
    lock.unlock();
    QFile::remove(lockPath);
    return UpgradeOutcome::Completed;
}

}  // namespace tarven
