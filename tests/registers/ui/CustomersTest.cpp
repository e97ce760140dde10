/*
 * Drives the customer add, edit and list forms against a RegisterFixture and checks both what the
 * widgets show and what ends up in TARCUST. A test puts rows into the fixture's store, builds a
 * form from its context, types and clicks, then reads the prompts and tables back. Forms opened by
 * a list button block until they are closed, so the steps for them are queued with later() before
 * the click. The last part starts two more processes of the same test program on one data folder
 * and checks that their codes stay distinct.
 */
#include "registers/ui/CustomersForm.h"
#include "registers/ui/RegisterFormSupport.h"
#include "shell/ui/FormBlocks.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

namespace tarven {
namespace {

using namespace tarven::test;

// Compared as whole strings, punctuation included. The edit form leaves out "to add a new
// company", so its tests spell out their own texts.
const QString kNameMissing = "Sorry - you must complete a Name to add a new company.";
const QString kNameTaken = "Sorry - you must complete a unique Name to add a new company.";

// Writes a row straight to the store, past the forms' checks, so the caller picks the code and the
// name need not be unique. The result is the record number that tests hand to get, markDeleted and
// highlightRecno.
qint64 addCustomer(TableStore& s, const QString& code, const QString& name, const QString& contact = {}) {
    return put(s, "TARCUST", {{"CODE", code}, {"DESCRIP", name}, {"CONTACT", contact}});
}

// --- the add form ------------------------------------------------------------------------------

TEST(AddCustomer, EmptyRegisterProposesCodeOneAndRefusesAnEmptyName) {
    // Declared before the form, which is built from f.ctx, so that it is destroyed after it.
    RegisterFixture f;
    // nullopt means there is no highlighted customer to start from, which leaves the boxes other
    // than CODE empty.
    auto form = makeAddCustomerForm(f.ctx, std::nullopt, nullptr);
    showActive(form.get());
    EXPECT_EQ(form->windowTitle(), "Add Customer");
    EXPECT_EQ(form->value("CODE"), "00000001");
    // Trimmed before the check, because a box may hold padding blanks and still count as empty.
    for (const char* field : {"DESCRIP", "CONTACT", "ADDRESS", "TELNO", "FAXNO", "EMAIL", "COMMENTS"})
        EXPECT_TRUE(form->value(field).trimmed().isEmpty()) << field;
    EXPECT_TRUE(form->entry("DESCRIP")->hasFocus());

    form->returnButton()->click();
    // A fatal check, since the next lines read through the pointer.
    ASSERT_NE(f.prompts.last(), nullptr);
    EXPECT_EQ(f.prompts.last()->text, kNameMissing);
    EXPECT_EQ(f.prompts.last()->title, "Problem");
    EXPECT_EQ(f.prompts.last()->icon, Icon::Exclamation);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->entry("DESCRIP")->hasFocus());
    // Visibility::All takes in deleted rows as well, so a row written and then marked deleted
    // would also fail here.
    EXPECT_EQ(f.table("TARCUST").count(Visibility::All), 0);
}

TEST(AddCustomer, TypedBoxesAreUpperCasedAndMemosKeptAsTyped) {
    RegisterFixture f;
    auto form = makeAddCustomerForm(f.ctx, std::nullopt, nullptr);
    showActive(form.get());
    // The leading blanks survive while the box has the focus; at this stage only the capitals
    // change.
    type(form->entry("DESCRIP"), "  acme ltd");
    EXPECT_EQ(form->entry("DESCRIP")->text(), "  ACME LTD");
    EXPECT_EQ(form->entry("DESCRIP")->palette().color(QPalette::Base), focusedBoxColour());
    // type() first moves the focus to CONTACT. That is what makes DESCRIP lose its focus colour
    // and normalise its text, so the checks on DESCRIP below depend on this line.
    type(form->entry("CONTACT"), "j smith");
    EXPECT_EQ(form->entry("DESCRIP")->palette().color(QPalette::Base), unfocusedBoxColour());
    // The two leading blanks go, and the 8 characters of "ACME LTD" are padded with 22 blanks to
    // 30.
    EXPECT_EQ(form->entry("DESCRIP")->text(),
              QString("ACME LTD").leftJustified(30));  // normalised on leaving
    type(form->memo("ADDRESS"), "12 High Street\nLittle Town");
    EXPECT_EQ(form->memo("ADDRESS")->palette().color(QPalette::Base), focusedBoxColour());
    type(form->entry("EMAIL"), "Sales@Acme.example");
    type(form->memo("COMMENTS"), "Gate code 1234, ask for Jo");

    // click() does not move the focus, so COMMENTS still has it here. Its text must be saved
    // although the box was never left.
    form->returnButton()->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(f.prompts.texts().isEmpty());
    const std::optional<Row> r = f.table("TARCUST").first();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->text("CODE"), "00000001");
    EXPECT_EQ(r->text("DESCRIP"), QString("ACME LTD").leftJustified(30));
    EXPECT_EQ(r->text("CONTACT"), QString("J SMITH").leftJustified(30));
    EXPECT_EQ(r->text("ADDRESS"), "12 High Street\nLittle Town");
    EXPECT_EQ(r->text("EMAIL"), QString("SALES@ACME.EXAMPLE").leftJustified(30));
    EXPECT_EQ(r->text("COMMENTS"), "Gate code 1234, ask for Jo");
    // After a save, current() must name the row just written.
    EXPECT_EQ(form->current(), r->recno);
}

