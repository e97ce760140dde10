// Manufacturers, suppliers and asset types: the list, add and edit forms driven offscreen.

#include "ReferenceTestSupport.h"

#include "reference/ui/ReferenceLists.h"

#include <QLabel>

using namespace tarven;
using namespace tarven::test;

namespace {

// Runs the list, add and edit forms offscreen against a fixture store, with each TEST_P body
// repeated for manufacturers, suppliers and asset types. Those bodies take the table, captions and
// messages from the kind's definition, so they prove behaviour but can't notice a wrong text;
// TheThreeInstances pins the texts as literals instead. The forms meet in the store: what an add
// or edit form saves appears in the list open behind it. The last tests use FormsFixture directly
// and work on manufacturers alone.
class ReferenceLists : public FormsFixture, public ::testing::WithParamInterface<ReferenceKind> {
protected:
    const ReferenceListDef& def() const { return referenceListDef(GetParam()); }
    QString tbl() const { return def().table; }
    // Returns the record number, which a test needs for deleting the row or opening an edit form
    // on it.
    qint64 addRow(const QString& code, const QString& descrip = {}) {
        return add(tbl(), {{"CODE", code}, {"DESCRIP", descrip}});
    }
    // The table name is passed twice because the code-order tag has the same name as its table.
    // Deleted rows are left out and the codes come without their padding.
    QStringList codes() const { return live(tbl(), tbl(), "CODE"); }
};

// The list form's name becomes the suffix of the test name, as in
// All/ReferenceLists.DeleteMovesTheHighlight/SUPPLIERS. GoogleTest accepts only letters, digits
// and underscores there, so a form name with a blank in it would not do.
INSTANTIATE_TEST_SUITE_P(All, ReferenceLists,
                         ::testing::Values(ReferenceKind::Manufacturers, ReferenceKind::Suppliers,
                                           ReferenceKind::AssetTypes),
                         [](const auto& info) {
                             return referenceListDef(info.param).listForm.toStdString();
                         });

// Each kind is spelled out in full so that a change to a definition shows up here. A new kind
// needs a row here and an entry in the parameter list above.
TEST(ReferenceListTexts, TheThreeInstances) {
    struct Case {
        ReferenceKind kind;
        const char *table, *list, *caption, *addButton, *editButton, *guardTag, *addCaption, *addEmpty,
            *addInUse, *editCaption, *editEmpty, *pick, *title;
    };
    const Case cases[] = {
        {ReferenceKind::Manufacturers, "TARMKR", "MANUFACTURERS", "Manufacturers", "Add Manufacturer",
         "Edit Manufacturer", "TARIV2", "Add Manufacturer",
         "Sorry - you must complete a code to add a new manufacturer.",
         "Sorry - you must complete a unique code to add a new manufacturer.", "Edit Manufacturer",
         "Sorry - you must complete a code to edit a manufacturer.", "PICKMAKER", "New Maker?"},
        {ReferenceKind::Suppliers, "TARSUPP", "SUPPLIERS", "Suppliers", "Add Supplier", "Edit Supplier",
         "TARIV3", "Add Supplier", "Sorry - you must complete a code to add a new supplier.",
         "Sorry - you must complete a unique code to add a new supplier.", "Edit Supplier",
         "Sorry - you must complete a code to edit a supplier.", "PICKSUPPLIER", "New Supplier?"},
        {ReferenceKind::AssetTypes, "TARTYPE", "ASSETTYPES", "Asset Types", "Add Asset Type",
         "Edit Asset Type", "TARIV4", "Add Asset Type",
         "Sorry - you must complete a code to add a new asset type.",
         "Sorry - you must complete a unique code to add a new asset type.", "Edit Asset Type",
         "Sorry - you must complete a code to edit a asset type.", "PICKATYPE", "New Asset Type?"},
    };
    for (const Case& c : cases) {
        const ReferenceListDef& d = referenceListDef(c.kind);
        SCOPED_TRACE(c.list);
        EXPECT_EQ(d.table, c.table);
        EXPECT_EQ(d.listForm, c.list);
        EXPECT_EQ(d.listCaption, c.caption);
        EXPECT_EQ(d.addButton, c.addButton);
        EXPECT_EQ(d.editButton, c.editButton);
        EXPECT_EQ(d.guardTag, c.guardTag);
        EXPECT_EQ(d.addCaption, c.addCaption);
        EXPECT_EQ(d.addEmptyCode, c.addEmpty);
        EXPECT_EQ(d.addCodeInUse, c.addInUse);
        EXPECT_EQ(d.editCaption, c.editCaption);
        EXPECT_EQ(d.editEmptyCode, c.editEmpty);
        EXPECT_EQ(d.pickForm, c.pick);
        EXPECT_EQ(d.lookupTitle, c.title);
    }
}

TEST_P(ReferenceLists, ListShowsLiveRowsInCodeOrder) {
    addRow("ZED", "LAST");
    addRow("ABC", "FIRST");
    // GONE is added and deleted in one step, so it must be missing from the two rows expected
    // below.
    table(tbl()).markDeleted(addRow("GONE"));
    auto list = makeReferenceListForm(*ctx, GetParam(), nullptr);
    showActive(list.get());
    EXPECT_EQ(list->windowTitle(), def().listCaption);
    EXPECT_EQ(list->objectName(), def().listForm);
    QStringList buttons;
    // Quit is left out by pointer, and what remains is compared in order, so moving a button fails
    // the test as well as renaming it.
    for (QPushButton* b : list->findChildren<QPushButton*>())
        if (b != list->quitButton()) buttons << caption(b);
    EXPECT_EQ(buttons, (QStringList{def().addButton, def().editButton, "Delete"}));
    const StoreTableModel& m = list->grid().records();
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Code");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Description");
    ASSERT_EQ(m.rowCount(), 2);
    // The model's display text is trimmed, unlike the stored code, which would be "ABC" and five
    // blanks.
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "ABC");
    EXPECT_EQ(m.data(m.index(1, 1)).toString(), "LAST");
    EXPECT_EQ(list->grid().highlightedRow(), 0);
    EXPECT_TRUE(list->grid().hasFocus());
    EXPECT_TRUE(openForms.isOpen(def().listForm));
}

