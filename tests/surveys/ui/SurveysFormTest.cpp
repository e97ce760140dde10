#include "surveys/ui/SurveyFormSupport.h"

#include "app/SurveyOperations.h"
#include "common/EngineSteps.h"
#include "records/StoreTableModel.h"
#include "records/ui/PickList.h"
#include "records/ui/RecordGrid.h"
#include "shell/DayCode.h"
#include "shell/InstallSettings.h"
#include "shell/ui/AdminGateForm.h"
#include "shell/ui/FormBlocks.h"
#include "surveys/ui/AddSurveyForm.h"
#include "surveys/ui/EditSurveyForm.h"
#include "surveys/ui/SurveysForm.h"

#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace tarven {
namespace {

using namespace tarven::test;

// A fixed day, shown on the screen as 01/03/2024; the other dates are counted from it, so OLD1, 30
// days earlier, falls on 31 January.
const QDate kDay(2024, 3, 1);

// Customer ACME; contract C-1; sites YARD (1) and DEPOT (2); event kind E1 "Bait Taken".
// Surveys: 00000001 closed at YARD, 00000002 open at YARD, 00000003 open at DEPOT.
// Survey 00000002 has four inspections, two of them in the same second.
struct ScreenData : SurveysFixture {
    ScreenData() {
        customer(store, "00000001", "ACME");
        contract(store, "00000001", "00000001", "C-1");
        site(store, "00000001", "00000001", "YARD");
        site(store, "00000002", "00000001", "DEPOT");
        putEventKind(store, "E1", "Bait Taken");
        s1 = putSurvey(store, "00000001", "00000001", "00000001", {{"STATUS", "D"}, {"PONUMBER", "PO-1"}});
        s2 = putSurvey(store, "00000002", "00000001", "00000001", {{"PONUMBER", "PO-2"}});
        s3 = putSurvey(store, "00000003", "00000001", "00000002");
        putInspection(store, "00000001", "OLD1", kDay.addDays(-30), "08:00:00");
        located = putInspection(store, "00000002", "A1", kDay, "10:00:00", {{"COMMENTS", "label"}});
        situated = putInspection(store, "00000002", "A1", kDay, "10:00:00",
                                 {{"SITUATION", "S1"}, {"COMMENTS", "card"}});
        event =
            putInspection(store, "00000002", "A2", kDay, "11:00:00", {{"ETYPE", "E1"}, {"COMMENTS", "bait"}});
        early = putInspection(store, "00000002", "A3", kDay, "09:00:00");
    }

    // The screen with recording stand-ins for every operation and a gate that says `gateAnswer`.
    std::unique_ptr<SurveysForm> screen() {
        SurveyActions a;
        auto record = [this](const QString& name) {
            // The name is copied into the inner function, because it runs long after record() has
            // returned.
            return [this, name](FormContext& c, const QString& code, QWidget*) {
                calls << name + " " + code;
                // Counted before `during` runs, so the number tells what the operation was handed
                // and not what it left behind.
                tmpinspAtCall = c.workStore->table("TMPINSP").count();
                // Empty unless a test sets it, and calling an empty std::function would throw.
                if (during) during(c, code);
            };
        };
        a.importScans = record("import");
        a.closeOut = record("closeOut");
        a.reopen = record("reopen");
        a.whatsLeft = record("whatsLeft");
        a.printReport = record("report");
        a.package = record("package");
        // A receive is not about the highlighted survey, so it is given no code; `during` gets an
        // empty one.
        a.receive = [this](FormContext& c, QWidget*) {
            calls << "receive";
            if (during) during(c, {});
        };
        // Gets the site's record instead of a survey code, and passes the site's CODE on to
        // `during`.
        a.siteSituations = [this](FormContext& c, const Row& site, QWidget*) {
            calls << "situations " + site.text("CODE");
            if (during) during(c, site.text("CODE"));
        };
        a.adminGate = [this](QWidget*) {
            ++gateAsked;
            return gateAnswer;
        };
        // The form is shown before it is handed out: isVisible() and the focus checks would fail
        // on a window that is not on screen.
        auto form = std::make_unique<SurveysForm>(ctx, a, nullptr);
        showActive(form.get());
        return form;
    }

    QStringList listed(const SurveysForm& form) const {
        QStringList out;
        auto* m = form.inspectionList()->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->data(m->index(r, 0)).toString();
        return out;
    }
    // An empty string when no survey is highlighted, so a comparison fails plainly instead of
    // reading an empty optional.
    QString highlightedCode(const SurveysForm& form) const {
        const std::optional<Row> r = form.highlightedSurvey();
        return r ? r->text("CODE") : QString();
    }
    // A failed ASSERT leaves only this helper: the test is marked as failed but goes on with the
    // old highlight.
    void highlight(SurveysForm& form, qint64 recno) const {
        ASSERT_TRUE(form.surveyGrid().highlightRecno(recno));
    }
    // The assets in TMPINSP, sorted newest first to match the list on screen. Fields come back
    // padded with blanks, hence the trimming.
    QStringList tmpAssets() const {
        QStringList out;
        for (const Row& r : worktables::inspectionsNewestFirst(tmpinsp())) out << trimmed(r.text("ASSET"));
        return out;
    }

