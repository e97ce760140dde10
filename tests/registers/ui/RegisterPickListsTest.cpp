/*
 * Opens the customer, contract and site pick lists on one small set of linked rows and checks
 * which row is highlighted, which rows are grey and which code comes back. The same PickListForm
 * serves all three; the spec handed to it sets the title, the columns and the limiting customer or
 * contract. Some tests build the form directly and look at its state. Others call pickCustomer,
 * pickContract or pickLocation, which return only when the list closes, so their steps are queued
 * with later(), nested once more where an add form opens over the list.
 */
#include "registers/ui/ContractsForm.h"
#include "registers/ui/CustomersForm.h"
#include "registers/ui/RegisterFormSupport.h"
#include "registers/ui/RegisterPickLists.h"
#include "registers/ui/SiteForms.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace tarven {
namespace {

using namespace tarven::test;

// Customers ACME (1) and BETA (2). Contracts by code: 1 = BETA Z-9, 2 = ACME B-5, 3 = ACME A-3,
// 4 = BETA A-1. On the customer + code tag: 2, 3, 1, 4; shown by customer + number: A-3, B-5, A-1, Z-9.
struct PickData : RegisterFixture {
    // Contracts take code, customer and number; sites take code, contract and name. Contract 3
    // thus has the sites YARD (1) and ATTIC (3), contract 2 has DEPOT (2), and contracts 1 and 4
    // have none. Changing a row here shifts the expected codes and row numbers in the tests below.
    PickData() {
        customer(store, "00000001", "ACME");
        customer(store, "00000002", "BETA");
        contract(store, "00000001", "00000002", "Z-9");
        contract(store, "00000002", "00000001", "B-5");
        contract(store, "00000003", "00000001", "A-3");
        contract(store, "00000004", "00000002", "A-1");
        site(store, "00000001", "00000003", "YARD");
        site(store, "00000002", "00000002", "DEPOT");
        site(store, "00000003", "00000003", "ATTIC");
    }
    // Needs a highlighted row, as the optional is read without a check.
    QString highlightedCode(const PickListForm& form) const {
        return form.grid().highlighted()->text("CODE");
    }
};

// Reads the text on display; row and col count from 0 in the order shown, not by code.
QString cell(const PickListForm& form, int row, int col) {
    const StoreTableModel& m = form.grid().records();
    return m.data(m.index(row, col)).toString();
}

// The events go to the viewport, where a scrolling view receives its mouse input and whose
// coordinates visualRect uses. A single click comes first, as it does with a real mouse.
void doubleClickRow(PickListForm& form, int row) {
    RecordGrid& g = form.grid();
    const QRect r = g.visualRect(g.records().index(row, 0));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, r.center());
}

TEST(PickCustomer, OpensOnTheGivenCodeOrTheFirstByNameAndHandsBackTheChoice) {
    struct Case {
        QString given;
        QString highlighted;
    };
    // The cases are a live code, an unused one, none at all, a deleted one and one a digit short.
    // Only the first is found; the others fall back to ACME, first by name. Matching "0000001" by
    // its beginning would wrongly land on ZULU.
    for (const Case& c : std::vector<Case>{{"00000002", "00000002"},
                                           {"00000007", "00000001"},
                                           {"", "00000001"},
                                           {"00000003", "00000001"},
                                           {"0000001", "00000001"}}) {
        SCOPED_TRACE(c.given.toStdString());
        PickData f;
        f.table("TARCUST").markDeleted(
            customer(f.store, "00000003", "AARDVARK"));  // gone: not found, not shown
        customer(f.store, "00000012", "ZULU");           // begins with "0000001": not that code
        PickListForm form(f.ctx, customerPickListSpec(), c.given, nullptr);
        showActive(&form);
        EXPECT_EQ(form.windowTitle(), "Pick Customer");
        EXPECT_EQ(f.highlightedCode(form), c.highlighted);
        // AARDVARK would sort before ACME, so this also shows that the deleted row is left out.
        EXPECT_EQ(cell(form, 0, 1), "ACME");
        EXPECT_TRUE(form.grid().hasFocus());
        EXPECT_TRUE(form.select());
        // The choice is the highlighted row's code, not the code given: "00000007" comes back as
        // "00000001".
        EXPECT_EQ(form.chosen(), std::optional<QString>(c.highlighted));
    }
}

TEST(PickCustomer, QuitAndEscapeHandBackNothingEvenWhenACodeWasGiven) {
    ModalWatchdog watchdog;
    PickData f;
    later([] { QTest::keyClick(activeModal<PickListForm>(), Qt::Key_Escape); });
    // The given code only places the highlight. Leaving the list yields nullopt, so a caller can
    // tell it from picking that same customer again.
    const std::optional<QString> answer = pickCustomer(f.ctx, "00000002", nullptr);
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(protocolCode(answer), "");
}