// Stores one customer, types a second name and expects a refusal when both are equal after
// normalising. "  ACME LTD  " becomes the same 30 characters as "ACME LTD" and is refused. "ACME
// LTD" has a second inner blank, so it differs at the sixth character and is stored.
TEST(AddCustomer, NamesAreTheSameOnlyWhenAllThirtyCharactersMatch) {
    struct Case {
        QString existing;
        QString typed;
        bool stored;
    };
    const std::vector<Case> cases = {
        {"ACME LTD", "ACME", true},       // merely the beginning of an existing name
        {"ACME", "ACME LTD", true},       // an existing name is the beginning of it
        {"ACME LTD", "acme ltd", false},  // typed in small letters: stored in capitals
        {"ACME LTD", "  ACME LTD  ", false}, {"ACME LTD", "ACME  LTD", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.existing + " / " + c.typed).toStdString());
        // A new fixture for each case, or a name stored by an earlier one would already be taken.
        RegisterFixture f;
        addCustomer(f.store, "00000001", c.existing);
        auto form = makeAddCustomerForm(f.ctx, std::nullopt, nullptr);
        showActive(form.get());
        type(form->entry("DESCRIP"), c.typed);
        EXPECT_EQ(form->saveAndContinue(), c.stored);
        // One row was put in above; a second is there only if the save went through.
        EXPECT_EQ(f.table("TARCUST").count(), c.stored ? 2 : 1);
        EXPECT_EQ(f.prompts.texts(), c.stored ? QStringList{} : QStringList{kNameTaken});
    }
}

// The first save makes NEWCO an existing name, so repeating it unchanged has to be refused as a
// duplicate. This is what keeps a second press from storing the customer twice.
TEST(AddCustomer, SaveAndContinueTwiceStoresOnceAndShowsTheCodesIssued) {
    RegisterFixture f;
    addCustomer(f.store, "00000004", "OLDEST");
    auto form = makeAddCustomerForm(f.ctx, std::nullopt, nullptr);
    showActive(form.get());
    EXPECT_EQ(form->value("CODE"), "00000005");
    type(form->entry("DESCRIP"), "NEWCO");
    EXPECT_TRUE(form->saveAndContinue());
    EXPECT_TRUE(form->isVisible());
    // Still the code just issued (4 + 1 = 5), not the next free one.
    EXPECT_EQ(form->value("CODE"), "00000005");
    EXPECT_EQ(form->value("DESCRIP").trimmed(), "NEWCO");  // every box keeps its value
    EXPECT_TRUE(form->entry("DESCRIP")->hasFocus());
    EXPECT_FALSE(form->saveAndContinue());
    EXPECT_EQ(f.prompts.texts(), QStringList{kNameTaken});
    // Rows come in the order they were stored, not by name. Just two entries show that the refused
    // save wrote nothing.
    EXPECT_EQ(column(f.table("TARCUST"), "DESCRIP"), (QStringList{"OLDEST", "NEWCO"}));
}

