/*
 * Drives the surveys screen: two linked lists, a comments box and the buttons that act on the
 * highlighted rows. A change of survey passes through surveyChanged(), which renews the button
 * captions, the inspection list and the pending fill of TMPINSP, and then highlights the first
 * inspection, whose comments are shown. Operations first finish a comments edit, then act on the
 * highlighted survey, and finally refresh the screen from the store. Two flags steer this:
 * refreshing_ holds back the highlight signal while the grid is reloaded, and editing_ ties the
 * screen to one inspection while its comments are typed. The opener supplies the work store and
 * must keep it alive longer than the form.
 */
#include "surveys/ui/SurveysForm.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "database/WorkTables.h"
#include "platform/Prompts.h"
#include "records/StoreTableModel.h"
#include "records/ui/RecordGrid.h"
#include "registers/ui/SiteForms.h"
#include "reports/ui/ReportPrinter.h"
#include "shell/FieldText.h"
#include "shell/Globals.h"
#include "shell/NotAvailable.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/ShortcutPopup.h"
#include "shell/ui/SpellCheck.h"
#include "surveys/ExchangeState.h"
#include "surveys/SurveyPackages.h"
#include "surveys/ui/AddSurveyForm.h"
#include "surveys/ui/EditSurveyForm.h"
#include "surveys/ui/ReceivePickForm.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");
const QString kLocation = QStringLiteral("LOCATION");

// The captions are also the keys by which button() finds a button, so the text given to
// addButton() and the text looked up must be the same constant.
const QString kAddSurvey = QStringLiteral("Add Survey");
const QString kEditSurvey = QStringLiteral("Edit Survey");
const QString kDeleteSurvey = QStringLiteral("Delete Survey");
const QString kWhatsLeft = QStringLiteral("What's Left?");
const QString kImport = QStringLiteral("Import Scans from Barcode Reader");
const QString kDeleteInspection = QStringLiteral("Delete Inspection Details");
const QString kPrintReport = QStringLiteral("Print Report");
const QString kReceive = QStringLiteral("Receive a Survey");
const QString kEditComments = QStringLiteral("Edit Comments");
const QString kSave = QStringLiteral("Save");
const QString kAbort = QStringLiteral("Abort");

// One question is asked under two different titles: the first only when the survey has
// inspections, the second before each deletion.
const QString kDeleteQuestion = QStringLiteral("Are you SURE you want to delete this survey?");
const QString kInspectionsExist = QStringLiteral("Inspection Information Exists");
const QString kLastChance = QStringLiteral("Last Chance to Avoid Deleting");

// The name columns look up their text for each row through the captured store reference, so the
// store must outlive the grid. The customer is reached through the survey's contract.
std::vector<GridColumn> surveyColumns(const TableStore& store) {
    return {
        {QStringLiteral("Started"), {}, [](const Row& r) { return surveyStartedText(r); }},
        {QStringLiteral("Status"), QStringLiteral("STATUS")},
        {QStringLiteral("Customer"),
         {},
         [&store](const Row& r) {
             return trimBlanks(getCustNameByContract(store, r.text(QStringLiteral("CONTRACT"))));
         }},
        {QStringLiteral("Site/Property/Premises"),
         {},
         [&store](const Row& r) { return trimBlanks(getSiteNameByLocation(store, r.text(kLocation))); }},
        {QStringLiteral("P.O. Number"), QStringLiteral("PONUMBER")},
    };
}

// The highlight marks the row the buttons act on: it stays as visible while a button has the focus.
void keepHighlightVisible(QWidget* view) {
    // Qt greys the selection of a view without focus through the Inactive colour group, so the
    // Active colours are copied over it.
    QPalette p = view->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    // Disabled while comments are edited: still readable, also on a closed survey's grey row.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(80, 80, 80));
    view->setPalette(p);
}

// A row of buttons from the left, each at its own width.
QHBoxLayout* leftRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    for (QWidget* b : buttons) row->addWidget(b);
    row->addStretch(1);
    return row;
}

