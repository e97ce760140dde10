// ADDASSET and EDITASSET driven offscreen: the boxes, the runs of codes, the look-up-or-add code
// boxes with their pick buttons, the status list and the edit's save.

#include "AssetTestSupport.h"

#include "records/ui/PickList.h"
#include "records/ui/RecordForm.h"
#include "records/ui/RecordGrid.h"
#include "reference/ui/LookupOrAddBox.h"
#include "reference/ui/ReferenceTestSupport.h"
#include "registers/ui/AddAssetForm.h"
#include "registers/ui/AssetsForm.h"
#include "registers/ui/EditAssetForm.h"
#include "shell/ui/AdminGateForm.h"
#include "shell/ui/FormBlocks.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

#include <tuple>

using namespace tarven;
using namespace tarven::test;

namespace {

// The label texts of a form, top to bottom (each the buddy label of a box).
QStringList labelsOf(QWidget* form) {
    // Reads the first QFormLayout found below the form; without one the list stays empty. Rows
    // whose label cell is missing or holds something other than a QLabel are passed over, so the
    // result can be shorter than the number of rows.
    QStringList out;
    auto* rows = form->findChild<QFormLayout*>();
    for (int r = 0; rows && r < rows->rowCount(); ++r)
        if (auto* item = rows->itemAt(r, QFormLayout::LabelRole))
            if (auto* l = qobject_cast<QLabel*>(item->widget())) out << l->text();
    return out;
}

// Stores one known type, maker and supplier before each test. TRAP, ACME and SUPP are therefore
// found by the code boxes without a question, and any other code typed into them brings up the
// offer to add it.
class AssetForms : public AssetFixture {
protected:
    void SetUp() override {
        AssetFixture::SetUp();
        add("TARTYPE", {{"CODE", "TRAP"}, {"DESCRIP", "MOUSE TRAP"}});
        add("TARMKR", {{"CODE", "ACME"}, {"DESCRIP", "ACME TOOLS"}});
        add("TARSUPP", {{"CODE", "SUPP"}, {"DESCRIP", "SUPPLIES LTD"}});
    }
    // Types into a box and leaves it with Tab, as a user does; the leaving step runs.
    static void typeAndLeave(QLineEdit* box, const QString& text) {
        showActive(box->window());  // again, after a modal form closed over it
        typeInto(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
        // The look-up, the upper-casing and the zero filling happen when the box is left, so
        // reading the box before the focus has gone could still give the raw text.
        waitUntil([box] { return !box->hasFocus(); });
        QApplication::processEvents();
        QApplication::processEvents();
    }
};

// The proposal is one above the highest code, not one above the last asset added: 41 is stored
// before 7, and the form offers 00000042.
TEST_F(AssetForms, AddFormOpensWithTheProposalAndEmptyBoxes) {
    asset(41);
    asset(7);
    AddAssetForm form(*ctx, nullptr);
    EXPECT_EQ(form.objectName(), "ADDASSET");
    EXPECT_EQ(form.windowTitle(), "Add Asset");
    EXPECT_EQ(labelsOf(&form), (QStringList{"Code", "No. of Units", "Serial No.", "Manufacturer", "Supplier",
                                            "Order No.", "Type", "Likely Site", "Comments"}));
    EXPECT_EQ(form.codeBox()->text(), "00000042");
    EXPECT_EQ(form.unitsBox()->text(), "1");
    EXPECT_EQ(form.serialBox()->text().trimmed(), "");
    for (LookupOrAddBox* b : {form.makerBox(), form.supplierBox(), form.typeBox()}) {
        EXPECT_EQ(b->code(), "");
        EXPECT_EQ(b->descriptionLabel()->text(), "");
    }
    EXPECT_EQ(form.commentsBox()->value(), "");
    ASSERT_NE(form.button("Save & Continue"), nullptr);
    EXPECT_EQ(caption(form.button("Save & Continue")), "Save & Continue");
    EXPECT_EQ(caption(form.button("Save & Return")), "Save & Return");
    EXPECT_EQ(form.spellButton()->accessibleName(), "Spellcheck");
    // The units box takes a whole number of at most three digits.
    typeInto(form.unitsBox(), "12345");
    // The digits past the third are refused one by one, so 12345 leaves 123.
    EXPECT_EQ(form.unitsBox()->text(), "123");
    typeInto(form.unitsBox(), "x7");
    // The letter is refused and the digit after it still taken, and the new typing replaces the
    // earlier 123.
    EXPECT_EQ(form.units(), 7);
}

TEST_F(AssetForms, SaveAndContinueRunsAndTheBrowserBehindShowsTheNewAssetsTicked) {
    ModalWatchdog watchdog;
    // This asset stands in the way of the run typed below. Its code lies inside the range 10 to
    // 14, so the run meets a number that is already taken.
    asset(12, {{"ATYPE", "OLD"}});
    AssetsForm browser(*ctx, *work, nullptr);
    showActive(&browser);
    AddAssetForm form(*ctx, &browser);
    showActive(&form);
    typeAndLeave(form.codeBox(), "10");
    // Leaving the box fills the code with zeros on the left to eight characters.
    EXPECT_EQ(form.codeBox()->text(), "00000010");
    typeAndLeave(form.unitsBox(), "5");
    typeAndLeave(form.serialBox(), "sn 1");
    typeAndLeave(form.typeBox()->codeBox(), "trap");
    // The type was typed in small letters and still finds the row stored as TRAP.
    EXPECT_EQ(form.typeBox()->descriptionLabel()->text(), "MOUSE TRAP");
    EXPECT_TRUE(prompts.texts().isEmpty());

    EXPECT_TRUE(form.saveAndContinue());
    // Five units from 10 cover 00000010 to 00000014. 00000012 is taken, so the run passes over it
    // and adds the other four; the message counts the assets really added.
    EXPECT_EQ(prompts.texts(), QStringList{"Only able to add 4 before existing numbers were encountered"});
    EXPECT_EQ(prompts.last()->title, "Problem");
    EXPECT_TRUE(form.isVisible());
    // The next proposal is the number after the end of the run, 10 + 5 = 15, although only four
    // assets were added.
    EXPECT_EQ(form.codeBox()->text(), "00000015");
    EXPECT_EQ(form.serialBox()->value().trimmed(), "SN 1");  // the boxes keep their values
    // The box hands out its code filled with blanks to eight characters, the form in which the
    // record holds it.
    EXPECT_EQ(form.typeBox()->code(), "TRAP    ");
    EXPECT_EQ(codes(), (QStringList{"00000010", "00000011", "00000012", "00000013", "00000014"}));
    // 00000012 is in the register but not ticked: the ticks mark what this run added.
    EXPECT_EQ(ticked(), (QStringList{"00000010", "00000011", "00000013", "00000014"}));

    // Behind the form: the browser in code order, the last new asset highlighted and ticked.
    RecordGrid& grid = browser.assetGrid();
    // One asset from before and four new ones; the browser has reread the register while the add
    // form is still open.
    EXPECT_EQ(grid.records().rowCount(), 5);
    EXPECT_EQ(trimmed(grid.highlighted()->text("CODE")), "00000014");
    EXPECT_EQ(grid.records().index(grid.highlightedRow(), AssetsForm::pickColumn()).data().toString(), "Y");

    // The next run goes on from 15 with the same details; Save & Return closes.
    prompts.clear();
    typeAndLeave(form.unitsBox(), "2");
    EXPECT_TRUE(form.saveAndReturn());
    EXPECT_EQ(prompts.texts(), QStringList{"Added All 2 Items!"});
    EXPECT_EQ(prompts.last()->title, "Done");
    EXPECT_FALSE(form.isVisible());
    // The serial number was typed once, before the first run, and goes to every unit of both runs
    // unchanged.
    EXPECT_EQ(trimmed(assetRow("00000016")->text("SERIALNO")), "SN 1");
    // The count covers the whole life of the form: four from the first run and two from the
    // second.
    EXPECT_EQ(form.addedCount(), 6);
}

TEST_F(AssetForms, RefusalsKeepTheFormAndItsBoxes) {
    asset(10);
    AddAssetForm form(*ctx, nullptr);
    showActive(&form);
    typeAndLeave(form.codeBox(), "10");
    EXPECT_FALSE(form.saveAndReturn());
    // Both faults are present here, a code already taken and an empty type. The type is tested
    // first, so only its message shows, and the focus goes to the type box.
    EXPECT_EQ(prompts.texts(), QStringList{"Sorry - you must complete a Type to add a new asset."});
    EXPECT_TRUE(form.typeBox()->codeBox()->hasFocus());

    prompts.clear();
    typeAndLeave(form.typeBox()->codeBox(), "TRAP");
    EXPECT_FALSE(form.saveAndContinue());
    // With the type filled in, the test of the code is reached. Save & Continue refuses just as
    // Save & Return does above.
    EXPECT_EQ(prompts.texts(), QStringList{"Sorry - you must complete a unique code to add a new asset."});
    EXPECT_TRUE(form.codeBox()->hasFocus());
    EXPECT_EQ(form.codeBox()->text(), "00000010");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(codes(), QStringList{"00000010"});

    // Codes whose labels would not scan back as the asset, typed as a user types them.
    for (const auto& [typed, shown, why] :
         {std::tuple<QString, QString, QString>{"s0000001", "S0000001", "would be read as a situation card"},
          {"ab_1", "0000AB_1", "holds \"_\""}}) {
        // The messages of the round before are cleared, since the check below expects exactly one.
        // The type still holds TRAP from above, so the code is the only ground left for a refusal.
        prompts.clear();
        typeAndLeave(form.codeBox(), typed);
        EXPECT_FALSE(form.saveAndReturn());
        ASSERT_EQ(prompts.texts().size(), 1);
        // The message quotes the code as the box shows it after leaving: s0000001 has eight
        // characters and is only upper-cased, while ab_1 has four and also gets four zeros in
        // front.
        EXPECT_TRUE(prompts.texts()[0].startsWith("Sorry - the code [" + shown + "] "));
        EXPECT_TRUE(prompts.texts()[0].contains(why)) << prompts.texts()[0].toStdString();
        EXPECT_EQ(prompts.last()->title, "Problem");
        EXPECT_TRUE(form.codeBox()->hasFocus());
        EXPECT_EQ(form.codeBox()->text(), shown);
        EXPECT_TRUE(form.isVisible());
        // Neither refused code has left a record behind.
        EXPECT_EQ(codes(), QStringList{"00000010"});
    }
}

TEST_F(AssetForms, UnknownCodesAreOfferedAndKeptWhateverTheAnswer) {
    ModalWatchdog watchdog;
    AddAssetForm form(*ctx, nullptr);
    showActive(&form);
    // No: the code stays without a description, and the asset is saved with it.
    prompts.answer(Answer::No);
    typeAndLeave(form.makerBox()->codeBox(), "newco");
    // The question shows the code at its full width of eight, so NEWCO is followed by three blanks
    // inside the brackets.
    EXPECT_EQ(prompts.texts(), QStringList{"[NEWCO   ] does not exist, do you want to add them?"});
    EXPECT_EQ(prompts.last()->title, "New Maker?");
    EXPECT_EQ(form.makerBox()->descriptionLabel()->text(), "");
    // No adds nothing to the maker table. The asset saved at the end of this test still carries
    // NEWCO, so a maker code in an asset need not have a row in TARMKR.
    EXPECT_FALSE(find("TARMKR", "TARMKR", "NEWCO"));

    // Yes, then Quit in EDITSUPPLIER: a row with the code and a blank description.
    prompts.clear();
    prompts.answer(Answer::Yes);
    QString editForm;
    // The handler has to be set before the box is left: the dialog runs modally inside that step,
    // and the test gets control back only when it has closed.
    whenModal<QDialog>([&](QDialog* d) {
        editForm = d->objectName();
        d->reject();
    });
    typeAndLeave(form.supplierBox()->codeBox(), "depot");
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->title, "New Supplier?");
    EXPECT_EQ(editForm, "EDITSUPPLIER");
    // The row is written on Yes, before the edit form has been answered. Quit there drops the
    // description, not the row.
    ASSERT_TRUE(find("TARSUPP", "TARSUPP", "DEPOT"));
    EXPECT_EQ(trimmed(find("TARSUPP", "TARSUPP", "DEPOT")->text("DESCRIP")), "");
    EXPECT_EQ(form.supplierBox()->descriptionLabel()->text(), "");

