// The build, new-database, data-warning and structure forms, opened for real offscreen.
#include "DatabaseTestSupport.h"
#include "app/StartupDatabase.h"
#include "common/ui/FormTestSupport.h"
#include "database/ui/DataMakeForm.h"
#include "database/ui/DataWarnForm.h"
#include "database/ui/MakeTablesForm.h"
#include "database/ui/StructureForm.h"
#include "platform/FileLock.h"
#include "platform/Prompts.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

using namespace tarven;
using namespace tarven::test;

namespace {

// Runs the database dialogs modally against temporary folders and checks their texts, buttons,
// prompts and effects on disk. Because exec() blocks, a test first queues its clicks with later();
// they run inside the dialog's own event loop, and most checks follow once exec() has returned.
// The fixture holds the shared state: the globals that name the data folder, the scripted prompts
// that record what was shown, and the exit codes asked for. Prompts and codes pile up within a
// test, so tests that open several forms clear them before they count.
class FormsTest : public ::testing::Test {
protected:
    TempFolder data, program;
    Globals g;
    ScriptedPrompts prompts;
    // Exit codes in the order they were asked for. Empty means the form closed and left the
    // program running; in these tests 0 goes with a normal exit and 1 with a refusal or failure.
    QList<int> ended;
    EndProgram end = [this](int code) { ended << code; };
    ModalWatchdog watchdog{15000};

