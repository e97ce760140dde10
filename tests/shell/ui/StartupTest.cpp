// Start-up driven in a temporary program folder, with a temporary home folder (TEMPDIR and the
// package folders go there), scripted prompts, a recording OS and fake database steps.
#include "shell/Startup.h"
#include "shell/ui/MainWindow.h"

#include "common/TestSupport.h"
#include "platform/FileLock.h"
#include "platform/Os.h"
#include "platform/Prompts.h"
#include "platform/Signature.h"
#include "shell/ui/MainWindow.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenuBar>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tarven {
namespace {

using test::readAll;
using test::TempFolder;
using test::writeAll;

// The settings files the tests write separate their lines with this. The first line holds the data
// folder, the second the update folder.
const QString crlf = QStringLiteral("\r\n");

// Records the database steps; builds a container when asked to.
struct FakeDatabase : DatabaseSteps {
    // Copied into Globals::warning as the user's answer. With false, a run that finds no container
    // ends as NoDatabase, the end most tests here expect.
    bool agree = false;
    // What versionGate() answers; false ends the run as GateFailed before the main menu.
    bool gate = true;
    QStringList calls;
    // Globals::warning as it was on entry to the question, kept because the answer overwrites it.
    bool warningAtQuestion = false;

    void confirmNewDatabase(Globals& g) override {
        calls << QStringLiteral("DATAMAKE");
        warningAtQuestion = g.warning;
        g.warning = agree;
    }
    void buildDatabase(Globals& g) override {
        calls << QStringLiteral("MAKETABL");
        // The name is appended directly, so dataLocation must end with a separator.
        writeAll(g.dataLocation + QStringLiteral("Tarven.DBC"), "db");
    }
    bool versionGate(Globals&) override {
        calls << QStringLiteral("UPDATE_STRU");
        return gate;
    }
    void mainMenu(Globals&) override { calls << QStringLiteral("MENUMAIN"); }
};

// Sets the date that start-up compares. setFileTime() needs an open file, and ReadWrite opens it
// without truncating the contents. Call this after the last write to the file, since writing sets
// the time anew. A failed ASSERT only leaves this function; the calling test goes on.
void setModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// A TrueType font whose naming table calls it `family`: a system font with its naming table
// replaced (appended at the end; checksums are not verified by font loaders).
QByteArray renamedFont(const QString& sourceFile, const QString& family) {
    QByteArray font = readAll(sourceFile);
    // Too short for the 12-byte header read below, as when the source font is absent. The caller
    // takes an empty result as a reason to skip.
    if (font.size() < 12) return {};
    // TrueType numbers are big-endian. The quint8 casts keep bytes of 0x80 and above from being
    // sign-extended.
    auto u16 = [&](int at) { return (quint8(font[at]) << 8) | quint8(font[at + 1]); };
    // Overwrites four bytes in place, high byte first: 0x00012340 is stored as 00 01 23 40.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) font[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    auto be16 = [](QByteArray& out, int v) { out.append(char((v >> 8) & 0xff)).append(char(v & 0xff)); };

    // Paired by index with the name ids below: family, style, full name and PostScript name. The
    // last may hold no spaces, so "Free 3 of 9 Extended" becomes "Free3of9Extended".
    const QStringList names = {family, QStringLiteral("Regular"), family,
                               QString(family).remove(QLatin1Char(' '))};
    const int ids[] = {1, 2, 4, 6};
    QByteArray strings, table;
    // The naming table's header: format 0, the number of records, and where the strings begin.
    // Four records of 12 bytes after the 6-byte header put the strings at 54.
    be16(table, 0);
    be16(table, int(names.size()));
    be16(table, 6 + 12 * int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        QByteArray utf16;
        for (QChar c : names[i]) be16(utf16, c.unicode());
        // One record: Windows platform, Unicode encoding, US English, name id, then length and
        // offset in bytes, the offset counted from the start of the strings. For "Free 3 of 9
        // Extended" the first record has length 40 at offset 0, and "Regular" follows with length
        // 14 at offset 40. The offset is the size of the strings so far, so the text is appended
        // only after its record is written.
        for (int v : {3, 1, 0x409, ids[i], int(utf16.size()), int(strings.size())}) be16(table, v);
        strings += utf16;
    }
    table += strings;

    const int numTables = u16(4);
    for (int t = 0; t < numTables; ++t) {
        // The table directory starts after the 12-byte header, with 16 bytes for each table: tag,
        // checksum, offset, length.
        const int rec = 12 + 16 * t;
        if (font.mid(rec, 4) != "name") continue;
        while (font.size() % 4) font.append('\0');
        // Tables start on a four-byte boundary, so the font was padded first. Only the offset and
        // length in the directory change; the old naming table stays in the file with nothing
        // pointing to it.
        put32(rec + 8, quint32(font.size()));
        put32(rec + 12, quint32(table.size()));
        font += table;
        return font;
    }
    // The font has no naming table to replace.
    return {};
}

// Each test gets its own folders for home, program, data, updates and resources. A test changes
// files or the fakes, calls run() and checks the returned end, what the fakes recorded and what is
// on disk. Tests that need the Startup object itself, or a changed context, build one from
// context() instead.
class StartupTest : public ::testing::Test {
protected:
    // HOME belongs to the whole process, so its old value and the current folder are saved before
    // anything is changed.
    void SetUp() override {
        oldHome = qgetenv("HOME");
        oldCwd = QDir::currentPath();
        qputenv("HOME", QDir::fromNativeSeparators(home.path()).toLocal8Bit());
        program = prog.file(QStringLiteral("Tarven"));
        ASSERT_TRUE(writeAll(program, "the running program"));
        updaterBytes = QByteArray("updater program bytes ").repeated(100);
        // Start-up writes this resource beside the program as TarvenUpdater.
        ASSERT_TRUE(writeAll(resources.file(QStringLiteral("UPDATER")), updaterBytes));
        keys = signature::generateKeyPair();
        // With the data folder named, the form for choosing it does not open. No update folder is
        // named, so a plain run offers no update.
        writeSettings({data.path()});
    }