// The TARLOC record of a site, or an empty one (no site) when it is not there.
Row siteRecord(const TableStore& store, const QString& siteCode) {
    // The empty record still carries a full layout, so callers can read its fields by name without
    // testing whether a site was found. The layout is copied into shared ownership and does not
    // depend on the local table object.
    const Table sites = store.table(tables::kSites.name);
    if (!trimBlanks(siteCode).isEmpty()) {
        if (std::optional<Row> r =
                sites.seek(tables::kSites.byCode, sites.makeKey(tables::kSites.byCode, {siteCode})))
            return *r;
    }
    Row none;
    none.layout = std::make_shared<const TableLayout>(sites.layout());
    none.values = emptyRecord(*none.layout);
    return none;
}

}  // namespace

// The hooks keep a reference to ctx and the bare parent pointer, so both must still exist whenever
// a hook is called.
SurveyScreenHooks surveyScreenHooks(FormContext& ctx, QWidget* parent) {
    SurveyScreenHooks h;
    h.editSurvey = [&ctx, parent](const QString& code) { return openEditSurvey(ctx, code, parent); };
    h.showSurvey = [&ctx](const QString& code) {
        // A code without a survey leaves the screen as it is. Otherwise the open surveys screen is
        // told by its registered name to move to the record.
        if (const std::optional<Row> r = findSurvey(ctx.store.table(tables::kSurveys.name), code))
            ctx.openForms.refresh(QString::fromLatin1(kSurveysFormName), r->recno);
    };
    h.pickReceivedSurvey = [parent](FormContext& workCtx, bool officeMode) {
        return pickReceivedSurvey(workCtx, officeMode, parent);
    };
    h.showReport = layoutPreviewer(ctx.globals, ctx.prompts, parent);
    h.toClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    return h;
}

