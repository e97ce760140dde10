// The real program from start-up to the main menu: a run without a human logs every message
// and form and closes each form as Escape would (TARVEN_PROMPT_LOG); TARVEN_PROMPT_PRESS presses a
// form's button first. Each test has a fresh program folder, home folder and data folder.
//
// "Another user": where the tests run as root, the program is started as the user nobody
// (setpriv), so that a file root owns is another user's; otherwise the file is made read-only.
#include "common/TestSupport.h"
#include "database/DatabaseBuild.h"
#include "database/Schema.h"
#include "database/StructureUpgrade.h"
#include "platform/FileLock.h"
#include "platform/TableStore.h"
#include "shell/DayCode.h"
#include "shell/SettingsFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tarven;
using namespace tarven::test;

namespace {

const QString crlf = QStringLiteral("\r\n");

struct Logged {
    QString kind, title, text;
};

class StartupDatabaseProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "runs the program with a POSIX home folder";
#endif
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARVEN_PROGRAM), prog.file("Tarven")));
        QFile::setPermissions(prog.file("Tarven"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther);
        ASSERT_TRUE(writeAll(prog.file("Tarven.INI"), data.path().toUtf8()));
        programFile = prog.file("Tarven");
    }

#ifndef _WIN32
    static bool asRoot() { return ::geteuid() == 0; }
    // Hands a folder (and everything in it) to the user nobody.
    static void giveToNobody(const QString& folder) {
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        while (it.hasNext()) ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), 65534, 65534), 0);
    }