    // Points the globals at two separate empty folders. No database exists yet: a test that needs
    // one calls existingDatabase() or makeDatabase() first.
    void SetUp() override {
        g.dataLocation = data.path();
        g.whereAmI = program.path();
    }
    // The tests hold this file to play another workstation at work, and look for its absence to
    // see that a run cleaned up after itself.
    QString lockFile() const { return data.file("LOCKED.DCT"); }
    // A built database with a deleted record in it.
    void existingDatabase() {
        DatabaseBuild b(data.path(), program.path());
        ASSERT_EQ(b.run(), BuildOutcome::Done);
        // The store is local, so it is closed again on return. A store still open would count as a
        // second user and make a later pack and reindex fail.
        TableStore store = TableStore::open(StoreLocation::dataFolder(data.path()));
        Table t = store.table("TARTYPE");
        t.appendByName({{"CODE", "A"}});
        // A stays live and B is marked deleted, so the table holds two records until a pack leaves
        // one.
        t.markDeleted(t.appendByName({{"CODE", "B"}}));
    }
};

// sendEvent delivers the key straight to the widget and returns when it has been handled, so
// neither keyboard focus nor an active window is needed. It does not take ownership, which is why
// the event can live on the stack.
void pressEscape(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// --- MAKETABL ------------------------------------------------------------------------------

TEST_F(FormsTest, BuildFromStartUpRunsByItselfAndContinues) {
    MakeTablesForm form(g, prompts, true, nullptr, end);
    // isHidden() gives the button's own state, so it can be asked before the form is up and after
    // it has closed. isVisible() would be false for every child at those times.
    EXPECT_TRUE(form.doItButton()->isHidden());
    EXPECT_TRUE(form.quitButton()->isHidden());
    EXPECT_EQ(form.windowTitle(), "Make Tables");
    EXPECT_EQ(form.messageLineBox()->text(), "Database in: " + data.path());

    EXPECT_EQ(form.exec(), QDialog::Accepted);  // nothing pressed by the test
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_EQ(form.doItButton()->text(), "Continue");
    EXPECT_FALSE(form.doItButton()->isHidden());
    EXPECT_EQ(form.messageLineBox()->text(), "Creating Tables");
    // A new build puts one record in TARPJ and none in TARINSP. The empty Others box shows that no
    // table beyond the permanent ones was met.
    EXPECT_EQ(form.box("TARPJ")->text(), "Done:       1 Records");
    EXPECT_EQ(form.box("TARINSP")->text(), "Done:       0 Records");
    EXPECT_EQ(form.box("Others")->text(), "");
    // A new database starts at 1.00, one step below the system version 1.01 that the structure
    // form reports, so it is due for the structure update.
    EXPECT_EQ(storedVersion(data.path()), "1.00");
    EXPECT_FALSE(QFileInfo::exists(lockFile()));

    // Every box carries its label as its name.
    const QLabel* label = nullptr;
    // The label is found through its buddy link to the box, not by its text, so this also proves
    // that the link was set.
    for (const QLabel* l : form.findChildren<QLabel*>())
        if (l->buddy() == form.box("TARCUST")) label = l;
    // Fatal, because the next line dereferences the label.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Customers/Clients");
    EXPECT_EQ(form.box("TARCUST")->accessibleName(), "Customers/Clients");
}

TEST_F(FormsTest, PackAndReindexFromSetUpEndsTheProgramAfterItsMessage) {
    existingDatabase();
    // With false as the third argument the form does not start by itself: both buttons show and it
    // waits for a click.
    MakeTablesForm form(g, prompts, false, nullptr, end);
    EXPECT_FALSE(form.doItButton()->isHidden());
    EXPECT_FALSE(form.quitButton()->isHidden());
    // Queued before exec(), which does not return until the form closes. The lambda may capture
    // the form by reference because the form outlives that call.
    later(
        [&] {
            EXPECT_EQ(QApplication::focusWidget(), form.doItButton());
            form.doItButton()->click();
        },
        20);
    form.exec();
    // Comparing the whole list proves both the code and that the end was asked for exactly once.
    EXPECT_EQ(ended, QList<int>{0});
    ASSERT_EQ(prompts.messages().size(), 1u);
    // Kept by value: a reference into the temporary list returned by messages() would dangle after
    // this statement.
    const Shown m = prompts.messages().front();
    EXPECT_EQ(m.text, "Sorry - You Now Have To Exit and ReLoad Tarven System");
    EXPECT_EQ(m.title, "Quit");
    EXPECT_EQ(m.icon, Icon::None);
    EXPECT_EQ(form.box("TARTYPE")->text(), "Done:       1 Records");
    // Visibility::All counts deleted records too, so 1 means that B is physically gone; had it
    // only stayed hidden, the count would be 2.
    EXPECT_EQ(
        TableStore::open(StoreLocation::dataFolder(data.path())).table("TARTYPE").count(Visibility::All), 1);
}

// The progress window follows the tables: each table's texts with the tables done and the
// tables of the run (the sixteen and one further table), and goes when the run ends.
TEST_F(FormsTest, PackAndReindexShowsEachTablesStepWithACount) {
    existingDatabase();
    {
        // The inner scope closes the store before the form runs, since the pack needs the database
        // to itself.
        TableStore store = TableStore::open(StoreLocation::dataFolder(data.path()));
        TableLayout extra;
        extra.name = "EXTRA";
        extra.fields = {{"CODE", FieldType::Character, 8}};
        store.createTable(extra);
    }
    MakeTablesForm form(g, prompts, false, nullptr, end);
    later([&] { form.doItButton()->click(); }, 20);
    form.exec();
    ASSERT_EQ(ended, QList<int>{0});
    const std::vector<ProgressShown>& shown = prompts.progressShown();
    ASSERT_FALSE(shown.empty());
    // Looks for one entry in which text, done and total all match. Its place in the list does not
    // matter, so other texts may come between the expected ones.
    const auto has = [&](const QString& text, qint64 done, qint64 total) {
        return std::any_of(shown.begin(), shown.end(), [&](const ProgressShown& p) {
            return p.text == text && p.done == done && p.total == total;
        });
    };
    const QStringList tables = permanentTableNames();
    // The index of a table equals the number of tables finished before it. The texts shown while
    // it is worked on therefore carry insp, and its Done text carries insp + 1.
    const int insp = int(tables.indexOf("TARINSP"));
    EXPECT_TRUE(has("General Details: Packing...", 0, 17));
    EXPECT_TRUE(has("Inspections: Packing...", insp, 17));
    EXPECT_TRUE(has("Inspections: Indexing TARINSP...", insp, 17));
    EXPECT_TRUE(has("Inspections: Done:       0 Records", insp + 1, 17));
    // The sixteen permanent tables take counts 0 to 15, so the extra one starts with 16 of 17
    // done.
    EXPECT_TRUE(has("Others: EXTRA...", 16, 17));
    // Equal neighbours are allowed, as one table shows several texts at the same count; the count
    // just must not go back.
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i].done, shown[i - 1].done) << i;
    EXPECT_EQ(prompts.progressEnds(), 1);
}

