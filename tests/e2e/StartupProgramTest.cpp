// End-to-end start-up: the real program and updater binaries, copied into a temporary program
// folder and run offscreen with a temporary home folder. What the program shows is read from its
// prompt log (TARVEN_PROMPT_LOG). Every wait is bounded; leftover processes started from the
// temporary folders are ended at the end of each test.
#include "common/TestSupport.h"
#include "platform/FileLock.h"
#include "platform/Signature.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/inotify.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace tarven {
namespace {

using test::readAll;
using test::TempFolder;
using test::waitUntil;
using test::writeAll;

const QString crlf = QStringLiteral("\r\n");

#ifndef _WIN32
// Counts the times a file is opened, through inotify: the updater opens the program's instance
// file each time it tries whether the program still runs.
class OpenCount {
public:
    explicit OpenCount(const QString& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 && inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~OpenCount() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;

    bool valid() const { return fd_ >= 0; }
    int count() {
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buf, sizeof buf)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->mask & IN_OPEN) ++count_;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return count_;
    }

private:
    int fd_;
    int count_ = 0;
};
#else
// (The stand-in programs are shell scripts: these tests are skipped there.)
class OpenCount {
public:
    explicit OpenCount(const QString&) {}
    bool valid() const { return false; }
    int count() { return 0; }
};
#endif

void setModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

const QFileDevice::Permissions programPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::ExeOther;

class StartupProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the stand-in programs are shell scripts";
#endif
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARVEN_PROGRAM), program()));
        QFile::setPermissions(program(), programPermissions);
        keys = signature::generateKeyPair();
        writeSettings({data.path()});
        writeInstallSettings(keys.publicKey);
    }

    void TearDown() override {
        for (QProcess* p : running) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
        killStartedFrom({prog.path(), updates.path(), home.path()});
    }

    // The processes whose program file lies in one of `folders` (the detached updater and
    // stand-ins).
    static QList<qint64> startedFrom(const QStringList& folders) {
        QList<qint64> found;
#ifndef _WIN32
        const qint64 self = QCoreApplication::applicationPid();
        QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            bool isPid = false;
            const qint64 pid = it.fileName().toLongLong(&isPid);
            if (!isPid || pid == self) continue;
            const QString exe = QFileInfo(it.filePath() + QStringLiteral("/exe")).symLinkTarget();
            // A script's program file is the interpreter's first argument.
            const QList<QByteArray> args = readAll(it.filePath() + QStringLiteral("/cmdline")).split('\0');
            const QString script = args.size() > 1 ? QFile::decodeName(args[1]) : QString();
            for (const QString& f : folders) {
                const QString dir = QDir::fromNativeSeparators(f);
                if (exe.startsWith(dir) || script.startsWith(dir)) {
                    found << pid;
                    break;
                }
            }
        }
#else
        Q_UNUSED(folders);
#endif
        return found;
    }

    // Ends every process started from one of `folders`, by its id.
    static void killStartedFrom(const QStringList& folders) {
#ifndef _WIN32
        for (const qint64 pid : startedFrom(folders)) ::kill(pid_t(pid), SIGKILL);
#else
        Q_UNUSED(folders);
#endif
    }

    QString program() const { return prog.file(QStringLiteral("Tarven")); }
    QString updater() const { return prog.file(QStringLiteral("TarvenUpdater")); }
    QString promptLog() const { return home.file(QStringLiteral("prompts.log")); }

    void writeSettings(const QStringList& lines) {
        ASSERT_TRUE(writeAll(prog.file(QStringLiteral("Tarven.INI")), lines.join(crlf).toUtf8()));
    }
    void writeInstallSettings(const QByteArray& publicKey) {
        ASSERT_TRUE(writeAll(prog.file(QStringLiteral("TarvenInstall.ini")),
                             "[Update]\nPublicKey=" + publicKey.toHex() + "\n"));
    }

    // A stand-in program: a script that writes `word` into `marker` when started.
    QByteArray standIn(const QString& marker, const QByteArray& word) const {
        return "#!/bin/sh\necho " + word + " > '" + QFile::encodeName(marker) + "'\n";
    }
    void writeProgram(const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(writeAll(path, bytes));
        QFile::setPermissions(path, programPermissions);
    }
    void signFile(const QString& path, const QByteArray& secretKey) {
        ASSERT_TRUE(writeAll(path + ".sig", test::signedAsRelease(readAll(path), secretKey)));
    }

    QProcessEnvironment environment(bool logPrompts) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), QDir::fromNativeSeparators(home.path()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("TARVEN_PROMPT_LOG"));
        if (logPrompts) env.insert(QStringLiteral("TARVEN_PROMPT_LOG"), promptLog());
        return env;
    }

    QProcess* start(const QString& exe, bool logPrompts = true) {
        auto* p = new QProcess;
        running.push_back(p);
        p->setProcessEnvironment(environment(logPrompts));
        p->setWorkingDirectory(QDir::tempPath());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(exe, {});
        EXPECT_TRUE(p->waitForStarted(10000)) << exe.toStdString();
        return p;
    }

    // Runs `exe` to its end (bounded) and returns its exit code, -1 when it did not end.
    int runToEnd(const QString& exe, bool logPrompts = true) {
        QProcess* p = start(exe, logPrompts);
        if (!p->waitForFinished(60000)) return -1;
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
    }

    // The prompt log's messages (title and text), in order.
    QList<QPair<QString, QString>> loggedMessages() const {
        QList<QPair<QString, QString>> out;
        for (const QByteArray& line : readAll(promptLog()).split('\n')) {
            if (line.isEmpty()) continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("kind").toString() == "message")
                out.append({o.value("title").toString(), o.value("text").toString()});
        }
        return out;
    }

    TempFolder home, prog, data, updates;
    signature::KeyPair keys;
    std::vector<QProcess*> running;
};