    qint64 s1, s2, s3, located, situated, event, early;
    QStringList calls;
    // Stays at -1 until one of the operations made by record() is called; receive and
    // siteSituations do not set it.
    qint64 tmpinspAtCall = -1;
    std::function<void(FormContext&, const QString&)> during;
    bool gateAnswer = true;
    int gateAsked = 0;
};

TEST(SurveysScreen, OpensOnTheFirstOpenSurveyWithItsInspectionsNewestFirst) {
    ScreenData f;
    auto form = f.screen();
    EXPECT_EQ(form->windowTitle(), "Surveys and Inspections");
    EXPECT_EQ(f.highlightedCode(*form), "00000002");
    EXPECT_TRUE(form->surveyGrid().hasFocus());
    EXPECT_EQ(form->inspectionsHeading(), "Events On Survey 00000002");
    EXPECT_EQ(f.listed(*form), QStringList({"01/03/2024 at 11:00:00          A2       Bait Taken",
                                            "01/03/2024 at 10:00:00 S1       A1",
                                            "01/03/2024 at 10:00:00          A1       Located",
                                            "01/03/2024 at 09:00:00          A3       Located"}));
    EXPECT_EQ(form->highlightedInspectionRow(), 0);
    EXPECT_EQ(form->commentsBox()->value(), "bait");
    EXPECT_TRUE(form->commentsBox()->isReadOnly());
    EXPECT_EQ(f.tmpinsp().count(), 4);

    // The survey grid's columns, and closed surveys in grey.
    const StoreTableModel& m = form->surveyGrid().records();
    QStringList headings;
    for (int c = 0; c < m.columnCount(); ++c) headings << m.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings,
              QStringList({"Started", "Status", "Customer", "Site/Property/Premises", "P.O. Number"}));
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "01/03/2024 09:00:00");
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "D");
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), "ACME");
    EXPECT_EQ(m.data(m.index(0, 3)).toString(), "YARD");
    EXPECT_EQ(m.data(m.index(0, 4)).toString(), "PO-1");
    EXPECT_EQ(m.data(m.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(192, 192, 192));
    EXPECT_FALSE(m.data(m.index(1, 0), Qt::BackgroundRole).isValid());
}

TEST(SurveysScreen, WithNoSurveyBothListsAreEmpty) {
    SurveysFixture f;
    // With no action set, a call that got as far as using one could not succeed; the operations
    // below have to stop at the missing survey.
    SurveyActions none;
    SurveysForm form(f.ctx, none, nullptr);
    EXPECT_FALSE(form.highlightedSurvey().has_value());
    EXPECT_EQ(form.inspectionList()->model()->rowCount(), 0);
    EXPECT_EQ(form.inspectionsHeading(), "Inspections on ...");
    EXPECT_EQ(form.commentsBox()->value(), "");
    // Operations that need a survey find none and do nothing.
    form.deleteSurvey();
    // The slots are called directly, so the result does not depend on whether their buttons are
    // enabled.
    form.closeOutOrReopen();
    form.deleteInspection();
    EXPECT_TRUE(f.prompts.shown().empty());
}

