// The survey report: TMPINSP2 copied from a real database, the SURVEY layout rendered to PDF and
// read back with pdftotext, the draft rule, the technician requirement through the real edit
// form, REPORT.TXT and the clipboard, and the real maximised preview.

#include "SurveyOperationsFixture.h"

#include "common/ui/FormTestSupport.h"
#include "reports/SurveyLayouts.h"
#include "reports/ui/ReportPreview.h"
#include "surveys/SurveyReport.h"
#include "surveys/ui/SurveysForm.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>

using namespace tarven;
using namespace tarven::test;
using namespace tarven::test::ops;

namespace {

// Runs printSurveyReport over a small survey and checks what it asks, shows and writes. The
// fixture fills the tables, and its hooks stand in for the preview, the edit form and the
// clipboard, recording what reaches them; a test that wants a real one swaps that hook alone. Real
// modal forms hold up the call, so a timer started beforehand finds and closes them. Prompt texts
// are compared as whole lists, so an extra question fails just as a missing one does. Answers and
// cancel points have to be set before the report runs.
const QString kThis = "00000005";
const QString kDraftText = "This Will Be a DRAFT Only version";
const QString kCopyQuestion =
    "Do you want to copy the text from the report onto Clipboard?\r\n\r\n(for Pasting into another "
    "Application)";

// The counters and recorded texts live as long as one test and are not reset by report(), so a
// test that reports more than once has to clear them or count on.
struct SurveyReport : SurveyOpsFixture {
    SurveyReport() {
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "BMP");
        // The address holds a CR LF, so it has to come out as two letterhead lines, "1 Mill Lane"
        // and "Oxbridge".
        put(store, "TARPJ",
            {{"PROJTITLE", "Trapline Services Ltd"}, {"ADDRESS", "1 Mill Lane\r\nOxbridge"}, {"LOGO", bmp}});

        // Status "D" makes the survey closed, so in the office its report is no draft unless a
        // test changes the status.
        addSurvey(kThis, QDate(2024, 4, 2), "08:30:00", "D");
        table("TARSURV").replaceFields(surveyRow(kThis)->recno,
                                       {{"PONUMBER", "PO-5531"}, {"COMMENTS", "Annual check"}});
        put(store, "TARTYPE", {{"CODE", "T1"}, {"DESCRIP", "Rodent Box"}});
        addAsset("A1", {}, "T1");
        addAsset("A2", {}, "T1");
        addEventKind("00000001", "00000001", "Bait Taken");
        put(store, "TARSITE", {{"CODE", "YARD"}, {"DESCRIP", "Back Yard"}});
        // Shares the code YARD with the row before but belongs to the site. With both present, a
        // lookup by code alone could print "Back Yard" where "Loading Yard" is expected.
        put(store, "TARSITE", {{"CODE", "YARD"}, {"LOCATION", kSite}, {"DESCRIP", "Loading Yard"}});

        // Added newest first, so that only the tag puts them in order.
        const QDate d(2024, 4, 2);
        addInspection(kThis, "A2", d, "10:30:00", "00000001", {}, "Box chewed\r\nReplace soon");
        addInspection(kThis, "A1", d, "10:05:00", {}, "YARD");
        addInspection(kThis, "A1", d, "10:00:00");
        addInspection(kThis, {}, d, "09:00:00", "00000001", {}, "Gate locked");
        // The deleted A9 at 09:30 and the other survey's A8 at 09:45 fall between inspections that
        // are reported, so neither is left out merely because of its time.
        table("TARINSP").markDeleted(addInspection(kThis, "A9", d, "09:30:00"));
        addSurvey("00000006", d, "08:00:00");
        addInspection("00000006", "A8", d, "09:45:00");
    }

