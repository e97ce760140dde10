/*
 * Runs the list, add and edit forms for situations, keeping a stored table and a work table in
 * step. The lists read the work table through SituationTables::work(), while adds, edits and
 * deletes go through data() to the stored table first and are copied to the work table only once
 * that has succeeded. Record numbers of the two tables are unrelated, so code crossing from one to
 * the other seeks by code or reads the stored row back. The handlers hold SituationTables by
 * reference, so it has to be created before a form and destroyed after it.
 */
#include "reference/ui/SituationForms.h"

#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "records/RecordRules.h"
#include "reports/SituationReports.h"
#include "reports/ui/LabelLayoutForm.h"
#include "reports/ui/ReportPrinter.h"
#include "shell/FieldText.h"
#include "shell/Globals.h"

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");
const QString kLocation = QStringLiteral("LOCATION");
const QString kDescrip = QStringLiteral("DESCRIP");
const QString kGeneralList = QStringLiteral("SITUATIONS");
const QString kSiteList = QStringLiteral("SPECIFICSITUATIONS");

QString emptyCodeMessage() {
    return QStringLiteral("Sorry - you must complete a code to add a new situation.");
}
QString codeInUseMessage() {
    return QStringLiteral("Sorry - you must complete a unique code to add a new situation.");
}
QString numberLikeMessage() {
    return QStringLiteral(
        "Sorry - The Code you have entered can be mistaken as a number.\r\n\r\n"
        "If it is a floor designation or similar, try this format instead:\r\n\r\n"
        "'FLR 09' or 'RM 237'");
}

// LOCATION is not shown, so nothing in the grid itself tells a general situation from a site's
// own; the caller's filling of the work table decides which kind is listed.
std::vector<GridColumn> situationColumns() {
    return {{QStringLiteral("Code"), kCode}, {QStringLiteral("Description"), kDescrip}};
}

// The printing hooks with the interactive defaults filled in for the list `form`.
ShowLayout showFor(FormContext& ctx, const SituationPrinting& printing, QWidget* form) {
    return printing.show ? printing.show : layoutPreviewer(ctx.globals, ctx.prompts, form);
}

ChooseFreeLabels chooseFor(const SituationPrinting& printing, QWidget* form) {
    if (printing.chooseFreeLabels) return printing.chooseFreeLabels;
    // Holds a bare pointer to the list form, so the closure may be used only while that form
    // exists.
    return [form] { return askUnusedLabels(form); };
}

std::optional<qint64> runAdd(SituationTables& tables, const std::optional<SituationSite>& site,
                             ListForm& list) {
    SituationAddForm add(tables, site, list.grid().highlighted(), &list);
    PromptsParent pp(tables.data().prompts, &add);
    add.exec();
    // A record number of the work table, as the list's highlight needs, or none when nothing was
    // added.
    return add.lastAdded();
}

void runEdit(SituationTables& tables, ListForm& list) {
    auto edit = makeEditSituationForm(tables, list.grid().highlighted(), &list);
    PromptsParent pp(tables.data().prompts, edit.get());
    edit->exec();
}

// Deletes the highlighted situation from TARSITE and TMPSITE unless inspections name it.
std::optional<qint64> deleteSituation(SituationTables& tables, ListForm& list) {
    const int row = list.grid().highlightedRow();
    const std::optional<Row> target = list.grid().highlighted();
    if (!target) return std::nullopt;
    const StoreTableModel& rows = list.grid().records();
    // The neighbour is chosen while the row positions still hold. With row 2 highlighted it is row
    // 1; with row 0 highlighted it is row 1, which moves up into its place. If the only row is
    // deleted there is no neighbour.
    const std::optional<Row> next = row > 0 ? rows.rowAt(row - 1) : rows.rowAt(row + 1);

    // The highlighted row's number belongs to TMPSITE and means nothing in TARSITE, so the stored
    // record is sought by code and location.
    const Table tarsite = tables.situations();
    const std::optional<Row> stored = tarsite.seek(
        tables::kSituations.byCode,
        tarsite.makeKey(tables::kSituations.byCode, {target->value(kCode), target->value(kLocation)}));
    if (stored) {
        const DeleteGuard inspections{tables::kInspections.name, tables::kInspections.bySituation,
                                      QStringLiteral("Unable To Delete - Inspections Exist!")};
        // A refused delete leaves before the work table is touched, so the row stays in both
        // tables and the highlight does not move.
        if (deleteRecord(tables.data(), tables::kSituations.name, stored->recno, {inspections}) !=
            DeleteOutcome::Deleted)
            return std::nullopt;
    }
    // Gone from TARSITE already (deleted at another workstation): the list catches up.
    tables.workTable().markDeleted(target->recno);
    if (!next) return std::nullopt;
    return next->recno;
}

