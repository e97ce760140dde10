/*
 * Runs one survey from its record to a preview and, if the user agrees, to the clipboard.
 * printSurveyReport finds the survey, insists on a technician, has makeReportTable copy the
 * inspections into the work store and builds one layout from that copy. The same layout serves the
 * preview first and the text file afterwards, and the text is read back from that file for the
 * clipboard. Cancel can end the run during the copy, the preview's layout or the writing of the
 * text, each time without a further message.
 */
#include "surveys/SurveyReport.h"

#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "reports/ReportRunner.h"
#include "reports/SurveyLayouts.h"
#include "shell/FieldText.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "surveys/SurveyRules.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace tarven {

namespace {

// A field holding nothing but blanks counts as no technician.
bool hasTechnician(const Row& survey) {
    return !trimBlanks(survey.text(QStringLiteral("TECHNICIAN"))).isEmpty();
}

}  // namespace

QString reportTextFileName() { return QStringLiteral("REPORT.TXT"); }

// Only a closed survey in office mode gives false. A closed survey on a workstation gives false ||
// true, so it is still a draft.
bool reportIsDraft(const Row& survey, bool hqMode) { return !surveyClosed(survey) || !hqMode; }

std::optional<Table> makeReportTable(TableStore& work, const TableStore& data, const QString& surveyCode,
                                     const std::function<bool(qint64 done, qint64 total)>& progress) {
    const Table inspections = data.table(tables::kInspections.name);
    Table t = work.copyStructure(
        inspections, tables::kInspectionReport.name, {},
        {TagDef{tables::kInspectionReport.tag, {QStringLiteral("EVENTDT"), QStringLiteral("EVENTTM")}}});
    // A blank code gives the empty table without calling progress. As a key prefix it could pick
    // up records whose SURVEY is blank.
    if (trimBlanks(surveyCode).isEmpty()) return t;
    Transaction tx(work);
    ScanOptions o;
    o.tag = tables::kInspections.bySurvey;
    o.from = inspections.makeKey(tables::kInspections.bySurvey, {surveyCode});
    // The key holds SURVEY alone while the tag continues with date and time, so the prefix match
    // takes in the survey's whole run of records and stops at the next survey.
    o.whilePrefix = true;
    // The extra counting pass is made only when there is a progress callback to use the total.
    const qint64 total = progress ? inspections.count(o) : 0;
    qint64 done = 0;
    // Reporting 0 of total first lets the caller cancel before any record is copied.
    bool going = !progress || progress(0, total);
    if (going)
        inspections.scan(o, [&](const Row& r) {
            t.append(r.values);  // all fields, by position
            // With 2500 records the callback runs at 1024 and 2048; the closing call after the
            // commit reports 2500.
            if (progress && ++done % 1024 == 0) going = progress(done, total);
            return going;
        });
    if (!going) return std::nullopt;  // the transaction goes back: the table stays empty
    tx.commit();
    // The answer to this last call is ignored, because the rows are already committed.
    if (progress) progress(total, total);
    return t;
}

void printSurveyReport(FormContext& ctx, const QString& surveyCode, const SurveyScreenHooks& screen,
                       QWidget* parent) {
    PromptsParent promptsParent(ctx.prompts, parent);
    Prompts& prompts = ctx.prompts;
    const Table surveys = ctx.store.table(tables::kSurveys.name);
    std::optional<Row> survey = findSurvey(surveys, surveyCode);
    if (!survey) return;
    const QString code = survey->text(QStringLiteral("CODE"));  // SURVEYCODE

    if (!hasTechnician(*survey)) {
        prompts.message(QStringLiteral("You need to specify a technician in order to print a survey"),
                        QStringLiteral("Specify a Technician"));
        // The edit may change or remove the survey, so the record is read again. The draft test
        // below then also sees the row as it stands after the edit.
        if (screen.editSurvey) screen.editSurvey(code);
        survey = findSurvey(surveys, code);
        if (!survey || !hasTechnician(*survey)) return;
    }

    // Stays empty when the caller has a work store open. Declared outside the try and ahead of
    // report, it outlives the layout, which is still in use for the preview and the text.
    std::optional<TableStore> own;
    std::unique_ptr<SurveyListLayout> report;
    try {
        TableStore* work = ctx.workStore;
        if (!work) work = &own.emplace(TableStore::openWorkStore(ctx.globals.tempDir));
        std::optional<Table> tmpinsp2;
        {
            // The inner block ends the progress display before any of the messages below is shown.
            ProgressSteps steps(prompts, ProgressSteps::Cancel::Offered);
            tmpinsp2 = makeReportTable(*work, ctx.store, code, [&steps](qint64 done, qint64 total) {
                return steps.step(QStringLiteral("Reading the inspections"), done, total);
            });
        }
        if (!tmpinsp2) return;  // cancelled
        if (tmpinsp2->count() == 0) {
            prompts.message(QStringLiteral("No Inspection details to Report"),
                            QStringLiteral("Nothing To Report"));
            return;
        }
        report = surveyReport(ctx.store, *tmpinsp2, code, ctx.globals.hqMode);
    } catch (const StoreError& e) {
        prompts.problem(e.message());
        return;
    }
    if (reportIsDraft(*survey, ctx.globals.hqMode))
        prompts.message(QStringLiteral("This Will Be a DRAFT Only version"), QStringLiteral("Draft"));

    if (screen.showReport) screen.showReport(*report);
    if (report->cancelled()) return;  // Cancel while the pages were laid out

    const QString crlf = QString::fromLatin1(Globals::crlf);
    if (!prompts.yesNo(QStringLiteral("Do you want to copy the text from the report onto Clipboard?") + crlf +
                           crlf + QStringLiteral("(for Pasting into another Application)"),
                       QStringLiteral("Copy Text?"), Icon::Question))
        return;
    // No separator is added here, so tempDir has to end with one.
    const QString path = ctx.globals.tempDir + reportTextFileName();
    // A link there is removed, not written through.
    if (const QFileInfo there(path); there.exists() || there.isSymLink()) QFile::remove(path);
    const Globals& g = ctx.globals;
    ReportRunner runner(g);
    runner.showProgress(prompts);
    // Only a file written now counts: one left from before (that could not be erased) is not this report.
    bool copied = runner.writeText(*report, path) && QFileInfo(path).isFile();
    // Tested before copied, so that a cancelled write is not reported as a problem.
    if (runner.cancelled()) return;
    QString text;
    if (copied) {
        QFile file(path);
        copied = file.open(QIODevice::ReadOnly);
        if (copied) text = QString::fromUtf8(file.readAll());
    }
    if (!copied) {
        prompts.message(QStringLiteral("Not Copied to clipboard"), QStringLiteral("Problem"));
        return;
    }
    if (screen.toClipboard) screen.toClipboard(text);
    prompts.message(QStringLiteral("Copied to clipboard"), QStringLiteral("Done"));
}

}  // namespace tarven