// The highlighted row fills every box except CODE, which gets a new number: highest 1 + 1 = 2. All
// the fields are filled in the source row, so a box that is not copied or not cleared can be
// noticed.
TEST(AddCustomer, StartsFromTheHighlightedCustomerAndClearEntriesKeepsTheCode) {
    RegisterFixture f;
    const qint64 acme = put(f.store, "TARCUST",
                            {{"CODE", "00000001"},
                             {"DESCRIP", "ACME"},
                             {"CONTACT", "JO"},
                             {"ADDRESS", "1 Road\nTown"},
                             {"TELNO", "0100"},
                             {"FAXNO", "0101"},
                             {"EMAIL", "A@B.C"},
                             {"COMMENTS", "Big one"}});
    auto form = makeAddCustomerForm(f.ctx, f.table("TARCUST").get(acme), nullptr);
    showActive(form.get());
    EXPECT_EQ(form->value("CODE"), "00000002");
    EXPECT_EQ(trimmed(form->value("DESCRIP")), "ACME");
    EXPECT_EQ(form->value("ADDRESS"), "1 Road\nTown");
    EXPECT_EQ(form->value("COMMENTS"), "Big one");
    EXPECT_FALSE(form->saveAndReturn());  // unchanged name: not unique
    EXPECT_EQ(f.prompts.texts(), QStringList{kNameTaken});

    form->button("Clear Entries")->click();
    EXPECT_EQ(form->value("CODE"), "00000002");
    for (const char* field : {"DESCRIP", "CONTACT", "ADDRESS", "TELNO", "FAXNO", "EMAIL", "COMMENTS"})
        EXPECT_TRUE(form->value(field).trimmed().isEmpty()) << field;
    EXPECT_TRUE(form->entry("DESCRIP")->hasFocus());
}

// Deleted rows do not count: with 1 and 2 live and 3 deleted, the highest live code is 2 and 3 is
// issued again. Gaps are not filled either: 2, 9 and 4 lead to 10, not to 1.
TEST(CustomerCodes, HighestLiveCodePlusOnePaddedToEightDigits) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, bool>> codes;  // code, deleted
        QString next;
    };
    const std::vector<Case> cases = {
        {"empty register", {}, "00000001"},
        {"after the highest", {{"00000002", false}, {"00000009", false}, {"00000004", false}}, "00000010"},
        {"highest deleted: its code again",
         {{"00000001", false}, {"00000002", false}, {"00000003", true}},
         "00000003"},
        {"only row deleted", {{"00000007", true}}, "00000001"},
        {"ninth digit place", {{"00099999", false}}, "00100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterFixture f;
        int i = 0;
        for (const auto& [code, deleted] : c.codes) {
            // Numbered names (C1, C2 and so on) keep the rows distinct from each other and from
            // "NEW ONE".
            const qint64 r = addCustomer(f.store, code, QString("C%1").arg(++i));
            if (deleted) f.table("TARCUST").markDeleted(r);
        }
        // The form is not shown in this test, so the proposed code must be in its box as soon as
        // the form is built.
        auto form = makeAddCustomerForm(f.ctx, std::nullopt, nullptr);
        EXPECT_EQ(form->value("CODE"), c.next);
        type(form->entry("DESCRIP"), "NEW ONE");
        ASSERT_TRUE(form->saveAndReturn());
        // The stored code is checked apart from the proposed one, as a box showing the right code
        // does not prove that the row got it.
        EXPECT_TRUE(find(f.table("TARCUST"), "DESCRIP", "NEW ONE").has_value());
        EXPECT_EQ(find(f.table("TARCUST"), "DESCRIP", "NEW ONE")->text("CODE"), c.next);
    }
}

// --- the edit form -----------------------------------------------------------------------------

