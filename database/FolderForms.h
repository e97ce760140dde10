#pragma once
// The folder settings forms: data location, update folder, import/export folders, and the
// document-folder form that nothing opens. Each edits the globals directly and writes no file;
// the settings-file wrappers rewrite the file after the form closes.

class QWidget;

namespace tarven {

struct Globals;
class Prompts;

// GETDATA: the data folder.
void runDataLocationForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr);
// GETTARVENUPDATEFOLDER: the update folder.
void runUpdateFolderForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr);
// GETEXPORTFOLDERS: the import and export folders of the survey packages.
void runExportFoldersForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr);
// GETDOCUMENTFOLDER: the document folder.
void runDocumentFolderForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr);

}  // namespace tarven