TEST_F(FormsTest, QuitBeforeDoItTouchesNothing) {
    existingDatabase();
    // Taken before the form is made, so a change caused by merely constructing or opening it would
    // show up as well.
    const QStringList before = snapshot(data.path());
    MakeTablesForm form(g, prompts, false, nullptr, end);
    later([&] { pressEscape(&form); }, 20);
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_EQ(snapshot(data.path()), before);
    EXPECT_FALSE(QFileInfo::exists(lockFile()));
    EXPECT_TRUE(ended.isEmpty());
}

TEST_F(FormsTest, ALockFileAtStartUpLeavesTheFormWithItsButtons) {
    FileLock building;  // another workstation's build at work
    // Held until the test ends, so the form's automatic start meets a lock that is already taken.
    ASSERT_TRUE(building.tryLock(lockFile(), FileLock::Mode::Exclusive));
    MakeTablesForm form(g, prompts, true, nullptr, end);
    // Visibility has to be read while the form is up, because after exec() it would be false
    // whatever the form had shown. Hence the flag set inside the callback.
    bool buttonsShown = false;
    later(
        [&] {
            buttonsShown = form.doItButton()->isVisible() && form.quitButton()->isVisible();
            form.quitButton()->click();
        },
        100);
    // Rejected comes from the Quit click. The refused start alone neither closes the form nor ends
    // the program, so the user can still try again from the buttons.
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_TRUE(buttonsShown);
    EXPECT_FALSE(form.doItNow());
    // Said with its reason: another copy is building there.
    EXPECT_EQ(prompts.texts(), QStringList{lockPresentMessage(data.path())});
    // The comparison above uses the shared message helper and would pass with any wording; this
    // one pins the actual words and the folder in native separators.
    EXPECT_TRUE(
        prompts.texts().front().startsWith("Unable to Lock System\r\n\r\nAnother copy of the program is "
                                           "building or upgrading the database in " +
                                           QDir::toNativeSeparators(data.path())));
    EXPECT_EQ(prompts.messages().front().title, "Error");
    EXPECT_TRUE(ended.isEmpty());
    // No database was built in this test, so a container here could only have come from a build
    // that ignored the lock.
    EXPECT_FALSE(TableStore::containerExists(data.path()));
}

TEST_F(FormsTest, ALockFileThatCannotBeMadeOrADatabaseInUseEndTheProgram) {
    // The data folder is a file: the lock file cannot be created.
    ASSERT_TRUE(writeAll(data.file("NOTAFOLDER"), "x"));
    // With a plain file in the place of the folder, no path below it can be created, whatever
    // rights the test runs with.
    g.dataLocation = data.file("NOTAFOLDER") + QDir::separator();
    {
        MakeTablesForm form(g, prompts, false, nullptr, end);
        later([&] { form.doItButton()->click(); }, 20);
        form.exec();
        EXPECT_EQ(prompts.texts(), QStringList{"Unable to Lock System"});
        EXPECT_EQ(ended, QList<int>{1});
    }

    // Another workstation has the database open: the global handler's fatal message.
    prompts.clear();
    // Both lists still hold the first half's message and code, which would upset the counts below.
    ended.clear();
    g.dataLocation = data.path();
    existingDatabase();
    const QStringList before = snapshot(data.path());
    // Stays open through the run. LOCKED.DCT itself is free here, so the failure comes from the
    // open database and takes the general error path instead of the lock message.
    TableStore workstation = TableStore::open(StoreLocation::dataFolder(data.path()));
    MakeTablesForm form(g, prompts, false, nullptr, end);
    later([&] { form.doItButton()->click(); }, 20);
    form.exec();
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.messages().front().text.startsWith("Sorry! An Error Has Occurred"));
    EXPECT_EQ(prompts.messages().front().title, "Error");
    EXPECT_EQ(ended, QList<int>{1});
    EXPECT_EQ(snapshot(data.path()), before);
}

