/*
 * Runs the contracts screen, a contract grid beside the sites of the highlighted contract, and the
 * dialog that adds or edits one contract. A new highlight in the contract grid runs loadSites,
 * which refills the work table behind the sites grid and ends in showSite; that reads the site's
 * details from the main store and sets the buttons. The screen's buttons open modal forms or
 * delete a record, then reread the grid concerned through afterContractButton or afterSiteButton.
 * The contract dialog keeps the chosen customer in custCode_, apart from its ordinary boxes, and
 * after a save tells the screen to refresh through the open-forms list. Record numbers taken from
 * the sites grid belong to the work table, so sites are matched to the main store by code.
 */
#include "registers/ui/ContractsForm.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "database/WorkTables.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "records/CodeIssuer.h"
#include "records/ui/ListForm.h"
#include "shell/FieldText.h"
#include "shell/Globals.h"
#include "shell/NotAvailable.h"
#include "shell/ui/SpellCheck.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace tarven {

using namespace contractfields;

namespace {

// Shared key: the screen registers its refresh under this name and the contract dialog calls it by
// the same name after a save.
const QString kScreen = QStringLiteral("CONTRACTS");

const QString kSitesHeadingNone = QStringLiteral("Sites / Properties on Contract");
// Ends in a blank because loadSites appends the contract's number directly.
const QString kSitesHeading = QStringLiteral("Sites / Properties / Premises on Contract ");
const QString kSituations = QStringLiteral("Site Specific Situations...");
const QString kSituationsMarked = QStringLiteral("*Site Specific Situations...");

// The customer is left out because its drop-down is built by the constructor, which slots it in
// after the kNumber box.
std::vector<BoxDef> contractBoxes() {
    using K = BoxDef::Kind;
    return {
        {QStringLiteral("Code"), kCode, K::ReadOnly, EntryKind::GeneratedCode, kCodeWidth},
        {QStringLiteral("Contract"), kNumber, K::Entry},
        {QStringLiteral("Address"), kAddress, K::Memo, EntryKind::Plain, 0, spellCaptionAddress()},
        {QStringLiteral("Comments"), kComments, K::Memo, EntryKind::Plain, 0, spellCaptionComments()},
    };
}

// The record to highlight once the highlighted row of `grid` is gone: the row above, or the new
// first row when it was the first.
std::optional<qint64> rowAboveOrNext(const RecordGrid& grid) {
    // Has to run before the delete, while the row numbers still fit. With row 2 highlighted it
    // gives the record of row 1, with row 0 that of row 1, and when row 0 is the only row there is
    // nothing to give and the result is nullopt.
    const int row = grid.highlightedRow();
    const std::optional<Row> next = row > 0 ? grid.records().rowAt(row - 1) : grid.records().rowAt(row + 1);
    if (!next) return std::nullopt;
    return next->recno;
}

}  // namespace

// ---- the contract forms -----------------------------------------------------------------------