    SurveyScreenHooks services() {
        SurveyScreenHooks s;
        // Renders during the call, while the layout is at hand, and keeps only the text for the
        // checks that follow.
        s.showReport = [this](ReportLayout& layout) {
            ++shown;
            shownText = rendered(layout, "survey.pdf");
        };
        // Plays both outcomes of the edit form. With chooseTechnician set, the technician is
        // stored before true is returned, so the record already has one when the report goes on;
        // otherwise nothing is written and false ends the report.
        s.editSurvey = [this](const QString& code) {
            ++edited;
            if (chooseTechnician)
                table("TARSURV").replaceFields(surveyRow(code)->recno, {{"TECHNICIAN", kTechnician}});
            return chooseTechnician;
        };
        s.toClipboard = [this](const QString& text) { clipboard = text; };
        return s;
    }
    void report(const QString& code = kThis) { printSurveyReport(ctx, code, services(), nullptr); }
    void setSurvey(const QVariantMap& values) {
        table("TARSURV").replaceFields(surveyRow(kThis)->recno, values);
    }
    // No separator is added here, so tempDir has to end with one.
    QString reportFile() const { return g.tempDir + "REPORT.TXT"; }

    int shown = 0, edited = 0;
    bool chooseTechnician = false;
    QString shownText, clipboard;
};

TEST_F(SurveyReport, ADraftIsAnnouncedAndMarkedUnlessAClosedSurveyIsPrintedInTheOffice) {
    struct Case {
        const char* name;
        QString status;
        bool hqMode;
        bool draft;
    };
    // All four pairs of status and mode: only "D" together with hqMode gives a final report, and
    // either one alone still gives a draft.
    for (const Case& c :
         {Case{"open, office", "", true, true}, Case{"closed, workstation", "D", false, true},
          Case{"open, workstation", "", false, true}, Case{"closed, office", "D", true, false}}) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        shown = 0;
        setSurvey({{"STATUS", c.status}});
        g.hqMode = c.hqMode;
        report();
        EXPECT_EQ(reportIsDraft(*surveyRow(kThis), c.hqMode), c.draft);
        const QStringList expected =
            c.draft ? QStringList{kDraftText, kCopyQuestion} : QStringList{kCopyQuestion};
        EXPECT_EQ(prompts.texts(), expected);
        // The draft notice comes before the copy question, so the first title tells which path was
        // taken.
        EXPECT_EQ(prompts.messages()[0].title, c.draft ? "Draft" : "Copy Text?");
        ASSERT_EQ(shown, 1);
        EXPECT_EQ(shownText.contains("DRAFT Only version"), c.draft);
    }
}

TEST_F(SurveyReport, ListsEveryInspectionOfTheSurveyOldestFirstWithItsNames) {
    g.hqMode = true;
    report();
    ASSERT_EQ(shown, 1);
    const QString& t = shownText;
    for (const char* expected :
         {"Trapline Services Ltd", "1 Mill Lane", "Oxbridge", "Survey Report", "00000005", "Acme Holdings",
          "CONTRACT-7", "North Depot", "PO-5531", "Pat Field, Surveyor", "02/04/2024 08:30:00", "Closed",
          "Annual check", "Page 1 of 1"})
        EXPECT_TRUE(t.contains(expected)) << expected << "\n" << t.toStdString();
    // The site's own situation is named before the general one of that code.
    EXPECT_TRUE(t.contains("YARD - Loading Yard"));
    // Oldest first: the remark at 09:00, the label at 10:00 (Located), the situation at 10:05,
    // the event at 10:30 with its comments.
    const qsizetype remark = t.indexOf("09:00:00"), located = t.indexOf("10:00:00"),
                    yard = t.indexOf("10:05:00"), event = t.indexOf("10:30:00");
    // indexOf gives -1 for a missing text. Requiring remark > 0 and a rising chain therefore
    // proves that all four times are present as well as in order.
    EXPECT_TRUE(remark > 0 && remark < located && located < yard && yard < event) << t.toStdString();
    EXPECT_TRUE(t.indexOf("Gate locked") > remark);
    EXPECT_TRUE(t.indexOf("Located") > located && t.indexOf("Located") < yard);
    // The 09:00 remark has the same event kind, so the first "Bait Taken" may belong to it; the
    // last one has to follow 10:30.
    EXPECT_TRUE(t.lastIndexOf("Bait Taken") > event);
    EXPECT_TRUE(t.contains("Rodent Box"));
    EXPECT_TRUE(t.contains("Box chewed"));
    EXPECT_TRUE(t.contains("Replace soon"));
    EXPECT_FALSE(t.contains("09:30:00")) << "a deleted inspection is not reported";
    EXPECT_FALSE(t.contains("A8")) << "another survey's inspection is not reported";

    // TMPINSP2 holds copies of the survey's live records, every field, under its date-and-time tag.
    const Table copy = work.table("TMPINSP2");
    EXPECT_TRUE(copy.hasTag("TMPINSP2"));
    // Five inspections were added to this survey and one was deleted, which leaves four.
    EXPECT_EQ(copy.count(), 4);
    QStringList copied, original;
    // No tag is named here, while the originals are read below through TARINSP1. Equal lists
    // therefore show the same records, the same field values and the same order.
    copy.scan({}, [&](const Row& r) {
        QStringList v;
        for (const QVariant& x : r.values) v << x.toString();
        copied << v.join('|');
        return true;
    });
    ScanOptions o;
    o.tag = "TARINSP1";
    // Starts at the survey's code and stops at the first key without that prefix, so survey
    // 00000006 is not read.
    o.from = kThis;
    o.whilePrefix = true;
    table("TARINSP").scan(o, [&](const Row& r) {
        QStringList v;
        for (const QVariant& x : r.values) v << x.toString();
        original << v.join('|');
        return true;
    });
    EXPECT_EQ(copied, original);
}

