#pragma once
// "Print Report": the survey report through the SURVEY layout, oldest inspection first, in the
// maximised preview; on request the same report as plain text in TEMPDIR + "REPORT.TXT" and on
// the clipboard. A report is final only for a closed survey printed in office mode; otherwise
// the user is told it is a draft, and the layout marks it so. A survey must name its technician
// before it is reported. The report changes nothing in the database.

#include "platform/TableStore.h"
#include "surveys/SurveyActions.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tarven {

struct FormContext;
class ReportLayout;

// "REPORT.TXT", in TEMPDIR.
QString reportTextFileName();

// The draft condition: the survey is open (status blank), or office mode is off.
bool reportIsDraft(const Row& survey, bool hqMode);

// Makes TMPINSP2 afresh in `work` (the fields of TARINSP, tag TMPINSP2 on EVENTDT + EVENTTM)
// holding a copy of every live TARINSP record of the survey, all fields. Returns it; none when
// `progress` (called with the records copied of those to copy) answered false: the table is
// then left empty.
std::optional<Table> makeReportTable(TableStore& work, const TableStore& data, const QString& surveyCode,
                                     const std::function<bool(qint64 done, qint64 total)>& progress = {});

// The operation for the surveys screen, on the live survey `survey` (8 characters):
//  1. no technician: "You need to specify a technician in order to print a survey" ("Specify a
//     Technician"), then EDITSURVEY on the survey; still none afterwards: the report ends;
//  2. TMPINSP2 (makeReportTable); empty: "No Inspection details to Report" ("Nothing To Report");
//     a copy, a layout or a text that takes more than a second shows its progress with Cancel,
//     and Cancel ends the report there;
//  3. the draft condition: "This Will Be a DRAFT Only version" ("Draft");
//  4. SURVEY in the screen's preview;
//  5. "Do you want to copy the text from the report onto Clipboard?" CR LF CR LF "(for Pasting
//     into another Application)" (Yes/No, "Copy Text?"); Yes: REPORT.TXT is erased and written
//     afresh from the layout, then its text goes on the clipboard with "Copied to clipboard"
//     ("Done"), or "Not Copied to clipboard" ("Problem") when it was not written.
// EDITSURVEY, the preview and the clipboard are the screen's (`screen`).
void printSurveyReport(FormContext& ctx, const QString& survey, const SurveyScreenHooks& screen,
                       QWidget* parent);

}  // namespace tarven