    // Yes, then a description saved in EDITASSETTYPE: the label shows it.
    prompts.clear();
    prompts.answer(Answer::Yes);
    whenModal<EditRecordForm>([&](EditRecordForm* e) {
        e->setValue("DESCRIP", "BAIT BOX");
        e->save();
    });
    // The description saved in the modal form must reach the label by itself; the test does not
    // leave or refill the box again before reading it.
    typeAndLeave(form.typeBox()->codeBox(), "bait");
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->title, "New Asset Type?");
    EXPECT_EQ(form.typeBox()->descriptionLabel()->text(), "BAIT BOX");

    prompts.clear();
    ASSERT_TRUE(form.saveAndReturn());
    // The register was empty when the form opened, so the untouched proposal is 00000001, and the
    // one unit is stored under it.
    const std::optional<Row> added = assetRow("00000001");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->text("MAKER"), "NEWCO   ");
    EXPECT_EQ(added->text("SUPPLIER"), "DEPOT   ");
    EXPECT_EQ(added->text("ATYPE"), "BAIT    ");
}

TEST_F(AssetForms, ACodeBoxLeftByAClickOnSaveIsLookedUpBeforeTheSave) {
    AddAssetForm form(*ctx, nullptr);
    showActive(&form);
    typeAndLeave(form.typeBox()->codeBox(), "TRAP");
    prompts.answer(Answer::No);
    typeInto(form.makerBox()->codeBox(), "newco");
    // The maker box was filled without Tab, so its look-up is still due when the button is
    // clicked. The order of the two messages below shows that the question comes before the save.
    QTest::mouseClick(form.button("Save & Return"), Qt::LeftButton);
    EXPECT_EQ(prompts.texts(),
              (QStringList{"[NEWCO   ] does not exist, do you want to add them?", "Added All 1 Items!"}));
    EXPECT_EQ(assetRow("00000001")->text("MAKER"), "NEWCO   ");
    QApplication::processEvents();
    // The events are processed once more first, so that a second look-up still waiting in the
    // queue would have asked its question by now.
    EXPECT_EQ(prompts.texts().size(), 2);  // asked once only
}

