/*
 * Exercises the folder-picking forms and the word-processor location form through their real
 * widgets, with scripted prompts in place of message boxes. A typical test puts a value in one of
 * the fixture's globals or a local string, builds a form on it, fills boxes or clicks buttons,
 * then checks the stored setting, the prompts raised and whether the form closed. When a setting
 * is stored matters here: Browse writes it at once, Ok may write it even when it then refuses the
 * folder, and Clear leaves it alone until Ok or Save. Later blocks in a test often start from the
 * setting an earlier block left behind, so their order counts.
 */
#include "setup/FolderFixture.h"
#include "setup/ui/FolderForms.h"
#include "setup/ui/WebAdminForms.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/ShortcutPopup.h"

#include "common/ui/FormTestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarven;

using namespace tarven::test;

// Checks path resolution twice: first through checkFolderBox with an explicit base folder, then
// through the form, which is given the same base as g.whereAmI. The folder is created first, so
// the check passes without any question.
TEST_F(FolderTest, ARelativeFolderTypedIsTakenInsideTheProgramFolder) {
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "reldata"));
    FolderOps ops = FolderOps::real();
    ops.base = tmp.path();
    // The three spellings must all end at one absolute folder: "reldata" and "reldata/" are joined
    // to the base, while the third is absolute already and must not get the base put in front a
    // second time.
    for (const QString& typed : {QString("reldata"), QString("reldata/"), tmp.path() + "reldata"}) {
        QString global;
        EXPECT_TRUE(checkFolderBox(typed, global, folderBoxRules(FolderFormKind::Data), prompts, ops))
            << typed.toStdString();
        // Two endings are accepted because "reldata/" already brings its own slash, which need not
        // be the native separator. Where sep is "/" both sides are the same string.
        EXPECT_TRUE(global == tmp.path() + "reldata" + sep || global == tmp.path() + "reldata/")
            << global.toStdString();
        EXPECT_TRUE(QDir::isAbsolutePath(QDir::fromNativeSeparators(global)));
    }

    // Through the real form: Ok on "reldata" stores the absolute folder.
    g.whereAmI = tmp.path();
    // The form gets no FolderOps here, so g.whereAmI has to be set before it checks the box, or
    // "reldata" would have no known folder to be joined to.
    FolderForm form(FolderFormKind::Data, g, prompts);
    form.box(0)->setText("reldata");
    form.ok();
    EXPECT_EQ(g.dataLocation, tmp.path() + "reldata" + sep);
    EXPECT_TRUE(prompts.messages().empty());
}

