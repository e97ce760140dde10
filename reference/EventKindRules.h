#pragma once
// The rules of the inspection event kinds (TAREVENT) as plain logic over the store (no widgets).
// A kind has a code and an item number (the display order), both issued by the system as 8 digits
// with leading zeros, the highest live one plus 1; a category, two lines of description and the
// missing and scrapped flags. The code never changes; the item number changes only by moving a
// kind up or down, which exchanges the item numbers of two neighbours.
//
// Refusals go through the context's prompts with the list's own texts; the forms only bind boxes
// and buttons to these functions.

#include "platform/TableStore.h"
#include "records/RecordRules.h"
#include "shell/FormContext.h"

#include <QString>
#include <QVariantMap>

#include <vector>

namespace tarven {

// The fields of TAREVENT that the event-kind rules and forms name.
namespace eventkindfields {
inline const QString kCode = QStringLiteral("CODE");
inline const QString kItemNo = QStringLiteral("ITEMNO");
inline const QString kCategory = QStringLiteral("CATEGORY");
inline const QString kDescrip = QStringLiteral("DESCRIP");
inline const QString kDescrip1 = QStringLiteral("DESCRIP1");
inline const QString kMissing = QStringLiteral("MISSING");
inline const QString kScrapped = QStringLiteral("SCRAPPED");
}  // namespace eventkindfields

// The grid's "Description": DESCRIP and DESCRIP1, each trimmed, joined by one blank.
QString eventKindDescription(const Row& kind);

// The code and the item number the next kind would be given (shown by the add form at opening).
struct EventKindNumbers {
    QString code;
    QString itemNo;
};
EventKindNumbers nextEventKindNumbers(const TableStore& store);

// Saves a new kind from `values` (CATEGORY, DESCRIP, DESCRIP1, MISSING, SCRAPPED): the
// description test, then in one transaction the code and the item number worked out again and
// the append. Saved: `code` and `itemNo` are the ones given. Refused: the focus goes to CATEGORY.
struct EventKindSave {
    SaveOutcome outcome;
    QString itemNo;
};
EventKindSave addEventKind(FormContext& ctx, const QVariantMap& values);

// Saves the edit of the kind `code` (CATEGORY, DESCRIP, DESCRIP1, MISSING, SCRAPPED): the
// description test (Refused, the focus going to CATEGORY), then the record found again by its
// code and rewritten. A blank code (the list was empty) writes nothing and gives RecordGone.
SaveOutcome editEventKind(FormContext& ctx, const QString& code, const QVariantMap& values);

// What keeps a kind from being deleted: inspections of that kind.
std::vector<DeleteGuard> eventKindDeleteGuards();

// Exchanges the item numbers of the live kind `recno` and its neighbour in item-number order
// (the one above for `up`, the one below otherwise), in one transaction. False, changing
// nothing, when there is no such neighbour or no such kind.
bool moveEventKind(TableStore& store, qint64 recno, bool up);

}  // namespace tarven