ContractForm::ContractForm(FormContext& ctx, Mode mode, const QString& customer,
                           const std::optional<Row>& start, QWidget* parent)
    : RecordForm(ctx, mode == Mode::Add ? QStringLiteral("ADDCONTRACT") : QStringLiteral("EDITCONTRACT"),
                 mode == Mode::Add ? QStringLiteral("Add Contract") : QStringLiteral("Edit Contract"),
                 ctx.store.table(tables::kContracts.name).layout(), contractBoxes(), parent),
      mode_(mode), choices_(customerChoices(ctx.store)) {
    // The customer box: a drop-down list of the customers' names, after the number.
    customer_ = new QComboBox(this);
    customer_->setObjectName(kCustomer);
    customer_->setEditable(false);
    customer_->setMinimumContentsLength(30);
    // Items go in unsorted, in the order of choices_, because the box's index is used directly as
    // an index into choices_ throughout the form.
    for (const CustomerChoice& c : choices_) customer_->addItem(c.name, c.code);
    // Qt selects the first item added to an empty box, so the selection is cleared here; otherwise
    // the first customer would look chosen.
    customer_->setCurrentIndex(-1);
    customer_->installEventFilter(this);
    // activated fires on the user's choice and not on setCurrentIndex, so showCustomer can move
    // the box without changing custCode_.
    connect(customer_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) custCode_ = choices_[size_t(index)].code;
    });
    // Finds the form row of the contract number and inserts the customer below it: number in row 1
    // puts the customer in row 2. If the position is not found, index is -1 and row 2 is used.
    if (auto* rows = findChild<QFormLayout*>()) {
        int index = -1;
        QFormLayout::ItemRole role;
        rows->getLayoutPosition(rowLayoutOf(this, box(kNumber)), &index, &role);
        auto* label = new QLabel(QStringLiteral("Customer"), this);
        label->setBuddy(customer_);
        rows->insertRow(index < 0 ? 2 : index + 1, label, customer_);
    }
    fitCodeBox(box(kCode));
    // The drop-down was created after the other boxes, so without this the Tab key would reach it
    // after them instead of between number and address.
    setTabOrder(box(kNumber), customer_);
    setTabOrder(customer_, box(kAddress));

    copy_ = makeButton(QStringLiteral("Copy From Customer"), this);
    copy_->setObjectName(QStringLiteral("CopyButton"));
    connect(copy_, &QPushButton::clicked, this, [this] { copyFromCustomer(); });
    putUnderLabel(this, memo(kAddress), copy_);

    const TableStore& store = ctx.store;
    if (mode_ == Mode::Add) {
        // Only the number is taken over from the start row; address and comments come from the
        // customer below.
        if (start) setValue(kNumber, start->text(kNumber));
        showCustomer(customer);
        // Taken from the matching list entry rather than from the argument, so a customer that is
        // not in the list leaves custCode_ empty and nothing is prefilled.
        custCode_ =
            customer_->currentIndex() >= 0 ? choices_[size_t(customer_->currentIndex())].code : QString();
        if (!custCode_.isEmpty()) {
            setValue(kAddress, getCustAddrByCode(store, custCode_));
            setValue(kComments, getCustCommentsByCode(store, custCode_));
        }
        // A preview of the code; saveNew overwrites the box when the save reports a code of its
        // own.
        setValue(kCode, nextCode(store.table(tables::kContracts.name), tables::kContracts.byCode));
        addButton(QStringLiteral("Save & Add More"), [this] { saveAndAddMore(); });
        addButton(QStringLiteral("Save & Done"), [this] { saveAndDone(); });
    } else {
        if (start) {
            setValues(*start);
            // Unlike in Add mode, the stored code is kept even when showCustomer finds no entry
            // for it, so saving other changes does not lose the customer.
            custCode_ = start->text(kCustomer);
            showCustomer(custCode_);
        }
        addButton(QStringLiteral("Save Changes"), [this] { saveChanges(); });
    }
    // Must follow all the filling above: saveChanges passes this to editContract as the state
    // before the user's changes.
    original_ = formValues();
    focusField(kNumber);
}

// Pads or cuts the code to kCodeWidth before comparing, so a code two characters short still
// matches a list entry that carries two trailing blanks. A blank or unknown code clears the
// selection. custCode_ is not touched; callers set it themselves.
void ContractForm::showCustomer(const QString& code) {
    int index = -1;
    if (!isBlank(code))
        for (size_t i = 0; i < choices_.size(); ++i)
            if (choices_[i].code == code.leftJustified(kCodeWidth, QLatin1Char(' '), true)) index = int(i);
    customer_->setCurrentIndex(index);
}

// Selects a customer from code and then applies the same steps as a user leaving the box, since
// setCurrentIndex alone would not update custCode_.
void ContractForm::chooseCustomer(const QString& code) {
    showCustomer(code);
    customerLeft();
}

// With nothing selected it returns before touching custCode_, which keeps the stored code of an
// edited contract whose customer is not listed. The address is filled only while blank, so text
// already entered survives; replacing it takes the copy button.
void ContractForm::customerLeft() {
    const int index = customer_->currentIndex();
    if (index < 0) return;
    custCode_ = choices_[size_t(index)].code;
    if (isBlank(value(kAddress))) setValue(kAddress, getCustAddrByCode(context().store, custCode_));
}

// Focus loss is only observed here; the event still goes on to the base class, and its answer
// decides whether the box sees it.
bool ContractForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == customer_ && event->type() == QEvent::FocusOut) customerLeft();
    return RecordForm::eventFilter(watched, event);
}

// Replaces the address whatever it holds, in contrast to customerLeft, and puts the focus there so
// the user can adjust the copy.
void ContractForm::copyFromCustomer() {
    const int index = customer_->currentIndex();
    if (index < 0) return;
    setValue(kAddress, getCustAddrByCode(context().store, choices_[size_t(index)].code));
    focusField(kAddress);
}

