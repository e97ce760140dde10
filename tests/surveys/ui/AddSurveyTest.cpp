/*
 * Checks the add and edit survey forms over a small database, from the dialogs a user meets to the
 * row left in TARSURV. Some tests call openAddSurvey or openEditSurvey and let a ModalScript
 * answer the dialogs by name, so the order in which they open is checked too. Others build a form
 * directly with FixedPicks as its pickers, which leaves the form in the test's hands between
 * clicks. Adding starts with a chain of customer, contract and site picks that fills the form;
 * editing starts from an existing row and changes only the PO number, comments and technician.
 */
#include "surveys/ui/SurveyFormSupport.h"

#include "records/ui/PickList.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"
#include "surveys/ui/AddSurveyForm.h"
#include "surveys/ui/EditSurveyForm.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace tarven {
namespace {

using namespace tarven::test;

// Customers ACME (1) and BETA (2); contract C-1 of ACME (1) and C-2 of BETA (2); site YARD (1) of
// C-1 with comments, site DEPOT (2) of C-2 without; technician JO BLOGGS (1).
struct SurveyData : SurveysFixture {
    // Codes match along each chain: answering 00000001 throughout gives ACME, C-1 and YARD, and
    // 00000002 throughout gives BETA, C-2 and DEPOT. Tests rely on this when they give the same
    // code to successive picks.
    SurveyData() {
        customer(store, "00000001", "ACME");
        customer(store, "00000002", "BETA");
        contract(store, "00000001", "00000001", "C-1");
        contract(store, "00000002", "00000002", "C-2");
        // The line break is deliberate data: it has to survive the way from the site through the
        // comments box into the saved survey.
        site(store, "00000001", "00000001", "YARD", {{"COMMENTS", "Check the yard\nand the sheds"}});
        site(store, "00000002", "00000002", "DEPOT");
        putTechnician(store, "00000001", "JO BLOGGS");
    }
};

// A survey form step.
template <class Form>
ModalScript::Step onForm(std::function<void(Form&)> step) {
    // The step is moved into the returned function because that function runs later, when the
    // dialog opens, long after onForm has returned.
    return [step = std::move(step)](QDialog* d) {
        auto* form = qobject_cast<Form*>(d);
        // A failed ASSERT returns from this lambda only, so a dialog of the wrong type skips the
        // step instead of dereferencing null; the test itself carries on.
        ASSERT_NE(form, nullptr);
        step(*form);
    };
}

// Pickers that hand back fixed codes (empty: nothing chosen), counting the picks.
struct FixedPicks {
    // The defaults walk the ACME chain. The technician starts empty, so a technician pick counts
    // as cancelled until a test sets a code.
    QString customer = "00000001", contract = "00000001", location = "00000001", technician;
    int asked = 0;
    SurveyPickers pickers() {
        // The codes are read through this at each pick, not when the pickers are made, so a test
        // can change a member between two clicks. In return the FixedPicks object must still exist
        // whenever a picker is called.
        auto answer = [this](const QString& code) -> std::optional<QString> {
            // Counted before the empty check, so a cancelled pick counts as well.
            ++asked;
            if (code.isEmpty()) return std::nullopt;
            return code;
        };
        SurveyPickers p;
        // Each picker copies answer, a local of pickers(), but reaches the code members through
        // this. The context, the codes passed in and the parent widget are ignored.
        p.customer = [this, answer](FormContext&, const QString&, QWidget*) { return answer(customer); };
        p.contract = [this, answer](FormContext&, const QString&, const QString&, QWidget*) {
            return answer(contract);
        };
        p.location = [this, answer](FormContext&, const QString&, const QString&, QWidget*) {
            return answer(location);
        };
        p.technician = [this, answer](FormContext&, const QString&, QWidget*) { return answer(technician); };
        return p;
    }
};

// The whole script is laid down first, because openAddSurvey does not return until the form has
// closed. The checks inside the ADDSURVEY step therefore run in the middle of that call, and
// checked proves that they ran.
TEST(AddSurvey, ThePickChainLeadsToASavedOpenSurvey) {
    ModalWatchdog watchdog;
    SurveyData f;
    ModalScript script;
    bool checked = false;
    // Taken on both sides of the call to bracket the start date and time that the save writes.
    const QDateTime before = QDateTime::currentDateTime();
    script.on("PICKCUSTOMER", pickStep("00000001"))
        .on("PICKCONTRACT", pickStep("00000001"))
        .on("PICKLOCATION", pickStep("00000001"))
        .on("ADDSURVEY", onForm<AddSurveyForm>([&](AddSurveyForm& form) {
                EXPECT_EQ(form.windowTitle(), "Add Survey");
                EXPECT_EQ(form.codeBox()->text(), "00000001");
                EXPECT_EQ(form.customerBox()->text(), "ACME");
                EXPECT_EQ(form.contractBox()->text(), "C-1");
                EXPECT_EQ(form.siteBox()->text(), "YARD");
                EXPECT_EQ(form.commentsBox()->value(), "Check the yard\nand the sheds");
                // The technician is not part of the opening chain, so the box is still empty here
                // and the saved field is blank.
                EXPECT_EQ(form.technicianBox()->text(), "");
                EXPECT_EQ(form.focusWidget(), form.poNumberBox());
                // Typed in lower case on purpose: the saved row must hold PO 77/B.
                type(form.poNumberBox(), "po 77/b");
                checked = true;
                form.save();
            }));
    const std::optional<qint64> recno = openAddSurvey(f.ctx, nullptr);
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(script.done());
    ASSERT_TRUE(recno.has_value());
    const Row r = *f.table("TARSURV").get(*recno);
    EXPECT_EQ(r.text("CODE"), "00000001");
    EXPECT_EQ(r.text("CONTRACT"), "00000001");
    EXPECT_EQ(r.text("LOCATION"), "00000001");
    EXPECT_EQ(trimmed(r.text("TECHNICIAN")), "");
    EXPECT_EQ(trimmed(r.text("PONUMBER")), "PO 77/B");
    EXPECT_EQ(r.text("COMMENTS"), "Check the yard\nand the sheds");
    EXPECT_EQ(trimmed(r.text("STATUS")), "");
    EXPECT_EQ(r.text("SCANDATA"), "");
    // STARTTM holds whole seconds only. A survey stamped at 10:00:00.700 reads back as 10:00:00,
    // earlier than a before of 10:00:00.500, which is why a second is allowed on either side.
    const QDateTime stamped(r.date("STARTDT"), QTime::fromString(r.text("STARTTM"), "HH:mm:ss"));
    ASSERT_TRUE(stamped.isValid()) << r.text("STARTTM").toStdString();
    EXPECT_GE(stamped, before.addSecs(-1));
    EXPECT_LE(stamped, after.addSecs(1));
    EXPECT_TRUE(f.prompts.messages().empty());
}

// The first quitAt picks are answered and the next is cancelled. With quitAt 1 the customer is
// chosen and PICKCONTRACT is quit; PICKLOCATION and ADDSURVEY have no step, as neither may open.
TEST(AddSurvey, ACancelAnywhereInTheChainClosesTheFormWithoutASurvey) {
    for (int quitAt = 0; quitAt < 3; ++quitAt) {
        SCOPED_TRACE(quitAt);
        ModalWatchdog watchdog;
        SurveyData f;
        ModalScript script;
        const QStringList picks = {"PICKCUSTOMER", "PICKCONTRACT", "PICKLOCATION"};
        for (int i = 0; i < quitAt; ++i) script.on(picks[i], pickStep("00000001"));
        script.quit(picks[quitAt]);
        EXPECT_FALSE(openAddSurvey(f.ctx, nullptr).has_value());
        EXPECT_TRUE(script.done());
        EXPECT_EQ(f.table("TARSURV").count(), 0);
        EXPECT_TRUE(f.prompts.messages().empty());
    }
}

// Choosing another customer after the chain has run leads through contract and site again; the
// earlier contract, another customer's, is not where the contract pick opens, and cancelling the
// contract or the site pick abandons the whole survey.
TEST(AddSurvey, ASecondCustomerRunsTheChainAgainAndItsCancelAbandonsTheSurvey) {
    // One round cancels the second contract pick, the other goes one step further and cancels the
    // second site pick.
    for (const QString& quitAt : {QString("PICKCONTRACT"), QString("PICKLOCATION")}) {
        SCOPED_TRACE(quitAt.toStdString());
        ModalWatchdog watchdog;
        SurveyData f;
        ModalScript script;
        bool greyTop = false;
        // Steps are used in order, so a name may occur twice: the first three answer the opening
        // chain, and the later PICKCUSTOMER answers the button clicked inside the ADDSURVEY step.
        // Nothing in the script closes the form itself, so openAddSurvey returns only if the
        // cancelled pick closes it.
        script.on("PICKCUSTOMER", pickStep("00000001"))
            .on("PICKCONTRACT", pickStep("00000001"))
            .on("PICKLOCATION", pickStep("00000001"))
            .on("ADDSURVEY",
                [](QDialog* d) { qobject_cast<AddSurveyForm*>(d)->customerPickButton()->click(); })
            .on("PICKCUSTOMER", pickStep("00000002"));
        if (quitAt == "PICKCONTRACT") {
            script.on("PICKCONTRACT", [&](QDialog* d) {
                auto* pick = qobject_cast<PickListForm*>(d);
                // C-1 (ACME's) is the top row: grey, and "Select" chooses nothing.
                greyTop = pick->grid().highlighted()->text("CODE") == "00000001" &&
                          !pick->selectButton()->isEnabled();
                // A refused select leaves the list open, hence the explicit reject that follows as
                // the cancel.
                EXPECT_FALSE(pick->select());
                d->reject();
            });
        } else {
            script.on("PICKCONTRACT", pickStep("00000002")).quit("PICKLOCATION");
        }
        EXPECT_FALSE(openAddSurvey(f.ctx, nullptr).has_value());
        EXPECT_TRUE(script.done());
        EXPECT_EQ(f.table("TARSURV").count(), 0);
        // greyTop is set only by the contract step of this round; in the other round it stays
        // false.
        if (quitAt == "PICKCONTRACT") {
            EXPECT_TRUE(greyTop);
        }
    }
}

// The form is shown without a modal loop, so the test can change the picks and type between clicks
// on one and the same form.
TEST(AddSurvey, EachSitePickReplacesTheCommentsAndSaveAsksForComments) {
    ModalWatchdog watchdog;
    SurveyData f;
    FixedPicks picks;
    AddSurveyForm form(f.ctx, picks.pickers(), nullptr);
    form.show();
    QApplication::processEvents();  // the opening chain
    // Three picks are customer, contract and site; a technician pick would make it four.
    ASSERT_EQ(picks.asked, 3);
    EXPECT_EQ(form.commentsBox()->value(), "Check the yard\nand the sheds");

    // Typed comments give way to the next site's comments, here none.
    type(form.commentsBox(), "Typed before the site");
    // Both codes change before the click, because the contract button goes straight on to the site
    // pick.
    picks.contract = "00000002";
    picks.location = "00000002";
    form.contractPickButton()->click();
    EXPECT_EQ(form.siteBox()->text(), "DEPOT");
    EXPECT_EQ(form.commentsBox()->value(), "");

    // Blanks and line breaks alone count as no comments, so the save must be refused.
    type(form.commentsBox(), "   \n  ");
    // Pressed from the keyboard: after the message the focus is in the comments, so that a second
    // Space types there rather than pressing Save again.
    form.saveButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.saveButton(), Qt::Key_Space);
    EXPECT_EQ(form.focusWidget(), form.commentsBox());
    ASSERT_EQ(f.prompts.messages().size(), 1u);
    const Shown shown = f.prompts.messages()[0];
    EXPECT_EQ(shown.text,
              "Sorry - you must complete some comments to add a New Survey.\r\n\r\n"
              "(You need to describe the work to be done).");
    EXPECT_EQ(shown.title, "Problem");
    EXPECT_EQ(shown.icon, Icon::Exclamation);
    // The refusal leaves no row behind and keeps the form open, so the same form can be corrected
    // and saved below.
    EXPECT_EQ(f.table("TARSURV").count(), 0);
    EXPECT_TRUE(form.isVisible());