    void TearDown() override {
        // A run makes the data folder current. This leaves it before the temporary folders, which
        // are members, are destroyed.
        QDir::setCurrent(oldCwd);
        qputenv("HOME", oldHome);
    }

    // Tarven.INI with the given first lines.
    void writeSettings(const QStringList& lines) {
        // Replaces the whole file. No line end follows the last line, so a list holding one empty
        // string gives an empty file.
        ASSERT_TRUE(writeAll(prog.file(QStringLiteral("Tarven.INI")), lines.join(crlf).toUtf8()));
    }
    // The key that update signatures are checked against. Without this file a correctly signed
    // update is not taken.
    void writeInstallSettings(const QByteArray& publicKey) {
        ASSERT_TRUE(writeAll(prog.file(QStringLiteral("TarvenInstall.ini")),
                             "[Update]\nPublicKey=" + publicKey.toHex() + "\n"));
    }

    // Builds a new context on every call from the current value of `program`, so a test can change
    // that first. The context points at members of the fixture, and a fake that is assigned anew
    // between runs keeps its address.
    StartupContext context() {
        StartupContext ctx;
        ctx.programFilePath = program;
        // Starts with no variables, so a WINDIR on the machine running the tests has no effect.
        // Tests that need one insert it.
        ctx.env = QProcessEnvironment();
        ctx.prompts = &prompts;
        ctx.os = &os;
        ctx.database = &db;
        ctx.windows = &windows;
        ctx.resources = ResourceTable(resources.path());
        // Records the pause instead of sleeping, which keeps the tests fast and lets them check
        // the length.
        ctx.pause = [this](int ms) { pauses << ms; };
        ctx.shutdown = [this] { ++shutdowns; };
        ctx.settings.keyFile = home.file(QStringLiteral("secret.key"));
        ctx.settings.printers = QStringList();
        ctx.dataLocationForm = [this](Globals& g, Prompts&, QWidget*) {
            ++formsOpened;
            // Without onForm the data folder stays empty, as when the user leaves the form without
            // choosing one.
            if (onForm) onForm(g);
        };
        return ctx;
    }

    // Runs one complete start and copies out what the tests check, because the Startup object is
    // gone on return. Its instance lock goes with it, so a test can call this repeatedly for the
    // same program folder. The caption and the maximised flag keep their earlier values when a run
    // has no main window.
    StartupEnd run() {
        Startup startup(context());
        const StartupEnd end = startup.run();
        globals = startup.globals();
        if (startup.mainWindow()) {
            caption = startup.mainWindow()->windowTitle();
            maximised = startup.mainWindow()->isMaximized();
        }
        // Read after the run has ended but while the Startup object still lives: the lock lasts as
        // long as the object, not just the call.
        heldDuringRun = startup.instanceLock().locked();
        return end;
    }

    QString updaterFile() const { return prog.file(QStringLiteral("TarvenUpdater")); }
    // Ends with a slash, so file names can be appended directly.
    QString tempDir() const { return home.path() + QStringLiteral("TEMP/Tarven/"); }

