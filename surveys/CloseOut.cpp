/*
 * Closes a survey and works out which assets were inspected at the previous survey of the same
 * site but not in this one. previousSurvey() picks the earlier survey, and missingAssets()
 * compares its inspections with the table of those met now. closeOut() writes a record for each
 * missing asset and sets the closed status in one transaction, while whatsLeft() makes the same
 * comparison for an open survey and only reports it. Both take the met inspections from the work
 * store, which is the screen's if it has one open.
 */
#include "surveys/CloseOut.h"

#include "database/Lookups.h"
#include "database/Schema.h"
#include "database/TableNames.h"
#include "database/WorkTables.h"
#include "platform/Prompts.h"
#include "reports/SurveyLayouts.h"
#include "shell/FieldText.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "shell/OpenForms.h"
#include "surveys/ExchangeState.h"
#include "surveys/SurveyActions.h"
#include "surveys/SurveyRules.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");
const QString kAsset = QStringLiteral("ASSET");
const QString kEtype = QStringLiteral("ETYPE");
const QString kSituation = QStringLiteral("SITUATION");
const QString kEventDate = QStringLiteral("EVENTDT");
const QString kEventTime = QStringLiteral("EVENTTM");

QString crlf() { return QString::fromLatin1(Globals::crlf); }

// A survey's start as it is compared: the start date as YYYYMMDD (8 blanks when empty), then
// the start time as stored.
QString startKey(const Row& survey) {
    // The fixed width of the date part lets keys be compared as plain strings: 2 March 2021 gives
    // "20210302" followed by the time. Blanks sort before digits, so an undated survey comes
    // before every dated one.
    const QDate d = survey.date(QStringLiteral("STARTDT"));
    return (d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString(8, QLatin1Char(' '))) +
           survey.text(QStringLiteral("STARTTM"));
}

// A clock passed in the services replaces the system's, which makes the recorded date and time
// controllable.
QDateTime currentTime(const CloseOutServices& s) { return s.now ? s.now() : QDateTime::currentDateTime(); }

// The work store of TEMPDIR: the screen's when it has one open, otherwise opened here.
class WorkStore {
public:
    explicit WorkStore(FormContext& ctx) {
        if (ctx.workStore) {
            store_ = ctx.workStore;
        } else {
            own_.emplace(TableStore::openWorkStore(ctx.globals.tempDir));
            store_ = &*own_;
        }
    }
    // store_ may point into own_, so a copied object would point at the store inside the original.
    WorkStore(const WorkStore&) = delete;
    WorkStore& operator=(const WorkStore&) = delete;
    TableStore& operator*() const { return *store_; }
    bool own() const { return own_.has_value(); }

private:
    std::optional<TableStore> own_;
    TableStore* store_ = nullptr;
};

// TMPINSP, the survey's inspections as the screen holds them; filled here for a caller without
// the screen's work store.
Table metTable(FormContext& ctx, WorkStore& work, const QString& surveyCode) {
    // The screen's own table is already filled and is used as it is; only a store opened here
    // needs loading.
    if (work.own()) loadSurveyInspections(ctx.store, *work, surveyCode);
    return inspectionsWorkTable(ctx.store, *work);
}

}  // namespace

// Returns the survey with the latest start that is strictly before this one's at the same
// LOCATION. Of two with equal starts, the higher CODE wins, so the result does not depend on the
// scan order. The survey itself is left out by the strict comparison, and no match gives nullopt.
std::optional<Row> previousSurvey(const Table& surveys, const Row& survey) {
    const QString site = survey.text(QStringLiteral("LOCATION"));
    const QString start = startKey(survey);
    std::optional<Row> best;
    QString bestStart;
    surveys.scan({}, [&](const Row& r) {
        if (r.text(QStringLiteral("LOCATION")) != site) return true;
        const QString s = startKey(r);
        if (!(s < start)) return true;  // the same moment or later never counts
        if (!best || s > bestStart || (s == bestStart && r.text(kCode) > best->text(kCode))) {
            best = r;
            bestStart = s;
        }
        return true;
    });
    return best;
}