#endif

    // Runs the program to its end and returns its exit code; the log is in logged().
    int run(const QProcessEnvironment& extra = {}, bool asOtherUser = false) {
        QFile::remove(home.file("log"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QDir::fromNativeSeparators(home.path()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TARVEN_PROMPT_LOG", home.file("log"));
        env.remove("TARVEN_PROMPT_PRESS");
        env.remove("WINDIR");
        env.insert(extra);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        p.setWorkingDirectory(QDir::tempPath());
#ifndef _WIN32
        if (asOtherUser && asRoot()) {
            env.insert("XDG_RUNTIME_DIR", QDir::fromNativeSeparators(home.path()));
            p.setProcessEnvironment(env);
            giveToNobody(home.path());
            giveToNobody(prog.path());
            p.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--", programFile});
        } else
#endif
        {
            Q_UNUSED(asOtherUser);
            p.start(programFile, {});
        }
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        errors = p.readAllStandardError();
        std::fwrite(errors.constData(), 1, size_t(errors.size()), stderr);
        return p.exitCode();
    }

    QList<Logged> logged() const {
        QList<Logged> out;
        for (const QByteArray& line : readAll(home.file("log")).split('\n')) {
            if (line.isEmpty()) continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            out.append({o.value("kind").toString(), o.value("title").toString(), o.value("text").toString()});
        }
        return out;
    }
    // The log as "kind: title".
    QStringList shown() const {
        QStringList out;
        for (const Logged& l : logged())
            if (l.kind != "press") out << l.kind + ": " + l.title;
        return out;
    }

    void makeCurrentDatabase(const QString& folder) {
        ASSERT_EQ(DatabaseBuild(folder, prog.path()).run(), BuildOutcome::Done);
        ASSERT_EQ(StructureUpgrade(folder, QStringLiteral("1.01      ")).run(), UpgradeOutcome::Completed);
    }
    static QByteArray digest(const QString& file) {
        return QCryptographicHash::hash(readAll(file), QCryptographicHash::Sha256);
    }

    const QStringList toTheMenuAndQuit{"form: Main Menu", "message: Are You Sure"};

    TempFolder home, prog, data;
    QString programFile;  // the program run() starts: prog's copy unless a test moves it
    QByteArray errors;    // what the last run wrote to its standard error
};

// --- the way to the main menu -------------------------------------------------------------------

TEST_F(StartupDatabaseProgramTest, EmptyDataFolderAsksForANewDatabaseAndNoEndsTheRun) {
    const QByteArray settings = readAll(prog.file("Tarven.INI"));
    run();
    EXPECT_EQ(shown(), QStringList({"form: Data Location"}));  // no barcode-font warning before it
    EXPECT_FALSE(TableStore::containerExists(data.path()));
    EXPECT_EQ(readAll(prog.file("Tarven.INI")), settings);
}

TEST_F(StartupDatabaseProgramTest, OlderDatabaseOffersTheUpgradeAndDecliningEndsTheRun) {
    ASSERT_EQ(DatabaseBuild(data.path(), prog.path()).run(), BuildOutcome::Done);
    run();
    EXPECT_EQ(shown(), QStringList({"form: Updating Database Structure"}));
}

TEST_F(StartupDatabaseProgramTest, CurrentDatabaseReachesTheMainMenuAndQuitIsConfirmed) {
    makeCurrentDatabase(data.path());
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(shown(), toTheMenuAndQuit);
}

TEST_F(StartupDatabaseProgramTest, AFirstStartGoesFromTheDataQuestionToTheMainMenuWithoutAWarning) {
    // No settings file: the data question comes first (left without a folder: the run ends).
    ASSERT_TRUE(QFile::remove(prog.file("Tarven.INI")));
    run();
    EXPECT_EQ(shown(), QStringList({"form: Data Location"}));
    // The folder given, a new database made and brought up to date: the main menu, and at no
    // point a word about barcode fonts.
    ASSERT_TRUE(writeAll(prog.file("Tarven.INI"), data.path().toUtf8()));
    QProcessEnvironment press;
    press.insert("TARVEN_PROMPT_PRESS", "DATAMAKE=Ok;STRUCTUR=UpdateNow");
    EXPECT_EQ(run(press), 0);
    const QStringList s = shown();
    EXPECT_EQ(s.first(), "form: Data Location");  // DATAMAKE
    EXPECT_TRUE(s.contains("form: Make Tables"));
    EXPECT_FALSE(s.join('\n').contains("Possible Problem"));
    EXPECT_TRUE(TableStore::containerExists(data.path()));
}

TEST_F(StartupDatabaseProgramTest, EverySpellingOfTheDataFolderFindsTheSameDatabase) {
    makeCurrentDatabase(data.path());
    const QString container = TableStore::containerPath(data.path());
    const QByteArray before = digest(container);
    QString bare = data.path();
    bare.chop(1);
    ASSERT_TRUE(QDir().mkpath(prog.path() + "reldata"));
    makeCurrentDatabase(prog.path() + "reldata/");
    const QByteArray relBefore = digest(prog.path() + "reldata/Tarven.DBC");
    for (const QString& line : {bare, data.path(), QString("reldata"), QString("reldata/")}) {
        SCOPED_TRACE(line.toStdString());
        ASSERT_TRUE(writeAll(prog.file("Tarven.INI"), line.toUtf8()));
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(shown(), toTheMenuAndQuit);                        // never the new-database question
        EXPECT_EQ(readAll(prog.file("Tarven.INI")), line.toUtf8());  // the file is not rewritten
    }
    EXPECT_EQ(digest(container), before);
    EXPECT_EQ(digest(prog.path() + "reldata/Tarven.DBC"), relBefore);
    EXPECT_FALSE(QFileInfo::exists(prog.path() + "reldata/reldata"));
}

// --- a damaged settings file -------------------------------------------------------------------

// A settings file of binary bytes: one clear message, then the data-location form as for a
// missing file; nothing on standard error about the bytes taken for folder names.
TEST_F(StartupDatabaseProgramTest, ASettingsFileOfBinaryBytesIsSaidOnce) {
    QByteArray garbage;
    for (int i = 0; i < 2048; ++i) garbage.append(char((i * 131 + 7) % 256));
    ASSERT_TRUE(writeAll(prog.file("Tarven.INI"), garbage));
    run();
    EXPECT_EQ(shown(), QStringList({"message: Problem", "form: Data Location"}));
    EXPECT_TRUE(logged().front().text.contains("is damaged")) << logged().front().text.toStdString();
    EXPECT_FALSE(errors.contains("Broken filename")) << errors.toStdString();
    EXPECT_EQ(readAll(prog.file("Tarven.INI")), garbage);
}

// --- folders named in any script ---------------------------------------------------------------

// The program folder and the data folder named with letters beyond ASCII and blanks, under the
// C locale and a UTF-8 one: the first start builds the database there, the next reaches the main
// menu, and the updater is written beside the program every time.
TEST_F(StartupDatabaseProgramTest, FoldersNamedInAnyScriptStartAndWork) {
    const QStringList names{"Programme Prüfung", "Prög Földer ü", "Straße Maß",  "Ørsted Åse Æble",
                            "Проверка папка",    "検査 フォルダ", "two  blanks "};
    int n = 0;
    for (const QString& name : names) {
        for (const char* lang : {"C", "C.UTF-8"}) {
            SCOPED_TRACE((name + " / " + lang).toStdString());
            const QString folder = prog.path() + QString::number(++n) + " " + name + "/";
            const QString dataFolder = folder + "Daten " + name + "/";
            ASSERT_TRUE(QDir().mkpath(dataFolder));
            programFile = folder + "Tarven";
            ASSERT_TRUE(QFile::copy(QStringLiteral(TARVEN_PROGRAM), programFile));
            QFile::setPermissions(programFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::ExeOther);
            ASSERT_TRUE(writeAll(folder + "Tarven.INI", dataFolder.toUtf8()));
            QProcessEnvironment env;
            env.insert("LANG", lang);
            env.insert("LC_ALL", lang);
            env.insert("TARVEN_PROMPT_PRESS", "DATAMAKE=Ok;STRUCTUR=UpdateNow");
            EXPECT_EQ(run(env), 0);
            EXPECT_EQ(shown().mid(shown().size() - 2), toTheMenuAndQuit) << shown().join("; ").toStdString();
            EXPECT_TRUE(TableStore::containerExists(dataFolder));
            EXPECT_TRUE(QFileInfo(folder + "TarvenUpdater").isExecutable());
            ASSERT_TRUE(QFile::remove(folder + "TarvenUpdater"));
            env.remove("TARVEN_PROMPT_PRESS");
            EXPECT_EQ(run(env), 0);
            EXPECT_EQ(shown(), toTheMenuAndQuit);
            EXPECT_TRUE(QFileInfo(folder + "TarvenUpdater").isExecutable());
            // Each copy of the program is as large as the build made it (a sanitized one is well
            // over a hundred megabytes): only one at a time stays on the disk.
            EXPECT_TRUE(QFile::remove(programFile));
        }
    }
}

// --- a data folder or database this user cannot change -------------------------------------------

// Another user's database, or a data folder this user may read but not change: said once, naming
// the folder, the cause and what to ask for; the run ends cleanly and the files stay as they were.
// (Run as root, the program runs as nobody and root's files are another user's.)
TEST_F(StartupDatabaseProgramTest, ADataFolderOrDatabaseThisUserCannotChangeIsSaidOnceAndTheRunEnds) {
#ifndef _WIN32
    struct Case {
        const char* what;
        bool database;      // a database in the folder
        bool folderLocked;  // the folder: readable, not writable; else writable by all
    };
    const Case cases[] = {
        {"read-only database", true, false},
        {"read-only folder", true, true},
        {"read-only folder without a database", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder shared;
        if (c.database) makeCurrentDatabase(shared.path());
        const QString container = TableStore::containerPath(shared.path());
        const QByteArray before = c.database ? digest(container) : QByteArray();
        for (const QString& f : QDir(shared.path()).entryList(QDir::Files))
            ASSERT_EQ(::chmod(QFile::encodeName(shared.file(f)).constData(), c.folderLocked ? 0666 : 0444),
                      0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), c.folderLocked ? 0555 : 0777), 0);
        ASSERT_TRUE(writeAll(prog.file("Tarven.INI"), shared.path().toUtf8()));

        EXPECT_EQ(run({}, true), 0);
        const QList<Logged> log = logged();
        ASSERT_EQ(log.size(), 1) << shown().join("; ").toStdString();
        EXPECT_EQ(log[0].title, "Cannot Use the Data Folder");
        const QString& text = log[0].text;
        EXPECT_TRUE(
            text.contains(c.folderLocked ? "The data folder " : "can be read but not changed by this user"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(shared.path()))) << text.toStdString();
        EXPECT_TRUE(text.contains("permission denied")) << text.toStdString();
        EXPECT_TRUE(text.contains("Ask whoever looks after this computer")) << text.toStdString();
        if (c.database) {
            EXPECT_EQ(digest(container), before);
        }
        EXPECT_FALSE(QFileInfo::exists(shared.file("LOCKED.DCT")));
        ::chmod(QFile::encodeName(shared.path()).constData(), 0755);
    }
    ASSERT_TRUE(writeAll(prog.file("Tarven.INI"), data.path().toUtf8()));
#endif
}

// --- a stale lock file of another user ----------------------------------------------------------

TEST_F(StartupDatabaseProgramTest, AStaleLockFileOfAnotherUserLocksNobodyOut) {
#ifndef _WIN32
    makeCurrentDatabase(data.path());
    const QString lock = data.file("LOCKED.DCT");
    struct Case {
        const char* what;
        bool removable;  // the folder lets this user erase the file
    };
    for (const Case c : {Case{"erasable", true}, Case{"not erasable", false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeAll(lock, ""));  // left by a build that ended abnormally
        QFile::setPermissions(lock, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);  // 0604
        if (asRoot()) {
            // Root's file; the database open to nobody; the folder nobody's own, or root's and
            // sticky (nobody may add files but not erase root's).
            for (const QString& f : QDir(data.path()).entryList({"Tarven.*"}, QDir::Files))
                ASSERT_EQ(::chmod(QFile::encodeName(data.file(f)).constData(), 0666), 0);
            ASSERT_EQ(::chown(QFile::encodeName(data.path()).constData(), c.removable ? 65534 : 0, 0), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(data.path()).constData(), c.removable ? 0755 : 01777), 0);
        } else {
            QFile::setPermissions(lock, QFile::ReadOwner | QFile::ReadOther);
            if (!c.removable) {
                ASSERT_EQ(::chmod(QFile::encodeName(data.path()).constData(), 0555), 0);
            }
        }
        EXPECT_EQ(run({}, true), 0);
        // Not "System Is Locked - Try Later". Where only a read-only folder keeps the file (not
        // run as root), the folder's own refusal comes after the lock check instead of the menu.
        const QStringList expected =
            asRoot() || c.removable ? toTheMenuAndQuit : QStringList({"message: Cannot Use the Data Folder"});
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(QFileInfo::exists(lock), !c.removable);
        ::chmod(QFile::encodeName(data.path()).constData(), 0755);
        ::chown(QFile::encodeName(data.path()).constData(), 0, 0);
        QFile::remove(lock);
    }

    // A new database in a folder where another user's stale lock file cannot be erased: the build
    // locks it as it stands, and the database is made.
    if (asRoot()) {
        TempFolder shared;
        const QString staleThere = shared.file("LOCKED.DCT");
        ASSERT_TRUE(writeAll(staleThere, ""));
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        ASSERT_TRUE(writeAll(prog.file("Tarven.INI"), shared.path().toUtf8()));
        QProcessEnvironment press;
        press.insert("TARVEN_PROMPT_PRESS", "DATAMAKE=Ok;STRUCTUR=UpdateNow");
        EXPECT_EQ(run(press, true), 0);
        EXPECT_EQ(shown().mid(shown().size() - 2), toTheMenuAndQuit);
        EXPECT_TRUE(TableStore::containerExists(shared.path()));
        EXPECT_TRUE(QFileInfo::exists(staleThere));
        ASSERT_TRUE(writeAll(prog.file("Tarven.INI"), data.path().toUtf8()));
    }

    // A lock file that a build really holds still keeps the program out.
    FileLock held;
    ASSERT_TRUE(held.tryLock(lock, FileLock::Mode::Exclusive));
    ::chmod(QFile::encodeName(lock).constData(), 0644);
    EXPECT_EQ(run({}, true), 0);
    ASSERT_EQ(logged().size(), 1);
    EXPECT_EQ(logged()[0].text, "System Is Locked - Try Later");
#endif
}

// --- the first build is all or nothing ----------------------------------------------------------

TEST_F(StartupDatabaseProgramTest, AFirstBuildThatFailsLeavesNoDatabaseAndIsOfferedAgain) {
    // A truncated holiday seed: the build fails part way.
    ASSERT_TRUE(QDir().mkpath(prog.path() + "DEFAULTS"));
    ASSERT_TRUE(
        writeAll(prog.path() + "DEFAULTS/TARHOL.DBF", QByteArray("\x03\x7c\x01\x01\xff\xff\xff\x7f", 8)));
    QProcessEnvironment press;
    press.insert("TARVEN_PROMPT_PRESS", "DATAMAKE=Ok");
    EXPECT_EQ(run(press), 1);
    const QList<Logged> log = logged();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last().title, "Error");
    EXPECT_TRUE(log.last().text.startsWith("Sorry! An Error Has Occurred: "));
    EXPECT_TRUE(log.last().text.contains("Procedure:MAKETABL\r\n"));
    EXPECT_TRUE(log.last().text.contains(QRegularExpression("Line No\\.:[0-9]+\r\n")));
    EXPECT_FALSE(TableStore::containerExists(data.path()));
    EXPECT_FALSE(QFileInfo::exists(newBuildFolder(data.path())));

    // The next start finds no database and offers to create it again; this time it is made.
    ASSERT_TRUE(QFile::remove(prog.path() + "DEFAULTS/TARHOL.DBF"));
    run();
    EXPECT_EQ(shown(), QStringList({"form: Data Location"}));
    press.insert("TARVEN_PROMPT_PRESS", "DATAMAKE=Ok;STRUCTUR=UpdateNow");
    EXPECT_EQ(run(press), 0);
    EXPECT_EQ(shown().mid(shown().size() - 2), toTheMenuAndQuit);
    EXPECT_EQ(TableStore::open(StoreLocation::dataFolder(data.path())).tableNames().size(), 16);
}