// Highlighting a survey reloads TMPINSP with its records and sets the buttons by mode and status.
TEST(SurveysScreen, HighlightingASurveySetsItsInspectionsAndButtons) {
    struct Case {
        bool hq;
        QString survey;
        QString closeOut, package;
        bool add, import, packageEnabled;
        QStringList assets;
    };
    const std::vector<Case> cases{
        {true,
         "00000002",
         "Close-Out Survey",
         "Package Survey For Technician",
         true,
         true,
         true,
         {"A2", "A1", "A1", "A3"}},
        {true, "00000001", "Re-Open Survey", "Package Survey For Technician", true, false, true, {"OLD1"}},
        {false, "00000001", "Re-Open Survey", "Package Survey For Office", false, false, true, {"OLD1"}},
        {false, "00000003", "Close-Out Survey", "Package Survey For Office", false, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hq " << c.hq << " survey " << c.survey.toStdString());
        ScreenData f;
        f.g.hqMode = c.hq;
        auto form = f.screen();
        form->surveyGrid().highlightRecno(c.survey == "00000001"   ? f.s1
                                          : c.survey == "00000002" ? f.s2
                                                                   : f.s3);
        EXPECT_EQ(f.tmpAssets(), c.assets);
        EXPECT_EQ(form->inspectionList()->model()->rowCount(), c.assets.size());
        EXPECT_EQ(form->inspectionsHeading(), "Events On Survey " + c.survey);
        EXPECT_EQ(form->closeOutButton()->text(), c.closeOut);
        EXPECT_EQ(form->packageButton()->text(), c.package);
        EXPECT_EQ(form->button("Add Survey")->isEnabled(), c.add);
        EXPECT_EQ(form->button("Import Scans from Barcode Reader")->isEnabled(), c.import);
        EXPECT_EQ(form->packageButton()->isEnabled(), c.packageEnabled);
        for (const char* always :
             {"Edit Survey", "Delete Survey", "What's Left?", "Delete Inspection Details", "Print Report",
              "Receive a Survey", "Edit Comments"})
            EXPECT_TRUE(form->button(always)->isEnabled()) << always;
        EXPECT_TRUE(form->closeOutButton()->isEnabled());
        EXPECT_FALSE(form->button("Save")->isVisible());
        EXPECT_FALSE(form->button("Abort")->isVisible());
        EXPECT_FALSE(form->spellButton()->isEnabled());
    }
}

// A survey's inspections are read as the list shows them: highlighting a large survey reads a
// page of it, and TMPINSP is filled with the survey only when something wants it.
TEST(SurveysScreen, HighlightingALargeSurveyReadsThePageOnShow) {
    ScreenData f;
    {
        // One transaction for the 3000 records instead of one for each.
        Transaction t(f.store);
        // A hundred inspections a day, one a second, for 30 days. The last, i = 2999, is on day 29
        // after 1 March at 99 seconds past eight: 30/03/2024 08:01:39, the line expected on top.
        for (int i = 0; i < 3000; ++i)
            putInspection(f.store, "00000003", QString("B%1").arg(i), kDay.addDays(i / 100),
                          QTime(8, 0).addSecs(i % 100).toString("HH:mm:ss"));
        t.commit();
    }
    auto form = f.screen();
    auto* model = qobject_cast<StoreTableModel*>(form->inspectionList()->model());
    ASSERT_NE(model, nullptr);
    EngineSteps work(f.work);
    // Takes the count so far, so that opening the screen is not charged to the highlight measured
    // next.
    work.take();
    const qint64 before = model->rowsFetched();
    f.highlight(*form, f.s3);
    // Lets the view paint and ask for its rows; measured without this, the row count could look
    // small only because nothing had been drawn yet.
    QApplication::processEvents();
    EXPECT_EQ(model->rowCount(), 3000);
    // Has to be checked before listed() below, which goes through all 3000 rows of the model. Two
    // pages leave room for a read at a page's edge.
    EXPECT_LE(model->rowsFetched() - before, 2 * StoreTableModel::kPageRows);
    EXPECT_EQ(f.listed(*form).first(), "30/03/2024 at 08:01:39          B2999    Located");
    // The steps are those of the work store alone, so the rows listed from the main store in the
    // line above do not count here.
    EXPECT_LT(work.take(), 200) << "TMPINSP was filled on the row change";
    // Asking for TMPINSP is what sets off the filling: the count is right at once, and the steps
    // taken next show that the work was done only now.
    EXPECT_EQ(f.tmpinsp().count(), 3000);
    EXPECT_GT(work.take(), 3000) << "TMPINSP was not filled when wanted";
    // The newest is still on top when the list is read from its end.
    QTest::keyClick(form->inspectionList(), Qt::Key_End, Qt::ControlModifier);
    // The highlight is on the last row after Ctrl+End, and that has to be B0, the inspection at i
    // = 0 and so the oldest.
    EXPECT_EQ(form->highlightedInspection()->text("ASSET").trimmed(), "B0");
}

TEST(SurveysScreen, TheSituationsButtonIsMarkedWhenTheSiteHasItsOwn) {
    ScreenData f;
    situation(f.store, "FLR1", "        ");  // a general situation is no site's own
    // Belongs to DEPOT. The screen opens on a survey at YARD, which has none of its own, so the
    // same data gives both an unmarked and a marked button.
    situation(f.store, "00000009", "00000002");
    auto form = f.screen();
    EXPECT_EQ(form->situationsButton()->text(), "Site Specific Situations...");
    EXPECT_FALSE(form->situationsButton()->font().bold());
    // Survey 00000003 is at DEPOT: the caption gains its star and the bold font from the row
    // change alone.
    f.highlight(*form, f.s3);
    EXPECT_EQ(form->situationsButton()->text(), "*Site Specific Situations...");
    EXPECT_TRUE(form->situationsButton()->font().bold());
}

// The inspection list follows its highlight with the comments of that inspection's own record,
// also for records written in the same second.
TEST(SurveysScreen, TheCommentsFollowTheHighlightedInspection) {
    ScreenData f;
    auto form = f.screen();
    // In list order: A2, A1 at S1, A1 without a situation, A3. The last is empty, so the text of
    // the row before must not stay in the box.
    const QStringList expected{"bait", "card", "label", ""};
    for (int row = 0; row < 4; ++row) {
        form->highlightInspection(row);
        EXPECT_EQ(form->commentsBox()->value(), expected[row]) << row;
    }
}

// Delete Survey: the gate, then one question or two; Yes to all makes the inspections free slots
// and highlights the survey before it (the first survey when there is none before it).
TEST(SurveysScreen, DeleteSurveyAsksOnceOrTwiceAndMovesTheHighlight) {
    struct Case {
        const char* name;
        QString survey;
        bool gate;
        std::vector<Answer> answers;
        QStringList titles;  // the questions asked
        bool deleted;
        QString highlightAfter;
    };
    const QString exists = "Inspection Information Exists", last = "Last Chance to Avoid Deleting";
    const std::vector<Case> cases{
        {"refused at the gate", "00000002", false, {}, {}, false, "00000002"},
        {"with inspections, no at first", "00000002", true, {Answer::No}, {exists}, false, "00000002"},
        {"with inspections, no at last",
         "00000002",
         true,
         {Answer::Yes, Answer::No},
         {exists, last},
         false,
         "00000002"},
        {"with inspections", "00000002", true, {Answer::Yes, Answer::Yes}, {exists, last}, true, "00000001"},
        {"without inspections", "00000003", true, {Answer::Yes}, {last}, true, "00000002"},
        {"the first survey", "00000001", true, {Answer::Yes, Answer::Yes}, {exists, last}, true, "00000002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenData f;
        f.gateAnswer = c.gate;
        auto form = f.screen();
        const qint64 recno = c.survey == "00000001" ? f.s1 : c.survey == "00000002" ? f.s2 : f.s3;
        f.highlight(*form, recno);
        for (Answer a : c.answers) f.prompts.answer(a);
        form->button("Delete Survey")->click();

        EXPECT_EQ(f.gateAsked, 1);
        QStringList titles;
        for (const Shown& s : f.prompts.messages()) {
            titles << s.title;
            EXPECT_EQ(s.text, "Are you SURE you want to delete this survey?");
            EXPECT_EQ(s.buttons, Buttons::YesNo);
            EXPECT_EQ(s.icon, Icon::Exclamation);
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(f.table("TARSURV").get(recno, Visibility::All)->deleted, c.deleted);
        EXPECT_EQ(f.highlightedCode(*form), c.highlightAfter);
        EXPECT_TRUE(form->surveyGrid().hasFocus());
        // TMPINSP and the list belong to the survey now highlighted.
        QStringList expectedAssets;
        f.table("TARINSP").scan({"TARINSP1"}, [&](const Row& r) {
            if (r.text("SURVEY") == c.highlightAfter) expectedAssets.prepend(trimmed(r.text("ASSET")));
            return true;
        });
        EXPECT_EQ(f.tmpAssets(), expectedAssets);
        if (c.deleted && c.survey == "00000002") {
            for (qint64 r : {f.located, f.situated, f.event, f.early}) {
                const Row slot = *f.table("TARINSP").get(r, Visibility::All);
                EXPECT_TRUE(slot.deleted);
                EXPECT_EQ(slot.text("SURVEY"), "        ");
            }
        }
    }
}

// The real gate: the code of the day typed into ADMNSIGN lets the deletion through.
TEST(SurveysScreen, DeleteInspectionDetailsBehindTheRealGate) {
    ModalWatchdog watchdog;
    ScreenData f;
    const QString table =
        "1234567890"
        "2345678901"
        "3456789012"
        "4567890123"
        "5678901234"
        "6789012345"
        "7890123456";
    TempFolder program;
    ASSERT_TRUE(
        writeAll(program.file(installSettingsFileName), ("[DayCode]\nTable=" + table + "\n").toUtf8()));
    f.g.whereAmI = program.path();
    SurveysForm form(f.ctx, standardSurveyActions(f.ctx), nullptr);
    showActive(&form);
    form.highlightInspection(1);  // the situation card of A1, same second as its label
    ModalScript script;
    script.on("ADMNSIGN", [&](QDialog* d) {
        auto* gate = qobject_cast<AdminGateForm*>(d);
        type(gate->passwordBox(), getDayCode(table, QDate::currentDate()));
        gate->ok();
    });
    form.button("Delete Inspection Details")->click();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(f.table("TARINSP").get(f.situated, Visibility::All)->deleted);
    EXPECT_EQ(f.table("TARINSP").get(f.situated, Visibility::All)->text("SURVEY"), "00000002");
    EXPECT_FALSE(f.table("TARINSP").get(f.located, Visibility::All)->deleted);
    EXPECT_EQ(f.tmpAssets(), QStringList({"A2", "A1", "A3"}));
    EXPECT_EQ(form.highlightedInspectionRow(), 0);  // one row up
    EXPECT_EQ(form.focusWidget(), form.inspectionList());
    EXPECT_EQ(form.commentsBox()->value(), "bait");

    // Quit at the gate: nothing is deleted.
    ModalScript refuse;
    refuse.quit("ADMNSIGN");
    form.button("Delete Inspection Details")->click();
    EXPECT_TRUE(refuse.done());
    EXPECT_EQ(f.table("TARINSP").count(), 4);
}

// Inspections alike in every key field (the same scans imported twice) are deleted one by one,
// each its own record; the highlight moves up a row, to the first row from the top.
TEST(SurveysScreen, DeleteInspectionDetailsTakesEachRowsOwnRecord) {
    ScreenData f;
    const qint64 twin =
        putInspection(f.store, "00000002", "A2", kDay, "11:00:00", {{"ETYPE", "E1"}, {"COMMENTS", "twin"}});
    auto form = f.screen();
    ASSERT_EQ(form->inspectionList()->model()->rowCount(), 5);
    QStringList shown;
    for (int row = 0; row < 2; ++row) {
        form->highlightInspection(row);
        shown << form->commentsBox()->value();
    }
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), QSet<QString>({"bait", "twin"}));
    const int twinRow = shown.indexOf("twin");
    form->highlightInspection(twinRow);
    form->deleteInspection();
    EXPECT_TRUE(f.table("TARINSP").get(twin, Visibility::All)->deleted);
    EXPECT_FALSE(f.table("TARINSP").get(f.event, Visibility::All)->deleted);
    EXPECT_EQ(form->highlightedInspectionRow(), std::max(twinRow - 1, 0));
    EXPECT_EQ(form->inspectionList()->model()->rowCount(), 4);
    // Deleting the top row leaves the highlight on the new top row.
    form->highlightInspection(0);
    form->deleteInspection();
    EXPECT_EQ(form->highlightedInspectionRow(), 0);
    EXPECT_EQ(f.tmpAssets(), QStringList({"A1", "A1", "A3"}));
    EXPECT_EQ(f.gateAsked, 2);
    EXPECT_TRUE(f.prompts.shown().empty());  // no question
}

TEST(SurveysScreen, EditingCommentsLocksTheListsUntilSaveOrAbort) {
    ScreenData f;
    auto form = f.screen();
    form->highlightInspection(1);
    form->button("Edit Comments")->click();
    EXPECT_TRUE(form->editingComments());
    EXPECT_FALSE(form->commentsBox()->isReadOnly());
    EXPECT_TRUE(form->spellButton()->isEnabled());
    EXPECT_TRUE(form->button("Save")->isVisible());
    EXPECT_TRUE(form->button("Abort")->isVisible());
    EXPECT_FALSE(form->button("Edit Comments")->isEnabled());
    EXPECT_FALSE(form->surveyGrid().isEnabled());
    EXPECT_FALSE(form->inspectionList()->isEnabled());
    EXPECT_TRUE(form->commentsBox()->hasFocus());
    // The other buttons keep their state.
    for (const char* op :
         {"Add Survey", "Edit Survey", "Delete Survey", "Close-Out Survey", "What's Left?",
          "Import Scans from Barcode Reader", "Site Specific Situations...", "Delete Inspection Details",
          "Print Report", "Package Survey For Technician", "Receive a Survey"})
        EXPECT_TRUE(form->button(op)->isEnabled()) << op;

    // Clicking a row of either list does nothing.
    QTableView* list = form->inspectionList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(3, 0)).center());
    RecordGrid& grid = form->surveyGrid();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(grid.records().index(2, 0)).center());
    EXPECT_EQ(form->highlightedInspectionRow(), 1);
    EXPECT_EQ(f.highlightedCode(*form), "00000002");

    type(form->commentsBox(), "Trap moved\nto the door");
    form->button("Save")->click();
    EXPECT_FALSE(form->editingComments());
    EXPECT_TRUE(form->commentsBox()->isReadOnly());
    EXPECT_FALSE(form->button("Save")->isVisible());
    EXPECT_TRUE(form->surveyGrid().isEnabled());
    EXPECT_TRUE(form->button("Delete Survey")->isEnabled());
    EXPECT_TRUE(form->inspectionList()->hasFocus());
    EXPECT_EQ(f.table("TARINSP").get(f.situated)->text("COMMENTS"), "Trap moved\nto the door");
    EXPECT_EQ(form->highlightedInspection()->text("COMMENTS"), "Trap moved\nto the door");
    EXPECT_EQ(f.table("TARINSP").get(f.located)->text("COMMENTS"), "label");

    // Abort shows the stored comments again and writes nothing.
    form->button("Edit Comments")->click();
    type(form->commentsBox(), "not kept");
    form->button("Abort")->click();
    EXPECT_EQ(form->commentsBox()->value(), "Trap moved\nto the door");
    EXPECT_EQ(f.table("TARINSP").get(f.situated)->text("COMMENTS"), "Trap moved\nto the door");
}

