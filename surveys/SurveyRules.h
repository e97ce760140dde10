#pragma once
// The rules of the surveys screen and of the add and edit survey forms, as plain logic over the
// store (no widgets): which survey the screen opens on, the buttons' captions and states, the
// work table TMPINSP of the highlighted survey, finding an inspection again in TARINSP, the
// deletions, the comments, re-opening, and the new and edited survey records.
//
// Tables: TARSURV (tag TARSURV1 on CODE), TARINSP (tag TARINSP1 on SURVEY + EVENTDT + EVENTTM)
// of the data folder's store; TMPINSP (the fields of TARINSP, tag TMPINSP on EVENTDT + EVENTTM)
// of the work store in TEMPDIR.

#include "platform/TableStore.h"
#include "records/RecordRules.h"
#include "shell/FormContext.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tarven {

// ---- surveys ----------------------------------------------------------------------------------

// The status of a closed survey; an open survey's status is blank.
inline QString closedStatus() { return QStringLiteral("D"); }
bool surveyClosed(const Row& survey);

// The survey the screen opens on: the first open survey in code order; when none is open, the
// last survey. None on an empty table.
std::optional<qint64> openingSurvey(const Table& surveys);

// The survey grid's "Started" column: the start date as day/month/year with century, a blank,
// the start time.
QString surveyStartedText(const Row& survey);

// The live TARSURV record with that code (seek on TARSURV1).
std::optional<Row> findSurvey(const Table& surveys, const QString& code);

// ---- the screen's buttons ---------------------------------------------------------------------

QString closeOutCaption();              // "Close-Out Survey"
QString reopenCaption();                // "Re-Open Survey"
QString packageForTechnicianCaption();  // "Package Survey For Technician" (office mode)
QString packageForOfficeCaption();      // "Package Survey For Office" (workstation)
// "Site Specific Situations...", or "*Site Specific Situations..." when the site has its own.
QString situationsCaption(bool siteHasOwn);

// The captions and states that follow the office mode and the highlighted survey's status (an
// empty grid counts as an open survey: the operations then find no survey and do nothing).
struct SurveyButtons {
    bool addEnabled = false;      // "Add Survey": office mode only
    bool importEnabled = false;   // "Import Scans from Barcode Reader": open survey only
    bool packageEnabled = false;  // office mode: always; workstation: closed survey only
    QString closeOutCaption;      // "Close-Out Survey" / "Re-Open Survey"
    QString packageCaption;       // by the mode
};
SurveyButtons surveyButtons(bool hqMode, bool closed);

// ---- TMPINSP: the highlighted survey's inspections ----------------------------------------------

// TMPINSP in `work`; made there (empty, with its tag) when the menu has not prepared it.
Table inspectionsWorkTable(const TableStore& data, TableStore& work);

// One TMPINSP row and the TARINSP record it was copied from.
struct InspectionCopy {
    qint64 work = 0;  // TMPINSP record number
    qint64 data = 0;  // TARINSP record number
};

// Empties TMPINSP of `work` and copies into it every live TARINSP record of the survey (all
// fields by position, in TARINSP1 order), in one transaction of the work store. A blank code
// leaves TMPINSP empty. Returns the copies in the order made.
std::vector<InspectionCopy> loadSurveyInspections(const TableStore& data, TableStore& work,
                                                  const QString& surveyCode);

// The inspection list's heading: "Events On Survey " + the code, or "Inspections on ..." while no
// survey is highlighted.
QString inspectionsHeading(const std::optional<QString>& surveyCode);

// A row of the inspection list: date (day/month/year) + " at " + time + " " + situation code +
// " " + asset code + " " + the event kind's description when the record has an event kind,
// "Located" when it has neither event kind nor situation, nothing otherwise (trailing blanks
// removed).
QString inspectionText(const TableStore& data, const Row& inspection);

// The TARINSP record of a TMPINSP row: the live record that agrees with it in survey code, event
// kind, asset code, situation code, date and time. `copiedFrom` is the record the row was copied
// from; it is the one taken while it still agrees, so that records alike in all six are told
// apart. Otherwise the first agreeing record in record order. None when no record agrees.
std::optional<Row> findInspection(const Table& inspections, const Row& copy,
                                  std::optional<qint64> copiedFrom = std::nullopt);

