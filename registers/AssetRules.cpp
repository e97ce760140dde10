/*
 * Carries out the asset register's operations on the table store: adding runs of consecutive
 * codes, ticking, deleting behind a guard, and copying one asset's inspections to a work table.
 * The asset's code links the tables, since assets are sought by it and the inspection key begins
 * with it. Writes made directly here sit in a Transaction that needs an explicit commit, while a
 * delete goes through deleteRecord. Refusals are reported as outcome values as well as messages,
 * so a form can react without reading the text.
 */
#include "registers/AssetRules.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "records/CodeIssuer.h"
#include "shell/DateProcs.h"
#include "shell/EntryText.h"
#include "shell/FieldText.h"

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");
const QString kFlag = QStringLiteral("FLAG");
const QString kType = QStringLiteral("ATYPE");
const QString kStatus = QStringLiteral("STATUS");
const QString kComments = QStringLiteral("COMMENTS");

// The live asset holding `code` (8 characters), if any.
std::optional<Row> liveAsset(const Table& assets, const QString& code) {
    return assets.seek(tables::kAssets.byCode, assets.makeKey(tables::kAssets.byCode, {code}));
}

}  // namespace

// Shared by addAssetRun, which copies just these from its details, and assetEditRules, which adds
// STATUS to them. A field added here therefore reaches both saves.
QStringList assets::detailFields() {
    return {QStringLiteral("SERIALNO"), QStringLiteral("MAKER"), QStringLiteral("SUPPLIER"),
            QStringLiteral("ORDERNO"),  QStringLiteral("ATYPE"), QStringLiteral("PAYLOAD"),
            QStringLiteral("COMMENTS")};
}

// ---- status ------------------------------------------------------------------------------

const std::vector<AssetStatus>& assetStatuses() {
    // The code for "OK" is one blank, not an empty string; assetStatusCaption turns an empty
    // status into that blank before it searches.
    static const std::vector<AssetStatus> all{
        {QStringLiteral(" "), QStringLiteral("OK")},
        {QStringLiteral("S"), QStringLiteral("Scrapped")},
        {QStringLiteral("M"), QStringLiteral("Missing")},
        {QStringLiteral("D"), QStringLiteral("Damaged")},
    };
    return all;
}

QString assetStatusCaption(const QString& code) {
    // Only the first character counts, in either case: "" becomes " " and gives "OK", "s" gives
    // "Scrapped", and "X" matches nothing and gives "".
    const QString c = code.isEmpty() ? QStringLiteral(" ") : code.left(1).toUpper();
    for (const AssetStatus& s : assetStatuses())
        if (s.code == c) return s.caption;
    return {};
}

// ---- adding ------------------------------------------------------------------------------

QString proposedAssetCode(const Table& assets) {
    return nextCode(assets, tables::kAssets.byCode, CodeRule::HighestPlusOne);
}

std::optional<QStringList> assetRunCodes(const QString& start, int units) {
    QStringList codes;
    QString code = start;
    for (int i = 0; i < units; ++i) {
        // Tested before a code is used, not after it is computed, so a run may end exactly on the
        // last code. From 99999998, two units give 99999998 and 99999999 and succeed; a third
        // finds the code empty and the whole run is refused.
        if (code.isEmpty()) return std::nullopt;  // the code before needed a ninth digit
        codes << code;
        code = codeAfter(code);
    }
    return codes;
}

QString onlyAbleToAddText(int count) {
    return QStringLiteral("Only able to add ") + QString::number(count) +
           QStringLiteral(" before existing numbers were encountered");
}

QString addedAllText(int count) {
    return QStringLiteral("Added All ") + QString::number(count) + QStringLiteral(" Items!");
}

QString addNeedsTypeText() { return QStringLiteral("Sorry - you must complete a Type to add a new asset."); }

QString addNeedsUniqueCodeText() {
    return QStringLiteral("Sorry - you must complete a unique code to add a new asset.");
}

