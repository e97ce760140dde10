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

namespace {

const QString kCode = QStringLiteral("CODE");
const QString kContract = QStringLiteral("CONTRACT");
const QString kName = QStringLiteral("DESCRIP");
const QString kAddress = QStringLiteral("ADDRESS");
const QString kTelNo = QStringLiteral("TELNO");
const QString kFaxNo = QStringLiteral("FAXNO");
const QString kEmail = QStringLiteral("EMAIL");
const QString kComments = QStringLiteral("COMMENTS");
const QString kPickList = QStringLiteral("PICKLOCATION");

const QStringList& siteFields() {
    static const QStringList f = {kName,    QStringLiteral("CONTACT"), kAddress, kTelNo, kFaxNo, kEmail,
                                  kComments};
    return f;
}

// Whether a live site of `contract` other than `self` has the name `name` (all 30 characters).
bool nameTaken(const Table& sites, const QString& contract, const QString& name, qint64 self = 0) {
    const std::optional<Row> r =
        sites.seek(tables::kSites.byName, sites.makeKey(tables::kSites.byName, {contract, name}));
    return r && r->recno != self;
}

QVariantMap only(const QVariantMap& values, const QStringList& fields) {
    QVariantMap out;
    for (const QString& f : fields)
        if (values.contains(f)) out.insert(f, values.value(f));
    return out;
}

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

// ---- rules ------------------------------------------------------------------------------------

QString siteContractMissingMessage() {
    return QStringLiteral("Sorry - a Site / Property must belong to a Contract: choose a Contract first.");
}

QString nextSiteCode(const TableStore& store) {
    return nextCode(store.table(tables::kSites.name), tables::kSites.byCode);
}

SaveOutcome addSite(FormContext& ctx, const QString& contract, const QVariantMap& values) {
    Table sites = ctx.store.table(tables::kSites.name);
    const QVariantMap v = normaliseValues(sites.layout(), only(values, siteFields()));
    SaveOutcome out;
    out.focusField = kName;
    if (isBlank(v.value(kName).toString())) {
        ctx.prompts.problem(
            QStringLiteral("Sorry - you must complete a Description to add a new Site / Property."));
        return out;
    }
    if (isBlank(contract)) {
        ctx.prompts.problem(siteContractMissingMessage());
        return out;
    }
    bool taken = false;
    const IssueResult r = issueCode(ctx.store, sites, tables::kSites.byCode, kCode, CodeRule::HighestPlusOne,
                                    [&](const QString&) -> std::variant<QVariantMap, Refusal> {
                                        taken = nameTaken(sites, contract, v.value(kName).toString());
                                        if (taken) return Refusal{};
                                        QVariantMap record = v;
                                        record.insert(kContract, contract);
                                        return record;
                                    });
    out.code = r.code;
    if (r.added()) {
        out.kind = SaveOutcome::Kind::Saved;
        out.recno = r.recno;
        out.current = r.recno;
        out.focusField.clear();
        return out;
    }
    if (taken)
        ctx.prompts.problem(
            QStringLiteral("Sorry - you must complete a unique Description to add a new Site / Property."));
    else if (r.outcome == IssueResult::Outcome::CodesExhausted)
        ctx.prompts.problem(QStringLiteral("Sorry - there are no more codes to issue."));
    return out;
}

SaveOutcome editSite(FormContext& ctx, const QString& code, const QString& wasName,
                     const QVariantMap& values) {
    Table sites = ctx.store.table(tables::kSites.name);
    const TableLayout layout = sites.layout();
    const QVariantMap v = normaliseValues(layout, only(values, siteFields()));
    const QString was = normaliseValues(layout, {{kName, wasName}}).value(kName).toString();
    SaveOutcome out;
    out.code = code;
    out.focusField = kName;
    if (isBlank(v.value(kName).toString())) {
        ctx.prompts.problem(
            QStringLiteral("Sorry - you must complete a Description to Edit a Site / Property."));
        return out;
    }
    bool taken = false;
    bool gone = false;
    {
        Transaction t(ctx.store);
        std::optional<Row> self;
        if (!isBlank(code))
            self = sites.seek(tables::kSites.byCode, sites.makeKey(tables::kSites.byCode, {code}));
        if (self && v.value(kName) != was)
            taken = nameTaken(sites, self->text(kContract), v.value(kName).toString(), self->recno);
        if (!taken) {
            if (!self) {
                gone = true;
            } else {
                sites.replaceFields(self->recno, v);
                t.commit();
                out.kind = SaveOutcome::Kind::Saved;
                out.recno = self->recno;
                out.current = self->recno;
                out.focusField.clear();
            }
        }
    }
    if (taken)
        ctx.prompts.problem(
            QStringLiteral("Sorry - you must complete a unique Description to Edit a Site / Property."));
    else if (gone) {
        out.kind = SaveOutcome::Kind::RecordGone;
        // A blank code: no site was highlighted, so none was lost.
        if (!isBlank(code)) ctx.prompts.problem(recordGoneMessage());
    }
    return out;
}

bool siteHasSituations(const TableStore& store, const QString& code) {
    if (isBlank(code)) return false;
    const Table situations = store.table(tables::kSituations.name);
    const QString tag = tables::kSituations.bySite;
    return situations.seek(tag, situations.makeKey(tag, {code})).has_value();
}

SiteDeleteOutcome deleteSite(FormContext& ctx, const QString& code) {
    if (isBlank(code)) return SiteDeleteOutcome::Gone;
    Table sites = ctx.store.table(tables::kSites.name);
    QString refusal;
    {
        Transaction t(ctx.store);
        const std::optional<Row> site =
            sites.seek(tables::kSites.byCode, sites.makeKey(tables::kSites.byCode, {code}));
        if (!site) return SiteDeleteOutcome::Gone;
        const Table surveys = ctx.store.table(tables::kSurveys.name);
        const QString byPlace = tables::kSurveys.bySite;  // CONTRACT + LOCATION + CODE
        if (siteHasSituations(ctx.store, code))
            refusal = QStringLiteral("Unable To Delete - Site Specific Locationss Exist!");
        else if (surveys.seek(byPlace, surveys.makeKey(byPlace, {site->text(kContract), site->text(kCode)})))
            refusal = QStringLiteral("Unable To Delete - Surveys Exist!");
        if (refusal.isEmpty()) {
            sites.markDeleted(site->recno);
            t.commit();
            return SiteDeleteOutcome::Deleted;
        }
    }
    ctx.prompts.problem(refusal);
    return SiteDeleteOutcome::Refused;
}

SiteCopy copyFromContract(const TableStore& store, const QString& contract) {
    SiteCopy c;
    if (isBlank(contract)) return c;
    const Table contracts = store.table(tables::kContracts.name);
    const QString tag = tables::kContracts.byCode;
    if (const std::optional<Row> r = contracts.seek(tag, contracts.makeKey(tag, {contract})))
        c.address = r->text(kAddress);
    const QString customer = getCustCodeByContract(store, contract);
    c.telNo = getCustTelNoByCode(store, customer);
    c.faxNo = getCustFaxNoByCode(store, customer);
    c.email = getCustEmailByCode(store, customer);
    return c;
}

// ---- layout helpers ---------------------------------------------------------------------------

QLayout* rowLayoutOf(QWidget* form, QWidget* box) {
    for (QLayout* l : form->findChildren<QLayout*>())
        if (l->indexOf(box) >= 0) return l;
    return nullptr;
}

void putUnderLabel(QWidget* form, QWidget* box, QWidget* below) {
    auto* rows = form->findChild<QFormLayout*>();
    QLayout* row = rowLayoutOf(form, box);
    if (!rows || !row) return;
    int index = -1;
    QFormLayout::ItemRole role;
    rows->getLayoutPosition(row, &index, &role);
    if (index < 0) rows->getWidgetPosition(box, &index, &role);
    if (index < 0) return;
    QLayoutItem* labelItem = rows->itemAt(index, QFormLayout::LabelRole);
    QWidget* label = labelItem ? labelItem->widget() : nullptr;
    auto* cell = new QWidget(form);
    auto* stack = new QVBoxLayout(cell);
    stack->setContentsMargins(0, 0, 0, 0);
    if (label) {
        rows->removeItem(labelItem);
        delete labelItem;
        stack->addWidget(label);
    }
    stack->addWidget(below);
    stack->addStretch(1);
    rows->setWidget(index, QFormLayout::LabelRole, cell);
}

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
    contractBox->setAccessibleName(QStringLiteral("Contract"));
    fitCodeBox(box(kCode));
    fitCodeBox(contractBox);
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
        setValue(kCode, nextSiteCode(ctx.store));
        addButtonBeside(kName, QStringLiteral("Clear Entries"), [this] { clearEntries(); });
        addButton(QStringLiteral("Save & Continue"), [this] { saveAndContinue(); });
        addButton(QStringLiteral("Save & Return"), [this] { saveAndReturn(); });
    } else {
        if (start) {
            setValues(*start);
            contract_ = start->text(kContract);
            wasName_ = start->text(kName);
            if (sites_) workRow_ = start->recno;
        }
        addButton(QStringLiteral("Save"), [this] { saveEdit(); });
    }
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
    if (!out.code.isEmpty()) setValue(kCode, out.code);
    if (!out.saved()) {
        focusField(kName);
        return false;
    }
    ++saved_;
    current_ = out.recno;
    if (sites_) {
        if (const std::optional<Row> stored = context().store.table(tables::kSites.name).get(out.recno)) {
            currentWork_ = sites_->tmploc.append(stored->values);
            if (sites_->refresh) sites_->refresh(currentWork_);
        }
    }
    context().openForms.refresh(kPickList, current_);
    return true;
}

bool SiteForm::saveAndContinue() {
    if (!saveNew()) return false;
    focusField(kName);
    return true;
}

bool SiteForm::saveAndReturn() {
    if (!saveNew()) return false;
    accept();
    return true;
}

bool SiteForm::saveEdit() {
    const SaveOutcome out = editSite(context(), value(kCode), wasName_, values());
    if (!out.saved()) {
        focusField(kName);
        return false;
    }
    ++saved_;
    current_ = out.recno;
    if (sites_ && workRow_) {
        if (const std::optional<Row> stored = context().store.table(tables::kSites.name).get(out.recno)) {
            sites_->tmploc.replace(*workRow_, stored->values);
            currentWork_ = workRow_;
            if (sites_->refresh) sites_->refresh(currentWork_);
        }
    }
    accept();
    return true;
}

void SiteForm::copyFromContract() {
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