// The buttons keep their state while comments are edited, also those that a closed survey on a
// technician's workstation disables.
TEST(SurveysScreen, EditingCommentsLeavesTheOtherButtonsAsTheyWere) {
    for (const bool hq : {true, false}) {
        SCOPED_TRACE(hq ? "office" : "workstation");
        ScreenData f;
        f.g.hqMode = hq;
        auto form = f.screen();
        f.highlight(*form, f.s1);  // closed
        std::vector<std::pair<QString, bool>> before;
        for (QPushButton* b : form->findChildren<QPushButton*>())
            if (b != form->button("Edit Comments") && b != form->spellButton() && b->isVisible())
                before.emplace_back(b->text(), b->isEnabled());
        form->button("Edit Comments")->click();
        ASSERT_TRUE(form->editingComments());
        for (const auto& [caption, enabled] : before)
            EXPECT_EQ(
                form->button(caption) ? form->button(caption)->isEnabled() : form->quitButton()->isEnabled(),
                enabled)
                << caption.toStdString();
        EXPECT_EQ(form->button("Import Scans from Barcode Reader")->isEnabled(), false);
        EXPECT_EQ(form->button("Add Survey")->isEnabled(), hq);
    }
}

// An operation clicked while comments are edited finds them stored, in TARINSP and TMPINSP
// alike, and the editing over; when it is done, the list shows them. Quit (and Escape) saves too.
TEST(SurveysScreen, AnOperationStartedWhileCommentsAreEditedSavesThemFirst) {
    ModalWatchdog watchdog;
    struct Case {
        QString caption;
        QString call;  // "" : none of the stand-ins
        std::vector<Answer> answers;
    };
    const std::vector<Case> cases{
        {"Close-Out Survey", "closeOut 00000002", {}},
        {"What's Left?", "whatsLeft 00000002", {}},
        {"Import Scans from Barcode Reader", "import 00000002", {}},
        {"Print Report", "report 00000002", {}},
        {"Package Survey For Technician", "package 00000002", {}},
        {"Receive a Survey", "receive", {}},
        {"Site Specific Situations...", "situations 00000001", {}},
        {"Delete Survey", "", {Answer::No}},
        {"Delete Inspection Details", "", {}},
        {"Quit", "", {}},
        {"Escape", "", {}},
    };
    const QString typed = "Trap moved\nto the door";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        ScreenData f;
        auto form = f.screen();
        for (const Answer a : c.answers) f.prompts.answer(a);
        form->highlightInspection(1);  // A1 at S1: f.situated
        form->button("Edit Comments")->click();
        type(form->commentsBox(), typed);
        bool storedFirst = false;
        f.during = [&](FormContext& ctx, const QString&) {
            QString inWork;
            ctx.workStore->table("TMPINSP").scan({}, [&](const Row& r) {
                if (r.text("SITUATION").startsWith("S1")) inWork = r.text("COMMENTS");
                return true;
            });
            storedFirst = !form->editingComments() &&
                          ctx.store.table("TARINSP").get(f.situated)->text("COMMENTS") == typed &&
                          inWork == typed;
        };
        if (c.caption == "Escape") {
            // Quit's shortcut clicks it animated: the click lands once the animation is over.
            QTest::keyClick(form->commentsBox(), Qt::Key_Escape);
            waitForKeyClicks(form.get());
        } else {
            QPushButton* b = c.caption == "Quit" ? form->quitButton() : form->button(c.caption);
            ASSERT_TRUE(b && b->isEnabled());
            QTest::mouseClick(b, Qt::LeftButton);
        }
        EXPECT_FALSE(form->editingComments());
        EXPECT_EQ(f.table("TARINSP").get(f.situated, Visibility::All)->text("COMMENTS"), typed);
        EXPECT_EQ(f.table("TARINSP").get(f.located)->text("COMMENTS"), "label")
            << "no other inspection changed";
        if (!c.call.isEmpty()) {
            EXPECT_EQ(f.calls, QStringList{c.call});
            EXPECT_TRUE(storedFirst);
        }
        const bool closes = c.caption == "Quit" || c.caption == "Escape";
        if (closes) {
            EXPECT_FALSE(form->isVisible());
        }
        if (c.caption == "Delete Survey") {
            EXPECT_EQ(f.gateAsked, 1);
        }
        if (c.caption == "Delete Inspection Details") {
            // The inspection is deleted with its new comments; the others keep theirs.
            EXPECT_TRUE(f.table("TARINSP").get(f.situated, Visibility::All)->deleted);
            EXPECT_EQ(f.tmpinsp().count(), 3);
        } else if (!closes) {
            // The reloaded list shows the comments stored.
            form->highlightInspection(1);
            EXPECT_EQ(form->commentsBox()->value(), typed);
            EXPECT_TRUE(form->commentsBox()->isReadOnly());
        }
    }
}

