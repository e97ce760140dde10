#pragma once
// The program run without a human, for the tests that start the real program.
//
// TARVEN_PROMPT_LOG=<file>: every message box and wait window is then not shown but appended to
// <file>, one JSON object per line ({"kind":"message"|"wait","title":...,"text":...,"icon":...,
// "buttons":...}), and every question is answered with its default button (OK; Yes for Yes/No).
// Every form that opens is logged too ({"kind":"form","name":...,"title":...}) and closed at once
// as Escape would close it, so that a run without a human always comes to its end.
//
// TARVEN_PROMPT_PRESS=<form>=<button>[;<form>=<button>...] (with TARVEN_PROMPT_LOG): when the form
// of that object name opens, the button of that object name is pressed first (logged as
// {"kind":"press",...}); the form is then closed as Escape would, unless the button closed it.

#include "platform/Prompts.h"

#include <QString>

#include <memory>

class QObject;

namespace tarven {

class ScriptedRun {
public:
    // Logs to `logFile` and presses the buttons `presses` names (TARVEN_PROMPT_PRESS's form);
    // watches the forms of the running application from now on.
    ScriptedRun(const QString& logFile, const QString& presses);
    ~ScriptedRun();
    ScriptedRun(const ScriptedRun&) = delete;
    ScriptedRun& operator=(const ScriptedRun&) = delete;

    // The run the environment asks for; none when TARVEN_PROMPT_LOG is not set.
    static std::unique_ptr<ScriptedRun> fromEnvironment();

    // The prompts that log and answer by default.
    Prompts& prompts();

private:
    class Log;
    class LoggedPrompts;
    class LoggedForms;
    std::shared_ptr<Log> log_;
    std::unique_ptr<LoggedPrompts> prompts_;
    std::unique_ptr<LoggedForms> forms_;
};

}  // namespace tarven
