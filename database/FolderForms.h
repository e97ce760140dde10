#pragma once
// The folder settings forms: data location, update folder, import/export folders, and the
// document-folder form that nothing opens. Each edits the globals directly and writes no file;
// the settings-file wrappers rewrite the file after the form closes.

#include "database/FolderFormsLogic.h"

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
void runDataLocationForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr,
                         ChooseFolder choose = {});
// GETTARVENUPDATEFOLDER: the update folder.
void runUpdateFolderForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr,
                         ChooseFolder choose = {});
// GETEXPORTFOLDERS: the import and export folders of the survey packages.
void runExportFoldersForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr,
                          ChooseFolder choose = {});
// GETDOCUMENTFOLDER: the document folder.
void runDocumentFolderForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr,
                           ChooseFolder choose = {});

// One of the four forms. Its boxes start with their globals; Ok, Browse and Clear change the
// globals as the folder rules say; Quit (Escape) closes, leaving the globals as they stand.
class FolderForm : public QDialog {
    Q_OBJECT
public:
    FolderForm(FolderFormKind kind, Globals& g, Prompts& prompts, ChooseFolder choose = {},
               QWidget* parent = nullptr);

    FolderFormKind kind() const { return kind_; }
    int boxCount() const { return int(boxes_.size()); }
    EntryBox* box(int i) const { return boxes_[size_t(i)].box; }
    QPushButton* browseButton(int i) const { return boxes_[size_t(i)].browse; }
    QPushButton* clearButton(int i) const { return boxes_[size_t(i)].clear; }  // or nullptr
    QPushButton* okButton() const { return ok_; }
    QuitButton* quitButton() const { return quit_; }
    QLineEdit* messageLineBox() const { return message_; }

public slots:
    void ok();
    void browse(int i);
    void clear(int i);

private:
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
    QuitButton* quit_ = nullptr;
};

}  // namespace tarven