TEST_F(AssetForms, PickButtonsPutTheChosenCodeInTheBox) {
    ModalWatchdog watchdog;
    add("TARMKR", {{"CODE", "ZENITH"}, {"DESCRIP", "ZENITH PLC"}});
    AddAssetForm form(*ctx, nullptr);
    showActive(&form);
    // Quit leaves the box as it was.
    typeAndLeave(form.makerBox()->codeBox(), "ACME");
    // The handler is set before the click, because the pick list is modal and the click returns
    // only after it has closed.
    whenModal<PickListForm>([](PickListForm* p) { p->reject(); });
    form.makerBox()->pickButton()->click();
    EXPECT_EQ(form.makerBox()->code(), "ACME    ");
    // Select takes the highlighted row's code and shows its description.
    QString caption;
    whenModal<PickListForm>([&](PickListForm* p) {
        caption = p->windowTitle();
        // Row 1 is the second row of the list, ZENITH, which follows ACME.
        p->grid().highlightRow(1);
        p->select();
    });
    form.makerBox()->pickButton()->click();
    EXPECT_EQ(caption, "Manufacturers");
    EXPECT_EQ(form.makerBox()->code(), "ZENITH  ");
    EXPECT_EQ(form.makerBox()->descriptionLabel()->text(), "ZENITH PLC");
    // focusWidget gives the form's own focus child even while its window is not the active one, as
    // can be the case just after a modal dialog has closed; hasFocus would be false then.
    EXPECT_EQ(form.focusWidget(), form.makerBox()->codeBox());
    EXPECT_TRUE(prompts.texts().isEmpty());
}

