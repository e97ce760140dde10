#pragma once
// The database steps at the end of start-up: the new-database question (DATAMAKE) and the build
// (MAKETABL, building at once) when the data folder holds no database, then the structure version
// gate (UPDATE_STRU with the form STRUCTUR), then the main menu.

#include "database/DatabaseBuild.h"
#include "shell/Startup.h"

#include <functional>

namespace tarven {

class Prompts;

class StartupDatabase : public DatabaseSteps {
public:
    // `mainMenu` opens MENUMAIN modally (nothing when empty). The forms take the prompts' parent
    // (the main window) as theirs. `endProgram`: how the forms end the program (goodbye()).
    explicit StartupDatabase(Prompts& prompts, std::function<void(Globals&)> mainMenu = {},
                             EndProgram endProgram = {});

    void confirmNewDatabase(Globals& g) override;
    void buildDatabase(Globals& g) override;
    bool versionGate(Globals& g) override;
    void mainMenu(Globals& g) override;

private:
    Prompts& prompts_;
    std::function<void(Globals&)> mainMenu_;
    EndProgram endProgram_;
};

}  // namespace tarven
