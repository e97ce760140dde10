/*
 * Builds the boxes shared by the asset forms and the form that adds a run of assets. The base
 * class owns the seven detail boxes and turns them into a field map and back; AddAssetForm puts
 * the code and the number of units above them. Both save buttons go through save(), which first
 * lets pending look-up steps finish, then hands the values to addAssetRun and takes the result in
 * a callback. The form remembers the last asset added over all its runs, and openAddAsset returns
 * it once the form closes.
 */
#include "registers/ui/AddAssetForm.h"

#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "reference/ui/LookupOrAddBox.h"
#include "reference/ui/ReferenceLists.h"
#include "registers/AssetRules.h"
#include "shell/FieldText.h"
#include "shell/OpenForms.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/SpellCheck.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");
constexpr int kTextWidth = 30;

}  // namespace

// ---- the shared boxes ----------------------------------------------------------------------

AssetDetailsForm::AssetDetailsForm(FormContext& ctx, const QString& formName, const QString& caption,
                                   const QString& likelySiteLabel, QWidget* parent)
    : RecordForm(ctx, formName, caption, ctx.store.table(tables::kAssets.name).layout(), {}, parent) {
    // The field names given to the boxes here are repeated in details(), setDetails() and box(); a
    // box added or renamed has to be changed in all of these.
    serial_ = new EntryBox(QStringLiteral("SERIALNO"), EntryKind::Text, kTextWidth, this);
    maker_ = new LookupOrAddBox(ctx, referenceLookup(ReferenceKind::Manufacturers), this);
    supplier_ = new LookupOrAddBox(ctx, referenceLookup(ReferenceKind::Suppliers), this);
    order_ = new EntryBox(QStringLiteral("ORDERNO"), EntryKind::Text, kTextWidth, this);
    type_ = new LookupOrAddBox(ctx, referenceLookup(ReferenceKind::AssetTypes), this);
    likelySite_ = new EntryBox(QStringLiteral("PAYLOAD"), EntryKind::Text, kTextWidth, this);
    comments_ = new MemoBox(QStringLiteral("COMMENTS"), this);
    spell_ = tarven::spellButton(comments_, spellCaptionComments(), this);

    QFormLayout* form = rows();
    addLabelledRow(form, QStringLiteral("Serial No."), serial_);
    // The label is made for the inner code box, since the row's widget is a compound of several
    // parts.
    form->addRow(labelFor(maker_->codeBox(), QStringLiteral("Manufacturer"), this), maker_);
    form->addRow(labelFor(supplier_->codeBox(), QStringLiteral("Supplier"), this), supplier_);
    addLabelledRow(form, QStringLiteral("Order No."), order_);
    form->addRow(labelFor(type_->codeBox(), QStringLiteral("Type"), this), type_);
    addLabelledRow(form, likelySiteLabel, likelySite_);
    auto* commentsRow = new QHBoxLayout;
    commentsRow->addWidget(comments_);
    commentsRow->addWidget(spell_, 0, Qt::AlignTop);
    form->addRow(labelFor(comments_, QStringLiteral("Comments"), this), commentsRow);
    // Quit was made before these boxes: it still comes after them in the tab order.
    setTabOrder(spell_, quitButton());
}

QVariantMap AssetDetailsForm::details() const {
    // The three look-up boxes contribute their codes, not the descriptions shown beside them.
    return {
        {QStringLiteral("SERIALNO"), serial_->value()},   {QStringLiteral("MAKER"), maker_->code()},
        {QStringLiteral("SUPPLIER"), supplier_->code()},  {QStringLiteral("ORDERNO"), order_->value()},
        {QStringLiteral("ATYPE"), type_->code()},         {QStringLiteral("PAYLOAD"), likelySite_->value()},
        {QStringLiteral("COMMENTS"), comments_->value()},
    };
}

void AssetDetailsForm::setDetails(const QVariantMap& values) {
    // A field missing from `values` reads as an empty text, so each of the seven boxes is
    // overwritten and nothing of an earlier asset remains.
    auto text = [&](const char* field) { return values.value(QString::fromLatin1(field)).toString(); };
    serial_->setValue(text("SERIALNO"));
    maker_->setCode(text("MAKER"));
    supplier_->setCode(text("SUPPLIER"));
    order_->setValue(text("ORDERNO"));
    type_->setCode(text("ATYPE"));
    likelySite_->setValue(text("PAYLOAD"));
    comments_->setValue(text("COMMENTS"));
}

