/*
 * Tests the folder rules at two levels. Most tests hand a text and a stand-alone QString to
 * checkFolderBox and look at what was stored, which messages were shown and what is on disk. The
 * others drive a FolderForm through its boxes and buttons and look at the members of Globals. Both
 * levels share the fixture's ScriptedPrompts, so an answer has to be queued before the call that
 * asks for it, and the messages cleared before a later step counts its own. The data, update,
 * export and document kinds differ in when they store the folder and whether a missing one is
 * fatal, and much of the file pins those differences.
 */
#include "database/FolderForms.h"
#include "database/FolderFormsLogic.h"
#include "platform/Prompts.h"
#include "shell/FormBlocks.h"
#include "shell/Globals.h"
#include "shell/ShortcutPopup.h"

#include "common/TestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tarven;

namespace {

// Expected values are built with the platform's own separator, since a literal slash would not
// match what gets appended where the two differ.
const QString sep = QDir::separator();

// GoogleTest builds a new fixture for each test, so globals, queued answers and messages cannot
// leak from one test into the next.
class FolderTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, so no test runs without its folder or the
    // blocking file.
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        // A file: nothing can be created under it, whoever runs the tests.
        ASSERT_TRUE(test::writeAll(tmp.file("afile"), "x"));
    }

    QString existing() const { return tmp.path(); }                       // ends in a separator
    QString missing(const QString& name) const { return tmp.path() + name; }  // no separator
    // The path leads through a regular file, so no directory can exist there. It has no trailing
    // separator, which is why the expectations add one.
    QString uncreatable() const { return tmp.file("afile") + sep + "sub"; }

    // Applies one kind's rules with the default folder operations, so folders really are made on
    // disk. Tests that need a base folder or a fake disk call checkFolderBox themselves.
    bool check(FolderFormKind kind, const QString& text, QString& global) {
        return checkFolderBox(text, global, folderBoxRules(kind), prompts);
    }

    test::TempFolder tmp;
    ScriptedPrompts prompts;
    Globals g;
};

}  // namespace

// The limit lies between two and three characters: "C:" and "/a" stay as they are, "abc" gets its
// separator.
TEST(FolderText, TrailingSeparatorAndChosenFolder) {
    EXPECT_EQ(withTrailingSeparator("C:"), "C:");  // too short to be given one
    EXPECT_EQ(withTrailingSeparator("/a"), "/a");
    EXPECT_EQ(withTrailingSeparator("abc"), "abc" + sep);
    // A forward slash counts as an ending even where the native separator is another character,
    // and it is left as typed.
    EXPECT_EQ(withTrailingSeparator("abc/"), "abc/");
    EXPECT_EQ(withTrailingSeparator("abc" + sep), "abc" + sep);
    // An empty choice means the dialog was cancelled. It must stay empty, because a bare separator
    // would look like a chosen root folder.
    EXPECT_EQ(chosenFolder(""), "");
    // The root already ends in a separator and must not be given a second one.
    EXPECT_EQ(chosenFolder("/"), QDir::toNativeSeparators("/"));
    EXPECT_EQ(chosenFolder("/home/me/data"), QDir::toNativeSeparators("/home/me/data") + sep);
}

// Step 4's length test on the text, with each form's own message; nothing is stored.
TEST_F(FolderTest, TooShortTextsAreRefused) {
    const struct {
        FolderFormKind kind;
        const char* message;
    } forms[] = {
        {FolderFormKind::Data, "Please specify a folder to work in."},
        {FolderFormKind::Update, "Please specify the folder to check for Updates"},
        {FolderFormKind::Export, "Please specify a folder to work in."},
        {FolderFormKind::Document, "Please specify a folder to work in."},
    };
    for (const auto& f : forms) {
        // "C:  " has four characters but two once the trailing blanks are dropped, so it shows
        // that the trimming comes before the length test.
        for (const QString text : {"C:", "/a", "x", "C:  "}) {
            // Without this the count of one message below would take in those of the earlier
            // passes.
            prompts.clear();
            QString global = "before";
            EXPECT_FALSE(check(f.kind, text, global)) << text.toStdString();
            // This holds for the update and export kinds too, which store a missing folder before
            // testing that it exists. The length test therefore has to come before any storing.
            EXPECT_EQ(global, "before");
            ASSERT_EQ(prompts.messages().size(), 1u);
            EXPECT_EQ(prompts.last()->text, f.message);
            EXPECT_EQ(prompts.last()->title, "Error");
            EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
        }
    }
}