TEST(EditCustomer, NameRulesOnSave) {
    // An empty message stands for success: save() returns true, the form closes and no prompt
    // appears. Otherwise the form stays open with that one prompt.
    struct Case {
        const char* name;
        QString typed;
        QString message;  // "" = stored
    };
    // "unchanged name" has to pass, so the uniqueness check must not count the row being edited as
    // a rival. BETA belongs to the other row and is refused.
    const std::vector<Case> cases = {
        {"unchanged name", "ACME", ""},
        {"new name", "ACME HOLDINGS", ""},
        {"another customer's name", "BETA", "Sorry - you must complete a unique Name."},
        {"emptied", "", "Sorry - you must complete a Name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterFixture f;
        const qint64 acme = addCustomer(f.store, "00000001", "ACME", "JO");
        addCustomer(f.store, "00000002", "BETA");
        auto form = makeEditCustomerForm(f.ctx, f.table("TARCUST").get(acme), nullptr);
        showActive(form.get());
        EXPECT_EQ(form->windowTitle(), "Edit Customer");
        EXPECT_EQ(form->value("CODE"), "00000001");
        type(form->entry("DESCRIP"), c.typed);
        // CONTACT is changed in every case to show whether the row was written. After a refused
        // name it must still be JO, so a failed save may not store some of the fields.
        type(form->entry("CONTACT"), "PAT");
        const bool stored = form->save();
        EXPECT_EQ(stored, c.message.isEmpty());
        EXPECT_EQ(form->isVisible(), !stored);
        EXPECT_EQ(f.prompts.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        // Read by record number, because the name may have changed.
        const Row now = *f.table("TARCUST").get(acme);
        EXPECT_EQ(trimmed(now.text("CONTACT")), stored ? "PAT" : "JO");
        EXPECT_EQ(now.text("CODE"), "00000001");
    }
}

// The form is opened on a live row, which is then deleted in the store beneath it. Saving must go
// by the present state of the row and not by the copy the form was opened with.
TEST(EditCustomer, ACustomerDeletedMeanwhileIsNotWrittenAndTheFormSaysSoAndStays) {
    RegisterFixture f;
    const qint64 acme = addCustomer(f.store, "00000001", "ACME");
    auto form = makeEditCustomerForm(f.ctx, f.table("TARCUST").get(acme), nullptr);
    showActive(form.get());
    f.table("TARCUST").markDeleted(acme);  // another workstation
    type(form->entry("CONTACT"), "PAT");
    EXPECT_FALSE(form->save());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(f.prompts.texts(), QStringList{recordGoneMessage()});
    // A plain get leaves out deleted rows, so Visibility::All is needed to look at this one. The
    // contact was empty from the start; "PAT" here would mean a write to a deleted row.
    EXPECT_EQ(trimmed(f.table("TARCUST").get(acme, Visibility::All)->text("CONTACT")), "");
}

// Without a record the name check still comes first. Once a name is typed, save() fails all the
// same, since there is no row to write to and the edit form must not add one.
TEST(EditCustomer, EmptyRegisterOpensEmptyAndStoresNothing) {
    RegisterFixture f;
    auto form = makeEditCustomerForm(f.ctx, std::nullopt, nullptr);
    showActive(form.get());
    for (const QString& field : form->fields()) EXPECT_TRUE(form->value(field).trimmed().isEmpty());
    EXPECT_FALSE(form->save());
    EXPECT_EQ(f.prompts.texts(), QStringList{"Sorry - you must complete a Name."});
    type(form->entry("DESCRIP"), "SOMEONE");
    EXPECT_FALSE(form->save());
    EXPECT_EQ(f.table("TARCUST").count(Visibility::All), 0);
}

// --- the list -------------------------------------------------------------------------------------

TEST(CustomersList, NameOrderColumnsAndTheDeleteGuard) {
    RegisterFixture f;
    // Code order and name order differ here: ZULU has code 1 but belongs in row 1, below ACME with
    // code 2 in row 0. The cell checks below rely on this.
    const qint64 zulu = addCustomer(f.store, "00000001", "ZULU", "ZED");
    const qint64 acme = addCustomer(f.store, "00000002", "ACME", "JO");
    const qint64 gone =
        put(f.store, "TARCONT", {{"CODE", "00000001"}, {"CUSTOMER", "00000001"}, {"CONTRACT", "OLD"}});
    const qint64 live =
        put(f.store, "TARCONT", {{"CODE", "00000002"}, {"CUSTOMER", "00000001"}, {"CONTRACT", "NEW"}});
    // Both contracts are ZULU's. With this one deleted, the refusal below rests on the live
    // contract alone.
    f.table("TARCONT").markDeleted(gone);
    auto list = makeCustomersForm(f.ctx, nullptr);
    showActive(list.get());
    EXPECT_EQ(list->windowTitle(), "Customers");
    const StoreTableModel& m = list->grid().records();
    ASSERT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Code");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Description");
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "Contact");
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "ACME");
    EXPECT_EQ(m.data(m.index(1, 0)).toString(), "00000001");
    EXPECT_TRUE(list->grid().hasFocus());
    EXPECT_EQ(list->grid().highlightedRecno(), acme);

    list->grid().highlightRecno(zulu);
    list->button("Delete")->click();
    EXPECT_EQ(f.prompts.texts(), QStringList{"Unable To Delete - Contracts Exist!"});
    EXPECT_TRUE(f.table("TARCUST").get(zulu).has_value());

    f.table("TARCONT").markDeleted(live);  // once its contracts are deleted it can go
    // texts() still holds the earlier refusal, so it has to be emptied before checking that this
    // delete raises no prompt.
    f.prompts.clear();
    list->button("Delete")->click();
    EXPECT_TRUE(f.prompts.texts().isEmpty());
    EXPECT_FALSE(f.table("TARCUST").get(zulu).has_value());
    EXPECT_EQ(list->grid().highlightedRecno(), acme);
}