QWidget* AssetDetailsForm::box(const QString& field) const {
    // Field names are matched in any case; a name this form does not know gives a null pointer,
    // which callers have to expect.
    const QString f = field.toUpper();
    if (f == QLatin1String("SERIALNO")) return serial_;
    if (f == QLatin1String("MAKER")) return maker_->codeBox();
    if (f == QLatin1String("SUPPLIER")) return supplier_->codeBox();
    if (f == QLatin1String("ORDERNO")) return order_;
    if (f == QLatin1String("ATYPE")) return type_->codeBox();
    if (f == QLatin1String("PAYLOAD")) return likelySite_;
    if (f == QLatin1String("COMMENTS")) return comments_;
    return nullptr;
}

// ---- ADDASSET ------------------------------------------------------------------------------

AddAssetForm::AddAssetForm(FormContext& ctx, QWidget* parent)
    : AssetDetailsForm(ctx, QStringLiteral("ADDASSET"), QStringLiteral("Add Asset"),
                       QStringLiteral("Likely Site"), parent) {
    code_ = new EntryBox(kCode, EntryKind::GeneratedCode, kCodeWidth, this);
    // Four characters are room for a minus sign and three digits, so the entry runs from -999 to
    // 999.
    units_ = new EntryBox(QStringLiteral("UNITS"), EntryKind::Plain, 4, this);
    // A whole number of at most 3 digits (a minus sign allowed: it adds nothing).
    units_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,3}")), units_));
    // Boxes as wide as what they take, like the code boxes below them.
    code_->setMaximumWidth(makerBox()->codeBox()->sizeHint().width());
    units_->setMaximumWidth(code_->fontMetrics().horizontalAdvance(QStringLiteral("-0000")) + 16);
    // Inserted at rows 0 and 1 because the base class has already laid out its own rows, which
    // move down.
    rows()->insertRow(0, labelFor(code_, QStringLiteral("Code"), this), code_);
    rows()->insertRow(1, labelFor(units_, QStringLiteral("No. of Units"), this), units_);
    // The two boxes were created after the shared ones and would otherwise come last when tabbing,
    // although they stand on top.
    setTabOrder(code_, units_);
    setTabOrder(units_, serialBox());

    // The form works on the register in code order: so does the browser behind it from now on.
    ctx.openForms.refresh(browserFormName());
    // Only a proposal: the code is read again from the box at each save, so what the user types
    // counts.
    code_->setValue(proposedAssetCode(ctx.store.table(tables::kAssets.name)));
    units_->setValue(QStringLiteral("1"));

    addButton(QStringLiteral("Save & Continue"), [this] { saveAndContinue(); });
    addButton(QStringLiteral("Save & Return"), [this] { saveAndReturn(); });
    code_->setFocus(Qt::OtherFocusReason);
}

QWidget* AddAssetForm::box(const QString& field) const {
    if (field.compare(kCode, Qt::CaseInsensitive) == 0) return code_;
    return AssetDetailsForm::box(field);
}

// toInt gives 0 for text that is no number, so an empty box and a lone minus sign both count as 0,
// while "012" counts as 12.
int AddAssetForm::units() const { return units_->text().trimmed().toInt(); }

void AssetDetailsForm::finishLeavingSteps() {
    // A click on a button left a code box just now: its look-up-or-add step is queued and runs
    // first, as it would for a user who left the box before clicking.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool AddAssetForm::save() {
    finishLeavingSteps();
    // The browser behind shows the new assets before the run's message comes up.
    const AssetRunOutcome out =
        addAssetRun(context(), code_->value(), units(), details(), [this](const AssetRunOutcome& run) {
            code_->setValue(run.nextCode);
            added_ += run.added;
            if (!run.recnos.empty()) {
                lastAdded_ = run.recnos.back();
                context().openForms.refresh(browserFormName(), lastAdded_);
            }
        });
    if (!out.ran()) {
        // The boxes keep their contents after a refusal, and the focus goes to the field the run
        // names.
        focusField(out.focusField);
        return false;
    }
    return true;
}

bool AddAssetForm::saveAndContinue() {
    const bool ran = save();
    // The details and the number of units stay for the next run; only the code has moved on.
    if (ran) code_->setFocus(Qt::OtherFocusReason);
    return ran;
}

bool AddAssetForm::saveAndReturn() {
    // The form stays open when the run is refused, so the entry can be corrected.
    if (!save()) return false;
    accept();
    return true;
}

std::optional<qint64> openAddAsset(FormContext& ctx, QWidget* parent) {
    AddAssetForm form(ctx, parent);
    // Declared after the form and so destroyed before it: the prompts do not keep a parent that is
    // gone.
    PromptsParent pp(ctx.prompts, &form);
    form.exec();
    // The result of exec() is ignored on purpose: assets added by Save & Continue count even if
    // the user then quits.
    return form.lastAdded();
}

}  // namespace tarven