TEST(PickCustomer, AddCustomerOverTheListLeavesTheChoiceToTheUser) {
    ModalWatchdog watchdog;
    PickData f;
    bool checked = false;
    // The outer steps run once the pick list is open. They queue the inner ones before clicking
    // Add, because that click does not return until the add form has closed.
    later([&] {
        auto* pick = activeModal<PickListForm>();
        ASSERT_NE(pick, nullptr);
        later([&] {
            auto* add = activeModal<AddRecordForm>();
            ASSERT_NE(add, nullptr);
            EXPECT_EQ(trimmed(add->value("DESCRIP")), "BETA");  // the pick list's highlighted row
            type(add->entry("DESCRIP"), "CHARLIE");
            add->saveAndReturn();
        });
        pick->addButton()->click();
        EXPECT_TRUE(pick->isVisible());  // still waiting for the user's choice
        EXPECT_EQ(trimmed(pick->grid().highlighted()->text("DESCRIP")), "CHARLIE");
        // A failed ASSERT leaves only the lambda, not the test. This flag shows that the steps got
        // this far.
        checked = true;
        pick->quitButton()->click();
    });
    EXPECT_EQ(protocolCode(pickCustomer(f.ctx, "00000002", nullptr)), "");
    EXPECT_TRUE(checked);
    EXPECT_TRUE(find(f.table("TARCUST"), "DESCRIP", "CHARLIE").has_value());  // stays in the register
}

TEST(PickContract, OpeningGreyRowsAndSelect) {
    struct Case {
        const char* name;
        QString customer;
        QString contract;
        QString highlighted;
        bool selectEnabled;
    };
    // On the customer + code tag contract 2 comes first, so it is where a failed search ends.
    // Customer 2 with contract 2 fails because that contract is ACME's. With customer 1 alone, the
    // lowest code, 2 (B-5), wins although A-3 is shown above it.
    const std::vector<Case> cases = {
        {"no customer: the tag's first record", "", "", "00000002", false},
        {"customer only: its lowest contract code", "00000001", "", "00000002", true},
        {"customer and its contract", "00000001", "00000003", "00000003", true},
        {"contract of another customer: the tag's first record, grey", "00000002", "00000002", "00000002",
         false},
        {"customer with no contract: every row grey", "00000009", "", "00000002", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickData f;
        PickListForm form(f.ctx, contractPickListSpec(f.store, c.customer), c.contract, nullptr);
        showActive(&form);
        EXPECT_EQ(form.windowTitle(), "Pick Contract");
        // The same four rows appear in every case: the limit greys rows out and does not hide
        // them.
        EXPECT_EQ((QStringList{cell(form, 0, 1), cell(form, 1, 1), cell(form, 2, 1), cell(form, 3, 1)}),
                  (QStringList{"A-3", "B-5", "A-1", "Z-9"}));
        EXPECT_EQ(cell(form, 0, 0), "ACME");
        EXPECT_EQ(f.highlightedCode(form), c.highlighted);
        EXPECT_EQ(form.selectButton()->isEnabled(), c.selectEnabled);
        const StoreTableModel& m = form.grid().records();
        for (int row = 0; row < 4; ++row) {
            // Without a customer no row counts as its own, so all four must be grey.
            const bool own = !c.customer.isEmpty() && m.rowAt(row)->text("CUSTOMER") == c.customer;
            const QVariant bg = m.data(m.index(row, 1), Qt::BackgroundRole);
            EXPECT_EQ(bg.isValid() && bg.value<QColor>() == QColor(192, 192, 192), !own) << row;
        }
        // On a grey row select() returns false and the list stays open.
        EXPECT_EQ(form.select(), c.selectEnabled);
        EXPECT_EQ(form.isVisible(), !c.selectEnabled);
    }
}

TEST(PickContract, ADoubleClickChoosesOnlyTheLimitingCustomersRows) {
    PickData f;
    PickListForm form(f.ctx, contractPickListSpec(f.store, "00000002"), "", nullptr);
    showActive(&form);
    // This also moves the highlight from BETA's own contract to a grey row, which is why the
    // Select button is off afterwards.
    doubleClickRow(form, 0);  // ACME's A-3: grey
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.chosen().has_value());
    EXPECT_FALSE(form.selectButton()->isEnabled());
    doubleClickRow(form, 2);  // BETA's A-1
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.chosen(), std::optional<QString>("00000004"));
}

