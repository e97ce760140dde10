/*
 * Fills the shared details form from an existing survey record and writes the edited order number,
 * comments and technician back. The opener finds the survey by code and builds the form on a copy
 * of its row; save() then hands the code, not the row, to saveSurveyEdit, so the record is looked
 * for afresh at that moment.
 */
#include "surveys/ui/EditSurveyForm.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "shell/FieldText.h"
#include "shell/OpenForms.h"
#include "shell/ui/FormBlocks.h"
#include "surveys/SurveyActions.h"

#include <QLineEdit>

namespace tarven {

// This class has its own code_, the survey's code as a string, which hides the base class's
// private box of the same name. The box is reached through codeBox().
EditSurveyForm::EditSurveyForm(FormContext& ctx, const Row& survey, SurveyPickers pickers, QWidget* parent)
    : SurveyDetailsForm(ctx, QStringLiteral("EDITSURVEY"), QStringLiteral("Edit Survey"), std::move(pickers),
                        false, parent),
      code_(survey.text(QStringLiteral("CODE"))) {
    choice_.contract = survey.text(QStringLiteral("CONTRACT"));
    choice_.location = survey.text(QStringLiteral("LOCATION"));
    choice_.technician = survey.text(QStringLiteral("TECHNICIAN"));
    // The customer is derived from the contract's code, so choice_.contract must be set first.
    choice_.customer = getCustCodeByContract(ctx_.store, choice_.contract);
    codeBox()->setText(code_);
    customerBox()->setText(trimBlanks(getCustNameByContract(ctx_.store, choice_.contract)));
    contractBox()->setText(trimBlanks(getContractByCode(ctx_.store, choice_.contract)));
    siteBox()->setText(trimBlanks(getSiteNameByLocation(ctx_.store, choice_.location)));
    poNumberBox()->setValue(survey.text(QStringLiteral("PONUMBER")));
    commentsBox()->setValue(survey.text(QStringLiteral("COMMENTS")));
    technicianBox()->setText(trimBlanks(getTechNameByCode(ctx_.store, choice_.technician)));
    poNumberBox()->setFocus(Qt::OtherFocusReason);
}

bool EditSurveyForm::save() {
    PromptsParent promptsParent(ctx_.prompts, this);
    // No pick is started here as in the adding form, because this form has no pick buttons for
    // these three values.
    if (const MissingChoice missing = missingChoice(choice_); missing != MissingChoice::None) {
        ctx_.prompts.problem(editSurveyMissingText(missing));
        return false;
    }
    const SaveOutcome out =
        saveSurveyEdit(ctx_, code_, choice_, poNumberBox()->value(), commentsBox()->value());
    // The survey vanished while the form was open, so nothing is left to save to and the form
    // closes as not saved. Other failures keep it open with the typed text.
    if (out.kind == SaveOutcome::Kind::RecordGone) {
        reject();
        return false;
    }
    if (!out.saved()) return false;
    saved_ = true;
    ctx_.openForms.refresh(QString::fromLatin1(kSurveysFormName), out.recno);
    accept();
    return true;
}

bool openEditSurvey(FormContext& ctx, const QString& surveyCode, QWidget* parent) {
    return openEditSurvey(ctx, surveyCode, standardSurveyPickers(), parent);
}

bool openEditSurvey(FormContext& ctx, const QString& surveyCode, const SurveyPickers& pickers,
                    QWidget* parent) {
    const std::optional<Row> survey = findSurvey(ctx.store.table(tables::kSurveys.name), surveyCode);
    // An unknown code returns false before a form is built, the same answer as a form closed
    // without saving.
    if (!survey) return false;
    EditSurveyForm form(ctx, *survey, pickers, parent);
    PromptsParent promptsParent(ctx.prompts, &form);
    form.exec();
    return form.wasSaved();
}

}  // namespace tarven
