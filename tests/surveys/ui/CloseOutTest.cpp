// Close-out and what's left against a real database: the previous survey of the site, the
// missing assets and their last sightings, the missing event kind, the records written in one
// step, the WHATSLEFT layout rendered to PDF, and the surveys screen's button driving both.

#include "SurveyOperationsFixture.h"

#include "records/ui/RecordGrid.h"
#include "surveys/CloseOut.h"
#include "surveys/ui/SurveysForm.h"

#include <QPushButton>

using namespace tarven;
using namespace tarven::test;
using namespace tarven::test::ops;

namespace {

const QString kFirst = "00000001", kPrevious = "00000002", kThis = "00000003", kElsewhere = "00000009";
const QString kMissingKind = "00000006";  // the first by item number of the kinds marked missing
const QString kScrapKind = "00000003";
const QDateTime kNow(QDate(2024, 3, 10), QTime(16, 5, 7));
const QString kNotLocated = "Not Located / Unable to Access during Survey.";
// A button's caption without its access-key marks.
QString plain(const QPushButton* b) { return b->text().remove(QLatin1Char('&')); }

const QString kNothingObvious =
    "There does not seem to be anything that has inspected before and now missed.";

// Three surveys of the site, one of another site, and the previous survey's inspections:
//   A2 label only; A1 label, then KITCHEN, then HALL under a scrapping kind; A3 scrapped in the
//   register; A4 only under a scrapping kind; A5 under a scrapping kind and its label; A6 met
//   again in this survey; A7 at ROOF, in no register; a remark without an asset.
// Missing, in the order first met: A2, A1 (last seen KITCHEN), A5, A7 (last seen ROOF).
struct CloseOut : SurveyOpsFixture {
    CloseOut() {
        addSurvey(kFirst, QDate(2024, 1, 10), "09:00:00", "D");
        addSurvey(kPrevious, QDate(2024, 2, 10), "09:00:00", "D");
        addSurvey(kThis, QDate(2024, 3, 10), "09:00:00");
        addSurvey(kElsewhere, QDate(2024, 2, 20), "09:00:00", "D", "00000002");

        addEventKind("00000001", "00000001", "Checked");
        addEventKind("00000005", "00000002", "Missing and scrapped", true, true);
        addEventKind(kScrapKind, "00000004", "Scrapped", false, true);
        addEventKind(kMissingKind, "00000003", "Asset Missing", true);
        addEventKind("00000002", "00000009", "Lost", true);

        for (const char* a : {"A1", "A2", "A4", "A5", "A6", "A9"}) addAsset(a);
        addAsset("A3", "S");
        put(store, "TARSITE", {{"CODE", "KITCHEN"}, {"DESCRIP", "Staff Kitchen"}});

        const QDate feb(2024, 2, 10);
        addInspection(kFirst, "A9", QDate(2024, 1, 10), "10:00:00");
        addInspection(kPrevious, "A2", feb, "10:00:00");
        addInspection(kPrevious, "A1", feb, "10:01:00");
        addInspection(kPrevious, "A1", feb, "10:02:00", {}, "KITCHEN");
        addInspection(kPrevious, "A1", feb, "10:03:00", kScrapKind, "HALL");
        addInspection(kPrevious, "A3", feb, "10:04:00");
        addInspection(kPrevious, "A4", feb, "10:05:00", kScrapKind);
        addInspection(kPrevious, "A5", feb, "10:06:00", kScrapKind, "YARD");
        addInspection(kPrevious, "A5", feb, "10:07:00");
        addInspection(kPrevious, "A6", feb, "10:08:00");
        addInspection(kPrevious, "A7", feb, "10:09:00", {}, "ROOF");
        addInspection(kPrevious, {}, feb, "10:10:00", "00000001");
        addInspection(kElsewhere, "A8", QDate(2024, 2, 20), "10:00:00");
        addInspection(kThis, "A6", QDate(2024, 3, 10), "11:00:00");
        loadScreen(kThis);
    }

    CloseOutServices services() {
        CloseOutServices s;
        s.now = [] { return kNow; };
        return s;
    }
    SurveyScreenHooks screen() {
        SurveyScreenHooks s;
        s.showReport = [this](ReportLayout& layout) {
            ++shown;
            shownText = rendered(layout, "whatsleft.pdf");
        };
        return s;
    }
    void closeOutNow() {
        prompts.answer(Answer::Yes);
        closeOutSurveyWith(ctx, kThis, services(), nullptr);
    }

    // The comments of this survey's live records of `asset`.
    QStringList commentsOf(const QString& asset) const {
        QStringList out;
        store.table("TARINSP").scan({}, [&](const Row& r) {
            if (r.text("SURVEY") == kThis && trimmed(r.text("ASSET")) == asset) out << r.text("COMMENTS");
            return true;
        });
        return out;
    }