// Adds the customer by hand because the drop-down is not one of the boxes from contractBoxes. Both
// the baseline and the saved values come from here, so they stay comparable.
QVariantMap ContractForm::formValues() const {
    QVariantMap v = values();
    v.insert(kCustomer, custCode_);
    return v;
}

// Writes one new contract and reports whether that worked to the save button that called it.
bool ContractForm::saveNew() {
    const SaveOutcome out = addContract(context(), formValues());
    // Done before the outcome is tested, so the box shows the reported code even when the save was
    // turned down.
    if (!out.code.isEmpty()) setValue(kCode, out.code);
    if (!out.saved()) {
        // The drop-down is no ordinary box, so it is focused directly; any other refusal leads
        // back to the number.
        if (out.focusField == kCustomer) customer_->setFocus(Qt::OtherFocusReason);
        else focusField(kNumber);
        return false;
    }
    ++saved_;
    current_ = out.recno;
    // The screen behind is still open, so its grid is refreshed at once with the new record
    // highlighted; with several saves in a row it follows each one.
    context().openForms.refresh(kScreen, current_);
    return true;
}

bool ContractForm::saveAndAddMore() {
    return saveAndStay([this] { return saveNew(); }, kNumber);
}

bool ContractForm::saveAndDone() {
    return saveAndClose([this] { return saveNew(); });
}

// The record is found by the code box, which is read-only, so the user cannot redirect the save to
// another contract.
bool ContractForm::saveChanges() {
    // A contract gone meanwhile (or none there): nothing was written, and the form closes.
    const SaveOutcome out = editContract(context(), value(kCode), original_, formValues());
    return closeWhenSaved(out, kNumber, WhenGone::Cancel, [this, &out] {
        ++saved_;
        current_ = out.recno;
        context().openForms.refresh(kScreen, current_);
    });
}

std::unique_ptr<ContractForm> makeAddContractForm(FormContext& ctx, const QString& customer,
                                                  const std::optional<Row>& start, QWidget* parent) {
    return std::make_unique<ContractForm>(ctx, ContractForm::Mode::Add, customer, start, parent);
}

// Passes no customer because in Edit mode the constructor takes it from the contract row.
std::unique_ptr<ContractForm> makeEditContractForm(FormContext& ctx, const std::optional<Row>& contract,
                                                   QWidget* parent) {
    return std::make_unique<ContractForm>(ctx, ContractForm::Mode::Edit, QString(), contract, parent);
}

// Returns the record of the last contract saved in the dialog, which the screen then highlights.
std::optional<qint64> openAddContract(FormContext& ctx, const QString& customer,
                                      std::optional<qint64> startRecno, QWidget* parent) {
    std::unique_ptr<ContractForm> form =
        makeAddContractForm(ctx, customer, liveRow(ctx, tables::kContracts.name, startRecno), parent);
    // Declared after the form so that it is destroyed first; the prompts must not keep a parent
    // that is already gone.
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
    return form->current();
}

// True when at least one save succeeded; closing without saving gives false.
bool openEditContract(FormContext& ctx, std::optional<qint64> recno, QWidget* parent) {
    std::unique_ptr<ContractForm> form =
        makeEditContractForm(ctx, liveRow(ctx, tables::kContracts.name, recno), parent);
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
    return form->savedCount() > 0;
}

// ---- the contracts screen -----------------------------------------------------------------------

