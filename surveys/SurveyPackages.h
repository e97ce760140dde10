#pragma once
// The surveys screen's "Package Survey For Technician/Office" and "Receive a Survey" buttons.
//
// packageSurvey turns one survey into a survey package and delivers it to the export folder
// (SENDSURVEYDIR): in office mode an office package "OFFICE" + code + ".ZIP" (the survey, the
// nearest earlier survey at its site, their inspections, the site's contract, customer and site
// and the reference tables), on a technician's workstation a technician's package "REMOTE" +
// code + ".ZIP" (the closed survey and its inspections). It reads the database and changes
// nothing in it.
//
// receivePackage lets the user pick one package from the import folder (NEWSURVEYDIR) and merges
// it: on a technician's workstation an office package, in office mode a technician's package.
// Every package table is read with the hostile-input DBF reader and checked against this
// database's layouts before anything is written; the merge then runs as one transaction (on a
// technician's workstation under exclusive use of the database), so a damaged or foreign package,
// or a failure midway, leaves the database exactly as it was.
//
// What each side keeps of the exchange (ExchangeState, beside the database): an office package
// delivered keeps the surveys it carried as sent; a technician's package delivered takes its
// survey off the workstation's unsent list; a technician's package received keeps the survey's
// inspections as received. Packaging replaces a link at the staging folder, at its members and at
// the package's name in the export folder; it never writes where a link points.
//
// Both show every message through ctx.prompts and set the current folder back to the data
// folder (DATALOCATION) after each zip step.

#include "surveys/SurveyActions.h"

#include <QString>

class QWidget;

namespace tarven {

struct FormContext;

// "Package Survey ...": packages the survey `surveyCode` (the highlighted survey; CODE as stored,
// 8 digits). Office mode (ctx.globals.hqMode) makes an office package, a technician's
// workstation a technician's package. Returns true when the package was delivered to the export
// folder.
bool packageSurvey(FormContext& ctx, const QString& surveyCode, QWidget* parent,
                   const SurveyScreenHooks& hooks = {});

// "Receive a Survey": receives one package from the import folder. Uses ctx.workStore for the
// candidate list TMPSURV when the caller has the work store open, else opens the work store of
// TEMPDIR itself. Sets ctx.globals.survey to the chosen code ("" after Quit in the pick list).
// In office mode, a survey received before whose inspections this package would drop is merged
// only after the question (Yes keeps both packages' work). Nothing of a package stays in TEMPDIR
// afterwards, whatever the outcome. Returns true when a package was merged.
bool receivePackage(FormContext& ctx, QWidget* parent, const SurveyScreenHooks& hooks = {});

}  // namespace tarven
