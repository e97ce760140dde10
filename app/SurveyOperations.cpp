/*
 * Fills the table of callbacks behind the surveys screen's buttons and opens the screen with it.
 * Several callbacks take the form context when they are called and build their screen hooks from
 * it and the parent widget; the administrator gate is instead tied to one context's globals and
 * prompts when the table is made.
 */
#include "app/SurveyOperations.h"

#include "platform/Prompts.h"
#include "reference/ui/SituationForms.h"
#include "shell/Globals.h"
#include "shell/InstallSettings.h"
#include "shell/ui/AdminGateForm.h"
#include "surveys/CloseOut.h"
#include "surveys/ScanImport.h"
#include "surveys/SurveyPackages.h"
#include "surveys/SurveyReport.h"
#include "surveys/SurveyRules.h"
#include "surveys/ui/SurveysForm.h"

namespace tarven {

SurveyActions standardSurveyActions(FormContext& ctx) {
    SurveyActions a;
    a.package = [](FormContext& c, const QString& survey, QWidget* parent) {
        packageSurvey(c, survey, parent, surveyScreenHooks(c, parent));
    };
    a.receive = [](FormContext& c, QWidget* parent) {
        receivePackage(c, parent, surveyScreenHooks(c, parent));
    };
    a.reopen = [](FormContext& c, const QString& survey, QWidget*) { reopenSurvey(c, survey); };
    a.importScans = importScans;
    a.closeOut = closeOutSurvey;
    a.whatsLeft = [](FormContext& c, const QString& survey, QWidget* parent) {
        whatsLeft(c, survey, surveyScreenHooks(c, parent), parent);
    };
    a.printReport = [](FormContext& c, const QString& survey, QWidget* parent) {
        printSurveyReport(c, survey, surveyScreenHooks(c, parent), parent);
    };
    a.siteSituations = [](FormContext& c, const Row& site, QWidget* parent) {
        openSiteSituations(c, site, parent);
    };
    // The gate is called with just a parent widget, so it holds references to these two objects;
    // both must outlive the returned actions.
    Globals& g = ctx.globals;
    Prompts& prompts = ctx.prompts;
    a.adminGate = [&g, &prompts](QWidget* parent) {
        // The settings are read at each call, so the gate follows whereAmI as it stands then.
        return runAdminGate(readInstallSettings(g.whereAmI).dayCodeTable, prompts, parent);
    };
    return a;
}

void openSurveys(FormContext& ctx, QWidget* parent) {
    openSurveysWith(ctx, standardSurveyActions(ctx), parent);
}

}  // namespace tarven
