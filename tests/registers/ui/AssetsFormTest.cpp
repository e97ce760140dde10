// ASSETS driven offscreen: caption, grid order, the inspection history and its comments, the
// "Pick" ticks, the buttons in both roles, the delete behind the real administrator gate, and
// the label printing through LABELLAYOUT.

#include "AssetTestSupport.h"

#include "records/ui/RecordGrid.h"
#include "reference/ui/ReferenceTestSupport.h"
#include "registers/ui/AddAssetForm.h"
#include "registers/ui/AssetsForm.h"
#include "registers/ui/EditAssetForm.h"
#include "reports/AssetLabels.h"
#include "reports/ui/LabelLayoutForm.h"
#include "shell/ui/AdminGateForm.h"
#include "shell/ui/FormBlocks.h"

#include "database/TableNames.h"
#include "reference/ui/LookupOrAddBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableView>

using namespace tarven;
using namespace tarven::test;

namespace {

// The code the administrator gate takes today.
QString todaysCode() { return getDayCode(kDayCodeTable, systemToday()); }

// Opens the browser on the fixture's stores and drives it as a user does. The helpers read codes
// from the grid's own model, so a test can compare what the screen shows with what the register
// holds.
class AssetsScreen : public AssetFixture {
protected:
    std::unique_ptr<AssetsForm> open() {
        auto form = std::make_unique<AssetsForm>(*ctx, *work, nullptr);
        showActive(form.get());
        return form;
    }
    static QStringList gridCodes(const AssetsForm& f) {
        // Column 0 holds the code. The codes come in the order of the grid's rows, so the list
        // also shows whether the grid is in code order or in the order of adding.
        QStringList out;
        const StoreTableModel& m = f.assetGrid().records();
        for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, 0).data().toString();
        return out;
    }
    static QString highlightedCode(const AssetsForm& f) {
        const std::optional<Row> r = f.assetGrid().highlighted();
        // An empty text means that no row is highlighted, as on an empty register.
        return r ? trimmed(r->text("CODE")) : QString();
    }
    static void clickPick(AssetsForm& f, int row) {
        RecordGrid& g = f.assetGrid();
        // The cell has a place on the screen only while the grid is laid out, so the form must be
        // shown first, which open() does.
        const QPoint at = g.visualRect(g.records().index(row, AssetsForm::pickColumn())).center();
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // Answers the administrator gate that `step` opens with `code` (Quit when empty).
    void answerGate(const QString& code) {
        // The code is captured by value: the handler runs when the gate opens, after this function
        // has returned and its argument may be gone.
        whenModal<AdminGateForm>([code](AdminGateForm* gate) {
            if (code.isEmpty()) {
                gate->reject();
                return;
            }
            typeInto(gate->passwordBox(), code);
            gate->ok();
        });
    }
};

TEST_F(AssetsScreen, CaptionFromTheFirstFourAssetTypes) {
    {
        // The inner block destroys the first form before the types are stored, and the form opened
        // afterwards shows the new caption.
        auto f = open();
        EXPECT_EQ(f->windowTitle(), "Traps And The Like - But You Need To Set Some Up!");
        EXPECT_EQ(f->objectName(), "ASSETS");
    }
    for (const char* t : {"E:RAT BAIT", "A:MOUSE TRAP", "C:fly killer", "B:INSECT  MONITOR", "D:BAIT BOX"}) {
        // Each text is the code and the description with a colon between them. They are stored out
        // of code order, E first, to tell code order from the order of adding.
        const QStringList parts = QString(t).split(':');
        add("TARTYPE", {{"CODE", parts[0]}, {"DESCRIP", parts[1]}});
    }
    auto f = open();
    // The first four by code are A to D, so RAT BAIT under E is left out. Each word gets one
    // capital, whatever its case in the table, and the double blank in INSECT  MONITOR stays.
    EXPECT_EQ(f->windowTitle(), "Mouse Trap, Insect  Monitor, Fly Killer, Bait Box");
}

TEST_F(AssetsScreen, GridColumnsAndOrder) {
    asset(30);
    asset(10, {{"STATUS", "S"},
               {"FLAG", true},
               {"SERIALNO", "SER"},
               {"MAKER", "ACME"},
               {"SUPPLIER", "SUPP"},
               {"ORDERNO", "PO1"}});
    asset(20);
    // Stored and deleted at once; it must not appear in either order of the grid.
    table("TARIV").markDeleted(asset(15));
    auto f = open();
    const StoreTableModel& m = f->assetGrid().records();
    QStringList headings;
    for (int c = 0; c < m.columnCount(); ++c) headings << m.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, (QStringList{"Code", "Serial No.", "Manufacturer", "Type", "Status", "Pick",
                                     "Supplier", "Order No."}));
    // Opening: the order of adding; the first row highlighted.
    EXPECT_EQ(gridCodes(*f), (QStringList{"00000030", "00000010", "00000020"}));
    EXPECT_FALSE(f->inCodeOrder());
    EXPECT_EQ(highlightedCode(*f), "00000030");
    QStringList row;
    for (int c = 0; c < m.columnCount(); ++c) row << m.index(1, c).data().toString();
    // Row 1 is the second asset added. Its FLAG shows as Y in the Pick column, which stands
    // between Status and Supplier.
    EXPECT_EQ(row, (QStringList{"00000010", "SER", "ACME", "TRAP", "S", "Y", "SUPP", "PO1"}));
    // Clear 'Ticks' puts the grid in code order for the rest of the visit.
    f->button("Clear 'Ticks'")->click();
    EXPECT_TRUE(f->inCodeOrder());
    EXPECT_EQ(gridCodes(*f), (QStringList{"00000010", "00000020", "00000030"}));
    // The highlight goes to the top row of the new order and does not stay on 00000030.
    EXPECT_EQ(highlightedCode(*f), "00000010");
}