const QString refusal =
    QStringLiteral("Unable to Access Tarven\r\nIt is Probably Already Loaded\r\n\r\nLook on Your Taskbar");

TEST_F(StartupProgramTest, CopyStartedWhileTheInstanceFileIsHeldIsRefused) {
    FileLock held;
    ASSERT_TRUE(held.tryLock(prog.file("Tarven.HDL"), FileLock::Mode::Exclusive));
    EXPECT_EQ(runToEnd(program()), 0);
    const auto shown = loggedMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].first, "Error");
    EXPECT_EQ(shown[0].second, refusal);
    EXPECT_FALSE(QFileInfo::exists(updater()));  // it stopped before the support files
}

TEST_F(StartupProgramTest, SecondRealCopyIsRefusedWhileTheFirstRuns) {
    // The first copy shows real message boxes and stays in "System Is Locked" while this test
    // holds the database lock file, keeping the instance file held.
    FileLock buildRunning;
    ASSERT_TRUE(buildRunning.tryLock(data.file("LOCKED.DCT"), FileLock::Mode::Exclusive));
    QProcess* first = start(program(), false);
    ASSERT_TRUE(waitUntil([&] { return FileLock::isHeld(prog.file("Tarven.HDL")); }, 30000));
    ASSERT_EQ(first->state(), QProcess::Running);

    EXPECT_EQ(runToEnd(program()), 0);
    auto shown = loggedMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].second, refusal);

    // Once the first copy has gone, the next one runs: it meets the held lock file, quits, and
    // the one after that (lock released) runs on to the end of start-up.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    QFile::remove(promptLog());
    EXPECT_EQ(runToEnd(program()), 0);
    shown = loggedMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].first, data.path() + "LOCKED.DCT exists");
    EXPECT_EQ(shown[0].second, "System Is Locked - Try Later");

    buildRunning.unlock();
    QFile::remove(promptLog());
    EXPECT_EQ(runToEnd(program()), 0);
    EXPECT_TRUE(loggedMessages().empty());  // on to the new-database question, no word before it
    EXPECT_FALSE(QFileInfo::exists(data.file("LOCKED.DCT")));  // stale: removed
}

TEST_F(StartupProgramTest, StartUpWritesTheEmbeddedUpdaterAndItsFolders) {
    EXPECT_EQ(runToEnd(program()), 0);
    EXPECT_EQ(readAll(updater()), readAll(QStringLiteral(TARVEN_UPDATER)));
    EXPECT_TRUE(QFileInfo(updater()).isExecutable());
    EXPECT_TRUE(QFileInfo(home.path() + "TEMP/Tarven").isDir());
    EXPECT_FALSE(FileLock::isHeld(prog.file("Tarven.HDL")));  // released at the end
}

TEST_F(StartupProgramTest, NewerSignedProgramIsHandedOverAndStarted) {
    const QString marker = home.file("started");
    const QString u = updates.file("Tarven");
    const QByteArray newProgram = standIn(marker, "new");
    writeProgram(u, newProgram);
    signFile(u, keys.secretKey);
    setModified(program(), QDateTime(QDate(2020, 1, 1), QTime(9, 0)));
    writeSettings({data.path(), updates.path()});

    EXPECT_EQ(runToEnd(program()), 0);
    ASSERT_TRUE(waitUntil([&] { return !readAll(marker).trimmed().isEmpty(); }, 30000))
        << "the new program was not started";
    EXPECT_EQ(readAll(marker).trimmed(), "new");
    EXPECT_EQ(readAll(program()), newProgram);
    EXPECT_TRUE(QFileInfo(program()).isExecutable());
    // The hand-off ended start-up before anything was shown.
    EXPECT_TRUE(loggedMessages().empty());
}