    // A signed program file in the update folder, written at `uTime`; the running one at `pTime`.
    void offerUpdate(const QDateTime& uTime, const QDateTime& pTime) {
        // The update must have the running program's file name, with its signature beside it under
        // the same name plus ".sig".
        const QString u = updates.file(QStringLiteral("Tarven"));
        const QByteArray bytes = "the newer program";
        ASSERT_TRUE(writeAll(u, bytes));
        ASSERT_TRUE(writeAll(u + ".sig", test::signedAsRelease(bytes, keys.secretKey)));
        // Both dates are set after the files are written, since writing would replace them with
        // the present time.
        setModified(u, uTime);
        setModified(program, pTime);
        writeInstallSettings(keys.publicKey);
        writeSettings({data.path(), updates.path()});
    }

    // True only if the updater beside the program was started without arguments. It searches all
    // calls recorded so far, so a test with several runs resets `os` before a run whose result
    // could be blurred by an earlier hand-off.
    bool handedOver() const {
        for (const RecordingOs::Call& c : os.calls())
            if (c.kind == RecordingOs::Call::Kind::StartProgram && c.target == updaterFile() &&
                c.arguments.isEmpty())
                return true;
        return false;
    }

    TempFolder home, prog, data, updates, resources;
    QByteArray oldHome;
    QString oldCwd;
    QString program;
    QByteArray updaterBytes;
    signature::KeyPair keys;

    ProgramWindows windows;
    ScriptedPrompts prompts;
    RecordingOs os;
    FakeDatabase db;
    QList<int> pauses;
    int shutdowns = 0;
    int formsOpened = 0;
    // Stands for the user at the data folder form: it can look at the state at that moment and
    // fill in Globals::dataLocation.
    std::function<void(Globals&)> onForm;

    Globals globals;
    QString caption;
    bool maximised = false;
    bool heldDuringRun = false;
};

TEST_F(StartupTest, RunsThroughToTheDatabaseSteps) {
    db.agree = true;
    EXPECT_EQ(run(), StartupEnd::MenuClosed);

    EXPECT_EQ(db.calls, QStringList({"DATAMAKE", "MAKETABL", "UPDATE_STRU", "MENUMAIN"}));
    // The question is reached with the flag already true, so a step that left it alone would count
    // as agreeing.
    EXPECT_TRUE(db.warningAtQuestion);
    EXPECT_EQ(formsOpened, 0);  // the settings file named the data folder
    EXPECT_EQ(globals.dataLocation, data.path());
    EXPECT_EQ(globals.whereAmI, prog.path());
    EXPECT_EQ(caption, "Tarven");
    EXPECT_TRUE(maximised);
    EXPECT_TRUE(heldDuringRun);
    EXPECT_TRUE(QFileInfo::exists(prog.file("Tarven.HDL")));

    // The temporary folder is its user's alone; the package folders exist.
    const QFileInfo temp(tempDir());
    ASSERT_TRUE(temp.isDir());
    EXPECT_EQ(temp.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup |
                                    QFileDevice::ExeOther),
              0);
    EXPECT_TRUE(QFileInfo(home.path() + "$NewSurveys").isDir());
    EXPECT_TRUE(QFileInfo(home.path() + "$SendSurveys").isDir());

    // The updater is written from the resource table, as a program.
    EXPECT_EQ(readAll(updaterFile()), updaterBytes);
    EXPECT_TRUE(QFileInfo(updaterFile()).isExecutable());
    EXPECT_FALSE(handedOver());
}

