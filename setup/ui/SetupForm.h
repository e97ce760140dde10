#pragma once
// SETUP, the set-up menu "Set-Up and Updates", and its sub-menu SYSTEMUPDATES "System Updates".
// Neither shows data of its own: each button opens another form or runs a short action, and the
// menu stays open until its Quit button (or Escape) closes it. Every button is there and enabled
// in office mode and on a technician's workstation alike.
//
// The main menu opens it as one of its screens:
//     const SetupContext setup{.globals = g, .prompts = prompts, .install = install};
//     screens.setUp = [setup](QWidget* parent) { runSetupForm(setup, parent); };
// (g, prompts and install must outlive the menu.)

#include "shell/SettingsFile.h"

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace tarven {

class DatabaseSteps;
struct Globals;
struct InstallSettings;
class Os;
class Prompts;
class QuitButton;

// A form that another part of the program provides, opened modally over `parent`.
using SetupScreen = std::function<void(QWidget* parent)>;

// The installed printers' names.
QStringList installedPrinters();

// SETPRINTER: the printer-choice dialog. A chosen printer's name goes to PRINTERNAME and the file
// is written; Cancel changes nothing. Returns true in both cases.
bool setPrinter(Globals& g, QWidget* parent = nullptr, const SettingsContext& ctx = {});

struct SetupContext {
    Globals& globals;
    Prompts& prompts;
    const InstallSettings& install;  // the day-code table and the update server's base address
    Os* os = nullptr;                // opens the change-log page; nullptr = systemOs()
    SettingsContext settings{};      // how the settings file is written

    // Stand-ins for tests; empty = the real ones.
    SetupScreen mailServer;              // MAILLOC
    SetupScreen onlineUpdate;            // ONLINEUPDATE
    SetupScreen packAndReindex;          // MAKETABL with DOITNOW false
    FolderFormRunner dataLocationForm;   // GETDATA
    FolderFormRunner updateFolderForm;   // GETTARVENUPDATEFOLDER
    FolderFormRunner exportFoldersForm;  // GETEXPORTFOLDERS
    // The printer dialog: the chosen printer's name, nullopt when cancelled.
    std::function<std::optional<QString>(QWidget* parent)> choosePrinter;
    // The administrator gate ADMNSIGN: OKFLG.
    std::function<bool(QWidget* parent)> adminGate;
    // The clock the office-mode marker is written from.
    std::function<QDateTime()> now;
    // The new-database question, the build and the version gate for a data folder that holds no
    // database (the program passes start-up's own, app/StartupDatabase.h); nullptr = none is
    // made, as when the question is declined.
    DatabaseSteps* database = nullptr;
};

// The captions, top to bottom.
QStringList setupCaptions();
QStringList systemUpdatesCaptions();

// The change-log page's address: the update server's base address + SYSTEMNAME + "ModLog.html".
QString modificationHistoryAddress(const QString& baseUrl, const QString& systemName);

// The actions behind the buttons, for the forms and for tests.
// "Select Printer": asks "Do you want to select the 'Windows DEFAULT' Printer" (Yes/No,
// exclamation, "Select Default"); Yes stores "DEFAULT" and rewrites the settings file, No opens
// the printer dialog (SETPRINTER).
void selectPrinter(const SetupContext& ctx, QWidget* parent);
// "Location of Database": the data-location form, then, when the folder now set holds no
// database, the offer to create it there as start-up makes (DATAMAKE, the build, the version
// gate). When the user declines, or no usable database comes of it, the switch is refused: the
// previous data folder comes back, the settings file is rewritten with it, and a message says
// so. Returns true when the data folder in force holds a database.
bool changeDataLocation(const SetupContext& ctx, QWidget* parent);
// The refusal's text.
QString noDatabaseThereMessage(const QString& refused, const QString& kept);
// "Set Office Mode On/Off" behind the administrator gate. Returns true when switched.
bool toggleOfficeMode(const SetupContext& ctx, QWidget* parent);
// "Show Modification History": hands the page's address to the browser and does not wait.
void showModificationHistory(const SetupContext& ctx, QWidget* parent);

// A menu of buttons in a column, each running its action, with the Quit button below.
class ButtonMenu : public QDialog {
    Q_OBJECT
public:
    QPushButton* button(const QString& caption) const;  // by caption, without the & mark
    QuitButton* quitButton() const { return quit_; }

protected:
    ButtonMenu(const QString& objectName, const QString& caption, QWidget* parent);
    // Adds a button with `text` ("Select &Printer": P is its access key) running `action`.
    void addAction(const QString& text, std::function<void()> action);
    // Puts the Quit button under the buttons added so far.
    void finish();

private:
    QVBoxLayout* column_;
    std::vector<QPushButton*> buttons_;
    QuitButton* quit_ = nullptr;
};

class SetupForm : public ButtonMenu {
    Q_OBJECT
public:
    explicit SetupForm(SetupContext ctx, QWidget* parent = nullptr);

private:
    SetupContext ctx_;
};

class SystemUpdatesForm : public ButtonMenu {
    Q_OBJECT
public:
    explicit SystemUpdatesForm(SetupContext ctx, QWidget* parent = nullptr);

private:
    SetupContext ctx_;
};

// Open the menus modally; they return when closed.
void runSetupForm(const SetupContext& ctx, QWidget* parent = nullptr);
void runSystemUpdatesForm(const SetupContext& ctx, QWidget* parent = nullptr);

}  // namespace tarven