TEST_F(StartupProgramTest, NewerUnsignedProgramIsNotHandedOver) {
    const QString marker = home.file("started");
    const QString u = updates.file("Tarven");
    writeProgram(u, standIn(marker, "new"));
    setModified(program(), QDateTime(QDate(2020, 1, 1), QTime(9, 0)));
    writeSettings({data.path(), updates.path()});
    const QByteArray before = readAll(program());

    EXPECT_EQ(runToEnd(program()), 0);
    // Whatever start-up left running from the temporary folders (a wrongly started updater, and
    // the program it would start in turn) has ended before judging that nothing happened.
    ASSERT_TRUE(waitUntil([&] { return startedFrom({prog.path(), updates.path(), home.path()}).isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(readAll(program()), before);
    // Said once, naming the update folder and the reason; then start-up goes on.
    const auto messages = loggedMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().first, "Update Not Installed");
    EXPECT_EQ(messages.front().second,
              "A program file waits in the update folder " + updates.path() +
                  ", but it could not be verified as coming from the publisher.\r\nIt has not been "
                  "installed; this program goes on as it is.");
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const auto& m) { return m.first == "Update Not Installed"; }),
              1);
}

// The updater on its own: a stand-in old program, a stand-in new one in the update folder (or in
// the temporary folder under the "TEMPDIR" marker).
TEST_F(StartupProgramTest, UpdaterReplacesOnlyASignedProgram) {
    const QString marker = home.file("started");
    const QByteArray oldProgram = standIn(marker, "old");
    const QByteArray newProgram = standIn(marker, "new");
    const signature::KeyPair stranger = signature::generateKeyPair();
    const QString tempDir = home.path() + "TEMP/Tarven/K7/";
    ASSERT_TRUE(QDir().mkpath(tempDir));

    struct Case {
        const char* what;
        QString folder;        // where the new program lies
        QStringList settings;  // settings-file lines
        int signing;           // 0 unsigned, 1 publisher, 2 stranger
        int exitCode;
        const char* started;
    };
    const Case cases[] = {
        {"signed, update folder", updates.path(), {data.path(), updates.path()}, 1, 0, "new"},
        {"unsigned", updates.path(), {data.path(), updates.path()}, 0, 2, "old"},
        {"another key", updates.path(), {data.path(), updates.path()}, 2, 2, "old"},
        {"signed, TEMPDIR marker",
         tempDir,
         {data.path(), "TEMPDIR", "", "", "", "", "", " K7 "},
         1,
         0,
         "new"},
        {"no update folder", updates.path(), {data.path(), ""}, 1, 1, "old"},
    };
    for (const Case& c : cases) {
        QFile::remove(prog.file("Tarven"));
        QFile::remove(updater());
        QFile::remove(marker);
        writeProgram(program(), oldProgram);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARVEN_UPDATER), updater()));
        QFile::setPermissions(updater(), programPermissions);
        writeSettings(c.settings);
        const QString u = c.folder + "Tarven";
        QFile::remove(u + ".sig");
        writeProgram(u, newProgram);
        if (c.signing) signFile(u, c.signing == 1 ? keys.secretKey : stranger.secretKey);

        EXPECT_EQ(runToEnd(updater()), c.exitCode) << c.what;
        EXPECT_EQ(readAll(program()), c.exitCode == 0 ? newProgram : oldProgram) << c.what;
        EXPECT_TRUE(QFileInfo(program()).isExecutable()) << c.what;
        ASSERT_TRUE(waitUntil([&] { return !readAll(marker).trimmed().isEmpty(); }, 20000)) << c.what;
        EXPECT_EQ(readAll(marker).trimmed(), QByteArray(c.started)) << c.what;
        QFile::remove(u);
        QFile::remove(u + ".sig");
    }
    // No stray temporary files were left in the program folder.
    const QStringList left = QDir(prog.path()).entryList(QDir::Files);
    for (const QString& f : left) EXPECT_FALSE(f.contains(".new.")) << f.toStdString();
}

TEST_F(StartupProgramTest, UpdaterWaitsForTheProgramToEnd) {
    const QString marker = home.file("started");
    writeProgram(program(), standIn(marker, "old"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVEN_UPDATER), updater()));
    const QByteArray newProgram = standIn(marker, "new");
    writeProgram(updates.file("Tarven"), newProgram);
    signFile(updates.file("Tarven"), keys.secretKey);
    writeSettings({data.path(), updates.path()});

    auto held = std::make_unique<FileLock>();  // the program, still running
    ASSERT_TRUE(held->tryLock(prog.file("Tarven.HDL"), FileLock::Mode::Exclusive));
    OpenCount tries(prog.file("Tarven.HDL"));
    ASSERT_TRUE(tries.valid()) << "no inotify watch on the instance file";
    QProcess* p = start(updater());
    // The updater has found the program running, and looked again: it is waiting.
    ASSERT_TRUE(waitUntil([&] { return tries.count() >= 3; }));
    EXPECT_EQ(p->state(), QProcess::Running);
    EXPECT_NE(readAll(program()), newProgram);
    held.reset();  // the program ends

    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(readAll(program()), newProgram);
    ASSERT_TRUE(waitUntil([&] { return !readAll(marker).trimmed().isEmpty(); }, 20000));
    EXPECT_EQ(readAll(marker).trimmed(), "new");
}

}  // namespace
}  // namespace tarven
