// The pick lists: the protocol (positioning, Select, double-click, Quit, limited lists, the add
// button) and the four reference pick lists.

#include "ReferenceTestSupport.h"

#include "reference/ui/LookupOrAddBox.h"
#include "reference/ui/ReferencePickLists.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace tarven;
using namespace tarven::test;

namespace {

// Drives the pick lists and the look-up-or-add box through real widgets over a fixture store,
// checking both what the user sees and what a call returns. Tests that inspect a list build
// PickListForm directly and show it. Tests that go through pickMaker, pickSupplier or
// pickTechnician block until the modal form closes, so the user's action has to be queued with
// later or whenModal before the call. LookupBox builds on the same fixture, adding a dialog with
// the code box and a second field that takes the focus away from it.
class PickLists : public FormsFixture {
protected:
    // The codes go in out of alphabetical order, so code order can be told from insertion order.
    // In a list the rows are ALPHA 0, BRAVO 1, CHARLIE 2, DELTA 3, and tests below rely on those
    // positions.
    void makers() {
        for (const char* c : {"BRAVO", "ALPHA", "DELTA", "CHARLIE"})
            add("TARMKR", {{"CODE", c}, {"DESCRIP", QString(c) + " LTD"}});
        // ECHO is deleted as soon as it is added, which leaves four live rows and one code that
        // only a deleted row holds.
        table("TARMKR").markDeleted(add("TARMKR", {{"CODE", "ECHO"}}));
    }
    // The row is a position in the grid's current order, not a record number. The grid must
    // already be shown and laid out, because the click point comes from the cell's rectangle in
    // viewport coordinates.
    static void doubleClickRow(RecordGrid& g, int row, int column) {
        // What a real double-click delivers: press, release, double-click, release. (QTest's
        // mouseDClick leaves out the first release, which the grid needs to see a double-click.)
        const QPoint at = g.visualRect(g.records().index(row, column)).center();
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, at);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), g.viewport()->mapToGlobal(QPointF(at)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so the event can live on the stack.
        QApplication::sendEvent(g.viewport(), &dbl);
        // If the double-click chose the row, the form has closed and there is nothing left to
        // release over. On a row that can't be chosen the form stays up, and the release completes
        // the gesture.
        if (g.isVisible()) QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, at);
    }
};

