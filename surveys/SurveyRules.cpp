/*
 * Keeps the survey screen's decisions and database writes apart from its widgets. The list works
 * on copies in the work store: loadSurveyInspections fills them and returns where each came from,
 * and the later operations pass that record number to findInspection to reach the original again.
 * Writes to an inspection go to the data store first and then to the copy, so that the list stays
 * in step. Deletions, comments and re-opening look their record up inside the transaction that
 * changes it. Re-opening from the screen and saving an edit first call noteUnsentWork and change
 * nothing when it answers false.
 */
#include "surveys/SurveyRules.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "database/WorkTables.h"
#include "records/CodeIssuer.h"
#include "shell/FieldText.h"
#include "shell/Globals.h"
#include "shell/RunTime.h"
#include "surveys/ExchangeState.h"

#include <array>

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");
const QString kStatus = QStringLiteral("STATUS");
const QString kSurvey = QStringLiteral("SURVEY");
const QString kEvent = QStringLiteral("ETYPE");
const QString kAsset = QStringLiteral("ASSET");
const QString kSituation = QStringLiteral("SITUATION");
const QString kEventDate = QStringLiteral("EVENTDT");
const QString kEventTime = QStringLiteral("EVENTTM");
const QString kComments = QStringLiteral("COMMENTS");

// The fields that identify an inspection shown in the list.
const std::array<QString, 6> kIdentity = {kSurvey, kEvent, kAsset, kSituation, kEventDate, kEventTime};

// Comments and the remaining fields are left out on purpose: a record whose comments have changed
// since it was copied is still recognised as the same inspection.
bool sameInspection(const Row& a, const Row& b) {
    for (const QString& f : kIdentity)
        if (a.value(f) != b.value(f)) return false;
    return true;
}

QString crlf() { return QString::fromLatin1(Globals::crlf); }

// MissingChoice::None gives an empty name, which would leave a gap in the message texts, so those
// are meant for a choice that really is missing.
QString missingName(MissingChoice missing) {
    switch (missing) {
    case MissingChoice::Customer: return QStringLiteral("Customer");
    case MissingChoice::Contract: return QStringLiteral("Contract");
    case MissingChoice::Site: return QStringLiteral("Location");
    case MissingChoice::None: break;
    }
    return {};
}

}  // namespace

// ---- surveys ----------------------------------------------------------------------------------

bool surveyClosed(const Row& survey) { return trimBlanks(survey.text(kStatus)) == closedStatus(); }

// The callback answers true to go on and false to stop at the first blank status. With 00000001
// closed and 00000002 and 00000003 open, the result is the record of 00000002. Open means a blank
// status here, whereas surveyClosed asks for exactly closedStatus().
std::optional<qint64> openingSurvey(const Table& surveys) {
    std::optional<qint64> open;
    surveys.scan({tables::kSurveys.byCode}, [&](const Row& r) {
        if (!isBlank(r.text(kStatus))) return true;
        open = r.recno;
        return false;
    });
    if (open) return open;
    // Last in code order, which need not be the record added last.
    if (const std::optional<Row> last = surveys.last(tables::kSurveys.byCode)) return last->recno;
    return std::nullopt;
}

QString surveyStartedText(const Row& survey) {
    return dateText(survey.date(QStringLiteral("STARTDT"))) + QLatin1Char(' ') +
           survey.text(QStringLiteral("STARTTM"));
}

std::optional<Row> findSurvey(const Table& surveys, const QString& code) {
    // A blank code names no survey, so it ends here and never becomes a seek for a record with a
    // blank CODE.
    if (isBlank(code)) return std::nullopt;
    return surveys.seek(tables::kSurveys.byCode, surveys.makeKey(tables::kSurveys.byCode, {code}));
}

// ---- the screen's buttons ---------------------------------------------------------------------

QString closeOutCaption() { return QStringLiteral("Close-Out Survey"); }
QString reopenCaption() { return QStringLiteral("Re-Open Survey"); }
QString packageForTechnicianCaption() { return QStringLiteral("Package Survey For Technician"); }
QString packageForOfficeCaption() { return QStringLiteral("Package Survey For Office"); }

QString situationsCaption(bool siteHasOwn) {
    const QString caption = QStringLiteral("Site Specific Situations...");
    return siteHasOwn ? QLatin1Char('*') + caption : caption;
}

