#pragma once
// The settings file INIFILE (WHEREAMI + SYSTEMNAME + ".INI"): eleven values, one per line, in a
// fixed order, joined by CR LF with no line end after the last:
//   1 DATALOCATION  2 TARVENUPDATEFOLDER  3 SMTPPROG  4 SMTPSERVER  5 SMTPNAME  6 SMTPUSERNAME
//   7 SMTPPASSWORD (sealed, see SecretStore)  8 MULTIKEY  9 PRINTERNAME  10 NEWSURVEYDIR
//   11 SENDSURVEYDIR
// The file is written whole or not at all.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace tarven {

struct Globals;
class Prompts;

// What the settings procedures take from their surroundings; the defaults are the real ones.
struct SettingsContext {
    QString keyFile;                      // key file sealing line 7; "" = the user's own
    std::optional<QStringList> printers;  // installed printer names (the program passes the
                                          // system's, setup/ui/SetupForm.h); nullopt: none
};

// A folder settings form (setup/ui/FolderForms.h): edits the globals, writes no file.
using FolderFormRunner = std::function<void(Globals&, Prompts&, QWidget*)>;

// A folder as the program keeps it: ending with a separator (the native one is added unless it
// ends with "/", the native separator or ":"), and absolute: a relative folder is taken inside
// `base` (the program folder), so that a later change of the current folder cannot move it.
// "" stays "", and so does a text that begins or ends with a blank (the blank belongs to the value,
// and such a folder is not found).
QString normalisedFolder(const QString& folder, const QString& base);

// READ_INIFILE. Sets DATALOCATION to "" first. A missing file: false, nothing else changed. A
// file that exists but cannot be read: "Unable to create or read CONFIG file" (OK, no icon,
// "Error"), false. A file of binary bytes (a line holding a control character other than a tab):
// damagedSettingsMessage once (OK, exclamation, "Problem"), false, nothing else changed.
// Otherwise reads the eleven lines into the globals and returns true. A plain
// (unsealed) line 7 written by an older version is taken as the password and the file is
// rewritten at once with it sealed (a failure of that rewrite leaves the file as it was). A
// sealed line 7 that cannot be opened (another user's key, damaged) gives an empty password and
// is kept in SMTPPASSWORD's unreadable line, so that every rewrite stores it as it was. Line 1 is normalised (normalisedFolder against WHEREAMI): "/data" and "/data/" name the same
// data folder.
bool readIniFile(Globals& g, Prompts& prompts, const SettingsContext& ctx = {});
QString damagedSettingsMessage(const QString& iniFile);

// UPDATE_INIFILE: writes the eleven globals as they stand over INIFILE, line 7 sealed (or, while
// g.smtpPasswordUnreadable holds a sealed line that cannot be opened here, that line as it is).
// Returns
// true; a failure to write raises RunTimeError (the fatal path).
bool updateIniFile(const Globals& g, const SettingsContext& ctx = {});

// The file's text for the given globals (line 7 already in its stored form).
QString iniFileText(const Globals& g, const QString& storedPassword);

// The printer rule for line 9: with at least one printer installed, `name` stays when an
// installed printer's name begins with it ("" therefore stays "") and becomes "DEFAULT"
// otherwise; with none installed it becomes "".
QString printerRule(const QString& name, const QStringList& installedPrinters);

// GET_DATALOCATION: opens the data-location form; false (file untouched) when DATALOCATION is ""
// afterwards, otherwise writes the file and returns true.
bool getDataLocation(Globals& g, Prompts& prompts, QWidget* parent = nullptr, const SettingsContext& ctx = {},
                     const FolderFormRunner& form = {});
// GET_TARVENUPDATELOCATION: opens the update-folder form, then writes the file whatever
// happened in it; returns true.
bool getUpdateLocation(Globals& g, Prompts& prompts, QWidget* parent = nullptr,
                       const SettingsContext& ctx = {}, const FolderFormRunner& form = {});
// GET_EXPORTLOCATIONS: opens the import/export-folders form, writes the file; returns true.
bool getExportLocations(Globals& g, Prompts& prompts, QWidget* parent = nullptr,
                        const SettingsContext& ctx = {}, const FolderFormRunner& form = {});
// GET_DOCUMENTDATALOCATION: opens the document-folder form, writes the file; returns true.
bool getDocumentDataLocation(Globals& g, Prompts& prompts, QWidget* parent = nullptr,
                             const SettingsContext& ctx = {}, const FolderFormRunner& form = {});
// (An empty `form` opens nothing; the program passes the real forms of setup/ui/FolderForms.h.)

// The part of SETPRINTER (setup/ui/SetupForm.h) after the dialog: `chosen` is the picked printer's name, nullopt for Cancel.
void applyChosenPrinter(Globals& g, const std::optional<QString>& chosen, const SettingsContext& ctx = {});

// Start-up's settings-file relocation: when WINDIR + SYSTEMNAME + ".INI" exists, its content
// replaces WHEREAMI + SYSTEMNAME + ".INI" and the copy in WINDIR is erased; INIFILE becomes
// WHEREAMI + SYSTEMNAME + ".INI". Nothing happens when WINDIR is "". An old file that cannot be
// read raises RunTimeError. One that is moved but cannot be erased stays where it is: the copy
// beside the program is used, and the old file is remembered (movedMarkerFile) so that later
// starts neither move it again nor mention it (while it stays unchanged). Returns the old file's
// name when it was moved now and could not be erased (the caller says so), "" otherwise.
QString relocateIniFile(Globals& g);
// WHEREAMI + SYSTEMNAME + ".INI.MOVED": which old file was moved and left behind.
QString movedMarkerFile(const Globals& g);
// What start-up says when the old file could not be erased.
QString oldSettingsKeptMessage(const QString& oldFile, const QString& iniFile);

}  // namespace tarven