// Compares each kind of form with a table of its texts, then checks which global fills which box.
// A form kind added to the table needs as many labels as it has boxes.
TEST_F(FolderTest, FormsShowTheirTexts) {
    // The name appears in two ways: as given in the caption ("Location for Tarven Updates") and in
    // capitals in the message line ("Updates to TARVEN"). Changing it here means changing both
    // spellings in the table.
    g.systemName = "Tarven";
    struct Expect {
        FolderFormKind kind;
        QString caption, message;
        QStringList labels;
        // True when each box of the form has a Clear button beside it; where it is false,
        // clearButton(i) must return null.
        bool clear;
        bool popup;
    };
    const Expect forms[] = {
        {FolderFormKind::Data, "Data Location", "Enter the Data Location", {"Data Location"}, false, true},
        {FolderFormKind::Update,
         "Location for Tarven Updates",
         "Enter the Location to Check for Updates to TARVEN",
         {"Update Location"},
         true,
         true},
        {FolderFormKind::Export,
         "Import / Export Folders",
         "Enter the Locations to Import/Export Data To/From",
         {"Import New/Completed Surveys From", "Export New/Completed Surveys to"},
         true,
         false},
        {FolderFormKind::Document,
         "Document Data Location",
         "Enter the Location of the Actual Documents",
         {"Data Location"},
         false,
         true},
    };
    // Each global gets a different value, so a box filled from the wrong one shows up in the
    // checks after the loop. The folders need not exist, because opening a form does not check
    // them.
    g.dataLocation = "/data/";
    g.updateFolder = "/updates/";
    g.newSurveyDir = "/in/";
    g.sendSurveyDir = "/out/";
    g.documentLocation = "/docs/";
    for (const Expect& e : forms) {
        FolderForm form(e.kind, g, prompts);
        EXPECT_EQ(form.windowTitle(), e.caption);
        EXPECT_EQ(form.messageLineBox()->text(), e.message);
        EXPECT_TRUE(form.messageLineBox()->isReadOnly());
        // This has to be an ASSERT: the loop below indexes e.labels by box number, and a form with
        // more boxes than labels would read past the end of the list.
        ASSERT_EQ(form.boxCount(), e.labels.size());
        for (int i = 0; i < form.boxCount(); ++i) {
            EntryBox* box = form.box(i);
            // The label is read as the accessible name, which is what a screen reader announces,
            // so this also proves that the text is tied to the box and not merely drawn near it.
            EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), e.labels[i]);
            EXPECT_EQ(hasShortcutPopup(box), e.popup);
            EXPECT_EQ(form.browseButton(i)->text(), "Browse");
            EXPECT_EQ(form.clearButton(i) != nullptr, e.clear);
            if (e.clear) {
                EXPECT_EQ(form.clearButton(i)->text(), "Clear");
            }
        }
        EXPECT_EQ(form.okButton()->text(), "&Ok");
        EXPECT_EQ(form.quitButton()->accessibleName(), "Quit");
        // Qt makes push buttons in a dialog auto-default unless told otherwise, and Enter in a
        // text box would then click one of them. The check covers every push button of the form,
        // not just those with accessors.
        for (QPushButton* b : form.findChildren<QPushButton*>()) EXPECT_FALSE(b->autoDefault());
    }
    EXPECT_EQ(FolderForm(FolderFormKind::Data, g, prompts).box(0)->text(), "/data/");
    EXPECT_EQ(FolderForm(FolderFormKind::Update, g, prompts).box(0)->text(), "/updates/");
    FolderForm exportForm(FolderFormKind::Export, g, prompts);
    EXPECT_EQ(exportForm.box(0)->text(), "/in/");
    EXPECT_EQ(exportForm.box(1)->text(), "/out/");
    EXPECT_EQ(FolderForm(FolderFormKind::Document, g, prompts).box(0)->text(), "/docs/");

    QStringList labels;
    FolderForm dataForm(FolderFormKind::Data, g, prompts);
    // QStringList::contains compares whole entries, so each text below must match one label
    // completely, line breaks included.
    for (QLabel* l : dataForm.findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(
        labels.contains("Tarven Needs to know where to find it's data.\n"
                        "YOU SHOULD USE THE 'BROWSE' BUTTON TO SELECT A LOCATION, OR ENTER IT DIRECTLY\n"
                        "INTO THE DATA LOCATION BOX - WHEN READY CLICK ON THE 'OK' BUTTON."));
    EXPECT_TRUE(
        labels.contains("If this workstation has been able to access Tarven in the recent past\n"
                        "YOU SHOULD CHECK WITH YOUR IT SUPPORT REPRESENTATIVE BEFORE CONTINUING\n"
                        "AS YOU MAY HAVE LOST YOUR NETWORK CONNECTION."));
}

// A missing folder whose creation is declined leaves both the form open and the global empty; an
// existing one on the same form is stored and closes it with Accepted. This differs from the
// update form, where a refused folder is stored all the same.
TEST_F(FolderTest, DataFormOkClosesOnlyWhenTheFolderPasses) {
    g.dataLocation = "";
    FolderForm form(FolderFormKind::Data, g, prompts);
    form.show();
    form.box(0)->setText(missing("DATA"));
    // The answer has to be queued before ok() runs, because the question about the missing folder
    // is asked and answered inside that call.
    prompts.answer(Answer::No);
    form.ok();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(g.dataLocation, "");
    form.box(0)->setText(existing());
    form.ok();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(g.dataLocation, existing());
}

