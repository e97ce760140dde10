/*
 * Checks the survey rules against tables in a data store and a work store, and the button rules as
 * a pure function of two flags. Tests that need records put them into TARSURV and TARINSP through
 * a fixture of their own, so they share no records. loadSurveyInspections copies a survey's
 * inspections into TMPINSP and returns pairs of record numbers, work for the copy and data for its
 * source. The find, delete and comment calls then take a copied row plus that data number, so a
 * load has to come before them. Results are read back from both stores, with Visibility::All where
 * a deleted record must be seen.
 */
#include "surveys/SurveysFixture.h"

#include "surveys/SurveyRules.h"

#include <gtest/gtest.h>

namespace tarven {
namespace {

using namespace tarven::test;

// Day 1 and month 3 differ, so a text with the two swapped would read 03/01/2024 and fail the
// format checks below.
const QDate kDay(2024, 3, 1);

TEST(SurveyRules, TheScreenOpensOnTheFirstOpenSurveyElseTheLast) {
    struct Case {
        std::vector<std::pair<QString, QString>> surveys;  // code, status, in append order
        QStringList deleted;
        QString expected;  // "" : none
    };
    // In the last case the only open survey is deleted, so the choice falls to the last live one,
    // 00000003. The second case has two open surveys behind two closed ones and expects the first
    // of the open pair.
    const std::vector<Case> cases{
        {{}, {}, ""},
        {{{"00000003", "D"}, {"00000001", "D"}, {"00000002", ""}, {"00000004", ""}}, {}, "00000002"},
        {{{"00000001", "D"}, {"00000002", "D"}}, {}, "00000002"},
        {{{"00000001", "D"}, {"00000002", ""}, {"00000003", "D"}}, {"00000002"}, "00000003"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the surveys of earlier cases out of the choice.
        SurveysFixture f;
        for (const auto& [code, status] : c.surveys) {
            const qint64 r = putSurvey(f.store, code, "00000001", "00000001", {{"STATUS", status}});
            if (c.deleted.contains(code)) f.table("TARSURV").markDeleted(r);
        }
        // openingSurvey answers with a record number, not a code, so the code is read from that
        // record for the comparison.
        const std::optional<qint64> opening = openingSurvey(f.table("TARSURV"));
        const QString got = opening ? f.table("TARSURV").get(*opening)->text("CODE") : QString();
        EXPECT_EQ(got, c.expected);
    }
}

TEST(SurveyRules, ButtonsFollowTheModeAndTheStatus) {
    struct Case {
        bool hq;
        bool closed;
        bool add, import, package;
        QString closeOut, packageCaption;
    };
    // The rows cover all four combinations of the two flags. Adding follows hq alone, importing
    // needs an open survey, and packaging is refused only for an open survey outside hq. The
    // close-out caption follows closed, the package caption follows hq.
    const std::vector<Case> cases{
        {true, false, true, true, true, "Close-Out Survey", "Package Survey For Technician"},
        {true, true, true, false, true, "Re-Open Survey", "Package Survey For Technician"},
        {false, false, false, true, false, "Close-Out Survey", "Package Survey For Office"},
        {false, true, false, false, true, "Re-Open Survey", "Package Survey For Office"},
    };
    for (const Case& c : cases) {
        // Names the failing combination, as the expectations below are the same lines for every
        // row.
        SCOPED_TRACE(testing::Message() << "hq " << c.hq << " closed " << c.closed);
        const SurveyButtons b = surveyButtons(c.hq, c.closed);
        EXPECT_EQ(b.addEnabled, c.add);
        EXPECT_EQ(b.importEnabled, c.import);
        EXPECT_EQ(b.packageEnabled, c.package);
        EXPECT_EQ(b.closeOutCaption, c.closeOut);
        EXPECT_EQ(b.packageCaption, c.packageCaption);
    }
}

// TMPINSP holds exactly the survey's live records, whatever it held before.
TEST(SurveyRules, LoadingASurveysInspectionsReplacesTmpinsp) {
    SurveysFixture f;
    putInspection(f.store, "00000002", "A1", kDay, "10:00:00");
    putInspection(f.store, "00000001", "B1", kDay, "08:00:00");
    putInspection(f.store, "00000002", "A2", kDay.addDays(1), "07:00:00", {{"COMMENTS", "memo"}});
    f.table("TARINSP").markDeleted(putInspection(f.store, "00000002", "GONE", kDay, "09:00:00"));
    putInspection(f.store, "00000002", "A3", kDay, "09:30:00");
    putInspection(f.store, "00000020", "LONG", kDay, "09:30:00");  // a code that only begins alike

    // This load leaves the B1 row in TMPINSP, so the next one has something to replace: a load
    // that only appended would give a count of 4 instead of 3.
    const std::vector<InspectionCopy> first = loadSurveyInspections(f.store, f.work, "00000001");
    ASSERT_EQ(first.size(), 1u);
    const std::vector<InspectionCopy> copies = loadSurveyInspections(f.store, f.work, "00000002");
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(f.tmpinsp().count(), 3);
    QStringList newestFirst;
    for (const Row& r : worktables::inspectionsNewestFirst(f.tmpinsp())) {
        newestFirst << trimmed(r.text("ASSET"));
        // every field copied, and the copy knows its source
        const auto it = std::find_if(copies.begin(), copies.end(),
                                     [&](const InspectionCopy& c) { return c.work == r.recno; });
        // Must be an ASSERT, because the next line dereferences the iterator.
        ASSERT_NE(it, copies.end());
        EXPECT_EQ(r.values, f.table("TARINSP").get(it->data)->values);
    }
    // The date ranks before the time: A2 at 07:00 on 2 March comes ahead of A1 at 10:00 and A3 at
    // 09:30 on 1 March.
    EXPECT_EQ(newestFirst, QStringList({"A2", "A1", "A3"}));

    // A load that yields no copies still clears the three rows of the load before it.
    EXPECT_TRUE(loadSurveyInspections(f.store, f.work, "").empty());
    EXPECT_EQ(f.tmpinsp().count(), 0);
}

TEST(SurveyRules, TmpinspIsMadeWhenNobodyPreparedIt) {
    SurveysFixture f;
    // The fixture's constructor has already prepared TMPINSP, so it is dropped to reach the state
    // under test.
    f.work.dropTable("TMPINSP");
    putInspection(f.store, "00000001", "A1", kDay, "10:00:00");
    EXPECT_EQ(loadSurveyInspections(f.store, f.work, "00000001").size(), 1u);
    // The table must come back with its index tag as well as its rows.
    EXPECT_TRUE(f.tmpinsp().hasTag("TMPINSP"));
}

TEST(SurveyRules, AnInspectionRowReadsDateTimeSituationAssetAndWhatHappened) {
    SurveysFixture f;
    putEventKind(f.store, "E1", "Bait Taken");
    struct Case {
        QString event, situation;
        QDate date;
        QString expected;
    };
    // Situation and asset are padded to 8 characters with a blank after each, so S1 is followed by
    // seven blanks. "Located" appears only when both event and situation are blank; an unknown
    // kind such as E9 adds no text at all.
    const std::vector<Case> cases{
        {"", "", kDay, "01/03/2024 at 10:00:00          A1       Located"},
        {"", "S1", kDay, "01/03/2024 at 10:00:00 S1       A1"},
        {"E1", "S1", kDay, "01/03/2024 at 10:00:00 S1       A1       Bait Taken"},
        {"E9", "", QDate(), "  /  /     at 10:00:00          A1"},  // an unknown kind, an empty date
    };
    for (const Case& c : cases) {
        putInspection(f.store, "00000001", "A1", c.date, "10:00:00",
                      {{"ETYPE", c.event}, {"SITUATION", c.situation}});
        // The cases share one fixture and their records pile up, so last() picks the one just
        // added.
        const Row r = *f.table("TARINSP").last();
        EXPECT_EQ(inspectionText(f.store, r), c.expected);
    }
    EXPECT_EQ(inspectionsHeading(std::nullopt), "Inspections on ...");
    EXPECT_EQ(inspectionsHeading(QString("00000012")), "Events On Survey 00000012");
}

// Records alike in all six key fields are told apart by the record each row was copied from;
// without it (or once that record no longer agrees) the first agreeing record is taken.
TEST(SurveyRules, AnInspectionIsFoundAgainByItsKeyFieldsAndItsSource) {
    SurveysFixture f;
    const qint64 first = putInspection(f.store, "00000001", "A1", kDay, "10:00:00", {{"COMMENTS", "one"}});
    const qint64 second = putInspection(f.store, "00000001", "A1", kDay, "10:00:00", {{"COMMENTS", "two"}});
    const qint64 situation = putInspection(f.store, "00000001", "A1", kDay, "10:00:00",
                                           {{"SITUATION", "S1"}, {"COMMENTS", "three"}});
    const std::vector<InspectionCopy> copies = loadSurveyInspections(f.store, f.work, "00000001");
    ASSERT_EQ(copies.size(), 3u);
    // This handle is used again after the writes further down, and the expectations there rely on
    // it seeing them.
    const Table insp = f.table("TARINSP");
    for (const InspectionCopy& c : copies) {
        const Row copy = *f.tmpinsp().get(c.work);
        EXPECT_EQ(findInspection(insp, copy, c.data)->recno, c.data);
        // The first two records differ only in COMMENTS, which is not compared, so without a
        // source both copies lead to the first. The S1 copy finds its own record either way,
        // because SITUATION is compared.
        const qint64 withoutSource = copy.text("SITUATION").startsWith("S1") ? situation : first;
        EXPECT_EQ(findInspection(insp, copy)->recno, withoutSource);
    }
    // The source changed at another workstation: it no longer agrees.
    const Row copyOfSecond = *f.tmpinsp().get(copies[1].work);
    // The copy still says A1 while its source now says A7, so the given record number is rejected
    // and the search falls back to the first record.
    f.table("TARINSP").replaceFields(second, {{"ASSET", "A7"}});
    EXPECT_EQ(findInspection(insp, copyOfSecond, second)->recno, first);
    // With the first deleted, the remaining live records differ in ASSET (A7) or SITUATION (S1),
    // so nothing agrees.
    f.table("TARINSP").markDeleted(first);
    EXPECT_FALSE(findInspection(insp, copyOfSecond, second).has_value());
}

TEST(SurveyRules, DeletingASurveyMakesItsInspectionsFreeSlots) {
    SurveysFixture f;
    const qint64 keep = putSurvey(f.store, "00000001", "00000001", "00000001");
    const qint64 gone = putSurvey(f.store, "00000002", "00000001", "00000001");
    const qint64 a = putInspection(f.store, "00000002", "A1", kDay, "10:00:00");
    const qint64 other = putInspection(f.store, "00000001", "A1", kDay, "10:00:00");
    const qint64 b = putInspection(f.store, "00000002", "A2", kDay, "10:00:00");
    const qint64 earlierFree = putInspection(f.store, "00000002", "A0", kDay, "09:00:00");
    f.table("TARINSP").markDeleted(earlierFree);  // already deleted: left as it was

    EXPECT_TRUE(surveyHasInspections(f.table("TARINSP"), "00000002"));
    // The result counts the inspections freed by this call: a and b, but not the one deleted
    // earlier.
    EXPECT_EQ(deleteSurvey(f.store, gone), std::optional<qint64>(2));
    const Table insp = f.table("TARINSP");
    for (qint64 r : {a, b}) {
        const std::optional<Row> slot = insp.get(r, Visibility::All);
        EXPECT_TRUE(slot->deleted);
        // A freed slot has its survey code blanked to the full field width of 8, besides carrying
        // the deleted mark.
        EXPECT_EQ(slot->text("SURVEY"), "        ");
    }
    EXPECT_EQ(insp.get(earlierFree, Visibility::All)->text("SURVEY"), "00000002");
    EXPECT_FALSE(insp.get(other, Visibility::All)->deleted);
    EXPECT_TRUE(f.table("TARSURV").get(gone, Visibility::All)->deleted);
    EXPECT_FALSE(f.table("TARSURV").get(keep, Visibility::All)->deleted);
    // The earlier deleted record still carries this code, so the check has to pass over deleted
    // records.
    EXPECT_FALSE(surveyHasInspections(f.table("TARINSP"), "00000002"));

    // Already gone: nothing is written.
    EXPECT_FALSE(deleteSurvey(f.store, gone).has_value());
}

// The survey record and its free slots are one step: when the step fails, nothing of it stays.
TEST(SurveyRules, ASurveyDeleteThatCannotFinishLeavesEverythingAsItWas) {
    SurveysFixture f;
    const qint64 gone = putSurvey(f.store, "00000002", "00000001", "00000001");
    const qint64 a = putInspection(f.store, "00000002", "A1", kDay, "10:00:00");
    // Another workstation holds the write lock: the delete waits, then gives up.
    TableStore other =
        TableStore::open(StoreLocation::dataFolder(f.db.dataPath()), TableStore::Create::No, 100);
    TableStore mine =
        TableStore::open(StoreLocation::dataFolder(f.db.dataPath()), TableStore::Create::No, 200);
    {
        Transaction hold(other);
        // The write inside the open transaction keeps the lock with this store while the delete is
        // tried through the other one.
        other.table("TARSURV").replaceFields(1, {{"PONUMBER", "HELD"}});
        // A lock that cannot be had is thrown as StoreError, which keeps it apart from the empty
        // result for a survey already gone.
        EXPECT_THROW(deleteSurvey(mine, gone), StoreError);
    }
    // Read after the block, once the holding transaction has ended, and through the fixture's own
    // store.
    EXPECT_FALSE(f.table("TARSURV").get(gone, Visibility::All)->deleted);
    EXPECT_EQ(f.table("TARINSP").get(a, Visibility::All)->text("SURVEY"), "00000002");
    EXPECT_FALSE(f.table("TARINSP").get(a, Visibility::All)->deleted);
}

TEST(SurveyRules, DeletingAnInspectionKeepsItsSurveyCodeAndDropsItsRow) {
    SurveysFixture f;
    putInspection(f.store, "00000001", "A1", kDay, "10:00:00");
    const qint64 second = putInspection(f.store, "00000001", "A1", kDay, "10:00:00");
    const std::vector<InspectionCopy> copies = loadSurveyInspections(f.store, f.work, "00000001");
    const Row copy = *f.tmpinsp().get(copies[1].work);
    // Both inspections agree in their key fields, so only the source number directs the delete to
    // the second one.
    EXPECT_TRUE(deleteInspection(f.store, f.work, copy, copies[1].data));
    const Row gone = *f.table("TARINSP").get(second, Visibility::All);
    EXPECT_TRUE(gone.deleted);
    // Unlike deleteSurvey, which blanks the code, deleting a single inspection only marks the
    // record.
    EXPECT_EQ(gone.text("SURVEY"), "00000001");
    EXPECT_EQ(f.table("TARINSP").count(), 1);
    EXPECT_EQ(f.tmpinsp().count(), 1);
    EXPECT_FALSE(f.tmpinsp().get(copies[1].work).has_value());
}

TEST(SurveyRules, CommentsGoToTheInspectionAndItsRow) {
    SurveysFixture f;
    const qint64 r = putInspection(f.store, "00000001", "A1", kDay, "10:00:00", {{"COMMENTS", "old"}});
    const std::vector<InspectionCopy> copies = loadSurveyInspections(f.store, f.work, "00000001");
    const Row copy = *f.tmpinsp().get(copies[0].work);
    EXPECT_EQ(storedComments(f.table("TARINSP"), copy, copies[0].data), "old");
    EXPECT_TRUE(saveInspectionComments(f.store, f.work, copy, "new\nlines", copies[0].data));
    EXPECT_EQ(f.table("TARINSP").get(r)->text("COMMENTS"), "new\nlines");
    EXPECT_EQ(f.tmpinsp().get(copies[0].work)->text("COMMENTS"), "new\nlines");

    // The record is gone: only the row takes the text, and nothing is found to show.
    f.table("TARINSP").markDeleted(r);
    // The result tells whether the inspection itself was found; the TMPINSP row is written even
    // when it is false.
    EXPECT_FALSE(saveInspectionComments(f.store, f.work, copy, "later", copies[0].data));
    EXPECT_EQ(f.tmpinsp().get(copies[0].work)->text("COMMENTS"), "later");
    // The text comes from TARINSP alone, so "later" in the work row is not offered in its place.
    EXPECT_EQ(storedComments(f.table("TARINSP"), copy, copies[0].data), "");
}

TEST(SurveyRules, ReopeningSetsTheStatusBlank) {
    SurveysFixture f;
    const qint64 r = putSurvey(f.store, "00000001", "00000001", "00000001", {{"STATUS", "D"}});
    EXPECT_TRUE(surveyClosed(*f.table("TARSURV").get(r)));
    // Takes the survey's code, whereas deleteSurvey takes a record number; a code with no survey
    // gives false.
    EXPECT_TRUE(reopenSurvey(f.store, "00000001"));
    EXPECT_FALSE(surveyClosed(*f.table("TARSURV").get(r)));
    EXPECT_FALSE(reopenSurvey(f.store, "00000009"));
}

TEST(SurveyRules, TheStartedColumnAndStartTime) {
    SurveysFixture f;
    const qint64 r = putSurvey(f.store, "00000001", "00000001", "00000001");
    EXPECT_EQ(surveyStartedText(*f.table("TARSURV").get(r)), "01/03/2024 09:00:00");
    // Hours, minutes and seconds are each padded to two digits, so 7:5:9 becomes 07:05:09.
    EXPECT_EQ(startTimeText(QTime(7, 5, 9)), "07:05:09");
    EXPECT_EQ(startTimeText(QTime(23, 59, 0)), "23:59:00");
}

}  // namespace
}  // namespace tarven
