/*
 * Drives the main menu and its Other Utilities sub-menu as real forms, with a database and work
 * store in folders of their own and scripted answers in place of message boxes. A test sets the
 * mode, the records and the queued answers first, then presses a button and checks what was asked,
 * what opened and what the work tables hold. Opening a real screen blocks the click until that
 * screen closes, so such tests queue a callback with later() beforehand; it inspects the open
 * screen and closes it. Other tests pass lambdas as the screens, which run inside the click and
 * see the work tables as the menu prepared them.
 */
#include "app/MainMenuForm.h"
#include "app/OtherUtilitiesForm.h"
#include "app/StartupDatabase.h"
#include "platform/Prompts.h"
#include "registers/ui/AssetsForm.h"
#include "registers/ui/RegisterFormSupport.h"
#include "shell/DayCode.h"
#include "shell/Globals.h"
#include "shell/InstallSettings.h"
#include "shell/ui/FormBlocks.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace tarven {
namespace {

// The main menu while runMainMenu waits on it (it is shown without blocking the main window).
MainMenuForm* shownMainMenu() {
    // Searches the top-level widgets because the menu is not modal, so
    // QApplication::activeModalWidget() would not find it. Hidden menus are skipped, and the
    // result is null when none is showing, which callers must check before using it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<MainMenuForm*>(w); menu && menu->isVisible()) return menu;
    return nullptr;
}

using namespace tarven::test;
// --- the main menu's texts ---------------------------------------------------------------------

TEST(MainMenuTexts, CaptionNamesTheKeyOnlyWhenThereIsOne) {
    struct Case {
        QString multiKey;
        QString caption;
    };
    // A multi-key of blanks counts as none: "   " gives plain "Tarven", while "K77-A" gives
    // "Tarven ID :K77-A".
    for (const Case& c :
         std::vector<Case>{{"", "Tarven"}, {"   ", "Tarven"}, {"K77-A", "Tarven ID :K77-A"}}) {
        Globals g;
        g.multiKey = c.multiKey;
        EXPECT_EQ(mainMenuCaption(g), c.caption) << c.multiKey.toStdString();
    }
}

TEST(MainMenuTexts, VersionLineAndNarratives) {
    Globals g;
    g.dataLocation = "/srv/data/";
    EXPECT_EQ(mainMenuVersionLine(g), "1.01       B Tarven Data: /srv/data/");
    EXPECT_EQ(surveysNarrative("Tarven"),
              "To review surveys and inspections, click on the 'Surveys and Inspections' button.\r\n\r\n"
              "This will allow you to browse existing surveys and inspections, print reports and package up "
              "surveys for sending to and from the office.\r\n\r\n"
              "When Tarven is in 'Office Mode' this will also allow you add new surveys and receive them "
              "from remote users.");
    // The asset description is put into title case on its way into the text, small words included:
    // "and the like" becomes "And The Like".
    EXPECT_EQ(assetsNarrative("Tarven", "Traps and the like - but you need to set some up!"),
              "To review assets, like Traps And The Like - But You Need To Set Some Up! etc., click on the "
              "'Review Assets' button.\r\n\r\n"
              "This will allow you to browse existing assets and follow their history.\r\n\r\n"
              "When Tarven is in 'Office Mode' this will also allow you add new items, modify the details of "
              "existing ones and print barcode labels.");
}

// --- the menus as forms ---------------------------------------------------------------------------

// A program folder, a data folder with a database and a temporary folder, and the globals on them.
struct MenuFixture {
    // The members below are built before this body runs, so the folders' paths exist when they are
    // copied into the globals. Office mode is the default; a test wanting a technician's menu must
    // change hqMode before it builds the form.
    MenuFixture() {
        g.whereAmI = program.path();
        g.dataLocation = db.dataPath();
        g.tempDir = db.tempPath();
        g.hqMode = true;
    }
    // This helper and the two below open the work store for the one call and let it go on return,
    // so a test holds no store of its own while the menu or a screen replaces a table.
    bool workTableExists(const QString& name) const {
        TableStore work = TableStore::openWorkStore(g.tempDir);
        return work.hasTable(name);
    }
    // Counts deleted records too, so 0 means the table holds nothing whatever, not merely nothing
    // live. The table must exist already.
    qint64 workRows(const QString& name) const {
        TableStore work = TableStore::openWorkStore(g.tempDir);
        return work.table(name).count(Visibility::All);
    }
    // Appends one blank record, enough to tell a table that was left alone (1 row) from one that
    // was replaced (0 rows).
    void leaveRowIn(const QString& name) {
        TableStore work = TableStore::openWorkStore(g.tempDir);
        Table t = work.table(name);
        t.append(emptyRecord(t.layout()));
    }

