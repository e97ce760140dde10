/*
 * Runs the site add and edit forms against a fresh store and checks what reaches TARLOC, which
 * prompts appear and where the focus ends. Some tests build a form directly and call its save
 * methods; others click a button on the contracts screen and steer the modal form from a callback
 * queued with later(). That callback has to be queued before the click, because the click returns
 * only once the modal form has closed. SiteData supplies the three sites that the cases add to,
 * rename or delete.
 */
#include "database/WorkTables.h"
#include "registers/ui/ContractsForm.h"
#include "registers/ui/RegisterFormSupport.h"
#include "registers/ui/SiteForms.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tarven {
namespace {

using namespace tarven::test;

// The tests compare these prompts as whole strings, so a changed word or capital in the forms
// fails here.
const QString kNoName = "Sorry - you must complete a Description to add a new Site / Property.";
const QString kNameTaken = "Sorry - you must complete a unique Description to add a new Site / Property.";
const QString kEditNoName = "Sorry - you must complete a Description to Edit a Site / Property.";
const QString kEditNameTaken = "Sorry - you must complete a unique Description to Edit a Site / Property.";

// ACME holds contract A-1 (00000001) with sites WAREHOUSE and OFFICE; BETA holds B-2 (00000002)
// with SHOP.
struct SiteData : RegisterFixture {
    SiteData() {
        customer(
            store, "00000001", "ACME",
            {{"TELNO", "0100"}, {"FAXNO", "0101"}, {"EMAIL", "A@ACME"}, {"ADDRESS", "Customer address"}});
        // BETA has no telephone, fax or e-mail; the copy tests rely on these blanks.
        customer(store, "00000002", "BETA");
        contract(store, "00000001", "00000001", "A-1", {{"ADDRESS", "A-1 address\nLine 2"}});
        contract(store, "00000002", "00000002", "B-2", {{"ADDRESS", "B-2 address"}});
        warehouse = site(store, "00000001", "00000001", "WAREHOUSE",
                         {{"CONTACT", "PAT"},
                          {"ADDRESS", "Dock Lane"},
                          {"TELNO", "555"},
                          {"FAXNO", "556"},
                          {"EMAIL", "W@ACME"},
                          {"COMMENTS", "Ring first"}});
        office = site(store, "00000002", "00000001", "OFFICE");
        // Code 00000005 leaves a gap after OFFICE's 00000002, so a next code of 00000006 can only
        // come from the highest code over both contracts. Counting rows would give 4, and looking
        // at A-1 alone would give 3.
        shop = site(store, "00000005", "00000002", "SHOP");
    }
    // The contracts screen on A-1 with WAREHOUSE highlighted.
    std::unique_ptr<ContractsForm> screenOnWarehouse() {
        worktables::prepareLocations(store, g.tempDir);
        auto screen = std::make_unique<ContractsForm>(ctx, SiteSituationsScreen{}, nullptr);
        showActive(screen.get());
        // Rows count from 0 in description order: OFFICE is row 0 and WAREHOUSE row 1. Another A-1
        // site in the fixture whose name sorts before WAREHOUSE would move it off this row.
        screen->sitesGrid().highlightRow(1);
        return screen;
    }
    // Record numbers returned by site(), as get() and markDeleted() take them; the site's CODE is
    // a separate text field.
    qint64 warehouse, office, shop;
};

TEST(AddSite, NamesAreUniqueWithinTheirContractOnly) {
    struct Case {
        const char* name;
        QString contract;
        QString typed;
        QString message;  // "" = stored
    };
    // OFF against OFFICE requires whole names to be compared, since a prefix match would refuse
    // it. Two spaces count as no name at all.
    const std::vector<Case> cases = {
        {"new name", "00000001", "YARD", ""},
        {"a name of another contract's site", "00000001", "SHOP", ""},
        {"a name of the same contract's site", "00000001", "OFFICE", kNameTaken},
        {"typed in small letters", "00000001", "office", kNameTaken},
        {"merely the beginning of one", "00000001", "OFF", ""},
        {"empty", "00000001", "  ", kNoName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps the counts below exact: three sites at the start, four
        // after a stored add.
        SiteData f;
        auto form = makeAddSiteForm(f.ctx, c.contract, std::nullopt, std::nullopt, nullptr);
        showActive(form.get());
        type(form->entry("DESCRIP"), c.typed);
        EXPECT_EQ(form->saveAndContinue(), c.message.isEmpty());
        // An empty list for the stored cases also rules out a stray prompt on success.
        EXPECT_EQ(f.prompts.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_EQ(f.table("TARLOC").count(), c.message.isEmpty() ? 4 : 3);
        // Holds for stored and refused names alike, so the next name can be typed at once.
        EXPECT_TRUE(form->entry("DESCRIP")->hasFocus());
    }
}

// The form keeps its values after the first save, so the second call offers YARD again and is
// refused by the row that the first one stored.
TEST(AddSite, CodesRunAcrossEveryContractAndSaveAndContinueTwiceStoresOnce) {
    SiteData f;
    auto form = makeAddSiteForm(f.ctx, "00000001", std::nullopt, std::nullopt, nullptr);
    showActive(form.get());
    EXPECT_EQ(form->windowTitle(), "Add Site / Property / Premises");
    EXPECT_EQ(form->value("CODE"), "00000006");  // after SHOP's 00000005 on the other contract
    EXPECT_EQ(form->findChild<EntryBox*>("CONTRACT")->text(), "00000001");
    type(form->entry("DESCRIP"), "Yard");
    // A memo keeps its letters as typed, while the name typed as Yard is found below as YARD.
    type(form->memo("COMMENTS"), "Mixed Case kept");
    EXPECT_TRUE(form->saveAndContinue());
    EXPECT_FALSE(form->saveAndContinue());
    EXPECT_EQ(f.prompts.texts(), QStringList{kNameTaken});
    const std::optional<Row> yard = find(f.table("TARLOC"), "DESCRIP", "YARD");
    ASSERT_TRUE(yard.has_value());
    EXPECT_EQ(yard->text("CODE"), "00000006");
    EXPECT_EQ(yard->text("CONTRACT"), "00000001");
    EXPECT_EQ(yard->text("COMMENTS"), "Mixed Case kept");
    // The refused second save must leave the form on the record that the first one stored.
    EXPECT_EQ(form->current(), yard->recno);
    EXPECT_EQ(f.table("TARLOC").count(), 4);
}

TEST(AddSite, ASiteWithoutAContractIsRefused) {
    SiteData f;
    auto form = makeAddSiteForm(f.ctx, "", std::nullopt, std::nullopt, nullptr);
    showActive(form.get());
    // The name is neither empty nor taken, which leaves the missing contract as the ground for
    // refusal.
    type(form->entry("DESCRIP"), "NOWHERE");
    EXPECT_FALSE(form->saveAndReturn());
    EXPECT_EQ(f.prompts.texts(), QStringList{siteContractMissingMessage()});
    EXPECT_FALSE(find(f.table("TARLOC"), "DESCRIP", "NOWHERE").has_value());
}

TEST(AddSite, FromTheContractsScreenItStartsFromTheHighlightedSiteAndJoinsTheSitesList) {
    ModalWatchdog watchdog;
    SiteData f;
    auto screenPtr = f.screenOnWarehouse();
    ContractsForm& screen = *screenPtr;
    QStringList seen;
    // Runs while click() is still waiting on the modal form, so the captured locals are alive. A
    // failed ASSERT_NE leaves only this lambda, not the test.
    later([&] {
        auto* add = activeModal<SiteForm>();
        ASSERT_NE(add, nullptr);
        // The contact, address and telephone come from WAREHOUSE, but the comments start empty and
        // the code is the next one, 00000006.
        seen << trimmed(add->value("DESCRIP")) << trimmed(add->value("CONTACT")) << add->value("ADDRESS")
             << trimmed(add->value("TELNO")) << add->value("COMMENTS") << add->value("CODE");
        EXPECT_FALSE(add->saveAndContinue());  // unchanged: not unique
        type(add->entry("DESCRIP"), "ANNEX");
        EXPECT_TRUE(add->saveAndContinue());
        EXPECT_EQ(trimmed(screen.sitesGrid().highlighted()->text("DESCRIP")), "ANNEX");  // redrawn behind
        type(add->entry("DESCRIP"), "BACK YARD");
        // Closes the form, which lets click() return and the checks below it run.
        add->saveAndReturn();
    });
    screen.button("Add Site")->click();
    EXPECT_EQ(seen, (QStringList{"WAREHOUSE", "PAT", "Dock Lane", "555", "", "00000006"}));
    EXPECT_EQ(f.prompts.texts(), QStringList{kNameTaken});
    // Both new sites stand in description order among the old ones, so they were not simply added
    // at the end.
    EXPECT_EQ(column(screen.workTable(), "DESCRIP", "TMPLOC"),
              (QStringList{"ANNEX", "BACK YARD", "OFFICE", "WAREHOUSE"}));
    EXPECT_EQ(trimmed(screen.sitesGrid().highlighted()->text("DESCRIP")), "BACK YARD");
    const std::optional<Row> annex = find(f.table("TARLOC"), "DESCRIP", "ANNEX");
    ASSERT_TRUE(annex.has_value());
    EXPECT_EQ(annex->text("ADDRESS"), "Dock Lane");  // the whole record went into the work table
    // Compares all values of the row, not just the description.
    EXPECT_EQ(find(screen.workTable(), "DESCRIP", "ANNEX")->values, annex->values);
}

TEST(SiteCopy, AddressFromTheSitesOwnContractAndNumbersFromItsCustomer) {
    struct Case {
        const char* name;
        bool edit;
        QString contract;
        QStringList expected;  // address, telephone, fax, e-mail
    };
    const std::vector<Case> cases = {
        {"add, contract A-1", false, "00000001", {"A-1 address\nLine 2", "0100", "0101", "A@ACME"}},
        {"add, contract B-2: empty customer values empty the boxes",
         false,
         "00000002",
         {"B-2 address", "", "", ""}},
        {"edit of a site of B-2", true, "00000002", {"B-2 address", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SiteData f;
        std::unique_ptr<SiteForm> form;
        // An edit takes its contract from the row itself, so c.contract goes unused there. The add
        // cases start from WAREHOUSE with 555, 556 and W@ACME in the boxes, so for B-2 the three
        // blanks can only come from the copy overwriting them.
        if (c.edit) form = makeEditSiteForm(f.ctx, f.table("TARLOC").get(f.shop), std::nullopt, nullptr);
        else
            form =
                makeAddSiteForm(f.ctx, c.contract, f.table("TARLOC").get(f.warehouse), std::nullopt, nullptr);
        showActive(form.get());
        // Only the caption depends on the mode; in both, the address comes from the contract and
        // the numbers from the customer.
        EXPECT_EQ(form->copyButton()->text(), c.edit ? "Copy From Customer" : "Copy From Contract");
        // A name typed before the copy shows that the copy leaves DESCRIP alone.
        type(form->entry("DESCRIP"), "KEPT");
        form->copyButton()->click();
        EXPECT_EQ((QStringList{form->value("ADDRESS"), trimmed(form->value("TELNO")),
                               trimmed(form->value("FAXNO")), trimmed(form->value("EMAIL"))}),
                  c.expected);
        EXPECT_EQ(trimmed(form->value("DESCRIP")), "KEPT");
        EXPECT_TRUE(form->memo("ADDRESS")->hasFocus());
    }
}

TEST(SiteCopy, TheCopyButtonSitsUnderTheAddressLabel) {
    SiteData f;
    auto form = makeAddSiteForm(f.ctx, "00000001", std::nullopt, std::nullopt, nullptr);
    showActive(form.get());
    QLabel* label = nullptr;
    for (QLabel* l : form->findChildren<QLabel*>())
        if (l->text() == "Address") label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), form->memo("ADDRESS"));
    // geometry() is relative to the parent widget, so comparing the two tops below means something
    // only while both share one parent.
    EXPECT_EQ(label->parentWidget(), form->copyButton()->parentWidget());
    EXPECT_GT(form->copyButton()->geometry().top(), label->geometry().top());
}

TEST(EditSite, NameRulesOnSave) {
    struct Case {
        const char* name;
        QString typed;
        QString message;  // "" = stored
    };
    // Saving an unchanged name has to succeed, so the uniqueness check must pass over the record
    // being edited.
    const std::vector<Case> cases = {
        {"unchanged", "WAREHOUSE", ""},
        {"another site of the same contract", "OFFICE", kEditNameTaken},
        {"a site of another contract", "SHOP", ""},
        {"emptied", "", kEditNoName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SiteData f;
        auto form = makeEditSiteForm(f.ctx, f.table("TARLOC").get(f.warehouse), std::nullopt, nullptr);
        showActive(form.get());
        EXPECT_EQ(form->windowTitle(), "Edit Site / Property / Premises");
        EXPECT_EQ(form->value("COMMENTS"), "Ring first");
        EXPECT_EQ(form->value("CODE"), "00000001");
        type(form->entry("DESCRIP"), c.typed);
        // CONTACT changes in each case, so a refused save can be told from a stored one: PAT stays
        // instead of SAM.
        type(form->entry("CONTACT"), "SAM");
        EXPECT_EQ(form->saveEdit(), c.message.isEmpty());
        EXPECT_EQ(f.prompts.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        // Read again from the table, since the form's own values would show SAM even after a
        // refusal.
        const Row now = *f.table("TARLOC").get(f.warehouse);
        EXPECT_EQ(trimmed(now.text("CONTACT")), c.message.isEmpty() ? "SAM" : "PAT");
        EXPECT_EQ(now.text("CONTRACT"), "00000001");
    }
}

TEST(EditSite, ASiteDeletedMeanwhileIsNotWrittenAndTheFormSaysSo) {
    SiteData f;
    auto form = makeEditSiteForm(f.ctx, f.table("TARLOC").get(f.office), std::nullopt, nullptr);
    showActive(form.get());
    // The form was built from the row before this deletion, so only a check at save time can
    // notice it.
    f.table("TARLOC").markDeleted(f.office);
    type(form->entry("CONTACT"), "SAM");
    EXPECT_FALSE(form->saveEdit());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(f.prompts.texts(), QStringList{recordGoneMessage()});
    // Visibility::All reaches the row despite its deletion mark. OFFICE had no contact to begin
    // with, so a blank here means SAM was not written.
    EXPECT_EQ(trimmed(f.table("TARLOC").get(f.office, Visibility::All)->text("CONTACT")), "");
}

TEST(EditSite, FromTheContractsScreenTheRenamedSiteMovesInTheListWithoutAReload) {
    ModalWatchdog watchdog;
    SiteData f;
    auto screenPtr = f.screenOnWarehouse();
    ContractsForm& screen = *screenPtr;
    site(f.store, "00000009", "00000001", "LATE ARRIVAL");  // added elsewhere: not shown until a reload
    later([&] {
        auto* edit = activeModal<SiteForm>();
        ASSERT_NE(edit, nullptr);
        type(edit->entry("DESCRIP"), "ANNEX");
        edit->saveEdit();
    });
    screen.button("Edit Site")->click();
    // Two rows and not three: reloading the list would have brought in LATE ARRIVAL. ANNEX now
    // sorts ahead of OFFICE, so the renamed row has moved from second place to first.
    EXPECT_EQ(column(screen.workTable(), "DESCRIP", "TMPLOC"), (QStringList{"ANNEX", "OFFICE"}));
    EXPECT_EQ(trimmed(screen.sitesGrid().highlighted()->text("DESCRIP")), "ANNEX");
    EXPECT_EQ(find(screen.workTable(), "DESCRIP", "ANNEX")->values,
              f.table("TARLOC").get(f.warehouse)->values);
}

}  // namespace
}  // namespace tarven
