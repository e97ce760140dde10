// Inspection event kinds: the list, add and edit forms, Move Up and Move Down, the delete guard
// and the printed list, driven through the real forms offscreen.

#include "ReferenceTestSupport.h"

#include "reference/ui/EventKindForms.h"
#include "reports/ReportRunner.h"

#include <QCheckBox>
#include <QProcess>

using namespace tarven;
using namespace tarven::test;

namespace {

class EventKinds : public FormsFixture {
protected:
    // Appends the record directly, without the forms' trimming, numbering or refusals, so tests
    // can store leading blanks, gaps between numbers or codes that are not digits. Returns the
    // record number.
    qint64 kind(const QString& code, const QString& itemNo, const QString& descrip, bool missing = false,
                bool scrapped = false, const QString& category = {}, const QString& descrip1 = {}) {
        return add("TAREVENT", {{"CODE", code},
                                {"ITEMNO", itemNo},
                                {"CATEGORY", category},
                                {"DESCRIP", descrip},
                                {"DESCRIP1", descrip1},
                                {"MISSING", missing},
                                {"SCRAPPED", scrapped}});
    }
    // "CODE ITEMNO DESCRIP" of the live kinds in item-number order.
    QStringList kinds() const {
        QStringList out;
        ScanOptions o;
        o.tag = "TAREVENT1";
        table("TAREVENT").scan(o, [&](const Row& r) {
            // Code and item number keep their padding, so a short code such as "A" is followed by
            // several blanks; whoever splits the line has to skip empty parts.
            out << r.text("CODE") + " " + r.text("ITEMNO") + " " + trimmed(r.text("DESCRIP"));
            return true;
        });
        return out;
    }
    QString cell(const ListForm& list, int row, int column) const {
        const StoreTableModel& m = list.grid().records();
        return m.data(m.index(row, column)).toString();
    }
    // The move buttons have no caption to search by, so they are found by their accessible name.
    // Gives null when the list has no such button.
    QPushButton* moveButton(const ListForm& list, bool up) const {
        for (QPushButton* b : list.findChildren<QPushButton*>())
            if (b->accessibleName() == (up ? "Move Up" : "Move Down")) return b;
        return nullptr;
    }
};

TEST_F(EventKinds, ListShowsTheKindsInItemOrder) {
    // Codes and item numbers run in opposite directions, so a list sorted by code or in the order
    // of adding would put SECOND first and fail.
    kind("00000001", "00000002", "  SECOND ", true, false, "CAT B", " MORE ");
    kind("00000002", "00000001", "FIRST", false, true, "CAT A");
    table("TAREVENT").markDeleted(kind("00000003", "00000003", "GONE"));
    auto list = makeEventKindsList(*ctx, nullptr);
    // The focus check further down depends on the window being active, hence showActive rather
    // than a plain show.
    showActive(list.get());
    EXPECT_EQ(list->objectName(), "INSPECTIONEVENTS");
    EXPECT_EQ(list->windowTitle(), "Inspection Events");
    const StoreTableModel& m = list->grid().records();
    QStringList headings;
    for (int c = 0; c < m.columnCount(); ++c) headings << m.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, (QStringList{"Category", "Description", "Missing", "Scrap"}));
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(cell(*list, 0, 0), "CAT A");
    EXPECT_EQ(cell(*list, 0, 1), "FIRST ");  // both lines trimmed, joined by one blank
    EXPECT_EQ(cell(*list, 1, 1), "SECOND MORE");
    // A flag shows as Y when set and as an empty cell when not; FIRST is scrapped but not missing.
    EXPECT_EQ(cell(*list, 0, 3), "Y");
    EXPECT_EQ(cell(*list, 1, 2), "Y");
    EXPECT_EQ(cell(*list, 0, 2), "");
    EXPECT_EQ(list->grid().highlightedRow(), 0);
    EXPECT_TRUE(list->grid().hasFocus());
    // The move buttons are pictures without a caption; the others carry theirs.
    for (const bool up : {true, false}) {
        QPushButton* b = moveButton(*list, up);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_FALSE(b->icon().isNull());
    }
    for (const char* c : {"Add Event", "Edit Event", "Delete", "Print"})
        EXPECT_NE(list->button(c), nullptr) << c;
    EXPECT_FALSE(list->button("Print")->icon().isNull());
}