    TempFolder program;
    DataFolder db;
    Globals g;
    ScriptedPrompts prompts;
};

TEST(MainMenu, OfficeModeOffersOtherUtilitiesWithTheFocusAndATechnicianDoesNot) {
    for (bool office : {true, false}) {
        SCOPED_TRACE(office);
        MenuFixture f;
        // The mode and the multi-key are set before the form is built, so the form finds them in
        // place when it works out its buttons and captions.
        f.g.hqMode = office;
        f.g.multiKey = "K1";
        QMainWindow window;
        window.show();
        MainMenuForm menu(
            f.g, f.prompts, {}, [] { return QString("fly killers"); }, &window);
        menu.show();
        // Lets the pending show and focus events be delivered; without this the focus check below
        // could run too early.
        QApplication::processEvents();
        EXPECT_EQ(menu.windowTitle(), "Main Menu");
        // The menu also captions the main window it was given as parent, with the same text as its
        // own big label.
        EXPECT_EQ(window.windowTitle(), "Tarven ID :K1");
        EXPECT_EQ(menu.bigLabel()->text(), "Tarven ID :K1");
        EXPECT_EQ(menu.otherUtilitiesButton()->isVisible(), office);
        if (office) {
            EXPECT_TRUE(menu.otherUtilitiesButton()->hasFocus());
        }
        EXPECT_TRUE(menu.messageBox()->isReadOnly());
        EXPECT_TRUE(menu.assetsText()->toPlainText().startsWith("To review assets, like Fly Killers etc."));
        // Opening the menu makes the data folder the current directory of the whole process. Both
        // paths are cleaned first so that a trailing slash makes no difference.
        EXPECT_EQ(QDir::cleanPath(QDir::currentPath()), QDir::cleanPath(f.g.dataLocation));
        // With no close button in the title bar, leaving goes through Quit or Escape, which both
        // ask first.
        EXPECT_FALSE(menu.windowFlags() & Qt::WindowCloseButtonHint);
        menu.close();
    }
}

TEST(MainMenu, QuitAsksAndOnlyYesEndsTheMenu) {
    MenuFixture f;
    MainMenuForm menu(f.g, f.prompts, {}, {});
    menu.show();
    // Answers are queued before the key or click that raises the question, since the prompt is
    // answered during that call.
    f.prompts.answer(Answer::No);
    QTest::keyClick(&menu, Qt::Key_Escape);
    ASSERT_EQ(f.prompts.messages().size(), 1u);
    // Taken as a copy, so the second question asked further down cannot disturb it.
    const Shown asked = f.prompts.messages()[0];
    EXPECT_EQ(asked.text, "Quit System");
    EXPECT_EQ(asked.title, "Are You Sure");
    EXPECT_EQ(asked.icon, Icon::Exclamation);
    EXPECT_EQ(asked.buttons, Buttons::YesNo);
    EXPECT_TRUE(menu.isVisible());

    f.prompts.answer(Answer::Yes);
    menu.quitButton()->click();
    EXPECT_FALSE(menu.isVisible());
    // Two attempts, two questions: a refused Quit is not remembered, and a confirmed one asks only
    // once.
    EXPECT_EQ(f.prompts.messages().size(), 2u);
}

TEST(MainMenu, RunMainMenuReturnsOnceQuitIsConfirmed) {
    ModalWatchdog watchdog;
    MenuFixture f;
    f.prompts.answers({Answer::No, Answer::Yes});
    bool pressedTwice = false;
    // Queued before runMainMenu, which does not return until the menu has closed. The callback
    // runs while it waits.
    later([&] {
        auto* menu = shownMainMenu();
        // A failed ASSERT inside a lambda leaves only the lambda, not the test. The flag
        // pressedTwice, checked after runMainMenu returns, shows that the callback ran to its end.
        ASSERT_NE(menu, nullptr);
        menu->quitButton()->click();
        EXPECT_TRUE(menu->isVisible());
        menu->quitButton()->click();
        pressedTwice = true;
    });
    runMainMenu(f.g, f.prompts, {}, {});
    EXPECT_TRUE(pressedTwice);
    EXPECT_EQ(f.prompts.texts(), (QStringList{"Quit System", "Quit System"}));
}

TEST(MainMenu, StartUpsLastStepOpensTheMenuOverTheMainWindowUntilQuitIsConfirmed) {
    ModalWatchdog watchdog;
    MenuFixture f;
    {
        // The inner block closes the data store before the menu opens the same database.
        TableStore data = f.db.open();
        put(data, "TARTYPE", {{"CODE", "A"}, {"DESCRIP", "BAIT BOXES"}});
    }
    QMainWindow window;
    window.show();
    // Must come before steps.mainMenu: the hook reads the prompts' parent when it is called, and
    // that parent becomes the menu's.
    f.prompts.setParent(&window);
    // The hook start-up is given: the main menu over the prompts' parent, the main window.
    StartupDatabase steps(f.prompts, [&f](Globals& g) { runMainMenu(g, f.prompts, f.prompts.parent()); });
    f.prompts.answer(Answer::Yes);
    QString opened, narrative;
    later([&] {
        auto* menu = shownMainMenu();
        ASSERT_NE(menu, nullptr);
        // It waits like a modal form, yet leaves the main window open to the window manager.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_FALSE(menu->isModal());
        opened = menu->objectName();
        narrative = menu->assetsText()->toPlainText();
        EXPECT_EQ(menu->parentWidget(), &window);
        menu->quitButton()->click();
    });
    steps.mainMenu(f.g);
    EXPECT_EQ(opened, "MENUMAIN");
    // No description is passed in here, so the text comes from the asset type record: "BAIT BOXES"
    // is shown as "Bait Boxes".
    EXPECT_TRUE(narrative.startsWith("To review assets, like Bait Boxes etc."));
    EXPECT_EQ(window.windowTitle(), "Tarven");
    EXPECT_EQ(f.prompts.texts(), QStringList{"Quit System"});
}

// The menu's own way through both inspection screens on one database, the real screens: the
// surveys screen lists its survey's inspections; the asset register opened after it (the
// surveys screen having filled nothing on closing) shows the first asset's history, TMPINSP
// holding exactly that asset's live records from TARINSP, every field, whatever survey they
// belong to.
TEST(MainMenu, TheAssetRegisterAfterTheSurveysScreenHoldsItsAssetsOwnHistory) {
    ModalWatchdog watchdog;
    MenuFixture f;
    {
        TableStore data = f.db.open();
        put(data, "TARIV", {{"CODE", "00000001"}});
        put(data, "TARIV", {{"CODE", "00000002"}});
        put(data, "TARSURV", {{"CODE", "00000001"}});
        const QDate day(2024, 3, 1);
        // Three inspections of the other asset in the same survey. They belong in the survey's
        // list but not in asset 00000001's history, so they would show up if the register were
        // left with the survey's records.
        for (int i = 0; i < 3; ++i)
            put(data, "TARINSP",
                {{"SURVEY", "00000001"}, {"ASSET", "00000002"}, {"EVENTDT", day.addDays(i)}});
        put(data, "TARINSP",
            {{"SURVEY", "00000001"}, {"ASSET", "00000001"}, {"EVENTDT", day}, {"COMMENTS", "this survey"}});
        // Same asset, another survey, 40 days earlier: it belongs in the asset's history but not
        // in the list of survey 00000001. No TARSURV record exists for survey 00000009.
        put(data, "TARINSP",
            {{"SURVEY", "00000009"},
             {"ASSET", "00000001"},
             {"EVENTDT", day.addDays(-40)},
             {"COMMENTS", "before"}});
        // Matches both the survey and the asset but is deleted, so neither screen may count it.
        const qint64 gone = put(data, "TARINSP", {{"SURVEY", "00000001"}, {"ASSET", "00000001"}});
        data.table("TARINSP").markDeleted(gone);
    }
    // Turns each record into one line of its field values joined by '|', then sorts the lines. Two
    // tables then compare equal when they hold the same records, whatever order they were stored
    // or scanned in. Returning true keeps the scan going.
    const auto records = [](const Table& t, const ScanOptions& o) {
        QStringList out;
        t.scan(o, [&](const Row& r) {
            QStringList values;
            for (const QVariant& v : r.values) values << v.toString();
            out << values.join('|');
            return true;
        });
        out.sort();
        return out;
    };
    MainMenuForm menu(f.g, f.prompts, builtScreens(f.g, f.prompts), [] { return QString(); });
    menu.show();
    // Starts at -1 so that a list that was never found differs from one found empty.
    int listed = -1;
    later([&] {
        QWidget* screen = QApplication::activeModalWidget();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->objectName(), "SURVEYS");
        if (auto* list = screen->findChild<QTableView*>("INSPECTIONSGRID"))
            listed = list->model()->rowCount();
        QTest::keyClick(screen, Qt::Key_Escape);
    });
    menu.surveysButton()->click();
    // Three inspections of asset 00000002 and one of 00000001 in this survey; the deleted record
    // and the one of survey 00000009 are left out.
    EXPECT_EQ(listed, 4);