// Takes the first kind in the order of the byItem tag that is marked MISSING and not SCRAPPED;
// returning false from the callback ends the scan there.
std::optional<QString> missingEventKind(const Table& events) {
    std::optional<QString> kind;
    ScanOptions o;
    o.tag = tables::kEventKinds.byItem;
    events.scan(o, [&](const Row& r) {
        if (r.logical(QStringLiteral("MISSING")) && !r.logical(QStringLiteral("SCRAPPED"))) {
            kind = r.text(kCode);
            return false;
        }
        return true;
    });
    return kind;
}

// Lists the assets of the previous survey's inspections that do not occur in `met`, one entry
// each, in the order the bySurvey tag first reaches them. Rows with a blank asset or a scrapped
// event kind are passed over, as are assets scrapped in the register. The kind is judged row by
// row: an asset with one scrapped-kind row still counts if another of its rows qualifies.
std::vector<MissingAsset> missingAssets(const TableStore& data, const QString& previousCode,
                                        const Table& met) {
    std::vector<MissingAsset> out;
    // No previous survey to compare with means nothing can be missing.
    if (isBlank(previousCode)) return out;

    QSet<QString> metAssets;
    met.scan({}, [&](const Row& r) {
        metAssets.insert(r.text(kAsset));
        return true;
    });

    const Table assets = data.table(tables::kAssets.name);
    // The two caches spare a repeated lookup when a kind or an asset occurs in several rows.
    QHash<QString, bool> scrappedKind;   // by event-kind code
    QHash<QString, bool> scrappedAsset;  // by asset code: status "S" in the register
    // Holds indexes, not pointers, because `out` may move its entries when it grows.
    QHash<QString, size_t> position;     // asset code -> its entry in `out`

    const Table inspections = data.table(tables::kInspections.name);
    ScanOptions o;
    o.tag = tables::kInspections.bySurvey;
    o.from = inspections.makeKey(tables::kInspections.bySurvey, {previousCode});
    o.whilePrefix = true;
    inspections.scan(o, [&](const Row& r) {
        const QString asset = r.text(kAsset);
        if (isBlank(asset) || metAssets.contains(asset)) return true;
        const QString etype = r.text(kEtype);
        auto kind = scrappedKind.find(etype);
        if (kind == scrappedKind.end()) kind = scrappedKind.insert(etype, eventScrapped(data, etype));
        if (*kind) return true;
        auto gone = scrappedAsset.find(asset);
        if (gone == scrappedAsset.end()) {
            const std::optional<Row> a =
                assets.seek(tables::kAssets.byCode, assets.makeKey(tables::kAssets.byCode, {asset}));
            // An asset that is not found in the register counts as not scrapped and can still be
            // reported missing.
            gone = scrappedAsset.insert(asset, a && a->text(QStringLiteral("STATUS")) == QLatin1String("S"));
        }
        if (*gone) return true;

        auto at = position.find(asset);
        // The first qualifying row supplies the sighting even when its situation is blank;
        // lastSeenAt stays empty until a row names one.
        if (at == position.end()) {
            at = position.insert(asset, out.size());
            MissingAsset m;
            m.asset = asset;
            m.sightingSituation = r.text(kSituation);
            m.sightingDate = r.date(kEventDate);
            m.sightingTime = r.text(kEventTime);
            out.push_back(m);
        }
        const QString situation = r.text(kSituation);
        // The last row with a situation wins, and blank ones do not erase it. Situations blank,
        // "ROOM1", blank give "ROOM1" with the date and time of the second row.
        if (!isBlank(situation)) {
            MissingAsset& m = out[*at];
            m.lastSeenAt = situation;
            m.sightingSituation = situation;
            m.sightingDate = r.date(kEventDate);
            m.sightingTime = r.text(kEventTime);
        }
        return true;
    });
    return out;
}

// With a blank place the comment is the first sentence alone; "Room 4" adds a second line, "Last
// Seen at Room 4".
QString missingComment(const QString& lastSeenAt) {
    QString c = QStringLiteral("Not Located / Unable to Access during Survey.");
    if (!isBlank(lastSeenAt))
        c += crlf() + QStringLiteral("Last Seen at ") + withoutTrailingBlanks(lastSeenAt);
    return c;
}