// Comments that cannot be stored stop the operation: the editing stays on with the text typed.
TEST(SurveysScreen, CommentsThatCannotBeStoredStopTheOperation) {
    ScreenData f;
    // Closing the screen cannot refill the work table from the dropped table either.
    ExpectedQtWarning refillFails("Surveys screen: The table TARINSP does not exist");
    // Built after the expected warning and so destroyed before it: the warning comes as the form
    // closes, while it is still being waited for.
    auto form = f.screen();
    form->button("Edit Comments")->click();
    type(form->commentsBox(), "kept in the box");
    // Dropped only after the text is typed, so that the form has opened and loaded normally and
    // the save is the first thing to fail.
    ASSERT_TRUE(f.store.dropTable("TARINSP"));  // the database no longer takes them
    QTest::mouseClick(form->button("Close-Out Survey"), Qt::LeftButton);
    // The operation must not run on a survey whose latest comments are not stored.
    EXPECT_TRUE(f.calls.isEmpty());
    ASSERT_EQ(f.prompts.messages().size(), 1u);
    // Only the beginning is compared, as the reason in the brackets comes from the database.
    EXPECT_TRUE(f.prompts.messages()[0].text.startsWith("The comments could not be saved ("));
    EXPECT_EQ(f.prompts.messages()[0].title, "Problem");
    // Editing stays on with Save still offered, so the user loses nothing and can try again.
    EXPECT_TRUE(form->editingComments());
    EXPECT_EQ(form->commentsBox()->value(), "kept in the box");
    EXPECT_TRUE(form->button("Save")->isVisible());
}