// --- database errors say where they happened -----------------------------------------------------

TEST_F(StartupDatabaseProgramTest, DatabaseErrorsFillEveryLineOfTheFatalMessage) {
    struct Case {
        const char* what;
        QByteArray container;  // "" = a database without TARPM
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"damaged", QByteArray("this is not a database at all").repeated(200)},
        {"no TARPM", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(TableStore::containerPath(data.path()));
        if (c.container == "-") {
            TableStore::open(StoreLocation::dataFolder(data.path()), TableStore::Create::IfMissing)
                .createTable(tableLayout("TARCUST"));
        } else {
            ASSERT_TRUE(writeAll(TableStore::containerPath(data.path()), c.container));
        }
        EXPECT_EQ(run(), 1);
        const QList<Logged> log = logged();
        ASSERT_EQ(log.size(), 1);
        const QStringList lines = log[0].text.split(crlf);
        ASSERT_GE(lines.size(), 6);
        EXPECT_EQ(lines[0], "Sorry! An Error Has Occurred: ");
        EXPECT_GT(lines[3].size(), QString("Details:").size()) << lines[3].toStdString();
        EXPECT_EQ(lines[4], "Procedure:UPDATE_STRU");
        EXPECT_TRUE(lines[5].contains(QRegularExpression("^Line No\\.:[0-9]+$"))) << lines[5].toStdString();
    }
}