// With no row to start from, both boxes open blank. Continue is then refused, the focus goes back
// to the code, and nothing is stored.
TEST_P(ReferenceLists, AddOnAnEmptyListRefusesABlankCode) {
    auto form = makeAddReferenceForm(*ctx, GetParam(), std::nullopt, nullptr);
    showActive(form.get());
    EXPECT_EQ(form->windowTitle(), def().addCaption);
    EXPECT_EQ(form->value("CODE").trimmed(), "");
    EXPECT_EQ(form->value("DESCRIP").trimmed(), "");
    EXPECT_TRUE(form->entry("CODE")->hasFocus());
    form->continueButton()->click();
    ASSERT_EQ(prompts.texts(), QStringList{def().addEmptyCode});
    EXPECT_EQ(prompts.last()->title, "Problem");
    EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    EXPECT_TRUE(form->entry("CODE")->hasFocus());
    EXPECT_TRUE(codes().isEmpty());
}

// The form opens with a copy of the highlighted row, so saving without changing the code collides
// with that very row. BBB is refused, the form stays open and the table is unchanged.
TEST_P(ReferenceLists, AddStartsFromTheHighlightedRowAndRefusesItsCode) {
    addRow("AAA", "FIRST");
    const qint64 second = addRow("BBB", "SECOND");
    auto form = makeAddReferenceForm(*ctx, GetParam(), table(tbl()).get(second), nullptr);
    showActive(form.get());
    EXPECT_EQ(form->value("CODE"), "BBB     ");
    EXPECT_EQ(form->value("DESCRIP").trimmed(), "SECOND");
    EXPECT_FALSE(form->current().has_value());  // quitting now leaves the list's highlight alone
    form->returnButton()->click();
    EXPECT_EQ(prompts.texts(), QStringList{def().addCodeInUse});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(codes(), (QStringList{"AAA", "BBB"}));
    // The refusal moves the current record to the first row in code order.
    EXPECT_EQ(form->current(), find(tbl(), tbl(), "AAA")->recno);
}