// An empty list has no first row and gives none, which leaves the highlight alone.
std::optional<qint64> firstRow(const ListForm& list) {
    const std::optional<Row> first = list.grid().records().rowAt(0);
    if (!first) return std::nullopt;
    return first->recno;
}

}  // namespace

// ---- the code rule of typed codes -----------------------------------------------------------

bool codeReadsLikeNumber(const QString& code) {
    // Looks at one character only, the first that is not a space: "  12B" stops at index 2 on '1'
    // and is refused, "-A" is refused for its sign, and "FLR 09" stops on 'F' and passes although
    // digits follow.
    qsizetype i = 0;
    while (i < code.size() && code[i] == QLatin1Char(' ')) ++i;
    // A code of spaces alone, or an empty one, is not number-like; the required rule of the add
    // form deals with it and gives its own message.
    if (i == code.size()) return false;
    // A number is read only from a start of digits, a sign or a decimal point, so a code that
    // begins otherwise reads as 0.00 and a code that begins so is refused here already.
    return QStringLiteral("0123456789.-+").contains(code[i]);
}

// ---- the site and the work tables -----------------------------------------------------------

bool SituationSite::isSite() const { return !isBlank(code); }

SituationSite situationSite(const Row& siteRow) { return {siteRow.text(kCode), siteRow.text(kDescrip)}; }

QString siteReportTitle(const QString& siteDescription) {
    return QStringLiteral("Situations Specific to ") + QLatin1String(Globals::crlf) +
           withoutTrailingBlanks(siteDescription);
}

namespace {

// Opens a store only when the context brings none, so a work store that the caller already has
// open is shared instead of opened a second time.
std::optional<TableStore> ownWorkStore(const FormContext& ctx) {
    if (ctx.workStore) return std::nullopt;
    return TableStore::openWorkStore(ctx.globals.tempDir);
}

}  // namespace

// The initialisers depend on the order in which the members are declared: own_ first, then data_,
// which may point into own_, then work_, which takes its store from data_. Moving a member in the
// class would read one that is not yet built. The pointer into own_ is also why the class cannot
// be copied.
SituationTables::SituationTables(FormContext& ctx)
    : own_(ownWorkStore(ctx)), data_{ctx.globals, ctx.prompts, ctx.store, ctx.openForms,
                                     own_ ? &*own_ : ctx.workStore},
      work_{ctx.globals, ctx.prompts, *data_.workStore, ctx.openForms, data_.workStore} {}

Table SituationTables::situations() const { return data_.store.table(tables::kSituations.name); }
Table SituationTables::workTable() const { return work_.store.table(tables::kSituationsWork.name); }

// ---- the add form ---------------------------------------------------------------------------