QString runTooLongText(const QString& start, int units) {
    return QStringLiteral("Sorry - there are not %1 codes of 8 digits from %2 on, so no asset was added.")
        .arg(units)
        .arg(start);
}

QString unscannableCodeText(const QString& code) {
    const QString sorry = QStringLiteral("Sorry - the code [") + code + QStringLiteral("] ");
    for (const QChar c : code) {
        // Plain range comparisons keep this to ASCII. QChar's isLetter or isDigit would also let
        // through lower case, accented letters and digits of other scripts.
        const bool carried =
            (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' || c == u'-' || c == u'.';
        if (!carried)
            return sorry + QStringLiteral("holds \"") + c +
                   QStringLiteral(
                       "\", which its barcode label cannot carry so that it scans back. "
                       "Use only the letters A to Z, the digits 0 to 9, blanks, \"-\" and \".\".");
    }
    // The scan import's card rules, in its order (surveys/ScanImport.cpp, readScanLine).
    struct Card {
        const char* prefix;
        const char* reads;
    };
    // A prefix has to match in full: "S0000001" is refused as a situation card, while "DON00001"
    // passes because it does not begin with "DONE". These must stay in step with readScanLine, or
    // labels could be printed that the import takes for cards.
    static const Card cards[] = {
        {"S", "a situation card"},
        {"E", "an event card"},
        {"DONE", "the card that ends an asset"},
        {"CANCEL", "the card that cancels an asset"},
    };
    for (const Card& card : cards)
        if (code.startsWith(QLatin1String(card.prefix)))
            return sorry + QStringLiteral("begins with \"") + QLatin1String(card.prefix) +
                   QStringLiteral("\": its label would be read as ") + QLatin1String(card.reads) +
                   QStringLiteral(" when scanned, never as the asset.");
    return {};
}

AssetRunOutcome addAssetRun(FormContext& ctx, const QString& start, int units, const QVariantMap& details,
                            const std::function<void(const AssetRunOutcome&)>& beforeMessage) {
    Table assetTable = ctx.store.table(tables::kAssets.name);
    const TableLayout layout = assetTable.layout();
    AssetRunOutcome out;
    QVariantMap values;
    // Other keys in the details are ignored, so a caller cannot set CODE, FLAG or STATUS this way.
    // A missing detail becomes an empty value.
    for (const QString& f : assets::detailFields()) values.insert(f, details.value(f));
    values = normaliseValues(layout, values);

    if (isBlank(values.value(kType).toString())) {
        out.kind = AssetRunOutcome::Kind::NoType;
        out.focusField = kType;
        ctx.prompts.problem(addNeedsTypeText());
        return out;
    }

    // From here on the normalised code is used, in the tests, the stored records and the messages,
    // not the text as typed.
    const QString first = normaliseEntry(EntryKind::GeneratedCode, kCodeWidth, start);
    const std::optional<QStringList> codes = assetRunCodes(first, units);
    QString unscannable;
    // Keeps the message for the first code that fails. It is only shown if the tests that come
    // before it in the chain below find nothing.
    if (codes)
        for (const QString& code : *codes)
            if (unscannable.isEmpty()) unscannable = unscannableCodeText(code);
    {
        // The starting code's test and the appends belong to one transaction. A refusal leaves
        // this block without a commit, having written nothing.
        Transaction t(ctx.store);
        // An empty code would add assets without a code: refused like a code in use.
        if (first.isEmpty() || liveAsset(assetTable, first)) {
            out.kind = AssetRunOutcome::Kind::CodeInUse;
        } else if (!codes) {
            // Must come after the empty-code test: assetRunCodes also gives nullopt for an empty
            // start, which would otherwise be reported as a run that is too long.
            out.kind = AssetRunOutcome::Kind::RunTooLong;
        } else if (!unscannable.isEmpty()) {
            out.kind = AssetRunOutcome::Kind::Unscannable;
        } else {
            out.kind = AssetRunOutcome::Kind::Ran;
            // Example: three units from 00000010 with 00000011 in use try three codes and add
            // 00000010 and 00000012. That leaves units 3, added 2, nextCode 00000013 and the
            // message "Only able to add 2 ...".
            for (const QString& code : *codes) {
                ++out.units;
                if (liveAsset(assetTable, code)) continue;  // in use: passed over, not made up for
                QVariantMap record = values;
                record.insert(kCode, code);
                // New assets start ticked, so tickedAssetCodes lists them straight after the run.
                record.insert(kFlag, true);
                out.recnos.push_back(assetTable.appendByName(record));
                ++out.added;
            }
            // With no units the list is empty and last() must not be called; the starting code is
            // then still the next one to try.
            out.nextCode = codes->isEmpty() ? first : codeAfter(codes->last());
            t.commit();
        }
    }

    // Messages once the transaction has ended, and the grid behind is up to date.
    if (out.ran() && beforeMessage) beforeMessage(out);
    switch (out.kind) {
    case AssetRunOutcome::Kind::CodeInUse:
        out.focusField = kCode;
        ctx.prompts.problem(addNeedsUniqueCodeText());
        break;
    case AssetRunOutcome::Kind::RunTooLong:
        out.focusField = kCode;
        ctx.prompts.problem(runTooLongText(first, units));
        break;
    case AssetRunOutcome::Kind::Unscannable:
        out.focusField = kCode;
        ctx.prompts.problem(unscannable);
        break;
    case AssetRunOutcome::Kind::Ran:
        if (out.added < out.units) ctx.prompts.problem(onlyAbleToAddText(out.added));
        else ctx.prompts.message(addedAllText(out.added), QStringLiteral("Done"), Icon::Information);
        break;
    // A missing type has already returned above; the case is here so that the switch names every
    // kind.
    case AssetRunOutcome::Kind::NoType: break;
    }
    return out;
}

// ---- editing -----------------------------------------------------------------------------

QString editNeedsTypeText() { return QStringLiteral("Sorry - you must complete a Type to save an asset."); }

EditRules assetEditRules() {
    EditRules r;
    r.table = tables::kAssets.name;
    r.codeTag = tables::kAssets.byCode;
    r.required = RequiredRule{kType, editNeedsTypeText()};
    r.fields = assets::detailFields();
    // A run leaves STATUS blank, which reads as "OK", so the edit is where another status is
    // given.
    r.fields << kStatus;
    return r;
}

// ---- ticks -------------------------------------------------------------------------------

bool setAssetPick(TableStore& store, qint64 recno, bool picked) {
    Table assetTable = store.table(tables::kAssets.name);
    Transaction t(store);
    // Looked up inside the transaction, so the row is known to exist when its field is replaced.
    // Leaving here commits nothing.
    if (!assetTable.get(recno)) return false;
    assetTable.replaceFields(recno, {{kFlag, picked}});
    t.commit();
    return true;
}

qint64 clearAssetTicks(TableStore& store) {
    Table assetTable = store.table(tables::kAssets.name);
    Transaction t(store);
    const qint64 n = assetTable.setLogical(kFlag, false);
    t.commit();
    return n;
}

qint64 switchAssetTicks(TableStore& store) {
    Table assetTable = store.table(tables::kAssets.name);
    Transaction t(store);
    // Unlike clearAssetTicks, the count is not the number of ticks: with 2 of 5 assets ticked,
    // clearing returns 2, while switching returns 5 and leaves 3 ticked.
    const qint64 n = assetTable.invertLogical(kFlag);
    t.commit();
    return n;
}

QStringList tickedAssetCodes(const TableStore& store) {
    QStringList out;
    ScanOptions o;
    o.tag = tables::kAssets.byCode;
    // Walks the whole register on the code tag, which gives the result its order, and picks out
    // the ticked rows one by one.
    store.table(tables::kAssets.name).scan(o, [&](const Row& r) {
        if (r.logical(kFlag)) out << r.text(kCode);
        return true;
    });
    return out;
}

// ---- deleting ----------------------------------------------------------------------------

QString inspectionsExistText() { return QStringLiteral("Unable to delete - Inspections Exist!"); }

bool assetHasInspections(const TableStore& store, const QString& code) {
    const Table insp = store.table(tables::kInspections.name);
    // Only the asset part of the key is given, so an inspection of any date and time matches.
    return insp.seek(tables::kInspections.byAsset, insp.makeKey(tables::kInspections.byAsset, {code}))
        .has_value();
}

AssetDeleteOutcome deleteAsset(FormContext& ctx, qint64 recno, const std::function<bool()>& gate) {
    const std::optional<Row> asset = ctx.store.table(tables::kAssets.name).get(recno);
    if (!asset) return AssetDeleteOutcome::NoRecord;
    // Tested before the gate, so nobody is asked for permission for a delete that would be refused
    // anyway.
    if (assetHasInspections(ctx.store, asset->text(kCode))) {
        ctx.prompts.problem(inspectionsExistText());
        return AssetDeleteOutcome::HasInspections;
    }
    // A missing gate counts as a refusal; calling an empty std::function would throw.
    if (!gate || !gate()) return AssetDeleteOutcome::GateRefused;
    // The guard seeks the asset's CODE on TARINSP3, whose key begins with ASSET.
    const DeleteGuard guard{tables::kInspections.name, tables::kInspections.byAsset, inspectionsExistText()};
    switch (deleteRecord(ctx, tables::kAssets.name, recno, {guard})) {
    case DeleteOutcome::Deleted: return AssetDeleteOutcome::Deleted;
    // The inspections guard is the only one passed, so a refusal can only mean that inspections
    // exist.
    case DeleteOutcome::Refused: return AssetDeleteOutcome::HasInspections;
    case DeleteOutcome::NoRecord: return AssetDeleteOutcome::NoRecord;
    }
    // No enumerator gets here; the return gives the function a value on every path.
    return AssetDeleteOutcome::NoRecord;
}

// ---- history -----------------------------------------------------------------------------

qint64 loadAssetHistory(const TableStore& store, TableStore& work, const QString& asset) {
    const Table insp = store.table(tables::kInspections.name);
    std::vector<Row> found;
    ScanOptions o;
    o.tag = tables::kInspections.byAsset;
    // Starts at the first key beginning with this asset and stops once the prefix no longer
    // matches, so other assets' inspections are not read through.
    o.from = insp.makeKey(tables::kInspections.byAsset, {asset});
    o.whilePrefix = true;
    insp.scan(o, [&](const Row& r) {
        found.push_back(r);
        return true;
    });
    const TableLayout from = insp.layout();
    Table history = work.table(tables::kInspectionsWork.name);
    // Emptying and refilling commit together, so the work table does not end up emptied but half
    // filled. For an asset without inspections it is left empty and the result is 0.
    Transaction t(work);
    history.zap();
    // Fields are matched by name using the source's layout, so the two tables need not hold them
    // in the same order.
    for (const Row& r : found) history.appendByName(from, r.values);
    t.commit();
    return qint64(found.size());
}

QString historyLine(const TableStore& store, const Row& inspection) {
    const QString kind = inspection.text(QStringLiteral("ETYPE"));
    // A blank kind is not looked up; the line then ends with the blank that follows the time.
    const QString description = isBlank(kind) ? QString() : withoutTrailingBlanks(getEventDesc(store, kind));
    return dtoc(inspection.date(QStringLiteral("EVENTDT"))) + QStringLiteral(" at ") +
           inspection.text(QStringLiteral("EVENTTM")) + u' ' + description;
}

QString inspectionComments(const TableStore& store, const QString& asset, const QDate& date,
                           const QString& time) {
    const Table insp = store.table(tables::kInspections.name);
    // Uses the full key of asset, date and time, where assetHasInspections and loadAssetHistory
    // give the asset alone.
    const std::optional<Row> r = insp.seek(tables::kInspections.byAsset,
                                           insp.makeKey(tables::kInspections.byAsset, {asset, date, time}));
    // An inspection without comments and a missing inspection can both give "", so the result does
    // not show whether the record exists.
    return r ? r->text(kComments) : QString();
}

}  // namespace tarven