// The first block shows that an empty box is a valid answer on this form: Ok accepts it and
// empties the global. The second shows that a missing folder is refused without an offer to create
// it.
TEST_F(FolderTest, UpdateFormClearOkAndRefusedThenQuit) {
    {
        g.updateFolder = existing();
        FolderForm form(FolderFormKind::Update, g, prompts);
        form.show();
        form.clearButton(0)->click();
        EXPECT_EQ(form.box(0)->text(), "");
        EXPECT_EQ(g.updateFolder, existing());  // Clear alone changes no global
        form.okButton()->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(g.updateFolder, "");
    }
    {
        FolderForm form(FolderFormKind::Update, g, prompts);
        form.show();
        form.box(0)->setText(missing("NOUPDATES"));
        form.ok();
        EXPECT_TRUE(form.isVisible());
        // The message names the folder after its separator has been added, so the text has a
        // separator followed by a space: the check works on the completed path, not on the text as
        // typed.
        EXPECT_EQ(prompts.last()->text, missing("NOUPDATES") + sep + " Does Not Exist.");
        form.quitButton()->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(g.updateFolder, missing("NOUPDATES") + sep);  // the refused folder stays
    }
}

// Ok works through the boxes in order, and the first box that fails ends it. Each block builds a
// new form on the globals left by the one before.
TEST_F(FolderTest, ExportFormChecksImportThenExport) {
    g.newSurveyDir = "/in/";
    g.sendSurveyDir = "/out/";
    {
        // A too-short import box stops Ok before the export box is looked at.
        FolderForm form(FolderFormKind::Export, g, prompts);
        form.show();
        form.box(0)->setText("C:");
        form.box(1)->setText(existing());
        form.ok();
        EXPECT_TRUE(form.isVisible());
        // The whole list is compared, so this also proves that the export box raised nothing. "C:"
        // has just two characters and is turned down before any global is written.
        EXPECT_EQ(prompts.texts(), QStringList{"Please specify a folder to work in."});
        EXPECT_EQ(g.newSurveyDir, "/in/");
        EXPECT_EQ(g.sendSurveyDir, "/out/");
    }
    {
        // No to creating the import folder: the form still closes when the export box passes.
        prompts.clear();
        FolderForm form(FolderFormKind::Export, g, prompts);
        form.show();
        form.box(0)->setText(missing("IMPORT"));
        form.box(1)->setText(existing());
        prompts.answer(Answer::No);
        form.ok();
        EXPECT_FALSE(form.isVisible());
        // Declining to create the import folder counts as a pass on this form: the path is stored
        // with its separator although the folder does not exist, and the check moves on to the
        // export box.
        EXPECT_EQ(g.newSurveyDir, missing("IMPORT") + sep);
        EXPECT_FALSE(QFileInfo::exists(missing("IMPORT")));
        EXPECT_EQ(g.sendSurveyDir, existing());
    }
    {
        // Clear beside the export box, then Ok: the export folder becomes empty.
        FolderForm form(FolderFormKind::Export, g, prompts);
        form.show();
        form.box(0)->setText(existing());
        form.clearButton(1)->click();
        EXPECT_EQ(form.box(0)->text(), existing());
        form.ok();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(g.sendSurveyDir, "");
    }
    {
        // An import folder that cannot be made stays in the global; the export box is not looked at.
        prompts.clear();
        // The block before left this global empty. With a known value in it, the last check can
        // tell "not touched" from "set to empty".
        g.sendSurveyDir = "/out/";
        FolderForm form(FolderFormKind::Export, g, prompts);
        form.show();
        form.box(0)->setText(uncreatable());
        // The export folder is missing as well, so if Ok went on to it there would be a further
        // question and the count of two messages below would be wrong.
        form.box(1)->setText(missing("EXPORT"));
        prompts.answer(Answer::Yes);
        form.ok();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(prompts.texts().count("Could Not Create Directory"), 1);
        // The two messages are the question that takes the Yes and the report that the folder
        // could not be created.
        EXPECT_EQ(prompts.messages().size(), 2u);
        EXPECT_EQ(g.newSurveyDir, uncreatable() + sep);
        EXPECT_EQ(g.sendSurveyDir, "/out/");
    }
}

