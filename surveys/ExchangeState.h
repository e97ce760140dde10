#pragma once
// What each side keeps of the packages it exchanges, so that work done on both sides while a
// survey is out is never lost without a word. It lives in the folder EXCHANGE beside the
// database container (the stored tables keep their layouts), and survives a restart:
//  - a technician's workstation lists the surveys holding work it has not packaged back yet
//    (UNSENT.TXT, one survey code a line): re-opened, scans imported, closed out or comments
//    edited since the survey was last packaged for the office. An office package never replaces
//    such a survey.
//  - the office keeps, for each survey an office package carried, the survey record as sent,
//    every version of it, and the inspections the last package carried (SENT/<code>/EXPTSURV and
//    EXPTINSP, package tables of the package's own layout), so that a technician's package is
//    merged field by field against what that technician was sent;
//  - and, for each survey received from a technician, the inspections the receive left it with
//    and when that was (RECEIVED/<code>/EXPTINSP and RECEIVED.TXT), so that a second package of
//    the same survey never drops the first one's inspections unasked.
// Every file is written whole or not at all, and a link at its name is replaced, never followed.

#include "platform/Layout.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarven {

class TableStore;
struct FormContext;

class ExchangeState {
public:
    // The state kept beside the database that `store` has open.
    explicit ExchangeState(const TableStore& store);

    const QString& folder() const { return folder_; }  // ends with a separator

    // ---- technician's workstation -------------------------------------------------------------
    QStringList unsentSurveys() const;
    bool holdsUnsentWork(const QString& code) const;
    // Lists `code` as holding unsent work. "" when it is listed, else why not (the list could not
    // be written): the work must not go on, since nothing would then stop an office package from
    // replacing it.
    QString markUnsent(const QString& code);
    // Takes `code` off the list (its work has been packaged for the office). False when the list
    // could not be written.
    bool clearUnsent(const QString& code);

    // ---- office -------------------------------------------------------------------------------
    // Keeps what an office package carried: for each survey of `stagingFolder`'s EXPTSURV, its
    // record and its inspections of EXPTINSP. "" when kept, else why not.
    QString keepSent(const QString& stagingFolder);
    // Every version of survey `code` the office has sent, oldest first (at most kSentVersions),
    // fields by position as this database's TARSURV; empty when none is kept.
    std::vector<Record> sentSurveys(const QString& code) const;
    static constexpr size_t kSentVersions = 50;
    bool wasSent(const QString& code) const;

    // Keeps, after a receive of survey `code`, its inspections as `store` now holds them and the
    // moment. "" when kept, else why not.
    QString keepReceived(const TableStore& store, const QString& code, const QDateTime& when);
    // When a package of `code` was last received; nullopt when none is kept.
    std::optional<QDateTime> receivedAt(const QString& code) const;
    // The table file of the inspections kept at the last receive of `code`.
    QString receivedInspections(const QString& code) const;

private:
    QString sentFolder(const QString& code) const;
    QString receivedFolder(const QString& code) const;
    QString writeUnsent(const QStringList& codes);

    QString folder_;
};

// On a technician's workstation, notes that survey `code` is about to hold work not yet packaged
// for the office; when that cannot be noted, says so ("Problem") and returns false, and the work
// must not go on. In office mode it notes nothing and returns true.
bool noteUnsentWork(FormContext& ctx, const QString& code);

}  // namespace tarven