TEST_F(SurveyReport, ALongSurveyRunsOntoFurtherPagesWithEveryInspection) {
    // Clears the fixture's inspections, so the 150 added next are the whole survey.
    store.table("TARINSP").zap();
    // One inspection a minute from 09:00, so the last, B0149, is at 11:29 and the times never pass
    // midnight. Every tenth has a two-line comment, which makes the rows differ in height.
    for (int i = 0; i < 150; ++i)
        addInspection(kThis, QString("B%1").arg(i, 4, 10, QChar('0')), QDate(2024, 4, 2),
                      QTime(9, 0).addSecs(i * 60).toString("HH:mm:ss"), {}, {},
                      i % 10 == 0 ? "Note\r\nline two" : "");
    report();
    ASSERT_EQ(shown, 1);
    const qsizetype pages = shownText.count("Page ");
    EXPECT_GT(pages, 2);
    // Both %1 marks take the same number, so with three pages this looks for "Page 3 of 3", the
    // last page's own count.
    EXPECT_TRUE(shownText.contains(QString("Page %1 of %1").arg(pages)));
    qsizetype at = 0;
    for (int i = 0; i < 150; ++i) {
        const QString asset = QString("B%1").arg(i, 4, 10, QChar('0'));
        const qsizetype next = shownText.indexOf(asset, at);
        // Each search starts at the previous hit. A missing asset gives -1 and fails, and so does
        // one printed only before its predecessor.
        ASSERT_GT(next, at) << asset.toStdString();
        at = next;
    }
}

TEST_F(SurveyReport, ASurveyWithoutATechnicianIsReportedOnlyOnceOneIsChosen) {
    setSurvey({{"TECHNICIAN", ""}});
    const QString specify = "You need to specify a technician in order to print a survey";
    report();  // the edit form closed without a technician: the report ends silently
    EXPECT_EQ(edited, 1);
    EXPECT_EQ(prompts.texts(), QStringList{specify});
    EXPECT_EQ(prompts.messages()[0].title, "Specify a Technician");
    EXPECT_EQ(shown, 0);

    prompts.clear();
    chooseTechnician = true;
    report();
    // `edited` was not reset, so 2 means that the second report opened the edit form once more.
    EXPECT_EQ(edited, 2);
    EXPECT_EQ(prompts.texts(), (QStringList{specify, kCopyQuestion}));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(shownText.contains("Pat Field"));
}

TEST_F(SurveyReport, TheRealEditFormOpensOnTheSurveyAndQuittingItEndsTheReport) {
    ModalWatchdog watchdog;
    setSurvey({{"TECHNICIAN", ""}});
    QString opened;
    QTimer poll;
    poll.setInterval(10);
    // printSurveyReport does not return while EDITSURVEY is open, so the form is closed from a
    // timer that fires in the form's own event loop. Ticks that find no modal form, or another
    // one, just wait for the next.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d->objectName() != "EDITSURVEY") return;
        opened = d->windowTitle();
        poll.stop();
        d->reject();
    });
    poll.start();
    SurveyScreenHooks s = services();
    // Only this hook is the real one; showReport still counts, so shown == 0 proves that quitting
    // the form stopped the report.
    s.editSurvey = surveyScreenHooks(ctx, nullptr).editSurvey;  // the real EDITSURVEY
    printSurveyReport(ctx, kThis, s, nullptr);
    EXPECT_EQ(opened, "Edit Survey");
    EXPECT_EQ(prompts.texts(), QStringList{"You need to specify a technician in order to print a survey"});
    EXPECT_EQ(shown, 0);
}

