// Start-up's database steps with the real forms: a data folder without a database goes through
// the new-database question, the build and the structure upgrade to the main menu.
#include "app/StartupDatabase.h"
#include "common/ui/FormTestSupport.h"
#include "database/DatabaseTestSupport.h"
#include "database/ui/DataMakeForm.h"
#include "database/ui/MakeTablesForm.h"
#include "database/ui/StructureForm.h"
#include "platform/Os.h"
#include "platform/Prompts.h"
#include "shell/ui/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTimer>

using namespace tarven;
using namespace tarven::test;

namespace {

// Answers whichever database form is up: DATAMAKE with `agree`, STRUCTUR with "Update
// Structure Now" and then "Done"; MAKETABL is left to build by itself.
// Every dialog shown is recorded, also one that closes before the driver looks.
class FormDriver : public QObject {
public:
    explicit FormDriver(bool agree) : agree_(agree) {
        // Filtering on the application object lets the driver see the show events of every dialog,
        // including those created later inside start-up.
        qApp->installEventFilter(this);
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
        timer_.start();
    }
    ~FormDriver() override { qApp->removeEventFilter(this); }
    QStringList seen;

protected:
    // Returning false passes the event on, so the dialogs behave as they would without the driver.
    // A dialog shown twice is recorded twice.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && qobject_cast<QDialog*>(o)) seen << o->objectName();
        return false;
    }

private:
    // Start-up blocks in a modal form's own event loop, and the timer keeps firing there; that is
    // how a click gets in while run() is still waiting. A tick with no modal widget, or with one
    // of another type, does nothing.
    void step() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        if (auto* make = qobject_cast<DataMakeForm*>(w)) {
            (agree_ ? make->okButton() : make->noButton())->click();
        } else if (auto* s = qobject_cast<StructureForm*>(w)) {
            // Update goes first, and Done is clicked only on a tick that finds Update hidden.
            // While both are hidden the tick passes and the next one looks again.
            if (!s->updateButton()->isHidden()) s->updateButton()->click();
            else if (!s->doneButton()->isHidden()) s->doneButton()->click();
        }
    }
    bool agree_;
    QTimer timer_;
};

class StartupDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldHome = qgetenv("HOME");
        oldCwd = QDir::currentPath();
        qputenv("HOME", QDir::fromNativeSeparators(home.path()).toLocal8Bit());
        program = prog.file("Tarven");
        ASSERT_TRUE(writeAll(program, "the running program"));
        // The INI file beside the program holds the path of the data folder, which starts out
        // empty.
        ASSERT_TRUE(writeAll(prog.file("Tarven.INI"), data.path().toUtf8()));
    }
    void TearDown() override {
        // The temporary folders are members and are removed after TearDown, so the working
        // directory is put back before they go.
        QDir::setCurrent(oldCwd);
        qputenv("HOME", oldHome);
    }

    // One whole start-up. The context points at `steps`, and the driver must be listening before
    // run() shows a form, so both are declared ahead of `startup` and outlive it. Each call
    // replaces `forms`, while `menus` and `ended` add up over the calls of one test.
    StartupEnd run(bool agree) {
        StartupDatabase steps(
            prompts, [this](Globals&) { ++menus; }, [this](int code) { ended << code; });
        StartupContext ctx;
        ctx.programFilePath = program;
        ctx.env = QProcessEnvironment();
        ctx.prompts = &prompts;
        ctx.os = &os;
        ctx.database = &steps;
        ctx.windows = &windows;
        ctx.resources = ResourceTable(resources.path());
        ctx.pause = [](int) {};
        ctx.shutdown = [] {};
        ctx.settings.keyFile = home.file("secret.key");
        ctx.settings.printers = QStringList();
        ctx.dataLocationForm = [](Globals&, Prompts&, QWidget*) {};
        FormDriver driver(agree);
        Startup startup(std::move(ctx));
        const StartupEnd end = startup.run();
        forms = driver.seen;
        return end;
    }

    TempFolder home, prog, data, resources;
    QByteArray oldHome;
    QString oldCwd, program;
    ScriptedPrompts prompts;
    ProgramWindows windows;
    RecordingOs os;
    // If a form is left unanswered, this closes it after 20 seconds, so the test can fail instead
    // of hanging.
    ModalWatchdog watchdog{20000};
    int menus = 0;
    QList<int> ended;
    QStringList forms;
};

TEST_F(StartupDatabaseTest, ANewDatabaseIsBuiltUpgradedAndTheMainMenuOpens) {
    EXPECT_EQ(run(true), StartupEnd::MenuClosed);
    EXPECT_EQ(forms, (QStringList{"DATAMAKE", "MAKETABL", "STRUCTUR"}));
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(ended.isEmpty());
    // The build seeds the version record with 1.00, so 1.01 here shows that the structure upgrade
    // ran as well.
    EXPECT_EQ(storedVersion(data.path()), "1.01");
    TableStore store = TableStore::open(StoreLocation::dataFolder(data.path()));
    EXPECT_EQ(store.tableNames(), permanentTableNames());
    EXPECT_EQ(tagKeys(store.table("TARSITE")), tagKeys(tableLayout("TARSITE")));
    EXPECT_FALSE(QFileInfo::exists(data.file("LOCKED.DCT")));

    // The next start finds the database current: straight to the main menu.
    EXPECT_EQ(run(true), StartupEnd::MenuClosed);
    EXPECT_TRUE(forms.isEmpty());
    EXPECT_EQ(menus, 2);
}

TEST_F(StartupDatabaseTest, DecliningTheNewDatabaseEndsStartUpWithoutOne) {
    EXPECT_EQ(run(false), StartupEnd::NoDatabase);
    EXPECT_EQ(forms, QStringList{"DATAMAKE"});
    EXPECT_EQ(menus, 0);
    // Declining must leave no container behind, or the next start would find a database.
    EXPECT_FALSE(TableStore::containerExists(data.path()));
}

}  // namespace