// ---- EDITASSET ---------------------------------------------------------------------------------

TEST_F(AssetForms, EditFormOpensOnTheAssetAndAsksAboutUnknownCodes) {
    // Of the three looked-up codes only GHOST has no row in its table. Exactly one question is
    // therefore expected, and the supplier and the type show their descriptions.
    const qint64 recno = asset(5, {{"SERIALNO", "SN5"},
                                   {"MAKER", "GHOST"},
                                   {"SUPPLIER", "SUPP"},
                                   {"ORDERNO", "PO5"},
                                   {"PAYLOAD", "HALL"},
                                   {"COMMENTS", "as typed\r\nline 2"},
                                   {"STATUS", "M"}});
    // Queued before the form exists, since the question comes by itself once the form is on
    // screen.
    prompts.answer(Answer::No);
    EditAssetForm form(*ctx, *table("TARIV").get(recno), nullptr);
    EXPECT_EQ(form.objectName(), "EDITASSET");
    EXPECT_EQ(form.windowTitle(), "Edit Asset");
    EXPECT_EQ(labelsOf(&form), (QStringList{"Code", "Serial No.", "Manufacturer", "Supplier", "Order No.",
                                            "Type", "Likely SIte", "Comments", "Status"}));
    showActive(&form);
    // The look-up of the stored codes is not finished when showActive returns, so the test waits
    // for its question before it reads any label.
    ASSERT_TRUE(waitUntil([&] { return !prompts.texts().isEmpty(); }));
    EXPECT_EQ(prompts.texts(), QStringList{"[GHOST   ] does not exist, do you want to add them?"});
    EXPECT_EQ(prompts.last()->title, "New Maker?");
    EXPECT_EQ(form.makerBox()->descriptionLabel()->text(), "");
    EXPECT_EQ(form.supplierBox()->descriptionLabel()->text(), "SUPPLIES LTD");
    EXPECT_EQ(form.typeBox()->descriptionLabel()->text(), "MOUSE TRAP");
    EXPECT_EQ(form.codeBox()->text(), "00000005");
    EXPECT_TRUE(form.codeBox()->isReadOnly());
    EXPECT_EQ(form.serialBox()->value().trimmed(), "SN5");
    EXPECT_EQ(form.likelySiteBox()->value().trimmed(), "HALL");
    EXPECT_EQ(form.commentsBox()->value(), "as typed\nline 2");  // the memo box's own line ends
    EXPECT_EQ(form.status(), "M");
    // The list: code and caption, in the order OK, Scrapped, Missing, Damaged.
    QStringList rows;
    for (int i = 0; i < form.statusList()->count(); ++i)
        rows << form.statusList()->model()->index(i, 0).data().toString() + "|" +
                    form.statusList()->model()->index(i, 1).data().toString();
    // OK is stored as a single blank, not as an empty text, which is why the first entry starts
    // with a space before the bar.
    EXPECT_EQ(rows, (QStringList{" |OK", "S|Scrapped", "M|Missing", "D|Damaged"}));
    // Opened, the list shows both columns: the codes are in sight, not scrolled away.
    form.statusList()->showPopup();
    auto* view = qobject_cast<QTableView*>(form.statusList()->view());
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
    for (int column : {0, 1}) {
        // A negative position would mean the column is scrolled off to the left. The check after
        // it allows one pixel over the right edge.
        EXPECT_GE(view->columnViewportPosition(column), 0) << column;
        EXPECT_LE(view->columnViewportPosition(column) + view->columnWidth(column),
                  view->viewport()->width() + 1)
            << column;
    }
    // Being inside the viewport is not enough, as a column of no width would pass that too; it
    // must have room for a code letter.
    EXPECT_GE(view->columnWidth(0), view->fontMetrics().horizontalAdvance("S"));
    form.statusList()->hidePopup();
}