    int shown = 0;
    QString shownText;
};

const QStringList kMissingRecords = {
    "A2||" + kMissingKind + "|20240310|16:05:07",
    "A1|KITCHEN|" + kMissingKind + "|20240310|16:05:07",
    "A5||" + kMissingKind + "|20240310|16:05:07",
    "A7|ROOF|" + kMissingKind + "|20240310|16:05:07",
};

TEST_F(CloseOut, RecordsEveryAssetOfThePreviousSurveyNotMetAgainAndClosesTheSurvey) {
    closeOutNow();
    EXPECT_EQ(prompts.texts(), QStringList{"Close Out This Survey - For Final Report Printing"});
    EXPECT_EQ(prompts.messages()[0].title, "Close Survey");
    EXPECT_EQ(prompts.messages()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(prompts.messages()[0].icon, Icon::Exclamation);
    EXPECT_EQ(surveyRow(kThis)->text("STATUS"), "D");
    EXPECT_EQ(g.survey, kThis);
    // The missing records come after this survey's own inspection (A6 at 11:00), in the order the
    // assets were first met in the previous survey.
    EXPECT_EQ(inspectionsOf(kThis), QStringList{"A6|||20240310|11:00:00"} + kMissingRecords);
    EXPECT_EQ(commentsOf("A1"), QStringList{kNotLocated + "\r\nLast Seen at KITCHEN"});
    EXPECT_EQ(commentsOf("A7"), QStringList{kNotLocated + "\r\nLast Seen at ROOF"});
    EXPECT_EQ(commentsOf("A2"), QStringList{kNotLocated});
    EXPECT_EQ(commentsOf("A5"), QStringList{kNotLocated});
    // The previous surveys and the register are untouched.
    EXPECT_EQ(surveyRow(kPrevious)->text("STATUS"), "D");
    EXPECT_EQ(column(table("TARIV"), "STATUS", "TARIV1"), (QStringList{"", "", "S", "", "", "", ""}));
}

TEST_F(CloseOut, ClosingOutReopeningAndClosingOutAgainLeavesOneMissingRecordPerAsset) {
    closeOutNow();
    ASSERT_TRUE(reopenSurvey(store, kThis));
    EXPECT_EQ(trimmed(surveyRow(kThis)->text("STATUS")), "");
    loadScreen(kThis);  // the screen's row-change processing after the re-open
    closeOutNow();
    EXPECT_EQ(inspectionsOf(kThis), QStringList{"A6|||20240310|11:00:00"} + kMissingRecords);
    EXPECT_EQ(surveyRow(kThis)->text("STATUS"), "D");
}

TEST_F(CloseOut, ComparesWithTheSurveyThatStartedLastBeforeThisOne) {
    struct Case {
        const char* name;
        std::vector<std::tuple<QString, QDate, QString>> others;  // code, start date, start time
        QString expected;                                         // "" : none
    };
    const QDate d(2024, 3, 10);
    const std::vector<Case> cases = {
        {"none earlier", {}, ""},
        {"the later of two earlier",
         {{"00000011", d.addDays(-9), "09:00:00"}, {"00000012", d.addDays(-2), "08:00:00"}},
         "00000012"},
        {"the start time counts on the same day",
         {{"00000011", d, "08:59:59"}, {"00000012", d, "07:00:00"}},
         "00000011"},
        {"the same moment and later never count",
         {{"00000011", d, "09:00:00"}, {"00000012", d.addDays(1), "01:00:00"}},
         ""},
        {"of several with one start, the highest code",
         {{"00000013", d.addDays(-1), "09:00:00"},
          {"00000021", d.addDays(-1), "09:00:00"},
          {"00000017", d.addDays(-1), "09:00:00"}},
         "00000021"},
        {"an empty start date is earliest", {{"00000011", QDate(), "09:00:00"}}, "00000011"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.table("TARSURV").zap();
        addSurvey(kThis, d, "09:00:00");
        addSurvey("00000099", d.addDays(-1), "09:00:00", {}, "00000007");  // another site
        for (const auto& [code, date, time] : c.others) addSurvey(code, date, time);
        const std::optional<Row> previous = previousSurvey(table("TARSURV"), *surveyRow(kThis));
        EXPECT_EQ(previous ? previous->text("CODE") : QString(), c.expected);
    }
}

// A technician cannot mark an event kind missing (that is office work), and an open survey can
// be neither packaged nor followed by another: the close-out closes without missing records and
// says so, and what's left finds nothing, as a close-out would record nothing.
TEST_F(CloseOut, WithoutAMissingEventKindTheSurveyClosesAndSaysNothingWasRecorded) {
    // Only kinds that are not marked missing, or marked missing and scrapped, remain.
    const qint64 missingKind = find(table("TAREVENT"), "CODE", kMissingKind)->recno;
    for (const QString& code : {kMissingKind, QString("00000002")})
        table("TAREVENT").markDeleted(find(table("TAREVENT"), "CODE", code)->recno);

    whatsLeft(ctx, kThis, screen(), nullptr);
    EXPECT_EQ(prompts.texts(), QStringList{kNothingObvious});
    EXPECT_EQ(prompts.messages()[0].title, "Nothing Obvious");
    EXPECT_EQ(prompts.messages()[0].icon, Icon::Exclamation);
    EXPECT_EQ(shown, 0);

    prompts.clear();
    closeOutNow();
    ASSERT_EQ(prompts.texts().size(), 2);
    EXPECT_EQ(prompts.texts()[1], noMissingKindText(4));
    EXPECT_TRUE(prompts.texts()[1].contains("no missing records were written for the 4 asset(s)"));
    EXPECT_TRUE(prompts.texts()[1].contains("no Inspection Event is marked \"Missing\""));
    EXPECT_EQ(prompts.messages()[1].title, "Close Survey");
    EXPECT_EQ(prompts.messages()[1].icon, Icon::Exclamation);
    EXPECT_EQ(prompts.messages()[1].buttons, Buttons::Ok);
    EXPECT_EQ(surveyRow(kThis)->text("STATUS"), "D");
    EXPECT_EQ(inspectionsOf(kThis), QStringList{"A6|||20240310|11:00:00"}) << "no missing record written";

    // With a missing kind marked later (office), a re-open and a second close-out record them.
    ASSERT_TRUE(reopenSurvey(store, kThis));
    table("TAREVENT").recall(missingKind);
    loadScreen(kThis);
    prompts.clear();
    closeOutNow();
    EXPECT_EQ(prompts.texts().size(), 1);
    EXPECT_EQ(inspectionsOf(kThis), QStringList{"A6|||20240310|11:00:00"} + kMissingRecords);

    // With nothing missing there is nothing to tell.
    table("TAREVENT").markDeleted(missingKind);
    ASSERT_TRUE(reopenSurvey(store, kThis));
    loadScreen(kThis);
    prompts.clear();
    closeOutNow();
    EXPECT_EQ(prompts.texts().size(), 1);
    EXPECT_EQ(surveyRow(kThis)->text("STATUS"), "D");
}

TEST_F(CloseOut, TheFirstSurveyOfASiteOnlyCloses) {
    table("TARSURV").replaceFields(surveyRow(kFirst)->recno, {{"STATUS", ""}});
    loadScreen(kFirst);
    prompts.clear();
    whatsLeft(ctx, kFirst, screen(), nullptr);
    EXPECT_EQ(prompts.texts(), QStringList{kNothingObvious});
    EXPECT_EQ(prompts.messages()[0].title, "Nothing Obvious");
    prompts.clear();
    prompts.answer(Answer::Yes);
    closeOutSurveyWith(ctx, kFirst, services(), nullptr);
    EXPECT_EQ(surveyRow(kFirst)->text("STATUS"), "D");
    EXPECT_EQ(inspectionsOf(kFirst), QStringList{"A9|||20240110|10:00:00"});
}

TEST_F(CloseOut, NoToTheQuestionChangesNothing) {
    const QStringList before = snapshot();
    prompts.answer(Answer::No);
    closeOutSurveyWith(ctx, kThis, services(), nullptr);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(prompts.texts().size(), 1);
}

TEST_F(CloseOut, WhatsLeftListsTheAssetsStillToBeFoundWithTheirLastSighting) {
    const QStringList before = snapshot();
    whatsLeft(ctx, kThis, screen(), nullptr);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(g.survey, kThis);
    EXPECT_EQ(snapshot(), before) << "what's left changes nothing in the database";

    // TMPINSP2 by asset: the last sighting with a situation, else the first record (not one
    // under a scrapping kind).
    const Table left = work.table("TMPINSP2");
    EXPECT_TRUE(left.hasTag("TMPINSP2"));
    QStringList rows;
    left.scan({"TMPINSP2"}, [&](const Row& r) {
        rows << trimmed(r.text("ASSET")) + "|" + trimmed(r.text("SITUATION")) + "|" +
                    r.date("EVENTDT").toString("yyyyMMdd") + "|" + r.text("EVENTTM") + "|" +
                    trimmed(r.text("SURVEY")) + trimmed(r.text("ETYPE"));
        return true;
    });
    EXPECT_EQ(rows, (QStringList{"A1|KITCHEN|20240210|10:02:00|", "A2||20240210|10:00:00|",
                                 "A5||20240210|10:07:00|", "A7|ROOF|20240210|10:09:00|"}));

    // The layout, read back from its PDF: every missing asset in code order, where it was seen.
    ASSERT_EQ(shown, 1);
    EXPECT_TRUE(shownText.contains("What's Left? - Assets Not Yet Found")) << shownText.toStdString();
    EXPECT_TRUE(shownText.contains("Acme Holdings"));
    EXPECT_TRUE(shownText.contains("North Depot"));
    EXPECT_TRUE(shownText.contains("KITCHEN - Staff Kitchen"));
    const qsizetype a1 = shownText.indexOf("A1 "), a2 = shownText.indexOf("A2 "),
                    a5 = shownText.indexOf("A5 "), a7 = shownText.indexOf("A7 ");
    EXPECT_TRUE(a1 > 0 && a1 < a2 && a2 < a5 && a5 < a7);
    EXPECT_FALSE(shownText.contains("A6 "));
    EXPECT_FALSE(shownText.contains("A9 "));

    // A second run makes TMPINSP2 afresh.
    addInspection(kThis, "A1", QDate(2024, 3, 10), "12:00:00");
    loadScreen(kThis);
    whatsLeft(ctx, kThis, screen(), nullptr);
    EXPECT_EQ(column(work.table("TMPINSP2"), "ASSET", "TMPINSP2"), (QStringList{"A2", "A5", "A7"}));
}

TEST_F(CloseOut, WhatsLeftOnAClosedSurveyHasNothingLeft) {
    whatsLeft(ctx, kPrevious, screen(), nullptr);
    EXPECT_EQ(prompts.texts(), QStringList{"This survey is closed, so there can't be anything left - the "
                                           "system would have 'swept them up'."});
    EXPECT_EQ(prompts.messages()[0].title, "Nothing Left");
    EXPECT_EQ(shown, 0);
}

TEST_F(CloseOut, TheSurveysScreenClosesOutReopensAndShowsTheRecords) {
    ModalWatchdog watchdog;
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

    prompts.answer(Answer::Yes);
    form.closeOutButton()->click();
    EXPECT_EQ(plain(form.closeOutButton()), "Re-Open Survey");
    EXPECT_EQ(work.table("TMPINSP").count(), 5) << "the screen shows the missing records";
    EXPECT_EQ(surveyRow(kThis)->text("STATUS"), "D");

    form.button("What's Left?")->click();
    EXPECT_EQ(
        prompts.texts().back(),
        "This survey is closed, so there can't be anything left - the system would have 'swept them up'.");

    form.closeOutButton()->click();  // re-open: no question
    EXPECT_EQ(plain(form.closeOutButton()), "Close-Out Survey");
    EXPECT_EQ(trimmed(surveyRow(kThis)->text("STATUS")), "");
    prompts.answer(Answer::Yes);
    form.closeOutButton()->click();
    EXPECT_EQ(inspectionsOf(kThis).size(), 5);
}

// Without a missing event kind the screen shows the survey closed by the time it says that no
// missing records were written.
TEST_F(CloseOut, TheScreenShowsTheSurveyClosedBeforeSayingNothingWasRecorded) {
    ModalWatchdog watchdog;
    table("TAREVENT").markDeleted(find(table("TAREVENT"), "CODE", kMissingKind)->recno);
    table("TAREVENT").markDeleted(find(table("TAREVENT"), "CODE", "00000002")->recno);
    struct Watching : ScriptedPrompts {
        std::function<void()> atMessage;
        Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override {
            if (buttons == Buttons::Ok && atMessage) atMessage();
            return ScriptedPrompts::ask(text, title, icon, buttons);
        }
    } watching;
    FormContext screenCtx{g, watching, store, forms, &work};
    SurveyActions actions;
    actions.closeOut = [this](FormContext& c, const QString& s, QWidget* p) {
        closeOutSurveyWith(c, s, services(), p);
    };
    SurveysForm form(screenCtx, actions, nullptr);
    ASSERT_EQ(form.highlightedSurvey()->text("CODE"), kThis);
    QString captionAtMessage, statusAtMessage;
    watching.atMessage = [&] {
        captionAtMessage = plain(form.closeOutButton());
        statusAtMessage = form.highlightedSurvey()->text("STATUS");
    };
    watching.answer(Answer::Yes);
    form.closeOutButton()->click();
    ASSERT_EQ(watching.texts().size(), 2);
    EXPECT_EQ(watching.texts()[1], noMissingKindText(4));
    EXPECT_EQ(statusAtMessage, "D");
    EXPECT_EQ(captionAtMessage, "Re-Open Survey");
}

}  // namespace