TEST_F(SurveyReport, NoInspectionsNothingToReport) {
    addSurvey("00000007", QDate(2024, 5, 1));
    report("00000007");
    EXPECT_EQ(prompts.texts(), QStringList{"No Inspection details to Report"});
    EXPECT_EQ(prompts.messages()[0].title, "Nothing To Report");
    EXPECT_EQ(shown, 0);
}

TEST_F(SurveyReport, TheTextCopyGoesToReportTxtAndTheClipboard) {
    // An older file is put in place so that the startsWith check below also proves it was
    // replaced, not added to.
    ASSERT_TRUE(writeAll(reportFile(), "an earlier report"));
    prompts.answer(Answer::Yes);
    report();
    EXPECT_EQ(prompts.texts(), (QStringList{kCopyQuestion, "Copied to clipboard"}));
    EXPECT_EQ(prompts.messages()[1].title, "Done");
    const QString text = QString::fromUtf8(readAll(reportFile()));
    EXPECT_EQ(clipboard, text);
    // The plain text: the letterhead, the details and one line per inspection, oldest first,
    // comments under their inspection, lines ended by CR LF.
    EXPECT_TRUE(text.startsWith("Trapline Services Ltd\r\n1 Mill Lane\r\nOxbridge\r\n\r\nSurvey Report\r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Customer:      Acme Holdings\r\n")) << text.toStdString();
    const qsizetype remark = text.indexOf("09:00:00"), located = text.indexOf("10:00:00  A1"),
                    event = text.indexOf("10:30:00  A2");
    EXPECT_TRUE(remark > 0 && remark < located && located < event) << text.toStdString();
    EXPECT_TRUE(text.contains("\r\n    Box chewed\r\n    Replace soon\r\n"));
    EXPECT_FALSE(text.contains("DRAFT"));
    // A proper empty line reads CR LF CR LF and has no two line feeds side by side, so a match
    // here would mean a line ended without its CR.
    EXPECT_FALSE(text.contains('\n' + QString("\n")));
}

TEST_F(SurveyReport, TheSystemClipboardReceivesTheText) {
    prompts.answer(Answer::Yes);
    SurveyScreenHooks s = services();
    s.toClipboard = surveyScreenHooks(ctx, nullptr).toClipboard;  // the system clipboard
    printSurveyReport(ctx, kThis, s, nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(readAll(reportFile())));
}

TEST_F(SurveyReport, NoToTheCopyLeavesAnEarlierReportTxtAndAFailedCopySaysSo) {
    ASSERT_TRUE(writeAll(reportFile(), "an earlier report"));
    prompts.answer(Answer::No);
    report();
    EXPECT_EQ(readAll(reportFile()), QByteArray("an earlier report"));
    EXPECT_TRUE(clipboard.isEmpty());

    // REPORT.TXT cannot be written (a folder holds the name): nothing reaches the clipboard.
    QFile::remove(reportFile());
    ASSERT_TRUE(QDir().mkpath(reportFile() + "/x"));
    prompts.clear();
    prompts.answer(Answer::Yes);
    report();
    EXPECT_EQ(prompts.texts(), (QStringList{kCopyQuestion, "Not Copied to clipboard"}));
    EXPECT_EQ(prompts.messages()[1].title, "Problem");
    EXPECT_TRUE(clipboard.isEmpty());
}

TEST_F(SurveyReport, TheReportOpensInAMaximisedPreview) {
    ModalWatchdog watchdog;
    bool maximised = false;
    QString title;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
        if (!preview) return;
        poll.stop();
        maximised = preview->windowState().testFlag(Qt::WindowMaximized);
        title = preview->windowTitle();
        preview->reject();
    });
    poll.start();
    SurveyScreenHooks s = services();
    g.dataLocation = db.dataPath();
    s.showReport = surveyScreenHooks(ctx, nullptr).showReport;  // the real preview
    // Starts the report from another folder, so the check on the current path passes only if the
    // run itself goes back to the data folder.
    QDir::setCurrent(db.tempPath());
    printSurveyReport(ctx, kThis, s, nullptr);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(title, "SURVEY");
    // currentPath uses forward slashes and has no trailing separator, so both are adapted to match
    // dataPath.
    EXPECT_EQ(QDir::toNativeSeparators(QDir::currentPath()) + QDir::separator(), db.dataPath())
        << "the data folder is current again";
    EXPECT_EQ(prompts.texts(), QStringList{kCopyQuestion});
}