ContractsForm::ContractsForm(FormContext& ctx, SiteSituationsScreen situations, QWidget* parent)
    : QDialog(parent), ctx_(ctx), situations_(std::move(situations)),
      work_(TableStore::openWorkStore(ctx.globals.tempDir)) {
    setObjectName(kScreen);
    setWindowTitle(QStringLiteral("Contracts & Sites / Properties"));
    setModal(true);
    // The work table has to exist before the sites grid below is built on it.
    if (!work_.hasTable(tables::kSitesWork.name)) worktables::makeLocations(work_, ctx_.store);

    // The column function outlives this constructor, so it captures this pointer by value; the
    // store must live as long as the grid.
    const TableStore* store = &ctx_.store;
    contracts_ =
        new RecordGrid(ctx_.store.table(tables::kContracts.name), tables::kContracts.byNumber,
                       {{QStringLiteral("Code"), kCode},
                        {QStringLiteral("Description"), kNumber},
                        {QStringLiteral("Customer"), kCustomer,
                         [store](const Row& r) {
                             // Contracts store only the customer's code, so the name is looked up
                             // for display.
                             return withoutTrailingBlanks(getCustNameByCode(*store, r.text(kCustomer)));
                         }}},
                       this);
    contracts_->setObjectName(QStringLiteral("CONTRACTSGRID"));
    fitCodeColumn(*contracts_, 0);
    contracts_->setAccessibleName(QStringLiteral("Contracts"));

    sites_ = new RecordGrid(work_.table(tables::kSitesWork.name), tables::kSitesWork.tag,
                            {{kSitesHeadingNone, QStringLiteral("DESCRIP")}}, this);
    sites_->setObjectName(QStringLiteral("SITESGRID"));
    // The sites grid's heading names the highlighted contract: its header reads a model of its own.
    sitesHeader_ = new QStandardItemModel(0, 1, this);
    sitesHeader_->setHorizontalHeaderLabels({kSitesHeadingNone});
    sites_->horizontalHeader()->setModel(sitesHeader_);
    sites_->horizontalHeader()->setStretchLastSection(true);
    sites_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sites_->setAccessibleName(kSitesHeadingNone);

    address_ = new QPlainTextEdit(this);
    address_->setObjectName(kAddress);
    address_->setReadOnly(true);
    address_->setMaximumHeight(90);
    auto* details = new QFormLayout;
    details->addRow(labelFor(address_, QStringLiteral("Full Address"), this), address_);
    // Each first string is both the box's object name and the field that showSite reads, so it has
    // to match the site table's field name.
    for (const auto& [field, label] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("CONTACT"), QStringLiteral("Contact")},
             {QStringLiteral("TELNO"), QStringLiteral("Telephone")},
             {QStringLiteral("FAXNO"), QStringLiteral("Fax No.")},
             {QStringLiteral("EMAIL"), QStringLiteral("EMail Address")}}) {
        auto* box = new QLineEdit(this);
        box->setObjectName(field);
        box->setReadOnly(true);
        details->addRow(labelFor(box, label, this), box);
        details_.emplace_back(field, box);
    }

    QPushButton* addC = addButton(QStringLiteral("Add Contract"), &ContractsForm::addContract);
    QPushButton* editC = addButton(QStringLiteral("Edit Contract"), &ContractsForm::editContract);
    QPushButton* deleteC = addButton(QStringLiteral("Delete Contract"), &ContractsForm::deleteContract);
    QPushButton* addS = addButton(QStringLiteral("Add Site"), &ContractsForm::addSite);
    QPushButton* editS = addButton(QStringLiteral("Edit Site"), &ContractsForm::editSite);
    QPushButton* deleteS = addButton(QStringLiteral("Delete Site"), &ContractsForm::deleteSite);
    situationsButton_ = addButton(kSituations, &ContractsForm::siteSituations);
    auto* quit = new QuitButton(this);

    auto* left = new QVBoxLayout;
    left->addWidget(contracts_, 1);
    left->addLayout(buttonRow({addC, editC, deleteC}, false));
    auto* right = new QVBoxLayout;
    right->addWidget(sites_, 1);
    right->addLayout(details);
    right->addLayout(buttonRow({addS, editS, deleteS}, false));
    right->addLayout(buttonRow({situationsButton_}, false));
    auto* panes = new QHBoxLayout;
    panes->addLayout(left, 3);
    panes->addLayout(right, 2);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(panes, 1);
    outer->addLayout(buttonRow({quit}));
    resize(980, 560);

    // Lets the contract dialog refresh this grid while it is still open in front of the screen.
    registration_ =
        ctx_.openForms.add(kScreen, this, [this](std::optional<qint64> h) { contracts_->refresh(h); });
    connect(contracts_, &RecordGrid::highlightChanged, this, &ContractsForm::loadSites);
    connect(sites_, &RecordGrid::highlightChanged, this, &ContractsForm::showSite);
    // Any highlight the grid set while being built came before the connections, so the first load
    // is called by hand. It needs all the buttons and detail boxes, hence its place near the end.
    loadSites();
    contracts_->setFocus(Qt::OtherFocusReason);
}

ContractsForm::~ContractsForm() = default;

