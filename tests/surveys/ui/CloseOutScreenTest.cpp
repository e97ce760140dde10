// The surveys screen's "Close-Out Survey", "Re-Open Survey" and "What's Left?" buttons driving the
// real close-out over a real database.

#include "surveys/CloseOutFixture.h"

#include "common/ui/FormTestSupport.h"
#include "surveys/SurveyRules.h"
#include "surveys/ui/SurveysForm.h"

#include <QPushButton>

using namespace tarven;
using namespace tarven::test;
using namespace tarven::test::ops;

namespace {

// A button's caption without its access-key marks.
QString plain(const QPushButton* b) { return b->text().remove(QLatin1Char('&')); }

TEST_F(CloseOut, TheSurveysScreenClosesOutReopensAndShowsTheRecords) {
    ModalWatchdog watchdog;
    // The form reaches the close-out only through these hooks; binding them to the real functions
    // makes a click run the whole operation against the fixture's database.
    SurveyActions actions;
    actions.closeOut = [this](FormContext& c, const QString& s, QWidget* p) {
        closeOutSurveyWith(c, s, services(), p);
    };
    actions.reopen = [](FormContext& c, const QString& s, QWidget*) { reopenSurvey(c.store, s); };
    actions.whatsLeft = [this](FormContext& c, const QString& s, QWidget* p) {
        whatsLeft(c, s, screen(), p);
    };
    SurveysForm form(ctx, actions, nullptr);
    ASSERT_EQ(form.highlightedSurvey()->text("CODE"), kThis);  // the first open survey

    // Queued before the click, because the question is asked while click() is still running.
    prompts.answer(Answer::Yes);
    form.closeOutButton()->click();
    EXPECT_EQ(plain(form.closeOutButton()), "Re-Open Survey");
    EXPECT_EQ(work.table("TMPINSP").count(), 5) << "the screen shows the missing records";
    EXPECT_EQ(surveyRow(kThis)->text("STATUS"), "D");

    form.button("What's Left?")->click();
    // The last text is taken because the close-out question is already in the list.
    EXPECT_EQ(
        prompts.texts().back(),
        "This survey is closed, so there can't be anything left - the system would have 'swept them up'.");

    form.closeOutButton()->click();  // re-open: no question
    EXPECT_EQ(plain(form.closeOutButton()), "Close-Out Survey");
    EXPECT_EQ(trimmed(surveyRow(kThis)->text("STATUS")), "");
    prompts.answer(Answer::Yes);
    form.closeOutButton()->click();
    // Still five, this survey's own inspection and four missing records: closing again must not
    // add a second set, which would give nine.
    EXPECT_EQ(inspectionsOf(kThis).size(), 5);
}

// Without a missing event kind the screen shows the survey closed by the time it says that no
// missing records were written.
TEST_F(CloseOut, TheScreenShowsTheSurveyClosedBeforeSayingNothingWasRecorded) {
    ModalWatchdog watchdog;
    // Both kinds have to go: with only the first deleted, the other one marked missing could take
    // its place.
    table("TAREVENT").markDeleted(find(table("TAREVENT"), "CODE", kMissingKind)->recno);
    table("TAREVENT").markDeleted(find(table("TAREVENT"), "CODE", "00000002")->recno);
    // Runs the hook before the message is passed on, and only for messages with a lone Ok, so the
    // Yes/No question does not trigger it.
    struct Watching : ScriptedPrompts {
        std::function<void()> atMessage;
        Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override {
            if (buttons == Buttons::Ok && atMessage) atMessage();
            return ScriptedPrompts::ask(text, title, icon, buttons);
        }
    } watching;
    // A context of its own sends the form's messages to watching, while the store and work tables
    // stay those of the fixture.
    FormContext screenCtx{g, watching, store, forms, &work};
    SurveyActions actions;
    actions.closeOut = [this](FormContext& c, const QString& s, QWidget* p) {
        closeOutSurveyWith(c, s, services(), p);
    };
    SurveysForm form(screenCtx, actions, nullptr);
    ASSERT_EQ(form.highlightedSurvey()->text("CODE"), kThis);
    QString captionAtMessage, statusAtMessage;
    // Set only now because it reads the form. The values are captured during the message; reading
    // them after the click would not show which came first.
    watching.atMessage = [&] {
        captionAtMessage = plain(form.closeOutButton());
        statusAtMessage = form.highlightedSurvey()->text("STATUS");
    };
    watching.answer(Answer::Yes);
    form.closeOutButton()->click();
    // The question comes first and the message second, hence index 1 below.
    ASSERT_EQ(watching.texts().size(), 2);
    EXPECT_EQ(watching.texts()[1], noMissingKindText(4));
    EXPECT_EQ(statusAtMessage, "D");
    EXPECT_EQ(captionAtMessage, "Re-Open Survey");
}

}  // namespace