    QStringList held, lines;
    later([&] {
        auto* assets = qobject_cast<AssetsForm*>(QApplication::activeModalWidget());
        ASSERT_NE(assets, nullptr);
        EXPECT_EQ(assets->historyHeader(), "Inspections for 00000001");
        lines = assets->historyLines();
        // TMPINSP is read while the register is still open, so the records compared below are
        // those the screen is working with.
        TableStore work = TableStore::openWorkStore(f.g.tempDir);
        held = records(work.table("TMPINSP"), {});
        QTest::keyClick(assets, Qt::Key_Escape);
    });
    menu.assetsButton()->click();
    TableStore data = f.db.open();
    const Table insp = data.table("TARINSP");
    // The expected records are read straight from TARINSP: the live ones in the key range of asset
    // 00000001 on index TARINSP3.
    EXPECT_EQ(held,
              records(insp, {"TARINSP3", Visibility::Live, insp.makeKey("TARINSP3", {"00000001"}), true}));
    // The two are "this survey" and "before". Without this count, two empty lists would also
    // compare equal.
    EXPECT_EQ(held.size(), 2);
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(f.prompts.texts().isEmpty());
    menu.close();
}

TEST(MainMenu, BothInspectionButtonsReplaceTheWorkTableBeforeTheScreenAndRefreshAfter) {
    MenuFixture f;
    int lookups = 0;
    QStringList opened;
    MenuScreens screens;
    screens.surveys = [&](QWidget*) {
        // The table must exist and be empty by the time the screen opens, so the menu prepares it
        // before calling the screen.
        EXPECT_EQ(f.workRows("TMPINSP"), 0);
        opened << "SURVEYS";
        f.leaveRowIn("TMPINSP");
    };
    screens.assets = [&](QWidget*) {
        EXPECT_EQ(f.workRows("TMPINSP"), 0);
        opened << "ASSETS";
        f.leaveRowIn("TMPINSP");
    };
    MainMenuForm menu(f.g, f.prompts, screens, [&] {
        ++lookups;
        return QString("traps");
    });
    menu.show();
    // Taken after the menu is shown, so lookups made while opening are not counted. Each return
    // from a screen then adds exactly one: two screens, before + 2.
    const int before = lookups;
    // Text left in the message box must be gone once the screens have been visited.
    menu.messageBox()->setText("left over");
    menu.surveysButton()->click();
    EXPECT_EQ(f.workRows("TMPINSP"), 1);  // returning leaves the screen's content
    menu.assetsButton()->click();
    EXPECT_EQ(opened, (QStringList{"SURVEYS", "ASSETS"}));
    EXPECT_EQ(lookups, before + 2);
    EXPECT_TRUE(menu.messageBox()->text().isEmpty());
    EXPECT_TRUE(f.prompts.texts().isEmpty());
    menu.close();
}

