#pragma once
// The operations that the buttons of the surveys screen (SURVEYS, surveys/ui/SurveysForm.h) start,
// as seams: the screen calls each through a std::function, so that it works and can be tested
// before every operation exists, and tests can stand in for any of them.
//
// Every operation
//   - runs modally over `parent` (the screen) and returns when it is done;
//   - is handed the screen's context: `store` is the data folder's database, `workStore` the
//     work store of TEMPDIR whose TMPINSP holds the highlighted survey's inspection records
//     (all fields, by position), and `openForms` has the screen registered as "SURVEYS";
//   - works on the survey it is handed by its code (8 characters, as stored), the survey the
//     screen has highlighted;
//   - shows its own messages through ctx.prompts.
// When it returns, the screen refreshes its survey grid, gives it the focus and runs its
// row-change processing: TMPINSP is filled afresh from TARINSP and the buttons follow the
// survey's status. An operation that must move the highlight (a receive highlights the survey
// received, or the open survey that stopped it) does so with
//     ctx.openForms.refresh(kSurveysFormName, recnoOfTheSurvey)
// which highlights that TARSURV record and runs the row-change processing at once.
//
// The program sets every operation (app/SurveyOperations.h). One left empty, as a test may leave
// those it does not drive, says its screen is not available and changes nothing.

#include "platform/TableStore.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tarven {

struct FormContext;
class ReportLayout;

// The forms and services the surveys procedures borrow from the screen that runs them, so that the
// procedures themselves stay free of widgets. The screen fills every member; a member left
// empty does nothing (no form opens, nothing is chosen, nothing is shown).
struct SurveyScreenHooks {
    // EDITSURVEY, modal, on the survey of that code; true when it was saved. Packaging on a
    // technician's workstation and printing the report open it for a survey without a technician.
    std::function<bool(const QString& surveyCode)> editSurvey;
    // Refreshes the survey grid with the survey of that code highlighted and gives it the focus
    // (the screen's row-change processing). The receive calls it for the open survey that stops
    // it, for the first survey before its question on a technician's workstation, and for the
    // received survey at the end.
    std::function<void(const QString& surveyCode)> showSurvey;
    // RECEIVEPICK over the candidate list TMPSURV of `workCtx.store`: the code chosen, nullopt
    // after Quit.
    std::function<std::optional<QString>(FormContext& workCtx, bool officeMode)> pickReceivedSurvey;
    // The maximised print preview of a report.
    std::function<void(ReportLayout& layout)> showReport;
    // Puts a text on the system clipboard.
    std::function<void(const QString& text)> toClipboard;
};

// The screen's name in OpenForms.
inline constexpr char kSurveysFormName[] = "SURVEYS";

struct SurveyActions {
    using SurveyOperation = std::function<void(FormContext& ctx, const QString& survey, QWidget* parent)>;

    // "Import Scans from Barcode Reader" (offered for an open survey only).
    // Filled by importScans (surveys/ScanImport.h).
    SurveyOperation importScans;
    // "Close-Out Survey" (open survey). Filled by closeOutSurvey (surveys/CloseOut.h); it compares
    // with TMPINSP of ctx.workStore.
    SurveyOperation closeOut;
    // "Re-Open Survey" (closed survey): sets the status blank at once, no question.
    // Filled by reopenSurvey (surveys/SurveyRules.h).
    SurveyOperation reopen;
    // "What's Left?". Filled by whatsLeft (surveys/CloseOut.h) with the screen's hooks.
    SurveyOperation whatsLeft;
    // "Print Report". Filled by printSurveyReport (surveys/SurveyReport.h) with the screen's hooks;
    // a survey without a technician opens the hooks' editSurvey first.
    SurveyOperation printReport;
    // "Package Survey For Technician" / "Package Survey For Office". Filled by packageSurvey
    // (surveys/SurveyPackages.h).
    SurveyOperation package;
    // "Receive a Survey" (no survey needed). Filled by receivePackage (surveys/SurveyPackages.h),
    // which highlights surveys through the screen as it goes.
    std::function<void(FormContext& ctx, QWidget* parent)> receive;
    // "Site Specific Situations...": SPECIFICSITUATIONS for the survey's site, given as its live
    // TARLOC record, after the screen has filled TMPSITE of ctx.workStore with the site's own
    // situations. Filled by openSiteSituations (reference/ui/SituationForms.h).
    std::function<void(FormContext& ctx, const Row& site, QWidget* parent)> siteSituations;
    // The administrator gate before "Delete Survey" and "Delete Inspection Details": true when
    // today's code was entered. Filled by runAdminGate (shell/ui/AdminGateForm.h) with the
    // installation's day-code table.
    std::function<bool(QWidget* parent)> adminGate;
};

}  // namespace tarven