// The copy, the layout and the text each show their progress with Cancel, and Cancel ends the
// report where it is: nothing more is shown or asked, and REPORT.TXT is left as it was.
TEST_F(SurveyReport, CancelEndsTheReportWhereItIs) {
    struct Case {
        const char* name;
        int cancelAt;    // the progress report at which Cancel is pressed
        QString step;    // the step it is pressed in
        bool previewed;  // the preview opened
        QStringList asked;
        bool earlierKept;  // REPORT.TXT as it was (a copy erases it first, as ever)
    };
    // The copy reports twice (its start and end), laying out twice, the text twice or more.
    for (const Case& c :
         {Case{"copying", 1, "Reading the inspections", false, {}, true},
          Case{"laying out", 3, "Laying out the report", false, {}, true},
          Case{"writing the text", 5, "Writing the report's text", true, {kCopyQuestion}, false}}) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        // Written afresh for each case, because the case cancelled while writing the text erases
        // it.
        ASSERT_TRUE(writeAll(reportFile(), "an earlier report"));
        prompts.answer(Answer::Yes);  // copy the text
        prompts.cancelProgressAt(c.cancelAt);
        ModalWatchdog watchdog;
        bool previewed = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The timer keeps running after a hit and is stopped once the report returns; in the
            // first two cases it should find no preview.
            if (auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget())) {
                previewed = true;
                preview->reject();
            }
        });
        poll.start();
        SurveyScreenHooks s = services();
        g.dataLocation = db.dataPath();
        s.showReport = surveyScreenHooks(ctx, nullptr).showReport;  // the real preview
        printSurveyReport(ctx, kThis, s, nullptr);
        poll.stop();
        EXPECT_EQ(previewed, c.previewed);
        EXPECT_EQ(prompts.texts(), c.asked);
        // Guards the index on the next line: cancelAt counts from 1, the list from 0.
        ASSERT_GE(int(prompts.progressShown().size()), c.cancelAt);
        EXPECT_EQ(prompts.progressShown()[size_t(c.cancelAt - 1)].text, c.step);
        // Each case cancels at the first report of its step, and the earlier steps gave two each:
        // reports 1, 3 and 5 mean 1, 2 and 3 progress displays ended, the cancelled one included.
        EXPECT_EQ(prompts.progressEnds(), (c.cancelAt + 1) / 2);
        if (c.earlierKept) {
            EXPECT_EQ(readAll(reportFile()), QByteArray("an earlier report"));
        } else {
            EXPECT_FALSE(QFile::exists(reportFile())) << "no half-written REPORT.TXT";
        }
        // The wildcard also finds a leftover file whose name merely begins with REPORT.TXT; the
        // one file allowed is the earlier report.
        EXPECT_EQ(QDir(g.tempDir).entryList({"REPORT.TXT*"}, QDir::Files).size(), c.earlierKept ? 1 : 0);
        EXPECT_TRUE(clipboard.isEmpty());
    }

    // Not cancelled, every step runs to its end and the text is copied.
    prompts.clear();
    prompts.answer(Answer::Yes);
    report();
    EXPECT_EQ(prompts.texts(), (QStringList{kCopyQuestion, "Copied to clipboard"}));
    QStringList steps;
    // Folds repeated reports of one step into a single entry, since the text may report more than
    // twice.
    for (const ProgressShown& p : prompts.progressShown())
        if (steps.isEmpty() || steps.back() != p.text) steps << p.text;
    EXPECT_EQ(steps, (QStringList{"Reading the inspections", "Writing the report's text"}))
        << "the test's own preview lays out without the prompts";
    // The copying step counts the survey's four live inspections, without the deleted one.
    EXPECT_EQ(prompts.progressShown().front().total, 4);
}

}  // namespace
