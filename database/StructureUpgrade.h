#pragma once
// The structure version upgrade: the logic behind the form STRUCTUR.
//
// The database's structure version (the version record of TARPM) is brought to the program's
// step by step. Each step runs in one transaction together with the writing of its target
// version, so a failure leaves the database at the version it had, never half upgraded. Only one
// step exists: from "1.00" to "1.01", which gives TARSITE its field LOCATION (at the end of the
// record, so every existing situation becomes a general one), drops its former tag TARSITE and
// builds TARSITE01 and TARSITE02. A missing or empty version counts as "1.00".
//
// Like the build, the upgrade holds LOCKED.DCT for the whole run and takes the database for
// exclusive use.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tarven {

class TableStore;

// How the stored version stands against the program's.
enum class StructureState {
    UpToDate,  // numerically equal: nothing to do
    Newer,     // the database is newer than the program: refused
    Older,     // older, empty or missing: an upgrade is offered
};
StructureState structureState(const std::optional<QString>& stored, const QString& programVersion);

// The steps that lead from `stored` to `programVersion` ("1.00" → "1.01", ...), as the target
// versions in order; nullopt when no chain of steps leads there (the stored version is newer, or
// no step starts from it or from a version it reaches). Empty when already equal.
std::optional<QStringList> upgradePlan(const std::optional<QString>& stored, const QString& programVersion);

// The one step that exists: applies "1.00" → "1.01" to TARSITE (inside the caller's transaction).
void upgradeSituationsTo101(TableStore& store);

enum class UpgradeOutcome {
    Completed,    // every step ran; the version record holds the program's version
    UpToDate,     // the stored version already equals the program's: nothing done
    NoStep,       // no upgrade step applies to the stored version (or it is newer): nothing done
    LockPresent,  // LOCKED.DCT is held by a build or upgrade at work: nothing done
    LockFailed,   // LOCKED.DCT could not be created: nothing done
    InUse,        // another workstation has the database open or locked: nothing changed
    CannotOpen,   // the database is damaged or cannot be opened or read: nothing changed;
                  // openProblem() holds the store's own text
};

class StructureUpgrade {
public:
    struct Report {
        std::function<void(const QString&)> messageLine;  // "Updating Database Structure from ..."
        std::function<void(const QString&)> line;         // a line for the text area
    };

    StructureUpgrade(QString dataFolder, QString programVersion);

    // Runs the upgrade. The stored version is read again first. A database that cannot be opened
    // or read is an outcome: InUse when another workstation holds it (exclusive use, or locked
    // past the busy timeout), CannotOpen for every other failure. Throws StoreError when a step
    // fails (that step rolled back; the lock file then stays behind, closed, for the next
    // start-up to remove).
    UpgradeOutcome run(const Report& report = {});

    // The stored version as last read or reached ("" when the record was missing).
    const QString& storedVersion() const { return stored_; }
    // Why the database could not be opened or read (the CannotOpen outcome).
    const QString& openProblem() const { return openProblem_; }

private:
    QString dataFolder_;
    QString programVersion_;
    QString stored_;
    QString openProblem_;
};

}  // namespace tarven