// On a workstation with a closed survey, adding and importing are off, packaging is on, and the
// captions are "Re-Open Survey" and "Package Survey For Office". Re-opening it turns importing on
// and packaging off.
SurveyButtons surveyButtons(bool hqMode, bool closed) {
    SurveyButtons b;
    b.addEnabled = hqMode;
    b.importEnabled = !closed;
    b.packageEnabled = hqMode || closed;
    b.closeOutCaption = closed ? reopenCaption() : closeOutCaption();
    b.packageCaption = hqMode ? packageForTechnicianCaption() : packageForOfficeCaption();
    return b;
}

// ---- TMPINSP ----------------------------------------------------------------------------------

Table inspectionsWorkTable(const TableStore& data, TableStore& work) {
    const QString name = tables::kInspectionsWork.name;
    // An existing table comes back with its rows untouched. deleteInspection and
    // saveInspectionComments depend on that; loadSurveyInspections does its own emptying.
    if (work.hasTable(name)) return work.table(name);
    return work.copyStructure(data.table(tables::kInspections.name), name, {},
                              {worktables::inspectionsTag()});
}

std::vector<InspectionCopy> loadSurveyInspections(const TableStore& data, TableStore& work,
                                                  const QString& surveyCode) {
    std::vector<InspectionCopy> copies;
    Transaction t(work);
    Table target = inspectionsWorkTable(data, work);
    // Done for a blank code as well, so that the previous survey's rows do not stay in the list.
    target.zap();
    if (!isBlank(surveyCode)) {
        // Straight from the scan into the other store: one record in memory at a time.
        const Table source = data.table(tables::kInspections.name);
        // The closing true asks for a prefix match: the key holds only the survey code, the tag
        // goes on with date and time.
        source.scan({tables::kInspections.bySurvey, Visibility::Live,
                     source.makeKey(tables::kInspections.bySurvey, {surveyCode}), true},
                    [&](const Row& r) {
                        // append gives the new row's number, which is paired here with the number
                        // of its source. Values go across by position, so the work table must keep
                        // the field order of TARINSP.
                        copies.push_back({target.append(r.values), r.recno});
                        return true;
                    });
    }
    t.commit();
    return copies;
}

// The "..." heading is for no value at all; a code that is present but blank still gives the
// "Events On Survey " form.
QString inspectionsHeading(const std::optional<QString>& surveyCode) {
    if (!surveyCode) return QStringLiteral("Inspections on ...");
    return QStringLiteral("Events On Survey ") + trimBlanks(*surveyCode);
}

// With a situation but no event kind the description stays empty, and the separator in front of it
// is trimmed off the end. The description is looked up in the data store for each row that has an
// event kind.
QString inspectionText(const TableStore& data, const Row& inspection) {
    const QString event = inspection.text(kEvent);
    const QString situation = inspection.text(kSituation);
    QString description;
    if (!isBlank(event)) description = getEventDesc(data, event);
    else if (isBlank(situation)) description = QStringLiteral("Located");
    return withoutTrailingBlanks(dateText(inspection.date(kEventDate)) + QStringLiteral(" at ") +
                                 inspection.text(kEventTime) + QLatin1Char(' ') + situation +
                                 QLatin1Char(' ') + inspection.text(kAsset) + QLatin1Char(' ') + description);
}

std::optional<Row> findInspection(const Table& inspections, const Row& copy,
                                  std::optional<qint64> copiedFrom) {
    // The number alone is not enough. deleteSurvey frees records for reuse and a record can be
    // edited, so the one at that number may by now be a different inspection; it is taken only
    // while all six identity fields agree.
    if (copiedFrom) {
        if (std::optional<Row> r = inspections.get(*copiedFrom); r && sameInspection(*r, copy)) return r;
    }
    // The three values follow the order of the tag's fields. They narrow the scan to one survey,
    // date and time; sameInspection then settles event kind, asset and situation.
    const QString key = inspections.makeKey(
        tables::kInspections.bySurvey, {copy.value(kSurvey), copy.value(kEventDate), copy.value(kEventTime)});
    std::optional<Row> first;
    inspections.scan({tables::kInspections.bySurvey, Visibility::Live, key, true}, [&](const Row& r) {
        // The scan runs in tag order, so the lowest record number is picked explicitly and the
        // scan never stops early. Matches met as 40 and then 12 give 12.
        if (sameInspection(r, copy) && (!first || r.recno < first->recno)) first = r;
        return true;
    });
    return first;
}

// ---- deletions ----------------------------------------------------------------------------------

