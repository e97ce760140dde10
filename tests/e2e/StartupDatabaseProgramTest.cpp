// The real program from start-up to the main menu: a run without a human logs every message
// and form and closes each form as Escape would (TARVEN_PROMPT_LOG).
#include "common/TestSupport.h"
#include "database/DatabaseBuild.h"
#include "database/StructureUpgrade.h"
#include "platform/TableStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tarven;
using namespace tarven::test;

namespace {

class StartupDatabaseProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "runs the program with a POSIX home folder";
#endif
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARVEN_PROGRAM), prog.file("Tarven")));
        QFile::setPermissions(prog.file("Tarven"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(writeAll(prog.file("Tarven.INI"), data.path().toUtf8()));
    }

    // Runs the program to its end; returns the logged entries as "kind: title".
    QStringList run() {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QDir::fromNativeSeparators(home.path()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TARVEN_PROMPT_LOG", home.file("log"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(prog.file("Tarven"), {});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        QStringList out;
        for (const QByteArray& line : readAll(home.file("log")).split('\n')) {
            if (line.isEmpty()) continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            out << o.value("kind").toString() + ": " + o.value("title").toString();
        }
        return out;
    }

    TempFolder home, prog, data;
};

TEST_F(StartupDatabaseProgramTest, EmptyDataFolderAsksForANewDatabaseAndNoEndsTheRun) {
    const QByteArray settings = readAll(prog.file("Tarven.INI"));
    EXPECT_EQ(run(), QStringList({"message: Possible Problem", "form: Data Location"}));
    EXPECT_FALSE(TableStore::containerExists(data.path()));
    EXPECT_EQ(readAll(prog.file("Tarven.INI")), settings);
}

TEST_F(StartupDatabaseProgramTest, OlderDatabaseOffersTheUpgradeAndDecliningEndsTheRun) {
    ASSERT_EQ(DatabaseBuild(data.path(), prog.path()).run(), BuildOutcome::Done);
    EXPECT_EQ(run(), QStringList({"message: Possible Problem", "form: Updating Database Structure"}));
}

TEST_F(StartupDatabaseProgramTest, CurrentDatabaseReachesTheMainMenuAndQuitIsConfirmed) {
    ASSERT_EQ(DatabaseBuild(data.path(), prog.path()).run(), BuildOutcome::Done);
    ASSERT_EQ(StructureUpgrade(data.path(), QStringLiteral("1.01      ")).run(), UpgradeOutcome::Completed);
    EXPECT_EQ(run(), QStringList({"message: Possible Problem", "form: Main Menu", "message: Are You Sure"}));
}

}  // namespace
