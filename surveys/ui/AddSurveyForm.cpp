/*
 * Runs the survey details form and its adding variant, which collects a customer, contract, site
 * and technician through pick lists and then stores a new survey. The shared base class builds the
 * boxes and handles the technician pick, while each derived form supplies its own save(). Codes
 * live in choice_ and the boxes show only the names looked up from them, so a pick has to update
 * both. In the adding form the picks call one another in the order customer, contract, site, and a
 * pick that yields nothing rejects the dialog. A successful save keeps the new record number,
 * refreshes the surveys screen and accepts the dialog.
 */
#include "surveys/ui/AddSurveyForm.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "reference/ui/ReferencePickLists.h"
#include "registers/ui/RegisterPickLists.h"
#include "shell/FieldText.h"
#include "shell/OpenForms.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/SpellCheck.h"
#include "surveys/SurveyActions.h"

#include <QDateTime>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace tarven {

namespace {

const int kPoNumberWidth = 30;

// An answer of blanks counts as no choice, just like nullopt: "C01  " is chosen, "   " is not. The
// accepted code itself is stored untrimmed.
bool chosen(const std::optional<QString>& answer) { return answer && !trimBlanks(*answer).isEmpty(); }

// A read-only box showing a name (the record behind a code).
QLineEdit* nameBox(const QString& name, QWidget* parent) {
    // Click focus lets the user select and copy a name with the mouse while Tab passes the box by.
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::ClickFocus);
    return box;
}

// The pick button beside a name: a magnifier picture with an accessible name.
QPushButton* pickButton(const QString& what, QWidget* parent) {
    // The button has no caption, so the accessible name and tooltip are what tell the pick buttons
    // apart. An icon theme without "edit-find" yields a null icon, and the style's standard
    // picture takes its place.
    QPushButton* b = makeButton(QString(), parent);
    QIcon icon = QIcon::fromTheme(QStringLiteral("edit-find"));
    if (icon.isNull()) icon = parent->style()->standardIcon(QStyle::SP_FileDialogContentsView);
    b->setIcon(icon);
    b->setAccessibleName(QStringLiteral("Pick ") + what);
    b->setToolTip(QStringLiteral("Pick ") + what);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

}  // namespace

// Each entry takes the codes that narrow its list, then the code currently held: contracts are
// listed for a customer, and locations for a contract.
SurveyPickers standardSurveyPickers() {
    SurveyPickers p;
    p.customer = [](FormContext& ctx, const QString& customer, QWidget* parent) {
        return tarven::pickCustomer(ctx, customer, parent);
    };
    p.contract = [](FormContext& ctx, const QString& customer, const QString& contract, QWidget* parent) {
        return tarven::pickContract(ctx, customer, contract, parent);
    };
    p.location = [](FormContext& ctx, const QString& contract, const QString& location, QWidget* parent) {
        return tarven::pickLocation(ctx, contract, location, parent);
    };
    p.technician = [](FormContext& ctx, const QString& technician, QWidget* parent) {
        return tarven::pickTechnician(ctx, technician, parent);
    };
    return p;
}

// ---- the shared form ----------------------------------------------------------------------------