// Browse stores the chosen folder at once, so Quit keeps it, on every form; a cancelled dialog
// changes nothing.
TEST_F(FolderTest, BrowseThenQuitKeepsTheFolder) {
    QString chosen = tmp.path() + "chosen";
    QString askedPrompt, askedStart;
    // Stands in for the folder dialog. It captures by reference, so assigning chosen later changes
    // what a form already built gets back, and the two asked strings show what the form passed in.
    ChooseFolder choose = [&](QWidget*, const QString& prompt, const QString& start) {
        askedPrompt = prompt;
        askedStart = start;
        return chosen;
    };
    // Pairs a box with the global it must write. The export form appears twice, since its two
    // boxes store to different globals.
    struct Target {
        FolderFormKind kind;
        int box;
        QString* global;
    };
    const Target targets[] = {
        {FolderFormKind::Data, 0, &g.dataLocation},         {FolderFormKind::Update, 0, &g.updateFolder},
        {FolderFormKind::Export, 0, &g.newSurveyDir},       {FolderFormKind::Export, 1, &g.sendSurveyDir},
        {FolderFormKind::Document, 0, &g.documentLocation},
    };
    for (const Target& t : targets) {
        *t.global = "/start/here/";
        // Has to be set again on each round, because the round before ended with the empty string
        // that stands for a cancelled dialog.
        chosen = tmp.path() + "chosen";
        FolderForm form(t.kind, g, prompts, choose);
        form.show();
        form.browseButton(t.box)->click();
        EXPECT_EQ(askedPrompt, "Location");
        EXPECT_EQ(askedStart, "/start/here/");
        // The chooser returns the path without a trailing separator; the form adds it before
        // storing, and shows the same completed path in the box.
        EXPECT_EQ(*t.global, tmp.path() + "chosen" + sep);
        EXPECT_EQ(form.box(t.box)->text(), tmp.path() + "chosen" + sep);
        // The click came from the Browse button, so focus in the box shows that the form moves it
        // there after a choice.
        EXPECT_EQ(form.focusWidget(), form.box(t.box));

        chosen = "";  // cancelled
        form.browse(t.box);
        EXPECT_EQ(*t.global, tmp.path() + "chosen" + sep);
        form.quitButton()->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(*t.global, tmp.path() + "chosen" + sep);
    }
    // Browsing raises no prompt, even though the chosen folder was never created: existence is a
    // matter for Ok.
    EXPECT_TRUE(prompts.messages().empty());
}

// The run functions open the form modally; Quit (Escape) ends them with the globals as they are.
TEST_F(FolderTest, RunFunctionsAreModal) {
    test::ModalWatchdog watchdog;
    g.dataLocation = "";
    test::later([&] {
        auto* form = test::activeModal<FolderForm>();
        // An ASSERT inside a lambda returns from the lambda alone. It guards the lines below it
        // against a null form but does not end the test itself.
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->kind(), FolderFormKind::Data);
        form->box(0)->setText(existing());
        form->ok();
    });
    runDataLocationForm(g, prompts);
    EXPECT_EQ(g.dataLocation, existing());

    g.newSurveyDir = "/in/";
    test::later([&] {
        auto* form = test::activeModal<FolderForm>();
        ASSERT_NE(form, nullptr);
        form->box(0)->setText(existing());
        // Closing by reject() drops the typed folder, although it exists and Ok would have taken
        // it.
        form->reject();
    });
    runExportFoldersForm(g, prompts);
    EXPECT_EQ(g.newSurveyDir, "/in/");

    // The web side's folder, set through its form, is where the presentation details write their
    // contact details.
    PresentationDetails details;
    details.systemEmail = "print@example.com";
    test::later([&] {
        auto* form = test::activeModal<FolderForm>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->kind(), FolderFormKind::WebSite);
        form->box(0)->setText(existing());
        form->ok();
    });
    // The form writes straight into details.websiteFolder, so the very same object can be handed
    // to writeContactDetails afterwards. The file name is then simply appended, which relies on
    // the stored folder ending in a separator.
    runWebSiteFolderForm(details.websiteFolder, g, prompts);
    EXPECT_EQ(details.websiteFolder, existing());
    ASSERT_TRUE(writeContactDetails(details));
    EXPECT_TRUE(QFileInfo::exists(existing() + "PERSONALITY" + sep + "CONTACTDETAILS.HTML"));

    QString oleSetting = "/old/WINWORD.EXE";
    test::later([&] {
        auto* form = test::activeModal<WordLocationForm>();
        ASSERT_NE(form, nullptr);
        form->quitButton()->click();
    });
    runWordLocationForm(oleSetting, g);
    EXPECT_EQ(oleSetting, "/old/WINWORD.EXE");
}

