#include "setup/ui/MultiKeyForm.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"

#include "common/ui/FormTestSupport.h"
#include "shell/ShellTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tarven;
using tarven::test::readAll;

namespace {

const QString sep = QDir::separator();

// A home folder (where "C:\TEMP\" lands), a program folder with its settings file and a key.
class MultiKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        setStartupGlobals(g, program.file("Tarven"), QProcessEnvironment());
        ctx.keyFile = keys.file("secret.key");
        ctx.printers = QStringList{"Printer"};
    }

    QString temp(const QString& key) const {
#ifdef Q_OS_WIN
        QString base = QStringLiteral("C:\\TEMP\\Tarven\\");
#else
        QString base = homeDir.path() + "TEMP" + sep + "Tarven" + sep;
#endif
        return key.isEmpty() ? base : base + key + sep;
    }
    QStringList iniLines() const { return QString::fromUtf8(readAll(g.iniFile)).split("\r\n"); }

    test::TempFolder homeDir;
    test::HomeFolder homeGuard{homeDir.path()};
    test::TempFolder program;
    test::TempFolder keys;
    Globals g;
    SettingsContext ctx;
};

}  // namespace

TEST(MultiKeyBox, LeavingTheBox) {
    const struct {
        const char* typed;
        const char* left;
    } cases[] = {
        {"A.B", "A_B"},        {"  ab.C  ", "ab_C"}, {"...", "   "},   {"a b-c+d", "a_b_c_d"},
        {"x/y\\z|", "x_y_z_"}, {"<&?>", "    "},     {"Key1", "Key1"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(leaveMultiKeyBox(c.typed), c.left) << c.typed;
}

// Save: the key as typed in its letter case, the temporary folder following it, made readable
// by its user alone, and line 8 of the settings file.
TEST_F(MultiKeyTest, SaveSetsTheKeyAndItsTemporaryFolder) {
    const struct {
        const char* typed;
        const char* key;
    } cases[] = {{"Ab.c", "Ab_c"}, {" Copy2 ", "Copy2"}, {"....", ""}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        g.multiKey = "OLD";
        QFile::remove(g.iniFile);
        saveMultiKey(g, c.typed, ctx);
        EXPECT_EQ(g.multiKey, c.key);
        EXPECT_EQ(g.tempDir, temp(c.key));
        EXPECT_TRUE(QFileInfo(g.tempDir).isDir());
        EXPECT_EQ(iniLines().size(), 11);
        EXPECT_EQ(iniLines().value(7), c.key);
#ifndef Q_OS_WIN
        if (!QString(c.key).isEmpty()) {
            EXPECT_EQ(QFileInfo(g.tempDir).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        }
#endif
    }
}

// A temporary folder that cannot be made does not stop the key being saved.
TEST_F(MultiKeyTest, FolderThatCannotBeMadeIsPassedOver) {
    ASSERT_TRUE(test::writeAll(homeDir.file("TEMP"), "a file where the folder would go"));
    saveMultiKey(g, "K1", ctx);
    EXPECT_EQ(g.multiKey, "K1");
    EXPECT_EQ(g.tempDir, temp("K1"));
    EXPECT_FALSE(QFileInfo(g.tempDir).isDir());
    EXPECT_EQ(iniLines().value(7), "K1");
}

TEST_F(MultiKeyTest, TheForm) {
    g.multiKey = "Mine";
    MultiKeyForm form(g, ctx);
    EXPECT_EQ(form.windowTitle(), "Set Unique ID Key for Quilvane");
    EXPECT_EQ(form.keyBox()->text(), "Mine");
    EXPECT_EQ(form.keyBox()->maxLength(), 8);
    EXPECT_FALSE(form.keyBox()->upperCase());
    EXPECT_EQ(form.saveButton()->text(), "&Save");
    const auto labels = form.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() ==
               "This key is used to create a 'private' temporary folder and must be "
               "from one to eight characters long.";
    }));

    // Leaving the box applies its rule.
    form.show();
    form.activateWindow();
    form.keyBox()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(form.keyBox()->hasFocus());
    form.keyBox()->setText("a.b");
    form.saveButton()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(form.keyBox()->text(), "a_b");

    // Quit changes nothing and writes nothing.
    form.quitButton()->click();
    EXPECT_EQ(g.multiKey, "Mine");
    EXPECT_FALSE(QFileInfo::exists(g.iniFile));

    // Save stores and closes, also when pressed without leaving the box.
    test::ModalWatchdog watchdog;
    test::later([] {
        auto* f = test::activeModal<MultiKeyForm>();
        ASSERT_NE(f, nullptr);
        f->keyBox()->setText("x.y");
        f->saveButton()->click();
    });
    runMultiKeyForm(g, ctx);
    EXPECT_EQ(g.multiKey, "x_y");
    EXPECT_EQ(g.tempDir, temp("x_y"));
    EXPECT_EQ(iniLines().value(7), "x_y");
}
