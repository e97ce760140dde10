#pragma once
// The wiring of the surveys screen's operations: which procedure each of its buttons runs. The
// screen itself (surveys/ui/SurveysForm.h) is handed them and knows none of the forms below it.

#include "shell/FormContext.h"
#include "surveys/SurveyActions.h"

class QWidget;

namespace tarven {

// The real operations: re-open, packaging and receiving, scan import, close-out, what's left, the
// survey report, the site's situations, and the administrator gate with the installation's
// day-code table (read from ctx.globals.whereAmI).
SurveyActions standardSurveyActions(FormContext& ctx);

// SURVEYS with the real operations, modal (the main menu's "Surveys and Inspections").
void openSurveys(FormContext& ctx, QWidget* parent);

}  // namespace tarven