TEST_F(EventKinds, AddIssuesCodeAndItemNumber) {
    struct Case {
        const char* what;
        std::function<void()> before;
        QString code, itemNo;
    };
    // In the second case the highest code, 7, and the highest item number, 9, sit on different
    // records, giving 8 and 10. In the third the live kind holds 1 and the deleted one 2, so 2 is
    // issued again.
    const Case cases[] = {
        {"empty table", [] {}, "00000001", "00000001"},
        {"after the highest of each",
         [&] {
             kind("00000004", "00000009", "A");
             kind("00000007", "00000002", "B");
         },
         "00000008", "00000010"},
        {"deleted top kinds are issued again",
         [&] {
             kind("00000001", "00000001", "A");
             table("TAREVENT").markDeleted(kind("00000002", "00000002", "B"));
         },
         "00000002", "00000002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty table, otherwise the numbers left by the case before
        // would raise the ones expected here.
        table("TAREVENT").zap();
        c.before();
        // There is no kind to copy from, so the description has to be typed before the form can
        // save.
        EventKindForm form(*ctx, false, std::nullopt, nullptr);
        showActive(&form);
        EXPECT_EQ(form.value("CODE"), c.code);
        EXPECT_EQ(form.value("ITEMNO"), c.itemNo);
        typeInto(form.entry("DESCRIP"), "found");
        ASSERT_TRUE(form.saveAndReturn());
        const auto r = find("TAREVENT", "TAREVENT2", c.code);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->text("ITEMNO"), c.itemNo);
        EXPECT_FALSE(r->logical("FLAG"));
    }
}

TEST_F(EventKinds, AddStartsAsACopyAndSavesTwiceUnderNewNumbers) {
    ModalWatchdog watchdog;
    kind("00000001", "00000001", "DAMAGED", false, true, "CONDITION", "BEYOND REPAIR");
    kind("00000002", "00000002", "LAST ONE");
    auto list = makeEventKindsList(*ctx, nullptr);
    showActive(list.get());
    QString objectName, title, category, descrip1;
    // The starting values are the opposite of those expected, so the checks below fail if the
    // steps never ran.
    bool scrapped = false, missing = true, focusInCategory = false;
    QStringList codes;
    // Set up before the click on Add Event, which does not return until the add form is closed.
    // What the steps see is kept in locals and checked after that.
    later([&] {
        auto* f = activeModal<EventKindForm>();
        ASSERT_NE(f, nullptr);
        objectName = f->objectName();
        title = f->windowTitle();
        category = trimmed(f->value("CATEGORY"));
        descrip1 = trimmed(f->value("DESCRIP1"));
        scrapped = f->scrappedBox()->isChecked();
        missing = f->missingBox()->isChecked();
        focusInCategory = f->focusWidget() == f->entry("CATEGORY");
        f->continueButton()->click();
        // Continue saves and leaves the form open. Read after the click, the boxes show the
        // numbers just saved under, 3 the first time and 4 the second; Quit then adds nothing
        // more.
        codes << f->value("CODE") + "/" + f->value("ITEMNO");
        f->continueButton()->click();
        codes << f->value("CODE") + "/" + f->value("ITEMNO");
        f->quitButton()->click();
    });
    list->button("Add Event")->click();
    EXPECT_EQ(objectName, "ADDINSPECTIONEVENT");
    EXPECT_EQ(title, "Add Inspection Event");
    // The copy is taken from DAMAGED, the row the list highlights on opening, and not from LAST
    // ONE, although the new numbers follow on from that last kind.
    EXPECT_EQ(category, "CONDITION");
    EXPECT_EQ(descrip1, "BEYOND REPAIR");
    EXPECT_TRUE(scrapped);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(focusInCategory);
    EXPECT_EQ(codes, (QStringList{"00000003/00000003", "00000004/00000004"}));
    EXPECT_EQ(kinds(), (QStringList{"00000001 00000001 DAMAGED", "00000002 00000002 LAST ONE",
                                    "00000003 00000003 DAMAGED", "00000004 00000004 DAMAGED"}));
    EXPECT_TRUE(find("TAREVENT", "TAREVENT2", "00000004")->logical("SCRAPPED"));
    EXPECT_EQ(find("TAREVENT", "TAREVENT2", "00000004")->text("DESCRIP1").trimmed(), "BEYOND REPAIR");
    // The list highlights its last kind, the one just added.
    EXPECT_EQ(list->grid().highlighted()->text("CODE"), "00000004");
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(EventKinds, BlankDescriptionsAreRefused) {
    const qint64 r = kind("00000001", "00000001", "KEEP");
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit" : "add");
        prompts.clear();
        EventKindForm form(*ctx, edit, table("TAREVENT").get(r), nullptr);
        showActive(&form);
        // Both forms start with KEEP in this box, the add form because it copies the record, so
        // the text must be typed over with blanks to get a refusal.
        typeInto(form.entry("DESCRIP"), "   ");
        typeInto(form.entry("DESCRIP1"), "second line only");
        // The edit form saves through Save and the add form through Continue; each path has its
        // own wording for the refusal.
        if (edit) form.saveButton()->click();
        else form.continueButton()->click();
        EXPECT_EQ(prompts.texts(),
                  QStringList{edit ? "Sorry - you must complete a Description."
                                   : "Sorry - you must complete a Description to add a new Event."});
        EXPECT_EQ(prompts.last()->title, "Problem");
        EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
        // After a refusal the form stays open with the focus in its first box, and the table is
        // unchanged, the add having left no half-filled record.
        EXPECT_TRUE(form.entry("CATEGORY")->hasFocus());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(kinds(), QStringList{"00000001 00000001 KEEP"});
    }
}