TEST(MainMenu, AScreenNotBuiltYetSaysSoAndPreparesNothing) {
    MenuFixture f;
    // An empty MenuScreens leaves every screen unset, and the menu then shows a message with only
    // an OK button instead of opening anything.
    MainMenuForm menu(f.g, f.prompts, {}, {});
    menu.show();
    struct Case {
        QPushButton* button;
        QString caption;
    };
    for (const Case& c : std::vector<Case>{{menu.surveysButton(), "Surveys and Inspections"},
                                           {menu.assetsButton(), "Review Assets"},
                                           {menu.setUpButton(), "Set-Up and Updates"}}) {
        // Cleared for each button, so last() cannot return the message of the button before.
        f.prompts.clear();
        c.button->click();
        ASSERT_NE(f.prompts.last(), nullptr);
        EXPECT_EQ(f.prompts.last()->text, screenNotAvailableText(c.caption));
        EXPECT_EQ(f.prompts.last()->buttons, Buttons::Ok);
    }
    // The availability check comes before the preparation: a press that opens nothing must not
    // create the work table.
    EXPECT_FALSE(f.workTableExists("TMPINSP"));
    menu.close();
}

// Each of the menu's buttons has its access key, as Set-Up's have: Alt and the letter presses it.
TEST(MainMenu, EachButtonHasItsAccessKey) {
    MenuFixture f;
    MainMenuForm menu(f.g, f.prompts, {}, {});
    menu.show();
    // Access keys are shortcuts and reach only the active window, so the test waits up to two
    // seconds for the menu to become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menu, 2000));
    const struct {
        QPushButton* button;
        Qt::Key key;
        const char* caption;
    } cases[] = {{menu.surveysButton(), Qt::Key_S, "Surveys and Inspections"},
                 {menu.assetsButton(), Qt::Key_A, "Review Assets"},
                 {menu.setUpButton(), Qt::Key_U, "Set-Up and Updates"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // The letter is taken from the ampersand in the button's text, so changing a caption can
        // change its access key.
        EXPECT_EQ(QKeySequence::mnemonic(c.button->text()), QKeySequence(Qt::ALT | c.key));
        f.prompts.clear();
        QTest::keyClick(&menu, c.key, Qt::AltModifier);
        // (An access key presses its button as a click shown on the screen: it lands a moment later.)
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.prompts.last() != nullptr; }, 2000));
        ASSERT_NE(f.prompts.last(), nullptr);
        EXPECT_EQ(f.prompts.last()->text, screenNotAvailableText(c.caption));
    }
    // Only the key's presence is checked here, since pressing this button would open the modal
    // sub-menu. The button is shown because the fixture is in office mode.
    EXPECT_EQ(QKeySequence::mnemonic(menu.otherUtilitiesButton()->text()), QKeySequence(Qt::ALT | Qt::Key_O));
    menu.close();
}