// --- the installation defaults are built in -----------------------------------------------------

TEST_F(StartupDatabaseProgramTest, WithoutTheInstallationFileTheBuiltInDayCodeServes) {
    makeCurrentDatabase(data.path());
    ASSERT_TRUE(writeAll(prog.file("HQ.TXT"), "20240101120000"));
    ASSERT_FALSE(QFileInfo::exists(prog.file("TarvenInstall.ini")));
    const QSettings shipped(QStringLiteral(TARVEN_SOURCE_DIR "/app/TarvenInstall.ini"), QSettings::IniFormat);
    QProcessEnvironment press;
    press.insert("TARVEN_PROMPT_PRESS",
                 "MENUMAIN=Other Utilities;OTHUTILS=Give Me Today's Code (for deleting things).");
    // A run during which midnight fell is run again, so that `today` is the day the program ran
    // on (the program asks the system clock itself).
    const auto runOneDay = [&] {
        QDate day;
        do {
            day = QDate::currentDate();
            EXPECT_EQ(run(press), 0);
        } while (QDate::currentDate() != day);
        return day;
    };
    QDate today = runOneDay();
    QString code;
    for (const Logged& l : logged())
        if (l.title == "Here is todays Code") code = l.text;
    const QString expected = getDayCode(shipped.value("DayCode/Table").toString(), today);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(code,
              "Todays Code Is :\r\n\r\n" + expected + "\r\n\r\n(This has been copied to your clipboard)");

    // A side file overrides it.
    ASSERT_TRUE(writeAll(prog.file("TarvenInstall.ini"), "[DayCode]\nTable=" + QByteArray(70, '7') + "\n"));
    today = runOneDay();
    for (const Logged& l : logged())
        if (l.title == "Here is todays Code") code = l.text;
    EXPECT_TRUE(code.contains(getDayCode(QString(70, '7'), today)));
}