#ifndef Q_OS_WIN
// The temporary folder is made private at every start, also when it is already there; a link in
// its place stops the start before anything is written through it.
TEST_F(StartupTest, TheTemporaryFolderIsMadePrivateOrTheStartStops) {
    ASSERT_TRUE(QDir().mkpath(tempDir()));
    // Open to everyone, with a link already inside, as something left from before this start.
    ASSERT_TRUE(QFile::setPermissions(tempDir(), QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(QFile::link(data.file("Tarven.DBC"), tempDir() + "SURVEY.ZIP"));
    db.agree = true;
    EXPECT_EQ(run(), StartupEnd::MenuClosed);
    // Qt keeps owner, user, group and other in separate hex digits. The mask leaves out the owner
    // digit; 0x0700 then means full rights for the current user and none for group or others.
    EXPECT_EQ(QFileInfo(tempDir()).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
    EXPECT_FALSE(QFileInfo(tempDir() + "SURVEY.ZIP").isSymLink());

    // A link where the folder should be.
    ASSERT_TRUE(QDir(tempDir()).removeRecursively());
    const QString elsewhere = data.path() + "ELSEWHERE";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The path has no trailing slash, so the link itself takes the folder's name.
    ASSERT_TRUE(QFile::link(elsewhere, home.path() + "TEMP/Tarven"));
    prompts.clear();
    db.calls.clear();
    EXPECT_EQ(run(), StartupEnd::TempFolderNotPrivate);
    ASSERT_EQ(prompts.messages().size(), 1u);
    const QString refused = prompts.messages()[0].text;
    EXPECT_TRUE(refused.contains("is a link to another place")) << refused.toStdString();
    EXPECT_EQ(prompts.messages()[0].title, "Problem");
    // The first run built the container, so a start that went on would have recorded UPDATE_STRU
    // here.
    EXPECT_TRUE(db.calls.isEmpty());
}
#endif

TEST_F(StartupTest, DatabaseStepsEndTheRunAsTheyAnswer) {
    struct Case {
        bool containerThere, agree, gate;
        QStringList calls;
        StartupEnd end;
    };
    // Without a container the question comes first, and declining ends the run there. With one,
    // the question and the building are skipped and the gate is the first step, whatever `agree`
    // says. The menu opens only after the gate answers true.
    const Case cases[] = {
        {false, false, true, {"DATAMAKE"}, StartupEnd::NoDatabase},
        {false, true, false, {"DATAMAKE", "MAKETABL", "UPDATE_STRU"}, StartupEnd::GateFailed},
        {true, false, false, {"UPDATE_STRU"}, StartupEnd::GateFailed},
        {true, false, true, {"UPDATE_STRU", "MENUMAIN"}, StartupEnd::MenuClosed},
    };
    for (const Case& c : cases) {
        // The second case builds a container, so each case has to start from a known state.
        QFile::remove(data.file("Tarven.DBC"));
        if (c.containerThere) {
            ASSERT_TRUE(writeAll(data.file("Tarven.DBC"), "db"));
        }
        db = FakeDatabase();
        db.agree = c.agree;
        db.gate = c.gate;
        EXPECT_EQ(run(), c.end) << c.calls.join(",").toStdString();
        EXPECT_EQ(db.calls, c.calls);
    }
    // Declining keeps the settings file's data folder, so the question comes again next time.
    EXPECT_TRUE(readAll(prog.file("Tarven.INI")).startsWith(data.path().toUtf8()));
}

TEST_F(StartupTest, WithoutDatabaseStepsTheRunEndsQuietlyAfterTheUpdateCheck) {
    NoDatabaseSteps none;
    StartupContext ctx = context();
    ctx.database = &none;
    for (bool containerThere : {false, true}) {
        if (containerThere) {
            ASSERT_TRUE(writeAll(data.file("Tarven.DBC"), "db"));
        }
        // Made inside the loop, so the first object releases its instance lock before the second
        // one starts.
        Startup startup(ctx);
        const StartupEnd end = startup.run();
        // These steps decline both the question and the gate, so an existing container changes the
        // end but still does not open the menu.
        EXPECT_EQ(end, containerThere ? StartupEnd::GateFailed : StartupEnd::NoDatabase);
    }
}

TEST_F(StartupTest, EmptyDataFolderOpensTheFormBeforeTheLockCheckAndTheSupportFiles) {
    // Supplies a font to write; otherwise its absence while the form is open would prove nothing.
    ASSERT_TRUE(writeAll(resources.file("3OF9X"), "font bytes"));
    ASSERT_TRUE(writeAll(data.file("LOCKED.DCT"), ""));  // left behind, held by nobody
    writeSettings({""});
    // Each starting value is the opposite of what is expected, so the checks fail if the form
    // never opens.
    bool lockStillThere = false, updaterWritten = true, fontWritten = true;
    size_t shownBefore = 99;
    onForm = [&](Globals& g) {
        lockStillThere = QFileInfo::exists(data.file("LOCKED.DCT"));
        updaterWritten = QFileInfo::exists(updaterFile());
        fontWritten = QFileInfo::exists(prog.file("FRE3OF9X.TTF"));
        shownBefore = prompts.shown().size();
        // Naming a folder here is what lets the run go on to the lock check and the support files.
        g.dataLocation = data.path();
    };
    EXPECT_EQ(run(), StartupEnd::NoDatabase);

    EXPECT_EQ(formsOpened, 1);
    EXPECT_TRUE(lockStillThere);
    EXPECT_FALSE(updaterWritten);
    EXPECT_FALSE(fontWritten);
    EXPECT_EQ(shownBefore, 0u);
    // Afterwards: the stale lock went silently, the folder was stored and made current.
    EXPECT_FALSE(QFileInfo::exists(data.file("LOCKED.DCT")));
    for (const QString& t : prompts.texts()) EXPECT_NE(t, "System Is Locked - Try Later");
    EXPECT_TRUE(readAll(prog.file("Tarven.INI")).startsWith(data.path().toUtf8()));
    // Canonical paths are compared because a temporary folder may be reached through a link.
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(), QDir(data.path()).canonicalPath());
    EXPECT_TRUE(QFileInfo::exists(updaterFile()));
}

TEST_F(StartupTest, LeavingTheDataFolderFormEmptyQuitsSilently) {
    writeSettings({""});
    EXPECT_EQ(run(), StartupEnd::NoDataFolder);
    EXPECT_EQ(formsOpened, 1);
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_FALSE(QFileInfo::exists(updaterFile()));
    EXPECT_TRUE(db.calls.isEmpty());
    EXPECT_EQ(readAll(prog.file("Tarven.INI")), QByteArray());  // the file was left alone
}

TEST_F(StartupTest, HeldLockFileStopsStartUpWhicheverButton) {
    for (Answer a : {Answer::Ok, Answer::Cancel}) {
        // Declared inside the loop, so the lock is released before the next round takes it again.
        FileLock other;  // another workstation building the database
        ASSERT_TRUE(other.tryLock(data.file("LOCKED.DCT"), FileLock::Mode::Exclusive));
        prompts.clear();
        prompts.answer(a);
        EXPECT_EQ(run(), StartupEnd::SystemLocked);
        ASSERT_EQ(prompts.messages().size(), 1u);
        const Shown s = prompts.messages().front();
        EXPECT_EQ(s.text, "System Is Locked - Try Later");
        EXPECT_EQ(s.title, data.path() + "LOCKED.DCT exists");
        EXPECT_EQ(s.icon, Icon::None);
        EXPECT_EQ(s.buttons, Buttons::OkCancel);
        // A lock file that someone holds is left in place; one that nobody holds is erased and the
        // start goes on.
        EXPECT_TRUE(QFileInfo::exists(data.file("LOCKED.DCT")));
        EXPECT_FALSE(QFileInfo::exists(updaterFile()));
        EXPECT_TRUE(db.calls.isEmpty());
    }
}

TEST_F(StartupTest, StaleLockFileIsFoundRegardlessOfCase) {
    ASSERT_TRUE(writeAll(data.file("locked.dct"), ""));
    EXPECT_EQ(run(), StartupEnd::NoDatabase);
    EXPECT_FALSE(QFileInfo::exists(data.file("locked.dct")));
}

TEST_F(StartupTest, SecondCopyInTheSameFolderIsRefused) {
    // Stays alive to the end of the test and keeps its lock, so later starts meet a running copy.
    Startup first(context());
    ASSERT_EQ(first.run(), StartupEnd::NoDatabase);
    ASSERT_TRUE(first.instanceLock().locked());

    prompts.clear();
    EXPECT_EQ(run(), StartupEnd::AlreadyRunning);
    ASSERT_EQ(prompts.messages().size(), 1u);
    const Shown s = prompts.messages().front();
    EXPECT_EQ(s.text, "Unable to Access Tarven\r\nIt is Probably Already Loaded\r\n\r\nLook on Your Taskbar");
    EXPECT_EQ(s.title, "Error");
    EXPECT_EQ(s.icon, Icon::None);
    EXPECT_EQ(s.buttons, Buttons::Ok);
    EXPECT_EQ(formsOpened, 0);

    // A copy in another program folder has its own single-instance file.
    TempFolder elsewhere;
    // context() takes the program path from this member, so the next run starts from the other
    // folder. The first copy still holds its lock, which shows that the lock belongs to the
    // program folder and not to the data folder both share.
    program = elsewhere.file("Tarven");
    ASSERT_TRUE(writeAll(program, "x"));
    ASSERT_TRUE(writeAll(elsewhere.file("Tarven.INI"), data.path().toUtf8()));
    EXPECT_EQ(run(), StartupEnd::NoDatabase);
}

TEST_F(StartupTest, BarcodeFontWarningOnlyWhenAReportNeedsTheAbsentFont) {
    // Labels and cards draw their bars themselves: a first start says nothing about the font.
    EXPECT_EQ(run(), StartupEnd::NoDatabase);
    EXPECT_TRUE(prompts.messages().empty());

    // Were a report to print in the font, its absence is worth the warning.
    prompts.clear();
    StartupContext ctx = context();
    // Set for this start only; the context used above leaves it unset, and then the absent font is
    // not mentioned.
    ctx.barcodeFontNeeded = [] { return true; };
    Startup startup(ctx);
    EXPECT_EQ(startup.run(), StartupEnd::NoDatabase);
    const QString expected =
        "Warning - Barcode fonts are not installed on this workstation.\r\n"
        "SOME PRINTED REPORTS MY NOT FORMAT PROPERLY. YOU SHOULD USE THE WINDOWS CONTROL PANEL\r\n"
        "TO INSTALL THE MISSING FONT - WHICH IS LOCATED IN THE FOLDER:\r\n\r\n" +
        prog.path();
    ASSERT_EQ(prompts.messages().size(), 1u);
    const Shown s = prompts.messages().front();
    EXPECT_EQ(s.text, expected);
    EXPECT_EQ(s.title, "Possible Problem");
    EXPECT_EQ(s.icon, Icon::Exclamation);
    EXPECT_EQ(s.buttons, Buttons::Ok);
}

TEST_F(StartupTest, FontFileIsWrittenOnlyWhenMissingAndTheUpdaterAtEveryStart) {
    ASSERT_TRUE(writeAll(resources.file("3OF9X"), "font bytes"));
    // An identical updater already there, old and without execute permission.
    ASSERT_TRUE(writeAll(updaterFile(), updaterBytes));
    const QDateTime old(QDate(2020, 1, 1), QTime(12, 0));
    // The bytes are already right, so only a changed date can show that the file was written
    // again.
    setModified(updaterFile(), old);
    QFile::setPermissions(updaterFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    EXPECT_EQ(run(), StartupEnd::NoDatabase);
    EXPECT_EQ(readAll(prog.file("FRE3OF9X.TTF")), "font bytes");
    std::vector<Shown> waits;
    for (const Shown& s : prompts.shown())
        if (s.kind == Shown::Kind::Wait) waits.push_back(s);
    ASSERT_EQ(waits.size(), 1u);  // the updater has no wait window
    EXPECT_EQ(waits[0].text, "Installing Barcode Font...");
    EXPECT_EQ(waits[0].waitMs, 2000);
    // The pause is recorded once, for the font. It is shorter than the 2000 ms the wait window may
    // stay up.
    EXPECT_EQ(pauses, QList<int>({1000}));
    EXPECT_GT(QFileInfo(updaterFile()).lastModified(), old);
    EXPECT_TRUE(QFileInfo(updaterFile()).isExecutable());
    EXPECT_EQ(readAll(updaterFile()), updaterBytes);

    // Next start: a damaged font file stays as it is; the updater is written again.
    ASSERT_TRUE(writeAll(prog.file("FRE3OF9X.TTF"), ""));
    setModified(updaterFile(), old);
    prompts.clear();
    pauses.clear();
    ASSERT_EQ(run(), StartupEnd::NoDatabase);
    EXPECT_EQ(readAll(prog.file("FRE3OF9X.TTF")), QByteArray());
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_GT(QFileInfo(updaterFile()).lastModified(), old);
}

TEST_F(StartupTest, SupportFileMissingFromTheResourceTableIsNotWritten) {
    // The built-in table carries no barcode font: nothing is written and nothing is shown for it.
    EXPECT_EQ(run(), StartupEnd::NoDatabase);
    EXPECT_FALSE(QFileInfo::exists(prog.file("FRE3OF9X.TTF")));
    for (const Shown& s : prompts.shown()) EXPECT_NE(s.kind, Shown::Kind::Wait);
    EXPECT_TRUE(pauses.isEmpty());
}

TEST_F(StartupTest, BarcodeFontFileBesideTheProgramIsRegistered) {
    const QString family = QStringLiteral("Free 3 of 9 Extended");
    const QByteArray font =
        renamedFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), family);
    if (font.isEmpty()) GTEST_SKIP() << "no DejaVu Sans font to build the test font from";
    // The family must be unknown beforehand, or finding it after the run would not show that the
    // run registered it.
    ASSERT_FALSE(QFontDatabase::families().contains(family));
    ASSERT_TRUE(writeAll(prog.file("fre3of9x.ttf"), font));  // found regardless of case

    EXPECT_EQ(run(), StartupEnd::NoDatabase);
    // Noted before the fonts are removed, and checked only afterwards. Registered fonts belong to
    // the whole process, and removing them first keeps them from later tests even when the check
    // fails.
    const bool registered = QFontDatabase::families().contains(family);
    QFontDatabase::removeAllApplicationFonts();
    EXPECT_TRUE(registered);
    for (const Shown& s : prompts.messages()) EXPECT_NE(s.title, "Possible Problem");
}

TEST(ProgramFileDates, NewerIsALaterDateOrTheSameDateAndALaterTime) {
    struct Case {
        QDateTime u, p;
        bool newer;
    };
    const QDate d(2024, 5, 10);
    // Dates are compared first, so 01:00 the next day is newer than 23:00. On the same day the
    // times count in whole seconds: 10:00:00.900 is not newer than 10:00:00.100. 21:00 against
    // 09:00 would look equal if the hours were written in twelve-hour form.
    const Case cases[] = {
        {QDateTime(d, QTime(10, 0, 1)), QDateTime(d, QTime(10, 0, 0)), true},
        {QDateTime(d, QTime(10, 0, 0)), QDateTime(d, QTime(10, 0, 0)), false},
        {QDateTime(d, QTime(10, 0, 0, 900)), QDateTime(d, QTime(10, 0, 0, 100)), false},
        {QDateTime(d.addDays(1), QTime(1, 0)), QDateTime(d, QTime(23, 0)), true},
        {QDateTime(d.addDays(-1), QTime(23, 0)), QDateTime(d, QTime(1, 0)), false},
        {QDateTime(d, QTime(9, 59, 59)), QDateTime(d, QTime(10, 0, 0)), false},
        {QDateTime(d, QTime(21, 0)), QDateTime(d, QTime(9, 0)), true},  // 24-hour texts
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNewerProgramFile(c.u, c.p), c.newer)
            << c.u.toString(Qt::ISODateWithMs).toStdString() << " vs "
            << c.p.toString(Qt::ISODateWithMs).toStdString();
}

TEST_F(StartupTest, HandOffFollowsTheDateAndTimeRule) {
    struct Case {
        const char* what;
        QDateTime u, p;
        bool handOff;
    };
    const QDate d(2024, 5, 10);
    const Case cases[] = {
        {"same day, later time", QDateTime(d, QTime(11, 30, 5)), QDateTime(d, QTime(11, 30, 4)), true},
        {"same day, same time", QDateTime(d, QTime(11, 30, 4)), QDateTime(d, QTime(11, 30, 4)), false},
        {"later date, earlier time", QDateTime(d.addDays(1), QTime(8, 0)), QDateTime(d, QTime(17, 0)), true},
        {"earlier date, later time", QDateTime(d.addDays(-1), QTime(17, 0)), QDateTime(d, QTime(8, 0)),
         false},
    };
    for (const Case& c : cases) {
        offerUpdate(c.u, c.p);
        // A hand-off recorded in an earlier case would otherwise make handedOver() true for this
        // one.
        os = RecordingOs();
        db = FakeDatabase();
        const StartupEnd end = run();
        EXPECT_EQ(handedOver(), c.handOff) << c.what;
        EXPECT_EQ(end, c.handOff ? StartupEnd::HandedOver : StartupEnd::NoDatabase) << c.what;
        // The hand-off comes before the database steps, so exactly one of the two happens: the
        // updater starts, or the database question is asked.
        EXPECT_EQ(db.calls.isEmpty(), c.handOff) << c.what;
    }
}

TEST_F(StartupTest, UpdateWithoutAValidSignatureIsNoUpdate) {
    const QDate d(2024, 5, 10);
    const QString u = updates.file("Tarven");
    // Makes signatures that are well formed but do not match the publisher key in the install
    // settings.
    const signature::KeyPair stranger = signature::generateKeyPair();
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"unsigned", [&] { QFile::remove(u + ".sig"); }},
        {"signed by another key",
         [&] { writeAll(u + ".sig", test::signedAsRelease(readAll(u), stranger.secretKey)); }},
        {"changed after signing", [&] { writeAll(u, "the newer program, changed"); }},
        {"truncated signature", [&] { writeAll(u + ".sig", readAll(u + ".sig").left(40)); }},
        {"no publisher key", [&] { QFile::remove(prog.file("TarvenInstall.ini")); }},
    };
    for (const Case& c : cases) {
        // The update is three days newer, so the date rule would accept it and only the signature
        // decides.
        offerUpdate(QDateTime(d, QTime(12, 0)), QDateTime(d.addDays(-3), QTime(12, 0)));
        c.spoil();
        // Some cases rewrite the program file, which changes its date. Setting it again keeps the
        // dates the same in every case.
        setModified(u, QDateTime(d, QTime(12, 0)));
        os = RecordingOs();
        EXPECT_EQ(run(), StartupEnd::NoDatabase) << c.what;
        EXPECT_FALSE(handedOver()) << c.what;
    }
    // The same file, properly signed, is handed over.
    offerUpdate(QDateTime(d, QTime(12, 0)), QDateTime(d.addDays(-3), QTime(12, 0)));
    os = RecordingOs();
    EXPECT_EQ(run(), StartupEnd::HandedOver);
    EXPECT_TRUE(handedOver());
    ASSERT_EQ(os.calls().size(), 1u);
    // The updater starts in the program folder, although the start had made no other program
    // calls.
    EXPECT_EQ(os.calls()[0].workingDir, prog.path());
}