TEST(MainMenu, OtherUtilitiesOpensOverTheMenuAndReturnsToIt) {
    ModalWatchdog watchdog;
    MenuFixture f;
    QStringList seen;
    later([&] {
        auto* other = activeModal<OtherUtilitiesForm>();
        ASSERT_NE(other, nullptr);
        seen << other->windowTitle();
        // A caption without a button is added to the same list as the title, so the single
        // comparison below fails and names what is missing.
        for (const QString& caption : otherUtilitiesCaptions())
            if (!other->button(caption)) seen << "missing " + caption;
        QTest::keyClick(other, Qt::Key_Escape);
    });
    MainMenuForm menu(f.g, f.prompts, {}, {});
    menu.show();
    menu.otherUtilitiesButton()->click();
    EXPECT_EQ(seen, QStringList{"Other Utilities"});
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(f.prompts.texts().isEmpty());  // Escape closed the sub-menu without a question
    menu.close();
}

// --- the other-utilities menu --------------------------------------------------------------------

TEST(OtherUtilities, ButtonsInOrderAndTheOnesNotBuiltSaySo) {
    MenuFixture f;
    int afterScreen = 0;
    OtherUtilitiesForm menu(f.g, f.prompts, {}, [&] { ++afterScreen; });
    EXPECT_EQ(menu.windowTitle(), "Other Utilities");
    EXPECT_FALSE(menu.windowFlags() & Qt::WindowCloseButtonHint);
    QStringList order;
    // The children come back in the order they were added to the form, which is compared with the
    // caption list. Buttons with other texts, such as Quit, are passed over.
    for (QPushButton* b : menu.findChildren<QPushButton*>())
        if (otherUtilitiesCaptions().contains(b->text())) order << b->text();
    EXPECT_EQ(order, otherUtilitiesCaptions());

    // These nine captions open screens, and none is set here, so each must answer with its own
    // message, titled with its caption.
    for (const QString& caption : otherUtilitiesCaptions().mid(0, 9)) {
        SCOPED_TRACE(caption.toStdString());
        f.prompts.clear();
        menu.button(caption)->click();
        ASSERT_EQ(f.prompts.messages().size(), 1u);
        EXPECT_EQ(f.prompts.last()->text, screenNotAvailableText(caption));
        EXPECT_EQ(f.prompts.last()->title, caption);
    }
    // The callback belongs to the return from a screen that really opened, so nine presses that
    // opened none leave it at 0. The work tables are likewise not made.
    EXPECT_EQ(afterScreen, 0);
    EXPECT_FALSE(f.workTableExists("TMPLOC"));
    EXPECT_FALSE(f.workTableExists("TMPSITE"));
}