TEST_F(FolderTest, ExistingFolderStoredWithItsSeparator) {
    QString folder = existing();
    // Takes off the separator that existing() ends in, so the check has to put it back.
    folder.chop(1);
    for (FolderFormKind kind : {FolderFormKind::Data, FolderFormKind::Update,
                                FolderFormKind::Export, FolderFormKind::Document}) {
        QString global;
        EXPECT_TRUE(check(kind, folder + "   ", global));  // trailing blanks dropped
        EXPECT_EQ(global, existing());
        EXPECT_TRUE(check(kind, existing(), global));    // already ending in one: unchanged
        EXPECT_EQ(global, existing());
    }
    // A folder that exists is accepted silently by all four kinds.
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(FolderTest, ARelativeFolderTypedIsTakenInsideTheProgramFolder) {
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "reldata"));
    FolderOps ops = FolderOps::real();
    // Relative texts are resolved against this base and not against the process's current
    // directory, which depends on how the program was started.
    ops.base = tmp.path();
    // A bare name, a name with a slash and a full path must all lead to the same folder.
    for (const QString& typed : {QString("reldata"), QString("reldata/"), tmp.path() + "reldata"}) {
        QString global;
        EXPECT_TRUE(checkFolderBox(typed, global, folderBoxRules(FolderFormKind::Data), prompts, ops))
            << typed.toStdString();
        // Two endings are allowed because "reldata/" may keep its typed slash, while the other two
        // texts get the native separator.
        EXPECT_TRUE(global == tmp.path() + "reldata" + sep || global == tmp.path() + "reldata/")
            << global.toStdString();
        EXPECT_TRUE(QDir::isAbsolutePath(QDir::fromNativeSeparators(global)));
    }

    // Through the real form: Ok on "reldata" stores the absolute folder.
    g.whereAmI = tmp.path();
    // No FolderOps is passed here, so the base has to come from g.whereAmI, which is set before
    // the form is built.
    FolderForm form(FolderFormKind::Data, g, prompts);
    form.box(0)->setText("reldata");
    form.ok();
    EXPECT_EQ(g.dataLocation, tmp.path() + "reldata" + sep);
    EXPECT_TRUE(prompts.messages().empty());
}

// Empty is an error for the data folder, which the program cannot do without, but a valid "none"
// for the other three, whose global is then emptied.
TEST_F(FolderTest, EmptyBox) {
    QString data = existing();
    // Three blanks count as empty, so the message is the one for a missing location and not the
    // one for a text that is too short.
    EXPECT_FALSE(check(FolderFormKind::Data, "   ", data));
    EXPECT_EQ(data, existing());
    EXPECT_EQ(prompts.texts(), QStringList{"You haven't specified a data location"});
    EXPECT_EQ(prompts.last()->title, "Error");
    prompts.clear();
    for (FolderFormKind kind : {FolderFormKind::Update, FolderFormKind::Export, FolderFormKind::Document}) {
        QString global = existing();
        EXPECT_TRUE(check(kind, "", global));
        EXPECT_EQ(global, "");
    }
    EXPECT_TRUE(prompts.messages().empty());
}

// For the data folder a missing directory leads to a question: No fails the check and leaves the
// global alone, Yes creates the folder and then stores it.
TEST_F(FolderTest, MissingFolderDataLocation) {
    const QString folder = missing("NEWDATA");
    QString global = existing();
    prompts.answer(Answer::No);
    EXPECT_FALSE(check(FolderFormKind::Data, folder, global));
    EXPECT_EQ(global, existing());  // unchanged after a failed Ok
    ASSERT_EQ(prompts.messages().size(), 1u);
    // The question already shows the added separator, so the text is completed before the
    // existence test.
    EXPECT_EQ(prompts.last()->text, folder + sep + " Does Not Exist - Create it");
    EXPECT_EQ(prompts.last()->title, "Directory Does Not Exist");
    EXPECT_EQ(prompts.last()->buttons, Buttons::YesNo);
    EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    EXPECT_FALSE(QFileInfo::exists(folder));

    prompts.clear();
    prompts.answer(Answer::Yes);
    // The No above left the parent missing, so this Yes has to create two levels, NEWDATA and
    // DEEPER, after a single question.
    EXPECT_TRUE(check(FolderFormKind::Data, folder + sep + "DEEPER", global));
    EXPECT_EQ(global, folder + sep + "DEEPER" + sep);
    EXPECT_TRUE(QFileInfo(global).isDir());
    EXPECT_EQ(prompts.messages().size(), 1u);
}