namespace {

// Whether a site is given decides everything that differs between the two add forms: the form
// name, a typed or generated code, and the box that gets the focus. The rules run against TARSITE
// for both.
AddFormSpec situationAddSpec(SituationTables& tables, const std::optional<SituationSite>& site) {
    AddFormSpec desc;
    desc.formName = site ? QStringLiteral("ADDSPECIFICSITUATION") : QStringLiteral("ADDSITUATION");
    desc.caption = QStringLiteral("Add Situation");
    desc.boxes = {{QStringLiteral("Code"), kCode, site ? BoxDef::Kind::ReadOnly : BoxDef::Kind::Entry},
                  {QStringLiteral("Description"), kDescrip}};
    desc.rules.table = tables::kSituations.name;
    desc.rules.codeTag = tables::kSituations.byCode;
    // For example, if 00000041 is the highest digit code, the next one is 00000042. Typed codes
    // such as "FLR 09" do not count, and the refusal of number-like codes keeps typed ones out of
    // this sequence.
    if (site) desc.rules.generatedCode = CodeRule::HighestNumericPlusOne;
    desc.rules.required = RequiredRule{kCode, emptyCodeMessage()};
    // The code alone is sought on CODE + LOCATION: no situation of either kind may hold it.
    desc.rules.unique = {UniqueRule{kCode, tables::kSituations.byCode, codeInUseMessage()}};
    desc.focusField = site ? kDescrip : kCode;
    desc.refusalFocusField = kCode;
    desc.nextCodeAfterContinue = true;
    // Runs before the record is stored, and returning false stops the save. The site is captured
    // by value because the argument it comes from is gone once the form's constructor has
    // returned; the tables are captured by reference and must outlive the form.
    desc.beforeSave = [&tables, site](AddRecordForm& form, QVariantMap& v) {
        FormContext& ctx = tables.data();
        // A blank site would make the new situation a general one with a generated code.
        if (site && !site->isSite()) {
            ctx.prompts.problem(noSiteMessage());
            return false;
        }
        // A blank code is refused first (by the rules), one that reads like a number next.
        if (!site && !isBlank(v.value(kCode).toString()) && codeReadsLikeNumber(v.value(kCode).toString())) {
            ctx.prompts.problem(numberLikeMessage());
            form.focusField(kCode);
            return false;
        }
        // No box shows LOCATION, so it is added to the values here. The empty string for a general
        // situation is what marks it as general, and deleteSituation later uses the same field as
        // part of its key.
        v.insert(kLocation, site ? site->code : QString());
        return true;
    };
    // The same record in the list's work table, which the list shows.
    desc.afterSave = [&tables, site](AddRecordForm& form, const SaveOutcome& out) {
        // The fallback if the stored record cannot be read back: the form's current row stays the
        // one to highlight.
        std::optional<qint64> added = form.current();
        // The row is read back instead of taken from the boxes, so the work table and the form get
        // the code and description exactly as stored, a generated code included.
        if (const std::optional<Row> stored = tables.situations().get(out.recno)) {
            Table tmpsite = tables.workTable();
            // From here on the number is that of the new TMPSITE row. Passing on out.recno would
            // highlight an unrelated row, since it counts in TARSITE.
            added = tmpsite.appendByName(*stored->layout, stored->values);
            form.setValue(kCode, stored->text(kCode));
            form.setValue(kDescrip, stored->text(kDescrip));
        }
        // Must follow the append, or the list would be redrawn without the new row. The two lists
        // are registered under different form names, so the site decides which one is refreshed.
        tables.data().openForms.refresh(site ? kSiteList : kGeneralList, added);
        return added;
    };
    return desc;
}

}  // namespace

// The form gets the data context because its rules belong to TARSITE, although the start row comes
// from the work table and only supplies values to begin with.
SituationAddForm::SituationAddForm(SituationTables& tables, std::optional<SituationSite> site,
                                   const std::optional<Row>& start, QWidget* parent)
    : AddRecordForm(tables.data(), situationAddSpec(tables, site), start, parent),
      siteSpecific_(site.has_value()) {}

// ---- the edit form --------------------------------------------------------------------------

