#pragma once
// The updater: started beside the program (without arguments) when the program has handed over
// a newer program file, it waits for the program to end, replaces the program file by the newer
// one once its signature checks out, and starts the program again.
//
// Where the newer file is: settings-file line 2 of the program folder's settings file names the
// update folder; the marker "TEMPDIR" there means the temporary folder (from line 8, the per-copy
// key). The program has ended when its single-instance file's exclusive lock can be taken.

#include <QString>
#include <functional>

namespace tarven::updater {

enum class Result {
    Replaced = 0,       // the program file was replaced; the new program was started
    NoUpdate = 1,       // no newer file was found; the program was started again
    NotSigned = 2,      // the newer file's signature is missing or wrong; nothing was replaced
                        // and the program was started again
    StillRunning = 3,   // the program did not end in time; nothing was touched or started
    ReplaceFailed = 4,  // the program file could not be replaced; nothing was started, since
                        // the program would hand over again at once
};

struct Context {
    QString whereAmI;                       // program folder, with a trailing separator
    QString systemName = QStringLiteral("Tarven");
    int waitMs = 60000;                     // how long to wait for the program to end
    int pollMs = 200;
    // Starts the program (detached, no arguments).
    std::function<bool(const QString& program, const QString& workingDir)> start;
};

// The newer program file named by the settings file, or "" when it names none.
QString newProgramFile(const Context& ctx);

Result run(const Context& ctx);

}  // namespace tarven::updater