SurveyDetailsForm::SurveyDetailsForm(FormContext& ctx, const QString& formName, const QString& caption,
                                     SurveyPickers pickers, bool withSitePicks, QWidget* parent)
    : QDialog(parent), ctx_(ctx), pickers_(std::move(pickers)) {
    setObjectName(formName);
    setWindowTitle(caption);
    setModal(true);

    code_ = nameBox(QStringLiteral("CODE"), this);
    customer_ = nameBox(QStringLiteral("CUSTOMER"), this);
    contract_ = nameBox(QStringLiteral("CONTRACT"), this);
    site_ = nameBox(QStringLiteral("LOCATION"), this);
    poNumber_ = new EntryBox(QStringLiteral("PONUMBER"), EntryKind::Text, kPoNumberWidth, this);
    comments_ = new MemoBox(QStringLiteral("COMMENTS"), this);
    technician_ = nameBox(QStringLiteral("TECHNICIAN"), this);
    // Without site picks these three pointers keep their nullptr initialisers, and addRow leaves
    // the button column of those rows empty.
    if (withSitePicks) {
        customerPick_ = pickButton(QStringLiteral("Customer"), this);
        contractPick_ = pickButton(QStringLiteral("Contract"), this);
        sitePick_ = pickButton(QStringLiteral("Site"), this);
    }
    technicianPick_ = pickButton(QStringLiteral("Technician"), this);
    spell_ = tarven::spellButton(comments_, spellCaptionComments(), this);

    auto* grid = new QGridLayout;
    int row = 0;
    // Places one label, box and optional button, then moves to the next row. The tall comments box
    // has its label and spell button at the top, where the other rows centre them.
    auto addRow = [&](const QString& label, QWidget* box, QWidget* button) {
        QLabel* l = labelFor(box, label, this);
        grid->addWidget(l, row, 0, (box == comments_ ? Qt::AlignTop : Qt::AlignVCenter) | Qt::AlignLeft);
        grid->addWidget(box, row, 1);
        if (button) grid->addWidget(button, row, 2, box == comments_ ? Qt::AlignTop : Qt::AlignVCenter);
        ++row;
    };
    addRow(QStringLiteral("Code"), code_, nullptr);
    addRow(QStringLiteral("Customer"), customer_, customerPick_);
    addRow(QStringLiteral("Contract"), contract_, contractPick_);
    addRow(QStringLiteral("Site / Property / Premises"), site_, sitePick_);
    addRow(QStringLiteral("P.Order No."), poNumber_, nullptr);
    addRow(QStringLiteral("Comments / Survey Details"), comments_, spell_);
    addRow(QStringLiteral("Technician"), technician_, technicianPick_);
    grid->setColumnStretch(1, 1);
    // Row 5 is the comments row (Code is 0, Customer 1, Contract 2, Site 3, P.Order No. 4), so it
    // takes the spare height. Inserting a row above it means changing this number.
    grid->setRowStretch(5, 1);

    save_ = makeButton(QStringLiteral("Save"), this);
    quit_ = new QuitButton(this);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid, 1);
    outer->addLayout(buttonRow({save_, quit_}));

    connect(technicianPick_, &QPushButton::clicked, this, &SurveyDetailsForm::pickTechnician);
    // save() is virtual, so the click reaches the override of the form that is actually open.
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    setTabOrder(poNumber_, comments_);
    resize(600, 400);
}

// Returns before touching anything when no technician was picked, so the code in choice_ and the
// name in the box stay in step.
void SurveyDetailsForm::pickTechnician() {
    const std::optional<QString> answer = pickers_.technician(ctx_, choice_.technician, this);
    if (!chosen(answer)) return;
    choice_.technician = *answer;
    technician_->setText(trimBlanks(getTechNameByCode(ctx_.store, choice_.technician)));
}

// ---- ADDSURVEY ----------------------------------------------------------------------------------

AddSurveyForm::AddSurveyForm(FormContext& ctx, SurveyPickers pickers, QWidget* parent)
    : SurveyDetailsForm(ctx, QStringLiteral("ADDSURVEY"), QStringLiteral("Add Survey"), std::move(pickers),
                        true, parent) {
    // Only a proposal for display: saveNewSurvey returns the code that counts, and save() then
    // shows that one.
    codeBox()->setText(proposedSurveyCode(ctx_.store.table(tables::kSurveys.name)));
    customerBox()->setText(QStringLiteral("(Select)"));
    connect(customerPickButton(), &QPushButton::clicked, this, &AddSurveyForm::pickCustomer);
    connect(contractPickButton(), &QPushButton::clicked, this, &AddSurveyForm::pickContract);
    connect(sitePickButton(), &QPushButton::clicked, this, &AddSurveyForm::pickSite);
    // A zero timer fires only once an event loop runs, so the first pick opens over the form after
    // exec() has started. Calling pickCustomer() directly here would let a cancel reject a dialog
    // that exec() then shows anyway.
    QTimer::singleShot(0, this, [this] { pickCustomer(); });
}

// Always returns false so that a pick can end with "return abandon()" and pass the closing up the
// chain. saved_ stays empty, which the opener reads as nothing stored.
bool AddSurveyForm::abandon() {
    reject();
    return false;
}