// --- closing the main window from the window manager -------------------------------------------

// A virtual display with a window manager, for as long as it lives.
class Desktop {
public:
    Desktop() {
        for (const char* tool : {"Xvfb", "openbox", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                missing_ = QString::fromLatin1(tool);
                return;
            }
        xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
        xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        if (!xvfb_.waitForStarted(10000)) return;
        QByteArray number;
        test::waitUntil(
            [this, &number] {
                number += xvfb_.readAllStandardOutput();
                return number.contains('\n');
            },
            15000);
        if (!number.contains('\n')) return;
        display_ = ":" + QString::fromLatin1(number.trimmed());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        wm_.setProcessEnvironment(env);
        wm_.start("openbox", {});
        if (!wm_.waitForStarted(10000)) {
            display_.clear();
            return;
        }
        // The window manager has taken over the screen once it says how many desktops it keeps.
        if (!test::waitUntil([this] { return xdotool({"get_num_desktops"}).toInt() > 0; }, 30000))
            display_.clear();
    }
    ~Desktop() {
        for (QProcess* p : {&wm_, &xvfb_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    QString missing() const { return missing_; }
    const QString& display() const { return display_; }

    // xdotool on this display; its standard output.
    QString xdotool(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        p.waitForFinished(10000);
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    }
    // The first window whose name is exactly `name`, waiting for it up to `ms`.
    QString window(const QString& name, int ms) const {
        QString found;
        test::waitUntil(
            [&] {
                found = xdotool({"search", "--onlyvisible", "--name", "^" + name + "$"});
                return !found.isEmpty();
            },
            ms);
        return found.split('\n').first();
    }

private:
    QString missing_;
    QString display_;
    QProcess xvfb_, wm_;
};

TEST_F(StartupDatabaseProgramTest, ClosingTheMainWindowWhileTheMainMenuIsUpEndsTheProgram) {
    Desktop desktop;
    if (!desktop.missing().isEmpty()) GTEST_SKIP() << desktop.missing().toStdString() << " is not installed";
    ASSERT_FALSE(desktop.display().isEmpty()) << "no virtual display";
    makeCurrentDatabase(data.path());

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QDir::fromNativeSeparators(home.path()));
    env.insert("DISPLAY", desktop.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("TARVEN_PROMPT_LOG");
    env.remove("WINDIR");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(prog.file("Tarven"), {});
    ASSERT_TRUE(p.waitForStarted(10000));

    // Real windows: the main menu over the blue main window, and nothing else in the way.
    ASSERT_FALSE(desktop.window("Main Menu", 30000).isEmpty()) << "the main menu did not come up";
    const QString main = desktop.window("Tarven", 5000);
    ASSERT_FALSE(main.isEmpty());
    EXPECT_EQ(p.state(), QProcess::Running);  // the menu waits

    // The user brings the main window forward and closes it with the window manager's key. On a
    // loaded machine the window manager may not have taken the window yet when the first key
    // arrives, so the user presses again, as a person would.
    bool ended = false;
    for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
        desktop.xdotool({"windowactivate", "--sync", main});
        desktop.xdotool({"key", "--clearmodifiers", "alt+F4"});
        ended = p.waitForFinished(4000);
    }
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the program went on running";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(FileLock::isHeld(prog.file("Tarven.HDL")));
}

// --- an old settings file that cannot be erased -------------------------------------------------

TEST_F(StartupDatabaseProgramTest, AnOldSettingsFileThatCannotBeErasedIsSaidOnceAndTheProgramGoesOn) {
#ifndef _WIN32
    makeCurrentDatabase(data.path());
    TempFolder windows;
    ASSERT_TRUE(writeAll(windows.file("Tarven.INI"), data.path().toUtf8()));
    ASSERT_TRUE(writeAll(prog.file("Tarven.INI"), "/nowhere/"));
    if (asRoot()) {
        // Root's folder and file: nobody may read the file but not erase it. The database is
        // nobody's.
        ASSERT_EQ(::chmod(QFile::encodeName(windows.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(windows.file("Tarven.INI")).constData(), 0644), 0);
        giveToNobody(data.path());
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(windows.path()).constData(), 0555), 0);
    }
    QString winDir = QDir::fromNativeSeparators(windows.path());
    winDir.chop(1);
    QProcessEnvironment env;
    env.insert("WINDIR", winDir);

    EXPECT_EQ(run(env, true), 0);
    QList<Logged> log = logged();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log[0].title, "Problem");
    EXPECT_EQ(log[0].text, oldSettingsKeptMessage(windows.file("Tarven.INI"), prog.file("Tarven.INI")));
    EXPECT_EQ(shown().mid(1), toTheMenuAndQuit);
    EXPECT_EQ(readAll(prog.file("Tarven.INI")), data.path().toUtf8());
    EXPECT_TRUE(QFileInfo::exists(windows.file("Tarven.INI")));

    // Said once: the next start goes straight on with the copy beside the program.
    EXPECT_EQ(run(env, true), 0);
    EXPECT_EQ(shown(), toTheMenuAndQuit);
    ::chmod(QFile::encodeName(windows.path()).constData(), 0700);
#endif
}

}  // namespace