// The context's work store is dereferenced at once, so it must be set before the form is
// constructed; openSurveysWith() sees to that.
SurveysForm::SurveysForm(FormContext& ctx, SurveyActions actions, QWidget* parent)
    : QDialog(parent), ctx_(ctx), work_(*ctx.workStore), actions_(std::move(actions)) {
    setObjectName(QString::fromLatin1(kSurveysFormName));
    setWindowTitle(QStringLiteral("Surveys and Inspections"));
    setModal(true);
    inspectionsWorkTable(ctx_.store, work_);

    // The surveys, code order; closed ones grey.
    surveys_ = new RecordGrid(ctx_.store.table(tables::kSurveys.name), tables::kSurveys.byCode,
                              surveyColumns(ctx_.store), this);
    surveys_->setObjectName(QStringLiteral("SURVEYSGRID"));
    surveys_->setAccessibleName(QStringLiteral("Surveys"));
    surveys_->records().setRowEnabled([](const Row& r) { return !surveyClosed(r); });
    keepHighlightVisible(surveys_);
    const int charWidth = surveys_->fontMetrics().averageCharWidth();
    // The width comes from a sample text as long as a full date and time, plus 16 pixels of
    // margin, so it follows the font in use.
    surveys_->setColumnWidth(
        0, surveys_->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + 16);
    surveys_->setColumnWidth(1, surveys_->fontMetrics().horizontalAdvance(QStringLiteral("Status")) + 16);
    surveys_->setColumnWidth(2, charWidth * 30 + 16);
    surveys_->setColumnWidth(3, charWidth * 30 + 16);

    // The inspections of the highlighted survey, newest first, read on demand.
    const TableStore& data = ctx_.store;
    // The model starts without belonging to a survey. surveyChanged() narrows it to one survey's
    // key before the screen is shown.
    inspectionRows_ =
        new StoreTableModel(ctx_.store.table(tables::kInspections.name), tables::kInspections.bySurvey,
                            {GridColumn{tarven::inspectionsHeading(std::nullopt),
                                        {},
                                        [&data](const Row& r) { return inspectionText(data, r); }}},
                            ModelStart{QString(), true, true}, this);
    inspections_ = new QTableView(this);
    inspections_->setObjectName(QStringLiteral("INSPECTIONSGRID"));
    inspections_->setAccessibleName(QStringLiteral("Inspections"));
    // setModel() gives the view a new selection model, so it must come before the connection to
    // selectionModel() further down.
    inspections_->setModel(inspectionRows_);
    inspections_->setSelectionBehavior(QAbstractItemView::SelectRows);
    inspections_->setSelectionMode(QAbstractItemView::SingleSelection);
    inspections_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    inspections_->setTabKeyNavigation(false);
    inspections_->setWordWrap(false);
    inspections_->verticalHeader()->hide();
    inspections_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    inspections_->verticalHeader()->setDefaultSectionSize(inspections_->fontMetrics().height() + 6);
    inspections_->horizontalHeader()->setStretchLastSection(true);
    inspections_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    inspections_->horizontalHeader()->setHighlightSections(false);
    // The rows are built from blank-padded codes: a fixed-pitch font keeps them in columns.
    inspections_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    keepHighlightVisible(inspections_);
    attachShortcutPopup(inspections_);
    reachEndOnCtrlEnd(inspections_, inspectionRows_);

    comments_ = new MemoBox(QStringLiteral("Comments"), this);
    comments_->setReadOnly(true);
    spell_ = tarven::spellButton(comments_, spellCaptionComments(), this);
    spell_->setEnabled(false);
    editComments_ = makeButton(kEditComments, this);
    save_ = makeButton(kSave, this);
    abort_ = makeButton(kAbort, this);
    save_->hide();
    abort_->hide();
    quit_ = new QuitButton(this);

    // The survey buttons beside the survey grid.
    auto* surveyButtons = new QVBoxLayout;
    // addButton() also adds each button to the list that button() searches. Members are kept only
    // for those whose state or caption changes later.
    add_ = addButton(kAddSurvey, &SurveysForm::addSurvey);
    surveyButtons->addWidget(add_);
    surveyButtons->addWidget(addButton(kEditSurvey, &SurveysForm::editSurvey));
    surveyButtons->addWidget(addButton(kDeleteSurvey, &SurveysForm::deleteSurvey));
    closeOut_ = addButton(closeOutCaption(), &SurveysForm::closeOutOrReopen);
    surveyButtons->addWidget(closeOut_);
    surveyButtons->addWidget(addButton(kWhatsLeft, &SurveysForm::whatsLeft));
    import_ = addButton(kImport, &SurveysForm::importScans);
    surveyButtons->addWidget(import_);
    surveyButtons->addWidget(addButton(kPrintReport, &SurveysForm::printReport));
    package_ = addButton(packageForTechnicianCaption(), &SurveysForm::packageSurvey);
    surveyButtons->addWidget(package_);
    surveyButtons->addWidget(addButton(kReceive, &SurveysForm::receiveSurvey));
    surveyButtons->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(surveys_, 1);
    top->addLayout(surveyButtons);

    // The inspection buttons and the comments beside the inspection list.
    situations_ = addButton(situationsCaption(false), &SurveysForm::siteSituations);
    QPushButton* deleteInspection = addButton(kDeleteInspection, &SurveysForm::deleteInspection);
    auto* commentsRow = new QHBoxLayout;
    commentsRow->addWidget(comments_, 1);
    commentsRow->addWidget(spell_, 0, Qt::AlignTop);
    auto* side = new QVBoxLayout;
    side->addLayout(leftRow({situations_, deleteInspection}));
    side->addWidget(labelFor(comments_, QStringLiteral("Comments"), this));
    side->addLayout(commentsRow, 1);
    side->addLayout(leftRow({editComments_, save_, abort_}));
    side->addLayout(buttonRow({quit_}));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(inspections_, 3);
    bottom->addLayout(side, 2);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addLayout(bottom, 1);
    resize(1040, 700);

    // Refreshing the grid can move the highlight by itself. The flag suppresses those signals, and
    // refreshSurveys() calls surveyChanged() once afterwards.
    connect(surveys_, &RecordGrid::highlightChanged, this, [this] {
        if (!refreshing_) surveyChanged();
    });
    // While comments are edited, a row change must not overwrite the text being typed.
    connect(inspections_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!editing_) showComments();
    });
    connect(editComments_, &QPushButton::clicked, this, &SurveysForm::editComments);
    connect(save_, &QPushButton::clicked, this, &SurveysForm::saveComments);
    connect(abort_, &QPushButton::clicked, this, &SurveysForm::abortComments);

    // This registration is what the refresh calls of the add and edit forms arrive at, with the
    // record number they stored.
    registration_ = ctx_.openForms.add(QString::fromLatin1(kSurveysFormName), this,
                                       [this](std::optional<qint64> recno) { refreshSurveys(recno); });

    // Opening: a technician's workstation cannot add; the first open survey, else the last one.
    refreshing_ = true;
    // With no survey to open on, the grid keeps its own highlight. The flag holds the signal back
    // so that the single surveyChanged() at the end does the first filling.
    if (const std::optional<qint64> first = openingSurvey(ctx_.store.table(tables::kSurveys.name)))
        surveys_->highlightRecno(*first);
    refreshing_ = false;
    surveys_->setFocus(Qt::OtherFocusReason);
    surveyChanged();
}

