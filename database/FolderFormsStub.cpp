// TEMPORARY stand-in for the folder settings forms until database/FolderForms.cpp lands; the
// forms do nothing here. Delete this file when the real forms are merged.
#include "database/FolderForms.h"

namespace tarven {

void runDataLocationForm(Globals&, Prompts&, QWidget*) {}
void runUpdateFolderForm(Globals&, Prompts&, QWidget*) {}
void runExportFoldersForm(Globals&, Prompts&, QWidget*) {}
void runDocumentFolderForm(Globals&, Prompts&, QWidget*) {}

}  // namespace tarven