// --- DATAMAKE and DATAWARN -----------------------------------------------------------------

TEST_F(FormsTest, NewDatabaseQuestionAnswersInWarning) {
    enum class Press { Ok, No, Escape, Close };
    for (Press p : {Press::Ok, Press::No, Press::Escape, Press::Close}) {
        // Starts at the opposite of the expected answer: false before Ok, which must give true,
        // and true before the other three, which must give false. A form that left the flag alone
        // would fail every round.
        g.warning = p != Press::Ok;  // the answer must come from the form
        DataMakeForm form(g);
        EXPECT_EQ(form.windowTitle(), "Data Location");
        EXPECT_EQ(form.messageLineBox()->text(), "Create New Database");
        EXPECT_EQ(form.explanation()->text(),
                  "Are You Sure You Want To Create A New Tarven Database\nIN FOLDER: " + data.path());
        EXPECT_EQ(form.okButton()->text(), "&Ok - Create The New Database");
        EXPECT_EQ(form.noButton()->text(),
                  "&No - Do Not Create The New Database\n(take me back to locate one)");
        later(
            [&] {
                switch (p) {
                case Press::Ok: form.okButton()->click(); break;
                case Press::No: form.noButton()->click(); break;
                // Escape and closing the window must both count as No, so that a new database is
                // made on an explicit Ok alone.
                case Press::Escape: pressEscape(&form); break;
                case Press::Close: form.close(); break;
                }
            },
            20);
        form.exec();
        // Prints the number of the failing way out, from 0 for Ok to 3 for Close.
        EXPECT_EQ(g.warning, p == Press::Ok) << int(p);
    }
}

TEST_F(FormsTest, DataWarningSelectsANewLocationOrQuitsOnYes) {
    {
        g.warning = false;
        DataWarnForm form(g, prompts, nullptr, end);
        EXPECT_EQ(form.oldLocationBox()->text(), data.path());
        EXPECT_EQ(form.quitButton()->text(), "Quit System for Now");
        EXPECT_EQ(form.quitButton()->accessibleName(), "Quit");
        EXPECT_TRUE(
            form.explanation()->text().startsWith("Tarven used to look for its data in the folder below."));
        later([&] { form.okButton()->click(); }, 20);
        form.exec();
        EXPECT_TRUE(g.warning);
        // Choosing a new location asks nothing; the question belongs to the quit path tested
        // below.
        EXPECT_TRUE(prompts.shown().empty());
    }
    DataWarnForm form(g, prompts, nullptr, end);
    // Answers are used up in order: No for the Escape, then Yes for the Quit button.
    prompts.answers({Answer::No, Answer::Yes});
    bool stayedOpen = false;
    later(
        [&] {
            pressEscape(&form);  // answered No
            // Read between the two attempts, since the second one closes the form.
            stayedOpen = form.isVisible();
            form.quitButton()->click();  // answered Yes
        },
        20);
    form.exec();
    EXPECT_TRUE(stayedOpen);
    // A single 0 shows that the attempt answered No did not ask for the program's end.
    EXPECT_EQ(ended, QList<int>{0});
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(prompts.messages()[0].text, "Quit System");
    EXPECT_EQ(prompts.messages()[0].title, "Exit Now");
    EXPECT_EQ(prompts.messages()[0].buttons, Buttons::YesNo);
}

// --- STRUCTUR ------------------------------------------------------------------------------

