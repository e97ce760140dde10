/*
 * Describes the technician list and its add and edit forms as data and hands the descriptions to
 * the general ListForm, AddRecordForm and EditRecordForm. Each open function looks its row up
 * where it has one, builds the form, points the prompts at it while it runs, and reads any result
 * once exec has returned. The list's buttons go through the same open functions and pass the
 * highlighted record number, so a row travels between forms as a number and not as a copy. The add
 * and edit forms share one set of boxes but keep separate rules.
 */
#include "reference/ui/TechniciansForm.h"

#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"

namespace tarven {

namespace {

// Boxes, rules and list columns name a field through these constants, so a box and the rule that
// tests it cannot drift apart.
const QString kCode = QStringLiteral("CODE");
const QString kName = QStringLiteral("FULLNAME");
const QString kJob = QStringLiteral("JOBTITLE");
const QString kMobile = QStringLiteral("MOBNO");
const QString kEmail = QStringLiteral("EMAIL");

// CODE is read-only in both forms: addSpec has it generated, and editSpec leaves it out of the
// fields it writes.
std::vector<BoxDef> boxes() {
    return {
        {QStringLiteral("Code"), kCode, BoxDef::Kind::ReadOnly},
        {QStringLiteral("Full Name"), kName},
        {QStringLiteral("Job Title"), kJob},
        {QStringLiteral("Mobile Phone No."), kMobile},
        {QStringLiteral("EMail Address"), kEmail},
    };
}

AddFormSpec addSpec() {
    AddFormSpec s;
    s.formName = QStringLiteral("ADDTECHNICIAN");
    s.caption = QStringLiteral("Add Technician / Engineer");
    s.listForm = QStringLiteral("TECHNICIANS");
    s.boxes = boxes();
    s.rules.table = tables::kTechnicians.name;
    s.rules.codeTag = tables::kTechnicians.byCode;
    s.rules.generatedCode = CodeRule::HighestPlusOne;
    s.rules.required =
        RequiredRule{kName, QStringLiteral("Sorry - you must complete a Full Name to add a new Technician.")};
    // The uniqueness test looks names up on byName, the same tag that orders the list in
    // makeTechniciansForm.
    s.rules.unique = {
        UniqueRule{kName, tables::kTechnicians.byName,
                   QStringLiteral("Sorry - you must complete a unique Full Name to add a new Technician.")}};
    s.rules.firstRowTagOnRefusal = tables::kTechnicians.byName;
    s.focusField = kName;
    s.firstRowTagAtOpening = tables::kTechnicians.byName;
    return s;
}

EditFormSpec editSpec() {
    EditFormSpec s;
    s.formName = QStringLiteral("EDITTECHNICIAN");
    s.caption = QStringLiteral("Edit Technician / Engineer");
    s.boxes = boxes();
    s.rules.table = tables::kTechnicians.name;
    s.rules.codeTag = tables::kTechnicians.byCode;
    s.rules.required = RequiredRule{kName, QStringLiteral("Sorry - you must complete a Full Name.")};
    s.rules.unique = {UniqueRule{kName, tables::kTechnicians.byName,
                                 QStringLiteral("Sorry - you must complete a unique Full Name.")}};
    // CODE stays out of the written fields because codeTag identifies the record by it.
    s.rules.fields = {kName, kJob, kMobile, kEmail};
    s.saveCaption = QStringLiteral("Save");
    s.focusField = kMobile;
    return s;
}

}  // namespace

std::unique_ptr<ListForm> makeTechniciansForm(FormContext& ctx, QWidget* parent) {
    ListFormSpec desc{QStringLiteral("TECHNICIANS"),
                      QStringLiteral("Technicians / Engineers"),
                      tables::kTechnicians.name,
                      tables::kTechnicians.byName,
                      {{QStringLiteral("Full Name"), kName},
                       {QStringLiteral("Job Title"), kJob},
                       {QStringLiteral("Mobile No."), kMobile},
                       {QStringLiteral("EMail Address"), kEmail}}};
    auto form = std::make_unique<ListForm>(ctx, desc, parent);
    form->addButton(QStringLiteral("Add Technician"), [](ListForm& f) {
        return openAddTechnician(f.context(), f.grid().highlightedRecno(), &f);
    });
    // The return type is spelled out because a bare nullopt would not deduce to the optional
    // record number that the add button's handler returns. An edit creates no record, so there is
    // no new one to report.
    form->addButton(QStringLiteral("Edit Technician"), [](ListForm& f) -> std::optional<qint64> {
        openEditTechnician(f.context(), f.grid().highlightedRecno(), &f);
        return std::nullopt;
    });
    // The guard looks for surveys through their byTechnician tag; a technician named by one is
    // kept, so no survey is left pointing at a missing record.
    form->addDeleteButton({DeleteGuard{tables::kSurveys.name, tables::kSurveys.byTechnician,
                                       QStringLiteral("Unable To Delete - Surveys Exist!")}});
    return form;
}

std::unique_ptr<AddRecordForm> makeAddTechnicianForm(FormContext& ctx, const std::optional<Row>& start,
                                                     QWidget* parent) {
    return std::make_unique<AddRecordForm>(ctx, addSpec(), start, parent);
}

std::unique_ptr<EditRecordForm> makeEditTechnicianForm(FormContext& ctx, const std::optional<Row>& record,
                                                       QWidget* parent) {
    return std::make_unique<EditRecordForm>(ctx, editSpec(), record, parent);
}

void openTechnicians(FormContext& ctx, QWidget* parent) {
    auto form = makeTechniciansForm(ctx, parent);
    // Declared after the form so that it is destroyed first: the prompts must not be left with a
    // parent that is already gone. The two functions below rely on the same order.
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
}

std::optional<qint64> openAddTechnician(FormContext& ctx, std::optional<qint64> startRecno, QWidget* parent) {
    auto form = makeAddTechnicianForm(ctx, liveRow(ctx, tables::kTechnicians.name, startRecno), parent);
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
    // Has to be read here, after exec and before the form is destroyed at the end of the function.
    return form->current();
}

bool openEditTechnician(FormContext& ctx, std::optional<qint64> recno, QWidget* parent) {
    auto form = makeEditTechnicianForm(ctx, liveRow(ctx, tables::kTechnicians.name, recno), parent);
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
    return form->wasSaved();
}

}  // namespace tarven
