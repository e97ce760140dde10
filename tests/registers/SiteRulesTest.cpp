// The site rules without their forms: the delete and its guards, the edit's name test within the
// contract, and keeping the contracts screen's work table in step, against a real database.

#include "RegisterData.h"

#include "database/WorkTables.h"
#include "records/RecordRules.h"
#include "registers/SiteRules.h"

#include <gtest/gtest.h>

using namespace tarven;
using namespace tarven::test;

namespace {

// Contract A-1 (00000001) with sites WAREHOUSE (00000001) and OFFICE (00000002); B-2 (00000002)
// with SHOP (00000003).
struct SiteData : RegisterFixture {
    SiteData() {
        customer(store, "00000001", "ACME");
        contract(store, "00000001", "00000001", "A-1");
        contract(store, "00000002", "00000001", "B-2");
        site(store, "00000001", "00000001", "WAREHOUSE");
        site(store, "00000002", "00000001", "OFFICE");
        site(store, "00000003", "00000002", "SHOP");
    }
    std::optional<Row> siteNamed(const QString& name) const { return find(table("TARLOC"), "DESCRIP", name); }
};

TEST(SiteRules, ASiteWithSituationsOrASurveyOfItsContractIsNotDeleted) {
    struct Case {
        const char* name;
        std::function<void(TableStore&)> refersToWarehouse;
        SiteDeleteOutcome outcome;
        QString message;
    };
    const std::vector<Case> cases{
        {"situations of its own", [](TableStore& s) { situation(s, "00000001", "00000001"); },
         SiteDeleteOutcome::Refused, "Unable To Delete - Site Specific Locationss Exist!"},
        {"a survey of its contract", [](TableStore& s) { survey(s, "00000001", "00000001", "00000001"); },
         SiteDeleteOutcome::Refused, "Unable To Delete - Surveys Exist!"},
        // The same site code under another contract is another place.
        {"a survey of another contract", [](TableStore& s) { survey(s, "00000001", "00000002", "00000001"); },
         SiteDeleteOutcome::Deleted, ""},
        {"situations of another site", [](TableStore& s) { situation(s, "00000001", "00000002"); },
         SiteDeleteOutcome::Deleted, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SiteData f;
        c.refersToWarehouse(f.store);
        EXPECT_EQ(deleteSite(f.ctx, "00000001"), c.outcome);
        EXPECT_EQ(f.prompts.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_EQ(f.siteNamed("WAREHOUSE").has_value(), c.outcome == SiteDeleteOutcome::Refused);
        EXPECT_EQ(column(f.table("TARLOC"), "DESCRIP").size(),
                  c.outcome == SiteDeleteOutcome::Refused ? 3 : 2);
    }
}

TEST(SiteRules, ASiteGoneOrNeverThereIsNotDeletedAndNothingIsSaid) {
    SiteData f;
    f.table("TARLOC").markDeleted(f.siteNamed("OFFICE")->recno);
    for (const QString& code : {QString("00000002"), QString("00000009"), QString("        ")}) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(deleteSite(f.ctx, code), SiteDeleteOutcome::Gone);
    }
    EXPECT_TRUE(f.prompts.texts().isEmpty());
    EXPECT_EQ(column(f.table("TARLOC"), "DESCRIP"), (QStringList{"WAREHOUSE", "SHOP"}));
}

TEST(SiteRules, AnEditTestsTheNewNameWithinItsOwnContractOnly) {
    SiteData f;
    const QString taken = "Sorry - you must complete a unique Description to Edit a Site / Property.";
    // The name of another site of the same contract.
    EXPECT_FALSE(editSite(f.ctx, "00000001", "WAREHOUSE", {{"DESCRIP", "OFFICE"}}).saved());
    EXPECT_EQ(f.prompts.texts(), QStringList{taken});
    // The name of a site of another contract, and the site's own name typed with leading blanks.
    f.prompts.clear();
    EXPECT_TRUE(editSite(f.ctx, "00000001", "WAREHOUSE", {{"DESCRIP", "SHOP"}}).saved());
    EXPECT_TRUE(editSite(f.ctx, "00000003", "SHOP", {{"DESCRIP", "  SHOP"}, {"CONTACT", "PAT"}}).saved());
    EXPECT_TRUE(f.prompts.texts().isEmpty());
    EXPECT_EQ(column(f.table("TARLOC"), "DESCRIP"), (QStringList{"SHOP", "OFFICE", "SHOP"}));
    EXPECT_EQ(trimmed(find(f.table("TARLOC"), "CODE", "00000003")->text("CONTACT")), "PAT");
    // Gone meanwhile: nothing written, and it is said.
    f.table("TARLOC").markDeleted(f.siteNamed("OFFICE")->recno);
    const SaveOutcome gone = editSite(f.ctx, "00000002", "OFFICE", {{"DESCRIP", "ANNEX"}});
    EXPECT_EQ(gone.kind, SaveOutcome::Kind::RecordGone);
    EXPECT_EQ(f.prompts.texts(), QStringList{recordGoneMessage()});
    EXPECT_FALSE(f.siteNamed("ANNEX"));
}

TEST(SiteRules, TheSitesWorkTableTakesTheStoredSiteAsANewRowOrOverTheRowEdited) {
    SiteData f;
    TableStore work = TableStore::openWorkStore(f.g.tempDir);
    Table tmploc = worktables::makeLocations(work, f.store);
    const qint64 warehouse = f.siteNamed("WAREHOUSE")->recno;

    const std::optional<qint64> row = copySiteToWork(f.store, warehouse, tmploc);
    ASSERT_TRUE(row);
    EXPECT_EQ(column(tmploc, "DESCRIP"), QStringList{"WAREHOUSE"});

    ASSERT_TRUE(editSite(f.ctx, "00000001", "WAREHOUSE", {{"DESCRIP", "DEPOT"}}).saved());
    EXPECT_EQ(copySiteToWork(f.store, warehouse, tmploc, row), row);
    EXPECT_EQ(column(tmploc, "DESCRIP"), QStringList{"DEPOT"});

    // A site that is not there leaves the work table as it was.
    f.table("TARLOC").markDeleted(warehouse);
    EXPECT_FALSE(copySiteToWork(f.store, warehouse, tmploc));
    EXPECT_FALSE(copySiteToWork(f.store, warehouse, tmploc, row));
    EXPECT_EQ(column(tmploc, "DESCRIP"), QStringList{"DEPOT"});
}

}  // namespace