TEST_F(FormsTest, StructureFormShowsItsStateOnOpening) {
    // stored is the version text found in the database, with nullopt for none. offers expects the
    // two update buttons, done the Done button; no case expects both.
    struct Case {
        std::optional<QString> stored;
        QString text;
        bool offers, done;
    };
    // Measured against system version 1.01: 1.00 is older, while a missing or unreadable version
    // is treated as older and gets the same offer. 1.02 is newer than the program, so no update is
    // offered and the user gets the view-only notice.
    const Case cases[] = {
        {QString("1.00"), "Database Structure Not up-to-date, Update It Now", true, false},
        {std::nullopt, "Database Structure Not up-to-date, Update It Now", true, false},
        {QString("ABC"), "Database Structure Not up-to-date, Update It Now", true, false},
        {QString("1.02"),
         "This copy of the system is out-of-date.\nContact support to get it updated ASAP. \n"
         "Your User Rights Have been set to View Only.",
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<missing>").toStdString());
        StructureForm form(g, prompts, c.stored, nullptr, end);
        EXPECT_EQ(form.windowTitle(), "Updating Database Structure");
        EXPECT_EQ(form.versionLine()->text(),
                  "System Version: 1.01  Database Version:" + c.stored.value_or(""));
        EXPECT_EQ(form.folderLine()->text(), data.path());
        EXPECT_EQ(form.textArea()->toPlainText(), c.text);
        EXPECT_FALSE(form.exitButton()->isHidden());
        EXPECT_EQ(!form.updateButton()->isHidden(), c.offers);
        EXPECT_EQ(!form.doNotUpdateButton()->isHidden(), c.offers);
        EXPECT_EQ(!form.doneButton()->isHidden(), c.done);
        EXPECT_EQ(form.doNotUpdateButton()->text(), "Do &Not Update Structure Now");
    }

    // Equal versions (also as another text of the same number): the form does not stay up.
    for (const char* stored : {"1.01", "1.010"}) {
        bool sawForm = false;
        later([&] {
            // Null when no dialog came up, which is the expected result. If one did, it is closed
            // here so that the call below can return.
            if (QWidget* w = QApplication::activeModalWidget()) {
                sawForm = true;
                w->close();
            }
        });
        runStructureForm(g, prompts, QString(stored), nullptr, end);
        // Lets the queued look run now if no dialog loop has run it, while sawForm, which it
        // captured by reference, still exists.
        QCoreApplication::processEvents();
        EXPECT_FALSE(sawForm) << stored;
    }
}

TEST_F(FormsTest, UpdateStructureNowUpgradesAndOffersDone) {
    makeDatabase(data.path(), QString("1.00"), true);
    StructureForm form(g, prompts, QString("1.00"), nullptr, end);
    later(
        [&] {
            // From the keyboard: the buttons' access keys (Alt+U, then Alt+D).
            (void)QTest::qWaitForWindowActive(&form, 2000);
            QTest::keyClick(&form, Qt::Key_U, Qt::AltModifier);
            // (An access key presses its button as a click shown on the screen: it lands a moment later.)
            EXPECT_TRUE(QTest::qWaitFor([&] { return form.updateButton()->isHidden(); }, 2000));
            EXPECT_TRUE(form.doNotUpdateButton()->isHidden());
            EXPECT_FALSE(form.doneButton()->isHidden());
            // Done closes the form, and exec() then returns Accepted.
            QTest::keyClick(&form, Qt::Key_D, Qt::AltModifier);
        },
        20);
    EXPECT_EQ(QKeySequence::mnemonic(form.exitButton()->text()), QKeySequence(Qt::ALT | Qt::Key_X));
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    // The text area is added to, not replaced: the opening text stays, then comes a line for the
    // one step from 1.00 to 1.01 and the closing line.
    EXPECT_EQ(form.textArea()->toPlainText(),
              "Database Structure Not up-to-date, Update It Now\nUpdating structure 1.01\nUpdate Completed");
    EXPECT_EQ(form.versionLine()->text(), "Updating Database Structure from 1.00 to 1.01");
    EXPECT_EQ(storedVersion(data.path()), "1.01");
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_TRUE(ended.isEmpty());
}

TEST_F(FormsTest, StructureFormRefusalsAndExitsLeaveTheDatabaseAlone) {
    enum class Do { DoNotUpdate, Exit, InUse, Locked, NoStep, Newer };
    // messages and ended are the full lists expected after the form has closed; lastLine is the
    // end of the text area, or null where it is not checked.
    struct Case {
        Do what;
        const char* stored;
        QStringList messages;
        QList<int> ended;
        const char* lastLine;
    };
    // Exit ends the program with 0 and the two refusals with 1, while the rest just close the
    // form. Version 0.90 is old enough for the update to be offered, yet no step starts from it,
    // so the form says so and goes on to Done.
    const Case cases[] = {
        {Do::DoNotUpdate, "1.00", {}, {}, nullptr},
        {Do::Exit, "1.00", {}, {0}, nullptr},
        {Do::InUse, "1.00", {"Cannot Update - the Project is in use by another User"}, {1}, nullptr},
        {Do::Locked, "1.00", {"Unable to Lock System"}, {1}, nullptr},
        {Do::NoStep,
         "0.90",
         {},
         {},
         "No update step applies to Database Version 0.90 - nothing has been changed"},
        {Do::Newer, "1.02", {}, {}, "Your User Rights Have been set to View Only."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.what));
        // A fresh folder for each case keeps one case's files and locks out of the next.
        TempFolder folder;
        g.dataLocation = folder.path();
        makeDatabase(folder.path(), QString(c.stored), true);
        const QStringList before = snapshot(folder.path());
        // Optional, so that the second user exists in one case only and can be let go before the
        // folder is compared.
        std::optional<TableStore> workstation;
        if (c.what == Do::InUse)
            workstation.emplace(TableStore::open(StoreLocation::dataFolder(folder.path())));
        FileLock building;  // another workstation's build or upgrade at work
        if (c.what == Do::Locked) {
            ASSERT_TRUE(building.tryLock(folder.file("LOCKED.DCT"), FileLock::Mode::Exclusive));
        }
        prompts.clear();
        ended.clear();

        StructureForm form(g, prompts, QString(c.stored), nullptr, end);
        later(
            [&] {
                switch (c.what) {
                case Do::DoNotUpdate: form.doNotUpdateButton()->click(); break;
                case Do::Exit: form.exitButton()->click(); break;
                case Do::InUse:
                // One click is enough here: the refusal closes the form itself once its message
                // has been shown.
                case Do::Locked: form.updateButton()->click(); break;
                case Do::NoStep:
                    // click() runs the whole update attempt before it returns, so Done can be
                    // checked and pressed straight after.
                    form.updateButton()->click();
                    EXPECT_FALSE(form.doneButton()->isHidden());
                    form.doneButton()->click();
                    break;
                case Do::Newer: form.doneButton()->click(); break;
                }
            },
            20);
        form.exec();
        EXPECT_EQ(prompts.texts(), c.messages);
        if (c.what == Do::InUse) {
            EXPECT_EQ(prompts.messages().front().title, "Problem");
            EXPECT_EQ(prompts.messages().front().icon, Icon::Exclamation);
        }
        if (c.what == Do::Locked) {
            EXPECT_EQ(prompts.messages().front().title, "Error");
        }
        EXPECT_EQ(ended, c.ended);
        if (c.lastLine) {
            EXPECT_TRUE(form.textArea()->toPlainText().endsWith(c.lastLine));
        }
        EXPECT_FALSE(form.textArea()->toPlainText().contains("Update Completed"));
        // The second user was not there when the first snapshot was taken, so it leaves before the
        // second one.
        workstation.reset();
        EXPECT_EQ(snapshot(folder.path()), before);
    }
}