std::unique_ptr<EditRecordForm> makeEditSituationForm(SituationTables& tables, const std::optional<Row>& row,
                                                      QWidget* parent) {
    EditFormSpec desc;
    desc.formName = QStringLiteral("EDITSITUATION");
    desc.caption = QStringLiteral("Edit Situation");
    desc.boxes = {{QStringLiteral("Code"), kCode, BoxDef::Kind::ReadOnly},
                  {QStringLiteral("Description"), kDescrip}};
    desc.rules.table = tables::kSituations.name;
    desc.rules.codeTag =
        tables::kSituations.byCode;  // the code alone is sought: it is unique over both kinds
    desc.rules.blankCodeMessage = QStringLiteral("Sorry - you must complete a code to edit a situation.");
    desc.rules.fields = {kDescrip};
    desc.saveCaption = QStringLiteral("Save & Continue");
    desc.focusField = kDescrip;
    auto form = std::make_unique<EditRecordForm>(tables.data(), desc, row, parent);
    // The caller will own the form, so the handler keeps a plain pointer. The form is also the
    // context object of the connection, which Qt therefore drops together with it. Qt calls
    // directly connected slots in the order of connection, which puts this one after a save
    // connected in the form's constructor.
    EditRecordForm* f = form.get();
    // The rules find the TARSITE record by its code; the work row can be addressed directly, so
    // its number is kept for the handler. On an empty list there is none and nothing is mirrored.
    const std::optional<qint64> workRow = row ? std::optional<qint64>(row->recno) : std::nullopt;
    // Runs after the form's own save: mirror what was stored, or send the focus back.
    QObject::connect(f->saveButton(), &QPushButton::clicked, f, [&tables, f, workRow] {
        if (!f->wasSaved()) {
            f->focusField(kDescrip);
            return;
        }
        // Only the description is copied, matching the one field that the rules allow to change.
        if (workRow) tables.workTable().replaceFields(*workRow, {{kDescrip, f->value(kDescrip)}});
    });
    return form;
}

// ---- the lists ------------------------------------------------------------------------------

std::unique_ptr<ListForm> makeGeneralSituationsList(SituationTables& tables, QWidget* parent,
                                                    SituationPrinting printing) {
    // The list is given the work context, in which TMPSITE is looked up in the work store; the
    // data context would look for it in the data folder. The forms its buttons open take
    // tables.data() instead.
    auto form = std::make_unique<ListForm>(
        tables.work(),
        ListFormSpec{kGeneralList, QStringLiteral("Situations / Property Locations"),
                     tables::kSituationsWork.name, tables::kSituationsWork.tag, situationColumns()},
        parent);
    form->addButton(QStringLiteral("Add Situation"),
                    [&tables](ListForm& f) { return runAdd(tables, std::nullopt, f); });
    form->addButton(QStringLiteral("Edit Situation"), [&tables](ListForm& f) -> std::optional<qint64> {
        runEdit(tables, f);
        // None leaves the highlight on the row just edited.
        return std::nullopt;
    });
    form->addButton(QStringLiteral("Delete"), [&tables](ListForm& f) { return deleteSituation(tables, f); });
    QPushButton* print =
        form->addButton(QStringLiteral("Print"), [&tables, printing](ListForm& f) -> std::optional<qint64> {
            const auto report = situationsReport(tables.workTable());
            // The report is destroyed when this handler returns, so the show hook has to be
            // finished with it by then.
            showFor(tables.data(), printing, &f)(*report);
            return std::nullopt;
        });
    print->setIcon(printerPicture());
    return form;
}

