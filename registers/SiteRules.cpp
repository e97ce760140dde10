/*
 * Adds, edits, deletes and copies sites, keeping a site's name unique within its contract.
 * Incoming values are first cut to the editable fields and normalised to the table's layout, so
 * that blank tests, comparisons and index keys work on one form of the text. The tests that depend
 * on other records run inside the same transaction as the write. Their result is carried out in a
 * local variable, and the message is shown only after the transaction's scope has ended.
 */
#include "registers/SiteRules.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "records/CodeIssuer.h"
#include "shell/FieldText.h"

namespace tarven {

using namespace sitefields;

namespace {

// CODE and CONTRACT are left out on purpose: values are filtered by this list, so a form can
// change neither of them through a save.
const QStringList& siteFields() {
    static const QStringList f = {kName,    QStringLiteral("CONTACT"), kAddress, kTelNo, kFaxNo, kEmail,
                                  kComments};
    return f;
}

// Whether a live site of `contract` other than `self` has the name `name` (all 30 characters).
bool nameTaken(const Table& sites, const QString& contract, const QString& name, qint64 self = 0) {
    // `self` is the record being edited, which may keep its own name. If record 7 is renamed to a
    // name held by record 9, the seek finds 9 and the name is taken; if it finds 7, it is not. An
    // add leaves `self` at 0 and so excludes no real record.
    const std::optional<Row> r =
        sites.seek(tables::kSites.byName, sites.makeKey(tables::kSites.byName, {contract, name}));
    return r && r->recno != self;
}

QVariantMap only(const QVariantMap& values, const QStringList& fields) {
    QVariantMap out;
    for (const QString& f : fields)
        if (values.contains(f)) out.insert(f, values.value(f));
    return out;
}

}  // namespace

QString siteContractMissingMessage() {
    return QStringLiteral("Sorry - a Site / Property must belong to a Contract: choose a Contract first.");
}

QString nextSiteCode(const TableStore& store) {
    return nextCode(store.table(tables::kSites.name), tables::kSites.byCode);
}

SaveOutcome addSite(FormContext& ctx, const QString& contract, const QVariantMap& values) {
    Table sites = ctx.store.table(tables::kSites.name);
    const QVariantMap v = normaliseValues(sites.layout(), only(values, siteFields()));
    SaveOutcome out;
    // Set in advance so that each refusal below sends the user back to the name box; a successful
    // save clears it.
    out.focusField = kName;
    if (isBlank(v.value(kName).toString())) {
        ctx.prompts.problem(
            QStringLiteral("Sorry - you must complete a Description to add a new Site / Property."));
        return out;
    }
    if (isBlank(contract)) {
        ctx.prompts.problem(siteContractMissingMessage());
        return out;
    }
    bool taken = false;
    // The name test runs inside the issuing step, next to the append, so no other save can slip in
    // the same name between test and write. `taken` lives outside the callback because the refusal
    // itself does not say why it was made.
    const IssueResult r = issueCode(ctx.store, sites, tables::kSites.byCode, kCode, CodeRule::HighestPlusOne,
                                    [&](const QString&) -> std::variant<QVariantMap, Refusal> {
                                        taken = nameTaken(sites, contract, v.value(kName).toString());
                                        if (taken) return Refusal{};
                                        QVariantMap record = v;
                                        // The contract comes from the argument alone: a CONTRACT
                                        // entry in `values` has already been filtered out.
                                        record.insert(kContract, contract);
                                        return record;
                                    });
    out.code = r.code;
    if (r.added()) {
        out.kind = SaveOutcome::Kind::Saved;
        out.recno = r.recno;
        out.current = r.recno;
        out.focusField.clear();
        return out;
    }
    if (taken)
        ctx.prompts.problem(
            QStringLiteral("Sorry - you must complete a unique Description to add a new Site / Property."));
    else if (r.outcome == IssueResult::Outcome::CodesExhausted)
        ctx.prompts.problem(QStringLiteral("Sorry - there are no more codes to issue."));
    return out;
}

SaveOutcome editSite(FormContext& ctx, const QString& code, const QString& wasName,
                     const QVariantMap& values) {
    Table sites = ctx.store.table(tables::kSites.name);
    const TableLayout layout = sites.layout();
    const QVariantMap v = normaliseValues(layout, only(values, siteFields()));
    // The old name is normalised like the new one, otherwise a mere difference in padding or
    // trimming would look like a rename.
    const QString was = normaliseValues(layout, {{kName, wasName}}).value(kName).toString();
    SaveOutcome out;
    out.code = code;
    out.focusField = kName;
    if (isBlank(v.value(kName).toString())) {
        ctx.prompts.problem(
            QStringLiteral("Sorry - you must complete a Description to Edit a Site / Property."));
        return out;
    }
    bool taken = false;
    bool gone = false;
    {
        Transaction t(ctx.store);
        std::optional<Row> self;
        // A blank code is never looked up; `self` stays empty and the outcome is RecordGone,
        // without a message.
        if (!isBlank(code))
            self = sites.seek(tables::kSites.byCode, sites.makeKey(tables::kSites.byCode, {code}));
        // The contract is read from the stored record, not from the caller, and an unchanged name
        // skips the test. Without `self` nothing is tested, so a lost record is reported as gone
        // and never as a duplicate.
        if (self && v.value(kName) != was)
            taken = nameTaken(sites, self->text(kContract), v.value(kName).toString(), self->recno);
        if (!taken) {
            if (!self) {
                gone = true;
            } else {
                sites.replaceFields(self->recno, v);
                t.commit();
                out.kind = SaveOutcome::Kind::Saved;
                out.recno = self->recno;
                out.current = self->recno;
                out.focusField.clear();
            }
        }
    }
    if (taken)
        ctx.prompts.problem(
            QStringLiteral("Sorry - you must complete a unique Description to Edit a Site / Property."));
    else if (gone) {
        out.kind = SaveOutcome::Kind::RecordGone;
        // A blank code: no site was highlighted, so none was lost.
        if (!isBlank(code)) ctx.prompts.problem(recordGoneMessage());
    }
    return out;
}

bool siteHasSituations(const TableStore& store, const QString& code) {
    if (isBlank(code)) return false;
    const Table situations = store.table(tables::kSituations.name);
    const QString tag = tables::kSituations.bySite;
    // The key gives only the site code, so one situation found under it is enough for the answer.
    return situations.seek(tag, situations.makeKey(tag, {code})).has_value();
}

SiteDeleteOutcome deleteSite(FormContext& ctx, const QString& code) {
    if (isBlank(code)) return SiteDeleteOutcome::Gone;
    Table sites = ctx.store.table(tables::kSites.name);
    QString refusal;
    {
        Transaction t(ctx.store);
        // The site is found again inside the transaction, since it may have been deleted after the
        // list on screen was read. The checks and the deletion mark then share that transaction.
        const std::optional<Row> site =
            sites.seek(tables::kSites.byCode, sites.makeKey(tables::kSites.byCode, {code}));
        if (!site) return SiteDeleteOutcome::Gone;
        const Table surveys = ctx.store.table(tables::kSurveys.name);
        const QString byPlace = tables::kSurveys.bySite;  // CONTRACT + LOCATION + CODE
        // Situations are tested first, so a site with both situations and surveys is refused with
        // the situations text.
        if (siteHasSituations(ctx.store, code))
            refusal = QStringLiteral("Unable To Delete - Site Specific Locationss Exist!");
        else if (surveys.seek(byPlace, surveys.makeKey(byPlace, {site->text(kContract), site->text(kCode)})))
            refusal = QStringLiteral("Unable To Delete - Surveys Exist!");
        if (refusal.isEmpty()) {
            sites.markDeleted(site->recno);
            t.commit();
            return SiteDeleteOutcome::Deleted;
        }
    }
    // Reached only with a refusal text set, after the transaction has ended without a commit.
    ctx.prompts.problem(refusal);
    return SiteDeleteOutcome::Refused;
}

SiteCopy copyFromContract(const TableStore& store, const QString& contract) {
    SiteCopy c;
    if (isBlank(contract)) return c;
    const Table contracts = store.table(tables::kContracts.name);
    const QString tag = tables::kContracts.byCode;
    // A contract that is not found leaves the address empty; the customer's details are looked up
    // separately, through the contract's customer code.
    if (const std::optional<Row> r = contracts.seek(tag, contracts.makeKey(tag, {contract})))
        c.address = r->text(kAddress);
    const QString customer = getCustCodeByContract(store, contract);
    c.telNo = getCustTelNoByCode(store, customer);
    c.faxNo = getCustFaxNoByCode(store, customer);
    c.email = getCustEmailByCode(store, customer);
    return c;
}

std::optional<qint64> copySiteToWork(const TableStore& store, qint64 recno, Table& tmploc,
                                     std::optional<qint64> workRow) {
    const std::optional<Row> stored = store.table(tables::kSites.name).get(recno);
    if (!stored) return std::nullopt;
    // Without a work row the result is the number of the row just appended; with one, that row is
    // overwritten and its number handed back. The caller can keep this number for the next edit.
    if (!workRow) return tmploc.append(stored->values);
    tmploc.replace(*workRow, stored->values);
    return workRow;
}

}  // namespace tarven
