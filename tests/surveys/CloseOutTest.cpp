// Close-out and what's left against a real database: the previous survey of the site, the
// missing assets and their last sightings, the missing event kind, the records written in one
// step and the WHATSLEFT layout rendered to PDF.

#include "surveys/CloseOutFixture.h"

using namespace tarven;
using namespace tarven::test;
using namespace tarven::test::ops;

namespace {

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

}  // namespace