bool surveyHasInspections(const Table& inspections, const QString& surveyCode) {
    // Inspections freed by deleteSurvey carry a blank SURVEY, so a blank code must not be looked
    // up as if it were a survey.
    if (isBlank(surveyCode)) return false;
    return inspections
        .seek(tables::kInspections.bySurvey, inspections.makeKey(tables::kInspections.bySurvey, {surveyCode}))
        .has_value();
}

std::optional<qint64> deleteSurvey(TableStore& data, qint64 surveyRecno) {
    Table surveys = data.table(tables::kSurveys.name);
    Table inspections = data.table(tables::kInspections.name);
    Transaction t(data);
    const std::optional<Row> survey = surveys.get(surveyRecno);
    // Leaving before any write gives none, which a caller can tell from 0, the answer for a survey
    // deleted without inspections.
    if (!survey) return std::nullopt;
    // The record numbers are collected first because blanking SURVEY changes the key of the very
    // tag being scanned; writing during the scan would move records underneath it.
    std::vector<qint64> freed;
    const QString code = survey->text(kCode);
    // For a survey with a blank code only its own record is deleted. Its key would otherwise match
    // inspections that belong to no survey.
    if (!isBlank(code)) {
        inspections.scan({tables::kInspections.bySurvey, Visibility::Live,
                          inspections.makeKey(tables::kInspections.bySurvey, {code}), true},
                         [&](const Row& r) {
                             freed.push_back(r.recno);
                             return true;
                         });
    }
    for (qint64 recno : freed) {
        inspections.replaceFields(recno, {{kSurvey, QString()}});
        inspections.markDeleted(recno);
    }
    surveys.markDeleted(surveyRecno);
    t.commit();
    return qint64(freed.size());
}

// Search and deletion share one transaction, so the record marked is the one that was matched.
// Without a match nothing is marked and the answer is false.
bool deleteInspectionRecord(TableStore& data, const Row& copy, std::optional<qint64> copiedFrom) {
    Table inspections = data.table(tables::kInspections.name);
    Transaction t(data);
    const std::optional<Row> r = findInspection(inspections, copy, copiedFrom);
    if (r) inspections.markDeleted(r->recno);
    t.commit();
    return r.has_value();
}

bool deleteInspection(TableStore& data, TableStore& work, const Row& copy, std::optional<qint64> copiedFrom) {
    const bool found = deleteInspectionRecord(data, copy, copiedFrom);
    Table rows = inspectionsWorkTable(data, work);
    // The list row goes even when no TARINSP record was found, so a stale row does not linger. The
    // check allows for a row that has already left the work table. The two stores have separate
    // transactions, the data store's being committed first.
    if (rows.get(copy.recno)) rows.markDeleted(copy.recno);
    return found;
}

// ---- comments -----------------------------------------------------------------------------------

QString storedComments(const Table& inspections, const Row& copy, std::optional<qint64> copiedFrom) {
    // Read from TARINSP and not from the copy, so that comments changed since the list was loaded
    // are seen. An empty result can mean no comments or no record.
    const std::optional<Row> r = findInspection(inspections, copy, copiedFrom);
    return r ? r->text(kComments) : QString();
}

bool saveInspectionRecordComments(TableStore& data, const Row& copy, const QString& comments,
                                  std::optional<qint64> copiedFrom) {
    Table inspections = data.table(tables::kInspections.name);
    Transaction t(data);
    const std::optional<Row> r = findInspection(inspections, copy, copiedFrom);
    // COMMENTS is not an identity field, so findInspection still matches the row after this write.
    if (r) inspections.replaceFields(r->recno, {{kComments, comments}});
    t.commit();
    return r.has_value();
}

bool saveInspectionComments(TableStore& data, TableStore& work, const Row& copy, const QString& comments,
                            std::optional<qint64> copiedFrom) {
    const bool found = saveInspectionRecordComments(data, copy, comments, copiedFrom);
    Table rows = inspectionsWorkTable(data, work);
    // The copy takes the new comments whether or not the TARINSP record was found; only the return
    // value tells the two cases apart.
    if (rows.get(copy.recno)) rows.replaceFields(copy.recno, {{kComments, comments}});
    return found;
}

// ---- re-opening ---------------------------------------------------------------------------------