TEST_F(FormsTest, StructureFormTellsADatabaseHeldElsewhereFromADamagedOne) {
    struct Case {
        bool damaged;
        QString text;  // the message begins with it
    };
    const Case cases[] = {
        {false, "Cannot Update - the Project is in use by another User"},
        {true, "Cannot Update - the database could not be opened or read\r\n\r\nCannot open the database "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damaged);
        TempFolder folder;
        g.dataLocation = folder.path();
        makeDatabase(folder.path(), QString("1.00"), true);
        const QString container = folder.file(TableStore::containerFileName());
        std::optional<TableStore> other;
        // Declared after the store it is made from, so it is destroyed first.
        std::optional<ExclusiveUse> exclusive;
        if (c.damaged) {
            // Overwrites the container with one repeated byte, so the file exists and can be read
            // but holds no database.
            ASSERT_TRUE(writeAll(container, QByteArray(2048, '\x5a')));
        } else {
            other.emplace(TableStore::open(StoreLocation::dataFolder(folder.path())));
            exclusive.emplace(*other);
            ASSERT_TRUE(exclusive->ok());
        }
        // Read after the damage or the exclusive hold is in place, so the later comparison shows
        // what the update attempt did and not what the setup did.
        const QByteArray bytes = readAll(container);
        prompts.clear();
        ended.clear();

        StructureForm form(g, prompts, QString("1.00"), nullptr, end);
        later([&] { form.updateButton()->click(); }, 20);
        form.exec();
        ASSERT_EQ(prompts.messages().size(), 1u);
        const Shown shown = prompts.messages().front();  // messages() is a copy
        EXPECT_TRUE(shown.text.startsWith(c.text)) << shown.text.toStdString();
        if (c.damaged) {
            EXPECT_TRUE(shown.text.contains("is damaged or is not a database")) << shown.text.toStdString();
            EXPECT_TRUE(shown.text.endsWith("\r\n\r\nNothing has been changed.")) << shown.text.toStdString();
        } else {
            // For a database in use the message must be exactly this sentence, with no reason or
            // file name added.
            EXPECT_EQ(shown.text, c.text);
        }
        EXPECT_EQ(shown.title, "Problem");
        EXPECT_EQ(shown.icon, Icon::Exclamation);
        EXPECT_EQ(ended, QList<int>{1});
        EXPECT_FALSE(form.textArea()->toPlainText().contains("Update Completed"));
        EXPECT_EQ(readAll(container), bytes);
        // A refused update must not leave the lock file behind, or the next build or upgrade could
        // take the folder for busy.
        EXPECT_FALSE(QFileInfo::exists(folder.file("LOCKED.DCT")));
    }
}

