// TarvenUpdater: replaces the program file beside it by the newer, signed one that the program
// handed over, then starts the program again. Takes no arguments; see Updater.h.
#include "updater/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tarven::updater::Context ctx;
    ctx.whereAmI = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator();
    ctx.start = [](const QString& program, const QString& workingDir) {
        return QProcess::startDetached(program, {}, workingDir);
    };
    const tarven::updater::Result result = tarven::updater::run(ctx);
    static const char* const texts[] = {"program file replaced",
                                        "no newer program file",
                                        "newer program file not signed",
                                        "program still running",
                                        "program file could not be replaced",
                                        "newer program file not signed for a newer release"};
    std::fprintf(stderr, "TarvenUpdater: %s\n", texts[static_cast<int>(result)]);
    return static_cast<int>(result);
}