TEST_F(EventKinds, EditWritesTextsAndFlagsButNeverCodeOrItemNumber) {
    // Code and item number differ, 5 and 3, so a save that mixed them up or issued new ones would
    // show.
    const qint64 r = kind("00000005", "00000003", "OLD", false, false, "CAT");
    EventKindForm form(*ctx, true, table("TAREVENT").get(r), nullptr);
    showActive(&form);
    EXPECT_EQ(form.objectName(), "EDITINSPECTIONEVENT");
    EXPECT_EQ(form.windowTitle(), "Edit Inspection Event");
    EXPECT_EQ(caption(form.saveButton()), "Save");
    EXPECT_TRUE(form.entry("CODE")->isReadOnly());
    EXPECT_TRUE(form.entry("ITEMNO")->isReadOnly());
    EXPECT_TRUE(form.entry("CATEGORY")->hasFocus());
    typeInto(form.entry("CATEGORY"), "visual");
    typeInto(form.entry("DESCRIP"), "not found");
    typeInto(form.entry("DESCRIP1"), "looked everywhere");
    form.missingBox()->setChecked(true);
    form.scrappedBox()->setChecked(true);
    form.saveButton()->click();
    EXPECT_FALSE(form.isVisible());
    const auto after = table("TAREVENT").get(r);
    EXPECT_EQ(after->text("CODE"), "00000005");
    EXPECT_EQ(after->text("ITEMNO"), "00000003");
    // Stored texts are padded to the width of their field, 30 characters here and 100 for the
    // description, and typed small letters arrive as capitals.
    EXPECT_EQ(after->text("CATEGORY"), QString("VISUAL").leftJustified(30));
    EXPECT_EQ(after->text("DESCRIP"), QString("NOT FOUND").leftJustified(100));
    EXPECT_EQ(after->text("DESCRIP1").trimmed(), "LOOKED EVERYWHERE");
    EXPECT_TRUE(after->logical("MISSING"));
    EXPECT_TRUE(after->logical("SCRAPPED"));
}

TEST_F(EventKinds, PaddedBoxesShowTheirTextFromTheStart) {
    // The text has 53 characters and is padded to 100. With the cursor at the end, a narrow box
    // would scroll to the blanks and hide the words, which is why the cursor position is what gets
    // checked.
    const qint64 r = kind("00000001", "00000001", "A DESCRIPTION THAT THE PADDING WOULD PUSH OUT OF VIEW");
    EventKindForm form(*ctx, true, table("TAREVENT").get(r), nullptr);
    showActive(&form);
    EXPECT_EQ(form.entry("DESCRIP")->cursorPosition(), 0);
    form.entry("DESCRIP")->setFocus();
    // Moves the cursor away from the start, so that finding it at 0 afterwards shows it was put
    // back on leaving the box.
    QTest::keyClick(form.entry("DESCRIP"), Qt::Key_End);
    form.entry("CATEGORY")->setFocus();  // leaving pads the text again
    // Polls instead of checking at once, so the cursor may also be put back while pending events
    // are handled.
    EXPECT_TRUE(waitUntil([&] { return form.entry("DESCRIP")->cursorPosition() == 0; }));
    EXPECT_EQ(form.entry("DESCRIP")->text().size(), 100);
}

