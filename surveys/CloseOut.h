#pragma once
// Closing a survey out, and "What's Left?".
//
// Both compare the survey with the previous survey of its site: every asset inspected there
// that is not scrapped and that this survey has not met (TMPINSP, the screen's copy of the
// survey's inspections) is missing. Close-out records each missing asset under the missing
// event kind (the first event kind in display order marked missing and not scrapped) and then
// closes the survey (status "D"), all in one transaction; what's left shows the missing assets
// in the WHATSLEFT layout and changes nothing.
//
// Re-opening a closed survey is reopenSurvey (surveys/SurveyRules.h).
//
// Tables: TARSURV, TARINSP (TARINSP1: SURVEY + EVENTDT + EVENTTM), TARIV (TARIV1), TAREVENT
// (TAREVENT1: ITEMNO) of the data folder's store; TMPINSP and TMPINSP2 of the work store.

#include "platform/TableStore.h"
#include "surveys/SurveyActions.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace tarven {

struct FormContext;
class ReportLayout;

// The previous survey of `survey`: among the live surveys with the same LOCATION whose start
// (STARTDT as YYYYMMDD followed by STARTTM) is earlier than this one's, the one that started
// last; of several that share that start, the one with the highest code. None when there is none.
std::optional<Row> previousSurvey(const Table& surveys, const Row& survey);

// The missing event kind: the CODE of the first event kind in TAREVENT1 order (item number)
// whose MISSING is set and whose SCRAPPED is not. None when no kind qualifies.
std::optional<QString> missingEventKind(const Table& events);

// One missing asset, with what the previous survey's records of it (those whose event kind is
// not a scrapping kind, in TARINSP1 order) tell.
struct MissingAsset {
    QString asset;       // 8 characters, as stored
    QString lastSeenAt;  // the situation of the last of them that has one; blank when none
    // The last sighting: the last of them with a situation, else the first of them.
    QString sightingSituation;
    QDate sightingDate;
    QString sightingTime;
};

// The missing assets of `survey` against its previous survey `previous`: each asset code named
// by a record of the previous survey where the code is not blank, the asset's register record
// does not have status "S" (an asset not in the register counts as not scrapped), that record's
// event kind is not a scrapping kind (EVENTSCRAPPED), and no record of `met` (TMPINSP) names the
// asset. Without repeats, in the order first met in TARINSP1 order.
std::vector<MissingAsset> missingAssets(const TableStore& data, const QString& previousCode,
                                        const Table& met);

// The COMMENTS of a missing record: "Not Located / Unable to Access during Survey." and, when
// `lastSeenAt` is not blank, CR LF + "Last Seen at " + the situation code.
QString missingComment(const QString& lastSeenAt);

// What a close-out found and did.
struct CloseOutOutcome {
    enum class Kind {
        Closed,         // the missing records appended and the status set to "D"
        NoMissingKind,  // assets are missing but no event kind can record them: the status set to
                        // "D" without missing records
        SurveyGone,     // the survey is no longer there: nothing written
    };
    Kind kind = Kind::Closed;
    std::vector<MissingAsset> missing;  // the assets found missing
    qint64 recorded = 0;                // the missing records appended
};

// The close-out proper, in one transaction of `data`: the survey is found again by its code,
// its missing assets (compared with `met`) are each given a record (SURVEY, ASSET, ETYPE the
// missing kind, SITUATION the last-seen situation, EVENTDT and EVENTTM of `now`, COMMENTS
// missingComment), and its STATUS is set to "D". When assets are missing and there is no missing
// event kind, the survey is closed without them (NoMissingKind): a technician could not get
// out of an open survey otherwise, since event kinds are kept in the office.
CloseOutOutcome closeOut(TableStore& data, const QString& surveyCode, const Table& met, const QDateTime& now);

// The assets still to be found, as what's left lists them: the missing assets of the survey,
// or none when there is no previous survey. `missingKind` tells whether a missing event kind
// exists.
struct LeftToFind {
    std::vector<MissingAsset> missing;
    bool missingKind = false;
};
LeftToFind leftToFind(const TableStore& data, const Row& survey, const Table& met);

// Makes TMPINSP2 afresh in `work` (the fields of TARINSP, tag TMPINSP2 on ASSET) with one record
// per missing asset: ASSET, and SITUATION, EVENTDT and EVENTTM of its last sighting.
Table makeWhatsLeftTable(TableStore& work, const TableStore& data, const std::vector<MissingAsset>& missing);

// The message shown after a close-out that found assets missing but no event kind to record them
// under: the survey is closed and no missing records were written.
QString noMissingKindText(qint64 missingCount);

// What the operations use from outside, so that tests can stand in for it.
struct CloseOutServices {
    std::function<QDateTime()> now;  // empty: the current date and time
};

// The surveys screen's operations on the live survey `survey` (8 characters). Both set the
// global SURVEY to its code.
//
// Close-out: "Close Out This Survey - For Final Report Printing" (Yes/No, "Close Survey"); on Yes
// closeOut against TMPINSP of ctx.workStore. Assets missing without a missing event kind: the
// survey is closed, then noMissingKindText ("Close Survey") says that nothing was recorded.
void closeOutSurvey(FormContext& ctx, const QString& survey, QWidget* parent);
void closeOutSurveyWith(FormContext& ctx, const QString& survey, const CloseOutServices& services,
                        QWidget* parent);

// What's left: a closed survey gets "This survey is closed, so there can't be anything left -
// the system would have 'swept them up'." ("Nothing Left"); no missing asset "There does not seem
// to be anything that has inspected before and now missed." ("Nothing Obvious"), also when no
// event kind could record them, as a close-out would record none; otherwise TMPINSP2 is made
// and WHATSLEFT shown through the screen's preview. Nothing in the database changes.
void whatsLeft(FormContext& ctx, const QString& survey, const SurveyScreenHooks& screen, QWidget* parent);

}  // namespace tarven
