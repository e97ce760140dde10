#pragma once
// The updater: started beside the program (without arguments) when the program has handed over
// a newer program file, it waits for the program to end, replaces the program file by the newer
// one once its release signature checks out (the publisher's, for a release of this product
// newer than the one it replaces), and starts the program again.
//
// Where the newer file is: settings-file line 2 of the program folder's settings file names the
// update folder; the marker "TEMPDIR" there means the temporary folder (from line 8, the per-copy
// key). The program has ended when its single-instance file's exclusive lock can be taken.

#include "shell/Globals.h"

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
    NotNewer = 5,       // the newer file is signed for a release that is not newer than the
                        // running one (or for another product); nothing was replaced and the
                        // program was started again
};

struct Context {
    QString whereAmI;  // program folder, with a trailing separator
    QString systemName = QStringLiteral("Tarven");
    // The release of the program being replaced: the updater is written out by the running
    // program at every start, so it is of the same build.
    QString version = Globals().version;
    QString subVer = Globals().subVer;
    int waitMs = 60000;  // how long to wait for the program to end
    int pollMs = 200;
    // Starts the program (detached, no arguments).
    std::function<bool(const QString& program, const QString& workingDir)> start;
};

// The newer program file named by the settings file, or "" when it names none.
QString newProgramFile(const Context& ctx);

Result run(const Context& ctx);

}  // namespace tarven::updater