// The caption doubles as the lookup key for button(). loadSites and showSite use the result of
// that lookup without testing it, so a caption changed here must be changed there too.
QPushButton* ContractsForm::addButton(const QString& caption, void (ContractsForm::*slot)()) {
    QPushButton* b = makeButton(caption, this);
    b->setObjectName(caption);
    connect(b, &QPushButton::clicked, this, slot);
    buttons_.push_back(b);
    return b;
}

QPushButton* ContractsForm::button(const QString& caption) const {
    // This button's text switches between two captions, so either one finds it, whatever it shows
    // at the moment.
    if (caption == kSituations || caption == kSituationsMarked) return situationsButton_;
    for (QPushButton* b : buttons_)
        if (b->text() == caption) return b;
    return nullptr;
}

QLineEdit* ContractsForm::detailBox(const QString& field) const {
    for (const auto& [f, box] : details_)
        if (f == field) return box;
    return nullptr;
}

QString ContractsForm::sitesHeading() const { return sitesHeader_->horizontalHeaderItem(0)->text(); }

Table ContractsForm::workTable() const { return work_.table(tables::kSitesWork.name); }

std::optional<Row> ContractsForm::highlightedContract() const { return contracts_->highlighted(); }
std::optional<Row> ContractsForm::highlightedSite() const { return sites_->highlighted(); }

// Rebuilds everything that depends on the highlighted contract. For a contract numbered N7 the
// heading becomes "Sites / Properties / Premises on Contract N7"; with no contract the plain
// heading returns.
void ContractsForm::loadSites() {
    const std::optional<Row> contract = highlightedContract();
    loadContractSites(work_, ctx_.store,
                      contract ? std::optional<QString>(contract->text(kCode)) : std::nullopt);
    const QString heading = contract ? kSitesHeading + contract->text(kNumber) : kSitesHeadingNone;
    sitesHeader_->setHorizontalHeaderLabels({heading});
    // What a screen reader reads as the column's heading comes from the grid's own model.
    sites_->records().setHeaderData(0, Qt::Horizontal, heading);
    sites_->setAccessibleName(heading);
    // Noted before the sites grid is reread. Afterwards the focus goes to the contracts grid
    // unless the user was in the sites grid, where it stays.
    const bool hadFocus = contracts_->hasFocus();
    // Holds back highlightChanged during the reread and the jump to the first row, so that
    // showSite runs once, below, on the final row.
    sites_->blockSignals(true);
    sites_->refresh();
    sites_->highlightRow(0);
    sites_->blockSignals(false);
    showSite();
    if (hadFocus || !sites_->hasFocus()) contracts_->setFocus(Qt::OtherFocusReason);
    button(QStringLiteral("Add Site"))->setEnabled(contract.has_value());
}

// Must also cope with no site at all: the boxes are then emptied and the buttons that need a site
// are disabled.
void ContractsForm::showSite() {
    const std::optional<Row> site = highlightedSite();
    const QString code = site ? site->text(kCode) : QString();
    const bool marked = siteHasSituations(ctx_.store, code);
    QFont f = situationsButton_->font();
    f.setBold(marked);
    situationsButton_->setFont(f);
    // Asterisk and bold type go together as the sign that the site has situations recorded.
    situationsButton_->setText(marked ? kSituationsMarked : kSituations);

    std::optional<Row> stored;
    // The grid row comes from the work table, so the full details are fetched from the main store
    // by code. If that finds nothing, the boxes are cleared instead of keeping the previous site's
    // text.
    if (site) {
        const Table sites = ctx_.store.table(tables::kSites.name);
        const QString tag = tables::kSites.byCode;
        stored = sites.seek(tag, sites.makeKey(tag, {code}));
    }
    address_->setPlainText(stored ? stored->text(kAddress) : QString());
    for (const auto& [field, box] : details_)
        box->setText(stored ? withoutTrailingBlanks(stored->text(field)) : QString());
    for (const QString& caption : {QStringLiteral("Edit Site"), QStringLiteral("Delete Site")})
        button(caption)->setEnabled(site.has_value());
    situationsButton_->setEnabled(site.has_value());
}

void ContractsForm::afterContractButton(std::optional<qint64> highlight) {
    contracts_->refresh(highlight);  // reloads the sites through highlightChanged
    contracts_->setFocus(Qt::OtherFocusReason);
}