TEST_F(EventKinds, EditOnAnEmptyListWritesNothingAndCloses) {
    EventKindForm form(*ctx, true, std::nullopt, nullptr);
    showActive(&form);
    typeInto(form.entry("DESCRIP"), "something");
    // False means here that nothing was written, not that the form waits for a correction: it
    // closes without a message, unlike after a blank description.
    EXPECT_FALSE(form.saveEdit());
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(kinds().isEmpty());
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(EventKinds, MovesExchangeItemNumbers) {
    struct Case {
        const char* what;
        // The row highlighted before the click, counted from 0 over the live kinds.
        int highlight;
        bool up;
        QStringList order;  // codes in item-number order afterwards
        int highlightAfter;
    };
    // The first and last rows cover both ends, where the click must change neither the order nor
    // the highlight.
    const Case cases[] = {
        {"second row up", 1, true, {"B", "A", "C"}, 0},
        {"first row up", 0, true, {"A", "B", "C"}, 0},
        {"first row down", 0, false, {"B", "A", "C"}, 1},
        {"last row down", 2, false, {"A", "B", "C"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        table("TAREVENT").zap();
        kind("A", "00000001", "KIND A");
        // The deleted kind lies between A and B in item order, and a move has to step over it.
        // Moving B up therefore exchanges 5 with A's 1 and leaves the deleted 2 alone.
        table("TAREVENT").markDeleted(kind("X", "00000002", "DELETED BETWEEN"));
        kind("B", "00000005", "KIND B");
        kind("C", "00000009", "KIND C");
        auto list = makeEventKindsList(*ctx, nullptr);
        showActive(list.get());
        list->grid().highlightRow(c.highlight);
        // Noted before the click, because the highlight has to follow the kind and not the row:
        // after "second row up" B is still highlighted, now in row 0.
        const QString moved = trimmed(list->grid().highlighted()->text("CODE"));
        moveButton(*list, c.up)->click();
        QStringList order, items;
        for (const QString& k : kinds()) {
            // The codes are padded, so splitting at each blank would yield empty parts and
            // parts[1] would not be the item number.
            const QStringList parts = k.split(' ', Qt::SkipEmptyParts);
            order << parts[0];
            items << parts[1];
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(items, (QStringList{"00000001", "00000005", "00000009"}));  // the numbers stay distinct
        EXPECT_EQ(list->grid().highlightedRow(), c.highlightAfter);
        EXPECT_EQ(trimmed(list->grid().highlighted()->text("CODE")), moved);
        EXPECT_TRUE(list->grid().hasFocus());
    }
    // An empty list: neither button does anything.
    table("TAREVENT").zap();
    auto list = makeEventKindsList(*ctx, nullptr);
    showActive(list.get());
    moveButton(*list, true)->click();
    moveButton(*list, false)->click();
    EXPECT_TRUE(kinds().isEmpty());
    // A record number that is not in the table is answered with false, not with an error.
    EXPECT_FALSE(moveEventKind(*store, 12345, true));
}

TEST_F(EventKinds, MoveDownKeepsRowsAboveInView) {
    for (int i = 1; i <= 40; ++i) {
        // Padding with zeros makes text order agree with number order; without it "10" would sort
        // before "2".
        const QString n = QString::number(i).rightJustified(8, '0');
        kind(n, n, QString("KIND %1").arg(i));
    }
    auto list = makeEventKindsList(*ctx, nullptr);
    // Low enough that the forty rows do not fit, so the grid has to scroll.
    list->resize(640, 300);
    showActive(list.get());
    RecordGrid& grid = list->grid();
    grid.highlightRow(20);
    // With row 20 at the bottom edge, its new place in row 21 is out of view, and the move has to
    // scroll to show it.
    grid.scrollTo(grid.records().index(20, 0), QAbstractItemView::PositionAtBottom);
    moveButton(*list, false)->click();
    EXPECT_EQ(grid.highlightedRow(), 21);
    EXPECT_EQ(grid.rowAt(0), 18);  // three rows above the moved kind at the top
}

TEST_F(EventKinds, DeleteIsGuardedByLiveInspections) {
    kind("00000001", "00000001", "FIRST");
    kind("00000002", "00000002", "SECOND");
    // The second kind is held by a live inspection and the first only by a deleted one, so the
    // guard must look at live inspections alone.
    const qint64 inspection = add("TARINSP", {{"SURVEY", "00000001"}, {"ETYPE", "00000002"}});
    table("TARINSP").markDeleted(add("TARINSP", {{"SURVEY", "00000001"}, {"ETYPE", "00000001"}}));
    auto list = makeEventKindsList(*ctx, nullptr);
    showActive(list.get());
    list->grid().highlightRow(1);
    list->button("Delete")->click();
    EXPECT_EQ(prompts.texts(), QStringList{"Unable To Delete - Inspections Exist!"});
    EXPECT_EQ(kinds().size(), 2);
    // With its last live inspection gone the same kind can be deleted; the refusal left it
    // highlighted, so the second click needs no new selection.
    table("TARINSP").markDeleted(inspection);
    list->button("Delete")->click();
    EXPECT_EQ(kinds(), QStringList{"00000001 00000001 FIRST"});
    // The deleted kind was in the last row, so the highlight falls back to the row that remains.
    // The next Delete relies on this to hit the first kind.
    EXPECT_EQ(list->grid().highlightedRow(), 0);
    // The deleted kind keeps its code (never a free slot).
    EXPECT_EQ(table("TAREVENT").seek("TAREVENT2", "00000002", Visibility::DeletedOnly)->text("CODE"),
              "00000002");
    // Only a dead inspection names the first kind: it goes.
    list->button("Delete")->click();
    EXPECT_TRUE(kinds().isEmpty());
    // Still the single refusal from the start: neither successful delete added a message.
    EXPECT_EQ(prompts.texts().size(), 1);
}

TEST_F(EventKinds, PrintedListLeavesOutTheMissingKinds) {
    // In item order the kinds run 00000002, 00000003, 00000001, so printing by code would put
    // THIRD IN ORDER first and fail the order check at the end.
    kind("00000001", "00000003", "THIRD IN ORDER", false, false, "CHECKS");
    kind("00000002", "00000001", "NOT FOUND AT ALL", true, false, "ABSENCE");
    kind("00000003", "00000002", "BROKEN BEYOND REPAIR", false, true, "CONDITION", "AND SCRAPPED");
    TempFolder out;
    int shown = 0;
    QString text;
    // The list hands the finished layout to this callback when Print is clicked. The test exports
    // it as a PDF and reads the words back, so what is checked is the printed text and not the
    // layout's data.
    auto list = makeEventKindsList(*ctx, nullptr, [&](ReportLayout& layout) {
        ++shown;
        // A failed assertion leaves only this callback, not the test; text then stays empty and
        // the checks for expected words fail too.
        ASSERT_TRUE(ReportRunner(globals).exportPdf(layout, out.file("events.pdf")));
        QProcess p;
        // Needs the pdftotext program on the machine; the final "-" sends the text to standard
        // output. If it cannot be started, the wait returns false and the assertion reports it.
        p.start("pdftotext", {"-layout", out.file("events.pdf"), "-"});
        ASSERT_TRUE(p.waitForFinished(30000));
        text = QString::fromUtf8(p.readAllStandardOutput()).simplified();  // a wrapped line reads on
    });
    showActive(list.get());
    EXPECT_EQ(list->grid().records().rowCount(), 3);  // the list form shows them all
    list->button("Print")->click();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(text.contains("Inspection Events"));
    EXPECT_FALSE(text.contains("NOT FOUND AT ALL"));
    EXPECT_TRUE(text.contains("BROKEN BEYOND REPAIR AND SCRAPPED"));
    // If THIRD IN ORDER were not printed, its index would be -1 and this check would fail as well.
    EXPECT_LT(text.indexOf("BROKEN BEYOND"), text.indexOf("THIRD IN ORDER"));
    EXPECT_TRUE(text.contains("00000003"));
}

TEST_F(EventKinds, TheMenuEntryOpensTheList) {
    ModalWatchdog watchdog;
    kind("00000001", "00000001", "ONLY");
    // Stays at -1 if the steps never reach an open list, which tells that apart from a list with
    // no rows.
    int rows = -1;
    later([&] {
        auto* list = activeModal<ListForm>();
        ASSERT_NE(list, nullptr);
        rows = list->grid().records().rowCount();
        list->quitButton()->click();
    });
    openInspectionEvents(*ctx, nullptr);
    EXPECT_EQ(rows, 1);
}

}  // namespace