bool reopenSurvey(TableStore& data, const QString& code) {
    Table surveys = data.table(tables::kSurveys.name);
    Transaction t(data);
    const std::optional<Row> survey = findSurvey(surveys, code);
    if (!survey) return false;
    // A blank status is what openingSurvey looks for. A survey that is already open is simply
    // written again and also gives true.
    surveys.replaceFields(survey->recno, {{kStatus, QString()}});
    t.commit();
    return true;
}

bool reopenSurvey(FormContext& ctx, const QString& code) {
    // The order matters: when the note cannot be made, the && stops and the survey keeps its
    // status. The right-hand call is the overload above, which works on the store alone.
    return noteUnsentWork(ctx, code) && reopenSurvey(ctx.store, code);
}

// ---- adding and editing a survey ----------------------------------------------------------------

MissingChoice missingChoice(const SurveyChoice& choice) {
    // The first gap wins: with both customer and contract blank the answer is Customer. The
    // technician is not asked for here, although printSurveyReport will not report a survey
    // without one.
    if (isBlank(choice.customer)) return MissingChoice::Customer;
    if (isBlank(choice.contract)) return MissingChoice::Contract;
    if (isBlank(choice.location)) return MissingChoice::Site;
    return MissingChoice::None;
}

QString addSurveyMissingText(MissingChoice missing) {
    return QStringLiteral("Sorry - you must complete a ") + missingName(missing) +
           QStringLiteral(" to add a New Survey.");
}

QString addSurveyNoCommentsText() {
    return QStringLiteral("Sorry - you must complete some comments to add a New Survey.") + crlf() + crlf() +
           QStringLiteral("(You need to describe the work to be done).");
}

QString editSurveyMissingText(MissingChoice missing) {
    return QStringLiteral("Sorry - you must complete a ") + missingName(missing) +
           QStringLiteral(" to Edit a Survey.");
}

// With 00000041 the highest code, this proposes 00000042. It reserves nothing: saveNewSurvey
// issues its own code, which can differ if another survey was added in between.
QString proposedSurveyCode(const Table& surveys) { return nextCode(surveys, tables::kSurveys.byCode); }

// Five past two in the afternoon and nine seconds gives "14:05:09". An invalid time gives an empty
// string.
QString startTimeText(const QTime& time) { return time.toString(QStringLiteral("HH:mm:ss")); }

// missingChoice is not called here, so the caller has to run it before saving. The chosen customer
// is not among the values written. Date and time both come from the one `now`, so they cannot fall
// on either side of midnight.
SaveOutcome saveNewSurvey(FormContext& ctx, const SurveyChoice& choice, const QString& poNumber,
                          const QString& comments, const QDateTime& now) {
    AddRules rules;
    rules.table = tables::kSurveys.name;
    rules.codeTag = tables::kSurveys.byCode;
    rules.generatedCode = CodeRule::HighestPlusOne;
    return addRecord(ctx, rules,
                     {{QStringLiteral("CONTRACT"), choice.contract},
                      {QStringLiteral("LOCATION"), choice.location},
                      {QStringLiteral("TECHNICIAN"), choice.technician},
                      {QStringLiteral("PONUMBER"), poNumber},
                      {kComments, comments},
                      {QStringLiteral("STARTDT"), now.date()},
                      {QStringLiteral("STARTTM"), startTimeText(now.time())}});
}

SaveOutcome saveSurveyEdit(FormContext& ctx, const QString& code, const SurveyChoice& choice,
                           const QString& poNumber, const QString& comments) {
    EditRules rules;
    rules.table = tables::kSurveys.name;
    rules.codeTag = tables::kSurveys.byCode;
    // These names must match the keys of values below; a field added to one belongs in the other.
    // STATUS, STARTDT and STARTTM are absent, so an edit neither re-opens a survey nor moves its
    // start.
    rules.fields = {QStringLiteral("CONTRACT"), QStringLiteral("LOCATION"), QStringLiteral("PONUMBER"),
                    kComments, QStringLiteral("TECHNICIAN")};
    const QVariantMap values{{QStringLiteral("CONTRACT"), choice.contract},
                             {QStringLiteral("LOCATION"), choice.location},
                             {QStringLiteral("PONUMBER"), poNumber},
                             {kComments, comments},
                             {QStringLiteral("TECHNICIAN"), choice.technician}};
    // Noted before the edit is written. If the note fails, the survey is left as it was and the
    // caller gets a default SaveOutcome.
    if (!noteUnsentWork(ctx, code)) return SaveOutcome{};
    return editRecord(ctx, rules, code, values, values);
}

}  // namespace tarven
