#pragma once
// Start-up: takes a freshly started copy from nothing to the main menu. The steps run in a fixed
// order; every "quit" ends the run without a further message:
//   run-time settings and the main window (made through StartupWindows); the globals; the settings file (moved beside the
//   program from the Windows folder first); the single-instance file; the menu bar; the
//   temporary and package folders; the data folder; a stale database lock; the support files
//   and the barcode font; the updater program; the hand-off to the updater when a newer, signed
//   program file waits in the update folder; then the database steps (a new database when the
//   data folder holds none, the structure version gate and the main menu); a data folder or database
//   that this user may read but not change is said once before them and ends the run.
//
// Start-up is plain logic: the prompts, the operating-system services, the resource table, the
// data-location form and the database steps are handed in, so that tests drive it in a
// temporary program folder.

#include "platform/FileLock.h"
#include "platform/Signature.h"
#include "shell/Globals.h"
#include "shell/SettingsFile.h"
#include "shell/SupportFiles.h"

#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <optional>

namespace tarven {

class Os;
class Prompts;

// The database steps at the end of start-up, filled by the database subsystem.
class DatabaseSteps {
public:
    virtual ~DatabaseSteps() = default;
    // DATAMAKE: asks whether to create the database; leaves WARNING true when the user agrees.
    virtual void confirmNewDatabase(Globals& g) = 0;
    // MAKETABL with its switch true: builds the database at once.
    virtual void buildDatabase(Globals& g) = 0;
    // UPDATE_STRU: true when the database's structure fits the program (after any upgrade).
    virtual bool versionGate(Globals& g) = 0;
    // MENUMAIN, modal; returns when the program is to end.
    virtual void mainMenu(Globals& g) = 0;
};

// Stands in until the database subsystem provides the real steps: no database is made (as if the
// user declined) and the version gate fails, so start-up ends quietly right after the update
// hand-off check, exactly as it does when a database is declined or the gate fails.
class NoDatabaseSteps : public DatabaseSteps {
public:
    void confirmNewDatabase(Globals& g) override;
    void buildDatabase(Globals&) override {}
    bool versionGate(Globals&) override { return false; }
    void mainMenu(Globals&) override {}
};

// The windows start-up makes, through the forms layer (shell/ui/MainWindow.h: ProgramWindows).
class StartupWindows {
public:
    virtual ~StartupWindows() = default;
    // Makes the main window, captioned `caption`, and shows it maximised; closing it calls
    // `shutdown`. It is the parent of the prompts' message boxes from then on.
    virtual QWidget* makeMainWindow(const QString& caption, std::function<void()> shutdown) = 0;
    // The conventions every form of the program follows from now on, F8 typing `f8Text`.
    virtual void installFormConventions(const QString& f8Text) = 0;
    // The main window's menu bar (Edit).
    virtual void installMenuBar() = 0;
};

// How a run of start-up ended.
enum class StartupEnd {
    AlreadyRunning,        // another copy holds the single-instance file
    TempFolderNotPrivate,  // the temporary folder is not this user's alone and cannot be made so
    NoDataFolder,          // the data-location form was left without a folder
    SystemLocked,          // the database lock file is held by another workstation
    HandedOver,            // the updater was started to replace the program file
    DataNotWritable,       // this user may not change the data folder or the database (said why)
    NoDatabase,            // the data folder holds no database container (and none was made)
    GateFailed,            // the structure version gate returned false
    MenuClosed,            // the main menu was left
};

struct StartupContext {
    QString programFilePath;  // the running program file
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Prompts* prompts = nullptr;         // required
    Os* os = nullptr;                   // required: starts the updater
    DatabaseSteps* database = nullptr;  // required
    StartupWindows* windows = nullptr;  // the main window; nullptr = none (tests of the steps)
    ResourceTable resources;            // the built-in resource table
    Pause pause = pauseUpTo;            // the pause after writing a support file
    std::function<void()> shutdown;     // GOODBYE for the main window; empty = goodbye()
    SettingsContext settings;           // settings-file surroundings (key file, printers)
    FolderFormRunner dataLocationForm;  // the data-location form (empty: none opens)
    // Whether some report prints text in the barcode font. None does: labels and cards draw
    // their Code 39 bars themselves, so barcodes print with or without the font, and the
    // "Possible Problem" warning is shown only when this says a report needs the absent font.
    std::function<bool()> barcodeFontNeeded;  // empty = no report needs it
};

// The text of the warning shown when a report needs the barcode font and it is not installed;
// its last line names the program folder where the font file belongs.
QString barcodeFontWarning(const QString& whereAmI);

// Why this user cannot work in the data folder `dataFolder` (holding the database `container`
// when it exists): the folder, or the database, can be read but not changed. "" when both can
// be changed, or when the folder does not exist yet (a new database makes it).
QString dataNotWritableMessage(const QString& dataFolder, const QString& container);

// The single-instance refusal.
QString alreadyLoadedMessage(const QString& systemName);

// True when a program file last written at `candidate` is newer than one last written at
// `current`: a later date, or the same date and a later time of day (to the second).
bool isNewerProgramFile(const QDateTime& candidate, const QDateTime& current);

// The program file waiting in the update folder that start-up hands over to the updater: the
// update folder is set (and is not the "TEMPDIR" marker), it holds exactly one program file, the
// program folder exactly one, the waiting one is newer and carries a valid release signature
// under `publisherKey` naming a release of this product newer than the running one (VERSION,
// SUBVER). nullopt otherwise.
// `refused`, when given, receives the waiting file's check when it is the one newer program file
// and its signature is refused (Accepted otherwise), with the release a valid signature names.
struct UpdateRefusal {
    signature::ReleaseCheck check = signature::ReleaseCheck::Accepted;
    signature::Release signedAs;
};
std::optional<QString> pendingUpdate(const Globals& g, const QByteArray& publisherKey,
                                     UpdateRefusal* refused = nullptr);
// What start-up says when the program file waiting in the update folder is refused.
QString refusedUpdateMessage(const Globals& g, const UpdateRefusal& refused);

class Startup {
public:
    explicit Startup(StartupContext ctx);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // Runs every step in order up to the end it reaches.
    StartupEnd run();

    Globals& globals() { return g_; }
    QWidget* mainWindow() const { return window_; }
    // The single-instance file, held from its step until this object goes.
    const FileLock& instanceLock() const { return instance_; }

private:
    void makeMainWindow();
    bool holdSingleInstance();
    bool makeFolders();  // false: the temporary folder cannot be made private (said why)
    bool clearStaleLock();
    void registerBarcodeFont();
    bool handOffToUpdater();
    bool dataWritable();  // false: the data folder or the database cannot be changed (said why)
    StartupEnd databaseSteps();

    StartupContext ctx_;
    Globals g_;
    QWidget* window_ = nullptr;  // owned by ctx_.windows
    FileLock instance_;
};

}  // namespace tarven
