#pragma once
// The folder settings forms: data location, update folder, import/export folders, and the forms
// that nothing opens: the document folder, the web-site folder and the word processor's program
// file. The folder forms edit their globals directly and write no file (the settings-file
// wrappers rewrite the file after the form closes); the word-processor form rewrites it itself.

#include "setup/FolderFormsLogic.h"
#include "shell/SettingsFile.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QLineEdit;
class QPushButton;
class QWidget;

namespace tarven {

struct Globals;
class EntryBox;
class Prompts;
class QuitButton;

// The folder dialog: returns the chosen folder, or "" when cancelled. The real one is
// QFileDialog::getExistingDirectory; tests hand in their own.
using ChooseFolder =
    std::function<QString(QWidget* parent, const QString& prompt, const QString& startFolder)>;
QString chooseFolderWithDialog(QWidget* parent, const QString& prompt, const QString& startFolder);

// GETDATA: the data folder.
void runDataLocationForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr, ChooseFolder choose = {});
// GETTARVENUPDATEFOLDER: the update folder.
void runUpdateFolderForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr, ChooseFolder choose = {});
// GETEXPORTFOLDERS: the import and export folders of the survey packages.
void runExportFoldersForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr, ChooseFolder choose = {});
// GETDOCUMENTFOLDER: the document folder.
void runDocumentFolderForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr, ChooseFolder choose = {});

// One of the forms above as the settings procedures take it (shell/SettingsFile.h), with the
// real folder dialog.
FolderFormRunner folderFormRunner(void (*run)(Globals&, Prompts&, QWidget*, ChooseFolder));
// `form` when one is given, otherwise the real form `run`.
FolderFormRunner folderFormOr(const FolderFormRunner& form,
                              void (*run)(Globals&, Prompts&, QWidget*, ChooseFolder));

// GETWEBSITEFOLDER: the web side's folder WEBSITEFOLDER, which the presentation details hold
// (setup/ui/WebAdminForms.h) and which has no settings-file line.
void runWebSiteFolderForm(QString& webSiteFolder, Globals& g, Prompts& prompts, QWidget* parent = nullptr,
                          ChooseFolder choose = {});

// One of the folder forms. Its boxes start with their globals; Ok, Browse and Clear change the
// globals as the folder rules say; Quit (Escape) closes, leaving the globals as they stand.
class FolderForm : public QDialog {
    Q_OBJECT
public:
    FolderForm(FolderFormKind kind, Globals& g, Prompts& prompts, ChooseFolder choose = {},
               QWidget* parent = nullptr);
    // The web-site folder form on `webSiteFolder`.
    FolderForm(QString& webSiteFolder, Globals& g, Prompts& prompts, ChooseFolder choose = {},
               QWidget* parent = nullptr);

    FolderFormKind kind() const { return kind_; }
    int boxCount() const { return int(boxes_.size()); }
    EntryBox* box(int i) const { return boxes_[size_t(i)].box; }
    QPushButton* browseButton(int i) const { return boxes_[size_t(i)].browse; }
    QPushButton* clearButton(int i) const { return boxes_[size_t(i)].clear; }  // or nullptr
    QPushButton* okButton() const { return ok_; }
    QuitButton* quitButton() const { return quit_; }
    QLineEdit* messageLineBox() const { return message_; }
    QPushButton* forceCheckButton() const { return forceCheck_; }  // web-site form only

public slots:
    void ok();
    void browse(int i);
    void clear(int i);
    void forceCheck();

private:
    FolderForm(FolderFormKind kind, const std::vector<QString*>& globals, Globals& g, Prompts& prompts,
               ChooseFolder choose, QWidget* parent);

    struct Box {
        EntryBox* box = nullptr;
        QString* global = nullptr;
        QPushButton* browse = nullptr;
        QPushButton* clear = nullptr;
    };

    FolderFormKind kind_;
    Prompts& prompts_;
    QString programFolder_;  // where a relative folder typed is taken
    ChooseFolder choose_;
    std::vector<Box> boxes_;
    QLineEdit* message_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* forceCheck_ = nullptr;
    QuitButton* quit_ = nullptr;
};

// The file dialog of WORDLOC for program files: returns the chosen file, or "" when cancelled.
// The real one is QFileDialog::getOpenFileName; tests hand in their own.
using ChooseProgram = std::function<QString(QWidget* parent, const QString& startFolder)>;
QString chooseProgramWithDialog(QWidget* parent, const QString& startFolder);

// WORDLOC: where the word processor's program file is (OLESETTING, which nothing else holds or
// reads and which has no settings-file line). Two read-only boxes show the folder and the file
// name; "..." chooses the file, Clear empties both, Save stores them joined into `oleSetting`,
// rewrites the settings file and closes; Quit closes.
class WordLocationForm : public QDialog {
    Q_OBJECT
public:
    WordLocationForm(QString& oleSetting, Globals& g, ChooseProgram choose = {},
                     SettingsContext settings = {}, QWidget* parent = nullptr);

    EntryBox* folderBox() const { return folder_; }
    EntryBox* fileBox() const { return file_; }
    QPushButton* chooseButton() const { return chooseButton_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* saveButton() const { return save_; }
    QuitButton* quitButton() const { return quit_; }

public slots:
    void chooseProgram();
    void clear();
    void save();

private:
    QString& oleSetting_;
    Globals& g_;
    ChooseProgram choose_;
    SettingsContext settings_;
    EntryBox* folder_ = nullptr;
    EntryBox* file_ = nullptr;
    QPushButton* chooseButton_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* save_ = nullptr;
    QuitButton* quit_ = nullptr;
};

void runWordLocationForm(QString& oleSetting, Globals& g, QWidget* parent = nullptr,
                         ChooseProgram choose = {}, const SettingsContext& settings = {});

}  // namespace tarven
