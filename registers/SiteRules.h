#pragma once
// The rules of the sites register as plain logic over the store (no widgets): a site (property,
// premises) of a customer under one contract, in TARLOC. A site's code is issued across the sites
// of every contract; its name is required and unique within its contract (all 30 characters),
// another contract may have a site of the same name.
//
// Refusals go through the context's prompts with the register's own texts; the forms only bind
// boxes and buttons to these functions.

#include "platform/TableStore.h"
#include "records/RecordRules.h"
#include "shell/FormContext.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarven {

// The fields of TARLOC that the site rules and the site forms name.
namespace sitefields {
inline const QString kCode = QStringLiteral("CODE");
inline const QString kContract = QStringLiteral("CONTRACT");
inline const QString kName = QStringLiteral("DESCRIP");
inline const QString kAddress = QStringLiteral("ADDRESS");
inline const QString kTelNo = QStringLiteral("TELNO");
inline const QString kFaxNo = QStringLiteral("FAXNO");
inline const QString kEmail = QStringLiteral("EMAIL");
inline const QString kComments = QStringLiteral("COMMENTS");
}  // namespace sitefields

// The next site code: the highest live code of TARLOC plus 1, as 8 digits.
QString nextSiteCode(const TableStore& store);

// Saves a new site of `contract` from `values` (DESCRIP, CONTACT, ADDRESS, TELNO, FAXNO, EMAIL,
// COMMENTS): the name test, then in one transaction the code, the name test within the contract
// and the append. A blank contract is refused (a site always belongs to a contract). Shows the
// refusal through the context's prompts.
SaveOutcome addSite(FormContext& ctx, const QString& contract, const QVariantMap& values);

// Saves the edit of the site `code` (its contract and code never change): the name test, the
// name test within the contract when the name differs from `wasName`, then the record found again
// by its code and rewritten, in one transaction. A site that is gone writes nothing and says so.
SaveOutcome editSite(FormContext& ctx, const QString& code, const QString& wasName,
                     const QVariantMap& values);

// What the copy button fills in: the address of the contract `contract` and the telephone, fax
// and e-mail of that contract's customer.
struct SiteCopy {
    QString address;
    QString telNo;
    QString faxNo;
    QString email;
};
SiteCopy copyFromContract(const TableStore& store, const QString& contract);

// Deletes (marks deleted) the site `code` unless it has situations of its own or a survey of its
// contract names it; no question is asked. Gone: no live site has the code any more (another
// workstation deleted it), nothing changes in TARLOC.
enum class SiteDeleteOutcome { Deleted, Refused, Gone };
SiteDeleteOutcome deleteSite(FormContext& ctx, const QString& code);

// Whether the site `code` has situations of its own (a blank code is no site and has none).
bool siteHasSituations(const TableStore& store, const QString& code);

// Shown when a site is to be saved without a contract.
QString siteContractMissingMessage();

// Keeps the contracts screen's work table `tmploc` in step with TARLOC: the stored site `recno`
// copied in, appended (`workRow` none: a new site) or written over the row `workRow` (an edit).
// Returns the row of `tmploc` that holds it; none when the site is not there to copy.
std::optional<qint64> copySiteToWork(const TableStore& store, qint64 recno, Table& tmploc,
                                     std::optional<qint64> workRow = std::nullopt);

}  // namespace tarven