TEST_F(AssetsScreen, HistoryOfTheHighlightedAssetAndCommentsOfTheHighlightedInspection) {
    add("TAREVENT", {{"CODE", "SEEN"}, {"DESCRIP", "Seen"}});
    asset(1);
    asset(2);
    inspection(code8(1), QDate(2024, 2, 1), "10:00:00", "SEEN", "first visit");
    inspection(code8(1), QDate(2024, 6, 1), "09:15:00", "", "latest visit");
    inspection(code8(1), QDate(2024, 6, 1), "09:15:00", "SEEN", "same moment, second");
    // This inspection has the latest date of all and would head the list if deleted records were
    // taken along.
    table("TARINSP").markDeleted(inspection(code8(1), QDate(2025, 1, 1), "10:00:00", "SEEN", "deleted"));

    auto f = open();
    EXPECT_EQ(f->historyHeader(), "Inspections for 00000001");
    EXPECT_EQ(f->historyGrid()->model()->headerData(0, Qt::Horizontal).toString(),
              "Inspections for 00000001");
    ASSERT_EQ(f->historyLines().size(), 3);
    // The newest inspection comes first, so the one of February is last, with its event code
    // replaced by the description from TAREVENT.
    EXPECT_EQ(f->historyLines()[2], "01/02/2024 at 10:00:00 Seen");
    // Two inspections share this moment, and one has no event. The test checks only the date and
    // time here, not which of the two stands first.
    EXPECT_TRUE(f->historyLines()[0].startsWith("01/06/2024 at 09:15:00 "));
    // Two inspections at one moment both show the comments of the first in tag order.
    EXPECT_EQ(f->commentsBox()->toPlainText(), "latest visit");
    EXPECT_TRUE(f->commentsBox()->isReadOnly());
    // The work table holds the inspections of the highlighted asset alone, filled again whenever
    // the highlight moves; further down it is empty for 00000002.
    EXPECT_EQ(work->table("TMPINSP").count(), 3);

    f->historyGrid()->setCurrentIndex(f->historyGrid()->model()->index(2, 0));
    // Moving in the history changes the comments without touching the highlighted asset.
    EXPECT_EQ(f->commentsBox()->toPlainText(), "first visit");

    // An asset without inspections: an empty history under its code, empty comments.
    f->assetGrid().highlightRow(1);
    EXPECT_EQ(f->historyHeader(), "Inspections for 00000002");
    EXPECT_TRUE(f->historyLines().isEmpty());
    EXPECT_EQ(f->commentsBox()->toPlainText(), "");
    EXPECT_EQ(work->table("TMPINSP").count(), 0);
}

