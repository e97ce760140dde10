/*
 * Builds the add and edit dialogs for a site from one box list and one class, switched by a mode.
 * A save passes the box values to addSite or editSite; once a record is stored, the form keeps its
 * record number, copies the record into the work table if it was handed one, and asks for a redraw
 * of the grid. The open functions run the form modally and read its result after exec returns. The
 * free functions ahead of the class rearrange the label cell of a row and size code boxes and
 * columns.
 */
#include "registers/ui/SiteForms.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "records/CodeIssuer.h"
#include "shell/FieldText.h"
#include "shell/OpenForms.h"
#include "shell/ui/SpellCheck.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace tarven {

using namespace sitefields;

namespace {

const QString kPickList = QStringLiteral("PICKLOCATION");

// Address and Comments are memos, so the constructor reaches them through memo() and tests the
// result before sizing them; the code is reached through box().
std::vector<BoxDef> siteBoxes() {
    using K = BoxDef::Kind;
    return {
        {QStringLiteral("Code"), kCode, K::ReadOnly, EntryKind::GeneratedCode, kCodeWidth},
        {QStringLiteral("Name/Description"), kName, K::Entry},
        {QStringLiteral("Contact"), QStringLiteral("CONTACT"), K::Entry},
        {QStringLiteral("Address"), kAddress, K::Memo},
        {QStringLiteral("Telephone"), kTelNo, K::Entry},
        {QStringLiteral("Fax No."), kFaxNo, K::Entry},
        {QStringLiteral("EMail Address"), kEmail, K::Entry},
        {QStringLiteral("Comments / Survey Details"), kComments, K::Memo, EntryKind::Plain, 0,
         spellCaptionComments()},
    };
}

}  // namespace

// ---- layout helpers ---------------------------------------------------------------------------

QLayout* rowLayoutOf(QWidget* form, QWidget* box) {
    // The search goes through nested layouts too, while indexOf looks only at a layout's direct
    // items, so the result is the layout that holds the box itself and not one further out.
    for (QLayout* l : form->findChildren<QLayout*>())
        if (l->indexOf(box) >= 0) return l;
    return nullptr;
}

// Rebuilds the label cell of the box's row as a column: the old label, `below` under it, then a
// stretch that keeps both at the top beside a tall memo. When the form layout or the row is not
// found, nothing is moved.
void putUnderLabel(QWidget* form, QWidget* box, QWidget* below) {
    auto* rows = form->findChild<QFormLayout*>();
    QLayout* row = rowLayoutOf(form, box);
    if (!rows || !row) return;
    int index = -1;
    QFormLayout::ItemRole role;
    rows->getLayoutPosition(row, &index, &role);
    // A box may sit in a row layout of its own or directly in the form layout. In the second case
    // the layout lookup leaves the index at -1 and the widget lookup finds the row.
    if (index < 0) rows->getWidgetPosition(box, &index, &role);
    if (index < 0) return;
    QLayoutItem* labelItem = rows->itemAt(index, QFormLayout::LabelRole);
    QWidget* label = labelItem ? labelItem->widget() : nullptr;
    auto* cell = new QWidget(form);
    auto* stack = new QVBoxLayout(cell);
    stack->setContentsMargins(0, 0, 0, 0);
    if (label) {
        // The cell must be emptied first, as QFormLayout refuses a widget for an occupied cell.
        // removeItem hands the item over without freeing it, hence the delete; the label widget
        // itself survives that and moves into the stack.
        rows->removeItem(labelItem);
        delete labelItem;
        stack->addWidget(label);
    }
    stack->addWidget(below);
    stack->addStretch(1);
    rows->setWidget(index, QFormLayout::LabelRole, cell);
}

// Measured in the widget's own font, so the font must be set before this is called. With zeros 8
// pixels wide the result is 8 * 8 + 20 = 84.
int codeWidth(const QWidget& w) { return w.fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 20; }

void fitCodeBox(QWidget* box) { box->setFixedWidth(codeWidth(*box)); }

void fitCodeColumn(QTableView& grid, int column) { grid.setColumnWidth(column, codeWidth(grid)); }

// ---- the forms --------------------------------------------------------------------------------