TEST_F(AssetForms, EditSavesDetailsAndStatusButNeverCodeOrTick) {
    struct Case {
        int statusRow;
        QString stored;
    };
    // The number is the row of the status list, the text what the record must hold afterwards.
    // Each round starts from D, so row 0 must overwrite a letter with a blank, and row 3 saves the
    // status unchanged.
    for (const Case& c : {Case{1, "S"}, Case{0, " "}, Case{2, "M"}, Case{3, "D"}}) {
        SCOPED_TRACE(c.stored.toStdString());
        // Empties the table, so that the asset 00000005 of the round before does not remain beside
        // the new one.
        table("TARIV").zap();
        const qint64 recno = asset(5, {{"STATUS", "D"},
                                       {"FLAG", true},
                                       {"SUPPPART", "PART"},
                                       {"FIRSTUSE", QDate(2020, 2, 2)},
                                       {"MAKER", "ACME"}});
        EditAssetForm form(*ctx, *table("TARIV").get(recno), nullptr);
        // The form is never shown in this test, so the look-up that follows its showing is called
        // directly.
        form.resolveCodes();
        form.statusList()->setCurrentIndex(c.statusRow);
        form.serialBox()->setValue("NEW SERIAL");
        form.commentsBox()->setValue("checked\r\nok");
        ASSERT_TRUE(form.save());
        EXPECT_TRUE(form.wasSaved());
        const Row r = *table("TARIV").get(recno);
        EXPECT_EQ(r.text("STATUS"), c.stored);
        EXPECT_EQ(trimmed(r.text("SERIALNO")), "NEW SERIAL");
        // The line end set as a carriage return and line feed is stored as a line feed alone.
        EXPECT_EQ(r.text("COMMENTS"), "checked\nok");
        EXPECT_EQ(r.text("CODE"), "00000005");
        // The tick, SUPPPART and FIRSTUSE have no box on this form. They must come through the
        // save as they were, which fails if the save writes a whole fresh record instead of the
        // edited fields.
        EXPECT_TRUE(r.logical("FLAG"));
        EXPECT_EQ(trimmed(r.text("SUPPPART")), "PART");
        EXPECT_EQ(r.date("FIRSTUSE"), QDate(2020, 2, 2));
        EXPECT_TRUE(prompts.texts().isEmpty());
    }
}

