/*
 * Describes the customer, contract and site pick lists and runs them modally. The two limited
 * lists get their limiting code captured by value in small functions that decide where the list
 * opens, which rows can be chosen and what the add button passes on. Each pick function builds a
 * description and gives it to runRegistered(), which shows the form and returns the chosen code.
 * Records added from a list go through the register's own add form, opened with the pick list as
 * its parent.
 */
#include "registers/ui/RegisterPickLists.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "registers/ui/ContractsForm.h"
#include "registers/ui/CustomersForm.h"
#include "registers/ui/SiteForms.h"
#include "shell/FieldText.h"
#include "shell/OpenForms.h"

namespace tarven {

namespace {

// The opening of a limited list: `limit` sought on `tag` (limit code, then record code); with
// `current` given, limit + current sought there. Whatever is not found starts at the tag's first
// record.
std::optional<qint64> limitedOpening(const Table& table, const QString& tag, const QString& limit,
                                     const QString& current) {
    const auto recnoOf = [](const std::optional<Row>& r) -> std::optional<qint64> {
        if (!r) return std::nullopt;
        return r->recno;
    };
    // On an empty table this is none, and then every path below ends in none as well.
    const std::optional<Row> top = table.first(tag);
    if (isBlank(limit)) return recnoOf(top);
    // The key holds the limit alone, so the seek lands on the first record of that limit, whatever
    // its own code.
    const std::optional<Row> ofLimit = table.seek(tag, table.makeKey(tag, {limit}));
    if (!ofLimit) return recnoOf(top);
    if (isBlank(current)) return ofLimit->recno;
    const std::optional<Row> exact = table.seek(tag, table.makeKey(tag, {limit, current}));
    // A current code not found under this limit opens at the first record of the whole tag, not at
    // the first of the limit. With limit 00000012 and current 00000099 missing, the highlight may
    // stand on another limit's row.
    return exact ? exact->recno : recnoOf(top);
}

// An empty limit matches no row, so nothing can be chosen; without that test, rows with a blank
// field would match it. Trailing blanks are dropped on both sides, so a padded field still equals
// a shorter code.
std::function<bool(const Row&)> rowsOf(const QString& field, const QString& limit) {
    const QString wanted = withoutTrailingBlanks(limit);
    return [field, wanted](const Row& r) {
        return !wanted.isEmpty() && withoutTrailingBlanks(r.text(field)) == wanted;
    };
}

std::optional<Row> highlightedOf(QWidget* pickList) {
    // The add handlers receive a plain QWidget. The cast gives null for anything but a pick list,
    // and the result is then none.
    if (auto* p = qobject_cast<PickListForm*>(pickList)) return p->grid().highlighted();
    return std::nullopt;
}

std::optional<qint64> highlightedRecnoOf(QWidget* pickList) {
    const std::optional<Row> r = highlightedOf(pickList);
    if (!r) return std::nullopt;
    return r->recno;
}

// Runs a pick list modally, registered under its form name while it is open, so that an add form
// over it can redraw its grid after each save.
std::optional<QString> runRegistered(FormContext& ctx, const PickListSpec& desc, const QString& current,
                                     QWidget* parent) {
    PickListForm form(ctx, desc, current, parent);
    // Columns are matched by field name, so a list without a CODE column, such as the site list,
    // is left as it is.
    for (size_t i = 0; i < desc.columns.size(); ++i)
        if (desc.columns[i].field == QLatin1String("CODE")) fitCodeColumn(form.grid(), int(i));
    // The callback refers to the local form. The registration is declared after it and so is
    // destroyed first, which means no refresh can reach a form that is gone.
    const OpenForms::Registration registration =
        ctx.openForms.add(desc.formName, &form, [&form](std::optional<qint64> h) { form.grid().refresh(h); });
    PromptsParent pp(ctx.prompts, &form);
    form.exec();
    // The choice counts only when the dialog was accepted; closing it any other way gives none,
    // even with a row highlighted.
    return form.result() == QDialog::Accepted ? form.chosen() : std::nullopt;
}

}  // namespace

std::optional<qint64> contractPickOpening(const Table& contracts, const QString& customer,
                                          const QString& contract) {
    // The opening is sought on the by-customer tag, although the list is shown in contract number
    // order, because the caller hands in a contract code and not a number. The record number found
    // is valid under either tag.
    return limitedOpening(contracts, tables::kContracts.byCustomer, customer, contract);
}

std::optional<qint64> sitePickOpening(const Table& sites, const QString& contract, const QString& location) {
    return limitedOpening(sites, tables::kSites.byContract, contract, location);
}

PickListSpec customerPickListSpec() {
    PickListSpec s;
    s.formName = QStringLiteral("PICKCUSTOMER");
    s.caption = QStringLiteral("Pick Customer");
    s.table = tables::kCustomers.name;
    s.displayTag = tables::kCustomers.byName;
    // Rows are shown by name, but the caller's entry is a code, so seeking needs a tag of its own.
    s.seekTag = tables::kCustomers.byCode;
    s.columns = {{QStringLiteral("Code"), QStringLiteral("CODE")},
                 {QStringLiteral("Description"), QStringLiteral("DESCRIP")}};
    s.addCaption = QStringLiteral("Add Customer");
    s.add = [](FormContext& ctx, QWidget* pickList) {
        return openAddCustomer(ctx, highlightedRecnoOf(pickList), pickList);
    };
    return s;
}

PickListSpec contractPickListSpec(const TableStore& store, const QString& customer) {
    PickListSpec s;
    // The column function outlives this call, so it captures a pointer to the store. The store
    // must live as long as the description does.
    const TableStore* data = &store;
    s.formName = QStringLiteral("PICKCONTRACT");
    s.caption = QStringLiteral("Pick Contract");
    s.table = tables::kContracts.name;
    s.displayTag = tables::kContracts.byCustomerNumber;
    s.columns = {
        {QStringLiteral("Customer"), QStringLiteral("CUSTOMER"),
         [data](const Row& r) {
             return withoutTrailingBlanks(getCustNameByCode(*data, r.text(QStringLiteral("CUSTOMER"))));
         }},
        {QStringLiteral("Contract"), QStringLiteral("CONTRACT")}};
    s.opening = [customer](const Table& table, const QString& current) {
        return PickOpening{tables::kContracts.byCustomerNumber,
                           contractPickOpening(table, customer, current)};
    };
    s.rowEnabled = rowsOf(QStringLiteral("CUSTOMER"), customer);
    s.addCaption = QStringLiteral("Add Contract");
    // The new contract is for the limiting customer, even when the highlighted row belongs to
    // another one; that row only gives the starting contract.
    s.add = [customer](FormContext& ctx, QWidget* pickList) {
        return openAddContract(ctx, customer, highlightedRecnoOf(pickList), pickList);
    };
    return s;
}

PickListSpec sitePickListSpec(const QString& contract) {
    PickListSpec s;
    s.formName = QStringLiteral("PICKLOCATION");
    s.caption = QStringLiteral("Pick Site / Property");
    s.table = tables::kSites.name;
    s.displayTag = tables::kSites.byName;
    s.columns = {{QStringLiteral("Site Name / Property"), QStringLiteral("DESCRIP")}};
    s.opening = [contract](const Table& table, const QString& current) {
        // The record is sought by contract and site code, but the list is then shown on the
        // by-name tag.
        return PickOpening{tables::kSites.byName, sitePickOpening(table, contract, current)};
    };
    s.rowEnabled = rowsOf(QStringLiteral("CONTRACT"), contract);
    s.addCaption = QStringLiteral("Add Site");
    s.add = [contract](FormContext& ctx, QWidget* pickList) {
        // Unlike the other two add handlers, this one passes the whole highlighted row and not its
        // record number.
        return openAddSite(ctx, contract, highlightedOf(pickList), std::nullopt, pickList);
    };
    return s;
}

std::optional<QString> pickCustomer(FormContext& ctx, const QString& customer, QWidget* parent) {
    return runRegistered(ctx, customerPickListSpec(), customer, parent);
}

std::optional<QString> pickContract(FormContext& ctx, const QString& customer, const QString& contract,
                                    QWidget* parent) {
    return runRegistered(ctx, contractPickListSpec(ctx.store, customer), contract, parent);
}

std::optional<QString> pickLocation(FormContext& ctx, const QString& contract, const QString& location,
                                    QWidget* parent) {
    return runRegistered(ctx, sitePickListSpec(contract), location, parent);
}

}  // namespace tarven