// ---- deletions ------------------------------------------------------------------------------------

// Whether any live TARINSP record names the survey (seek on TARINSP1).
bool surveyHasInspections(const Table& inspections, const QString& surveyCode);

// Deletes the live survey record `surveyRecno` in one transaction: each of its inspection
// records gets a blank SURVEY and is marked deleted (a free slot that a package merge reuses),
// then the survey record is marked deleted. Returns how many inspection records were freed, or
// none when the survey record is no longer there (nothing is written).
std::optional<qint64> deleteSurvey(TableStore& data, qint64 surveyRecno);

// Deletes one inspection: the TARINSP record found for the TMPINSP row `copy` (findInspection) is
// marked deleted, its SURVEY as it was; the TMPINSP row is marked deleted too. Returns whether
// a TARINSP record was found.
bool deleteInspection(TableStore& data, TableStore& work, const Row& copy,
                      std::optional<qint64> copiedFrom = std::nullopt);
// The TARINSP half of it alone.
bool deleteInspectionRecord(TableStore& data, const Row& copy,
                            std::optional<qint64> copiedFrom = std::nullopt);

// ---- comments -----------------------------------------------------------------------------------

// The COMMENTS of the TMPINSP row's TARINSP record ("" when none is found).
QString storedComments(const Table& inspections, const Row& copy,
                       std::optional<qint64> copiedFrom = std::nullopt);

// Writes `comments` into COMMENTS of the row's TARINSP record (when found) and of the TMPINSP row.
// Returns whether the TARINSP record was found.
bool saveInspectionComments(TableStore& data, TableStore& work, const Row& copy, const QString& comments,
                            std::optional<qint64> copiedFrom = std::nullopt);
// The TARINSP half of it alone.
bool saveInspectionRecordComments(TableStore& data, const Row& copy, const QString& comments,
                                  std::optional<qint64> copiedFrom = std::nullopt);

// ---- re-opening ---------------------------------------------------------------------------------

// Sets the status of the live survey `code` blank (open). False when there is no such survey.
bool reopenSurvey(TableStore& data, const QString& code);
// The same from the surveys screen: on a technician's workstation the survey is first noted as
// holding work not yet sent to the office (noteUnsentWork).
bool reopenSurvey(FormContext& ctx, const QString& code);

// ---- adding and editing a survey ----------------------------------------------------------------

// The survey's choices: codes of 8 characters, or empty.
struct SurveyChoice {
    QString customer;
    QString contract;
    QString location;
    QString technician;
};

// What a save finds missing first: the customer, the contract, the site (in that order).
enum class MissingChoice { None, Customer, Contract, Site };
MissingChoice missingChoice(const SurveyChoice& choice);

// "Sorry - you must complete a Customer to add a New Survey." and the like.
QString addSurveyMissingText(MissingChoice missing);
// "Sorry - you must complete some comments to add a New Survey." CR LF CR LF "(You need to
// describe the work to be done)."
QString addSurveyNoCommentsText();
// "Sorry - you must complete a Customer to Edit a Survey." and the like.
QString editSurveyMissingText(MissingChoice missing);

// The proposed code of a new survey: the highest live code on TARSURV1 plus 1, 8 digits.
QString proposedSurveyCode(const Table& surveys);

// The start time as stored: hours, minutes and seconds of the 24-hour clock with colons.
QString startTimeText(const QTime& time);

// Appends the new survey: the code issued (highest live code plus 1) and the record appended in
// one transaction, so that two workstations adding at the same moment never get the same code;
// CONTRACT, LOCATION and TECHNICIAN the chosen codes, PONUMBER, COMMENTS, STARTDT the date of
// `now` and STARTTM its time. STATUS and SCANDATA stay empty. The outcome carries the code and
// record number.
SaveOutcome saveNewSurvey(FormContext& ctx, const SurveyChoice& choice, const QString& poNumber,
                          const QString& comments, const QDateTime& now);

// Rewrites CONTRACT, LOCATION, PONUMBER, COMMENTS and TECHNICIAN of the live survey `code`, found
// again by its code in the same transaction. A survey that is gone writes nothing and gives
// RecordGone (its message shown).
SaveOutcome saveSurveyEdit(FormContext& ctx, const QString& code, const SurveyChoice& choice,
                           const QString& poNumber, const QString& comments);

}  // namespace tarven