// Blanks at either end are dropped, those inside are kept, letters become capitals and the rest is
// filled to eight: "ab cd " is stored as "AB CD" and three blanks, while "12345678" already fills
// the field.
TEST_P(ReferenceLists, CodesAreStoredAsTheBoxNormalisesThem) {
    struct Case {
        QString typed;
        QString stored;
    };
    const Case cases[] = {
        {"  acme", "ACME    "},
        {"ab cd ", "AB CD   "},
        {"12345678", "12345678"},
        {"x", "X       "},
    };
    auto form = makeAddReferenceForm(*ctx, GetParam(), std::nullopt, nullptr);
    showActive(form.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(form->entry("CODE"), c.typed);
        typeInto(form->entry("DESCRIP"), "some thing");
        // One form stores all four rows, since this save leaves it open. The ASSERT also guards
        // the next step, which dereferences the current record number that a successful save sets.
        ASSERT_TRUE(form->saveAndContinue());
        const auto r = table(tbl()).get(*form->current());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->text("CODE"), c.stored);
        // The description is padded to 30 in the same way: ten characters and twenty blanks.
        EXPECT_EQ(r->text("DESCRIP"), QString("SOME THING").leftJustified(30));
    }
    EXPECT_TRUE(prompts.texts().isEmpty());
}

