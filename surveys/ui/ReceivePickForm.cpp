/*
 * Shows the received survey candidates in a pick list and returns the code of the chosen one. The
 * static description sets up the generic list, and the constructor then adapts the finished form
 * by changing its button and adding detail boxes that follow the highlighted row.
 */
#include "surveys/ui/ReceivePickForm.h"

#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "shell/DateProcs.h"
#include "shell/FieldText.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/ShortcutPopup.h"
#include "surveys/PackageReader.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarven {

// Static because its result is needed as an argument for the base class, before this object
// exists.
PickListSpec ReceivePickForm::desc(bool officeMode) {
    PickListSpec s;
    s.formName = officeMode ? QStringLiteral("PICKREMOTESURVEY") : QStringLiteral("PICKNEWSURVEY");
    s.caption = officeMode ? QStringLiteral("Pick Remote Survey to Receive")
                           : QStringLiteral("Pick New Survey to Receive");
    s.table = tables::kSurveyCandidates.name;
    s.displayTag = tables::kSurveyCandidates.tag;
    // Columns take either a field name or a function. The start column uses a function, since it
    // joins two fields, the date and the time, with a space.
    s.columns = {
        {QStringLiteral("Started"),
         {},
         [](const Row& r) {
             return dtoc(r.date(QStringLiteral("STARTDT"))) + QLatin1Char(' ') +
                    r.text(QStringLiteral("STARTTM"));
         }},
        {QStringLiteral("Customer"), QStringLiteral("CUSTDESC")},
        {QStringLiteral("Site/Property/Premises"), QStringLiteral("LOCDESC")},
        {QStringLiteral("P.O. Number"), QStringLiteral("PONUMBER")},
    };
    // The caller always passes "" and the list starts on its first row.
    s.opening = [](const Table&, const QString&) {
        // nullopt names no record to start on, which leaves the highlight on the first row in tag
        // order.
        return PickOpening{tables::kSurveyCandidates.tag, std::nullopt};
    };
    return s;
}

ReceivePickForm::ReceivePickForm(FormContext& workCtx, bool officeMode, QWidget* parent)
    : PickListForm(workCtx, desc(officeMode), QString(), parent) {
    // No choosing by double-click.
    disconnect(&grid(), &RecordGrid::chosen, this, nullptr);
    selectButton()->setText(QStringLiteral("Select &Survey"));
    selectButton()->setAccessibleName(QStringLiteral("Select Survey"));

    // The address and contact are disabled, so they cannot take the focus. The comments are only
    // read-only, so long text can still be scrolled and copied.
    address_ = new MemoBox(QStringLiteral("LOCADDR"), this);
    address_->setEnabled(false);
    contact_ = new QLineEdit(this);
    contact_->setObjectName(QStringLiteral("LOCCONT"));
    contact_->setEnabled(false);
    attachShortcutPopup(contact_);
    comments_ = new MemoBox(QStringLiteral("COMMENTS"), this);
    comments_->setReadOnly(true);

    auto* boxes = new QFormLayout;
    addLabelledRow(boxes, QStringLiteral("Full Address"), address_);
    addLabelledRow(boxes, QStringLiteral("Contact"), contact_);
    addLabelledRow(boxes, QStringLiteral("Comments / Notes"), comments_);
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout())) outer->insertLayout(1, boxes);
    resize(fittingWidth(grid(), 640), 520);

    // The base class has already filled the grid before this connection exists, so showRow() is
    // called once by hand for the row highlighted at the start.
    connect(&grid(), &RecordGrid::highlightChanged, this, [this] { showRow(); });
    showRow();
}

// An empty list has no highlighted row, and all three boxes are then cleared.
void ReceivePickForm::showRow() {
    const std::optional<Row> r = grid().highlighted();
    address_->setValue(r ? r->text(QStringLiteral("LOCADDR")) : QString());
    contact_->setText(r ? withoutTrailingBlanks(r->text(QStringLiteral("LOCCONT"))) : QString());
    comments_->setValue(r ? r->text(QStringLiteral("COMMENTS")) : QString());
}

// The form's chosen() counts only after an accepted close. Leaving by Quit gives nullopt even
// though a row was highlighted.
std::optional<QString> pickReceivedSurvey(FormContext& workCtx, bool officeMode, QWidget* parent) {
    ReceivePickForm form(workCtx, officeMode, parent);
    PromptsParent pp(workCtx.prompts, &form);
    form.exec();
    return form.result() == QDialog::Accepted ? form.chosen() : std::nullopt;
}

}  // namespace tarven
