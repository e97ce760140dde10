#include "platform/Prompts.h"
#include "platform/SecretStore.h"
#include "setup/ui/SetupForm.h"
#include "shell/ErrorHandlers.h"
#include "shell/FileProcs.h"
#include "shell/Globals.h"
#include "shell/InstallSettings.h"
#include "shell/SettingsFile.h"

#include "ShellTestSupport.h"
#include "common/ui/FormTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <filesystem>
#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

using namespace tarven;
using tarven::test::HomeFolder;
using tarven::test::readAll;
using tarven::test::TempFolder;
using tarven::test::writeAll;

namespace {

const QString sep = QDir::separator();
const QDate kToday(2024, 3, 5);  // the day the program starts, fixed

// A program folder, a home folder and a key file of the test's own.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        setStartupGlobals(g, program.file("Tarven"), QProcessEnvironment(), kToday);
        ctx.keyFile = keys.file("secret.key");
        ctx.printers = QStringList{"HP LaserJet 4", "Canon iP100"};
    }

    // Where a fixed "C:\" path lands: the home folder on systems without drive letters.
    QString home(const QString& rest) const {
#ifdef Q_OS_WIN
        return QStringLiteral("C:\\") + rest;
#else
        return homeDir.path() + rest;
#endif
    }
    // Like the two readers below, this goes to wherever g.iniFile points at the time, so a test
    // can move the file and keep using them.
    bool writeIni(const QByteArray& bytes) { return writeAll(g.iniFile, bytes); }
    QByteArray iniBytes() const { return readAll(g.iniFile); }
    // A file of eleven lines with no line end after the last gives eleven entries. A final line
    // end would show up as a twelfth, empty one.
    QStringList iniLines() const { return QString::fromUtf8(iniBytes()).split("\r\n"); }

    // Members are set up in the order they are declared, so homeDir must stay above homeGuard,
    // which takes its path. They are torn down in reverse, so the guard goes before the folder.
    TempFolder homeDir;
    HomeFolder homeGuard{homeDir.path()};
    TempFolder program;
    TempFolder keys;
    Globals g;
    ScriptedPrompts prompts;
    SettingsContext ctx;
};

}  // namespace

TEST_F(SettingsFileTest, StartupGlobals) {
    EXPECT_EQ(g.whereAmI, program.path());
    EXPECT_EQ(g.iniFile, program.path() + "Tarven.INI");
    EXPECT_EQ(g.tempDir, home("TEMP" + sep + "Tarven" + sep));
    EXPECT_EQ(g.newSurveyDir, home("$NewSurveys" + sep));
    EXPECT_EQ(g.sendSurveyDir, home("$SendSurveys" + sep));
    EXPECT_EQ(g.incoming, home("$Incoming" + sep));
    EXPECT_EQ(g.docLocation, home("$WorkStation" + sep));
    EXPECT_EQ(g.dataLocation, "");
    EXPECT_EQ(g.updateFolder, "");
    EXPECT_EQ(g.printerName, "");
    EXPECT_EQ(g.winDir, "");
    EXPECT_EQ(g.version, "1.01      ");
    EXPECT_EQ(g.subVer, "B");
    EXPECT_FALSE(g.hqMode);
    EXPECT_TRUE(g.inhibitHols);
    EXPECT_EQ(g.startDate, kToday);

    ASSERT_TRUE(writeAll(program.file("HQ.TXT"), "202401011200000"));
    QProcessEnvironment env;
    env.insert("WINDIR", "/srv/windows");
    setStartupGlobals(g, program.file("Tarven"), env);
    EXPECT_TRUE(g.hqMode);
    EXPECT_EQ(g.winDir, QDir::toNativeSeparators("/srv/windows") + sep);
}

TEST_F(SettingsFileTest, FixedPaths) {
#ifndef Q_OS_WIN
    // Drive C, in either case, is replaced by the home folder and the backslashes become slashes.
    // Another drive keeps its letter, so "D:\X\" becomes "D:/X/", and a path that is already
    // native comes back as it was.
    EXPECT_EQ(fixedPath("C:\\TEMP\\Tarven\\"), home("TEMP/Tarven/"));
    EXPECT_EQ(fixedPath("c:\\$NewSurveys\\"), home("$NewSurveys/"));
    EXPECT_EQ(fixedPath("C:\\"), home(""));
    EXPECT_EQ(fixedPath("c:\\program files\\reader\\dl.exe"), home("program files/reader/dl.exe"));
    EXPECT_EQ(fixedPath("D:\\X\\"), "D:/X/");
    EXPECT_EQ(fixedPath("/already/native/"), "/already/native/");
#else
    EXPECT_EQ(fixedPath("C:\\TEMP\\Tarven\\"), "C:\\TEMP\\Tarven\\");
#endif
}