// An update folder is a place to look in, so a missing one is reported with a plain Ok box and no
// offer to create it. That is why no answer is queued.
TEST_F(FolderTest, MissingUpdateFolderIsRefusedButKept) {
    const QString folder = missing("UPDATES");
    QString global;
    EXPECT_FALSE(check(FolderFormKind::Update, folder, global));
    EXPECT_EQ(global, folder + sep);  // stored before the existence test
    EXPECT_EQ(prompts.texts(), QStringList{folder + sep + " Does Not Exist."});
    EXPECT_EQ(prompts.last()->title, "Directory Does Not Exist");
    EXPECT_EQ(prompts.last()->buttons, Buttons::Ok);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Declining is not a failure for the export kind, unlike the data kind: the check passes and the
// global names a folder that does not exist.
TEST_F(FolderTest, MissingExportFolderDeclinedStillPasses) {
    const QString folder = missing("IMPORT");
    QString global;
    prompts.answer(Answer::No);
    EXPECT_TRUE(check(FolderFormKind::Export, folder, global));
    EXPECT_EQ(global, folder + sep);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A folder that cannot be made: one message after all the attempts, never one per attempt.
TEST_F(FolderTest, FailedCreationGivesOneMessage) {
    {
        QString global = "before";
        prompts.answer(Answer::Yes);
        // The data kind stores after the folder is known to exist, so a failed creation leaves the
        // old value in place.
        EXPECT_FALSE(check(FolderFormKind::Data, uncreatable(), global));
        EXPECT_EQ(global, "before");
        EXPECT_EQ(prompts.texts(), (QStringList{uncreatable() + sep + " Does Not Exist - Create it",
                                                "Could Not Create Directory"}));
        EXPECT_EQ(prompts.last()->title, "Error");
        EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    }
    {
        prompts.clear();
        QString global;
        prompts.answer(Answer::Yes);
        EXPECT_FALSE(check(FolderFormKind::Export, uncreatable(), global));
        EXPECT_EQ(global, uncreatable() + sep);  // stored before the existence test, and kept
        EXPECT_EQ(prompts.texts().count("Could Not Create Directory"), 1);
    }
}

// Replaces the disk with two counters' worth of state, so the number of attempts can be measured
// and success placed on a chosen one.
TEST_F(FolderTest, CreationIsTriedTenTimesAndStopsOnSuccess) {
    int attempts = 0;
    int succeedAt = 0;  // 0: never
    FolderOps ops;
    // The folder appears once the chosen attempt has been reached. With succeedAt at 0 it stays
    // missing for good.
    ops.exists = [&](const QString&) { return succeedAt > 0 && attempts >= succeedAt; };
    // Counts the attempt first and then compares: with succeedAt at 3 the calls return false,
    // false, true.
    ops.createPath = [&](const QString&) { return ++attempts == succeedAt; };
    QString global;

    prompts.answer(Answer::Yes);
    EXPECT_FALSE(checkFolderBox("/nowhere/x", global, folderBoxRules(FolderFormKind::Data), prompts, ops));
    EXPECT_EQ(attempts, 10);
    EXPECT_EQ(prompts.texts().count("Could Not Create Directory"), 1);

    prompts.clear();
    // Must go back to 0. Left at 10 with succeedAt at 3, exists would be true at once and neither
    // the question nor a creation would take place.
    attempts = 0;
    succeedAt = 3;
    prompts.answer(Answer::Yes);
    EXPECT_TRUE(checkFolderBox("/nowhere/x", global, folderBoxRules(FolderFormKind::Data), prompts, ops));
    // The third attempt succeeds and ends the loop, leaving the other seven unused.
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(global, "/nowhere/x" + sep);
    EXPECT_EQ(prompts.messages().size(), 1u);  // the question only
}

TEST_F(FolderTest, FormsShowTheirTexts) {
    // Set before the first form is built, as the expected captions and hints contain this name.
    g.systemName = "Tarven";
    // One row per kind. The two flags vary independently: update has both Clear buttons and a
    // shortcut popup, export has Clear alone, data and document have the popup alone.
    struct Expect {
        FolderFormKind kind;
        QString caption, message;
        QStringList labels;
        bool clear;
        bool popup;
    };
    const Expect forms[] = {
        {FolderFormKind::Data, "Data Location", "Enter the Data Location", {"Data Location"}, false, true},
        {FolderFormKind::Update, "Location for Tarven Updates",
         "Enter the Location to Check for Updates to TARVEN", {"Update Location"}, true, true},
        {FolderFormKind::Export, "Import / Export Folders",
         "Enter the Locations to Import/Export Data To/From",
         {"Import New/Completed Surveys From", "Export New/Completed Surveys to"}, true, false},
        {FolderFormKind::Document, "Document Data Location",
         "Enter the Location of the Actual Documents", {"Data Location"}, false, true},
    };
    // Five different values, so a box tied to the wrong global shows up in the checks after the
    // loop.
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
        // Fatal on purpose: the loop below indexes labels by box number and would run past the
        // list if the form had more boxes.
        ASSERT_EQ(form.boxCount(), e.labels.size());
        for (int i = 0; i < form.boxCount(); ++i) {
            EntryBox* box = form.box(i);
            // The accessible name is what a screen reader announces for the box, so it has to
            // carry the label's text.
            EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), e.labels[i]);
            EXPECT_EQ(hasShortcutPopup(box), e.popup);
            EXPECT_EQ(form.browseButton(i)->text(), "Browse");
            // The form gives a null pointer where it has no Clear button, so the caption is looked
            // at just for the kinds that have one.
            EXPECT_EQ(form.clearButton(i) != nullptr, e.clear);
            if (e.clear) {
                EXPECT_EQ(form.clearButton(i)->text(), "Clear");
            }
        }
        EXPECT_EQ(form.okButton()->text(), "&Ok");
        EXPECT_EQ(form.quitButton()->accessibleName(), "Quit");
        // Qt makes push buttons in a dialog auto-default unless told otherwise, and Enter typed in
        // a box could then press one of them, such as Browse.
        for (QPushButton* b : form.findChildren<QPushButton*>()) EXPECT_FALSE(b->autoDefault());
    }
    // The temporary form lives until the end of the full expression, so its box can still be read
    // here.
    EXPECT_EQ(FolderForm(FolderFormKind::Data, g, prompts).box(0)->text(), "/data/");
    EXPECT_EQ(FolderForm(FolderFormKind::Update, g, prompts).box(0)->text(), "/updates/");
    FolderForm exportForm(FolderFormKind::Export, g, prompts);
    EXPECT_EQ(exportForm.box(0)->text(), "/in/");
    EXPECT_EQ(exportForm.box(1)->text(), "/out/");
    EXPECT_EQ(FolderForm(FolderFormKind::Document, g, prompts).box(0)->text(), "/docs/");

    QStringList labels;
    FolderForm dataForm(FolderFormKind::Data, g, prompts);
    // The hints have no accessor of their own, so they are found among the child labels and
    // compared whole, line breaks included.
    for (QLabel* l : dataForm.findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains(
        "Tarven Needs to know where to find it's data.\n"
        "YOU SHOULD USE THE 'BROWSE' BUTTON TO SELECT A LOCATION, OR ENTER IT DIRECTLY\n"
        "INTO THE DATA LOCATION BOX - WHEN READY CLICK ON THE 'OK' BUTTON."));
    EXPECT_TRUE(labels.contains(
        "If this workstation has been able to access Tarven in the recent past\n"
        "YOU SHOULD CHECK WITH YOUR IT SUPPORT REPRESENTATIVE BEFORE CONTINUING\n"
        "AS YOU MAY HAVE LOST YOUR NETWORK CONNECTION."));
}

