#pragma once
// The rules of the contracts register as plain logic over the store (no widgets): the customer
// choices of the contract forms, the add and edit saves, the delete guards, and the contracts
// screen's work table of the highlighted contract's sites.
//
// Refusals go through the context's prompts with the register's own texts; the forms only bind
// boxes and buttons to these functions.

#include "platform/TableStore.h"
#include "records/RecordRules.h"
#include "shell/FormContext.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace tarven {

// The fields of TARCONT that the contract rules and the contracts form name.
namespace contractfields {
inline const QString kCode = QStringLiteral("CODE");
inline const QString kNumber = QStringLiteral("CONTRACT");
inline const QString kCustomer = QStringLiteral("CUSTOMER");
inline const QString kAddress = QStringLiteral("ADDRESS");
inline const QString kComments = QStringLiteral("COMMENTS");
}  // namespace contractfields

// CTARCUST: the live customers by name, for the customer box.
struct CustomerChoice {
    QString name;  // DESCRIP, trailing blanks removed
    QString code;  // CODE, 8 characters
};
std::vector<CustomerChoice> customerChoices(const TableStore& store);

// Saves a new contract from `values` (CONTRACT, CUSTOMER, ADDRESS, COMMENTS): the customer test,
// the number test, then in one transaction the code, the number's uniqueness and the append.
SaveOutcome addContract(FormContext& ctx, const QVariantMap& values);
// Saves the edit of the contract `code`: the number's uniqueness when it differs from `original`,
// then in one transaction the record found again and CONTRACT, CUSTOMER, ADDRESS and COMMENTS
// rewritten. An empty number is not refused here.
SaveOutcome editContract(FormContext& ctx, const QString& code, const QVariantMap& original,
                         const QVariantMap& values);

// The delete guards of a contract: its sites, then its surveys.
std::vector<DeleteGuard> contractDeleteGuards();

// Fills the contracts screen's work table TMPLOC of `work` with the live sites of the contract
// `contractCode` (in code order), in one transaction; no contract leaves it empty.
void loadContractSites(TableStore& work, const TableStore& store, const std::optional<QString>& contractCode);

}  // namespace tarven
