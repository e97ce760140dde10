#include "shell/Startup.h"

#include "platform/Os.h"
#include "platform/Prompts.h"
#include "platform/Signature.h"
#include "shell/ErrorHandlers.h"
#include "shell/FileProcs.h"
#include "shell/InstallSettings.h"
#include "shell/RunTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>

namespace tarven {

namespace {

const QString crlf = QString::fromLatin1(Globals::crlf);

// The family the label layouts print barcodes with, and the file it comes in.
const QString barcodeFamily = QStringLiteral("Free 3 of 9 Extended");

bool barcodeFontInstalled() {
    const QStringList families = QFontDatabase::families();
    for (const QString& f : families)
        if (f.startsWith(barcodeFamily)) return true;
    return false;
}

// The ordinary files in `folder` named `name` regardless of case.
QFileInfoList filesNamed(const QString& folder, const QString& name) {
    QDir dir(folder);
    QFileInfoList out;
    const QFileInfoList found = dir.entryInfoList({name}, QDir::Files);
    for (const QFileInfo& f : found)
        if (f.fileName().compare(name, Qt::CaseInsensitive) == 0) out << f;
    return out;
}

// Creates `folder` when it does not exist.
void makeFolder(const QString& folder) {
    if (folder.isEmpty() || QFileInfo(folder).isDir()) return;
    QDir().mkpath(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
}

}  // namespace

void NoDatabaseSteps::confirmNewDatabase(Globals& g) { g.warning = false; }

QString barcodeFontWarning(const QString& whereAmI) {
    return QStringLiteral("Warning - Barcode fonts are not installed on this workstation.") + crlf +
           QStringLiteral(
               "SOME PRINTED REPORTS MY NOT FORMAT PROPERLY. YOU SHOULD USE THE WINDOWS "
               "CONTROL PANEL") +
           crlf + QStringLiteral("TO INSTALL THE MISSING FONT - WHICH IS LOCATED IN THE FOLDER:") + crlf +
           crlf + whereAmI;
}

QString dataNotWritableMessage(const QString& dataFolder, const QString& container) {
    if (!QFileInfo(dataFolder).isDir()) return {};
    const QString folder = QDir::toNativeSeparators(dataFolder);
    const QString ask = crlf + crlf +
                        QStringLiteral(
                            "Ask whoever looks after this computer or network to let you change files "
                            "in that folder (read and write permission), then start the program again.");
    if (const QString why = folderWriteRefusal(dataFolder); !why.isEmpty())
        return QStringLiteral("The data folder %1 cannot be changed by this user: %2.").arg(folder, why) +
               crlf + QStringLiteral("The program makes and changes its files there.") + ask;
    if (QFileInfo(container).isFile())
        if (const QString why = fileWriteRefusal(container); !why.isEmpty())
            return QStringLiteral("The database %1 can be read but not changed by this user: %2.")
                       .arg(QDir::toNativeSeparators(container), why) +
                   crlf + QStringLiteral("It is in the data folder %1.").arg(folder) + ask;
    return {};
}

QString alreadyLoadedMessage(const QString& systemName) {
    return QStringLiteral("Unable to Access ") + systemName + crlf +
           QStringLiteral("It is Probably Already Loaded") + crlf + crlf +
           QStringLiteral("Look on Your Taskbar");
}

bool isNewerProgramFile(const QDateTime& candidate, const QDateTime& current) {
    const QDateTime u = candidate.toLocalTime();
    const QDateTime p = current.toLocalTime();
    if (u.date() != p.date()) return u.date() > p.date();
    const QString hms = QStringLiteral("HH:mm:ss");
    return u.time().toString(hms) > p.time().toString(hms);
}

std::optional<QString> pendingUpdate(const Globals& g, const QByteArray& publisherKey,
                                     UpdateRefusal* refused) {
    if (g.updateFolder.isEmpty() || g.updateFolder.startsWith(QStringLiteral("TEMPDIR"))) return std::nullopt;
    const QString name = programFileName(g.systemName);
    const QString u = g.updateFolder + name;
    if (!myFile(u)) return std::nullopt;
    const QFileInfoList waiting = filesNamed(QFileInfo(u).absolutePath(), name);
    const QFileInfoList running = filesNamed(g.whereAmI, name);
    if (waiting.size() != 1 || running.size() != 1) return std::nullopt;
    if (!isNewerProgramFile(waiting.front().lastModified(), running.front().lastModified()))
        return std::nullopt;
    const QString file = waiting.front().filePath();
    // Signed by the publisher for a release of this product newer than the running one.
    UpdateRefusal check;
    check.check =
        signature::checkRelease(file, publisherKey, {g.systemName, g.version, g.subVer}, &check.signedAs);
    if (check.check != signature::ReleaseCheck::Accepted) {
        if (refused) *refused = check;
        return std::nullopt;
    }
    return file;
}

QString refusedUpdateMessage(const Globals& g, const UpdateRefusal& refused) {
    QString why;
    switch (refused.check) {
    case signature::ReleaseCheck::WrongProduct:
        why = QStringLiteral("it is signed for another product (%1)").arg(refused.signedAs.product);
        break;
    case signature::ReleaseCheck::NotNewer: {
        QString ours = g.version;
        ours.remove(QLatin1Char(' '));
        why = QStringLiteral(
                  "it is signed as version %1 - %2, which is not newer than this program (version "
                  "%3 - %4)")
                  .arg(refused.signedAs.version, refused.signedAs.subVer, ours, g.subVer);
        break;
    }
    case signature::ReleaseCheck::NotSigned:
    case signature::ReleaseCheck::Accepted:
        why = QStringLiteral("it could not be verified as coming from the publisher");
        break;
    }
    return QStringLiteral("A program file waits in the update folder %1, but %2.")
               .arg(QDir::toNativeSeparators(g.updateFolder), why) +
           crlf + QStringLiteral("It has not been installed; this program goes on as it is.");
}

Startup::Startup(StartupContext ctx) : ctx_(std::move(ctx)) {}

Startup::~Startup() {
    if (ctx_.prompts && window_ && ctx_.prompts->parent() == window_) ctx_.prompts->setParent(nullptr);
}

StartupEnd Startup::run() {
    Prompts& prompts = *ctx_.prompts;

    // Run-time settings: British dates with century throughout; the rest are the program's own
    // habits (quiet, overwrite without asking, shared opening, deleted records hidden). Then the
    // main window with the shutdown handler.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    makeMainWindow();
    prompts.setParent(window_);

    // The globals, the settings file and the printer. The printer named by PRINTERNAME (after the
    // settings file's printer rule) is the one every report prints to; "" and "DEFAULT" leave the
    // system's default printer.
    setStartupGlobals(g_, ctx_.programFilePath, ctx_.env);
    if (ctx_.windows) ctx_.windows->installFormConventions(f8Text(g_));
    if (const QString kept = relocateIniFile(g_); !kept.isEmpty())
        prompts.message(oldSettingsKeptMessage(kept, g_.iniFile), QStringLiteral("Problem"),
                        Icon::Exclamation);
    readIniFile(g_, prompts, ctx_.settings);

    if (!holdSingleInstance()) return StartupEnd::AlreadyRunning;

    if (ctx_.windows) ctx_.windows->installMenuBar();
    if (!makeFolders()) return StartupEnd::TempFolderNotPrivate;

    if (g_.dataLocation.isEmpty()) {
        if (!getDataLocation(g_, prompts, window_, ctx_.settings, ctx_.dataLocationForm))
            return StartupEnd::NoDataFolder;
        QDir::setCurrent(g_.dataLocation);
    }

    if (!clearStaleLock()) return StartupEnd::SystemLocked;

    // Support files: the barcode font (when missing) and its registration; the libraries come
    // from the system, and so does the HTTP client of the online update. The updater program is
    // written at every start.
    writeSupportFile(barcodeFontRow(), g_.whereAmI, ctx_.resources, prompts, ctx_.pause);
    registerBarcodeFont();
    writeSupportFile(updaterRow(g_.systemName), g_.whereAmI, ctx_.resources, prompts, ctx_.pause);

    if (handOffToUpdater()) return StartupEnd::HandedOver;

    return databaseSteps();
}

void Startup::makeMainWindow() {
    std::function<void()> shutdown = ctx_.shutdown;
    if (!shutdown) shutdown = [] { goodbye(0); };
    if (ctx_.windows)
        fileErr([&] { window_ = ctx_.windows->makeMainWindow(g_.systemName, std::move(shutdown)); });
}

bool Startup::holdSingleInstance() {
    const QString file = g_.whereAmI + g_.systemName + QStringLiteral(".HDL");
    if (instance_.tryLock(file, FileLock::Mode::Exclusive, FileLock::Open::Truncate)) return true;
    ctx_.prompts->ask(alreadyLoadedMessage(g_.systemName), QStringLiteral("Error"), Icon::None, Buttons::Ok);
    return false;
}

bool Startup::makeFolders() {
    // The temporary folder is its user's alone, or the program does not go on.
    QString refused;
    fileErr([&] { refused = makePrivateFolder(g_.tempDir); });
    if (!refused.isEmpty()) {
        ctx_.prompts->problem(refused);
        return false;
    }
    fileErr([&] { makeFolder(g_.newSurveyDir); });
    fileErr([&] { makeFolder(g_.sendSurveyDir); });
    return true;
}

bool Startup::clearStaleLock() {
    const QString named = g_.dataLocation + QStringLiteral("LOCKED.DCT");
    if (!myFile(named)) return true;
    const QString file = actualFileName(named);
    // Only a lock held on the file keeps this workstation out. One that nobody holds was left by
    // a build or upgrade that ended abnormally: it is erased, or, where this user may not erase
    // it (another user's file), it stays as it is and start-up goes on. (Whether it can be erased
    // says nothing about its being held: some systems erase files that are held open.)
    if (!FileLock::isHeld(file)) {
        fileErr([&] { QFile::remove(file); });
        return true;
    }
    ctx_.prompts->ask(QStringLiteral("System Is Locked - Try Later"),
                      g_.dataLocation + QStringLiteral("LOCKED.DCT exists"), Icon::None, Buttons::OkCancel);
    return false;
}

void Startup::registerBarcodeFont() {
    if (!barcodeFontInstalled()) {
        const QString file = actualFileName(g_.whereAmI + QStringLiteral("FRE3OF9X.TTF"));
        if (QFileInfo(file).isFile()) QFontDatabase::addApplicationFont(file);
    }
    // Barcodes print without the font; only a report that prints in it would suffer.
    const bool needed = ctx_.barcodeFontNeeded && ctx_.barcodeFontNeeded();
    if (needed && !barcodeFontInstalled())
        ctx_.prompts->message(barcodeFontWarning(g_.whereAmI), QStringLiteral("Possible Problem"),
                              Icon::Exclamation);
}

bool Startup::handOffToUpdater() {
    bool handed = false;
    fileErr([&] {
        UpdateRefusal refused;
        const std::optional<QString> update =
            pendingUpdate(g_, readInstallSettings(g_.whereAmI).publisherKey, &refused);
        if (refused.check != signature::ReleaseCheck::Accepted)
            ctx_.prompts->message(refusedUpdateMessage(g_, refused), QStringLiteral("Update Not Installed"),
                                  Icon::Exclamation);
        if (!update) return;
        const QString updater = g_.whereAmI + updaterFileName(g_.systemName);
        if (!myFile(updater)) return;
        // The outcome of starting it is not examined: the program ends either way.
        ctx_.os->startProgram(updater, {}, g_.whereAmI);
        handed = true;
    });
    return handed;
}

bool Startup::dataWritable() {
    const QString named = g_.dataLocation + g_.systemName + QStringLiteral(".DBC");
    const QString message = dataNotWritableMessage(g_.dataLocation, actualFileName(named));
    if (message.isEmpty()) return true;
    ctx_.prompts->message(message, QStringLiteral("Cannot Use the Data Folder"), Icon::Stop);
    return false;
}

StartupEnd Startup::databaseSteps() {
    DatabaseSteps& db = *ctx_.database;
    const QString container = g_.dataLocation + g_.systemName + QStringLiteral(".DBC");
    if (!dataWritable()) return StartupEnd::DataNotWritable;
    if (!myFile(container)) {
        g_.warning = true;
        db.confirmNewDatabase(g_);
        if (g_.warning) db.buildDatabase(g_);
        if (!myFile(container)) return StartupEnd::NoDatabase;
    }
    if (!db.versionGate(g_)) return StartupEnd::GateFailed;
    db.mainMenu(g_);
    return StartupEnd::MenuClosed;
}

}  // namespace tarven
