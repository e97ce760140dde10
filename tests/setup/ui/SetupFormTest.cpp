#include "database/ui/MakeTablesForm.h"
#include "platform/Os.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "setup/OfficeMode.h"
#include "setup/ui/MailServerForm.h"
#include "setup/ui/OnlineUpdateForm.h"
#include "setup/ui/SetupForm.h"
#include "shell/DayCode.h"
#include "shell/ErrorHandlers.h"
#include "shell/Globals.h"
#include "shell/InstallSettings.h"
#include "shell/Startup.h"
#include "shell/ui/AdminGateForm.h"
#include "shell/ui/FormBlocks.h"

#include "common/ui/FormTestSupport.h"
#include "shell/ShellTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tarven;
using tarven::test::readAll;
using tarven::test::writeAll;

namespace {

const QString sep = QDir::separator();

const QString kTable = QStringLiteral(
    "3141592653"
    "2718281828"
    "1414213562"
    "1732050807"
    "0577215664"
    "1618033988"
    "0000000000");

// A program folder with its settings file and key, the installation's settings, a fixed clock.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        setStartupGlobals(g, program.file("Tarven"), QProcessEnvironment());
        settings.keyFile = keys.file("secret.key");
        settings.printers = QStringList{"HP LaserJet 4", "Canon iP100"};
        install.dayCodeTable = kTable;
        install.updateBaseUrl = "http://updates.example.test/tarven/";
    }

    SetupContext context() {
        SetupContext c{.globals = g, .prompts = prompts, .install = install};
        c.os = &os;
        c.settings = settings;
        c.now = [this] { return now; };
        return c;
    }

    QString marker() const { return program.file("HQ.TXT"); }
    QStringList iniLines() const { return QString::fromUtf8(readAll(g.iniFile)).split("\r\n"); }
    bool iniWritten() const { return QFileInfo::exists(g.iniFile); }

    // Answers the next administrator gate with today's code, or quits it.
    void answerGate(bool withCode) {
        test::later([withCode] {
            auto* gate = test::activeModal<AdminGateForm>();
            ASSERT_NE(gate, nullptr);
            if (withCode) {
                gate->passwordBox()->setText(getDayCode(kTable, QDate::currentDate()));
                gate->ok();
            } else {
                gate->quitButton()->click();
            }
        });
    }

    test::TempFolder program;
    test::TempFolder keys;
    Globals g;
    ScriptedPrompts prompts;
    SettingsContext settings;
    InstallSettings install;
    RecordingOs os;
    QDateTime now{QDate(2024, 1, 31), QTime(7, 5, 9)};
};

// Database steps that record what they were asked and, when told to, make a database.
struct RecordedSteps : DatabaseSteps {
    bool agree = false;
    bool gate = true;
    QStringList calls;
    void confirmNewDatabase(Globals& g) override {
        calls << "DATAMAKE " + g.dataLocation;
        g.warning = agree;
    }
    void buildDatabase(Globals& g) override {
        calls << "MAKETABL";
        TableStore::open(g.database(), TableStore::Create::IfMissing);
    }
    bool versionGate(Globals&) override {
        calls << "UPDATE_STRU";
        return gate;
    }
    void mainMenu(Globals&) override {}
};

