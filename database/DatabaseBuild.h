#pragma once
// The database build, pack and reindex: the logic behind the form MAKETABL.
//
// For each of the sixteen permanent tables, in build order, the table is created (and seeded)
// when the container does not hold it, or packed when it does; then every tag the schema lists
// for it is built anew (other tags are left alone). After that the container's catalogue is
// packed and every further table it names is packed, and the leftover files *.TB*, *.BAK and
// *.ZIP are erased from the data folder.
//
// The lock file LOCKED.DCT in the data folder is held with an exclusive OS lock for the whole run
// and deleted at its end; other workstations that start meanwhile are kept out by it. The
// database itself is taken for exclusive use: a workstation that already has it open makes the
// build fail before anything is changed.
//
// Each table's step (create and seed, or pack, then its tags) is one transaction: an error leaves
// the tables handled before it packed and reindexed and the table at hand as it was. A new
// database is all or nothing: it is built in a folder of its own and moved into place as the
// container only when complete, so an error (or a crash) leaves no container behind.

#include <QString>
#include <QStringList>
#include <functional>

namespace tarven {

class TableStore;

// How the database forms end the program ("end the program at once"); empty means goodbye().
// Tests hand in their own.
using EndProgram = std::function<void(int exitCode)>;

// Ends the program through `endProgram`, or goodbye() when it is empty.
void endTheProgram(const EndProgram& endProgram, int exitCode);

// The lock file held while the database is built or upgraded.
inline constexpr char kLockFileName[] = "LOCKED.DCT";

// Whether a build or an upgrade holds the lock file `lockPath` now; every build and upgrade asks
// before it takes the file. One that nobody holds was left by a build or upgrade that
// ended abnormally: it is erased, or, where this user may not erase it (another user's file), it
// stays to be locked as it stands.
bool lockFileHeld(const QString& lockPath);

// The refusal of a damaged database: it names the file and what is damaged, says that nothing
// was changed, and says what to do.
QString damagedDatabaseMessage(const QString& container, const QString& finding);

// "Unable to Lock System" when a build or an upgrade holds the lock file in `dataFolder`, with
// the reason: another copy of the program is at work on that database.
QString lockPresentMessage(const QString& dataFolder);

// The data folder as the build and the upgrade use it: trimmed, with a separator at the end
// unless it already ends with one (or with ":").
QString dataFolderWithSeparator(const QString& folder);

// Where a new database is built before it is moved into place as the container: a folder
// beside it in the data folder ("Tarven.DBC.NEW"), cleared before and after every new build.
QString newBuildFolder(const QString& dataFolder);

// Erases from `folder` every file whose name matches *.TB*, *.BAK or *.ZIP regardless of case.
// Only the folder's own entries are looked at (no sub-folder, no other path); folders are left
// alone, and a file that cannot be erased is passed over. Returns the names erased.
QStringList eraseLeftoverFiles(const QString& folder);

// The texts of the build form's boxes.
QString creatingText(const QString& table);  // "Creating..." ("TARPROJ..." for TARPROJ)
QString indexingText(const QString& table);  // "Indexing TARCUST..."; "" for TARPROJ (no text)
QString packingText();                       // "Packing..."
QString doneText(qint64 count);              // "Done:" + count right-aligned in 8 + " Records"
QString othersBoxName();                     // "Others", the box of the further tables

// One progress text of the build.
struct BuildNotice {
    enum class Where {
        MessageLine,  // the form's message line ("Creating Database", "Creating Tables")
        TableBox,     // the box of `table`, one of the sixteen
        OthersBox,    // the "Others" box (a further table's name followed by "...")
    };
    Where where = Where::TableBox;
    QString table;
    QString text;
    int step = 0;   // tables handled before this notice's (its own too once it is done)
    int steps = 0;  // tables of the run: the sixteen and the further ones (0: not known yet)
};
using BuildProgress = std::function<void(const BuildNotice&)>;

enum class BuildOutcome {
    Done,         // the database is built, packed and reindexed; the lock file is gone
    LockPresent,  // LOCKED.DCT is held by a build or upgrade at work: nothing was touched
    LockFailed,   // LOCKED.DCT could not be created: nothing was touched but the folder
};

class DatabaseBuild {
public:
    // `dataFolder`: DATALOCATION. `programFolder`: WHEREAMI; the holiday seed is
    // DEFAULTS/TARHOL.DBF there.
    DatabaseBuild(QString dataFolder, QString programFolder);

    // Runs the build. Throws RunTimeError when another workstation has the database open or the
    // existing database is damaged (its pages are all checked first; nothing changed), when
    // the holiday seed file is damaged, or when the store fails (a table that
    // cannot be created, packed or given its tags); the lock file then stays behind, closed, for
    // the next start-up to remove.
    BuildOutcome run(const BuildProgress& progress = {});

    // The names of the tables handled, in order: the sixteen, then the further ones.
    const QStringList& handledTables() const { return handled_; }

private:
    void buildTable(TableStore& store, const QString& name, const BuildProgress& progress);
    void packFurtherTables(TableStore& store, const BuildProgress& progress);
    void seedHolidays(TableStore& store);

    QString dataFolder_;
    QString programFolder_;
    QStringList handled_;
    int steps_ = 0;
};

}  // namespace tarven
