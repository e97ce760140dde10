#pragma once
// Two forms for the web side of the Vorantel web document product, which keeps tables of its own
// in the database of the data folder. Nothing in the program opens either form, and the program
// creates neither table: they work only where the web side has put its tables there.
//
// - VORANTELADMIN, "Vorantel Web Administrator Details": the web administrators of VORADMINS
//   (USERNAME, STATUS "OK"/"HLD"/"BAN", PASSWORD as the web side reads it, NOTES; tag VORADMINS
//   on the user name).
// - PRESDETAILS, "Presentation Details": the contact details and defaults the web side presents,
//   the prefix of print-order numbers (PREFIX of the first record of GBLORDERS), and the
//   contact-details fragment PERSONALITY\CONTACTDETAILS.HTML in the web-site folder.

#include "platform/TableStore.h"
#include "shell/SettingsFile.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarven {

struct Globals;
class EntryBox;
class MaskedBox;
class MemoBox;
class Prompts;
class QuitButton;

// --- VORADMINS ---------------------------------------------------------------------------------

inline QStringList webAdminStatuses() {
    return {QStringLiteral("OK"), QStringLiteral("HLD"), QStringLiteral("BAN")};
}
inline constexpr int kWebUserNameWidth = 8;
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

class WebAdministratorsForm : public QDialog {
    Q_OBJECT
public:
    // `voradmins` must have passed webTableProblem.
    WebAdministratorsForm(Table voradmins, Prompts& prompts, PasswordMaker makePassword = {},
                          QWidget* parent = nullptr);

    enum class Mode { Browsing, Adding, Editing };
    Mode mode() const { return mode_; }

    QLineEdit* messageLineBox() const { return message_; }
    QTableWidget* grid() const { return grid_; }
    MemoBox* notesBox() const { return notes_; }
    EntryBox* userNameBox() const { return userName_; }
    QComboBox* statusList() const { return status_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* abortButton() const { return abort_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* resetPasswordButton() const { return reset_; }
    QuitButton* quitButton() const { return quit_; }
    // The record of the highlighted row; 0 when there is none.
    qint64 selectedRecord() const;

public slots:
    void addAdministrator();
    void editAdministrator();
    void save();
    void abort();
    void resetPassword();
    void deleteAdministrator();
    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reload(qint64 select);
    void loadRow(int row);
    void storeNotes();
    void setMode(Mode mode);

    Prompts& prompts_;
    WebAdministrators admins_;
    Mode mode_ = Mode::Browsing;
    std::vector<qint64> recnos_;
    qint64 notesRecord_ = 0;
    QString notesLoaded_;

    QLineEdit* message_;
    QTableWidget* grid_;
    MemoBox* notes_;
    EntryBox* userName_;
    QComboBox* status_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* save_;
    QPushButton* abort_;
    QPushButton* delete_;
    QPushButton* reset_;
    QuitButton* quit_;
};

// Opens VORANTELADMIN modally on the database of DATALOCATION. A database without a usable
// VORADMINS gives a message saying so, and the form is not opened.
void runWebAdministratorsForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr);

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

inline constexpr int kDefaultAdminPasswordWidth = 20;
inline constexpr int kOrderPrefixWidth = 8;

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

class PresentationDetailsForm : public QDialog {
    Q_OBJECT
public:
    // `gblorders` must have passed webTableProblem; `fallbackPassword` is the installation's
    // default administrator password, taken when the box is left empty.
    PresentationDetailsForm(Globals& g, PresentationDetails& values, Table gblorders,
                            QString fallbackPassword, SettingsContext ctx = {}, QWidget* parent = nullptr);

    QLineEdit* messageLineBox() const { return message_; }
    EntryBox* emailBox() const { return email_; }
    EntryBox* telephoneBox() const { return tel_; }
    EntryBox* faxBox() const { return fax_; }
    EntryBox* addressBox(int i) const { return address_[size_t(i)]; }
    MaskedBox* passwordBox() const { return password_; }
    EntryBox* prefixBox() const { return prefix_; }
    QPushButton* saveButton() const { return save_; }
    QuitButton* quitButton() const { return quit_; }

public slots:
    void save();

protected:
    bool event(QEvent* e) override;

private:
    Globals& g_;
    PresentationDetails& values_;
    Table gblorders_;
    QString fallbackPassword_;
    SettingsContext ctx_;

    QLineEdit* message_;
    EntryBox* email_;
    EntryBox* tel_;
    EntryBox* fax_;
    std::array<EntryBox*, 4> address_{};
    MaskedBox* password_;
    EntryBox* prefix_;
    QPushButton* save_;
    QuitButton* quit_;
};

// Opens PRESDETAILS modally on the database of DATALOCATION. A database without a usable
// GBLORDERS gives a message saying so, and the form is not opened. `fallbackPassword` is the
// installation's [WebSide] DefaultAdminPassword (InstallSettings::webDefaultAdminPassword); the
// program has no password of its own for it.
void runPresentationDetailsForm(Globals& g, Prompts& prompts, PresentationDetails& values,
                                const QString& fallbackPassword, QWidget* parent = nullptr,
                                const SettingsContext& ctx = {});

}  // namespace tarven
