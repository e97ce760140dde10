// The contract rules without their forms: the add and edit saves and their refusals, the delete
// guards, and the contracts screen's work table of one contract's sites, against a real database.

#include "RegisterData.h"

#include "database/WorkTables.h"
#include "records/RecordRules.h"
#include "registers/ContractRules.h"

#include <gtest/gtest.h>

using namespace tarven;
using namespace tarven::test;

namespace {

// A blank number and a number already in use are refused with this same text.
const QString kNumberMessage = "Sorry - you must complete a unique Contract Number to add a new Contract.";

// ACME holds contract A-1 (00000001) with sites WAREHOUSE and OFFICE; BETA holds B-2 (00000002)
// with SHOP.
struct ContractData : RegisterFixture {
    ContractData() {
        customer(store, "00000001", "ACME");
        customer(store, "00000002", "BETA");
        contract(store, "00000001", "00000001", "A-1", {{"ADDRESS", "A-1 address"}});
        contract(store, "00000002", "00000002", "B-2");
        site(store, "00000001", "00000001", "WAREHOUSE");
        site(store, "00000002", "00000001", "OFFICE");
        site(store, "00000003", "00000002", "SHOP");
    }
    std::optional<Row> contractByNumber(const QString& number) const {
        return find(table("TARCONT"), "CONTRACT", number);
    }
};

TEST(ContractRules, AddsAContractOrRefusesWithItsMessageAndTheBoxToGoBackTo) {
    struct Case {
        const char* name;
        QString customer;
        QString number;
        QString message;  // "" : stored
        QString focus;
    };
    // Each refused case has just one thing wrong: the case without a customer uses the free number
    // C-3. A number of blanks counts as none. Numbers are unique across customers, so BETA cannot
    // take A-1 although it belongs to ACME, while A-1X is a different number and is stored.
    const std::vector<Case> cases{
        {"no customer", "", "C-3", "Sorry - you must complete a Customer to add a new Contact.", "CUSTOMER"},
        {"no number", "00000001", "  ", kNumberMessage, "CONTRACT"},
        {"a number in use", "00000002", "A-1", kNumberMessage, "CONTRACT"},
        {"a number that only begins like one in use", "00000001", "A-1X", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own database with two contracts, so the case that is stored receives
        // 00000003 wherever it stands in the list.
        ContractData f;
        const SaveOutcome out =
            addContract(f.ctx, {{"CUSTOMER", c.customer}, {"CONTRACT", c.number}, {"ADDRESS", "Here"}});
        if (c.message.isEmpty()) {
            ASSERT_TRUE(out.saved());
            EXPECT_TRUE(f.prompts.texts().isEmpty());
            EXPECT_EQ(out.code, "00000003");
            const std::optional<Row> stored = f.contractByNumber(c.number);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->recno, out.recno);
            EXPECT_EQ(stored->text("CODE"), "00000003");
            EXPECT_EQ(stored->text("CUSTOMER"), c.customer);
            EXPECT_EQ(trimmed(stored->text("ADDRESS")), "Here");
        } else {
            EXPECT_FALSE(out.saved());
            EXPECT_EQ(f.prompts.texts(), QStringList{c.message});
            EXPECT_EQ(out.focusField, c.focus);
            // A refusal leaves just the two contracts from the start, so nothing was written
            // before the check failed.
            EXPECT_EQ(column(f.table("TARCONT"), "CONTRACT"), (QStringList{"A-1", "B-2"}));
        }
    }
}

TEST(ContractRules, AnEditKeepsNumbersUniqueAndWritesNothingForAContractThatIsGone) {
    ContractData f;
    // The values as they were before the edit, handed over beside the new ones.
    const QVariantMap original{{"CONTRACT", "A-1"}, {"CUSTOMER", "00000001"}};

    // Another contract's number is refused; the contract's own number is no clash.
    EXPECT_FALSE(
        editContract(f.ctx, "00000001", original, {{"CONTRACT", "B-2"}, {"CUSTOMER", "00000001"}}).saved());
    EXPECT_EQ(f.prompts.texts(), QStringList{"Sorry the contract number must be unique - this one isn't"});
    f.prompts.clear();
    // The number stays A-1 while the customer changes, so the save must not take the contract's
    // own row for a clash.
    const SaveOutcome kept = editContract(
        f.ctx, "00000001", original, {{"CONTRACT", "A-1"}, {"CUSTOMER", "00000002"}, {"COMMENTS", "moved"}});
    ASSERT_TRUE(kept.saved());
    EXPECT_TRUE(f.prompts.texts().isEmpty());
    EXPECT_EQ(f.contractByNumber("A-1")->text("CUSTOMER"), "00000002");
    EXPECT_EQ(trimmed(f.contractByNumber("A-1")->text("COMMENTS")), "moved");

    // Deleted at another workstation meanwhile: nothing written, and it is said.
    f.table("TARCONT").markDeleted(f.contractByNumber("B-2")->recno);
    // B-3 is free and a customer is given, so the absent row is the only thing that can stop this
    // edit.
    const SaveOutcome gone = editContract(f.ctx, "00000002", {{"CONTRACT", "B-2"}},
                                          {{"CONTRACT", "B-3"}, {"CUSTOMER", "00000002"}});
    EXPECT_EQ(gone.kind, SaveOutcome::Kind::RecordGone);
    // value(0) gives an empty text when there was no prompt, so a missing message fails the
    // comparison and does not read past the end of the list.
    EXPECT_EQ(f.prompts.texts().value(0), recordGoneMessage());
    EXPECT_FALSE(f.contractByNumber("B-3"));
}

TEST(ContractRules, AContractWithSitesOrSurveysIsNotDeleted) {
    struct Case {
        const char* name;
        bool sites;
        bool survey;
        QString message;  // "" : deleted
    };
    // The guards are asked in order and the first that applies speaks alone: with both sites and a
    // survey only the message about locations appears.
    for (const Case& c :
         std::vector<Case>{{"sites", true, false, "Unable To Delete - Locations Exist!"},
                           {"sites and a survey", true, true, "Unable To Delete - Locations Exist!"},
                           {"a survey", false, true, "Unable To Delete - Surveys Exist!"},
                           {"neither", false, false, ""}}) {
        SCOPED_TRACE(c.name);
        RegisterFixture f;
        customer(f.store, "00000001", "ACME");
        const qint64 recno = contract(f.store, "00000001", "00000001", "A-1");
        if (c.sites) site(f.store, "00000001", "00000001", "WAREHOUSE");
        if (c.survey) survey(f.store, "00000001", "00000001", "00000009");
        const DeleteOutcome out = deleteRecord(f.ctx, "TARCONT", recno, contractDeleteGuards());
        EXPECT_EQ(out, c.message.isEmpty() ? DeleteOutcome::Deleted : DeleteOutcome::Refused);
        EXPECT_EQ(f.prompts.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        // get() finds no deleted row, so the contract must still be there after a refusal and be
        // gone after a delete.
        EXPECT_EQ(f.table("TARCONT").get(recno).has_value(), !c.message.isEmpty());
    }
}

TEST(ContractRules, TheSitesWorkTableHoldsTheLiveSitesOfOneContractAfresh) {
    ContractData f;
    // OFFICE is deleted before any load, which leaves WAREHOUSE as the only live site of ACME's
    // contract.
    f.table("TARLOC").markDeleted(find(f.table("TARLOC"), "DESCRIP", "OFFICE")->recno);
    TableStore work = TableStore::openWorkStore(f.g.tempDir);
    worktables::makeLocations(work, f.store);
    // Taken once and read after each load: the loads change the rows of this table, and the handle
    // sees each new set.
    const Table tmploc = work.table("TMPLOC");

    // The other contract goes first, so SHOP is in the work table and has to disappear when the
    // sites of 00000001 are loaded.
    loadContractSites(work, f.store, QStringLiteral("00000002"));
    EXPECT_EQ(column(tmploc, "DESCRIP"), QStringList{"SHOP"});
    // The next contract's sites replace them; a deleted site is not among them.
    loadContractSites(work, f.store, QStringLiteral("00000001"));
    EXPECT_EQ(column(tmploc, "DESCRIP"), QStringList{"WAREHOUSE"});
    // A contract without sites, and no contract, leave it empty.
    loadContractSites(work, f.store, QStringLiteral("00000009"));
    EXPECT_TRUE(column(tmploc, "DESCRIP").isEmpty());
    // Fills the table again first. It is already empty at this point, so without this load the
    // check could not show that passing no contract clears it.
    loadContractSites(work, f.store, QStringLiteral("00000001"));
    loadContractSites(work, f.store, std::nullopt);
    EXPECT_TRUE(column(tmploc, "DESCRIP").isEmpty());
}

}  // namespace
