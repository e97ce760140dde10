/*
 * Forwards the database steps of start-up to the forms and procedures that carry them out. The
 * forms opened here share the prompts' parent window, and two of them also take the callback that
 * ends the program.
 */
#include "app/StartupDatabase.h"

#include "database/VersionGate.h"
#include "database/ui/DataMakeForm.h"
#include "database/ui/MakeTablesForm.h"
#include "database/ui/StructureForm.h"
#include "platform/Prompts.h"

namespace tarven {

StartupDatabase::StartupDatabase(Prompts& prompts, std::function<void(Globals&)> mainMenu,
                                 EndProgram endProgram)
    : prompts_(prompts), mainMenu_(std::move(mainMenu)), endProgram_(std::move(endProgram)) {}

void StartupDatabase::confirmNewDatabase(Globals& g) { runDataMakeForm(g, prompts_.parent()); }

void StartupDatabase::buildDatabase(Globals& g) {
    runMakeTablesForm(g, prompts_, true, prompts_.parent(), endProgram_);
}

bool StartupDatabase::versionGate(Globals& g) {
    // The lambda refers to g and to this object, so it is valid only while this call lasts.
    return updateStru(g, [&](const std::optional<QString>& stored) {
        runStructureForm(g, prompts_, stored, prompts_.parent(), endProgram_);
    });
}

void StartupDatabase::mainMenu(Globals& g) {
    // Calling an empty std::function would throw std::bad_function_call.
    if (mainMenu_) mainMenu_(g);
}

}  // namespace tarven