// Trailing blanks don't count in the match, but otherwise the whole code must agree. Anything else
// opens on the first row, not the nearest one: "D" gives ALPHA, not DELTA.
TEST_F(PickLists, ReferenceListsOpenOnTheCodePassedIn) {
    makers();
    struct Case {
        QString current;
        QString highlighted;
    };
    const Case cases[] = {
        {"CHARLIE ", "CHARLIE"}, {"DELTA", "DELTA"},    {"", "ALPHA"},
        {"NOSUCH", "ALPHA"},     {"ECHO", "ALPHA"},  // held only by a deleted row
        {"CHAR", "ALPHA"},                           // the beginning of a stored code is not that code
        {"D", "ALPHA"},          {"CHARLIEX", "ALPHA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current.toStdString());
        // The starting code is a constructor argument, so each case needs a form of its own.
        PickListForm pick(*ctx, referencePickListSpec(ReferenceKind::Manufacturers), c.current, nullptr);
        showActive(&pick);
        EXPECT_EQ(trimmed(pick.grid().highlighted()->text("CODE")), c.highlighted);
        EXPECT_TRUE(pick.grid().hasFocus());
        // Four rows, not five: the deleted ECHO is not listed.
        EXPECT_EQ(pick.grid().records().rowCount(), 4);
        EXPECT_EQ(trimmed(pick.grid().records().rowAt(0)->text("CODE")), "ALPHA");  // code order
    }
}

// No rows are seeded, since names, headings and buttons come from the spec alone.
TEST_F(PickLists, CaptionsAndColumns) {
    struct Case {
        PickListSpec desc;
        const char *form, *caption, *second;
    };
    const Case cases[] = {
        {referencePickListSpec(ReferenceKind::Manufacturers), "PICKMAKER", "Manufacturers", "DESCRIP"},
        {referencePickListSpec(ReferenceKind::Suppliers), "PICKSUPPLIER", "Suppliers", "DESCRIP"},
        {referencePickListSpec(ReferenceKind::AssetTypes), "PICKATYPE", "Asset Types", "DESCRIP"},
        {technicianPickListSpec(), "PICKTECHNICIAN", "Technicians", "FULLNAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        PickListForm pick(*ctx, c.desc, {}, nullptr);
        EXPECT_EQ(pick.objectName(), c.form);
        EXPECT_EQ(pick.windowTitle(), c.caption);
        const StoreTableModel& m = pick.grid().records();
        EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Code");
        EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Description");
        // The heading reads "Description" in all four lists, so only the field name shows that
        // technicians take theirs from FULLNAME.
        EXPECT_EQ(m.columns()[1].field, c.second);
        EXPECT_EQ(caption(pick.selectButton()), "Select");
        EXPECT_EQ(pick.selectButton()->shortcut(), QKeySequence(QStringLiteral("Alt+S")));
        // Without an add action the pointer is null, not a hidden button, so code using
        // addButton() has to allow for that.
        EXPECT_EQ(pick.addButton(), nullptr);
    }
}

// The codes and names run in opposite directions: ZOE has the lower code, ADAM the earlier name. A
// code held by a live row opens the list under TARTECH1 on that row. A blank, unknown or deleted
// code opens it under TARTECH2, where ADAM comes first.
TEST_F(PickLists, TechnicianOrderDependsOnTheCodeFound) {
    add("TARTECH", {{"CODE", "00000001"}, {"FULLNAME", "ZOE"}});
    add("TARTECH", {{"CODE", "00000002"}, {"FULLNAME", "ADAM"}});
    const qint64 gone = add("TARTECH", {{"CODE", "00000003"}, {"FULLNAME", "GONE"}});
    table("TARTECH").markDeleted(gone);
    struct Case {
        QString current;
        QString order;
        QString highlighted;
    };
    const Case cases[] = {
        {"00000001", "TARTECH1", "ZOE"},
        {"00000003", "TARTECH2", "ADAM"},
        {"00000009", "TARTECH2", "ADAM"},
        {"", "TARTECH2", "ADAM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current.toStdString());
        PickListForm pick(*ctx, technicianPickListSpec(), c.current, nullptr);
        // The highlight alone would not prove the order, since ZOE could be highlighted under
        // either tag.
        EXPECT_EQ(pick.grid().records().tag(), c.order);
        EXPECT_EQ(trimmed(pick.grid().highlighted()->text("FULLNAME")), c.highlighted);
    }
}

TEST_F(PickLists, SelectDoubleClickAndQuit) {
    ModalWatchdog watchdog;
    makers();
    // Quit (and Escape) return nothing, whatever was passed in.
    later([] { activeModal<PickListForm>()->quitButton()->click(); });
    // The result is empty rather than the "DELTA" passed in, so a caller can tell leaving the list
    // from choosing the same code again.
    EXPECT_EQ(pickMaker(*ctx, "DELTA", nullptr), std::nullopt);
    later([] { QTest::keyClick(activeModal<PickListForm>(), Qt::Key_Escape); });
    EXPECT_EQ(pickMaker(*ctx, "DELTA", nullptr), std::nullopt);
    // Select returns the highlighted code at full width.
    later([] { activeModal<PickListForm>()->selectButton()->click(); });
    // Codes are eight characters wide: the five letters of DELTA and three blanks.
    EXPECT_EQ(pickMaker(*ctx, "DELTA", nullptr), std::optional<QString>("DELTA   "));
    // A double-click on a cell of either column chooses that row.
    for (int column : {0, 1}) {
        // Row 1 is BRAVO in code order. The blank starting code puts the highlight on ALPHA, so
        // getting BRAVO back shows that the double-click itself picked the row.
        whenModal<PickListForm>([column](PickListForm* p) { doubleClickRow(p->grid(), 1, column); });
        EXPECT_EQ(pickMaker(*ctx, "", nullptr), std::optional<QString>("BRAVO   ")) << column;
    }
    EXPECT_TRUE(prompts.texts().isEmpty());
}

// With no row to highlight, Select still closes the form, otherwise these calls would not return.
// The result is empty, and the "ANY" passed in is not handed back.
TEST_F(PickLists, SelectOnAnEmptyListChoosesNothing) {
    ModalWatchdog watchdog;
    later([] { activeModal<PickListForm>()->selectButton()->click(); });
    EXPECT_EQ(pickSupplier(*ctx, "ANY", nullptr), std::nullopt);
    later([] { activeModal<PickListForm>()->selectButton()->click(); });
    EXPECT_EQ(pickTechnician(*ctx, "", nullptr), std::nullopt);
}

// The generic pick list's limited form and add button, as the contract and site lists use them.
TEST_F(PickLists, LimitedListAndAddButton) {
    ModalWatchdog watchdog;
    add("TARLOC", {{"CODE", "00000001"}, {"CONTRACT", "00000001"}, {"DESCRIP", "OTHER SITE"}});
    add("TARLOC", {{"CODE", "00000002"}, {"CONTRACT", "00000002"}, {"DESCRIP", "OURS"}});
    PickListSpec desc;
    desc.formName = "PICKLOCATION";
    desc.caption = "Pick Site / Property";
    desc.table = "TARLOC";
    desc.displayTag = "TARLOC3";
    desc.columns = {{"Site Name / Property", "DESCRIP"}};
    // This only decides which rows can be chosen. It filters nothing out, so the other contract's
    // site is still listed, in grey.
    desc.rowEnabled = [](const Row& r) { return r.text("CONTRACT") == "00000002"; };
    desc.addCaption = "Add Site";
    int adds = 0;
    // The callback stores the row itself and returns its record number, which lets the list find
    // and highlight it. The counter is captured by reference; the form is declared after it and so
    // is destroyed first.
    desc.add = [&](FormContext& c, QWidget*) -> std::optional<qint64> {
        ++adds;
        return c.store.table("TARLOC").appendByName(
            {{"CODE", "00000003"}, {"CONTRACT", "00000002"}, {"DESCRIP", "NEW SITE"}});
    };
    PickListForm pick(*ctx, desc, {}, nullptr);
    showActive(&pick);
    RecordGrid& g = pick.grid();
    ASSERT_EQ(g.records().rowCount(), 2);
    // The opening highlight does not skip rows that can't be chosen, so the list starts on the
    // grey one.
    EXPECT_EQ(trimmed(g.highlighted()->text("DESCRIP")), "OTHER SITE");
    EXPECT_EQ(g.records().data(g.records().index(0, 0), Qt::BackgroundRole).value<QColor>(),
              QColor(192, 192, 192));
    // An invalid background means the row is drawn in the view's normal colours.
    EXPECT_FALSE(g.records().data(g.records().index(1, 0), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(pick.selectButton()->isEnabled());
    doubleClickRow(g, 0, 0);  // a grey row: nothing happens
    EXPECT_TRUE(pick.isVisible());
    // A disabled button stops a click but not a direct call, so select() has to refuse the grey
    // row itself.
    EXPECT_FALSE(pick.select());
    g.highlightRow(1);
    EXPECT_TRUE(pick.selectButton()->isEnabled());

    // The add button: the new row is highlighted and can be chosen; the list stays open.
    pick.addButton()->click();
    EXPECT_EQ(adds, 1);
    EXPECT_TRUE(pick.isVisible());
    // The grid reloads while open and now holds the grey row, the old site and the new one.
    EXPECT_EQ(g.records().rowCount(), 3);
    EXPECT_EQ(trimmed(g.highlighted()->text("DESCRIP")), "NEW SITE");
    // The new row has contract 00000002, so it passes rowEnabled and Select is available at once.
    EXPECT_TRUE(pick.selectButton()->isEnabled());
    EXPECT_TRUE(pick.select());
    // The choice is the row's CODE, although the only column on show is DESCRIP.
    EXPECT_EQ(pick.chosen(), std::optional<QString>("00000003"));
}

// ---- the look-up-or-add code box -----------------------------------------------------------

class LookupBox : public PickLists {
protected:
    // The base SetUp must run first, because the box is built on ctx. The layout's widgets are
    // children of the dialog, which owns them; box and other are plain pointers, valid only while
    // form lives.
    void SetUp() override {
        PickLists::SetUp();
        form = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(form.get());
        box = new LookupOrAddBox(*ctx, referenceLookup(ReferenceKind::Manufacturers), form.get());
        other = new QLineEdit(form.get());
        layout->addWidget(box);
        layout->addWidget(other);
        showActive(form.get());
    }
    // Types a code and then tabs to the other field, because leaving the box is what sets off the
    // look-up. The events are processed once more at the end so that work queued by the focus
    // change gets done before the test checks anything.
    void leaveWith(const QString& typed) {
        showActive(form.get());  // again, after a modal form closed over it
        typeInto(box->codeBox(), typed);
        other->setFocus(Qt::TabFocusReason);
        waitUntil([this] { return !box->codeBox()->hasFocus(); });
        QApplication::processEvents();
    }
    std::unique_ptr<QDialog> form;
    LookupOrAddBox* box = nullptr;
    QLineEdit* other = nullptr;
};

// The typed "acme" comes back in capitals and padded to eight. Three blanks count as no code: the
// box returns an empty string rather than padding, clears the description and asks nothing.
TEST_F(LookupBox, KnownCodeShowsItsDescription) {
    add("TARMKR", {{"CODE", "ACME"}, {"DESCRIP", "ACME TOOLS"}});
    leaveWith("acme");
    EXPECT_EQ(box->code(), "ACME    ");
    EXPECT_EQ(box->descriptionLabel()->text(), "ACME TOOLS");
    EXPECT_TRUE(prompts.texts().isEmpty());
    leaveWith("   ");
    EXPECT_EQ(box->code(), "");
    EXPECT_EQ(box->descriptionLabel()->text(), "");
    EXPECT_TRUE(prompts.texts().isEmpty());
}

// Answering Yes adds the row before the edit form opens, so quitting that form still leaves a row
// with a blank description. Answering No adds nothing.
TEST_F(LookupBox, UnknownCodeAnswers) {
    ModalWatchdog watchdog;
    struct Case {
        const char* what;
        Answer answer;
        bool typeDescription;  // in the edit form: Save Changes with one, or Quit
        bool rowAdded;
        QString label;
    };
    const Case cases[] = {
        {"No", Answer::No, false, false, ""},
        {"Yes, then Quit in the edit form", Answer::Yes, false, true, ""},
        {"Yes, then a description saved", Answer::Yes, true, true, "NEW MAKER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table and the recorded prompts are emptied for each case. Otherwise NEWONE would
        // already be known after a Yes, and the count of one prompt below would be wrong.
        table("TARMKR").zap();
        prompts.clear();
        prompts.answer(c.answer);
        bool editSeen = false;
        // The handler is set only for Yes, since No opens no edit form for it to act on.
        if (c.answer == Answer::Yes)
            whenModal<QDialog>([&](QDialog* e) {
                editSeen = e->objectName() == "EDITMANUFACTURER";
                auto* ef = dynamic_cast<EditRecordForm*>(e);
                ASSERT_NE(ef, nullptr);
                EXPECT_EQ(ef->value("CODE"), "NEWONE  ");
                EXPECT_EQ(ef->value("DESCRIP").trimmed(), "");
                if (c.typeDescription) {
                    typeInto(ef->entry("DESCRIP"), "new maker");
                    ef->saveButton()->click();
                } else {
                    ef->quitButton()->click();
                }
            });
        // The leading blank is dropped, the letters become capitals and two blanks fill the code
        // to eight: "NEWONE  ".
        leaveWith(" newone");
        waitUntil([&] { return prompts.texts().size() == 1; });
        ASSERT_EQ(prompts.texts(), QStringList{"[NEWONE  ] does not exist, do you want to add them?"});
        EXPECT_EQ(prompts.last()->title, "New Maker?");
        EXPECT_EQ(prompts.last()->buttons, Buttons::YesNo);
        EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
        EXPECT_EQ(editSeen, c.answer == Answer::Yes);
        // After No the box therefore holds a code that no row has, with an empty description
        // beside it.
        EXPECT_EQ(box->code(), "NEWONE  ");  // kept in every case
        EXPECT_EQ(box->descriptionLabel()->text(), c.label);
        EXPECT_EQ(find("TARMKR", "TARMKR", "NEWONE").has_value(), c.rowAdded);
    }
}

TEST_F(LookupBox, PickButtonTakesTheChosenCode) {
    ModalWatchdog watchdog;
    makers();
    // Setting the code from the program looks up the description too, without any change of focus.
    box->setCode("BRAVO");
    EXPECT_EQ(box->descriptionLabel()->text(), "BRAVO LTD");
    later([] {
        auto* p = activeModal<PickListForm>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->objectName(), "PICKMAKER");
        EXPECT_EQ(trimmed(p->grid().highlighted()->text("CODE")), "BRAVO");
        // Row 3 in code order is DELTA.
        p->grid().highlightRow(3);
        p->selectButton()->click();
    });
    box->pickButton()->click();
    EXPECT_EQ(box->code(), "DELTA   ");
    EXPECT_EQ(box->descriptionLabel()->text(), "DELTA LTD");
    // Quit leaves the box as it was.
    later([] { activeModal<PickListForm>()->quitButton()->click(); });
    box->pickButton()->click();
    EXPECT_EQ(box->code(), "DELTA   ");
    EXPECT_EQ(box->descriptionLabel()->text(), "DELTA LTD");
    EXPECT_TRUE(prompts.texts().isEmpty());
}

}  // namespace

// A pick list is as wide as its columns: the last one (the receive list's "P.O. Number") shows
// without a horizontal scroll bar.
TEST_F(PickLists, EveryColumnShowsWithoutScrolling) {
    add("TARCUST", {{"CODE", "00000001"}, {"DESCRIP", "ACME"}, {"CONTACT", "PAT"}, {"TELNO", "555"}});
    PickListSpec desc;
    desc.formName = "PICKWIDE";
    desc.caption = "Wide";
    desc.table = "TARCUST";
    desc.displayTag = "TARCUST1";
    desc.columns = {{"Name", "DESCRIP"}, {"Contact", "CONTACT"}, {"P.O. Number", "TELNO"}};
    PickListForm pick(*ctx, desc, "", nullptr);
    showActive(&pick);
    // The columns and viewport get their final sizes from pending events, so the measurements must
    // wait for these.
    QApplication::processEvents();
    // A scroll bar whose maximum is 0 has nowhere to scroll.
    EXPECT_EQ(pick.grid().horizontalScrollBar()->maximum(), 0);
    const int last = int(desc.columns.size()) - 1;
    // The left edge of the last column plus its width is its right edge, which may pass the
    // viewport by one pixel at most. An edge at 300 needs a viewport at least 299 wide.
    EXPECT_LE(pick.grid().columnViewportPosition(last) + pick.grid().columnWidth(last),
              pick.grid().viewport()->width() + 1);
}