// ---- the forms that no menu opens: the web-site folder and the word processor's program file ----

namespace {

// Shows `form` as the active window, so that access keys and Escape reach it.
void showActive(QWidget& form) {
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

// A key on the form as the user presses it. A button's access key (and Quit's Escape) clicks it
// the way a press does, animated: the click lands once the animation is over.
void press(QWidget& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&form, key, modifiers);
    waitForKeyClicks(&form);
}

// Replaces the text by key events instead of setText, so the box reacts as it does to a user. An
// empty text leaves the box empty, since the Delete has already removed the selection.
void typeInto(QLineEdit* box, const QString& text) {
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

}  // namespace

// The setting is a local string that the form writes through a reference, so it must outlive every
// form below. Four steps follow one another on it: refusal, success, clearing and browsing, each
// starting from the value the last one stored.
TEST_F(FolderTest, WebSiteFolderFormFollowsTheUpdateFolderRules) {
    QString webSite = "/web/before/";
    FolderForm form(webSite, g, prompts);
    EXPECT_EQ(form.kind(), FolderFormKind::WebSite);
    EXPECT_EQ(form.windowTitle(), "Location of WebSite");
    EXPECT_EQ(form.messageLineBox()->text(), "Enter the Location of WebSite ASP pages");
    ASSERT_EQ(form.boxCount(), 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.box(0))->text(QAccessible::Name),
              "Web Site Location");
    EXPECT_EQ(form.box(0)->text(), "/web/before/");
    EXPECT_TRUE(hasShortcutPopup(form.box(0)));
    EXPECT_EQ(form.browseButton(0)->text(), "Browse");
    ASSERT_NE(form.clearButton(0), nullptr);
    ASSERT_NE(form.forceCheckButton(), nullptr);
    EXPECT_EQ(form.forceCheckButton()->text(), "Force Check for Update at Next Scan");
    // The extra button belongs to the web-site form; the update form, whose folder rules are
    // otherwise the same, must report null for it.
    EXPECT_EQ(FolderForm(FolderFormKind::Update, g, prompts).forceCheckButton(), nullptr);
    showActive(form);

    // Too short, typed and sent with the access key of Ok.
    typeInto(form.box(0), "C:");
    press(form, Qt::Key_O, Qt::AltModifier);
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->text, "Please specify the folder the website is in");
    EXPECT_EQ(prompts.last()->title, "Error");
    EXPECT_TRUE(form.isVisible());
    // A text that is too short is refused before anything is stored, unlike the missing folder in
    // the next step, which is stored first and refused afterwards.
    EXPECT_EQ(webSite, "/web/before/");

    // Missing: refused, but the setting already holds it (as on the update form).
    typeInto(form.box(0), missing("NOSITE"));
    press(form, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(prompts.last()->text, missing("NOSITE") + sep + " Does Not Exist.");
    EXPECT_EQ(prompts.last()->title, "Directory Does Not Exist");
    EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(webSite, missing("NOSITE") + sep);
    EXPECT_FALSE(QFileInfo::exists(missing("NOSITE")));  // never offered for creation

    // An existing folder without its separator: stored with it, and the form closes.
    QString typed = existing();
    // existing() ends in a separator, so cutting one character gives the same folder without it,
    // and the stored value must then equal existing() again.
    typed.chop(1);
    typeInto(form.box(0), typed);
    press(form, Qt::Key_O, Qt::AltModifier);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(webSite, existing());

    // Clear puts the focus in the box; Ok then empties the setting and closes.
    FolderForm again(webSite, g, prompts);
    showActive(again);
    // click() does not move the focus by itself, so with Ok focused beforehand the check below
    // proves that Clear puts the focus in the box.
    again.okButton()->setFocus();
    again.clearButton(0)->click();
    EXPECT_EQ(again.box(0)->text(), "");
    EXPECT_EQ(again.focusWidget(), again.box(0));
    EXPECT_EQ(webSite, existing());
    press(again, Qt::Key_O, Qt::AltModifier);
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(webSite, "");

    // Browse, then Escape: the browsed folder stays.
    ChooseFolder choose = [&](QWidget*, const QString&, const QString&) { return tmp.path() + "site"; };
    FolderForm browsed(webSite, g, prompts, choose);
    showActive(browsed);
    browsed.browseButton(0)->click();
    press(browsed, Qt::Key_Escape);
    EXPECT_FALSE(browsed.isVisible());
    EXPECT_EQ(webSite, tmp.path() + "site" + sep);
}

