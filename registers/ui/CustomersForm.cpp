/*
 * Builds the customer list, the add form and the edit form by filling in description records and
 * handing them to the general ListForm, AddRecordForm and EditRecordForm classes. The box layout
 * and the name field are shared, while the add and edit descriptions carry their own rules and
 * messages. Control starts in openCustomers, whose list buttons open the add or edit form modally
 * and hand a record number back for the list to highlight. Records travel between the forms as
 * record numbers, and the row is read from the table again when a form opens.
 */
#include "registers/ui/CustomersForm.h"

#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "registers/ui/SiteForms.h"
#include "shell/ui/SpellCheck.h"

#include <QPushButton>

namespace tarven {

namespace {

// One constant serves the required rule, the unique rule, the list column and the starting focus,
// so these cannot drift apart.
const QString kName = QStringLiteral("DESCRIP");

// Both the add and the edit description use this list, so a box added here appears in both forms.
// A new box that edits should store also needs its field in editedFields().
std::vector<BoxDef> customerBoxes() {
    using K = BoxDef::Kind;
    return {
        {QStringLiteral("Code"), QStringLiteral("CODE"), K::ReadOnly, EntryKind::GeneratedCode, kCodeWidth},
        {QStringLiteral("Name/Description"), kName, K::Entry},
        {QStringLiteral("Contact"), QStringLiteral("CONTACT"), K::Entry},
        {QStringLiteral("Address"), QStringLiteral("ADDRESS"), K::Memo, EntryKind::Plain, 0,
         spellCaptionAddress()},
        {QStringLiteral("Telephone"), QStringLiteral("TELNO"), K::Entry},
        {QStringLiteral("Fax No."), QStringLiteral("FAXNO"), K::Entry},
        {QStringLiteral("EMail Address"), QStringLiteral("EMAIL"), K::Entry},
        {QStringLiteral("Comments"), QStringLiteral("COMMENTS"), K::Memo, EntryKind::Plain, 0,
         spellCaptionComments()},
    };
}

// These are the fields of customerBoxes() without CODE: the code identifies the customer, so the
// edit rules do not list it among the fields to change.
const QStringList& editedFields() {
    static const QStringList fields = {kName,
                                       QStringLiteral("CONTACT"),
                                       QStringLiteral("ADDRESS"),
                                       QStringLiteral("TELNO"),
                                       QStringLiteral("FAXNO"),
                                       QStringLiteral("EMAIL"),
                                       QStringLiteral("COMMENTS")};
    return fields;
}

}  // namespace

ListFormSpec customersListSpec() {
    return {QStringLiteral("CUSTOMERS"),
            QStringLiteral("Customers"),
            tables::kCustomers.name,
            tables::kCustomers.byName,
            {{QStringLiteral("Code"), QStringLiteral("CODE")},
             {QStringLiteral("Description"), kName},
             {QStringLiteral("Contact"), QStringLiteral("CONTACT")}}};
}

AddFormSpec addCustomerSpec() {
    AddFormSpec desc;
    desc.formName = QStringLiteral("ADDCUSTOMER");
    desc.caption = QStringLiteral("Add Customer");
    desc.listForm = QStringLiteral("CUSTOMERS");
    desc.boxes = customerBoxes();
    desc.rules.table = tables::kCustomers.name;
    // The code tag goes with the rule for issuing the next code, since the code box is read-only
    // and the user never types one.
    desc.rules.codeTag = tables::kCustomers.byCode;
    desc.rules.generatedCode = CodeRule::HighestPlusOne;
    desc.rules.required =
        RequiredRule{kName, QStringLiteral("Sorry - you must complete a Name to add a new company.")};
    // The name is checked twice, for being filled in and for being unique, each with its own
    // message. The unique check names the by-name tag, so that tag has to stay keyed on the same
    // field as kName.
    desc.rules.unique = {{kName, tables::kCustomers.byName,
                          QStringLiteral("Sorry - you must complete a unique Name to add a new company.")}};
    // The code box comes first but takes no typing, so the cursor starts in the name.
    desc.focusField = kName;
    return desc;
}

EditFormSpec editCustomerSpec() {
    EditFormSpec desc;
    desc.formName = QStringLiteral("EDITCUSTOMER");
    desc.caption = QStringLiteral("Edit Customer");
    desc.boxes = customerBoxes();
    desc.rules.table = tables::kCustomers.name;
    desc.rules.codeTag = tables::kCustomers.byCode;
    desc.rules.required = RequiredRule{kName, QStringLiteral("Sorry - you must complete a Name.")};
    desc.rules.unique = {
        {kName, tables::kCustomers.byName, QStringLiteral("Sorry - you must complete a unique Name.")}};
    desc.rules.fields = editedFields();
    desc.saveCaption = QStringLiteral("Save");
    desc.focusField = kName;
    return desc;
}

// The guard pairs the contracts table with its by-customer tag, because the question asked is
// whether a contract carries this customer's code.
DeleteGuard customerDeleteGuard() {
    return {tables::kContracts.name, tables::kContracts.byCustomer,
            QStringLiteral("Unable To Delete - Contracts Exist!")};
}

std::unique_ptr<AddRecordForm> makeAddCustomerForm(FormContext& ctx, const std::optional<Row>& start,
                                                   QWidget* parent) {
    auto form = std::make_unique<AddRecordForm>(ctx, addCustomerSpec(), start, parent);
    // The button's handler needs a plain pointer because the unique_ptr itself is moved out to the
    // caller on return. The form object stays at the same address, so the pointer remains good
    // while the form lives.
    AddRecordForm* f = form.get();
    fitCodeBox(f->box(QStringLiteral("CODE")));
    f->addButtonBeside(kName, QStringLiteral("Clear Entries"), [f] {
        f->clearValues({QStringLiteral("CODE")});
        f->focusField(kName);
    });
    return form;
}

std::unique_ptr<EditRecordForm> makeEditCustomerForm(FormContext& ctx, const std::optional<Row>& record,
                                                     QWidget* parent) {
    auto form = std::make_unique<EditRecordForm>(ctx, editCustomerSpec(), record, parent);
    fitCodeBox(form->box(QStringLiteral("CODE")));
    return form;
}

std::unique_ptr<ListForm> makeCustomersForm(FormContext& ctx, QWidget* parent) {
    auto form = std::make_unique<ListForm>(ctx, customersListSpec(), parent);
    fitCodeColumn(form->grid(), 0);
    form->addButton(QStringLiteral("Add Customer"), [](ListForm& list) {
        return openAddCustomer(list.context(), list.grid().highlightedRecno(), &list);
    });
    form->addButton(QStringLiteral("Edit Customer"), [](ListForm& list) -> std::optional<qint64> {
        // The record number is taken before the edit form opens and returned whether or not
        // anything was stored. A customer renamed from the top of the list to the bottom is
        // therefore still the one highlighted.
        const std::optional<qint64> recno = list.grid().highlightedRecno();
        openEditCustomer(list.context(), recno, &list);
        return recno;
    });
    form->addDeleteButton({customerDeleteGuard()});
    return form;
}

void openCustomers(FormContext& ctx, QWidget* parent) {
    std::unique_ptr<ListForm> form = makeCustomersForm(ctx, parent);
    // Declared after the form, so it is destroyed first, while the form it points to still exists.
    // The other open functions here keep the same order.
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
}

std::optional<qint64> openAddCustomer(FormContext& ctx, std::optional<qint64> startRecno, QWidget* parent) {
    std::unique_ptr<AddRecordForm> form =
        makeAddCustomerForm(ctx, liveRow(ctx, tables::kCustomers.name, startRecno), parent);
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
    // Read after the modal run but before the form is destroyed; it is empty when no customer was
    // stored.
    return form->current();
}

bool openEditCustomer(FormContext& ctx, std::optional<qint64> recno, QWidget* parent) {
    std::unique_ptr<EditRecordForm> form =
        makeEditCustomerForm(ctx, liveRow(ctx, tables::kCustomers.name, recno), parent);
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
    return form->wasSaved();
}

}  // namespace tarven
