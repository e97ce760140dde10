#pragma once
// SURVEYS ("Surveys and Inspections"): the screen on which all survey work is done, in office
// mode and on a technician's workstation alike. It lists every survey in code order, shows the
// inspections of the highlighted survey (the work table TMPINSP, newest first) with the comments
// of the highlighted inspection, and carries the buttons of every survey operation.

class QWidget;

namespace tarven {

struct FormContext;

// Opens SURVEYS modally over `parent` and returns when it closes. The main menu has prepared
// TMPINSP (empty) in the work store of TEMPDIR just before; the screen opens the work store
// itself unless the context already has it open (ctx.workStore).
void openSurveys(FormContext& ctx, QWidget* parent);

}  // namespace tarven
