/*
 * Adds, edits and reorders the inspection event kinds of one table. Adding and editing both test
 * the description first and answer with a SaveOutcome, which tells the form where to put the focus
 * or which record was written. A new kind gets its code and item number while the append runs, and
 * a later move touches item numbers alone. No state is kept between calls; a record is named by
 * its code or its record number.
 */
#include "reference/EventKindRules.h"

#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "records/CodeIssuer.h"
#include "shell/FieldText.h"

namespace tarven {

using namespace eventkindfields;

namespace {

const QString kFlag = QStringLiteral("FLAG");

// The outcome keeps the kind that SaveOutcome starts with; only the focus field is set. The
// message has been shown by the time the caller gets the result.
SaveOutcome refusal(FormContext& ctx, const QString& message) {
    ctx.prompts.problem(message);
    SaveOutcome out;
    out.focusField = kCategory;
    return out;
}

}  // namespace

QString eventKindDescription(const Row& kind) {
    // "Door " and " left side" give "Door left side". The joining blank is added even when one of
    // the lines is empty.
    return trimBlanks(kind.text(kDescrip)) + QLatin1Char(' ') + trimBlanks(kind.text(kDescrip1));
}

EventKindNumbers nextEventKindNumbers(const TableStore& store) {
    const Table t = store.table(tables::kEventKinds.name);
    // A preview only: nothing is reserved, so another user may take these numbers before the form
    // is saved.
    return {nextCode(t, tables::kEventKinds.byCode), nextCode(t, tables::kEventKinds.byItem)};
}

EventKindSave addEventKind(FormContext& ctx, const QVariantMap& values) {
    EventKindSave save;
    // Tested before the table is opened, so a refusal uses up no number. Only the first
    // description line is required.
    if (isBlank(values.value(kDescrip).toString())) {
        save.outcome =
            refusal(ctx, QStringLiteral("Sorry - you must complete a Description to add a new Event."));
        return save;
    }
    Table t = ctx.store.table(tables::kEventKinds.name);
    const QVariantMap v = normaliseValues(t.layout(), values);
    QString itemNo;
    // The item number and the code are worked out again inside the append's transaction.
    const IssueResult r = issueCode(ctx.store, t, tables::kEventKinds.byCode, kCode, CodeRule::HighestPlusOne,
                                    [&](const QString&) -> std::variant<QVariantMap, Refusal> {
                                        itemNo = nextCode(t, tables::kEventKinds.byItem);
                                        // An empty number means that none is left to issue. The
                                        // refusal stops the append and ends in the same message as
                                        // running out of codes.
                                        if (itemNo.isEmpty()) return Refusal{};
                                        QVariantMap m = v;
                                        m.insert(kItemNo, itemNo);
                                        m.insert(kFlag, false);
                                        return m;
                                    });
    if (!r.added()) {
        save.outcome = refusal(ctx, QStringLiteral("Sorry - there are no more codes to issue."));
        return save;
    }
    save.outcome.kind = SaveOutcome::Kind::Saved;
    save.outcome.code = r.code;
    save.outcome.recno = r.recno;
    save.outcome.current = r.recno;
    save.itemNo = itemNo;
    return save;
}

SaveOutcome editEventKind(FormContext& ctx, const QString& code, const QVariantMap& values) {
    // The description is tested before the code, so a blank description on an empty list is
    // refused rather than reported as gone.
    if (isBlank(values.value(kDescrip).toString()))
        return refusal(ctx, QStringLiteral("Sorry - you must complete a Description."));
    if (isBlank(code)) {
        SaveOutcome gone;
        gone.kind = SaveOutcome::Kind::RecordGone;
        return gone;
    }
    EditRules rules;
    rules.table = tables::kEventKinds.name;
    rules.codeTag = tables::kEventKinds.byCode;
    // The code and the item number are left out, although the caller's values may hold them.
    rules.fields = {kCategory, kDescrip, kDescrip1, kMissing, kScrapped};
    return editRecord(ctx, rules, code, {}, values);
}

std::vector<DeleteGuard> eventKindDeleteGuards() {
    return {DeleteGuard{tables::kInspections.name, tables::kInspections.byEventKind,
                        QStringLiteral("Unable To Delete - Inspections Exist!")}};
}

bool moveEventKind(TableStore& store, qint64 recno, bool up) {
    Table t = store.table(tables::kEventKinds.name);
    // Opened before the scan, so that the two neighbours are found and rewritten within one
    // transaction.
    Transaction tr(store);
    // The kinds are few: walk the display order to the kind and its neighbour.
    std::optional<Row> previous, self, neighbour;
    ScanOptions o;
    o.tag = tables::kEventKinds.byItem;
    t.scan(o, [&](const Row& r) {
        if (self) {
            neighbour = r;
            return false;
        }
        if (r.recno == recno) {
            self = r;
            if (up) {
                // On the first kind `previous` is still empty, so moving it up ends in false
                // below.
                neighbour = previous;
                return false;
            }
            return true;
        }
        previous = r;
        return true;
    });
    if (!self || !neighbour) return false;
    // Both rows are copies taken before any write, so the second call still has the old number of
    // `self`: 00000004 and 00000003 become 00000003 and 00000004.
    t.replaceFields(self->recno, {{kItemNo, neighbour->value(kItemNo)}});
    t.replaceFields(neighbour->recno, {{kItemNo, self->value(kItemNo)}});
    tr.commit();
    return true;
}

}  // namespace tarven
