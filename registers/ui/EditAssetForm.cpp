/*
 * Fills the shared asset boxes from one row, adds a read-only code box and a status list, and
 * writes the changes back on Save. The constructor sets the boxes first and then records their
 * contents as the original values, which save() later passes on together with the current ones.
 * Checking the three code boxes waits until the form is first shown. The status list holds code
 * and caption side by side, and status() and setStatus() translate between its selected row and
 * the one-character code.
 */
#include "registers/ui/EditAssetForm.h"

#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "records/ui/RecordForm.h"
#include "reference/ui/LookupOrAddBox.h"
#include "registers/AssetRules.h"
#include "shell/ui/FormBlocks.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");
const QString kStatus = QStringLiteral("STATUS");

// The status list: two columns, the code and its caption. The closed box shows the caption (a
// blank code alone would look like no status at all); the value is the code.
QComboBox* makeStatusList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(kStatus);
    auto* model = new QStandardItemModel(0, 2, list);
    // The code goes in column 0 and the caption in column 1. status() and setStatus() read column
    // 0 by number, so the order must not change.
    for (const AssetStatus& s : assetStatuses())
        model->appendRow({new QStandardItem(s.code), new QStandardItem(s.caption)});
    list->setModel(model);
    list->setModelColumn(1);
    auto* view = new QTableView(list);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    view->horizontalHeader()->setStretchLastSection(true);
    list->setView(view);
    // Widths once the list's model is in the view (setting it resets them): the code column as
    // wide as a code, the list as wide as both columns, so that it never scrolls to the caption.
    const int codeWidth = view->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 12;
    int captionWidth = 0;
    for (const AssetStatus& s : assetStatuses())
        captionWidth = std::max(captionWidth, view->fontMetrics().horizontalAdvance(s.caption) + 24);
    view->setColumnWidth(0, codeWidth);
    view->setColumnWidth(1, captionWidth);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The popup is never narrower than 160 pixels. With a code column of 40, a caption column of
    // 90 and a frame of 1 the sum is 132, so 160 is used; a caption column of 150 gives 192.
    view->setMinimumWidth(std::max(160, codeWidth + captionWidth + 2 * view->frameWidth()));
    return list;
}

}  // namespace

EditAssetForm::EditAssetForm(FormContext& ctx, const Row& asset, QWidget* parent)
    : AssetDetailsForm(ctx, QStringLiteral("EDITASSET"), QStringLiteral("Edit Asset"),
                       QStringLiteral("Likely SIte"), parent),
      recno_(asset.recno) {
    code_ = new EntryBox(kCode, EntryKind::Text, kCodeWidth, this);
    code_->setReadOnly(true);
    code_->setFocusPolicy(Qt::NoFocus);
    code_->setMaximumWidth(makerBox()->codeBox()->sizeHint().width());
    // Row 0 puts the code above the rows the base class has already laid out.
    rows()->insertRow(0, labelFor(code_, QStringLiteral("Code"), this), code_);
    status_ = makeStatusList(this);
    status_->setMaximumWidth(makerBox()->codeBox()->sizeHint().width());
    addLabelledRow(rows(), QStringLiteral("Status"), status_);

    const QVariantMap values = rowValues(asset);
    code_->setValue(values.value(kCode).toString());
    AssetDetailsForm::setDetails(values);
    // The descriptions are found by the look-up-or-add step once the form shows.
    makerBox()->descriptionLabel()->clear();
    supplierBox()->descriptionLabel()->clear();
    typeBox()->descriptionLabel()->clear();
    setStatus(values.value(kStatus).toString());
    // The original values are read back from the boxes, not taken from the row, so they have gone
    // through the same conversions as the values save() reads. An empty status, for example, is
    // already a single blank here. This must come after every box has been set.
    original_ = details();
    original_.insert(kStatus, status());

    addButton(QStringLiteral("Save"), [this] { save(); });
    serialBox()->setFocus(Qt::OtherFocusReason);
}

QWidget* EditAssetForm::box(const QString& field) const {
    if (field.compare(kCode, Qt::CaseInsensitive) == 0) return code_;
    if (field.compare(kStatus, Qt::CaseInsensitive) == 0) return status_;
    return AssetDetailsForm::box(field);
}

// With nothing selected the index is -1, which is raised to 0, so the first status is reported.
QString EditAssetForm::status() const {
    const QString s = status_->model()->index(std::max(status_->currentIndex(), 0), 0).data().toString();
    return s.isEmpty() ? QStringLiteral(" ") : s;
}

// Just the first character counts, in upper case: "d1" is looked up as "D", and an empty code as a
// blank. A code the list does not hold selects row 0.
void EditAssetForm::setStatus(const QString& code) {
    const QString c = code.isEmpty() ? QStringLiteral(" ") : code.left(1).toUpper();
    int row = 0;
    for (int i = 0; i < status_->count(); ++i)
        if (status_->model()->index(i, 0).data().toString() == c) row = i;
    status_->setCurrentIndex(row);
}

void EditAssetForm::resolveCodes() {
    // Set here too, so that a direct call before the form is shown keeps showEvent() from running
    // the step again.
    resolved_ = true;
    for (LookupOrAddBox* b : {makerBox(), supplierBox(), typeBox()}) b->resolve();
}

void EditAssetForm::showEvent(QShowEvent* e) {
    AssetDetailsForm::showEvent(e);
    if (!resolved_) {
        resolved_ = true;
        // The zero timer lets the show event finish first, so a question is raised over a form
        // already on its way to the screen. The flag is set before the timer starts, so a second
        // show event cannot queue the step twice.
        QTimer::singleShot(0, this, [this] { resolveCodes(); });
    }
}

bool EditAssetForm::save() {
    // This has to run before the boxes are read, because leaving a box can still change its value.
    finishLeavingSteps();
    QVariantMap values = details();
    values.insert(kStatus, status());
    const SaveOutcome out = editRecord(context(), assetEditRules(), code_->value(), original_, values);
    // The flag is never reset, so a successful save stays on record for openEditAsset().
    if (out.saved()) saved_ = true;
    return closeWhenSaved(out);
}

bool openEditAsset(FormContext& ctx, qint64 recno, QWidget* parent) {
    // The row is fetched afresh, so the boxes start from what the table holds now and not from the
    // caller's older copy.
    const std::optional<Row> asset = ctx.store.table(tables::kAssets.name).get(recno);
    if (!asset) return false;
    EditAssetForm form(ctx, *asset, parent);
    PromptsParent pp(ctx.prompts, &form);
    form.exec();
    return form.wasSaved();
}

}  // namespace tarven