// The list shows ALPHA, BRAVO, CHARLIE. Deleting BRAVO or CHARLIE moves the highlight to the row
// above; ALPHA has none above it, so BRAVO, the new first row, gets it.
TEST(CustomersList, DeletingMovesTheHighlightUpOrToTheNewFirstRow) {
    struct Case {
        QString deleted;
        QString highlighted;
    };
    for (const Case& c : std::vector<Case>{{"ALPHA", "BRAVO"}, {"BRAVO", "ALPHA"}, {"CHARLIE", "BRAVO"}}) {
        SCOPED_TRACE(c.deleted.toStdString());
        RegisterFixture f;
        addCustomer(f.store, "00000003", "CHARLIE");
        addCustomer(f.store, "00000001", "ALPHA");
        addCustomer(f.store, "00000002", "BRAVO");
        auto list = makeCustomersForm(f.ctx, nullptr);
        showActive(list.get());
        list->grid().highlightRecno(find(f.table("TARCUST"), "DESCRIP", c.deleted)->recno);
        list->button("Delete")->click();
        // Fatal, because the next check reads the highlighted row without testing for one.
        ASSERT_TRUE(list->grid().highlighted().has_value());
        EXPECT_EQ(trimmed(list->grid().highlighted()->text("DESCRIP")), c.highlighted);
        EXPECT_TRUE(list->grid().hasFocus());
    }
}

TEST(CustomersList, AddFormsSaveAndContinueRedrawsTheListBehindAndTheListHighlightsTheNewCustomer) {
    ModalWatchdog watchdog;
    RegisterFixture f;
    addCustomer(f.store, "00000001", "MIDDLE");
    auto list = makeCustomersForm(f.ctx, nullptr);
    showActive(list.get());
    // Stays at -1 if the queued steps never get as far as counting the rows.
    int rowsBehind = -1;
    // Queued before the click on "Add Customer", which returns only when the add form has closed.
    // The lambda runs inside that click, so its references to list and rowsBehind are still valid.
    later([&] {
        auto* add = activeModal<AddRecordForm>();
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(trimmed(add->value("DESCRIP")), "MIDDLE");  // the highlighted row as a start
        type(add->entry("DESCRIP"), "AARDVARK");
        add->continueButton()->click();
        // Counted while the add form is still open: MIDDLE and AARDVARK make 2. ZEBRA, saved
        // afterwards, brings the final count to 3.
        rowsBehind = list->grid().records().rowCount();
        EXPECT_EQ(trimmed(list->grid().highlighted()->text("DESCRIP")), "AARDVARK");
        type(add->entry("DESCRIP"), "ZEBRA");
        add->returnButton()->click();
    });
    list->button("Add Customer")->click();
    EXPECT_EQ(rowsBehind, 2);
    EXPECT_EQ(list->grid().records().rowCount(), 3);
    EXPECT_EQ(trimmed(list->grid().highlighted()->text("DESCRIP")), "ZEBRA");
    // focusWidget() also answers when the list window has not become active again after the add
    // form closes, which hasFocus() would not.
    EXPECT_EQ(list->focusWidget(), &list->grid());
}