// The result is that of the last link, so true means customer, contract and site were all picked
// in this run. A customer picked again later also leads through the contract and site once more,
// which replaces the codes that belonged to the former customer.
bool AddSurveyForm::pickCustomer() {
    const std::optional<QString> answer = pickers_.customer(ctx_, choice_.customer, this);
    if (!chosen(answer)) return abandon();
    choice_.customer = *answer;
    customerBox()->setText(trimBlanks(getCustNameByCode(ctx_.store, choice_.customer)));
    return pickContract();
}

bool AddSurveyForm::pickContract() {
    // The contract list needs a customer to narrow it. pickCustomer() comes back here by itself
    // after a choice.
    if (trimBlanks(choice_.customer).isEmpty()) return pickCustomer();
    const std::optional<QString> answer = pickers_.contract(ctx_, choice_.customer, choice_.contract, this);
    if (!chosen(answer)) return abandon();
    choice_.contract = *answer;
    contractBox()->setText(trimBlanks(getContractByCode(ctx_.store, choice_.contract)));
    return pickSite();
}

// Ends the chain. The comments are overwritten on each site pick, including text already typed,
// because they are taken from the site just chosen.
bool AddSurveyForm::pickSite() {
    const std::optional<QString> answer = pickers_.location(ctx_, choice_.contract, choice_.location, this);
    if (!chosen(answer)) return abandon();
    choice_.location = *answer;
    siteBox()->setText(trimBlanks(getSiteNameByLocation(ctx_.store, choice_.location)));
    commentsBox()->setValue(getSiteCommentsByLocation(ctx_.store, choice_.location));
    poNumberBox()->setFocus(Qt::OtherFocusReason);
    return true;
}

bool AddSurveyForm::save() {
    // While this object lives, prompts belong to this form, so messages appear over it.
    PromptsParent promptsParent(ctx_.prompts, this);
    // Each missing choice restarts the chain at that link: a missing contract asks for the
    // contract and then the site. The save does not resume afterwards, so the user presses Save
    // again once the picks are complete. A missing technician is not tested for in this form.
    switch (missingChoice(choice_)) {
    case MissingChoice::Customer:
        ctx_.prompts.problem(addSurveyMissingText(MissingChoice::Customer));
        pickCustomer();
        return false;
    case MissingChoice::Contract:
        ctx_.prompts.problem(addSurveyMissingText(MissingChoice::Contract));
        pickContract();
        return false;
    case MissingChoice::Site:
        ctx_.prompts.problem(addSurveyMissingText(MissingChoice::Site));
        pickSite();
        return false;
    case MissingChoice::None: break;
    }
    // Comments made only of spaces or line breaks count as empty here.
    if (commentsBox()->value().trimmed().isEmpty()) {
        ctx_.prompts.problem(addSurveyNoCommentsText());
        focusBox(commentsBox());
        return false;
    }
    // The clock is read once for the whole save, so the date and time parts belong to the same
    // moment.
    const SaveOutcome out = saveNewSurvey(ctx_, choice_, poNumberBox()->value(), commentsBox()->value(),
                                          QDateTime::currentDateTime());
    // The code may differ from the proposal, and it is shown even when the save failed, as long as
    // one came back. The form then stays open with everything typed.
    if (!out.code.isEmpty()) codeBox()->setText(out.code);
    if (!out.saved()) return false;
    saved_ = out.recno;
    // Reaches the surveys screen by its registered form name and puts the highlight on the new
    // record before this form closes.
    ctx_.openForms.refresh(QString::fromLatin1(kSurveysFormName), out.recno);
    accept();
    return true;
}

std::optional<qint64> openAddSurvey(FormContext& ctx, QWidget* parent) {
    return openAddSurvey(ctx, standardSurveyPickers(), parent);
}

// The form lives on the stack for the length of exec(), and the record number is read before it is
// destroyed. A cancelled form gives nullopt.
std::optional<qint64> openAddSurvey(FormContext& ctx, const SurveyPickers& pickers, QWidget* parent) {
    AddSurveyForm form(ctx, pickers, parent);
    PromptsParent promptsParent(ctx.prompts, &form);
    form.exec();
    return form.savedRecno();
}

}  // namespace tarven
