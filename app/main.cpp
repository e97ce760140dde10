// Tarven: the program's entry point. Builds the application, the prompts and the start-up, and
// runs the start-up, which ends with the main menu (or an earlier quit).
//
// A run without a human (the program's tests) takes its prompts from app/ScriptedRun.h.

#include "app/MainMenuForm.h"
#include "app/ScriptedRun.h"
#include "app/StartupDatabase.h"
#include "platform/Os.h"
#include "platform/Prompts.h"
#include "setup/ui/FolderForms.h"
#include "setup/ui/SetupForm.h"
#include "shell/ErrorHandlers.h"
#include "shell/Globals.h"
#include "shell/Startup.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/MessageBoxPrompts.h"

#include <QApplication>
#include <QEvent>
#include <memory>

namespace {

using namespace tarven;

// Every exception escaping an event handler goes to the global error handler.
class Application : public QApplication {
public:
    using QApplication::QApplication;

    void guardWith(const Globals* g, Prompts* prompts) {
        g_ = g;
        prompts_ = prompts;
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (!g_ || !prompts_) return QApplication::notify(receiver, event);
        return deliverGuarded(*g_, *prompts_, [&] { return QApplication::notify(receiver, event); });
    }

private:
    const Globals* g_ = nullptr;
    Prompts* prompts_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);

    const std::unique_ptr<ScriptedRun> scripted = ScriptedRun::fromEnvironment();
    std::unique_ptr<Prompts> shown;
    if (!scripted) shown = std::make_unique<MessageBoxPrompts>();
    Prompts* prompts = scripted ? &scripted->prompts() : shown.get();

    StartupDatabase database(*prompts,
                             [prompts](Globals& g) { runMainMenu(g, *prompts, prompts->parent()); });
    StartupContext ctx;
    ctx.programFilePath = QCoreApplication::applicationFilePath();
    ctx.prompts = prompts;
    ctx.os = &systemOs();
    ctx.database = &database;
    ProgramWindows windows(prompts);
    ctx.windows = &windows;
    ctx.dataLocationForm = folderFormRunner(runDataLocationForm);
    ctx.settings.printers = installedPrinters();
    Startup startup(std::move(ctx));
    app.guardWith(&startup.globals(), prompts);

    // A fatal error ends the program inside runGuarded; every other end is a plain quit.
    runGuarded(startup.globals(), *prompts, [&] { startup.run(); });
    return 0;
}