// Walks one form through No, Yes and then three cases with nothing to delete. The number of
// messages tells them apart: it goes to one, then two, and must stay at two.
TEST_F(FolderTest, ForceCheckDeletesLastUpdateOnlyWhenAskedAndPresent) {
    const QString site = tmp.path() + "site" + sep;
    ASSERT_TRUE(QDir().mkpath(site));
    ASSERT_TRUE(test::writeAll(site + "lastupdate.html", "<p>done</p>"));  // any letter case
    QString webSite;
    FolderForm form(webSite, g, prompts);
    showActive(form);
    QString typed = site;
    typed.chop(1);  // read as Ok reads it
    // The separator is missing and two spaces follow the path, yet the button must still find the
    // file in that folder. No Ok is pressed first, so the button works from the box and not from
    // the stored setting.
    typeInto(form.box(0), typed + "  ");

    prompts.answer(Answer::No);
    form.forceCheckButton()->click();
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.last()->text, "Force Check for Update of Website at next Scan");
    EXPECT_EQ(prompts.last()->title, "Are You Sure");
    EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    EXPECT_TRUE(QFileInfo::exists(site + "lastupdate.html"));

    prompts.answer(Answer::Yes);
    form.forceCheckButton()->click();
    EXPECT_EQ(prompts.messages().size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(site + "lastupdate.html"));

    // Nothing to delete, an empty box or a folder that is not there: no question at all.
    form.forceCheckButton()->click();
    typeInto(form.box(0), "");
    form.forceCheckButton()->click();
    typeInto(form.box(0), missing("NOSITE"));
    form.forceCheckButton()->click();
    EXPECT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(webSite, "");  // the button sets nothing
    EXPECT_TRUE(form.isVisible());
}