TEST_F(SetupTest, SwitchingToAFolderWithoutADatabaseOffersToCreateItOrKeepsThePreviousOne) {
    test::TempFolder current, empty;
    { TableStore::open(StoreLocation::dataFolder(current.path()), TableStore::Create::IfMissing); }
    struct Case {
        const char* what;
        bool agree;
        bool gate;
        bool switched;
        QStringList calls;
    };
    const Case cases[] = {
        {"declined", false, true, false, {"DATAMAKE " + empty.path()}},
        {"created", true, true, true, {"DATAMAKE " + empty.path(), "MAKETABL", "UPDATE_STRU"}},
        {"upgrade declined", true, false, false, {"DATAMAKE " + empty.path(), "MAKETABL", "UPDATE_STRU"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(empty.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(empty.path()));
        g.dataLocation = current.path();
        prompts.clear();
        RecordedSteps steps;
        steps.agree = c.agree;
        steps.gate = c.gate;
        SetupContext sc = context();
        sc.database = &steps;
        sc.dataLocationForm = [&](Globals& gl, Prompts&, QWidget*) { gl.dataLocation = empty.path(); };
        SetupForm form(sc);
        form.button("Location of Database")->click();

        EXPECT_EQ(steps.calls, c.calls);
        if (c.switched) {
            EXPECT_EQ(g.dataLocation, empty.path());
            EXPECT_TRUE(prompts.messages().empty());
        } else {
            EXPECT_EQ(g.dataLocation, current.path());
            ASSERT_EQ(prompts.messages().size(), 1u);
            EXPECT_EQ(prompts.messages()[0].text, noDatabaseThereMessage(empty.path(), current.path()));
            EXPECT_EQ(prompts.messages()[0].title, "Data Location");
        }
        EXPECT_EQ(iniLines().value(0), g.dataLocation);  // the settings file names the folder in force
    }

    // A folder that holds a database is taken without a question; the same folder again, too.
    for (const QString& folder : {current.path(), current.path()}) {
        RecordedSteps steps;
        SetupContext sc = context();
        sc.database = &steps;
        sc.dataLocationForm = [&](Globals& gl, Prompts&, QWidget*) { gl.dataLocation = folder; };
        EXPECT_TRUE(changeDataLocation(sc, nullptr));
        EXPECT_TRUE(steps.calls.isEmpty());
        EXPECT_EQ(g.dataLocation, folder);
    }
}

}  // namespace

TEST_F(SetupTest, MenusListTheirButtonsWithAccessKeys) {
    EXPECT_EQ(setupCaptions(), (QStringList{"Location of Database", "System Updates", "Mail Server Details",
                                            "Pack and Reindex", "Select Printer", "Set Office Mode On/Off",
                                            "Location to Import/Export Surveys to/from"}));
    EXPECT_EQ(systemUpdatesCaptions(),
              (QStringList{"Location to Check for Updates", "Check On-line for Updates",
                           "Show Modification History"}));
    for (bool office : {false, true}) {
        g.hqMode = office;
        SetupForm setup(context());
        SystemUpdatesForm updates(context());
        EXPECT_EQ(setup.windowTitle(), "Set-Up and Updates");
        EXPECT_EQ(updates.windowTitle(), "System Updates");
        for (const QString& c : setupCaptions()) {
            ASSERT_NE(setup.button(c), nullptr) << c.toStdString();
            EXPECT_TRUE(setup.button(c)->isEnabled());
            EXPECT_FALSE(setup.button(c)->autoDefault());
        }
        for (const QString& c : systemUpdatesCaptions()) ASSERT_NE(updates.button(c), nullptr);
        EXPECT_EQ(setup.button("Mail Server Details")->text(), "&Mail Server Details");
        EXPECT_EQ(setup.button("Select Printer")->text(), "Select &Printer");
        EXPECT_EQ(updates.button("Location to Check for Updates")->text(), "Location to Check for &Updates");
        EXPECT_EQ(setup.quitButton()->shortcut(), QKeySequence(Qt::Key_Escape));
        EXPECT_EQ(updates.quitButton()->shortcut(), QKeySequence(Qt::Key_Escape));
    }
}

// On, off and on again in one run, through the menu's button and the real gate: no file after
// the switch-off, and the file of the last switch-on at the end, replacing one whose name
// differs only in letter case.
TEST_F(SetupTest, OfficeModeOnOffOn) {
    test::ModalWatchdog watchdog;
    SetupForm form(context());
    QPushButton* button = form.button("Set Office Mode On/Off");
    ASSERT_NE(button, nullptr);
    g.hqMode = false;

    answerGate(true);
    button->click();
    EXPECT_TRUE(g.hqMode);
    EXPECT_EQ(readAll(marker()), "2024013107:05:09");

    answerGate(true);
    button->click();
    EXPECT_FALSE(g.hqMode);
    EXPECT_FALSE(QFileInfo::exists(marker()));

#ifndef Q_OS_WIN
    ASSERT_TRUE(writeAll(program.file("hq.txt"), "older"));  // left by hand, in small letters
#endif
    now = QDateTime(QDate(2024, 2, 1), QTime(18, 30, 0));
    answerGate(true);
    button->click();
    EXPECT_TRUE(g.hqMode);
    const QStringList files = QDir(program.path()).entryList({"*.txt", "*.TXT"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(",").toStdString();
    EXPECT_EQ(readAll(program.file(files[0])), "2024020118:30:00");
    EXPECT_EQ(button->text(), "Set Office Mode On/Off");
    EXPECT_TRUE(prompts.messages().empty());  // no message confirms a switch

#ifndef Q_OS_WIN
    // Switching off removes every file of the name.
    ASSERT_TRUE(writeAll(program.file("Hq.Txt"), "x"));
    answerGate(true);
    button->click();
    EXPECT_FALSE(g.hqMode);
    EXPECT_TRUE(QDir(program.path()).entryList({"*.txt", "*.TXT"}, QDir::Files).isEmpty());
#endif
}

// A quit gate, also after a wrong code, leaves the mode and the marker as they were.
TEST_F(SetupTest, GateQuitLeavesTheMarkerAlone) {
    test::ModalWatchdog watchdog;
    for (bool present : {false, true}) {
        prompts.clear();
        g.hqMode = present;
        if (present) ASSERT_TRUE(writeAll(marker(), "2020010100:00:00"));
        else QFile::remove(marker());

        answerGate(false);
        EXPECT_FALSE(toggleOfficeMode(context(), nullptr));

        test::later([] {
            auto* gate = test::activeModal<AdminGateForm>();
            ASSERT_NE(gate, nullptr);
            gate->passwordBox()->setText("12345");
            gate->ok();  // refused; the gate stays
            test::later([gate] { gate->quitButton()->click(); });
        });
        EXPECT_FALSE(toggleOfficeMode(context(), nullptr));

        EXPECT_EQ(g.hqMode, present);
        EXPECT_EQ(QFileInfo::exists(marker()), present);
        if (present) {
            EXPECT_EQ(readAll(marker()), "2020010100:00:00");
        }
        EXPECT_EQ(prompts.texts(), QStringList{"Correct Password not entered"});
    }
}

// A program folder the marker cannot be written into: the fatal error path, mode unchanged.
TEST_F(SetupTest, MarkerWriteFailureIsFatal) {
    ASSERT_TRUE(writeAll(program.file("afile"), "x"));
    g.whereAmI = program.file("afile") + sep;  // a file: nothing can be written under it
    g.hqMode = false;
    SetupContext c = context();
    c.adminGate = [](QWidget*) { return true; };
    EXPECT_THROW(toggleOfficeMode(c, nullptr), RunTimeError);
    EXPECT_FALSE(g.hqMode);
}

TEST_F(SetupTest, SelectPrinter) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<QString> dialog;  // what the printer dialog returns
        QString expected;               // PRINTERNAME afterwards
        bool written;
    };
    const Case cases[] = {
        {"Yes after a named printer", Answer::Yes, std::nullopt, "DEFAULT", true},
        {"No, a printer chosen", Answer::No, QString("Canon iP100"), "Canon iP100", true},
        {"No, dialog cancelled", Answer::No, std::nullopt, "HP LaserJet 4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(g.iniFile);
        prompts.clear();
        prompts.answer(c.answer);
        g.printerName = "HP LaserJet 4";
        bool dialogOpened = false;
        SetupContext sc = context();
        sc.choosePrinter = [&](QWidget*) {
            dialogOpened = true;
            return c.dialog;
        };
        SetupForm form(sc);
        form.button("Select Printer")->click();

        ASSERT_EQ(prompts.messages().size(), 1u);
        const Shown q = prompts.messages()[0];
        EXPECT_EQ(q.text, "Do you want to select the 'Windows DEFAULT' Printer");
        EXPECT_EQ(q.title, "Select Default");
        EXPECT_EQ(q.icon, Icon::Exclamation);
        EXPECT_EQ(q.buttons, Buttons::YesNo);
        EXPECT_EQ(dialogOpened, c.answer == Answer::No);
        EXPECT_EQ(g.printerName, c.expected);
        ASSERT_EQ(iniWritten(), c.written);
        if (c.written) {
            EXPECT_EQ(iniLines().value(8), c.expected);
        }
    }
}

// The change-log page opens in the browser, and the sub-menu stays open until its Quit.
TEST_F(SetupTest, ModificationHistoryOpensThePageAndTheSubMenuStays) {
    test::ModalWatchdog watchdog;
    SetupForm form(context());
    bool checked = false;
    test::later([&] {
        auto* updates = test::activeModal<SystemUpdatesForm>();
        ASSERT_NE(updates, nullptr);
        updates->button("Show Modification History")->click();
        test::later([&, updates] {
            EXPECT_EQ(test::activeModal<SystemUpdatesForm>(), updates);
            EXPECT_TRUE(updates->isVisible());
            checked = true;
            updates->quitButton()->click();
        });
    });
    form.button("System Updates")->click();
    EXPECT_TRUE(checked);
    ASSERT_EQ(os.calls().size(), 1u);
    EXPECT_EQ(os.calls()[0].kind, RecordingOs::Call::Kind::OpenUrl);
    EXPECT_EQ(os.calls()[0].target, "http://updates.example.test/tarven/TarvenModLog.html");
    EXPECT_TRUE(prompts.messages().empty());

    install.updateBaseUrl.clear();  // an installation without the address: said plainly
    showModificationHistory(context(), nullptr);
    EXPECT_EQ(os.calls().size(), 1u);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.last()->title, "Problem");
}

// The folder buttons rewrite the settings file after their forms, "Location of Database" only
// when a data folder is set afterwards.
TEST_F(SetupTest, FolderButtonsRewriteTheSettingsFile) {
    struct Case {
        const char* caption;
        bool subMenu;
        std::function<void(Globals&)> form;
        int line;  // settings-file line to look at (1-based); 0: the file stays unwritten
        QString expected;
    };
    const QString in = program.path() + "IN" + sep, out = program.path() + "OUT" + sep;
    test::TempFolder data;  // a data folder holding a database
    { TableStore::open(StoreLocation::dataFolder(data.path()), TableStore::Create::IfMissing); }
    const Case cases[] = {
        {"Location of Database", false, [&](Globals& gl) { gl.dataLocation = data.path(); }, 1, data.path()},
        {"Location of Database", false, [](Globals& gl) { gl.dataLocation.clear(); }, 0, {}},
        {"Location to Import/Export Surveys to/from", false,
         [&](Globals& gl) {
             gl.newSurveyDir = in;
             gl.sendSurveyDir = out;
         },
         10, in},
        {"Location to Check for Updates", true, [](Globals&) {}, 2, ""},  // unchanged, still written
        {"Location to Check for Updates", true, [&](Globals& gl) { gl.updateFolder = out; }, 2, out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QFile::remove(g.iniFile);
        g.dataLocation = "";
        int opened = 0;
        const FolderFormRunner runner = [&](Globals& gl, Prompts&, QWidget*) {
            ++opened;
            c.form(gl);
        };
        SetupContext sc = context();
        sc.dataLocationForm = sc.exportFoldersForm = sc.updateFolderForm = runner;
        if (c.subMenu) {
            SystemUpdatesForm form(sc);
            form.button(c.caption)->click();
        } else {
            SetupForm form(sc);
            form.button(c.caption)->click();
        }
        EXPECT_EQ(opened, 1);
        ASSERT_EQ(iniWritten(), c.line != 0);
        if (c.line) {
            EXPECT_EQ(iniLines().size(), 11);
            EXPECT_EQ(iniLines().value(c.line - 1), c.expected);
        }
        if (c.line == 10) {
            EXPECT_EQ(iniLines().value(10), out);
        }
    }
}

// The forms of other parts open over the menu.
TEST_F(SetupTest, OtherFormsOpenThroughTheirSeams) {
    std::vector<std::pair<QString, QWidget*>> opened;
    SetupContext sc = context();
    sc.mailServer = [&](QWidget* p) { opened.emplace_back("MAILLOC", p); };
    sc.packAndReindex = [&](QWidget* p) { opened.emplace_back("MAKETABL", p); };
    sc.onlineUpdate = [&](QWidget* p) { opened.emplace_back("ONLINEUPDATE", p); };
    SetupForm setup(sc);
    SystemUpdatesForm updates(sc);
    setup.button("Mail Server Details")->click();
    setup.button("Pack and Reindex")->click();
    updates.button("Check On-line for Updates")->click();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], std::make_pair(QString("MAILLOC"), static_cast<QWidget*>(&setup)));
    EXPECT_EQ(opened[1], std::make_pair(QString("MAKETABL"), static_cast<QWidget*>(&setup)));
    EXPECT_EQ(opened[2], std::make_pair(QString("ONLINEUPDATE"), static_cast<QWidget*>(&updates)));
    EXPECT_TRUE(prompts.messages().empty());

    // Without stand-ins the real forms open, modal over the menu; MAKETABL waits for "Do It!".
    test::ModalWatchdog watchdog;
    SetupForm real(context());
    SystemUpdatesForm realUpdates(context());
    QStringList seen;
    const auto closeWhenUp = [&seen]<class Form>(Form*, QWidget* over) {
        test::later([&seen, over] {
            auto* form = test::activeModal<Form>();
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->parentWidget(), over);
            seen << form->metaObject()->className();
            if constexpr (std::is_same_v<Form, MakeTablesForm>) {
                EXPECT_FALSE(form->doItNow());
            }
            form->reject();
        });
    };
    closeWhenUp(static_cast<MailServerForm*>(nullptr), &real);
    real.button("Mail Server Details")->click();
    closeWhenUp(static_cast<MakeTablesForm*>(nullptr), &real);
    real.button("Pack and Reindex")->click();
    closeWhenUp(static_cast<OnlineUpdateForm*>(nullptr), &realUpdates);
    realUpdates.button("Check On-line for Updates")->click();
    EXPECT_EQ(seen,
              (QStringList{"tarven::MailServerForm", "tarven::MakeTablesForm", "tarven::OnlineUpdateForm"}));
    EXPECT_TRUE(prompts.messages().empty());
}
