/*
 * Passes documents and addresses to Qt's desktop services and programs to a detached process,
 * while the recording variant stores each request and returns a preset result.
 */
#include "platform/Os.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace tarven {

bool SystemOs::openFile(const QString& path) {
    // A relative path is resolved against the current directory first, so the file URL carries a
    // full path.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool SystemOs::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool SystemOs::startProgram(const QString& program, const QStringList& arguments, const QString& workingDir) {
    // With no folder given, /opt/app/run starts in /opt/app.
    const QString dir = workingDir.isEmpty() ? QFileInfo(program).absolutePath() : workingDir;
    return QProcess::startDetached(program, arguments, dir);
}

Os& systemOs() {
    static SystemOs os;
    return os;
}

bool isProgramFile(const QString& path) {
    const QFileInfo fi(path);
    // Directories often carry execute permission too, so they are turned away before that test.
    if (!fi.isFile()) return false;
#ifdef Q_OS_WIN
    // Lower-casing lets SETUP.EXE match.
    const QString suffix = fi.suffix().toLower();
    return suffix == QLatin1String("exe") || suffix == QLatin1String("com");
#else
    return fi.isExecutable();
#endif
}

bool RecordingOs::openFile(const QString& path) {
    calls_.push_back({Call::Kind::OpenFile, path, {}, {}});
    return result;
}

bool RecordingOs::openUrl(const QUrl& url) {
    calls_.push_back({Call::Kind::OpenUrl, url.toString(), {}, {}});
    return result;
}

bool RecordingOs::startProgram(const QString& program, const QStringList& arguments,
                               const QString& workingDir) {
    calls_.push_back({Call::Kind::StartProgram, program, arguments, workingDir});
    return result;
}

}  // namespace tarven