// Three forms are built in turn on the same setting: the first is abandoned, the second saved, the
// third cleared and saved. A setting with no folder part is checked at the end.
TEST_F(FolderTest, WordLocationShowsChoosesClearsAndSaves) {
    g.whereAmI = tmp.path();
    g.iniFile = tmp.file("Tarven.INI");
    g.dataLocation = "/data/";
    SettingsContext settings;
    settings.keyFile = tmp.file("secret.key");
    settings.printers = QStringList{};

    const QString office = tmp.path() + "Office" + sep;
    ASSERT_TRUE(QDir().mkpath(office));
    // The Office folder is created but the program file is not, and the Word16 folder below does
    // not exist at all. The form splits and joins the path as text and does not need the program
    // to be there.
    QString oleSetting = office + "WINWORD.EXE";
    QString startedIn, currentThen;
    QString chosen = tmp.path() + "Word16" + sep + "winword.exe";
    ChooseProgram choose = [&](QWidget*, const QString& start) {
        startedIn = start;
        // The current folder has to be noted inside the chooser, because this is the moment at
        // which the form must already have changed it.
        currentThen = QDir::toNativeSeparators(QDir::currentPath()) + sep;
        return chosen;
    };
    // The current folder belongs to the whole process, and choosing a program changes it. It is
    // put back after both blocks that choose, so later tests do not run from inside a temporary
    // folder.
    const QString cwd = QDir::currentPath();
    {
        WordLocationForm form(oleSetting, g, choose, settings);
        EXPECT_EQ(form.windowTitle(), "Location of MS Word Program");
        EXPECT_EQ(form.folderBox()->text(), office);
        EXPECT_EQ(form.fileBox()->text(), "WINWORD.EXE");
        EXPECT_TRUE(form.folderBox()->isReadOnly());
        EXPECT_TRUE(form.fileBox()->isReadOnly());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(form.folderBox())->text(QAccessible::Name),
                  "Location of Executable");
        EXPECT_EQ(QAccessible::queryAccessibleInterface(form.fileBox())->text(QAccessible::Name),
                  "File Name");
        EXPECT_EQ(form.chooseButton()->text(), "...");
        EXPECT_EQ(form.clearButton()->text(), "&Clear");
        EXPECT_EQ(form.saveButton()->text(), "&Save");
        bool explained = false;
        for (QLabel* l : form.findChildren<QLabel*>())
            explained = explained || l->text().contains("OLE automation");
        EXPECT_TRUE(explained);
        showActive(form);

        // "...": the dialog starts in the shown folder, made current first.
        form.chooseButton()->click();
        EXPECT_EQ(startedIn, office);
        // Both sides are made canonical because the current path may come back with symbolic links
        // resolved, which would make two names of one folder differ as text.
        EXPECT_EQ(QFileInfo(currentThen).canonicalFilePath(), QFileInfo(office).canonicalFilePath());
        EXPECT_EQ(form.folderBox()->text(), tmp.path() + "Word16" + sep);
        EXPECT_EQ(form.fileBox()->text(), "winword.exe");
        // A cancelled dialog changes nothing; Escape closes without saving or writing.
        chosen = "";
        form.chooseButton()->click();
        EXPECT_EQ(form.fileBox()->text(), "winword.exe");
        press(form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
    }
    QDir::setCurrent(cwd);
    EXPECT_EQ(oleSetting, office + "WINWORD.EXE");
    // The settings file had not been written before, so its absence shows that Escape saved
    // nothing.
    EXPECT_FALSE(QFileInfo::exists(g.iniFile));

    {
        // The block above ended with an empty choice, meaning cancelled. Without this line the
        // chooser would change nothing and the old path would be saved again.
        chosen = tmp.path() + "Word16" + sep + "winword.exe";
        WordLocationForm form(oleSetting, g, choose, settings);
        showActive(form);
        form.chooseButton()->click();
        press(form, Qt::Key_S, Qt::AltModifier);
        EXPECT_FALSE(form.isVisible());
    }
    QDir::setCurrent(cwd);
    EXPECT_EQ(oleSetting, tmp.path() + "Word16" + sep + "winword.exe");
    // The settings file is rewritten from the globals (it has no line for the setting).
    const QStringList lines = QString::fromUtf8(test::readAll(g.iniFile)).split("\r\n");
    // Eleven pieces mean ten line ends, with the last piece being whatever follows the final one.
    // An ASSERT is needed before lines[0] is read.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], "/data/");

    {
        WordLocationForm form(oleSetting, g, choose, settings);
        showActive(form);
        press(form, Qt::Key_C, Qt::AltModifier);
        EXPECT_EQ(form.folderBox()->text(), "");
        EXPECT_EQ(form.fileBox()->text(), "");
        form.saveButton()->click();
    }
    // Empty folder and file boxes must join to an empty string, not to a lone separator.
    EXPECT_EQ(oleSetting, "");
    // A setting without a folder shows it all as the file name.
    QString bareSetting = "WINWORD.EXE";
    WordLocationForm bare(bareSetting, g, choose, settings);
    EXPECT_EQ(bare.folderBox()->text(), "");
    EXPECT_EQ(bare.fileBox()->text(), "WINWORD.EXE");
}