    type(form.commentsBox(), "Inspect every trap");
    EXPECT_TRUE(form.save());
    const Row r = *f.table("TARSURV").get(*form.savedRecno());
    EXPECT_EQ(r.text("CONTRACT"), "00000002");
    EXPECT_EQ(r.text("LOCATION"), "00000002");
    EXPECT_EQ(r.text("COMMENTS"), "Inspect every trap");
}

// The code is the highest live code plus 1, worked out at opening and again at the save.
TEST(AddSurvey, TheCodeIsTheNextLiveCodeWorkedOutAgainAtTheSave) {
    // Row two reuses 00000002 because its holder is deleted. Row three gives 00000008, from the
    // highest code 7 and not from the last appended, 3. In row four the form proposes 00000002,
    // another survey takes that code while the form is open, and the save moves on to 00000003.
    struct Case {
        QStringList codes;       // existing surveys, in append order
        QStringList deleted;     // of them, marked deleted
        QString proposed;        // shown at opening
        QString addedMeanwhile;  // appended by another workstation before the save
        QString saved;
    };
    const std::vector<Case> cases{
        {{}, {}, "00000001", {}, "00000001"},
        {{"00000001", "00000002"}, {"00000002"}, "00000002", {}, "00000002"},
        {{"00000007", "00000003"}, {}, "00000008", {}, "00000008"},
        {{"00000001"}, {}, "00000002", "00000002", "00000003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes.join(",").toStdString());
        ModalWatchdog watchdog;
        SurveyData f;
        for (const QString& code : c.codes) {
            const qint64 recno = survey(f.store, code, "00000001", "00000001");
            if (c.deleted.contains(code)) f.table("TARSURV").markDeleted(recno);
        }
        FixedPicks picks;
        AddSurveyForm form(f.ctx, picks.pickers(), nullptr);
        // Runs the opening chain, which brings in YARD's comments; without them the save would be
        // refused.
        QApplication::processEvents();
        EXPECT_EQ(form.codeBox()->text(), c.proposed);
        // Added under the other contract and site, which shows that codes are numbered across all
        // surveys and not per site.
        if (!c.addedMeanwhile.isEmpty()) survey(f.store, c.addedMeanwhile, "00000002", "00000002");
        ASSERT_TRUE(form.save());
        // The box has to follow the code actually saved, even where it differs from the one
        // proposed.
        EXPECT_EQ(form.codeBox()->text(), c.saved);
        EXPECT_EQ(f.table("TARSURV").get(*form.savedRecno())->text("CODE"), c.saved);
    }
}

// Three states in turn: a technician is picked, a second pick is cancelled, and the save must
// still write the first choice.
TEST(AddSurvey, TheTechnicianPickKeepsTheChosenTechnicianWhenCancelled) {
    ModalWatchdog watchdog;
    SurveyData f;
    FixedPicks picks;
    AddSurveyForm form(f.ctx, picks.pickers(), nullptr);
    QApplication::processEvents();
    picks.technician = "00000001";
    form.technicianPickButton()->click();
    EXPECT_EQ(form.technicianBox()->text(), "JO BLOGGS");
    picks.technician = "";
    form.technicianPickButton()->click();
    EXPECT_EQ(form.technicianBox()->text(), "JO BLOGGS");
    ASSERT_TRUE(form.save());
    EXPECT_EQ(f.table("TARSURV").get(*form.savedRecno())->text("TECHNICIAN"), "00000001");
}

// ---- EDITSURVEY -------------------------------------------------------------------------------

struct EditData : SurveyData {
    EditData() {
        // STATUS and SCANDATA are filled although the form does not show them, so that a save
        // which blanked them would be noticed.
        recno = putSurvey(store, "00000004", "00000001", "00000001",
                          {{"PONUMBER", "PO-1"},
                           {"COMMENTS", "First visit"},
                           {"TECHNICIAN", "00000001"},
                           {"STATUS", "D"},
                           {"SCANDATA", "20240301 09:30:00\r\nraw"}});
        // Read back from the table, so the snapshot also holds fields not listed above, such as
        // STARTDT and STARTTM.
        original = *table("TARSURV").get(recno);
    }
    qint64 recno;
    Row original;
};

// EDITSURVEY has two steps: the first ends by opening the technician pick, and the second meets
// the same form once AL SMITH has been chosen.
TEST(EditSurvey, ShowsTheSurveyByNameAndWritesOnlyItsEditableFields) {
    ModalWatchdog watchdog;
    EditData f;
    putTechnician(f.store, "00000002", "AL SMITH");
    ModalScript script;
    script
        .on("EDITSURVEY", onForm<EditSurveyForm>([](EditSurveyForm& form) {
                EXPECT_EQ(form.windowTitle(), "Edit Survey");
                EXPECT_EQ(form.codeBox()->text(), "00000004");
                EXPECT_EQ(form.customerBox()->text(), "ACME");
                EXPECT_EQ(form.contractBox()->text(), "C-1");
                EXPECT_EQ(form.siteBox()->text(), "YARD");
                EXPECT_EQ(form.poNumberBox()->value().trimmed(), "PO-1");
                EXPECT_EQ(form.commentsBox()->value(), "First visit");
                EXPECT_EQ(form.technicianBox()->text(), "JO BLOGGS");
                // There are no such buttons here: a survey stays with its customer, contract and
                // site once it exists.
                EXPECT_EQ(form.customerPickButton(), nullptr);
                EXPECT_EQ(form.contractPickButton(), nullptr);
                EXPECT_EQ(form.sitePickButton(), nullptr);
                EXPECT_EQ(form.focusWidget(), form.poNumberBox());
                type(form.poNumberBox(), "po-2");
                form.commentsBox()->clear();  // the comments may be saved empty
                form.technicianPickButton()->click();
            }))
        .on("PICKTECHNICIAN", pickStep("00000002"))
        .on("EDITSURVEY", onForm<EditSurveyForm>([](EditSurveyForm& form) {
                EXPECT_EQ(form.technicianBox()->text(), "AL SMITH");
                EXPECT_TRUE(form.save());
            }));
    EXPECT_TRUE(openEditSurvey(f.ctx, "00000004", nullptr));
    EXPECT_TRUE(script.done());
    const Row r = *f.table("TARSURV").get(f.recno);
    EXPECT_EQ(trimmed(r.text("PONUMBER")), "PO-2");
    EXPECT_EQ(r.text("COMMENTS"), "");
    EXPECT_EQ(r.text("TECHNICIAN"), "00000002");
    // Compared with the snapshot taken before the edit, field by field; the name is printed to
    // show which one changed.
    for (const char* unchanged : {"CODE", "STARTDT", "STARTTM", "STATUS", "SCANDATA", "CONTRACT", "LOCATION"})
        EXPECT_EQ(r.value(unchanged), f.original.value(unchanged)) << unchanged;
    EXPECT_TRUE(f.prompts.messages().empty());
}

TEST(EditSurvey, ACancelledTechnicianPickKeepsTheTechnicianAndSavesItUnchanged) {
    ModalWatchdog watchdog;
    EditData f;
    FixedPicks picks;  // technician: nothing chosen
    EditSurveyForm form(f.ctx, f.original, picks.pickers(), nullptr);
    form.technicianPickButton()->click();
    // The one pick is the click above: unlike the add form, opening this form asks for nothing.
    EXPECT_EQ(picks.asked, 1);
    EXPECT_EQ(form.technicianBox()->text(), "JO BLOGGS");
    EXPECT_TRUE(form.save());
    EXPECT_EQ(f.table("TARSURV").get(f.recno)->text("TECHNICIAN"), "00000001");
}

// The tests of the save, in order, each leaving the form open and the survey unchanged.
TEST(EditSurvey, ASurveyWithoutContractCustomerOrSiteIsNotSaved) {
    // The customer is known only through the contract, so an empty contract and a deleted contract
    // record both end in the customer message.
    struct Case {
        QString contract;
        QString location;
        bool dropContract;  // the contract record is no longer in TARCONT
        QString message;
    };
    const std::vector<Case> cases{
        {"00000001", "00000001", true, "Sorry - you must complete a Customer to Edit a Survey."},
        {"", "00000001", false, "Sorry - you must complete a Customer to Edit a Survey."},
        {"00000001", "", false, "Sorry - you must complete a Location to Edit a Survey."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        ModalWatchdog watchdog;
        SurveyData f;
        const qint64 recno = putSurvey(f.store, "00000001", c.contract, c.location, {{"PONUMBER", "OLD"}});
        // Record 1 is C-1, the first contract that SurveyData appends.
        if (c.dropContract) f.table("TARCONT").markDeleted(1);
        EditSurveyForm form(f.ctx, *f.table("TARSURV").get(recno), FixedPicks().pickers(), nullptr);
        form.show();
        // The typed change makes the last check meaningful: OLD in the table proves that the
        // refused save wrote nothing.
        type(form.poNumberBox(), "NEW");
        EXPECT_FALSE(form.save());
        ASSERT_EQ(f.prompts.messages().size(), 1u);
        EXPECT_EQ(f.prompts.messages()[0].text, c.message);
        EXPECT_EQ(f.prompts.messages()[0].title, "Problem");
        EXPECT_EQ(f.prompts.messages()[0].icon, Icon::Exclamation);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(trimmed(f.table("TARSURV").get(recno)->text("PONUMBER")), "OLD");
    }
}

// No script is set up, since neither call may open a dialog. The first code exists only on a
// deleted row, the second is empty.
TEST(EditSurvey, ACodeThatNoLiveSurveyHasOpensNothing) {
    EditData f;
    f.table("TARSURV").markDeleted(f.recno);
    EXPECT_FALSE(openEditSurvey(f.ctx, "00000004", nullptr));
    EXPECT_FALSE(openEditSurvey(f.ctx, "", nullptr));
}

}  // namespace
}  // namespace tarven
