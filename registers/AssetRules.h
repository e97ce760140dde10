#pragma once
// The rules of the asset register as plain logic over the store (no widgets): the proposed code
// and the runs of consecutive codes of the add form, the edit's save, the status list, the
// "Pick" ticks, the delete behind its guard and the inspection history of one asset.
//
// Messages go through the context's prompts with the register's own texts; the forms only bind
// boxes and buttons to these functions.

#include "database/WorkTables.h"
#include "records/RecordRules.h"
#include "shell/FormContext.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace tarven {

class Table;
struct Row;

namespace assets {

// The fields the add and edit forms fill from their boxes, in form order.
QStringList detailFields();  // SERIALNO, MAKER, SUPPLIER, ORDERNO, ATYPE, PAYLOAD, COMMENTS

}  // namespace assets

// ---- status ------------------------------------------------------------------------------

struct AssetStatus {
    QString code;     // one character: " " in service, "S", "M", "D"
    QString caption;  // "OK", "Scrapped", "Missing", "Damaged"
};
// In the order the edit form's list shows them.
const std::vector<AssetStatus>& assetStatuses();
// The caption of a stored status ("" for a letter that is none of them).
QString assetStatusCaption(const QString& code);

// ---- adding ------------------------------------------------------------------------------

// The code the add form proposes: the highest live code (TARIV1) read as a number (its leading
// digits) plus 1, with 8 digits; 00000001 for an empty register or a highest code without
// leading digits. "" when the highest code is 99999999 and the next would need a ninth digit.
QString proposedAssetCode(const Table& assets);

// The codes a run of `units` tries from `start`: the start as given, then each code read as a
// number plus 1, with 8 digits. Empty for no units (0 or fewer); nullopt when a code of the run
// would need a ninth digit.
std::optional<QStringList> assetRunCodes(const QString& start, int units);

// The messages of a run and of its refusals.
QString onlyAbleToAddText(int count);  // "Only able to add N before existing numbers were encountered"
QString addedAllText(int count);       // "Added All N Items!"
QString addNeedsTypeText();            // "Sorry - you must complete a Type to add a new asset."
QString addNeedsUniqueCodeText();      // "Sorry - you must complete a unique code to add a new asset."
QString runTooLongText(const QString& start, int units);  // the run would need a ninth digit

// Why an asset could never be found again from its label: "" when `code` (as stored, 8
// characters) prints as a barcode that the scan import reads back as that asset. Otherwise the
// message that refuses it:
//  - a character the label's Code 39 barcode cannot carry, or one that readers set to the
//    extended character set read as the first half of a pair ("$", "/", "+", "%"): the label
//    would show no barcode, or scan as another code. Allowed: A-Z, 0-9, blank, "-" and ".";
//  - a code that the scan import takes for a card, by its first characters exactly as it reads
//    them: "S" (situation card), "E" (event card), "DONE" (end of an asset), "CANCEL" (cancel).
QString unscannableCodeText(const QString& code);

struct AssetRunOutcome {
    enum class Kind {
        Ran,          // the run went through (some or all of its codes added)
        NoType,       // refused: the type is empty
        CodeInUse,    // refused: the starting code is held by a live asset, or is empty
        RunTooLong,   // refused: a code of the run would need a ninth digit
        Unscannable,  // refused: a code of the run would not scan back (unscannableCodeText)
    };
    Kind kind = Kind::NoType;
    int added = 0;               // assets appended
    int units = 0;               // codes tried
    QString nextCode;            // Ran: the code after the last one tried ("" past 99999999)
    std::vector<qint64> recnos;  // the assets appended, in code order
    QString focusField;          // refused: the box that takes the focus ("ATYPE", "CODE")
    bool ran() const { return kind == Kind::Ran; }
};

// The save of the add form: the type test, then in one transaction the starting code's test, the
// scan-back test of every code of the run, and the run: each code of assetRunCodes(start, units) that no live asset holds gets a new asset
// with the details (assets::detailFields(), trimmed and padded), FLAG set, the other fields
// blank; a code in use is passed over. All appends commit together or not at all. Shows the
// refusal, or "Only able to add N ..." (title "Problem") when codes were passed over, or
// "Added All N Items!" (title "Done"). `beforeMessage`, when given, runs once a run is stored
// and before its message shows (the browser behind is refreshed there, so that the message
// stands over the grid as it now is).
AssetRunOutcome addAssetRun(FormContext& ctx, const QString& start, int units, const QVariantMap& details,
                            const std::function<void(const AssetRunOutcome&)>& beforeMessage = {});

// ---- editing -----------------------------------------------------------------------------

QString editNeedsTypeText();  // "Sorry - you must complete a Type to save an asset."
// The edit's rules: found again by code on TARIV1, the type required, the details and STATUS
// written (CODE, SUPPPART, FIRSTUSE and FLAG never).
EditRules assetEditRules();

// ---- ticks -------------------------------------------------------------------------------

// Sets or clears the "Pick" tick (FLAG) of a live asset. False when the asset is gone.
bool setAssetPick(TableStore& store, qint64 recno, bool picked);
// Clears FLAG wherever it is set (Clear 'Ticks', Quit); returns how many were cleared.
qint64 clearAssetTicks(TableStore& store);
// Inverts FLAG on every live asset (Switch 'Ticks'); returns how many assets.
qint64 switchAssetTicks(TableStore& store);
// The codes of the ticked assets in code order.
QStringList tickedAssetCodes(const TableStore& store);

// ---- deleting ----------------------------------------------------------------------------

QString inspectionsExistText();  // "Unable to delete - Inspections Exist!"
// Whether a live inspection record names the asset code.
bool assetHasInspections(const TableStore& store, const QString& code);

enum class AssetDeleteOutcome { Deleted, HasInspections, GateRefused, NoRecord };
// Deletes the live asset `recno`: refused with inspectionsExistText() (title "Problem") when
// inspections name it; otherwise `gate` (the administrator gate) is asked and, only when it
// says yes, the asset is marked deleted. The guard is tested again with the delete, in one
// transaction, in case an inspection arrived while the gate was open.
AssetDeleteOutcome deleteAsset(FormContext& ctx, qint64 recno, const std::function<bool()>& gate);

// ---- history -----------------------------------------------------------------------------

// Replaces the records of TMPINSP in the work store `work` by copies of every live inspection
// record of `asset`, comments included. Returns how many.
qint64 loadAssetHistory(const TableStore& store, TableStore& work, const QString& asset);
// A history line: the date as dd/mm/yyyy, " at ", the time, a blank and the event kind's
// description (blank without an event kind).
QString historyLine(const TableStore& store, const Row& inspection);
// The comments of the first inspection in TARINSP3 order with this asset, date and time
// ("" when there is none).
QString inspectionComments(const TableStore& store, const QString& asset, const QDate& date,
                           const QString& time);

}  // namespace tarven
