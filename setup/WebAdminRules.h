#pragma once
// The rules of the two web-side forms as plain logic (no widgets): the web administrators of
// VORADMINS (USERNAME, STATUS "OK"/"HLD"/"BAN", PASSWORD as the web side reads it, NOTES; tag
// VORADMINS on the user name), and the presentation details: the contact details and defaults the
// web side presents, the prefix of print-order numbers (PREFIX of the first record of GBLORDERS)
// and the contact-details fragment PERSONALITY\CONTACTDETAILS.HTML in the web-site folder.

#include "platform/TableStore.h"
#include "shell/SettingsFile.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace tarven {

struct Globals;

// --- VORADMINS ---------------------------------------------------------------------------------

inline QStringList webAdminStatuses() {
    return {QStringLiteral("OK"), QStringLiteral("HLD"), QStringLiteral("BAN")};
}
inline constexpr int kTemporaryPasswordLength = 8;

// A new temporary password: `length` capital letters and digits (without the easily confused
// O, 0, I and 1), from the system's secure random source.
QString makeTemporaryPassword(int length = kTemporaryPasswordLength);
using PasswordMaker = std::function<QString()>;

// What is wrong with `table` of `store` for a form that needs `fields` and `tag` ("" when it is
// fit to use).
QString webTableProblem(const TableStore& store, const QString& table, const QStringList& fields,
                        const QString& tag = {});

// The rules of the administrators' table, without widgets.
class WebAdministrators {
public:
    explicit WebAdministrators(Table voradmins, PasswordMaker makePassword = {});

    // Every administrator in the order of tag VORADMINS.
    std::vector<Row> list() const;

    enum class Outcome { Done, NoStatus, NoUserName, NameInUse, NoRecord };
    struct Result {
        Outcome outcome = Outcome::Done;
        qint64 recno = 0;  // the record added or changed
        QString password;  // the temporary password given, when one was
    };
    // Appends an administrator with a temporary password, unless the status is empty, the user
    // name is empty or another administrator already has it.
    Result add(const QString& userName, const QString& status);
    // Stores a new status (not empty) into the record.
    Result setStatus(qint64 recno, const QString& status);
    // Gives the record a new temporary password.
    Result resetPassword(qint64 recno);
    // Stores the notes; false when the record is gone.
    bool setNotes(qint64 recno, const QString& notes);
    void remove(qint64 recno);

private:
    Table table_;
    PasswordMaker makePassword_;
};

// "Password set to [" + password + "]"
QString passwordSetMessage(const QString& password);

// --- presentation details ----------------------------------------------------------------------

// The program-wide values the presentation-details form edits. The program stores none of them
// between runs (the settings file has no line for them).
struct PresentationDetails {
    QString systemEmail;                   // SYSTEMEMAIL: where print requests are sent
    QString systemTelNo;                   // SYSTEMTELNO
    QString systemFaxNo;                   // SYSTEMFAXNO
    std::array<QString, 4> systemAddress;  // SYSTEMADDRESS1 to SYSTEMADDRESS4
    QString defaultAdminPassword;          // DEFAADMINPASS
    QString websiteFolder;                 // WEBSITEFOLDER
};

// The contact-details fragment: lines joined by CR LF, none after the last.
QString contactDetailsFragment(const PresentationDetails& d);
// WEBSITEFOLDER + "PERSONALITY\CONTACTDETAILS.HTML" (existing names found regardless of case).
QString contactDetailsPath(const QString& websiteFolder);
// When the web-site folder is set and exists: creates PERSONALITY when missing and writes the
// fragment over an older one; returns whether it was written. A failure to write raises
// RunTimeError.
bool writeContactDetails(const PresentationDetails& d);

// PREFIX of the first record of GBLORDERS ("" when empty).
QString orderPrefix(const Table& gblorders);

// Save: `typed` (the boxes' texts) trimmed into `values`, an empty default password taking
// `fallbackPassword`; the settings file rewritten; the prefix stored into the first record of
// GBLORDERS (appended when there is none); the fragment written.
void savePresentationDetails(PresentationDetails& values, const PresentationDetails& typed,
                             const QString& prefix, const QString& fallbackPassword, Globals& g,
                             Table gblorders, const SettingsContext& ctx = {});

}  // namespace tarven