TEST_F(SettingsFileTest, NoFileKeepsTheStartupValues) {
    g.dataLocation = "leftover";
    const Globals before = [&] {
        Globals b = g;
        b.dataLocation.clear();
        return b;
    }();
    EXPECT_FALSE(readIniFile(g, prompts, ctx));
    EXPECT_EQ(g.dataLocation, "");
    EXPECT_EQ(g.tempDir, before.tempDir);
    EXPECT_EQ(g.newSurveyDir, before.newSurveyDir);
    EXPECT_EQ(g.sendSurveyDir, before.sendSurveyDir);
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_FALSE(QFileInfo::exists(g.iniFile));

    // A folder of that name is no settings file either.
    ASSERT_TRUE(QDir().mkpath(g.iniFile));
    EXPECT_FALSE(readIniFile(g, prompts, ctx));
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(SettingsFileTest, ReadsTheElevenLines) {
    ASSERT_TRUE(
        writeIni(" /data/folder/ \r\nTEMPDIR\r\nsmtp.example.org\r\n  smtp.example.org\r\n"
                 "office@example.org \r\n user \r\n\r\n  K1  \r\n  HP  \r\n  /in/  \r\n  /out/  "));
    EXPECT_TRUE(readIniFile(g, prompts, ctx));
    EXPECT_EQ(g.dataLocation, " /data/folder/ ");  // lines 1 to 7 keep their blanks
    EXPECT_EQ(g.updateFolder, "TEMPDIR");
    EXPECT_EQ(g.smtpProg, "smtp.example.org");
    EXPECT_EQ(g.smtpServer, "  smtp.example.org");
    EXPECT_EQ(g.smtpName, "office@example.org ");
    EXPECT_EQ(g.smtpUserName, " user ");
    EXPECT_EQ(g.smtpPassword, "");
    EXPECT_EQ(g.multiKey, "K1");
    EXPECT_EQ(g.tempDir, home("TEMP" + sep + "Tarven" + sep + "K1" + sep));
    EXPECT_EQ(g.printerName, "HP");  // an installed printer's name begins with it
    EXPECT_EQ(g.newSurveyDir, "/in/");
    EXPECT_EQ(g.sendSurveyDir, "/out/");
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(SettingsFileTest, OlderSingleByteFilesAndUtf8ReadAlike) {
    ASSERT_TRUE(
        writeIni("/donn\xe9"
                 "es/\r\n"));  // an older file in a single-byte code page
    EXPECT_TRUE(readIniFile(g, prompts, ctx));
    EXPECT_EQ(g.dataLocation, QString::fromUtf8("/donn\xc3\xa9"
                                                "es/"));
    updateIniFile(g, ctx);
    EXPECT_TRUE(
        iniBytes().startsWith("/donn\xc3\xa9"
                              "es/\r\n"));
    Globals r = g;
    EXPECT_TRUE(readIniFile(r, prompts, ctx));
    EXPECT_EQ(r.dataLocation, g.dataLocation);
}

TEST_F(SettingsFileTest, LineEndsAndLinesPastTheEleventh) {
    const QByteArray lines[] = {"/d/", "/u/", "p", "s", "n", "u", "", "", "Canon", "/i/", "/o/"};
    auto joined = [&](const QByteArray& end) {
        QByteArray b;
        for (int i = 0; i < 11; ++i) b += (i ? end : QByteArray()) + lines[i];
        return b;
    };
    const QByteArray files[] = {
        joined("\r\n"),
        joined("\r\n") + "\r\n",               // a line end after line 11
        joined("\r\n") + "\r\nEXTRA\r\nMORE",  // lines beyond the eleventh
        joined("\n"),
        joined("\r"),
    };
    for (const QByteArray& file : files) {
        ASSERT_TRUE(writeIni(file));
        Globals r = g;
        EXPECT_TRUE(readIniFile(r, prompts, ctx));
        EXPECT_EQ(r.dataLocation, "/d/") << file.toStdString();
        EXPECT_EQ(r.smtpUserName, "u") << file.toStdString();
        EXPECT_EQ(r.printerName, "Canon") << file.toStdString();
        EXPECT_EQ(r.newSurveyDir, "/i/") << file.toStdString();
        EXPECT_EQ(r.sendSurveyDir, "/o/") << file.toStdString();
    }
}

TEST_F(SettingsFileTest, AShortFileGivesTheDefaults) {
    ASSERT_TRUE(writeIni("/data/\r\n\r\nmail"));
    // Shows that an empty printer line replaces the old name and does not leave it standing.
    g.printerName = "stale";
    EXPECT_TRUE(readIniFile(g, prompts, ctx));
    EXPECT_EQ(g.dataLocation, "/data/");
    EXPECT_EQ(g.updateFolder, "");
    EXPECT_EQ(g.smtpProg, "mail");
    EXPECT_EQ(g.smtpServer, "");
    EXPECT_EQ(g.multiKey, "");
    EXPECT_EQ(g.tempDir, home("TEMP" + sep + "Tarven" + sep));
    EXPECT_EQ(g.printerName, "");  // an empty name stays empty
    // An empty folder line leaves the start-up folder in place, unlike the data folder, which
    // stays empty when its line is empty.
    EXPECT_EQ(g.newSurveyDir, home("$NewSurveys" + sep));
    EXPECT_EQ(g.sendSurveyDir, home("$SendSurveys" + sep));

    // The next rewrite stores the default folders.
    updateIniFile(g, ctx);
    const QStringList written = iniLines();
    ASSERT_EQ(written.size(), 11);
    EXPECT_EQ(written[9], home("$NewSurveys" + sep));
    EXPECT_EQ(written[10], home("$SendSurveys" + sep));
}

TEST_F(SettingsFileTest, EverySpellingOfTheDataFolderNamesTheSameFolder) {
    // Read from line 1, and typed into a folder form (the same normalisation): with or without its
    // separator, relative to the program folder or absolute.
    const QString prog = g.whereAmI;
    struct Case {
        QString line;
        QString folder;
    };
    const Case cases[] = {
        {"/data/", "/data/"},
        {"/data", "/data" + sep},
        {"/srv/tarven/data", "/srv/tarven/data" + sep},
        {"reldata/", prog + "reldata/"},
        {"reldata", prog + "reldata" + sep},
        {"sub/reldata", prog + "sub/reldata" + sep},
        {"/data/ ", "/data/ "},  // a blank at either end belongs to the value: not touched
        {" /data", " /data"},
        {"", ""},
#ifdef Q_OS_WIN
        {"C:\\DATA", "C:\\DATA\\"},
        {"C:\\DATA\\", "C:\\DATA\\"},
        {"\\\\server\\share\\tarven", "\\\\server\\share\\tarven\\"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        ASSERT_TRUE(writeIni(c.line.toUtf8()));
        EXPECT_TRUE(readIniFile(g, prompts, ctx));
        EXPECT_EQ(g.dataLocation, c.folder);
        EXPECT_EQ(normalisedFolder(c.line, prog), c.folder);
        EXPECT_EQ(normalisedFolder(c.folder, prog), c.folder);  // already normal: unchanged
    }

    // The database is found under both spellings, and a change of the current folder (the main
    // menu makes the data folder current) does not move a relative one.
    TempFolder elsewhere;
    const QString data = prog + "reldata" + sep;
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(writeAll(data + "Tarven.DBC", "x"));
    const QString before = QDir::currentPath();
    for (const QString& line : {QString("reldata"), QString("reldata/"), prog + "reldata", data}) {
        ASSERT_TRUE(writeIni(line.toUtf8()));
        ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
        EXPECT_TRUE(readIniFile(g, prompts, ctx));
        ASSERT_TRUE(QDir::setCurrent(g.dataLocation));
        EXPECT_TRUE(myFile(g.dataLocation + "Tarven.DBC")) << line.toStdString();
    }
    QDir::setCurrent(before);
}

TEST_F(SettingsFileTest, LongLinesAreCutWithoutShiftingTheOthers) {
    const QByteArray longLine(300, 'A');
    ASSERT_TRUE(
        writeIni(longLine + "\r\n/update/\r\n\r\n\r\n\r\n\r\n\r\n" + QByteArray(260, 'K') + "\r\nHP"));
    EXPECT_TRUE(readIniFile(g, prompts, ctx));
    EXPECT_EQ(g.dataLocation, g.whereAmI + QString(255, 'A') + sep);  // cut, then made a folder
    EXPECT_EQ(g.updateFolder, "/update/");
    EXPECT_EQ(g.multiKey, QString(255, 'K'));
    EXPECT_EQ(g.printerName, "HP");
}

TEST_F(SettingsFileTest, PrinterRule) {
    const QStringList installed{"HP LaserJet 4", "Canon iP100"};
    struct Case {
        const char* name;
        QStringList printers;
        const char* expected;
    } cases[] = {
        {"HP LaserJet 4", installed, "HP LaserJet 4"},
        {"HP", installed, "HP"},
        {"", installed, ""},
        {"Gone Printer", installed, "DEFAULT"},
        {"DEFAULT", installed, "DEFAULT"},
        {"hp laserjet 4", installed, "DEFAULT"},
        {"HP LaserJet 4 Plus", installed, "DEFAULT"},
        {"HP LaserJet 4", {}, ""},
        {"DEFAULT", {}, ""},
        {"", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printerRule(QString::fromLatin1(c.name), c.printers), QString::fromLatin1(c.expected))
            << c.name;

    // A printer no longer installed reads back as DEFAULT, and the next rewrite stores DEFAULT.
    ASSERT_TRUE(writeIni("/d/\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nOld Printer\r\n\r\n"));
    EXPECT_TRUE(readIniFile(g, prompts, ctx));
    EXPECT_EQ(g.printerName, "DEFAULT");
    updateIniFile(g, ctx);
    EXPECT_EQ(iniLines().value(8), "DEFAULT");
}

TEST_F(SettingsFileTest, WritesElevenLinesWithoutAFinalLineEnd) {
    g.dataLocation = "/data/ ";
    g.updateFolder = "TEMPDIR";
    g.smtpProg = "mail.example.org";
    g.smtpServer = "mail.example.org";
    g.smtpName = "me@example.org";
    g.smtpUserName = "me";
    g.smtpPassword = "";
    g.multiKey = "K2";
    g.printerName = "Canon iP100";
    EXPECT_TRUE(updateIniFile(g, ctx));
    const QByteArray expected =
        "/data/ \r\nTEMPDIR\r\nmail.example.org\r\nmail.example.org\r\nme@example.org\r\n"
        "me\r\n\r\nK2\r\nCanon iP100\r\n" +
        g.newSurveyDir.toUtf8() + "\r\n" + g.sendSurveyDir.toUtf8();
    EXPECT_EQ(iniBytes(), expected);
    EXPECT_FALSE(QFileInfo::exists(ctx.keyFile));  // an empty password needs no key

    Globals r;
    setStartupGlobals(r, program.file("Tarven"), QProcessEnvironment());
    EXPECT_TRUE(readIniFile(r, prompts, ctx));
    EXPECT_EQ(r.dataLocation, g.dataLocation);
    EXPECT_EQ(r.updateFolder, "TEMPDIR");
    EXPECT_EQ(r.multiKey, "K2");
    EXPECT_EQ(r.tempDir, home("TEMP" + sep + "Tarven" + sep + "K2" + sep));
    EXPECT_EQ(r.printerName, "Canon iP100");
}

TEST_F(SettingsFileTest, SealedPasswordRoundTrip) {
    g.dataLocation = "/data/";
    g.smtpPassword = QString::fromUtf8(
        "pa ss\xc3\xa9"
        "word");
    ASSERT_TRUE(updateIniFile(g, ctx));
    const QStringList lines = iniLines();
    ASSERT_EQ(lines.size(), 11);
    EXPECT_TRUE(lines[6].startsWith("ENC1:"));
    EXPECT_FALSE(iniBytes().contains("pa ss"));
    for (const QChar c : lines[6])
        EXPECT_TRUE(c.unicode() > 32 && c.unicode() < 127) << "unprintable character in line 7";

#ifndef Q_OS_WIN
    // The key file is readable by its user alone.
    namespace fs = std::filesystem;
    const fs::perms p = fs::status(ctx.keyFile.toStdString()).permissions();
    EXPECT_EQ(p & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif

    Globals r = g;
    r.smtpPassword.clear();
    EXPECT_TRUE(readIniFile(r, prompts, ctx));
    EXPECT_EQ(r.smtpPassword, g.smtpPassword);

    // Each rewrite seals afresh, and the same key still opens it.
    const QByteArray first = iniBytes();
    ASSERT_TRUE(updateIniFile(g, ctx));
    EXPECT_NE(iniBytes(), first);
    EXPECT_TRUE(readIniFile(r, prompts, ctx));
    EXPECT_EQ(r.smtpPassword, g.smtpPassword);
}

TEST_F(SettingsFileTest, APlainPasswordIsSealedAtOnce) {
    ASSERT_TRUE(writeIni("/data/\r\n\r\nmail\r\nmail\r\nme@x\r\nme\r\nsecret word\r\n\r\nHP\r\n/i/\r\n/o/"));
    // There is no call to updateIniFile in this test: reading a plain password is itself what
    // rewrites the file, sealed.
    EXPECT_TRUE(readIniFile(g, prompts, ctx));
    EXPECT_EQ(g.smtpPassword, "secret word");
    const QStringList lines = iniLines();
    ASSERT_EQ(lines.size(), 11);
    EXPECT_TRUE(lines[6].startsWith("ENC1:"));
    EXPECT_FALSE(iniBytes().contains("secret"));
    // The rewrite must leave the other lines as they were.
    EXPECT_EQ(lines[0], "/data/");
    EXPECT_EQ(lines[8], "HP");
    EXPECT_EQ(lines[10], "/o/");

    Globals r;
    setStartupGlobals(r, program.file("Tarven"), QProcessEnvironment());
    // The second read meets the sealed line and must open it to the same password.
    EXPECT_TRUE(readIniFile(r, prompts, ctx));
    EXPECT_EQ(r.smtpPassword, "secret word");
}

TEST_F(SettingsFileTest, APlainPasswordIsNeverKeptInTheFileEvenWhenNoKeyCanBeMade) {
    // The key cannot be made (its folder would sit under a file): the password is still read for
    // this run, and the file is rewritten without it rather than left with it in the clear.
    ASSERT_TRUE(writeAll(keys.file("blocker"), "x"));
    ctx.keyFile = keys.file("blocker") + sep + "secret.key";
    ASSERT_TRUE(writeIni("/data/\r\n\r\n\r\n\r\n\r\n\r\nplain\r\n\r\n\r\n\r\n"));
    EXPECT_TRUE(readIniFile(g, prompts, ctx));
    EXPECT_EQ(g.smtpPassword, "plain");
    EXPECT_FALSE(iniBytes().contains("plain"));
    EXPECT_TRUE(iniBytes().startsWith("/data/\r\n"));
    EXPECT_TRUE(prompts.messages().empty());
}

// A key file cut short, or one that others may read, is replaced by a new key readable by this
// user alone: a clear password is sealed under the new key at once, a password sealed under
// the readable key is sealed again, and every later save works. What was sealed under a damaged
// key reads as unreadable, as any line sealed under another key does.
TEST_F(SettingsFileTest, ADamagedOrReadableKeyFileIsReplacedAndSavesGoOn) {
#ifndef Q_OS_WIN
    struct Case {
        const char* what;
        bool damaged;       // cut to 10 bytes; else whole but readable by all (0644)
        bool sealedBefore;  // the file holds a line sealed under the old key; else a clear one
    };
    const Case cases[] = {
        {"damaged key, clear password", true, false},
        {"readable key, clear password", false, false},
        {"readable key, sealed password", false, true},
        {"damaged key, sealed password", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(ctx.keyFile);
        QString line = "the password";
        if (c.sealedBefore) line = *SecretStore(ctx.keyFile).seal("the password");
        else ASSERT_TRUE(SecretStore(ctx.keyFile).seal("make a key").has_value());
        const QByteArray oldKey = readAll(ctx.keyFile);
        if (c.damaged) ASSERT_TRUE(writeAll(ctx.keyFile, oldKey.left(10)));
        else ASSERT_TRUE(QFile::setPermissions(ctx.keyFile, QFileDevice::Permissions(0x6644)));
        ASSERT_TRUE(writeIni(("/data/\r\n\r\n\r\n\r\n\r\n\r\n" + line + "\r\n\r\n\r\n\r\n").toUtf8()));

        Globals r;
        setStartupGlobals(r, program.file("Tarven"), QProcessEnvironment());
        ASSERT_TRUE(readIniFile(r, prompts, ctx));
        const bool lost = c.damaged && c.sealedBefore;
        EXPECT_EQ(r.smtpPassword, lost ? "" : "the password");
        EXPECT_FALSE(iniBytes().contains("the password"));
        if (!lost) {
            EXPECT_NE(readAll(ctx.keyFile), oldKey);
            EXPECT_EQ(readAll(ctx.keyFile).size(), 32);
            EXPECT_EQ(QFileInfo(ctx.keyFile).permissions() & QFileDevice::Permissions(0x0077),
                      QFileDevice::Permissions());
        }
        // A later save works, and what it seals opens.
        r.smtpPassword = "a new one";
        r.smtpPasswordUnreadable.clear();
        EXPECT_TRUE(updateIniFile(r, ctx));
        EXPECT_EQ(QFileInfo(ctx.keyFile).permissions() & QFileDevice::Permissions(0x0077),
                  QFileDevice::Permissions());
        Globals again;
        setStartupGlobals(again, program.file("Tarven"), QProcessEnvironment());
        ASSERT_TRUE(readIniFile(again, prompts, ctx));
        EXPECT_EQ(again.smtpPassword, "a new one");
    }
#endif
}

TEST_F(SettingsFileTest, ASealedPasswordUnderAnotherKeyReadsAsEmpty) {
    g.dataLocation = "/data/";
    g.smtpPassword = "secret";
    ASSERT_TRUE(updateIniFile(g, ctx));

    SettingsContext other = ctx;
    other.keyFile = keys.file("other.key");
    // Sealing any text creates the key file, so this is a proper key that simply is not the right
    // one.
    ASSERT_TRUE(SecretStore(other.keyFile).seal("make a key").has_value());
    Globals r;
    setStartupGlobals(r, program.file("Tarven"), QProcessEnvironment());
    // The read still counts as a success: a password that cannot be opened costs the password
    // alone, and the data folder is there as before.
    EXPECT_TRUE(readIniFile(r, prompts, other));
    EXPECT_EQ(r.smtpPassword, "");
    EXPECT_EQ(r.dataLocation, "/data/");

    // No key file at all, and a damaged sealed line: the same.
    other.keyFile = keys.file("none.key");
    EXPECT_TRUE(readIniFile(r, prompts, other));
    EXPECT_EQ(r.smtpPassword, "");
    // The text after the prefix is not base64, so it fails at decoding.
    ASSERT_TRUE(writeIni("/data/\r\n\r\n\r\n\r\n\r\n\r\nENC1:not*base64\r\n\r\n\r\n\r\n"));
    EXPECT_TRUE(readIniFile(r, prompts, ctx));
    EXPECT_EQ(r.smtpPassword, "");
    // This is proper base64 but decodes to just three bytes, so it gets past the decoding and
    // fails when it is opened.
    ASSERT_TRUE(writeIni("/data/\r\n\r\n\r\n\r\n\r\n\r\nENC1:AAAA\r\n\r\n\r\n\r\n"));
    EXPECT_TRUE(readIniFile(r, prompts, ctx));
    EXPECT_EQ(r.smtpPassword, "");
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(SettingsFileTest, ASealedPasswordThatCannotBeOpenedIsKeptByteForByteOnEveryRewrite) {
    // Sealed by another user (another key file); this user reads the file without that key.
    SettingsContext theirs = ctx;
    theirs.keyFile = keys.file("theirs.key");
    g.dataLocation = "/data/";
    g.smtpPassword = "their secret";
    ASSERT_TRUE(updateIniFile(g, theirs));
    // Splitting at the line feed leaves a carriage return at the end of the entry, and trimmed
    // removes it.
    const QByteArray sealedLine = readAll(g.iniFile).split('\n').value(6).trimmed();
    ASSERT_TRUE(sealedLine.startsWith("ENC1:"));

    for (const QString& keyFile : {keys.file("mine.key"), keys.file("missing.key")}) {
        SCOPED_TRACE(keyFile.toStdString());
        SettingsContext mine = ctx;
        mine.keyFile = keyFile;
        Globals r;
        setStartupGlobals(r, program.file("Tarven"), QProcessEnvironment());
        ASSERT_TRUE(readIniFile(r, prompts, mine));
        // The password is empty for this user, and the sealed text is kept in a field of its own
        // so that a rewrite can put it back.
        EXPECT_EQ(r.smtpPassword, "");
        EXPECT_EQ(r.smtpPasswordUnreadable.toUtf8(), sealedLine);
        // Other settings change and the file is rewritten, twice: line 7 stays as it was.
        r.printerName = "DEFAULT";
        ASSERT_TRUE(updateIniFile(r, mine));
        r.updateFolder = "/updates/";
        ASSERT_TRUE(updateIniFile(r, mine));
        EXPECT_EQ(readAll(g.iniFile).split('\n').value(6).trimmed(), sealedLine);
        // Reads into the same globals with the right key, so the password must open and replace
        // the empty one.
        ASSERT_TRUE(readIniFile(r, prompts, theirs));  // still theirs to open
        EXPECT_EQ(r.smtpPassword, "their secret");
    }

    // A new password typed here replaces it.
    Globals r;
    setStartupGlobals(r, program.file("Tarven"), QProcessEnvironment());
    ASSERT_TRUE(readIniFile(r, prompts, ctx));
    // Replacing the password takes both steps: the kept sealed text is dropped and the new
    // password set, and the rewrite then seals that one with this user's key.
    r.smtpPasswordUnreadable.clear();
    r.smtpPassword = "mine";
    ASSERT_TRUE(updateIniFile(r, ctx));
    ASSERT_TRUE(readIniFile(r, prompts, ctx));
    EXPECT_EQ(r.smtpPassword, "mine");
    // A password that opens leaves no kept text behind.
    EXPECT_TRUE(r.smtpPasswordUnreadable.isEmpty());
    EXPECT_TRUE(prompts.messages().empty());
}

// A settings file of binary bytes is said to be damaged, once, and none of its lines is used.
TEST_F(SettingsFileTest, AFileOfBinaryBytesIsSaidToBeDamagedOnce) {
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i) garbage.append(char((i * 37 + 11) % 256));
    for (const QByteArray& bytes : {garbage, QByteArray("/data/\r\nupd\0ates/\r\n", 18)}) {
        prompts.clear();
        ASSERT_TRUE(writeIni(bytes));
        g.dataLocation = "leftover";
        EXPECT_FALSE(readIniFile(g, prompts, ctx));
        ASSERT_EQ(prompts.messages().size(), 1u);
        EXPECT_EQ(prompts.last()->title, "Problem");
        EXPECT_EQ(prompts.last()->text, damagedSettingsMessage(g.iniFile));
        EXPECT_TRUE(prompts.last()->text.startsWith("The settings file " +
                                                    QDir::toNativeSeparators(g.iniFile) + " is damaged"));
        EXPECT_TRUE(g.dataLocation.isEmpty());
        EXPECT_EQ(iniBytes(), bytes);
    }
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadGivesTheMessage) {
    ASSERT_TRUE(writeIni("/data/\r\n\r\n\r\n\r\n\r\n\r\n\r\nK9\r\nHP\r\n/i/\r\n/o/"));
#ifdef Q_OS_LINUX
    if (geteuid() == 0) {
        // Permissions do not stop root: a settings file that opens but fails to read does.
        ASSERT_TRUE(QFile::remove(g.iniFile));
        ASSERT_TRUE(QFile::link("/proc/self/mem", g.iniFile));
    } else
#endif
    {
        // Takes away all permissions. If the file still opens, the system does not enforce them
        // and the test is skipped, as it could prove nothing.
        ASSERT_TRUE(QFile::setPermissions(g.iniFile, QFileDevice::Permissions()));
        if (QFile(g.iniFile).open(QIODevice::ReadOnly))
            GTEST_SKIP() << "file permissions are not enforced here";
    }
    g.dataLocation = "leftover";
    // The values before the failed read. The file names K9 as the key, so a multiKey that has
    // changed would show that lines were taken from a file that could not be read.
    const Globals before = g;
    EXPECT_FALSE(readIniFile(g, prompts, ctx));
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.last()->text, "Unable to create or read CONFIG file");
    EXPECT_EQ(prompts.last()->title, "Error");
    EXPECT_EQ(prompts.last()->icon, Icon::None);
    EXPECT_EQ(prompts.last()->buttons, Buttons::Ok);
    // The data folder is emptied before the file is read, so it is gone after a failure too, while
    // the other settings keep their values.
    EXPECT_EQ(g.dataLocation, "");
    EXPECT_EQ(g.multiKey, before.multiKey);
    EXPECT_EQ(g.tempDir, before.tempDir);
    EXPECT_EQ(g.printerName, before.printerName);
    EXPECT_EQ(g.newSurveyDir, before.newSurveyDir);
    QFile::setPermissions(g.iniFile, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(SettingsFileTest, AWriteFailureRaisesTheFatalError) {
    // Two places where no file can be made: a folder that does not exist, and a path that runs
    // through an ordinary file. That file is created just below, before the loop.
    const QString blocked[] = {
        program.path() + "missing" + sep + "Tarven.INI",
        program.file("afile") + sep + "Tarven.INI",
    };
    ASSERT_TRUE(writeAll(program.file("afile"), "x"));
    for (const QString& path : blocked) {
        g.iniFile = path;
        try {
            updateIniFile(g, ctx);
            // Reached when updateIniFile returns without throwing, which counts as a failure.
            ADD_FAILURE() << "no error raised for " << path.toStdString();
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number(), errFileAccess);
            // The message must name the file, so the user can see which path could not be written.
            EXPECT_TRUE(e.message().contains(path));
            ScriptedPrompts shown;
            EXPECT_FALSE(usual(g, shown, e));  // fatal: the program ends
            EXPECT_EQ(shown.last()->title, "Error");
        }
        EXPECT_FALSE(QFileInfo::exists(path));
    }

    // A read-only program folder (root is not stopped by permissions, so only checked when
    // they hold): the old file stays as it was.
    const QString readOnly = program.path() + "ro";
    ASSERT_TRUE(QDir().mkpath(readOnly));
    g.iniFile = readOnly + sep + "Tarven.INI";
    ASSERT_TRUE(writeIni("/old/"));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    // Tries to create a file in the folder to find out whether the permission holds. If that
    // works, the two checks inside would not apply and are passed over.
    if (!QFile(readOnly + sep + "probe").open(QIODevice::WriteOnly)) {
        EXPECT_THROW(updateIniFile(g, ctx), RunTimeError);
        EXPECT_EQ(iniBytes(), "/old/");
    }
    // Gives the folder its write permission back, since its contents cannot be deleted without it.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(SettingsFileTest, TheFileIsWrittenWholeOrNotAtAll) {
    const QByteArray old = "/old/\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
    ASSERT_TRUE(writeIni(old));
    g.dataLocation = "/new/" + QString(200, 'x');

    // The password cannot be sealed: the rest is written whole, the password not at all.
    ASSERT_TRUE(writeAll(keys.file("blocker"), "x"));
    SettingsContext noKey = ctx;
    noKey.keyFile = keys.file("blocker") + sep + "secret.key";
    g.smtpPassword = "secret";
    EXPECT_TRUE(updateIniFile(g, noKey));
    EXPECT_TRUE(iniBytes().startsWith(g.dataLocation.toUtf8() + "\r\n"));
    EXPECT_FALSE(iniBytes().contains("secret"));
    ASSERT_TRUE(writeIni(old));
    g.smtpPassword.clear();

#ifdef TARVEN_HAVE_FILE_SIZE_LIMIT
    // The disk refuses the new file part-way.
    bool raised = false;
    {
        tarven::test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        try {
            updateIniFile(g, ctx);
        } catch (const RunTimeError&) {
            raised = true;
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(iniBytes(), old);
    const QStringList left = QDir(program.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{"Tarven.INI"});  // no half-written file left behind
#endif
}

TEST_F(SettingsFileTest, WindowsFolderCopyIsMovedBesideTheProgram) {
    TempFolder win;
    g.winDir = win.path();
    // Emptied so that the path checked below must have been set by relocateIniFile.
    g.iniFile.clear();

    relocateIniFile(g);  // nothing in the Windows folder
    // The path is set even when there is nothing to move, and no file is created.
    EXPECT_EQ(g.iniFile, program.file("Tarven.INI"));
    EXPECT_FALSE(QFileInfo::exists(g.iniFile));

    ASSERT_TRUE(writeAll(program.file("Tarven.INI"), "/beside/"));
    ASSERT_TRUE(writeAll(win.file("TARVEN.INI"), "/from windows/\r\nTEMPDIR"));
    // The copy from the Windows folder wins over the one beside the program. It is removed once it
    // has been moved, so a later call would not find it again and overwrite newer settings.
    relocateIniFile(g);
    EXPECT_EQ(readAll(program.file("Tarven.INI")), "/from windows/\r\nTEMPDIR");
    EXPECT_FALSE(QFileInfo::exists(win.file("TARVEN.INI")));
    EXPECT_TRUE(readIniFile(g, prompts, ctx));
    EXPECT_EQ(g.dataLocation, "/from windows/");

    // No WINDIR: nothing to move.
    g.winDir.clear();
    relocateIniFile(g);
    // With no Windows folder known, the file beside the program must stay as it is.
    EXPECT_EQ(readAll(program.file("Tarven.INI")), "/from windows/\r\nTEMPDIR");
}

TEST_F(SettingsFileTest, FolderFormWrappers) {
    ASSERT_TRUE(writeIni("/previous/\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
    ASSERT_TRUE(readIniFile(g, prompts, ctx));
    // Taken after the first read, so any difference later comes from the wrappers.
    const QByteArray before = iniBytes();

    // Left without a folder: false, the file keeps the previous data folder.
    auto leaveEmpty = [](Globals& gl, Prompts&, QWidget*) { gl.dataLocation.clear(); };
    // The wrapper runs the form it is given, here a lambda, and then looks at the data folder. An
    // empty one gives false and skips the rewrite, so a program without a folder does not lose the
    // one on file.
    EXPECT_FALSE(getDataLocation(g, prompts, nullptr, ctx, leaveEmpty));
    EXPECT_EQ(iniBytes(), before);

    auto choose = [](Globals& gl, Prompts&, QWidget*) { gl.dataLocation = "/chosen/"; };
    EXPECT_TRUE(getDataLocation(g, prompts, nullptr, ctx, choose));
    EXPECT_EQ(iniLines().value(0), "/chosen/");

    // Cancelling the update-folder form still rewrites the file, with unchanged values.
    ASSERT_TRUE(QFile::remove(g.iniFile));
    auto cancel = [](Globals&, Prompts&, QWidget*) {};
    // The file was removed just before, so finding "/chosen/" in it below proves that it was
    // written again from the globals.
    EXPECT_TRUE(getUpdateLocation(g, prompts, nullptr, ctx, cancel));
    EXPECT_EQ(iniLines().value(0), "/chosen/");

    auto folders = [](Globals& gl, Prompts&, QWidget*) {
        gl.newSurveyDir = "/import/";
        gl.sendSurveyDir = "/export/";
    };
    EXPECT_TRUE(getExportLocations(g, prompts, nullptr, ctx, folders));
    EXPECT_EQ(iniLines().value(9), "/import/");
    EXPECT_EQ(iniLines().value(10), "/export/");

    // The document folder has no line of its own; the file is rewritten all the same.
    auto document = [](Globals& gl, Prompts&, QWidget*) { gl.documentLocation = "/docs/"; };
    // Removed first, so that the eleven lines counted below must come from this call.
    ASSERT_TRUE(QFile::remove(g.iniFile));
    EXPECT_TRUE(getDocumentDataLocation(g, prompts, nullptr, ctx, document));
    EXPECT_EQ(g.documentLocation, "/docs/");
    // The folder lives in the globals alone, so it does not outlast the program through this file.
    EXPECT_FALSE(iniBytes().contains("/docs/"));
    EXPECT_EQ(iniLines().size(), 11);
}

TEST_F(SettingsFileTest, ChosenPrinter) {
    g.printerName = "Canon iP100";
    applyChosenPrinter(g, std::nullopt, ctx);  // Cancel
    EXPECT_EQ(g.printerName, "Canon iP100");
    // Cancelling does not rewrite the file, so none appears.
    EXPECT_FALSE(QFileInfo::exists(g.iniFile));

    applyChosenPrinter(g, QString("HP LaserJet 4"), ctx);
    EXPECT_EQ(g.printerName, "HP LaserJet 4");
    EXPECT_EQ(iniLines().value(8), "HP LaserJet 4");
}

TEST_F(SettingsFileTest, PrinterDialogCancelChangesNothing) {
    tarven::test::ModalWatchdog watchdog(5000);
    g.printerName = "DEFAULT";
    bool seen = false;
    tarven::test::later(
        [&] {
            if (auto* d = tarven::test::activeModal<QPrintDialog>()) {
                seen = true;
                d->reject();
            }
        },
        200);
    EXPECT_TRUE(setPrinter(g, nullptr, ctx));
    EXPECT_TRUE(seen);
    EXPECT_EQ(g.printerName, "DEFAULT");
    EXPECT_FALSE(QFileInfo::exists(g.iniFile));
}

TEST(InstallSettings, ShippedFile) {
    // Reads the file in the source tree itself, so a change to the shipped settings shows up here.
    // The two literals are joined into one path when the test is compiled.
    const InstallSettings s = readInstallSettings(QStringLiteral(TARVEN_SOURCE_DIR "/app/"));
    EXPECT_EQ(s.dayCodeTable, "3141592653589793238462643383279502884197169399375105820974944592307816");
    EXPECT_TRUE(s.publisherKey.isEmpty());
    EXPECT_EQ(s.updateBaseUrl, "http://localhost/");
    EXPECT_EQ(s.webDefaultAdminPassword, "");  // no password is built in
}

TEST(InstallSettings, KeysAndDamagedValues) {
    // Without a file beside the program the built-in defaults (the shipped file) apply.
    const QString shipped = "3141592653589793238462643383279502884197169399375105820974944592307816";
    TempFolder t;
    InstallSettings s = readInstallSettings(t.path());
    EXPECT_EQ(s.dayCodeTable, shipped);
    EXPECT_TRUE(s.publisherKey.isEmpty());
    EXPECT_EQ(s.updateBaseUrl, "http://localhost/");

    // The side file overrides key by key.
    const QByteArray key =
        QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    ASSERT_TRUE(
        writeAll(t.file("TarvenInstall.ini"), "[DayCode]\nTable=" + QByteArray(70, '7') +
                                                  "\n[Update]\nPublicKey=" + key.toHex().toUpper() +
                                                  "\nBaseUrl=http://updates.example.org/tarven/\n"
                                                  "[WebSide]\nDefaultAdminPassword=\"OPEN,SES;AME\"\n"));
    s = readInstallSettings(t.path());
    EXPECT_EQ(s.dayCodeTable, QString(70, '7'));
    EXPECT_EQ(s.publisherKey, key);
    EXPECT_EQ(s.updateBaseUrl, "http://updates.example.org/tarven/");
    EXPECT_EQ(s.webDefaultAdminPassword, "OPEN,SES;AME");

    // Only the key it sets: the rest stays built in.
    ASSERT_TRUE(writeAll(t.file("TarvenInstall.ini"), "[Update]\nBaseUrl=http://other.example.org/\n"));
    s = readInstallSettings(t.path());
    EXPECT_EQ(s.dayCodeTable, shipped);
    EXPECT_EQ(s.updateBaseUrl, "http://other.example.org/");

    // A table that is not 70 digits and a key that is not 32 bytes count as missing: the built-in
    // table (and no key) apply.
    ASSERT_TRUE(writeAll(
        t.file("TarvenInstall.ini"),
        "[DayCode]\nTable=" + QByteArray(69, '7') + "\n[Update]\nPublicKey=" + key.left(31).toHex() + "\n"));
    s = readInstallSettings(t.path());
    EXPECT_EQ(s.dayCodeTable, shipped);
    EXPECT_TRUE(s.publisherKey.isEmpty());
    EXPECT_EQ(s.updateBaseUrl, "http://localhost/");
    EXPECT_EQ(s.webDefaultAdminPassword, "");
}