TEST(SurveysScreen, SaveWithNoInspectionHighlightedChangesNothing) {
    ScreenData f;
    auto form = f.screen();
    f.highlight(*form, f.s3);  // no inspections
    // A copy of each record as it was. The survey has no inspection to write to, so a save gone
    // astray would have to show up in another survey's record.
    const std::vector<Row> before = [&] {
        std::vector<Row> rows;
        f.table("TARINSP").scan({}, [&](const Row& r) {
            rows.push_back(r);
            return true;
        });
        return rows;
    }();
    form->editComments();
    type(form->commentsBox(), "nowhere to go");
    form->saveComments();
    std::vector<Row> after;
    f.table("TARINSP").scan({}, [&](const Row& r) {
        after.push_back(r);
        return true;
    });
    // The sizes are settled first, because the loop below uses one index for both lists.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].values, before[i].values);
    EXPECT_EQ(f.tmpinsp().count(), 0);
}

// Each operation is handed the highlighted survey with TMPINSP holding its inspections, and ends
// with TMPINSP reloaded and the buttons set for whatever the operation changed.
TEST(SurveysScreen, EveryOperationEndsWithTheGridsFocusReloadingTmpinsp) {
    struct Case {
        QString caption;
        QString call;
    };
    const std::vector<Case> cases{
        {"Import Scans from Barcode Reader", "import 00000002"},
        {"Close-Out Survey", "closeOut 00000002"},
        {"What's Left?", "whatsLeft 00000002"},
        {"Print Report", "report 00000002"},
        {"Package Survey For Technician", "package 00000002"},
        {"Receive a Survey", "receive"},
        {"Site Specific Situations...", "situations 00000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        ScreenData f;
        auto form = f.screen();
        // Changes both things the screen shows: NEW, a day later, must come out on top, and the
        // closed status must turn the close-out button round. Both are seen only if the screen
        // reloads afterwards.
        f.during = [&f](FormContext& ctx, const QString&) {
            // The operation writes an inspection of the survey and closes it.
            putInspection(ctx.store, "00000002", "NEW", kDay.addDays(1), "12:00:00");
            ctx.store.table("TARSURV").replaceFields(f.s2, {{"STATUS", "D"}});
        };
        // Focus is put on the other list first, so finding it on the grid afterwards proves that
        // the operation moved it there.
        form->inspectionList()->setFocus();
        form->button(c.caption)->click();
        EXPECT_EQ(f.calls, QStringList({c.call}));
        if (c.call != "receive" && !c.call.startsWith("situations")) {
            // Four and not five: the count was taken before `during` wrote NEW. Receive and the
            // situations screen don't record it, so they are left out.
            EXPECT_EQ(f.tmpinspAtCall, 4);
        }
        EXPECT_EQ(f.highlightedCode(*form), "00000002");
        EXPECT_TRUE(form->surveyGrid().hasFocus());
        EXPECT_EQ(f.tmpAssets(), QStringList({"NEW", "A2", "A1", "A1", "A3"}));
        EXPECT_EQ(form->inspectionList()->model()->rowCount(), 5);
        // The reload puts the highlight back on the top row, which is now NEW.
        EXPECT_EQ(form->highlightedInspectionRow(), 0);
        EXPECT_EQ(form->closeOutButton()->text(), "Re-Open Survey");
        EXPECT_FALSE(form->button("Import Scans from Barcode Reader")->isEnabled());
    }
}

TEST(SurveysScreen, TheCloseOutButtonReopensAClosedSurvey) {
    ScreenData f;
    // The real operations, so the click changes TARSURV itself: the status goes from "D" to blank,
    // and caption and Import button follow.
    SurveyActions standard = standardSurveyActions(f.ctx);
    SurveysForm form(f.ctx, standard, nullptr);
    form.surveyGrid().highlightRecno(f.s1);
    EXPECT_EQ(form.closeOutButton()->text(), "Re-Open Survey");
    form.closeOutButton()->click();
    EXPECT_EQ(trimmed(f.table("TARSURV").get(f.s1)->text("STATUS")), "");
    EXPECT_EQ(form.closeOutButton()->text(), "Close-Out Survey");
    EXPECT_TRUE(form.button("Import Scans from Barcode Reader")->isEnabled());
    EXPECT_TRUE(f.prompts.shown().empty());  // no question
}

// An operation that moves the highlight does so through the screen's registration; a receive
// highlights the survey it brought in.
TEST(SurveysScreen, AnOperationCanHighlightAnotherSurvey) {
    ScreenData f;
    auto form = f.screen();
    // Acts as a receive would: stores a survey with one inspection, then asks for it to be
    // highlighted.
    f.during = [](FormContext& ctx, const QString&) {
        const qint64 received = putSurvey(ctx.store, "00000004", "00000001", "00000002");
        putInspection(ctx.store, "00000004", "R1", kDay, "08:00:00");
        // Reaches the screen by its registered name and hands it a record number; true shows that
        // an open screen took the call.
        EXPECT_TRUE(ctx.openForms.refresh(kSurveysFormName, received));
    };
    form->button("Receive a Survey")->click();
    EXPECT_EQ(f.highlightedCode(*form), "00000004");
    EXPECT_EQ(form->inspectionsHeading(), "Events On Survey 00000004");
    // The new survey stays highlighted after the operation ends: the closing reload must keep it
    // and not go back to 00000002.
    EXPECT_EQ(f.tmpAssets(), QStringList({"R1"}));
}

// The site's situations screen finds TMPSITE filled with that site's own situations; a situation
// added there marks the button when the screen comes back.
TEST(SurveysScreen, TheSiteSituationsSeeTheSitesOwnSituationsAndTheCaptionFollows) {
    ScreenData f;
    situation(f.store, "FLR1", "        ");
    situation(f.store, "00000008", "00000002");  // DEPOT's own; YARD has none
    auto form = f.screen();
    QStringList workCodes;
    f.during = [&](FormContext& ctx, const QString& site) {
        // Read inside the operation, because TMPSITE has to be filled before the situations screen
        // is called.
        ctx.workStore->table("TMPSITE").scan({}, [&](const Row& r) {
            workCodes << r.text("CODE");
            return true;
        });
        // Added after the scan and only for YARD, so workCodes stays empty the first time while
        // the caption still gains its star on return.
        if (site == "00000001") situation(ctx.store, "00000009", site);
    };
    EXPECT_EQ(form->situationsButton()->text(), "Site Specific Situations...");
    form->situationsButton()->click();
    EXPECT_EQ(f.calls, QStringList({"situations 00000001"}));
    EXPECT_TRUE(workCodes.isEmpty());
    EXPECT_EQ(form->situationsButton()->text(), "*Site Specific Situations...");
    EXPECT_TRUE(form->situationsButton()->font().bold());
    EXPECT_TRUE(form->surveyGrid().hasFocus());

    f.calls.clear();
    f.highlight(*form, f.s3);
    form->situationsButton()->click();
    EXPECT_EQ(f.calls, QStringList({"situations 00000002"}));
    // DEPOT's own situation alone: neither the general FLR1 nor the one just added to YARD may be
    // left in TMPSITE.
    EXPECT_EQ(workCodes, QStringList({"00000008"}));
}

TEST(SurveysScreen, AnOperationNotBuiltYetSaysSo) {
    ScreenData f;
    SurveyActions none;
    // An action that is not set gives a message naming the button instead of a failed call, and
    // TMPINSP keeps the survey's four records.
    SurveysForm form(f.ctx, none, nullptr);
    form.button("What's Left?")->click();
    ASSERT_EQ(f.prompts.messages().size(), 1u);
    EXPECT_EQ(f.prompts.messages()[0].text, "The 'What's Left?' screen is not yet available.");
    EXPECT_EQ(f.tmpinsp().count(), 4);
}

// Add Survey (office mode) runs ADDSURVEY's pick chain; the new survey is highlighted with an
// empty inspection list. Edit Survey's save shows its change in the grid.
TEST(SurveysScreen, AddAndEditSurveyRefreshTheGridOnTheirSurvey) {
    ModalWatchdog watchdog;
    ScreenData f;
    auto form = f.screen();
    ModalScript script;
    // The dialogs come one after another inside a single click: customer, contract, then site, and
    // then the new survey's own form.
    script.on("PICKCUSTOMER", pickStep("00000001"))
        .on("PICKCONTRACT", pickStep("00000001"))
        .on("PICKLOCATION", pickStep("00000002"))
        .on("ADDSURVEY", [](QDialog* d) {
            auto* add = qobject_cast<AddSurveyForm*>(d);
            type(add->commentsBox(), "Spring survey");
            add->save();
        });
    form->button("Add Survey")->click();
    EXPECT_TRUE(script.done());
    // The fixture holds surveys 1 to 3, so the new one gets 00000004 and becomes the grid's fourth
    // row.
    EXPECT_EQ(f.highlightedCode(*form), "00000004");
    EXPECT_EQ(form->inspectionsHeading(), "Events On Survey 00000004");
    EXPECT_EQ(f.tmpinsp().count(), 0);
    EXPECT_EQ(form->surveyGrid().records().rowCount(), 4);

    ModalScript edit;
    edit.on("EDITSURVEY", [](QDialog* d) {
        auto* e = qobject_cast<EditSurveyForm*>(d);
        // Typed in small letters and expected back as "PO-44": the form stores the number in
        // capitals.
        type(e->poNumberBox(), "po-44");
        e->save();
    });
    form->button("Edit Survey")->click();
    EXPECT_TRUE(edit.done());
    const StoreTableModel& m = form->surveyGrid().records();
    // Column 4 is the P.O. Number. The row is taken from the highlight, so this also shows that
    // the grid stayed on the edited survey.
    EXPECT_EQ(m.data(m.index(form->surveyGrid().highlightedRow(), 4)).toString(), "PO-44");
    EXPECT_EQ(f.highlightedCode(*form), "00000004");
}

TEST(SurveysScreen, OnAWorkstationAddSurveyDoesNothing) {
    ScreenData f;
    f.g.hqMode = false;
    auto form = f.screen();
    EXPECT_FALSE(form->button("Add Survey")->isEnabled());
    // Called directly because the disabled button could not be clicked: the method itself has to
    // refuse on a workstation.
    form->addSurvey();
    EXPECT_EQ(f.table("TARSURV").count(), 3);
}

// The package procedures borrow the screen: a receive on a technician's workstation with an open
// survey highlights that survey; packaging a survey without a technician there opens EDITSURVEY.
TEST(SurveysScreen, ThePackageButtonsWorkThroughTheScreen) {
    ModalWatchdog watchdog;
    ScreenData f;
    f.g.hqMode = false;
    // Both folders point to the temporary one, so the package procedures don't look outside the
    // test.
    f.g.newSurveyDir = f.db.tempPath();
    f.g.sendSurveyDir = f.db.tempPath();
    SurveysForm form(f.ctx, standardSurveyActions(f.ctx), nullptr);
    showActive(&form);
    // Starts on the closed survey, so the move to 00000002, the open one that stops the receive,
    // can be seen.
    f.highlight(form, f.s1);
    form.button("Receive a Survey")->click();
    ASSERT_FALSE(f.prompts.messages().empty());
    EXPECT_EQ(f.prompts.messages()[0].title, "Problem - open Survey");
    EXPECT_EQ(f.highlightedCode(form), "00000002");
    EXPECT_EQ(f.tmpAssets(), QStringList({"A2", "A1", "A1", "A3"}));

    f.prompts.clear();
    f.highlight(form, f.s1);  // closed, no technician
    ModalScript script;
    // Leaves the edit form without naming a technician. The packaging must then end after its one
    // message, with the highlight where it was.
    script.quit("EDITSURVEY");
    form.packageButton()->click();
    EXPECT_TRUE(script.done());
    ASSERT_EQ(f.prompts.messages().size(), 1u);
    EXPECT_EQ(f.prompts.messages()[0].text, "You need to specify a technician before packaging up a survey");
    EXPECT_EQ(f.highlightedCode(form), "00000001");
}

// The main menu's way in: TMPINSP prepared in TEMPDIR, the screen opening the work store itself.
// Nothing reads TMPINSP after the screen has closed, so closing it fills nothing: TMPINSP keeps
// what it last held, here the empty table the menu prepared.
TEST(SurveysScreen, OpenSurveysWorksOnTheWorkStoreOfTempdir) {
    ModalWatchdog watchdog;
    ScreenData f;
    f.ctx.workStore = nullptr;
    ModalScript script;
    script.on("SURVEYS", [&](QDialog* d) {
        auto* screen = qobject_cast<SurveysForm*>(d);
        EXPECT_EQ(screen->inspectionList()->model()->rowCount(), 4);
        screen->surveyGrid().highlightRecno(f.s1);
        QTest::keyClick(screen, Qt::Key_Escape);
    });
    openSurveys(f.ctx, nullptr);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(f.tmpAssets(), QStringList());
}

// Every reader of TMPINSP while the screen is open finds exactly the highlighted survey's live
// inspection records, every field as stored and in TARINSP1 order, after each way the screen
// changes them: opening, row changes (to an empty survey and back), records another
// workstation adds, a deleted inspection, stored comments. Closing then writes nothing to the
// work store and leaves TMPINSP as the last reader had it.
TEST(SurveysScreen, EveryReaderOfTmpinspFindsTheHighlightedSurveysRecords) {
    ScreenData f;
    QStringList mismatches;
    int reads = 0;
    f.during = [&](FormContext& c, const QString& code) {
        ++reads;
        std::vector<Record> expected, seen;
        const Table insp = c.store.table("TARINSP");
        insp.scan({"TARINSP1", Visibility::Live, insp.makeKey("TARINSP1", {code}), true}, [&](const Row& r) {
            expected.push_back(r.values);
            return true;
        });
        c.workStore->table("TMPINSP").scan({}, [&](const Row& r) {
            seen.push_back(r.values);
            return true;
        });
        if (seen != expected)
            mismatches << QString("survey %1: %2 rows seen, %3 expected")
                              .arg(code)
                              .arg(seen.size())
                              .arg(expected.size());
    };
    auto form = f.screen();
    const auto readNow = [&](const char* step) {
        SCOPED_TRACE(step);
        form->button("What's Left?")->click();
        EXPECT_TRUE(mismatches.isEmpty()) << mismatches.join("; ").toStdString();
        mismatches.clear();
    };
    readNow("opened on 00000002");
    f.highlight(*form, f.s3);
    readNow("an empty survey");
    f.highlight(*form, f.s1);
    readNow("a closed survey");
    f.highlight(*form, f.s2);
    putInspection(f.store, "00000002", "ELSEWHERE", kDay.addDays(2), "07:00:00");
    putInspection(f.store, "00000003", "OTHER", kDay.addDays(2), "07:00:00");
    readNow("added by another workstation");
    form->highlightInspection(1);
    form->deleteInspection();
    readNow("an inspection deleted");
    form->highlightInspection(0);
    form->button("Edit Comments")->click();
    type(form->commentsBox(), "changed here");
    form->button("Save")->click();
    readNow("comments stored");
    EXPECT_EQ(reads, 6);

    const std::vector<Row> held = worktables::inspectionsNewestFirst(f.tmpinsp());
    f.highlight(*form, f.s3);  // a fill waiting for a reader when the screen closes
    EngineSteps work(f.work);
    work.take();
    form.reset();
    EXPECT_EQ(work.take(), 0) << "closing the screen wrote to the work store";
    const std::vector<Row> after = worktables::inspectionsNewestFirst(f.tmpinsp());
    ASSERT_EQ(after.size(), held.size());
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(after[i].values, held[i].values);
}

}  // namespace
}  // namespace tarven