SurveysForm::~SurveysForm() {
    // Nothing reads TMPINSP once the screen has closed (the menu replaces it before the next
    // screen): a fill still waiting for a reader is dropped, and TMPINSP keeps what it last held.
    try {
        // An empty function replaces the waiting fill. That fill refers to both stores, so it must
        // not remain behind this screen. The exception is caught because one leaving a destructor
        // ends the program.
        work_.fillOnUse(tables::kInspectionsWork.name, {});
    } catch (const StoreError&) {  // a store already closed holds no fill
    }
}

// The slot is a member function without arguments, so each operation has to find its survey
// through the highlight.
QPushButton* SurveysForm::addButton(const QString& caption, void (SurveysForm::*slot)()) {
    QPushButton* b = makeButton(caption, this);
    connect(b, &QPushButton::clicked, this, slot);
    operations_.push_back(b);
    return b;
}

QPushButton* SurveysForm::button(const QString& caption) const {
    // Three buttons change their caption with the state, so either caption finds them, whichever
    // is showing: the reopen caption gives closeOut_ even while the button offers closing out.
    // Other captions are compared with the text on the buttons, and an unknown one gives nullptr.
    if (caption == closeOutCaption() || caption == reopenCaption()) return closeOut_;
    if (caption == packageForTechnicianCaption() || caption == packageForOfficeCaption()) return package_;
    if (caption == situationsCaption(false) || caption == situationsCaption(true)) return situations_;
    for (QPushButton* b : operations_)
        if (b->text() == caption) return b;
    for (QPushButton* b : {editComments_, save_, abort_})
        if (b->text() == caption) return b;
    return nullptr;
}

QString SurveysForm::inspectionsHeading() const {
    return inspectionRows_->headerData(0, Qt::Horizontal).toString();
}

std::optional<Row> SurveysForm::highlightedSurvey() const { return surveys_->highlighted(); }

int SurveysForm::highlightedInspectionRow() const {
    const QModelIndex i = inspections_->currentIndex();
    // -1 stands for no highlighted inspection, and highlightedInspection() turns it into nullopt.
    return i.isValid() ? i.row() : -1;
}

std::optional<Row> SurveysForm::highlightedInspection() const {
    const int row = highlightedInspectionRow();
    if (row < 0) return std::nullopt;
    return inspectionRows_->rowAt(row);
}

