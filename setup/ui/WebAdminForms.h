#pragma once
// Two forms for the web side of the Vorantel web document product, which keeps tables of its own
// in the database of the data folder. Nothing in the program opens either form, and the program
// creates neither table: they work only where the web side has put its tables there.
//
// - VORANTELADMIN, "Vorantel Web Administrator Details": the web administrators of VORADMINS.
// - PRESDETAILS, "Presentation Details": the contact details and defaults the web side presents,
//   the prefix of print-order numbers and the contact-details fragment.
// Their rules are in setup/WebAdminRules.h.

#include "platform/TableStore.h"
#include "setup/WebAdminRules.h"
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

inline constexpr int kWebUserNameWidth = 8;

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

inline constexpr int kDefaultAdminPasswordWidth = 20;
inline constexpr int kOrderPrefixWidth = 8;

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