TEST_F(AssetForms, EditRefusesAnEmptyTypeAndAVanishedAsset) {
    const qint64 recno = asset(5, {{"SERIALNO", "KEEP"}});
    EditAssetForm form(*ctx, *table("TARIV").get(recno), nullptr);
    showActive(&form);
    QApplication::processEvents();
    // Two blanks count as an empty type, so filling the box with spaces does not get past the
    // test.
    typeAndLeave(form.typeBox()->codeBox(), "  ");
    form.serialBox()->setValue("CHANGED");
    EXPECT_FALSE(form.save());
    EXPECT_EQ(prompts.texts(), QStringList{"Sorry - you must complete a Type to save an asset."});
    EXPECT_EQ(prompts.last()->title, "Problem");
    EXPECT_TRUE(form.typeBox()->codeBox()->hasFocus());
    EXPECT_TRUE(form.isVisible());
    // The serial number was changed in the box before the refused save; the record keeps both its
    // old serial number and its old type.
    EXPECT_EQ(trimmed(assetRow("00000005")->text("SERIALNO")), "KEEP");
    EXPECT_EQ(trimmed(assetRow("00000005")->text("ATYPE")), "TRAP");

    // Deleted at another workstation meanwhile: nothing is written, and the form says so.
    prompts.clear();
    // The type is put back first, so that the next refusal can come only from the missing record.
    typeAndLeave(form.typeBox()->codeBox(), "TRAP");
    table("TARIV").markDeleted(recno);
    EXPECT_FALSE(form.save());
    EXPECT_EQ(prompts.texts(), QStringList{recordGoneMessage()});
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.wasSaved());
    // The record is marked deleted, so it is read with Visibility::All to show that the refused
    // save did not write to it.
    EXPECT_EQ(trimmed(table("TARIV").get(recno, Visibility::All)->text("SERIALNO")), "KEEP");
}

}  // namespace

// The run's message stands over the browser as it now is: the new assets are in its grid by the
// time the message shows.
TEST_F(AssetForms, TheRunsMessageShowsOverTheRefreshedBrowser) {
    // Runs a hook when a message is about to be shown, then answers as the scripted prompts do.
    // The hook sees the screen at that moment, which a check after the save could not tell from a
    // later refresh.
    struct SeeingPrompts : ScriptedPrompts {
        std::function<void()> atMessage;
        Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override {
            if (atMessage) atMessage();
            return ScriptedPrompts::ask(text, title, icon, buttons);
        }
    } seeing;
    // The same globals, stores and open forms with other prompts. Browser and form both take this
    // context, so their messages go through the hook; `seeing` is declared first and so outlives
    // them.
    FormContext c{ctx->globals, seeing, ctx->store, ctx->openForms, ctx->workStore};
    ModalWatchdog watchdog;
    AssetsForm browser(c, *work, nullptr);
    showActive(&browser);
    AddAssetForm form(c, &browser);
    showActive(&form);
    typeAndLeave(form.codeBox(), "20");
    typeAndLeave(form.unitsBox(), "3");
    typeAndLeave(form.typeBox()->codeBox(), "trap");
    // Stays at -1 if no message is shown, which cannot be mistaken for an empty grid.
    int rowsAtMessage = -1;
    QString highlightedAtMessage;
    seeing.atMessage = [&] {
        rowsAtMessage = browser.assetGrid().records().rowCount();
        if (auto r = browser.assetGrid().highlighted()) highlightedAtMessage = trimmed(r->text("CODE"));
    };
    EXPECT_TRUE(form.saveAndContinue());
    EXPECT_EQ(seeing.texts(), QStringList{"Added All 3 Items!"});
    // The register was empty, so the three rows are the run itself, 00000020 to 00000022, with the
    // last one highlighted.
    EXPECT_EQ(rowsAtMessage, 3);
    EXPECT_EQ(highlightedAtMessage, "00000022");
}