TEST_F(StartupTest, NoHandOffWithoutAnUpdaterOrAClearChoiceOfFile) {
    const QDate d(2024, 5, 10);
    const QDateTime newer(d, QTime(12, 0)), older(d.addDays(-3), QTime(12, 0));

    // No updater in the resource table and none beside the program.
    offerUpdate(newer, older);
    // Done before this test's first run, so no earlier start has left an updater beside the
    // program.
    QFile::remove(resources.file("UPDATER"));
    EXPECT_EQ(run(), StartupEnd::NoDatabase);
    EXPECT_FALSE(handedOver());
    ASSERT_TRUE(writeAll(resources.file("UPDATER"), updaterBytes));

    // Two program files that differ only in case in the update folder.
    offerUpdate(newer, older);
    // Now no single file is the clear match, and neither is taken, although one of them is newer
    // and correctly signed.
    ASSERT_TRUE(writeAll(updates.file("TARVEN"), "another"));
    EXPECT_EQ(run(), StartupEnd::NoDatabase);
    EXPECT_FALSE(handedOver());
    QFile::remove(updates.file("TARVEN"));

    // The marker left by the online update names no folder.
    offerUpdate(newer, older);
    // Replaces the settings offerUpdate() wrote. The second line is now the marker, so the valid
    // update in the folder is never looked for there.
    writeSettings({data.path(), "TEMPDIR"});
    EXPECT_EQ(run(), StartupEnd::NoDatabase);
    EXPECT_FALSE(handedOver());
}