TEST_F(FolderTest, DataFormOkClosesOnlyWhenTheFolderPasses) {
    g.dataLocation = "";
    FolderForm form(FolderFormKind::Data, g, prompts);
    // The form must really be shown, or the isVisible() checks after Ok would prove nothing about
    // closing.
    form.show();
    form.box(0)->setText(missing("DATA"));
    prompts.answer(Answer::No);
    form.ok();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(g.dataLocation, "");
    form.box(0)->setText(existing());
    // The same form is used again, so a refused Ok must leave it ready for another try. An
    // existing folder asks nothing, so no answer is queued.
    form.ok();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(g.dataLocation, existing());
}

TEST_F(FolderTest, UpdateFormClearOkAndRefusedThenQuit) {
    {
        g.updateFolder = existing();
        FolderForm form(FolderFormKind::Update, g, prompts);
        form.show();
        form.clearButton(0)->click();
        EXPECT_EQ(form.box(0)->text(), "");
        EXPECT_EQ(g.updateFolder, existing());  // Clear alone changes no global
        // Clicking, rather than calling ok(), also tests that the button is connected. The empty
        // box passes and empties the global.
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
        EXPECT_EQ(prompts.last()->text, missing("NOUPDATES") + sep + " Does Not Exist.");
        form.quitButton()->click();
        // Quit closes the form but does not roll back what the refused Ok had stored.
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(g.updateFolder, missing("NOUPDATES") + sep);  // the refused folder stays
    }
}