TEST_F(AssetsScreen, EmptyRegister) {
    // A row left over from an earlier use of the work table. Opening must remove it even though
    // there is no asset whose inspections would replace it.
    work->table("TMPINSP").appendByName({{"ASSET", "STALE"}});
    auto f = open();
    EXPECT_EQ(f->historyHeader(), "Inspections on ...");
    EXPECT_TRUE(f->historyLines().isEmpty());
    EXPECT_EQ(work->table("TMPINSP").count(), 0);
    // Every button is harmless on an empty register.
    prompts.clear();
    // There is no highlighted row to work on. Each call has to return without a message and
    // without opening a modal form, as no handler is set here to close one.
    f->editAsset();
    f->deleteAsset();
    f->switchTicks();
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(AssetsScreen, ScreenMakesItsWorkTableWhenNoMenuPreparedIt) {
    // Opening must create the table again before the history is filled; the one inspection below
    // shows that it also works.
    work->dropTable("TMPINSP");
    asset(1);
    inspection(code8(1), QDate(2024, 2, 1), "10:00:00");
    auto f = open();
    EXPECT_EQ(f->historyLines().size(), 1);
}

TEST_F(AssetsScreen, TechnicianBrowsesOnlyButQuitStillClearsTicks) {
    // Set before the form opens, since the test expects the buttons to be disabled from the start.
    globals.hqMode = false;
    asset(1, {{"FLAG", true}});
    asset(2);
    inspection(code8(2), QDate(2024, 2, 1), "10:00:00", "", "seen");
    auto f = open();
    for (const char* b :
         {"Add Asset", "Edit Asset", "Delete Asset", "Clear 'Ticks'", "Switch 'Ticks'", "Print Labels"}) {
        ASSERT_NE(f->button(b), nullptr) << b;
        EXPECT_FALSE(f->button(b)->isEnabled()) << b;
    }
    EXPECT_TRUE(f->quitButton()->isEnabled());
    clickPick(*f, 1);
    // The click on the second row's Pick cell ticks nothing; the one tick is that stored with
    // 00000001 before the screen was opened.
    EXPECT_EQ(ticked(), QStringList{"00000001"});
    f->assetGrid().highlightRow(1);
    EXPECT_EQ(f->historyLines().size(), 1);
    EXPECT_EQ(f->commentsBox()->toPlainText(), "seen");
    f->quitButton()->click();
    EXPECT_FALSE(f->isVisible());
    // The tick was not made on this screen, and the technician may not change ticks, yet closing
    // clears it all the same.
    EXPECT_TRUE(ticked().isEmpty());
}

TEST_F(AssetsScreen, PickTicksInPlaceAndQuitClearsThem) {
    asset(1);
    asset(2);
    auto f = open();
    clickPick(*f, 1);
    EXPECT_EQ(ticked(), QStringList{"00000002"});
    // The grid shows the tick in the same row, without moving the asset or the highlight.
    EXPECT_EQ(f->assetGrid().records().index(1, AssetsForm::pickColumn()).data().toString(), "Y");
    EXPECT_EQ(highlightedCode(*f), "00000002");
    // The space bar on the cell ticks too; a click on another column does not.
    f->assetGrid().setCurrentIndex(f->assetGrid().records().index(0, AssetsForm::pickColumn()));
    // The space bar acts on the current cell, so the Pick cell of the first row is made current
    // beforehand.
    QTest::keyClick(f->assetGrid().viewport(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(ticked(), (QStringList{"00000001", "00000002"}));
    clickPick(*f, 1);
    // The second click on the same cell takes its tick away again; the other asset's tick is not
    // affected.
    EXPECT_EQ(ticked(), QStringList{"00000001"});
    const QPoint code = f->assetGrid().visualRect(f->assetGrid().records().index(1, 0)).center();
    QTest::mouseClick(f->assetGrid().viewport(), Qt::LeftButton, {}, code);
    QApplication::processEvents();
    EXPECT_EQ(ticked(), QStringList{"00000001"});
    QTest::keyClick(f.get(), Qt::Key_Escape);  // presses Quit
    // The key press need not have closed the form by the time it returns, so the test waits for
    // that before it looks at the ticks.
    EXPECT_TRUE(waitUntil([&] { return !f->isVisible(); }));
    EXPECT_TRUE(ticked().isEmpty());
}

TEST_F(AssetsScreen, SwitchTicksInvertsEveryTick) {
    // Added from 10 down to 1, so the opening order is the reverse of the code order. 3, 4 and 8
    // start ticked, which leaves the other seven to be ticked after the switch.
    for (int n = 10; n >= 1; --n) asset(n, {{"FLAG", n == 3 || n == 4 || n == 8}});
    auto f = open();
    f->assetGrid().highlightRow(5);
    f->button("Switch 'Ticks'")->click();
    EXPECT_EQ(ticked(), (QStringList{"00000001", "00000002", "00000005", "00000006", "00000007", "00000009",
                                     "00000010"}));
    EXPECT_TRUE(f->inCodeOrder());
    // The highlight stood on row 5 and goes back to the top, which is 00000001 in code order. It
    // was not ticked before, so its cell now shows Y.
    EXPECT_EQ(f->assetGrid().highlightedRow(), 0);
    EXPECT_EQ(f->assetGrid().records().index(0, AssetsForm::pickColumn()).data().toString(), "Y");
}

TEST_F(AssetsScreen, DeleteAssetBehindTheGate) {
    ModalWatchdog watchdog;
    asset(1);
    asset(2);
    asset(3);
    inspection(code8(3), QDate(2024, 2, 1), "10:00:00");
    auto f = open();

    // Inspected: refused before the gate is asked.
    f->assetGrid().highlightRow(2);
    f->button("Delete Asset")->click();
    // No answer is set for the gate at this point: the inspection must stop the delete before the
    // administrator's code is asked for.
    EXPECT_EQ(prompts.texts(), QStringList{"Unable to delete - Inspections Exist!"});
    EXPECT_EQ(prompts.last()->title, "Problem");
    EXPECT_EQ(codes().size(), 3);

    // The gate refused (Quit): nothing changes, nothing more is said.
    prompts.clear();
    f->assetGrid().highlightRow(1);
    // An empty code makes the helper press Quit on the gate.
    answerGate({});
    f->button("Delete Asset")->click();
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(codes().size(), 3);

    // Today's code: deleted, the highlight goes to the row above.
    answerGate(todaysCode());
    // The highlight is still on the second row, 00000002, as the refused gate moved nothing.
    f->button("Delete Asset")->click();
    EXPECT_EQ(codes(), (QStringList{"00000001", "00000003"}));
    EXPECT_EQ(gridCodes(*f), (QStringList{"00000001", "00000003"}));
    EXPECT_EQ(highlightedCode(*f), "00000001");
    EXPECT_TRUE(prompts.texts().isEmpty());

    // The first row deleted: the new first row.
    answerGate(todaysCode());
    f->assetGrid().highlightRow(0);
    f->button("Delete Asset")->click();
    EXPECT_EQ(codes(), QStringList{"00000003"});
    // There is no row above the first, so the highlight stays at the top, on the asset that moved
    // up. Its one inspection shows that the history has followed.
    EXPECT_EQ(highlightedCode(*f), "00000003");
    EXPECT_EQ(f->historyLines().size(), 1);
}

TEST_F(AssetsScreen, AddAssetButtonLeavesTheNewAssetsTickedInCodeOrder) {
    ModalWatchdog watchdog;
    asset(5);
    asset(2);
    // The type must be known, as an unknown one would ask a question and add a second text to the
    // messages checked below.
    add("TARTYPE", {{"CODE", "TRAP"}, {"DESCRIP", "MOUSE TRAP"}});
    auto f = open();
    EXPECT_FALSE(f->inCodeOrder());
    bool codeOrderBehind = false;
    whenModal<AddAssetForm>([&](AddAssetForm* add) {
        // Read while the add form is open, to show that the browser changes its order before the
        // form runs and not only after a save.
        codeOrderBehind = f->inCodeOrder();
        EXPECT_EQ(add->codeBox()->text(), "00000006");
        add->unitsBox()->setValue("3");
        // The code is set without leaving the box, and the save is called straight away.
        add->typeBox()->codeBox()->setValue("TRAP");
        add->saveAndReturn();
    });
    f->button("Add Asset")->click();
    EXPECT_TRUE(codeOrderBehind);
    EXPECT_EQ(prompts.texts(), QStringList{"Added All 3 Items!"});
    EXPECT_EQ(gridCodes(*f), (QStringList{"00000002", "00000005", "00000006", "00000007", "00000008"}));
    // Three units from the proposal 6 end at 8, and the last asset added gets the highlight.
    EXPECT_EQ(highlightedCode(*f), "00000008");
    EXPECT_EQ(ticked(), (QStringList{"00000006", "00000007", "00000008"}));
}

TEST_F(AssetsScreen, EditAssetSavedPutsTheGridInCodeOrder) {
    ModalWatchdog watchdog;
    asset(9);
    asset(4);
    add("TARTYPE", {{"CODE", "TRAP"}, {"DESCRIP", "MOUSE TRAP"}});
    auto f = open();
    // Quit: nothing saved, the order stays.
    whenModal<EditAssetForm>([](EditAssetForm* e) { e->reject(); });
    f->button("Edit Asset")->click();
    // Opening the edit form alone does not reorder the grid; only a save does, as the second half
    // of the test shows.
    EXPECT_FALSE(f->inCodeOrder());
    // Save on the highlighted asset (00000009, the first in the order of adding).
    QString edited;
    whenModal<EditAssetForm>([&](EditAssetForm* e) {
        edited = e->codeBox()->text();
        // Entry 1 of the status list is Scrapped, stored as S.
        e->statusList()->setCurrentIndex(1);
        e->save();
    });
    f->button("Edit Asset")->click();
    EXPECT_EQ(edited, "00000009");
    EXPECT_EQ(assetRow("00000009")->text("STATUS"), "S");
    EXPECT_TRUE(f->inCodeOrder());
    EXPECT_EQ(gridCodes(*f), (QStringList{"00000004", "00000009"}));
    // The highlight follows the asset, not the row: 00000009 was first in the order of adding and
    // is second in code order.
    EXPECT_EQ(highlightedCode(*f), "00000009");
    EXPECT_EQ(f->assetGrid().records().index(1, 4).data().toString(), "S");
}

TEST_F(AssetsScreen, PrintLabels) {
    ModalWatchdog watchdog;
    // Added out of code order, with every asset but 00000005 ticked, so that both the choice and
    // the sorting of the labels can be seen.
    for (int n : {7, 3, 5, 1}) asset(n, {{"FLAG", n != 5}});
    auto f = open();
    std::vector<LabelSheetLayout::PlacedLabel> shown;
    int runs = 0;
    // Takes the place of showing the layout, so the test can read the positions. The cast to a
    // reference throws if the screen passes a layout of another kind.
    f->setLayoutRunner([&](ReportLayout& layout) {
        ++runs;
        shown = dynamic_cast<LabelSheetLayout&>(layout).placement();
    });

    // Quit on LABELLAYOUT: nothing built, nothing shown, the order stays.
    whenModal<LabelLayoutForm>([](LabelLayoutForm* l) { l->reject(); });
    f->button("Print Labels")->click();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_FALSE(f->inCodeOrder());
    // The label table must not exist yet, which shows that it is built only after the positions
    // have been accepted.
    EXPECT_FALSE(work->hasTable(tables::kAssetLabels.name));

    // Positions 1 and 2 used already: the ticked assets in code order from position 3.
    f->assetGrid().highlightRow(2);
    QString caption;
    whenModal<LabelLayoutForm>([&](LabelLayoutForm* l) {
        caption = l->windowTitle();
        // A cleared box marks a label already used. With 1 and 2 cleared, the three ticked assets
        // get positions 3, 4 and 5.
        l->box(1)->setChecked(false);
        l->box(2)->setChecked(false);
        l->useTicked();
    });
    f->button("Print Labels")->click();
    EXPECT_EQ(caption, "Which labels are Unused?");
    ASSERT_EQ(runs, 1);
    ASSERT_EQ(shown.size(), 3u);
    QStringList placed;
    for (const auto& p : shown) placed << QString::number(p.position);
    EXPECT_EQ(placed, (QStringList{"3", "4", "5"}));
    const std::vector<Row> rows = labelRows(work->table(tables::kAssetLabels.name));
    // The table has a row for each position of the sheet, also for those without an asset, so the
    // row at index 2 is position 3.
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(trimmed(rows[2].text("CODE")), "00000001");
    EXPECT_EQ(trimmed(rows[3].text("CODE")), "00000003");
    EXPECT_EQ(trimmed(rows[4].text("CODE")), "00000007");
    // Among the rows without an asset, FLAG tells a used position from a free one: index 0 is
    // position 1, cleared above, and index 9 is position 10, still free.
    EXPECT_FALSE(rows[0].logical("FLAG"));  // a used position's placeholder
    EXPECT_TRUE(rows[9].logical("FLAG"));   // a free one's
    EXPECT_TRUE(f->inCodeOrder());
    // Printing puts the grid in code order and the highlight at the top, away from the row 2
    // chosen before.
    EXPECT_EQ(f->assetGrid().highlightedRow(), 0);
    EXPECT_EQ(ticked(), (QStringList{"00000001", "00000003", "00000007"}));  // the ticks stay

    // Nothing ticked: the message, and no layout.
    f->clearTicks();
    whenModal<LabelLayoutForm>([](LabelLayoutForm* l) { l->useTicked(); });
    f->button("Print Labels")->click();
    // The count still stands at 1 from the run before, so the layout was not called a second time.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(prompts.texts(), QStringList{"You must Pick some labels to print them"});
    EXPECT_EQ(prompts.last()->title, "Select Some Assets");
    EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
}

TEST_F(AssetsScreen, OpenAssetsRunsModallyOnTheWorkStoreOfTempDir) {
    ModalWatchdog watchdog;
    work.reset();  // openAssets opens the work store of TEMPDIR itself
    asset(1, {{"FLAG", true}});
    inspection(code8(1), QDate(2024, 2, 1), "10:00:00");
    QStringList lines;
    // openAssets blocks until the screen closes. The history is therefore read inside the handler,
    // before reject closes the form.
    whenModal<AssetsForm>([&](AssetsForm* f) {
        lines = f->historyLines();
        f->reject();
    });
    openAssets(*ctx, nullptr);
    EXPECT_EQ(lines.size(), 1);
    // Closing through reject clears the ticks just as the Quit button does.
    EXPECT_TRUE(ticked().isEmpty());
    // The work store is opened afresh from the folder, so the row found was really written there,
    // and it is still there after the screen has closed.
    EXPECT_EQ(TableStore::openWorkStore(temp.path()).table("TMPINSP").count(), 1);
}

}  // namespace
