#pragma once
// EDITSURVEY ("Edit Survey"): changes an existing survey's purchase-order number, comments and
// technician. Customer, contract and site are shown by name and cannot change once a survey
// exists; the code, start, status and scan text are never touched. Usable on open and closed
// surveys in both modes. Opened by "Edit Survey" on the surveys screen, and by the survey report
// and (on a technician's workstation) packaging when the survey has no technician.

#include "surveys/ui/AddSurveyForm.h"

namespace tarven {

class EditSurveyForm : public SurveyDetailsForm {
    Q_OBJECT
public:
    // `survey` is the TARSURV record edited. The focus starts in "P.Order No.".
    EditSurveyForm(FormContext& ctx, const Row& survey, SurveyPickers pickers, QWidget* parent);

    bool wasSaved() const { return saved_; }

public slots:
    // The tests in order (the contract's customer as looked up at opening, the contract, the
    // site; the form stays open after each); otherwise the survey is found again by its code,
    // its fields rewritten, the surveys screen refreshed on it, and the form closed. The comments
    // may be saved empty.
    bool save() override;

private:
    QString code_;
    bool saved_ = false;
};

// Opens EDITSURVEY modally on the live survey with that code; returns whether it was saved.
// A code that no live survey has opens nothing.
bool openEditSurvey(FormContext& ctx, const QString& surveyCode, QWidget* parent);
bool openEditSurvey(FormContext& ctx, const QString& surveyCode, const SurveyPickers& pickers,
                    QWidget* parent);

}  // namespace tarven