QString noMissingKindText(qint64 missingCount) {
    return QStringLiteral(
               "The Survey has been Closed Out, but no missing records were written for the %1 asset(s) "
               "inspected at the previous survey of this site and not met in this one, because no "
               "Inspection Event is marked \"Missing\" (and not \"Scrapped\").")
               .arg(missingCount) +
           crlf() + crlf() +
           QStringLiteral(
               "Mark an Inspection Event as \"Missing\" in the office to have them recorded at the next "
               "Close-Out.");
}

// Looks the survey up, finds the missing assets, appends their records and marks the survey
// closed, with the commit as the last step. If there is no earlier survey or nothing is missing,
// only the status changes. If assets are missing but no event kind can record them, the survey is
// closed all the same and the outcome says so, with the list kept in out.missing for the message.
CloseOutOutcome closeOut(TableStore& data, const QString& surveyCode, const Table& met,
                         const QDateTime& now) {
    CloseOutOutcome out;
    Table surveys = data.table(tables::kSurveys.name);
    Table inspections = data.table(tables::kInspections.name);
    Transaction t(data);
    // Looked up again within the transaction, as the survey may have been deleted since the user
    // was asked.
    const std::optional<Row> survey = findSurvey(surveys, surveyCode);
    if (!survey) {
        out.kind = CloseOutOutcome::Kind::SurveyGone;
        return out;
    }
    if (const std::optional<Row> previous = previousSurvey(surveys, *survey))
        out.missing = missingAssets(data, previous->text(kCode), met);
    const std::optional<QString> kind =
        out.missing.empty() ? std::nullopt : missingEventKind(data.table(tables::kEventKinds.name));
    if (!out.missing.empty() && !kind)
        out.kind = CloseOutOutcome::Kind::NoMissingKind;  // closed all the same
    // A kind is looked up only when something is missing, so this test covers both conditions.
    if (kind) {
        const TableLayout layout = inspections.layout();
        // The fields common to the new records are set once; each asset then starts from a copy,
        // so no value carries over from the one before.
        Record blankRecord = emptyRecord(layout);
        const auto set = [&layout](Record& r, const QString& field, const QVariant& v) {
            r[size_t(layout.fieldIndex(field))] = v;
        };
        set(blankRecord, QStringLiteral("SURVEY"), survey->text(kCode));
        set(blankRecord, kEtype, *kind);
        // All records get the same `now`, the moment of the close-out and not that of the last
        // sighting, which appears only as the place in the comment.
        for (const MissingAsset& m : out.missing) {
            Record r = blankRecord;
            set(r, kAsset, m.asset);
            set(r, kSituation, m.lastSeenAt);
            set(r, kEventDate, now.date());
            set(r, kEventTime, now.time().toString(QStringLiteral("HH:mm:ss")));
            set(r, QStringLiteral("COMMENTS"), missingComment(m.lastSeenAt));
            inspections.append(r);
            ++out.recorded;
        }
    }
    surveys.replaceFields(survey->recno, {{QStringLiteral("STATUS"), closedStatus()}});
    t.commit();
    return out;
}

// Uses the same comparison as closeOut() but writes nothing, so the list agrees with what a
// close-out on the same data would record. The kind is looked up even when nothing is missing.
LeftToFind leftToFind(const TableStore& data, const Row& survey, const Table& met) {
    LeftToFind out;
    if (const std::optional<Row> previous = previousSurvey(data.table(tables::kSurveys.name), survey))
        out.missing = missingAssets(data, previous->text(kCode), met);
    out.missingKind = missingEventKind(data.table(tables::kEventKinds.name)).has_value();
    return out;
}

// Builds the report's input in the work store with the structure of the inspections table and a
// tag on the asset. Four fields are filled, from the earlier survey's sighting; the others keep
// the values of an empty record.
Table makeWhatsLeftTable(TableStore& work, const TableStore& data, const std::vector<MissingAsset>& missing) {
    const Table source = data.table(tables::kInspections.name);
    Table t = work.copyStructure(source, tables::kInspectionReport.name, {},
                                 {TagDef{tables::kInspectionReport.tag, {kAsset}}});
    const TableLayout layout = t.layout();
    Transaction tx(work);
    for (const MissingAsset& m : missing) {
        Record r = emptyRecord(layout);
        r[size_t(layout.fieldIndex(kAsset))] = m.asset;
        r[size_t(layout.fieldIndex(kSituation))] = m.sightingSituation;
        r[size_t(layout.fieldIndex(kEventDate))] = m.sightingDate;
        r[size_t(layout.fieldIndex(kEventTime))] = m.sightingTime;
        t.append(r);
    }
    tx.commit();
    return t;
}

