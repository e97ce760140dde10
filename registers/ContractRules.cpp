/*
 * Checks and saves contracts, supplies the guards for deleting them and copies a contract's sites
 * into a work table. Both saves cut the incoming values down to four fields, describe their checks
 * in a rules object and leave the code, the uniqueness test and the write to addRecord or
 * editRecord. The customer test of an add is made here, before those rules run. loadContractSites
 * only reads the main store and writes to the work store.
 */
#include "registers/ContractRules.h"

#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "shell/FieldText.h"

namespace tarven {

using namespace contractfields;

namespace {

// Fields absent from `values` stay absent instead of turning into empty ones, and anything outside
// the four, CODE included, is dropped before it can reach a save.
QVariantMap contractValues(const QVariantMap& values) {
    QVariantMap out;
    for (const QString& f : {kNumber, kCustomer, kAddress, kComments})
        if (values.contains(f)) out.insert(f, values.value(f));
    return out;
}

}  // namespace

std::vector<CustomerChoice> customerChoices(const TableStore& store) {
    std::vector<CustomerChoice> out;
    store.table(tables::kCustomers.name).scan({tables::kCustomers.byName}, [&](const Row& r) {
        out.push_back({withoutTrailingBlanks(r.text(QStringLiteral("DESCRIP"))), r.text(kCode)});
        return true;
    });
    return out;
}

SaveOutcome addContract(FormContext& ctx, const QVariantMap& values) {
    if (isBlank(values.value(kCustomer).toString())) {
        ctx.prompts.problem(QStringLiteral("Sorry - you must complete a Customer to add a new Contact."));
        SaveOutcome out;
        out.focusField = kCustomer;
        return out;
    }
    // One text serves both an empty and a duplicate number, so it goes to the required rule and to
    // the unique rule.
    const QString numberMessage =
        QStringLiteral("Sorry - you must complete a unique Contract Number to add a new Contract.");
    AddRules rules;
    rules.table = tables::kContracts.name;
    rules.codeTag = tables::kContracts.byCode;
    rules.generatedCode = CodeRule::HighestPlusOne;
    rules.required = RequiredRule{kNumber, numberMessage};
    rules.unique = {{kNumber, tables::kContracts.byNumber, numberMessage}};
    return addRecord(ctx, rules, contractValues(values));
}

SaveOutcome editContract(FormContext& ctx, const QString& code, const QVariantMap& original,
                         const QVariantMap& values) {
    EditRules rules;
    rules.table = tables::kContracts.name;
    rules.codeTag = tables::kContracts.byCode;
    rules.unique = {{kNumber, tables::kContracts.byNumber,
                     QStringLiteral("Sorry the contract number must be unique - this one isn't")}};
    rules.fields = {kNumber, kCustomer, kAddress, kComments};
    // Both maps get the same cut, so old and new values are compared over the same fields.
    return editRecord(ctx, rules, code, contractValues(original), contractValues(values));
}

std::vector<DeleteGuard> contractDeleteGuards() {
    return {{tables::kSites.name, tables::kSites.byContract,
             QStringLiteral("Unable To Delete - Locations Exist!")},
            {tables::kSurveys.name, tables::kSurveys.byContract,
             QStringLiteral("Unable To Delete - Surveys Exist!")}};
}

void loadContractSites(TableStore& work, const TableStore& store,
                       const std::optional<QString>& contractCode) {
    Table tmploc = work.table(tables::kSitesWork.name);
    Transaction t(work);
    // Emptied even when no contract is given, so the sites of the contract highlighted before do
    // not linger.
    tmploc.zap();
    if (contractCode) {
        const Table sites = store.table(tables::kSites.name);
        const QString tag = tables::kSites.byContract;  // CONTRACT + CODE
        std::vector<Record> found;
        // The key holds only the contract, the first part of the tag, so the scan takes in the
        // sites of that contract whatever their codes and meets them by code.
        sites.scan({tag, Visibility::Live, sites.makeKey(tag, {*contractCode}), true}, [&](const Row& r) {
            found.push_back(r.values);
            return true;
        });
        for (const Record& values : found) tmploc.append(values);
    }
    t.commit();
}

}  // namespace tarven