TEST(PickContract, AContractAddedFromTheListIsHighlightedAndCanBeChosenAtOnce) {
    ModalWatchdog watchdog;
    PickData f;
    later([&] {
        auto* pick = activeModal<PickListForm>();
        ASSERT_NE(pick, nullptr);
        later([&] {
            auto* add = activeModal<ContractForm>();
            ASSERT_NE(add, nullptr);
            // The new contract takes over the limiting customer. That is why its row is not grey
            // and Select works on it straight away.
            EXPECT_EQ(add->customerCode(), "00000002");  // the customer being picked for
            type(add->entry("CONTRACT"), "B-NEW");
            add->saveAndDone();
        });
        pick->addButton()->click();
        EXPECT_EQ(trimmed(pick->grid().highlighted()->text("CONTRACT")), "B-NEW");
        EXPECT_TRUE(pick->selectButton()->isEnabled());
        pick->selectButton()->click();
    });
    const QString chosen = protocolCode(pickContract(f.ctx, "00000002", "", nullptr));
    // The highest contract code in the fixture is 4, so the new one gets 5.
    EXPECT_EQ(chosen, "00000005");
    EXPECT_EQ(find(f.table("TARCONT"), "CONTRACT", "B-NEW")->text("CUSTOMER"), "00000002");
}

TEST(PickLocation, OpeningAndGreyRowsFollowTheContract) {
    struct Case {
        const char* name;
        QString contract;
        QString location;
        QString highlighted;
        bool selectEnabled;
    };
    // Contract 3 alone opens on site 1, its lowest code, though ATTIC (3) is shown above it. The
    // last two cases have no site that fits the contract; both end on site 2, which belongs to
    // contract 2 and so is grey.
    const std::vector<Case> cases = {
        {"contract only: its lowest site code", "00000003", "", "00000001", true},
        {"contract and its site", "00000003", "00000003", "00000003", true},
        {"site of another contract", "00000003", "00000002", "00000002", false},
        {"contract without sites", "00000004", "", "00000002", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickData f;
        PickListForm form(f.ctx, sitePickListSpec(c.contract), c.location, nullptr);
        showActive(&form);
        EXPECT_EQ(form.windowTitle(), "Pick Site / Property");
        EXPECT_EQ(form.grid().records().headerData(0, Qt::Horizontal).toString(), "Site Name / Property");
        // DEPOT, of contract 2, stands before the sites of contract 3, which follow each other by
        // name.
        EXPECT_EQ((QStringList{cell(form, 0, 0), cell(form, 1, 0), cell(form, 2, 0)}),
                  (QStringList{"DEPOT", "ATTIC", "YARD"}));
        EXPECT_EQ(f.highlightedCode(form), c.highlighted);
        EXPECT_EQ(form.selectButton()->isEnabled(), c.selectEnabled);
    }
}

TEST(PickLocation, ASiteAddedFromTheListShowsBehindAfterEachSaveAndLeavesTheWorkTableAlone) {
    ModalWatchdog watchdog;
    PickData f;
    int rowsBehind = 0;
    later([&] {
        auto* pick = activeModal<PickListForm>();
        ASSERT_NE(pick, nullptr);
        later([&] {
            auto* add = activeModal<SiteForm>();
            ASSERT_NE(add, nullptr);
            EXPECT_EQ(trimmed(add->value("DESCRIP")), "YARD");  // the pick list's highlighted site
            EXPECT_EQ(add->contractCode(), "00000003");
            type(add->entry("DESCRIP"), "BASEMENT");
            add->saveAndContinue();
            // Read while the add form is still open, so it shows that the list behind was redrawn
            // by the save itself: 3 sites + 1 = 4.
            rowsBehind = pick->grid().records().rowCount();
            EXPECT_EQ(trimmed(pick->grid().highlighted()->text("DESCRIP")), "BASEMENT");
            // Closes the add form without a further save; BASEMENT is already stored and stays
            // highlighted.
            add->reject();
        });
        pick->addButton()->click();
        EXPECT_EQ(trimmed(pick->grid().highlighted()->text("DESCRIP")), "BASEMENT");
        pick->selectButton()->click();
    });
    // The new site gets code 3 + 1 = 4. Site 1 was given only as the opening highlight, which is
    // why the add form started from YARD.
    EXPECT_EQ(protocolCode(pickLocation(f.ctx, "00000003", "00000001", nullptr)), "00000004");
    EXPECT_EQ(rowsBehind, 4);
    // Opened after the pick is over, to check that adding a site left no TMPLOC table in the work
    // store.
    TableStore work = TableStore::openWorkStore(f.g.tempDir);
    EXPECT_FALSE(work.hasTable("TMPLOC"));
}

}  // namespace
}  // namespace tarven
