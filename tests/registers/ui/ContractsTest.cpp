/*
 * Exercises the contract dialogs and the Contracts & Sites screen with GoogleTest, driving real
 * widgets against a table store and then reading both the widgets and the stored rows. Tests build
 * a fixture that fills the tables, open a form on its context, type or click, and compare the
 * prompts the fixture recorded with the exact text expected. The later tests follow control from
 * the contracts grid to the sites grid, then to the address boxes and the situations button, since
 * a highlight in one decides what the next shows. Fixtures are built afresh for each test or table
 * case, so record counts and issued codes start from known values.
 */
#include "app/OtherUtilitiesForm.h"
#include "database/WorkTables.h"
#include "registers/ui/ContractsForm.h"
#include "registers/ui/RegisterFormSupport.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tarven {
namespace {

using namespace tarven::test;

// These texts are compared whole with the recorded prompts, so a change of wording or punctuation
// in the forms must be made here too.
const QString kNoCustomer = "Sorry - you must complete a Customer to add a new Contact.";
const QString kNumberTaken = "Sorry - you must complete a unique Contract Number to add a new Contract.";
const QString kEditNumberTaken = "Sorry the contract number must be unique - this one isn't";

// Two customers with addresses and comments; ACME holds contract C-100.
struct ContractData : RegisterFixture {
    ContractData() {
        customer(store, "00000001", "ACME",
                 {{"ADDRESS", "1 Acme Road\nAcmeton"},
                  {"COMMENTS", "Acme notes"},
                  {"TELNO", "0100"},
                  {"FAXNO", "0101"},
                  {"EMAIL", "A@ACME"}});
        customer(store, "00000002", "BETA", {{"ADDRESS", "2 Beta Street"}, {"COMMENTS", "Beta notes"}});
        // The contract's own address differs from ACME's, so a test can tell which of the two a
        // form has loaded.
        c100 = contract(store, "00000001", "00000001", "C-100", {{"ADDRESS", "Contract address"}});
    }
    // Record number of C-100 as used by get() and markDeleted(), not its eight-character CODE.
    qint64 c100;
};

// --- adding a contract ---------------------------------------------------------------------------

TEST(AddContract, WithoutACustomerTheSaveIsRefusedUntilOneIsChosenWhichFillsAnEmptyAddress) {
    ContractData f;
    f.table("TARCONT").markDeleted(f.c100);  // an empty contracts table
    auto form = makeAddContractForm(f.ctx, "", std::nullopt, nullptr);
    showActive(form.get());
    EXPECT_EQ(form->windowTitle(), "Add Contract");
    EXPECT_EQ(form->customerBox()->currentIndex(), -1);
    EXPECT_EQ(form->customerBox()->count(), 2);
    EXPECT_EQ(form->value("CODE"), "00000001");  // the deleted contract's code is issued again
    // Typed in lower case on purpose: the lookup after the successful save searches for C-200, so
    // the entry has to turn it into capitals.
    type(form->entry("CONTRACT"), "c-200");
    EXPECT_FALSE(form->saveAndDone());
    EXPECT_EQ(f.prompts.texts(), QStringList{kNoCustomer});
    EXPECT_TRUE(form->customerBox()->hasFocus());
    // count() without an argument leaves out deleted rows, so the contract marked deleted above
    // does not show and zero means that the refused save added nothing.
    EXPECT_EQ(f.table("TARCONT").count(), 0);

    // The user moves down the list to BETA and leaves the box.
    QTest::keyClick(form->customerBox(), Qt::Key_Down);
    // The box starts at index -1, so the first Down reaches ACME and this second one BETA.
    QTest::keyClick(form->customerBox(), Qt::Key_Down);
    // Moving the focus away is what makes the form take the customer's address; the key presses
    // alone only change the selection.
    form->memo("COMMENTS")->setFocus();
    EXPECT_EQ(form->customerCode(), "00000002");
    EXPECT_EQ(form->value("ADDRESS"), "2 Beta Street");
    EXPECT_TRUE(form->saveAndDone());
    const std::optional<Row> r = find(f.table("TARCONT"), "CONTRACT", "C-200");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->text("CUSTOMER"), "00000002");
    EXPECT_EQ(r->text("ADDRESS"), "2 Beta Street");
    // After a save the form's current record is the row just stored, which a caller can use to
    // highlight it.
    EXPECT_EQ(form->current(), r->recno);
}