// Rereads the work table but does not refill it from the main store, so callers must have brought
// the work table up to date first.
void ContractsForm::afterSiteButton(std::optional<qint64> highlight) {
    sites_->refresh(highlight);
    sites_->setFocus(Qt::OtherFocusReason);
}

// Gives the site forms the work table and a way to refresh this grid after they change it. The
// function holds this screen's pointer, so it must not be used after the screen closes.
SitesWorkTable ContractsForm::sitesLink() {
    return {workTable(), [this](std::optional<qint64> h) { sites_->refresh(h); }};
}

// The highlighted contract supplies the starting values, so another contract for the same customer
// needs less typing.
void ContractsForm::addContract() {
    const std::optional<Row> contract = highlightedContract();
    const QString customer = contract ? contract->text(kCustomer) : QString();
    afterContractButton(openAddContract(ctx_, customer, contracts_->highlightedRecno(), this));
}

void ContractsForm::editContract() {
    // Read before the dialog opens, so the same contract is highlighted again afterwards whether
    // or not it was saved.
    const std::optional<qint64> recno = contracts_->highlightedRecno();
    openEditContract(ctx_, recno, this);
    afterContractButton(recno);
}

void ContractsForm::deleteContract() {
    const std::optional<Row> contract = highlightedContract();
    if (!contract) {
        afterContractButton(std::nullopt);
        return;
    }
    PromptsParent pp(ctx_.prompts, this);
    // Worked out ahead of the delete, and used only if the delete goes through.
    const std::optional<qint64> next = rowAboveOrNext(*contracts_);
    if (deleteRecord(ctx_, tables::kContracts.name, contract->recno, contractDeleteGuards()) ==
        DeleteOutcome::Deleted)
        afterContractButton(next);
    else afterContractButton(std::nullopt);
}

void ContractsForm::addSite() {
    const std::optional<Row> contract = highlightedContract();
    if (!contract) return;  // a site always belongs to a contract
    // The fallback when the form reports no work row, so the highlight returns to where it was.
    const std::optional<qint64> before = sites_->highlightedRecno();
    std::unique_ptr<SiteForm> form =
        makeAddSiteForm(ctx_, contract->text(kCode), highlightedSite(), sitesLink(), this);
    PromptsParent pp(ctx_.prompts, form.get());
    form->exec();
    afterSiteButton(form->currentWorkRow() ? form->currentWorkRow() : before);
}

void ContractsForm::editSite() {
    const std::optional<Row> site = highlightedSite();
    if (!site) return;
    openEditSite(ctx_, site, sitesLink(), this);
    afterSiteButton(site->recno);
}

void ContractsForm::deleteSite() {
    const std::optional<Row> site = highlightedSite();
    if (!site) return;
    PromptsParent pp(ctx_.prompts, this);
    const std::optional<qint64> next = rowAboveOrNext(*sites_);
    // The qualifier is needed: inside the class the plain name means this method, which hides the
    // free function that takes a code.
    const SiteDeleteOutcome out = tarven::deleteSite(ctx_, site->text(kCode));
    if (out == SiteDeleteOutcome::Refused) {
        afterSiteButton(std::nullopt);
        return;
    }
    // The main store and the work table are separate, so the row is marked here as well; without
    // it the refresh below would still list the deleted site.
    workTable().markDeleted(site->recno);
    afterSiteButton(next);
}

void ContractsForm::siteSituations() {
    const std::optional<Row> site = highlightedSite();
    if (!site) return;
    PromptsParent pp(ctx_.prompts, this);
    // An empty function means the caller supplied no situations screen, so the user gets a notice
    // and the work table is left alone.
    if (!situations_) {
        showScreenNotAvailable(ctx_.prompts, kSituations);
        return;
    }
    // Filled before the screen opens, so that it starts with this site's situations.
    worktables::fillSiteSituations(work_, ctx_.store, site->text(kCode));
    situations_(ctx_, *site, this);
    afterSiteButton(site->recno);
}

// Passes an empty situations screen, which makes the situations button show the notice instead.
void openContracts(FormContext& ctx, QWidget* parent) { openContractsWith(ctx, {}, parent); }

void openContractsWith(FormContext& ctx, SiteSituationsScreen situations, QWidget* parent) {
    ContractsForm form(ctx, std::move(situations), parent);
    // Declared after the form, so it is released before the form is destroyed.
    PromptsParent pp(ctx.prompts, &form);
    form.exec();
}

}  // namespace tarven