TEST(OtherUtilities, ContractsNeedACustomerAndOfferToSetOneUp) {
    // One path through the Contracts button: what exists at the start, the answer given, what the
    // customers screen does, and then whether contracts opens and how many questions were asked.
    struct Case {
        const char* name;
        bool customerAtStart;
        Answer answer;
        bool customersAddsOne;
        bool contractsOpen;
        int questions;
    };
    // The customers are looked for again after the customers screen closes. In the third case one
    // was added and contracts opens; in the fourth none was, so contracts stays shut and the
    // question is not repeated.
    const std::vector<Case> cases = {
        {"customer exists", true, Answer::No, false, true, 0},
        {"none, answer No", false, Answer::No, false, false, 1},
        {"none, Yes, one added", false, Answer::Yes, true, true, 1},
        {"none, Yes, none added", false, Answer::Yes, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture f;
        {
            TableStore data = f.db.open();
            const qint64 gone = put(data, "TARCUST", {{"CODE", "00000001"}, {"DESCRIP", "GONE LTD"}});
            data.table("TARCUST").markDeleted(gone);  // a deleted customer does not count
            if (c.customerAtStart) put(data, "TARCUST", {{"CODE", "00000002"}, {"DESCRIP", "ACME"}});
        }
        // Queued in the first case too, where no question comes and the answer goes unused.
        f.prompts.answer(c.answer);
        QStringList opened;
        MenuScreens screens;
        // Acts as the user in the customers screen, storing a record through a store of its own
        // that is closed before the menu looks again.
        screens.customers = [&](QWidget*) {
            opened << "CUSTOMERS";
            if (c.customersAddsOne) {
                TableStore data = f.db.open();
                put(data, "TARCUST", {{"CODE", "00000003"}, {"DESCRIP", "NEW"}});
            }
        };
        screens.contracts = [&](QWidget*) {
            EXPECT_TRUE(f.workTableExists("TMPLOC"));
            opened << "CONTRACTS";
        };
        OtherUtilitiesForm menu(f.g, f.prompts, screens);
        menu.button("Contracts (and Sites / Properties)")->click();
        ASSERT_EQ(int(f.prompts.messages().size()), c.questions);
        if (c.questions) {
            const Shown q = f.prompts.messages()[0];
            EXPECT_EQ(q.text, "There are no customers defined, do you want to set some up now?");
            EXPECT_EQ(q.title, "No Customers");
            EXPECT_EQ(q.icon, Icon::Exclamation);
            EXPECT_EQ(q.buttons, Buttons::YesNo);
        }
        QStringList expected;
        // Yes is given only in cases that start without a customer, so it always means that the
        // customers screen opened, and it comes before contracts in the list.
        if (c.answer == Answer::Yes) expected << "CUSTOMERS";
        if (c.contractsOpen) expected << "CONTRACTS";
        EXPECT_EQ(opened, expected);
        // TMPLOC is there after all four cases, also when No was answered or no customer was
        // added, so making it does not depend on contracts opening.
        EXPECT_TRUE(f.workTableExists("TMPLOC"));
    }
}

TEST(OtherUtilities, SituationsGetTheGeneralSituationsInTheirWorkTable) {
    MenuFixture f;
    {
        TableStore data = f.db.open();
        put(data, "TARSITE", {{"CODE", "RM 237"}});
        // This record has a LOCATION, so it belongs to one site and must stay out of the general
        // situations. The other two have none.
        put(data, "TARSITE", {{"CODE", "00000001"}, {"LOCATION", "00000001"}});
        put(data, "TARSITE", {{"CODE", "FLR 09"}});
    }
    QStringList codes;
    MenuScreens screens;
    screens.situations = [&](QWidget*) {
        TableStore work = TableStore::openWorkStore(f.g.tempDir);
        // Read inside the screen's call, when the table must already be filled. The records were
        // stored as RM 237 then FLR 09 and must come back in code order.
        codes = column(work.table("TMPSITE"), "CODE", "TMPSITE");
    };
    int afterScreen = 0;
    OtherUtilitiesForm menu(f.g, f.prompts, screens, [&] { ++afterScreen; });
    menu.button("Situations (Places within a Property)")->click();
    EXPECT_EQ(codes, (QStringList{"FLR 09", "RM 237"}));
    EXPECT_EQ(afterScreen, 1);
}

TEST(OtherUtilities, TodaysCodeGoesOnTheClipboardAndIsShown) {
    MenuFixture f;
    // Seventy digits, a table made up for the test. It is written beside the program before the
    // button is pressed, so the code can be worked out from it.
    const QString table = QString("0123456789").repeated(7);
    ASSERT_TRUE(
        writeAll(f.program.file("TarvenInstall.ini"), ("[DayCode]\nTable=" + table + "\n").toLatin1()));
    const QDate day(2024, 3, 5);
    QGuiApplication::clipboard()->setText("something else");
    // The last argument supplies today's date. A fixed day makes the code the same whenever the
    // test runs.
    OtherUtilitiesForm menu(f.g, f.prompts, {}, {}, [&] { return day; });
    menu.button("Give Me Today's Code (for deleting things).")->click();
    const QString code = getDayCode(table, day);
    // An empty code would let the comparisons below pass without showing anything. The expected
    // code comes from getDayCode itself, so what is tested is that the right table and day reach
    // it and that its result reaches the clipboard and the message.
    ASSERT_FALSE(code.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
    ASSERT_NE(f.prompts.last(), nullptr);
    EXPECT_EQ(f.prompts.last()->text,
              "Todays Code Is :\r\n\r\n" + code + "\r\n\r\n(This has been copied to your clipboard)");
    EXPECT_EQ(f.prompts.last()->title, "Here is todays Code");
    EXPECT_EQ(f.prompts.last()->icon, Icon::Exclamation);
}

TEST(OtherUtilities, WithoutInstallationSettingsBesideTheProgramTheBuiltInTableGivesTheCode) {
    MenuFixture f;  // no installation settings beside the program
    const QDate day(2024, 3, 5);
    QGuiApplication::clipboard()->setText("kept");
    OtherUtilitiesForm menu(f.g, f.prompts, {}, {}, [&] { return day; });
    menu.button("Give Me Today's Code (for deleting things).")->click();
    // With no settings file in the program folder, readInstallSettings still supplies a table, and
    // the button must use that same one.
    const QString code = getDayCode(readInstallSettings(f.g.whereAmI).dayCodeTable, day);
    ASSERT_FALSE(code.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
    ASSERT_NE(f.prompts.last(), nullptr);
    // The message for having no code must not appear: the missing file is not treated as an error.
    EXPECT_NE(f.prompts.last()->text, noDayCodeText());
    EXPECT_EQ(f.prompts.last()->title, "Here is todays Code");
}

TEST(OtherUtilities, TheBuiltScreensOpenOnTheDatabaseAndReturnToTheMenu) {
    ModalWatchdog watchdog;
    MenuFixture f;
    {
        TableStore data = f.db.open();
        // With one live customer in place, Contracts opens directly instead of asking whether to
        // set some up.
        put(data, "TARCUST", {{"CODE", "00000001"}, {"DESCRIP", "ACME"}});
    }
    struct Case {
        QString caption;
        QString form;
    };
    const std::vector<Case> cases = {
        {"Customers", "CUSTOMERS"},         {"Contracts (and Sites / Properties)", "CONTRACTS"},
        {"Manufacturers", "MANUFACTURERS"}, {"Suppliers", "SUPPLIERS"},
        {"Asset Types", "ASSETTYPES"},      {"Technicians / Engineers", "TECHNICIANS"}};
    OtherUtilitiesForm menu(f.g, f.prompts, builtScreens(f.g, f.prompts));
    menu.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        // Fresh for each case, so a screen that never opened leaves it empty and fails the
        // comparison instead of passing on the previous name.
        QString opened;
        // One callback is queued per press. It must close the screen with Escape, or the click
        // below would not return.
        later([&] {
            QWidget* screen = QApplication::activeModalWidget();
            ASSERT_NE(screen, nullptr);
            opened = screen->objectName();
            QTest::keyClick(screen, Qt::Key_Escape);
        });
        menu.button(c.caption)->click();
        EXPECT_EQ(opened, c.form);
        EXPECT_TRUE(f.prompts.texts().isEmpty());
        EXPECT_TRUE(menu.isVisible());
    }
}

}  // namespace
}  // namespace tarven