TEST(AddContract, StartsFromTheHighlightedContractAndItsCustomersDetails) {
    ContractData f;
    // The highlighted contract supplies only its number as a starting value; address and comments
    // come from the customer.
    auto form = makeAddContractForm(f.ctx, "00000001", f.table("TARCONT").get(f.c100), nullptr);
    showActive(form.get());
    EXPECT_EQ(form->value("CODE"), "00000002");
    EXPECT_EQ(trimmed(form->value("CONTRACT")), "C-100");
    EXPECT_EQ(form->customerBox()->currentText(), "ACME");
    EXPECT_EQ(form->customerCode(), "00000001");
    EXPECT_EQ(form->value("ADDRESS"), "1 Acme Road\nAcmeton");  // the customer's, not the contract's
    EXPECT_EQ(form->value("COMMENTS"), "Acme notes");
    // The number is still C-100, copied from the highlighted contract, so it clashes until the
    // user changes it.
    EXPECT_FALSE(form->saveAndAddMore());
    EXPECT_EQ(f.prompts.texts(), QStringList{kNumberTaken});
    EXPECT_TRUE(form->entry("CONTRACT")->hasFocus());

    f.prompts.clear();
    // A number made only of blanks counts as not filled in and gets the same message as a
    // duplicate.
    type(form->entry("CONTRACT"), "   ");
    EXPECT_FALSE(form->saveAndAddMore());
    EXPECT_EQ(f.prompts.texts(), QStringList{kNumberTaken});
    EXPECT_EQ(f.table("TARCONT").count(), 1);
}

TEST(AddContract, NumbersAreTheSameOnlyWhenAllThirtyCharactersMatch) {
    struct Case {
        QString typed;
        bool stored;
    };
    // C-100 is already stored. C-10 is shorter and "C-100 A" longer, so both are different numbers
    // and go in. Typed c-100 becomes C-100 and is refused, and a leading space does not make a
    // number different either.
    for (const Case& c :
         std::vector<Case>{{"C-10", true}, {"C-100 A", true}, {"c-100", false}, {" C-100", false}}) {
        SCOPED_TRACE(c.typed.toStdString());
        // A new fixture for each case keeps the starting count at one, which gives 2 after a save
        // and 1 after a refusal.
        ContractData f;
        auto form = makeAddContractForm(f.ctx, "00000002", std::nullopt, nullptr);
        showActive(form.get());
        type(form->entry("CONTRACT"), c.typed);
        EXPECT_EQ(form->saveAndAddMore(), c.stored);
        EXPECT_EQ(f.table("TARCONT").count(), c.stored ? 2 : 1);
    }
}

TEST(AddContract, SaveAndAddMoreTwiceStoresOnceAndRedrawsTheContractsScreen) {
    ContractData f;
    std::vector<std::optional<qint64>> redraws;
    QWidget screen;
    // Stands in for an open contracts screen: the callback notes each record number it is asked to
    // highlight.
    const OpenForms::Registration reg =
        f.forms.add("CONTRACTS", &screen, [&](std::optional<qint64> h) { redraws.push_back(h); });
    auto form = makeAddContractForm(f.ctx, "00000002", std::nullopt, nullptr);
    showActive(form.get());
    type(form->entry("CONTRACT"), "B-1");
    EXPECT_TRUE(form->saveAndAddMore());
    EXPECT_TRUE(form->isVisible());
    // The form keeps the code it has just stored, 00000002. The next save attempt works out a new
    // one, 00000003, and is then refused because B-1 is now taken by the form's own first save.
    EXPECT_EQ(form->value("CODE"), "00000002");
    EXPECT_FALSE(form->saveAndAddMore());
    EXPECT_EQ(f.prompts.texts(), QStringList{kNumberTaken});
    EXPECT_EQ(form->value("CODE"), "00000003");  // worked out again before the refusal
    // One redraw for two attempts: a refused save must not redraw the contracts screen.
    ASSERT_EQ(redraws.size(), 1u);
    EXPECT_EQ(redraws[0], find(f.table("TARCONT"), "CONTRACT", "B-1")->recno);
}