// "AAA FIRST" sorts before ALPHA, so the edited row moves from row 1 to row 0. The highlight has
// to follow the record number, not the old position.
TEST(CustomersList, EditFromTheListKeepsTheEditedCustomerHighlightedInItsNewPlace) {
    ModalWatchdog watchdog;
    RegisterFixture f;
    addCustomer(f.store, "00000001", "ALPHA");
    const qint64 b = addCustomer(f.store, "00000002", "BRAVO");
    auto list = makeCustomersForm(f.ctx, nullptr);
    showActive(list.get());
    list->grid().highlightRecno(b);
    later([&] {
        auto* edit = activeModal<EditRecordForm>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(trimmed(edit->value("DESCRIP")), "BRAVO");
        type(edit->entry("DESCRIP"), "AAA FIRST");
        edit->saveButton()->click();
    });
    list->button("Edit Customer")->click();
    EXPECT_EQ(list->grid().highlightedRow(), 0);
    EXPECT_EQ(list->grid().highlightedRecno(), b);
}

// --- two workstations ------------------------------------------------------------------------------

constexpr int kAddsPerProcess = 25;

// One of the two processes of the test below: the same test program, started with the data
// folder in its environment. It is a test only in such a process, so that test discovery (which
// runs the program without that environment) never lists it.
class CustomerCodesChild : public ::testing::Test {
public:
    // Adds records through addRecord with the add form's own rules, but without a form. The names
    // run from "LEFT 0" to "LEFT 24" and likewise for RIGHT, so the two processes never clash over
    // a name and compete only for codes. Create::No because the parent has already made the
    // folder.
    void TestBody() override {
        const QString data = qEnvironmentVariable("TARVEN_CUSTOMER_CHILD_DATA");
        const QString tag = qEnvironmentVariable("TARVEN_CUSTOMER_CHILD_TAG");
        // These four are declared before ctx, which is built from them, so they outlive it.
        Globals g;
        ScriptedPrompts prompts;
        TableStore store = TableStore::open(StoreLocation::dataFolder(data), TableStore::Create::No, 60000);
        OpenForms forms;
        FormContext ctx{g, prompts, store, forms};
        const AddRules rules = addCustomerSpec().rules;
        for (int i = 0; i < kAddsPerProcess; ++i) {
            const SaveOutcome out = addRecord(ctx, rules, {{"DESCRIP", QString("%1 %2").arg(tag).arg(i)}});
            // The prompt texts go into the failure message, which the parent prints from the
            // child's output.
            ASSERT_TRUE(out.saved()) << prompts.texts().join("; ").toStdString();
        }
    }
};

// The value itself is not read; the variable exists so that its initialiser runs before main, in
// time for gtest to know the test when it applies the filter. gtest deletes the object that the
// factory creates.
[[maybe_unused]] const bool childRegistered = [] {
    if (qEnvironmentVariableIsEmpty("TARVEN_CUSTOMER_CHILD_DATA")) return false;
    ::testing::RegisterTest("CustomerCodesChild", "AddsCustomers", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new CustomerCodesChild; });
    return true;
}();

// Both children are started in the first loop and waited for in the second. Waiting inside the
// first loop would run them one after the other, and they would never compete for a code.
TEST(CustomerCodes, TwoProcessesAddingAtOnceGetDifferentCodes) {
    DataFolder db;
    std::vector<std::unique_ptr<QProcess>> children;
    for (const char* tag : {"LEFT", "RIGHT"}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TARVEN_CUSTOMER_CHILD_DATA", db.dataPath());
        env.insert("TARVEN_CUSTOMER_CHILD_TAG", tag);
        // Lets the child run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        // The filter is essential: without it the child would run the whole program, this test
        // included, and start children of its own.
        p->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=CustomerCodesChild.AddsCustomers"});
        children.push_back(std::move(p));
    }
    for (auto& p : children) {
        // False after 90 seconds or if the child did not start. The test then ends, and destroying
        // the QProcess objects kills a child that is still running.
        ASSERT_TRUE(p->waitForFinished(90000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
    TableStore store = db.open();
    const QStringList codes = column(store.table("TARCUST"), "CODE");
    EXPECT_EQ(codes.size(), 2 * kAddsPerProcess);
    // A set drops duplicates, so a code issued twice would make it smaller than 50.
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), 2 * kAddsPerProcess);
    // The last code in TARCUST1 order must be 50 padded to eight digits, "00000050". Fifty
    // different codes ending there leave no gaps.
    EXPECT_EQ(column(store.table("TARCUST"), "CODE", "TARCUST1").last(),
              QString("%1").arg(2 * kAddsPerProcess, 8, 10, QChar('0')));
}

}  // namespace
}  // namespace tarven