std::unique_ptr<ListForm> makeSiteSituationsList(SituationTables& tables, const SituationSite& site,
                                                 QWidget* parent, SituationPrinting printing) {
    auto form = std::make_unique<ListForm>(
        tables.work(),
        ListFormSpec{kSiteList, QStringLiteral("Site Specific Situations "), tables::kSituationsWork.name,
                     tables::kSituationsWork.tag, situationColumns()},
        parent);
    // On a technician's workstation the list can only be printed.
    if (tables.data().globals.hqMode) {
        // The site is copied into the handler, because the parameter is a reference that need not
        // live as long as the list.
        form->addButton(QStringLiteral("Add Situation"),
                        [&tables, site](ListForm& f) { return runAdd(tables, site, f); });
        form->addButton(QStringLiteral("Edit Situation"), [&tables](ListForm& f) -> std::optional<qint64> {
            runEdit(tables, f);
            return std::nullopt;
        });
        // Needs no site: the highlighted row carries its own LOCATION, from which deleteSituation
        // makes the key.
        form->addButton(QStringLiteral("Delete"),
                        [&tables](ListForm& f) { return deleteSituation(tables, f); });
    }
    const QString title = siteReportTitle(site.description);
    // This report reads TARSITE by the site code, not the rows on screen, whereas the labels below
    // are made from TMPSITE. Both carry the same title.
    QPushButton* list = form->addButton(
        QStringLiteral("Print List"), [&tables, printing, site, title](ListForm& f) -> std::optional<qint64> {
            const auto report = specificSituationsReport(tables.situations(), site.code, title);
            showFor(tables.data(), printing, &f)(*report);
            return std::nullopt;
        });
    list->setIcon(printerPicture());
    QPushButton* labels =
        form->addButton(QStringLiteral("Print Labels"), [&tables, printing, title](ListForm& f) {
            LabelPrintJob job;
            job.workTable = situationLabelTable();
            const Table tmpsite = tables.workTable();
            // Scanned by the tag that also orders the list, so the labels come out in the order
            // shown on screen.
            job.rows = labelSourceScan(tmpsite, tables::kSituationsWork.tag);
            job.nothingText = QStringLiteral("There must be some Situations to print them");
            job.nothingTitle = QStringLiteral("Problem");
            // A factory, because the layout can be built only once printLabels has the label rows;
            // they are moved into it, and the title is held by copy.
            job.layout = [title](LabelRows rows) {
                return std::make_unique<SituationLabels>(std::move(rows), title);
            };
            printLabels(tables.data().prompts, tables.workStore(), tmpsite, job, chooseFor(printing, &f),
                        showFor(tables.data(), printing, &f));
            // After the labels the highlight goes to the first row, whether or not anything was
            // printed.
            return firstRow(f);
        });
    labels->setIcon(previewPicture());
    return form;
}

// ---- entry-box display --------------------------------------------------------------------

// ---- entry points -----------------------------------------------------------------------------

void openGeneralSituations(FormContext& ctx, QWidget* parent) {
    // Declared before the form so that it is destroyed last; the form's handlers refer to it, and
    // a work store opened here closes with it.
    SituationTables tables(ctx);
    auto form = makeGeneralSituationsList(tables, parent);
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
}

QString noSiteMessage() {
    // Shared by openSiteSituations, which refuses to open the list, and the add form, which
    // refuses to save.
    return QStringLiteral("Sorry - there is no site to show the situations of. Choose a site first.");
}

void openSiteSituations(FormContext& ctx, const SituationSite& site, QWidget* parent) {
    // Tested before SituationTables is built, so a refusal opens no work store. There is no list
    // form yet, so the message is parented to the caller's window.
    if (!site.isSite()) {
        PromptsParent pp(ctx.prompts, parent);
        ctx.prompts.problem(noSiteMessage());
        return;
    }
    SituationTables tables(ctx);
    auto form = makeSiteSituationsList(tables, site, parent);
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
}

void openSiteSituations(FormContext& ctx, const Row& site, QWidget* parent) {
    openSiteSituations(ctx, situationSite(site), parent);
}

void openSiteSituations(FormContext& ctx, const QString& siteCode, QWidget* parent) {
    // Starts with the code alone. If the table of sites holds the code, the row's own code and
    // name replace it; if not, the list still opens for that code, and its report title ends after
    // the line break with no name.
    SituationSite site{siteCode, QString()};
    // A blank code skips the seek and is passed on, so that the overload taking a SituationSite
    // gives the one refusal for all callers.
    if (site.isSite()) {
        const Table sites = ctx.store.table(tables::kSites.name);
        if (const auto r =
                sites.seek(tables::kSites.byCode, sites.makeKey(tables::kSites.byCode, {siteCode})))
            site = situationSite(*r);
    }
    openSiteSituations(ctx, site, parent);
}

}  // namespace tarven