// --- the version gate with the real form ---------------------------------------------------

TEST_F(FormsTest, VersionGateThroughTheStructureForm) {
    enum class Press { Update, DoNotUpdate, Done };
    // result is what the gate returns, and after is the version stored once it has returned.
    struct Case {
        const char* stored;
        Press press;
        bool result;
        const char* after;
    };
    // The gate opens only where the update was carried out. Declining it, or having a database
    // newer than the program, gives false and leaves the stored version as it was.
    const Case cases[] = {
        {"1.00", Press::Update, true, "1.01"},
        {"1.00", Press::DoNotUpdate, false, "1.00"},
        {"1.02", Press::Done, false, "1.02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TempFolder folder;
        g.dataLocation = folder.path();
        makeDatabase(folder.path(), QString(c.stored), true);
        later(
            [&] {
                // versionGate() makes the form itself, so the test has no object to hold and picks
                // up the active modal dialog instead.
                auto* form = activeModal<StructureForm>();
                ASSERT_NE(form, nullptr);
                switch (c.press) {
                case Press::Update:
                    // The update is finished when the first click returns, so Done is already on
                    // offer for the second.
                    form->updateButton()->click();
                    form->doneButton()->click();
                    break;
                case Press::DoNotUpdate: form->doNotUpdateButton()->click(); break;
                case Press::Done: form->doneButton()->click(); break;
                }
            },
            20);
        StartupDatabase steps(prompts, {}, end);
        EXPECT_EQ(steps.versionGate(g), c.result);
        EXPECT_EQ(storedVersion(folder.path()), c.after);
        // Even a false result leaves the program running; what happens next is left to the caller
        // of the gate.
        EXPECT_TRUE(ended.isEmpty());
    }
}

}  // namespace