// Only live rows count when a code is checked for being unique. The deleted OLD does not block the
// new one, and it stays out of the live codes afterwards.
TEST_P(ReferenceLists, ACodeHeldOnlyByADeletedRowIsFree) {
    table(tbl()).markDeleted(addRow("OLD", "WAS"));
    auto form = makeAddReferenceForm(*ctx, GetParam(), std::nullopt, nullptr);
    showActive(form.get());
    typeInto(form->entry("CODE"), "old");
    EXPECT_TRUE(form->saveAndReturn());
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(codes(), QStringList{"OLD"});
    // A successful save-and-return ends the dialog as accepted.
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_P(ReferenceLists, SaveAndContinueTwiceStoresOnceAndRefreshesTheList) {
    addRow("AAA");
    addRow("ZZZ");
    auto list = makeReferenceListForm(*ctx, GetParam(), nullptr);
    list->show();
    // The first row, AAA, is highlighted when the list opens, so the form starts from that one.
    auto form = makeAddReferenceForm(*ctx, GetParam(), list->grid().highlighted(), nullptr);
    showActive(form.get());
    typeInto(form->entry("CODE"), "mmm");
    typeInto(form->entry("DESCRIP"), "");  // an empty description is accepted
    EXPECT_TRUE(form->saveAndContinue());
    // The list behind shows the new row highlighted; the boxes keep their text.
    EXPECT_EQ(list->grid().records().rowCount(), 3);
    EXPECT_EQ(trimmed(list->grid().highlighted()->text("CODE")), "MMM");
    EXPECT_EQ(form->value("CODE"), "MMM     ");
    EXPECT_TRUE(form->entry("CODE")->hasFocus());
    // The boxes still hold MMM, so pressing save again offers a code that the first save has just
    // taken. It is refused, and no second row appears.
    EXPECT_FALSE(form->saveAndContinue());
    EXPECT_EQ(prompts.texts(), QStringList{def().addCodeInUse});
    EXPECT_EQ(codes(), (QStringList{"AAA", "MMM", "ZZZ"}));
    EXPECT_EQ(find(tbl(), tbl(), "MMM")->text("DESCRIP").trimmed(), "");
}

// The highlight moves to the row before the deleted one. Only the first row has none before it, so
// there it falls to the row that takes its place: deleting A from A, B, C gives B, and so does
// deleting C.
TEST_P(ReferenceLists, DeleteMovesTheHighlight) {
    struct Case {
        const char* what;
        int highlight;
        QStringList left;
        QString nowHighlighted;
    };
    const Case cases[] = {
        {"first row", 0, {"B", "C"}, "B"},
        {"middle row", 1, {"A", "C"}, "A"},
        {"last row", 2, {"A", "B"}, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from A, B and C, without the rows the last one left.
        table(tbl()).zap();
        for (const char* code : {"A", "B", "C"}) addRow(code);
        auto list = makeReferenceListForm(*ctx, GetParam(), nullptr);
        showActive(list.get());
        list->grid().highlightRow(c.highlight);
        list->button("Delete")->click();
        EXPECT_TRUE(prompts.texts().isEmpty());
        EXPECT_EQ(codes(), c.left);
        EXPECT_EQ(trimmed(list->grid().highlighted()->text("CODE")), c.nowHighlighted);
        EXPECT_TRUE(list->grid().hasFocus());
    }
}

TEST_P(ReferenceLists, DeleteIsGuardedByLiveAssets) {
    // The kind's enum value is the index here, so these names must stay in the order of
    // ReferenceKind. Otherwise the asset would name the code in a field that the guard for this
    // kind does not look at.
    const QString assetField = QStringList{"MAKER", "SUPPLIER", "ATYPE"}[int(GetParam())];
    addRow("USED");
    const qint64 asset = add("TARIV", {{"CODE", "00000001"}, {assetField, "USED"}});
    auto list = makeReferenceListForm(*ctx, GetParam(), nullptr);
    showActive(list.get());
    // The live asset names USED as its maker, supplier or type, so the row must survive and the
    // message say why.
    list->button("Delete")->click();
    EXPECT_EQ(prompts.texts(), QStringList{"Unable To Delete - Assets Exist!"});
    EXPECT_EQ(codes(), QStringList{"USED"});
    // Named only by a deleted asset: it goes.
    table("TARIV").markDeleted(asset);
    // The same open list is used again: the check for assets is made at each press, not once when
    // the list opens.
    list->button("Delete")->click();
    EXPECT_TRUE(codes().isEmpty());
    EXPECT_EQ(list->grid().records().rowCount(), 0);
    // Delete on an empty list deletes nothing and says nothing.
    prompts.clear();
    list->button("Delete")->click();
    EXPECT_TRUE(prompts.texts().isEmpty());
}

// The code box is read-only and the focus starts in the description. Clearing the description is
// allowed, and the code must come through the save unchanged.
TEST_P(ReferenceLists, EditStoresTheDescriptionOnly) {
    const qint64 r = addRow("ACME", "OLD NAME");
    auto form = makeEditReferenceForm(*ctx, GetParam(), table(tbl()).get(r), nullptr);
    showActive(form.get());
    EXPECT_EQ(form->windowTitle(), def().editCaption);
    EXPECT_EQ(caption(form->saveButton()), "Save Changes");
    EXPECT_TRUE(form->entry("CODE")->isReadOnly());
    EXPECT_TRUE(form->entry("DESCRIP")->hasFocus());
    typeInto(form->entry("DESCRIP"), "");
    form->saveButton()->click();
    EXPECT_TRUE(form->wasSaved());
    EXPECT_FALSE(form->isVisible());
    const auto after = table(tbl()).get(r);
    EXPECT_EQ(after->text("CODE"), "ACME    ");
    EXPECT_EQ(after->text("DESCRIP").trimmed(), "");
}

// With no row to edit, the code box is blank and read-only, so the user has no way to fill it.
// Saving must be refused whatever the description says, and must not create a row.
TEST_P(ReferenceLists, EditOnAnEmptyListRefusesTheBlankCode) {
    auto form = makeEditReferenceForm(*ctx, GetParam(), std::nullopt, nullptr);
    showActive(form.get());
    EXPECT_EQ(form->value("CODE").trimmed(), "");
    EXPECT_EQ(form->value("DESCRIP").trimmed(), "");
    typeInto(form->entry("DESCRIP"), "anything");
    form->saveButton()->click();
    EXPECT_EQ(prompts.texts(), QStringList{def().editEmptyCode});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(codes().isEmpty());
}

// The form holds a copy of the row from when it was opened, so the save has to find out that the
// row has since gone. It must neither write to the deleted row nor report success.
TEST_P(ReferenceLists, EditWhoseRowWasDeletedMeanwhileSaysSo) {
    const qint64 r = addRow("ACME", "OLD");
    auto form = makeEditReferenceForm(*ctx, GetParam(), table(tbl()).get(r), nullptr);
    showActive(form.get());
    table(tbl()).markDeleted(r);  // another workstation deletes it
    typeInto(form->entry("DESCRIP"), "new");
    form->saveButton()->click();
    EXPECT_EQ(prompts.texts(), QStringList{recordGoneMessage()});
    EXPECT_EQ(prompts.last()->title, "Problem");
    EXPECT_FALSE(form->wasSaved());
    EXPECT_TRUE(form->isVisible());  // the user's text is still there to copy; Quit closes
    // Visibility::All is needed to read the row now that it is deleted. Its old description shows
    // that the refused save wrote nothing.
    EXPECT_EQ(table(tbl()).get(r, Visibility::All)->text("DESCRIP").trimmed(), "OLD");
}

// The whole round through the list's own modal buttons.
TEST_F(FormsFixture, ManufacturersListAddAndEditRound) {
    ModalWatchdog watchdog;
    add("TARMKR", {{"CODE", "BETA"}, {"DESCRIP", "B"}});
    auto list = makeReferenceListForm(*ctx, ReferenceKind::Manufacturers, nullptr);
    showActive(list.get());

    // A failed ASSERT inside the callback leaves only the callback, not the test. The flag,
    // checked after the click, shows that the right form opened and started from BETA.
    bool addSeen = false;
    later([&] {
        auto* f = activeModal<AddRecordForm>();
        ASSERT_NE(f, nullptr);
        addSeen = f->objectName() == "ADDMANUFACTURER" && f->value("CODE") == "BETA    ";
        typeInto(f->entry("CODE"), "alpha");
        typeInto(f->entry("DESCRIP"), "first maker");
        f->returnButton()->click();
    });
    // The click returns only when the modal form has closed, so the callback has to be queued
    // first. The references it captures stay valid for as long as it can run.
    list->button("Add Manufacturer")->click();
    EXPECT_TRUE(addSeen);
    EXPECT_EQ(live("TARMKR", "TARMKR", "CODE"), (QStringList{"ALPHA", "BETA"}));
    // ALPHA sorts ahead of BETA, so the highlight has followed the new row to position 0.
    EXPECT_EQ(trimmed(list->grid().highlighted()->text("CODE")), "ALPHA");
    // The offscreen platform activates no window after a modal one closes: the grid is the
    // list's focus widget, which takes the focus as the list becomes active again.
    EXPECT_EQ(list->focusWidget(), &list->grid());

    later([&] {
        auto* f = activeModal<EditRecordForm>();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->objectName(), "EDITMANUFACTURER");
        typeInto(f->entry("DESCRIP"), "renamed");
        f->saveButton()->click();
    });
    list->button("Edit Manufacturer")->click();
    // Row 0, column 1 is ALPHA's description, already refreshed in the open list and in capitals.
    EXPECT_EQ(list->grid().records().data(list->grid().records().index(0, 1)).toString(), "RENAMED");
    EXPECT_EQ(trimmed(list->grid().highlighted()->text("CODE")), "ALPHA");

    // Quit on the add form leaves the highlight where it was.
    list->grid().highlightRow(1);
    // Row 1 is BETA. The add form has no current record until it tries to save, so quitting gives
    // the list nothing to move to.
    later([&] { activeModal<AddRecordForm>()->quitButton()->click(); });
    list->button("Add Manufacturer")->click();
    EXPECT_EQ(trimmed(list->grid().highlighted()->text("CODE")), "BETA");
    EXPECT_TRUE(prompts.texts().isEmpty());
}

// Enter in a box never presses a button (Delete asks no question).
TEST_F(FormsFixture, EnterPressesNoButton) {
    add("TARMKR", {{"CODE", "ONE"}});
    auto list = makeReferenceListForm(*ctx, ReferenceKind::Manufacturers, nullptr);
    showActive(list.get());
    // Qt makes push buttons in a dialog auto-default unless told otherwise, and Enter then presses
    // one of them. Both properties must be off on every button, Quit included.
    for (QPushButton* b : list->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->autoDefault()) << caption(b).toStdString();
        EXPECT_FALSE(b->isDefault());
    }
    // Delete gets the focus because a focused auto-default button is the one Enter would press.
    // Both keys are tried, Return on the grid and Enter on the dialog itself.
    list->button("Delete")->setFocus();
    QTest::keyClick(list->grid().viewport(), Qt::Key_Return);
    QTest::keyClick(list.get(), Qt::Key_Enter);
    EXPECT_EQ(live("TARMKR", "TARMKR", "CODE"), QStringList{"ONE"});
    // Enter must not close the list either.
    EXPECT_TRUE(list->isVisible());
}

}  // namespace