// ---- the operations -------------------------------------------------------------------------------

void closeOutSurvey(FormContext& ctx, const QString& survey, QWidget* parent) {
    closeOutSurveyWith(ctx, survey, {}, parent);
}

// Asks for confirmation, lets noteUnsentWork() stop the operation, then closes the survey. Leaving
// at either point comes before closeOut(), so no missing records or closed status have been
// written.
void closeOutSurveyWith(FormContext& ctx, const QString& surveyCode, const CloseOutServices& services,
                        QWidget* parent) {
    PromptsParent promptsParent(ctx.prompts, parent);
    if (!findSurvey(ctx.store.table(tables::kSurveys.name), surveyCode)) return;
    const QString title = QStringLiteral("Close Survey");
    if (!ctx.prompts.yesNo(QStringLiteral("Close Out This Survey - For Final Report Printing"), title))
        return;
    // Set only after the user has agreed, so a refusal leaves the current survey as it was.
    ctx.globals.survey = surveyCode;
    if (!noteUnsentWork(ctx, surveyCode)) return;
    CloseOutOutcome outcome;
    try {
        // Opened inside the try block so that a failure to open or fill the work store is reported
        // like one in the close-out itself.
        WorkStore work(ctx);
        outcome = closeOut(ctx.store, surveyCode, metTable(ctx, work, surveyCode), currentTime(services));
    } catch (const StoreError& e) {
        ctx.prompts.problem(QStringLiteral("The survey could not be Closed Out (") + e.message() +
                            QStringLiteral(") - nothing has been changed."));
        return;
    }
    if (outcome.kind == CloseOutOutcome::Kind::NoMissingKind) {
        // The screen shows the survey closed before it is told what was not recorded.
        if (const std::optional<Row> closed = findSurvey(ctx.store.table(tables::kSurveys.name), surveyCode))
            ctx.openForms.refresh(QString::fromLatin1(kSurveysFormName), closed->recno);
        ctx.prompts.message(noMissingKindText(qint64(outcome.missing.size())), title);
    }
}

// Reports what a close-out would record as missing, and shows a message instead when the survey is
// closed or there is nothing to list.
void whatsLeft(FormContext& ctx, const QString& surveyCode, const SurveyScreenHooks& screen,
               QWidget* parent) {
    PromptsParent promptsParent(ctx.prompts, parent);
    const std::optional<Row> survey = findSurvey(ctx.store.table(tables::kSurveys.name), surveyCode);
    if (!survey) return;
    if (surveyClosed(*survey)) {
        ctx.prompts.message(
            QStringLiteral("This survey is closed, so there can't be anything left - the system would "
                           "have 'swept them up'."),
            QStringLiteral("Nothing Left"));
        return;
    }
    ctx.globals.survey = surveyCode;
    // Declared outside the try block because the report table is made in the same store further
    // down.
    std::optional<WorkStore> work;
    LeftToFind left;
    try {
        work.emplace(ctx);
        left = leftToFind(ctx.store, *survey, metTable(ctx, *work, surveyCode));
    } catch (const StoreError& e) {
        ctx.prompts.problem(e.message());
        return;
    }
    // Without a missing event kind a close-out would record nothing, so nothing counts as left.
    if (left.missing.empty() || !left.missingKind) {
        ctx.prompts.message(
            QStringLiteral("There does not seem to be anything that has inspected before and now missed."),
            QStringLiteral("Nothing Obvious"));
        return;
    }
    // Declared after `work`, so the report is destroyed before the store its table was made in.
    std::unique_ptr<SurveyListLayout> report;
    try {
        const Table tmpinsp2 = makeWhatsLeftTable(**work, ctx.store, left.missing);
        report = whatsLeftReport(ctx.store, tmpinsp2, surveyCode);
    } catch (const StoreError& e) {
        ctx.prompts.problem(e.message());
        return;
    }
    // The hook gets a reference to a report that ends with this function, so it must have finished
    // with it on return. Without a hook nothing is shown.
    if (screen.showReport) screen.showReport(*report);
}

}  // namespace tarven