TEST(AddContract, CopyFromCustomerReplacesTheAddressOnlyWhenACustomerIsChosen) {
    ContractData f;
    auto form = makeAddContractForm(f.ctx, "", std::nullopt, nullptr);
    showActive(form.get());
    type(form->memo("ADDRESS"), "typed here");
    // With no customer chosen there is nothing to copy, and the typed address must survive rather
    // than be blanked.
    form->copyButton()->click();
    EXPECT_EQ(form->value("ADDRESS"), "typed here");
    form->chooseCustomer("00000001");
    EXPECT_EQ(form->value("ADDRESS"), "typed here");  // leaving the box fills only an empty address
    // Unlike leaving the customer box, the button overwrites an address that is already filled in.
    form->copyButton()->click();
    EXPECT_EQ(form->value("ADDRESS"), "1 Acme Road\nAcmeton");
    EXPECT_TRUE(form->memo("ADDRESS")->hasFocus());
}

// --- editing a contract ----------------------------------------------------------------------------

TEST(EditContract, NumberRulesOnSave) {
    struct Case {
        const char* name;
        QString typed;
        bool otherEmpty;  // another contract has an empty number
        QString message;  // "" = stored
    };
    // A contract does not clash with itself, so "unchanged" is stored. An empty number is compared
    // like any other value: one contract may have it, a second may not. B-7 exists, yet B- is
    // accepted because whole numbers are compared, not their beginnings.
    const std::vector<Case> cases = {
        {"unchanged", "C-100", false, ""},
        {"emptied, no other empty", "", false, ""},
        {"emptied, another empty", "", true, kEditNumberTaken},
        {"another contract's number", "B-7", false, kEditNumberTaken},
        {"a number that merely begins like another", "B-", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContractData f;
        contract(f.store, "00000002", "00000002", "B-7");
        if (c.otherEmpty) contract(f.store, "00000003", "00000002", "");
        auto form = makeEditContractForm(f.ctx, f.table("TARCONT").get(f.c100), nullptr);
        showActive(form.get());
        EXPECT_EQ(form->windowTitle(), "Edit Contract");
        EXPECT_EQ(form->customerBox()->currentText(), "ACME");
        EXPECT_EQ(form->value("ADDRESS"), "Contract address");
        type(form->entry("CONTRACT"), c.typed);
        // The customer is changed along with the number, so that a refused save can be shown to
        // leave every checked field alone, not just the number.
        form->chooseCustomer("00000002");
        EXPECT_EQ(form->saveChanges(), c.message.isEmpty());
        EXPECT_EQ(f.prompts.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        // Read back from the store, not from the form, because after a refusal the form still
        // holds what was typed.
        const Row now = *f.table("TARCONT").get(f.c100);
        EXPECT_EQ(trimmed(now.text("CONTRACT")), c.message.isEmpty() ? c.typed : "C-100");
        EXPECT_EQ(now.text("CUSTOMER"), c.message.isEmpty() ? "00000002" : "00000001");
    }
}

TEST(EditContract, AContractDeletedMeanwhileIsNotWrittenAndTheFormSaysSoAndCloses) {
    ContractData f;
    auto form = makeEditContractForm(f.ctx, f.table("TARCONT").get(f.c100), nullptr);
    showActive(form.get());
    // The row is deleted after the form has loaded it, so the form holds valid-looking values and
    // can find out only when it saves.
    f.table("TARCONT").markDeleted(f.c100);
    type(form->entry("CONTRACT"), "C-101");
    EXPECT_FALSE(form->saveChanges());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(f.prompts.texts(), QStringList{recordGoneMessage()});
    // An ordinary get() returns nothing for a deleted row; Visibility::All is needed to see that
    // C-101 was not written into it.
    EXPECT_EQ(trimmed(f.table("TARCONT").get(f.c100, Visibility::All)->text("CONTRACT")), "C-100");
}

// On an empty list there is no contract to lose: the save writes nothing, says nothing of a
// deleted record, and the form closes as for a record that is gone.
TEST(EditContract, OnAnEmptyListWritesNothingAndCloses) {
    // The plain fixture adds no customers or contracts, so the form is opened with no row at all.
    RegisterFixture f;
    auto form = makeEditContractForm(f.ctx, std::nullopt, nullptr);
    showActive(form.get());
    type(form->entry("CONTRACT"), "C-1");
    EXPECT_FALSE(form->saveChanges());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(f.prompts.texts().contains(recordGoneMessage()));
    EXPECT_TRUE(column(f.table("TARCONT"), "CONTRACT").isEmpty());
}

// --- the contracts screen ---------------------------------------------------------------------------

// Contracts A-1 (ACME, two sites), B-2 (BETA, one site) and C-3 (BETA, none).
struct ScreenData : RegisterFixture {
    ScreenData() {
        customer(store, "00000001", "ACME");
        customer(store, "00000002", "BETA");
        a1 = contract(store, "00000001", "00000001", "A-1");
        b2 = contract(store, "00000002", "00000002", "B-2");
        c3 = contract(store, "00000003", "00000002", "C-3");
        // WAREHOUSE is stored before OFFICE, but the sites are listed by description, so OFFICE is
        // row 0 and WAREHOUSE row 1 in the tests below.
        site(store, "00000001", "00000001", "WAREHOUSE",
             {{"ADDRESS", "Dock Lane"}, {"CONTACT", "PAT"}, {"TELNO", "555"}});
        site(store, "00000002", "00000001", "OFFICE");
        site(store, "00000003", "00000002", "SHOP");
        worktables::prepareLocations(store, g.tempDir);
    }
    // With no argument the screen gets an empty function for the situations button, which then
    // answers with a "not available" prompt. A test passes its own function to see what the button
    // hands over.
    std::unique_ptr<ContractsForm> screen(SiteSituationsScreen s = {}) {
        auto form = std::make_unique<ContractsForm>(ctx, std::move(s), nullptr);
        showActive(form.get());
        return form;
    }
    // Record numbers for highlightRecno(), not contract codes.
    qint64 a1, b2, c3;
};

// Reads the first column of the grid's model in row order, so it checks what is listed and its
// sorting, separately from the work table behind it.
QStringList siteNames(const ContractsForm& screen) {
    QStringList out;
    const StoreTableModel& m = screen.sitesGrid().records();
    for (int r = 0; r < m.rowCount(); ++r) out << m.data(m.index(r, 0)).toString();
    return out;
}

TEST(ContractsScreen, ListsContractsWithCustomerNamesAndTheHighlightedContractsSites) {
    ScreenData f;
    auto screen = f.screen();
    EXPECT_EQ(screen->windowTitle(), "Contracts & Sites / Properties");
    const StoreTableModel& m = screen->contractsGrid().records();
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Code");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Description");
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "Customer");
    // Row 1 is B-2 because contracts are listed by number. The stored row holds only the
    // customer's code, so BETA has to be looked up from the customers table.
    EXPECT_EQ(m.data(m.index(1, 1)).toString(), "B-2");
    EXPECT_EQ(m.data(m.index(1, 2)).toString(), "BETA");
    EXPECT_TRUE(screen->contractsGrid().hasFocus());

    struct Case {
        qint64 contract;
        QStringList sites;
        QString number;
    };
    // The order matters: two sites, then one, then none, then back to the first. Rows left over
    // from the previous contract, or rows added twice on the return to A-1, would show up as extra
    // names.
    for (const Case& c : std::vector<Case>{{f.a1, {"OFFICE", "WAREHOUSE"}, "A-1"},
                                           {f.b2, {"SHOP"}, "B-2"},
                                           {f.c3, {}, "C-3"},
                                           {f.a1, {"OFFICE", "WAREHOUSE"}, "A-1"}}) {
        SCOPED_TRACE(c.number.toStdString());
        screen->contractsGrid().highlightRecno(c.contract);
        EXPECT_EQ(siteNames(*screen), c.sites);
        EXPECT_EQ(column(screen->workTable(), "DESCRIP", "TMPLOC"), c.sites);  // never two contracts' sites
        // The number is padded with spaces to thirty characters, so A-1 is followed by 27 of them
        // and the heading keeps one length.
        EXPECT_EQ(screen->sitesHeading(),
                  "Sites / Properties / Premises on Contract " + c.number.leftJustified(30));
        EXPECT_EQ(screen->sitesGrid().horizontalHeader()->model()->headerData(0, Qt::Horizontal).toString(),
                  screen->sitesHeading());
        // What a screen reader reads: the grid's name and its column heading.
        EXPECT_EQ(screen->sitesGrid().accessibleName(), screen->sitesHeading());
        EXPECT_EQ(
            screen->sitesGrid().model()->headerData(0, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
            screen->sitesHeading());
    }
    screen->contractsGrid().highlightRecno(f.a1);
    screen->sitesGrid().highlightRow(1);  // WAREHOUSE
    EXPECT_EQ(screen->addressBox()->toPlainText(), "Dock Lane");
    EXPECT_EQ(screen->detailBox("CONTACT")->text(), "PAT");
    EXPECT_EQ(screen->detailBox("TELNO")->text(), "555");
}

TEST(ContractsScreen, AnEmptyContractsTableLeavesTheSiteButtonsWithNothingToActOn) {
    RegisterFixture f;
    // This row has no LOCATION. With no site highlighted, a comparison of blank with blank would
    // match it and wrongly mark the button, which the checks below rule out.
    put(f.store, "TARSITE", {{"CODE", "FLR 09"}, {"DESCRIP", "General"}});  // a general situation
    ContractsForm screen(f.ctx, {}, nullptr);
    showActive(&screen);
    EXPECT_EQ(screen.sitesHeading(), "Sites / Properties on Contract");
    EXPECT_FALSE(screen.button("Add Site")->isEnabled());
    EXPECT_FALSE(screen.button("Edit Site")->isEnabled());
    EXPECT_FALSE(screen.button("Delete Site")->isEnabled());
    EXPECT_FALSE(screen.situationsButton()->isEnabled());
    EXPECT_EQ(screen.situationsButton()->text(),
              "Site Specific Situations...");  // general ones are no site's
    EXPECT_FALSE(screen.situationsButton()->font().bold());
    // Called directly because a disabled button ignores clicks; the method itself must also do
    // nothing without a contract.
    screen.addSite();
    // Visibility::All also counts deleted rows, so a site that was added and then removed again
    // would be noticed.
    EXPECT_EQ(f.table("TARLOC").count(Visibility::All), 0);
}

TEST(ContractsScreen, DeleteContractGuards) {
    struct Case {
        const char* name;
        bool site;
        bool survey;
        bool deletedOnesOnly;
        QString message;  // "" = deleted
    };
    // With both a site and a survey only the locations message appears, so sites are checked first
    // and the first obstacle ends the attempt. Rows marked deleted do not hold a contract back.
    const std::vector<Case> cases = {
        {"site and survey", true, true, false, "Unable To Delete - Locations Exist!"},
        {"survey only", false, true, false, "Unable To Delete - Surveys Exist!"},
        {"neither", false, false, false, ""},
        {"only deleted ones", true, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenData f;
        // B-1 is listed at row 1, below A-1, so after its deletion the highlight has a row above
        // to move to.
        const qint64 d = contract(f.store, "00000004", "00000001", "B-1");  // between A-1 and B-2
        if (c.site) {
            const qint64 r = site(f.store, "00000009", "00000004", "YARD");
            if (c.deletedOnesOnly) f.table("TARLOC").markDeleted(r);
        }
        if (c.survey) {
            // In "survey only" no site 00000009 is stored, so the refusal rests on the contract
            // code held in the survey.
            const qint64 r = survey(f.store, "00000001", "00000004", "00000009");
            if (c.deletedOnesOnly) f.table("TARSURV").markDeleted(r);
        }
        auto screen = f.screen();
        screen->contractsGrid().highlightRecno(d);
        screen->button("Delete Contract")->click();
        EXPECT_EQ(f.prompts.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_EQ(f.table("TARCONT").get(d).has_value(), !c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_EQ(screen->contractsGrid().highlightedRecno(), f.a1);  // the row above
            // The sites grid must follow the moved highlight: B-1 had no visible sites, A-1 has
            // two.
            EXPECT_EQ(siteNames(*screen), (QStringList{"OFFICE", "WAREHOUSE"}));
        }
    }
}

TEST(ContractsScreen, DeletingTheFirstContractHighlightsTheNewFirst) {
    ScreenData f;
    // 0-FIRST sorts ahead of A-1 and so is the row highlighted when the screen opens.
    const qint64 first = contract(f.store, "00000004", "00000002", "0-FIRST");
    auto screen = f.screen();
    EXPECT_EQ(screen->contractsGrid().highlightedRecno(), first);
    screen->button("Delete Contract")->click();
    // There is no row above the first one, so the highlight goes to the row that takes its place.
    EXPECT_EQ(screen->contractsGrid().highlightedRecno(), f.a1);
    EXPECT_EQ(siteNames(*screen), (QStringList{"OFFICE", "WAREHOUSE"}));
}

TEST(ContractsScreen, DeleteSiteGuards) {
    struct Case {
        const char* name;
        std::function<void(TableStore&)> setUp;
        QString message;  // "" = deleted
    };
    // The guards look at the site itself, not its contract: a survey at site 00000002 does not
    // protect site 00000001, though both belong to contract 00000001. General situations have a
    // blank LOCATION and protect no site.
    const std::vector<Case> cases = {
        {"own situation", [](TableStore& s) { situation(s, "00000001", "00000001"); },
         "Unable To Delete - Site Specific Locationss Exist!"},
        {"survey at the site", [](TableStore& s) { survey(s, "00000001", "00000001", "00000001"); },
         "Unable To Delete - Surveys Exist!"},
        {"survey at another site of the contract",
         [](TableStore& s) { survey(s, "00000001", "00000001", "00000002"); }, ""},
        {"deleted situation and survey",
         [](TableStore& s) {
             s.table("TARSITE").markDeleted(situation(s, "00000001", "00000001"));
             s.table("TARSURV").markDeleted(survey(s, "00000001", "00000001", "00000001"));
         },
         ""},
        {"general situations only", [](TableStore& s) { situation(s, "FLR 09", "        "); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenData f;
        // Runs before the screen is built, so the screen opens on the prepared rows.
        c.setUp(f.store);
        auto screen = f.screen();
        screen->sitesGrid().highlightRow(1);  // WAREHOUSE, site 00000001
        ASSERT_EQ(trimmed(screen->sitesGrid().highlighted()->text("CODE")), "00000001");
        screen->button("Delete Site")->click();
        EXPECT_EQ(f.prompts.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        const bool deleted = c.message.isEmpty();
        EXPECT_EQ(find(f.table("TARLOC"), "DESCRIP", "WAREHOUSE").has_value(), !deleted);
        EXPECT_EQ(siteNames(*screen), deleted ? QStringList{"OFFICE"} : (QStringList{"OFFICE", "WAREHOUSE"}));
        if (deleted) {
            // Deleting row 1 moves the highlight to the row above, as in the contracts grid.
            EXPECT_EQ(trimmed(screen->sitesGrid().highlighted()->text("DESCRIP")), "OFFICE");
        }
    }
}

TEST(ContractsScreen, ASiteDeletedElsewhereLeavesTheListQuietly) {
    ScreenData f;
    auto screen = f.screen();
    screen->sitesGrid().highlightRow(0);  // OFFICE
    // Only the store is changed here. The grid still lists OFFICE from its earlier load, so the
    // button acts on a row whose record is already gone.
    f.table("TARLOC").markDeleted(find(f.table("TARLOC"), "DESCRIP", "OFFICE")->recno);
    screen->button("Delete Site")->click();
    EXPECT_TRUE(f.prompts.texts().isEmpty());
    EXPECT_EQ(siteNames(*screen), QStringList{"WAREHOUSE"});
}

TEST(ContractsScreen, TheSituationsButtonMarksASiteWithSituationsAndOpensThemInTheWorkTable) {
    ScreenData f;
    situation(f.store, "FLR 09", "        ");
    situation(f.store, "00000005", "00000003");  // SHOP's
    QStringList shown;
    // Plays the part of the situations screen: it records the site's name followed by the codes
    // found in the work table, then adds a situation for that site. The work store is opened anew
    // from the temporary directory, so the rows must have been written there before this function
    // is called.
    SiteSituationsScreen open = [&](FormContext& ctx, const Row& s, QWidget*) {
        TableStore work = TableStore::openWorkStore(ctx.globals.tempDir);
        shown = column(work.table("TMPSITE"), "CODE");
        shown.prepend(trimmed(s.text("DESCRIP")));
        situation(ctx.store, "00000006", s.text("CODE"));  // the first one for this site
    };
    auto screen = f.screen(open);
    screen->sitesGrid().highlightRow(1);  // WAREHOUSE: none of its own
    EXPECT_EQ(screen->situationsButton()->text(), "Site Specific Situations...");
    EXPECT_FALSE(screen->situationsButton()->font().bold());
    // When the function returns, the site has its first situation, so the button has to check
    // again and gain its star and bold type without a new highlight.
    screen->situationsButton()->click();
    EXPECT_EQ(shown, QStringList{"WAREHOUSE"});  // the general situation is not the site's own
    EXPECT_EQ(screen->situationsButton()->text(), "*Site Specific Situations...");
    EXPECT_TRUE(screen->situationsButton()->font().bold());

    // Changing the contract highlights its first site, SHOP, which already has situation 00000005.
    screen->contractsGrid().highlightRecno(f.b2);
    EXPECT_EQ(screen->situationsButton()->text(), "*Site Specific Situations...");
    screen->situationsButton()->click();
    // The work table is filled again for each click: WAREHOUSE's new situation 00000006 is in the
    // main table by now but does not appear under SHOP.
    EXPECT_EQ(shown, (QStringList{"SHOP", "00000005"}));
    // SHOP has two situations at this point, 00000005 and the 00000006 added by the second click.
    // Returning true lets the scan go on to both; one left behind would keep the star on the
    // button.
    f.table("TARSITE").scan({}, [&](const Row& r) {
        if (r.text("LOCATION") == "00000003") f.table("TARSITE").markDeleted(r.recno);
        return true;
    });
    // The rows were marked deleted behind the screen's back, so the grid is refreshed to make the
    // button check again.
    screen->sitesGrid().refresh();
    EXPECT_EQ(screen->situationsButton()->text(), "Site Specific Situations...");
}

TEST(ContractsScreen, WithoutTheSituationsScreenTheButtonSaysSo) {
    ScreenData f;
    auto screen = f.screen();
    // The screen opens on A-1, which has sites, so the button is enabled and the click gets
    // through.
    screen->situationsButton()->click();
    EXPECT_EQ(f.prompts.texts(), QStringList{screenNotAvailableText("Site Specific Situations...")});
}

TEST(ContractsScreen, AddContractFromTheScreenHighlightsTheNewContract) {
    ModalWatchdog watchdog;
    ScreenData f;
    auto screen = f.screen();
    screen->contractsGrid().highlightRecno(f.b2);
    // The Add button opens a modal dialog and its click() returns only after that dialog closes.
    // The steps for the dialog are therefore queued beforehand, to run while it is open.
    later([&] {
        auto* add = activeModal<ContractForm>();
        // A failed ASSERT_NE returns from this lambda only, not from the test.
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->customerCode(), "00000002");
        EXPECT_EQ(trimmed(add->value("CONTRACT")), "B-2");
        // The dialog starts with B-2's number, which would be refused as a duplicate, so a new one
        // is typed before saving.
        type(add->entry("CONTRACT"), "AA-0");
        add->saveAndAddMore();
        EXPECT_EQ(trimmed(screen->contractsGrid().highlighted()->text("CONTRACT")),
                  "AA-0");  // redrawn behind
        // Closing by reject() does not undo the contract already stored, and the highlight must
        // stay on it.
        add->reject();
    });
    screen->button("Add Contract")->click();
    ASSERT_TRUE(screen->contractsGrid().highlighted().has_value());
    EXPECT_EQ(trimmed(screen->contractsGrid().highlighted()->text("CONTRACT")), "AA-0");
    // A new contract has no sites, so B-2's SHOP must have left the list.
    EXPECT_TRUE(siteNames(*screen).isEmpty());
    // focusWidget() names the child that has the focus within the screen's own window, even if
    // that window is not the active one after the dialog closes.
    EXPECT_EQ(screen->focusWidget(), &screen->contractsGrid());
}

}  // namespace
}  // namespace tarven