// Box 0 is the import folder and box 1 the export folder. Ok checks them in that order and stops
// at the first that fails, so the second global may be untouched while the first has changed.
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
        EXPECT_EQ(prompts.texts(), QStringList{"Please specify a folder to work in."});
        EXPECT_EQ(g.newSurveyDir, "/in/");
        // The export box holds a valid folder, so an unchanged global proves that its check was
        // not reached.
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
        EXPECT_EQ(g.newSurveyDir, missing("IMPORT") + sep);
        EXPECT_FALSE(QFileInfo::exists(missing("IMPORT")));
        EXPECT_EQ(g.sendSurveyDir, existing());
    }
    {
        // Clear beside the export box, then Ok: the export folder becomes empty.
        FolderForm form(FolderFormKind::Export, g, prompts);
        form.show();
        form.box(0)->setText(existing());
        // The box was filled from the global that the block before set to existing(), so there is
        // something to clear. The next check shows that box 0 keeps its text.
        form.clearButton(1)->click();
        EXPECT_EQ(form.box(0)->text(), existing());
        form.ok();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(g.sendSurveyDir, "");
    }
    {
        // An import folder that cannot be made stays in the global; the export box is not looked at.
        prompts.clear();
        // The block before left this empty. A recognisable value is needed to tell "untouched"
        // from "cleared".
        g.sendSurveyDir = "/out/";
        FolderForm form(FolderFormKind::Export, g, prompts);
        form.show();
        form.box(0)->setText(uncreatable());
        form.box(1)->setText(missing("EXPORT"));
        prompts.answer(Answer::Yes);
        form.ok();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(prompts.texts().count("Could Not Create Directory"), 1);
        // The question and the failure, both about the import folder. Had the missing export
        // folder been checked too, there would be a further question.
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
    // Stands in for the folder dialog and records how it was asked. It captures chosen by
    // reference, so assigning to that variable changes what the next Browse returns.
    ChooseFolder choose = [&](QWidget*, const QString& prompt, const QString& start) {
        askedPrompt = prompt;
        askedStart = start;
        return chosen;
    };
    // Ties a box to the global it must write. The export form appears twice because its two boxes
    // have different targets.
    struct Target {
        FolderFormKind kind;
        int box;
        QString* global;
    };
    const Target targets[] = {
        {FolderFormKind::Data, 0, &g.dataLocation},
        {FolderFormKind::Update, 0, &g.updateFolder},
        {FolderFormKind::Export, 0, &g.newSurveyDir},
        {FolderFormKind::Export, 1, &g.sendSurveyDir},
        {FolderFormKind::Document, 0, &g.documentLocation},
    };
    for (const Target& t : targets) {
        *t.global = "/start/here/";
        // Each pass ends with chosen empty, so it has to be set again for the next form.
        chosen = tmp.path() + "chosen";
        FolderForm form(t.kind, g, prompts, choose);
        form.show();
        form.browseButton(t.box)->click();
        EXPECT_EQ(askedPrompt, "Location");
        EXPECT_EQ(askedStart, "/start/here/");
        EXPECT_EQ(*t.global, tmp.path() + "chosen" + sep);
        EXPECT_EQ(form.box(t.box)->text(), tmp.path() + "chosen" + sep);
        // Focus goes back to the box after Browse, so the user can carry on from the folder just
        // filled in.
        EXPECT_EQ(form.focusWidget(), form.box(t.box));

        chosen = "";  // cancelled
        form.browse(t.box);
        EXPECT_EQ(*t.global, tmp.path() + "chosen" + sep);
        form.quitButton()->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(*t.global, tmp.path() + "chosen" + sep);
    }
    // The chosen folder does not exist on disk, yet nothing was asked or reported: Browse stores
    // its result without the checks that Ok makes.
    EXPECT_TRUE(prompts.messages().empty());
}

// The run functions open the form modally; Quit (Escape) ends them with the globals as they are.
TEST_F(FolderTest, RunFunctionsAreModal) {
    test::ModalWatchdog watchdog;
    g.dataLocation = "";
    // Has to be scheduled before the run function is called, because that call blocks in the
    // form's own event loop until the form closes.
    test::later([&] {
        auto* form = test::activeModal<FolderForm>();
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
        // Text typed into a box reaches the global on Ok, unlike a folder picked with Browse, so
        // leaving this way keeps "/in/".
        form->reject();
    });
    runExportFoldersForm(g, prompts);
    EXPECT_EQ(g.newSurveyDir, "/in/");
}