TEST_F(StartupTest, SettingsFileInTheWindowsFolderIsMovedBesideTheProgram) {
    // Hides the fixture member of the same name within this test; context() still uses the member.
    TempFolder windows;
    ASSERT_TRUE(writeAll(windows.file("Tarven.INI"), data.path().toUtf8()));
    // A different folder from the one in the old file, so the data location found below shows
    // which file won.
    writeSettings({"/nowhere/"});
    StartupContext ctx = context();
    // Drops the trailing separator, the form in which WINDIR normally names its folder.
    ctx.env.insert(QStringLiteral("WINDIR"), QDir::fromNativeSeparators(windows.path()).chopped(1));
    Startup startup(ctx);
    EXPECT_EQ(startup.run(), StartupEnd::NoDatabase);
    EXPECT_EQ(startup.globals().dataLocation, data.path());
    EXPECT_FALSE(QFileInfo::exists(windows.file("Tarven.INI")));
}

TEST_F(StartupTest, AnOldSettingsFileThatCannotBeErasedIsSaidOnceAndNotMovedAgain) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder's write permission does not keep its files on Windows";
#else
    if (::geteuid() == 0)
        GTEST_SKIP() << "root erases files in a read-only folder (the program test covers it)";
    TempFolder windows;
    ASSERT_TRUE(writeAll(windows.file("Tarven.INI"), data.path().toUtf8()));
    // Erasing a file needs write permission on its folder, so the old settings can be read but not
    // removed.
    QFile::setPermissions(windows.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    writeSettings({"/nowhere/"});
    StartupContext ctx = context();
    ctx.env.insert(QStringLiteral("WINDIR"), QDir::fromNativeSeparators(windows.path()).chopped(1));
    // Both starts use the same folders, so the second one finds what the first left behind.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        prompts.clear();
        Startup startup(ctx);
        EXPECT_EQ(startup.run(), StartupEnd::NoDatabase);
        EXPECT_EQ(startup.globals().dataLocation, data.path());
        EXPECT_TRUE(QFileInfo::exists(windows.file("Tarven.INI")));
        if (start == 1) {
            ASSERT_EQ(prompts.messages().size(), 1u);
            EXPECT_EQ(prompts.messages()[0].title, "Problem");
            EXPECT_EQ(prompts.messages()[0].text,
                      oldSettingsKeptMessage(windows.file("Tarven.INI"), prog.file("Tarven.INI")));
            // A change made meanwhile stays: the old file is not moved over it again.
            writeSettings({data.path(), "/changed/"});
        } else {
            EXPECT_TRUE(prompts.messages().empty());
            EXPECT_EQ(startup.globals().updateFolder, "/changed/");
        }
    }
    // Gives back write permission so that the temporary folder can be cleared away.
    QFile::setPermissions(windows.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
}

TEST_F(StartupTest, ClosingTheMainWindowEndsTheProgram) {
    // Held here instead of using run(), because the window must still exist after the start has
    // ended.
    Startup startup(context());
    ASSERT_EQ(startup.run(), StartupEnd::NoDatabase);
    ASSERT_NE(startup.mainWindow(), nullptr);
    EXPECT_TRUE(startup.mainWindow()->isVisible());
    EXPECT_EQ(windows.mainWindow()->centralWidget()->palette().color(QPalette::Window), QColor(0, 0, 255));
    startup.mainWindow()->close();
    // Closing the window calls the context's shutdown function, once; here that only counts.
    EXPECT_EQ(shutdowns, 1);
}

}  // namespace
}  // namespace tarven