SiteForm::SiteForm(FormContext& ctx, Mode mode, const QString& contract, const std::optional<Row>& start,
                   std::optional<SitesWorkTable> sites, QWidget* parent)
    : RecordForm(ctx, mode == Mode::Add ? QStringLiteral("ADDSITE") : QStringLiteral("EDITSITE"),
                 mode == Mode::Add ? QStringLiteral("Add Site / Property / Premises")
                                   : QStringLiteral("Edit Site / Property / Premises"),
                 ctx.store.table(tables::kSites.name).layout(), siteBoxes(), parent),
      mode_(mode), contract_(contract), sites_(std::move(sites)) {
    // The contract's code, shown without a label beside the site's code.
    auto* contractBox = new EntryBox(kContract, EntryKind::Text, kCodeWidth, this);
    contractBox->setReadOnly(true);
    contractBox->setFocusPolicy(Qt::NoFocus);
    // The box has no visible label, so this name is what a screen reader can announce.
    contractBox->setAccessibleName(QStringLiteral("Contract"));
    fitCodeBox(box(kCode));
    fitCodeBox(contractBox);
    // If the code's row is not a box layout, the contract box joins no layout and stays a plain
    // child of the form.
    if (auto* codeRow = qobject_cast<QBoxLayout*>(rowLayoutOf(this, box(kCode)))) {
        codeRow->addWidget(contractBox);
        codeRow->addStretch(1);
    }
    if (auto* address = memo(kAddress)) address->setMaximumHeight(110);
    if (auto* comments = memo(kComments)) comments->setMinimumHeight(180);

    if (mode_ == Mode::Add) {
        if (start) {
            setValues(*start);
            setValue(kComments, QString());
        }
        // Set after setValues, which can bring in the code of the start row. The number is
        // provisional: saveNew replaces it with the code addSite reports.
        setValue(kCode, nextSiteCode(ctx.store));
        addButtonBeside(kName, QStringLiteral("Clear Entries"), [this] { clearEntries(); });
        addButton(QStringLiteral("Save & Continue"), [this] { saveAndContinue(); });
        addButton(QStringLiteral("Save & Return"), [this] { saveAndReturn(); });
    } else {
        if (start) {
            setValues(*start);
            // makeEditSiteForm passes an empty contract, so the row is the only source of it.
            contract_ = start->text(kContract);
            // Kept from the start, because by the time of saving the name box may hold a new name
            // and editSite is given both.
            wasName_ = start->text(kName);
            // The row's record number counts as a work table record only when a work table was
            // handed over; without one, saveEdit copies nothing back.
            if (sites_) workRow_ = start->recno;
        }
        addButton(QStringLiteral("Save"), [this] { saveEdit(); });
    }
    // Has to follow the branches above, since edit mode fills contract_ there.
    contractBox->setValue(contract_);
    copy_ = makeButton(
        mode_ == Mode::Add ? QStringLiteral("Copy From Contract") : QStringLiteral("Copy From Customer"),
        this);
    copy_->setObjectName(QStringLiteral("CopyButton"));
    connect(copy_, &QPushButton::clicked, this, [this] { copyFromContract(); });
    putUnderLabel(this, memo(kAddress), copy_);
    focusField(kName);
}

bool SiteForm::saveNew() {
    const SaveOutcome out = addSite(context(), contract_, values());
    // Done before the outcome is tested, so a code that comes back with an unsuccessful save is
    // shown as well.
    if (!out.code.isEmpty()) setValue(kCode, out.code);
    if (!out.saved()) {
        focusField(kName);
        return false;
    }
    ++saved_;
    current_ = out.recno;
    if (sites_) {
        // No target row is passed, unlike in saveEdit, and the copy answers with the work row it
        // used. If it answers nothing, currentWork_ and the grid stay as they were.
        if (const std::optional<qint64> row = copySiteToWork(context().store, out.recno, sites_->tmploc)) {
            currentWork_ = row;
            if (sites_->refresh) sites_->refresh(currentWork_);
        }
    }
    context().openForms.refresh(kPickList, current_);
    return true;
}

// Several sites can be stored before the form closes; each one overwrites current_, so openAddSite
// returns only the last.
bool SiteForm::saveAndContinue() {
    return saveAndStay([this] { return saveNew(); }, kName);
}

bool SiteForm::saveAndReturn() {
    return saveAndClose([this] { return saveNew(); });
}

bool SiteForm::saveEdit() {
    const SaveOutcome out = editSite(context(), value(kCode), wasName_, values());
    // The callback holds `out` by reference, so it has to run before saveEdit returns.
    return closeWhenSaved(out, kName, WhenGone::StayOpen, [this, &out] {
        ++saved_;
        current_ = out.recno;
        if (sites_ && workRow_) {
            if (copySiteToWork(context().store, out.recno, sites_->tmploc, workRow_)) {
                currentWork_ = workRow_;
                if (sites_->refresh) sites_->refresh(currentWork_);
            }
        }
    });
}

void SiteForm::copyFromContract() {
    // The qualifier is needed because the member of the same name hides the free function. The
    // four boxes take whatever the copy holds, so earlier entries in them are lost.
    const SiteCopy c = tarven::copyFromContract(context().store, contract_);
    setValue(kAddress, c.address);
    setValue(kTelNo, c.telNo);
    setValue(kFaxNo, c.faxNo);
    setValue(kEmail, c.email);
    focusField(kAddress);
}

void SiteForm::clearEntries() {
    clearValues({kCode});
    focusField(kName);
}

std::unique_ptr<SiteForm> makeAddSiteForm(FormContext& ctx, const QString& contract,
                                          const std::optional<Row>& start,
                                          std::optional<SitesWorkTable> sites, QWidget* parent) {
    return std::make_unique<SiteForm>(ctx, SiteForm::Mode::Add, contract, start, std::move(sites), parent);
}

std::unique_ptr<SiteForm> makeEditSiteForm(FormContext& ctx, const std::optional<Row>& site,
                                           std::optional<SitesWorkTable> sites, QWidget* parent) {
    return std::make_unique<SiteForm>(ctx, SiteForm::Mode::Edit, QString(), site, std::move(sites), parent);
}

std::optional<qint64> openAddSite(FormContext& ctx, const QString& contract, const std::optional<Row>& start,
                                  std::optional<SitesWorkTable> sites, QWidget* parent) {
    std::unique_ptr<SiteForm> form = makeAddSiteForm(ctx, contract, start, std::move(sites), parent);
    // Declared after the form, so it is destroyed before the widget it points to.
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
    return form->current();
}

bool openEditSite(FormContext& ctx, const std::optional<Row>& site, SitesWorkTable sites, QWidget* parent) {
    std::unique_ptr<SiteForm> form = makeEditSiteForm(ctx, site, std::move(sites), parent);
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
    return form->savedCount() > 0;
}

}  // namespace tarven