// Accepts a row number that may no longer fit the list and moves it to the nearest one. With 3
// rows, 5 becomes 2 and -1 becomes 0.
void SurveysForm::highlightInspection(int row) {
    const int n = inspectionRows_->rowCount();
    if (n == 0) {
        // An empty list keeps no old selection, and showComments() then empties the box.
        inspections_->selectionModel()->clear();
        showComments();
        return;
    }
    const QModelIndex i = inspectionRows_->index(std::clamp(row, 0, n - 1), 0);
    inspections_->selectionModel()->setCurrentIndex(
        i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    inspections_->scrollTo(i);
    // Called directly because Qt sends no row-change signal when the current row stays the same,
    // although its stored comments may have changed.
    showComments();
}

// ---- row-change processing ----------------------------------------------------------------------

void SurveysForm::refreshSurveys(std::optional<qint64> recno) {
    // The grid is reloaded silently, then the rest of the screen is renewed once, even when the
    // same survey stays highlighted, since its status or inspections may have changed.
    refreshing_ = true;
    surveys_->refresh(recno);
    refreshing_ = false;
    surveyChanged();
}

// Does nothing during a comments edit, because it would swap the inspection under the text being
// typed. With no survey, the code is empty, the list is cleared and the heading is built without a
// code.
void SurveysForm::surveyChanged() {
    if (editing_) return;
    const std::optional<Row> survey = highlightedSurvey();
    surveyCode_ = survey ? survey->text(kCode) : QString();
    refillWorkCopy(surveyCode_);
    showButtons(survey);
    inspectionRows_->setHeading(
        0, tarven::inspectionsHeading(survey ? std::optional<QString>(surveyCode_) : std::nullopt));
    // Without a code there is no key to narrow the list by, so the rows are cleared instead of
    // setting a prefix.
    if (trimBlanks(surveyCode_).isEmpty()) inspectionRows_->clearRows();
    else
        inspectionRows_->setPrefix(
            inspectionRows_->table().makeKey(tables::kInspections.bySurvey, {surveyCode_}));
    // Row 0 is the newest inspection, as the list runs from newest to oldest.
    highlightInspection(0);
}

// Only registers the work to be done: the inspections are copied into TMPINSP when something first
// reads it, so moving through many surveys does not copy each one. The code is captured by value
// because surveyCode_ may change before then, while the stores are captured by reference and must
// stay alive.
void SurveysForm::refillWorkCopy(const QString& surveyCode) {
    const TableStore& data = ctx_.store;
    TableStore& work = work_;
    work_.fillOnUse(tables::kInspectionsWork.name,
                    [&data, &work, surveyCode] { loadSurveyInspections(data, work, surveyCode); });
}

void SurveysForm::showButtons(const std::optional<Row>& survey) {
    // With no survey highlighted, the buttons are set as for an open one.
    const SurveyButtons b = surveyButtons(ctx_.globals.hqMode, survey && surveyClosed(*survey));
    closeOut_->setText(b.closeOutCaption);
    package_->setText(b.packageCaption);
    add_->setEnabled(b.addEnabled);
    import_->setEnabled(b.importEnabled);
    package_->setEnabled(b.packageEnabled);
    // The site button turns bold and changes its caption when the survey's site has situations on
    // record. Without a survey it is plain.
    const bool marked = survey && siteHasSituations(ctx_.store, survey->text(kLocation));
    QFont f = situations_->font();
    f.setBold(marked);
    situations_->setFont(f);
    situations_->setText(situationsCaption(marked));
}

// Reloads the rows of the current survey without changing the key, then restores a highlight by
// row number.
void SurveysForm::fillInspections(int highlight) {
    inspectionRows_->refresh();
    highlightInspection(highlight);
}

void SurveysForm::showComments() {
    // The comments are read from the inspections table by record number each time, so the box
    // shows what is stored and not what the list happened to load.
    const std::optional<Row> row = highlightedInspection();
    comments_->setValue(row ? storedComments(ctx_.store.table(tables::kInspections.name), *row, row->recno)
                            : QString());
}

// ---- the survey operations ----------------------------------------------------------------------

void SurveysForm::runOperation(const SurveyActions::SurveyOperation& operation, const QString& caption) {
    if (!finishCommentsEdit()) return;
    const std::optional<Row> survey = highlightedSurvey();
    if (!survey) return;
    if (operation) operation(ctx_, survey->text(kCode), this);
    else showScreenNotAvailable(ctx_.prompts, caption);
    refreshSurveys();
}

void SurveysForm::addSurvey() {
    // The mode is tested here too, so a direct call to the slot does nothing outside office mode,
    // whatever the button's state.
    if (!ctx_.globals.hqMode || !finishCommentsEdit()) return;
    const std::optional<qint64> added = openAddSurvey(ctx_, this);
    // A cancelled form gives nullopt, and the refresh then names no record to move to.
    refreshSurveys(added);
}

void SurveysForm::editSurvey() {
    if (!finishCommentsEdit()) return;
    const std::optional<Row> survey = highlightedSurvey();
    if (!survey) return;
    openEditSurvey(ctx_, survey->text(kCode), this);
    refreshSurveys();
}

// Without an adminGate the answer is false, so deleting is refused.
bool SurveysForm::gate() { return actions_.adminGate && actions_.adminGate(this); }

// The tests run from the gate to the questions, and the first refusal leaves everything untouched.
// A survey with inspections is confirmed twice, one without them once.
void SurveysForm::deleteSurvey() {
    if (!finishCommentsEdit()) return;
    const std::optional<Row> survey = highlightedSurvey();
    if (!survey) return;
    if (!gate()) return;
    if (surveyHasInspections(ctx_.store.table(tables::kInspections.name), survey->text(kCode)) &&
        !ctx_.prompts.yesNo(kDeleteQuestion, kInspectionsExist))
        return;
    if (!ctx_.prompts.yesNo(kDeleteQuestion, kLastChance)) return;
    // The survey before it in code order takes the highlight; the first survey when there is none.
    std::optional<qint64> before;
    // Read before the deletion, while the row numbers still fit: deleting row 4 remembers the
    // record of row 3. For row 0 nothing is remembered.
    if (const int row = surveys_->highlightedRow(); row > 0) {
        if (const std::optional<Row> r = surveys_->records().rowAt(row - 1)) before = r->recno;
    }
    // The namespace is needed because the member function of the same name hides the free one. The
    // record number comes from the row fetched before the questions, so the survey confirmed is
    // the one deleted.
    tarven::deleteSurvey(ctx_.store, survey->recno);
    refreshSurveys(before);
}

void SurveysForm::closeOutOrReopen() {
    if (!finishCommentsEdit()) return;
    const std::optional<Row> survey = highlightedSurvey();
    // The choice follows the survey's own status and not the caption on the button. The second
    // finishCommentsEdit() inside runOperation() has nothing left to do.
    if (survey && surveyClosed(*survey)) runOperation(actions_.reopen, reopenCaption());
    else runOperation(actions_.closeOut, closeOutCaption());
}

void SurveysForm::whatsLeft() { runOperation(actions_.whatsLeft, kWhatsLeft); }
void SurveysForm::importScans() { runOperation(actions_.importScans, kImport); }
void SurveysForm::printReport() { runOperation(actions_.printReport, kPrintReport); }
// The current caption is passed so that a notice names the button as the user sees it in this
// mode.
void SurveysForm::packageSurvey() { runOperation(actions_.package, package_->text()); }

// Does not go through runOperation(), since receiving needs no highlighted survey and must also
// work on an empty list.
void SurveysForm::receiveSurvey() {
    if (!finishCommentsEdit()) return;
    if (actions_.receive) actions_.receive(ctx_, this);
    else showScreenNotAvailable(ctx_.prompts, kReceive);
    refreshSurveys();
}

void SurveysForm::siteSituations() {
    if (!finishCommentsEdit()) return;
    const std::optional<Row> survey = highlightedSurvey();
    if (!survey) return;
    // Tested before the work table is filled, so a missing operation leaves that table alone.
    if (!actions_.siteSituations) {
        showScreenNotAvailable(ctx_.prompts, situationsCaption(false));
    } else {
        const Row site = siteRecord(ctx_.store, survey->text(kLocation));
        // The work table must hold this site's situations before the screen opens. For a survey
        // without a known site, the code comes from the empty record.
        worktables::fillSiteSituations(work_, ctx_.store, site.text(kCode));
        actions_.siteSituations(ctx_, site, this);
    }
    // Situations may have been added or removed, so the button's bold mark and caption are worked
    // out again.
    refreshSurveys();
}

// ---- inspections and their comments -------------------------------------------------------------

void SurveysForm::deleteInspection() {
    if (!finishCommentsEdit()) return;
    const std::optional<Row> inspection = highlightedInspection();
    if (!inspection) return;
    if (!gate()) return;
    // Taken before the record goes, because the list is renumbered afterwards. Deleting row 3
    // highlights row 2, the next newer inspection; deleting row 0 stays on row 0.
    const int row = highlightedInspectionRow();
    deleteInspectionRecord(ctx_.store, *inspection, inspection->recno);
    // The waiting or finished copy in TMPINSP would still contain the deleted inspection, so a new
    // fill is registered.
    refillWorkCopy(surveyCode_);
    fillInspections(std::max(row - 1, 0));
    inspections_->setFocus(Qt::OtherFocusReason);
}

// Switches all parts of the edit state together. Both lists are disabled so that the highlighted
// inspection, to which the typed text will be written, cannot be changed with mouse or keyboard.
void SurveysForm::setEditing(bool on) {
    editing_ = on;
    comments_->setReadOnly(!on);
    spell_->setEnabled(on);
    surveys_->setEnabled(!on);
    inspections_->setEnabled(!on);
    editComments_->setEnabled(!on);
    save_->setVisible(on);
    abort_->setVisible(on);
}

void SurveysForm::editComments() {
    if (editing_) return;
    setEditing(true);
    comments_->setFocus(Qt::OtherFocusReason);
}

// Writes the typed comments to the highlighted inspection and ends the edit. False means the edit
// is still on with the text kept, either because noteUnsentWork() refused or because the store
// reported an error, and callers must then stop what they were doing.
bool SurveysForm::storeComments() {
    const std::optional<Row> inspection = highlightedInspection();
    if (inspection) {
        if (!noteUnsentWork(ctx_, inspection->text(QStringLiteral("SURVEY")))) return false;
        try {
            saveInspectionRecordComments(ctx_.store, *inspection, comments_->value(), inspection->recno);
        } catch (const StoreError& e) {
            // Still editing, with the text as typed: Save again, or Abort.
            ctx_.prompts.problem(QStringLiteral("The comments could not be saved (") + e.message() +
                                 QLatin1Char(')'));
            comments_->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    // Editing ends before the list is reloaded, so the row-change handler is active again when the
    // highlight is restored.
    setEditing(false);
    if (inspection) {
        // The list and TMPINSP show the comments as stored now.
        refillWorkCopy(surveyCode_);
        // The row number is read as the argument, before fillInspections() reloads the model, so
        // the same row is highlighted again.
        fillInspections(highlightedInspectionRow());
    }
    return true;
}

// True means the caller may go on: either no edit was running or its text is now stored. Starting
// another operation therefore saves the comments and does not discard them.
bool SurveysForm::finishCommentsEdit() { return !editing_ || storeComments(); }

void SurveysForm::saveComments() {
    if (!editing_) return;
    if (storeComments()) inspections_->setFocus(Qt::OtherFocusReason);
}

void SurveysForm::abortComments() {
    if (!editing_) return;
    setEditing(false);
    // The typed text is replaced by the comments read from the store, so nothing has to be
    // remembered when an edit begins.
    showComments();
}

// Escape and the window's close box also arrive here in a QDialog. Pending comments are saved
// first, and when that fails the screen stays open.
void SurveysForm::reject() {
    if (finishCommentsEdit()) QDialog::reject();
}

// ---- opening ------------------------------------------------------------------------------------

void openSurveysWith(FormContext& ctx, SurveyActions actions, QWidget* parent) {
    // Declared before the form, so a work store opened here is destroyed after it. The form's
    // destructor still uses the store to drop its waiting fill.
    std::optional<TableStore> own;
    TableStore* work = ctx.workStore;
    if (!work) {
        try {
            own.emplace(TableStore::openWorkStore(ctx.globals.tempDir));
        } catch (const StoreError& e) {
            // No form exists yet, so the message is shown over the parent, and the screen does not
            // open.
            PromptsParent promptsParent(ctx.prompts, parent);
            ctx.prompts.problem(e.message());
            return;
        }
        work = &*own;
    }
    // A context of its own carries the work store, which leaves the caller's context unchanged. It
    // shares the globals, prompts, data store and open forms with it, and must stay in scope as
    // long as the form.
    FormContext screen{ctx.globals, ctx.prompts, ctx.store, ctx.openForms, work};
    SurveysForm form(screen, std::move(actions), parent);
    PromptsParent promptsParent(ctx.prompts, &form);
    form.exec();
}

}  // namespace tarven
