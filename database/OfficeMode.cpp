/*
 * Switches the program's office mode, which is kept both as a flag in the globals and as a marker
 * file in the program folder. switchOfficeMode asks its gate and then has setOfficeMode write or
 * delete the marker before the flag is changed. File errors are thrown as RunTimeError.
 */
#include "database/OfficeMode.h"

#include "shell/ErrorHandlers.h"
#include "shell/FileProcs.h"
#include "shell/Globals.h"

#include <QFile>
#include <QSaveFile>

namespace tarven {

namespace {

// Deletes every ordinary file of the marker's name, whatever its letter case.
void deleteMarker(const QString& path) {
    // Looked up again after each deletion, since a case-sensitive file system can hold several
    // spellings of the name.
    while (myFile(path)) {
        const QString found = actualFileName(path);
        QFile file(found);
        if (!file.remove())
            throw RunTimeError(errFileAccess,
                               QStringLiteral("Unable to erase %1: %2").arg(found, file.errorString()),
                               QStringLiteral("ERASE %1").arg(found));
    }
}

}  // namespace

void writeWholeFile(const QString& path, const QByteArray& bytes) {
    const auto failed = [&path](const QString& why) {
        return RunTimeError(errFileAccess, QStringLiteral("Unable to write %1: %2").arg(path, why),
                            QStringLiteral("STRTOFILE %1").arg(path));
    };
    // Unbuffered, so that a short write is seen here and the old file stays as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failed(out.errorString());
    if (!writeFully(out, bytes)) {
        // The reason is read before cancelWriting, so the message tells of the failed write.
        const QString why = out.errorString();
        out.cancelWriting();
        throw failed(why);
    }
    if (!out.commit())
        throw failed(out.errorString());
}

QString officeMarkerName() { return QStringLiteral("HQ.TXT"); }

QString officeMarkerPath(const Globals& g) { return g.whereAmI + officeMarkerName(); }

QByteArray officeMarkerContent(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyyMMddHH:mm:ss")).toLatin1();
}

void setOfficeMode(Globals& g, bool on, const QDateTime& now) {
    const QString path = officeMarkerPath(g);
    if (on)
        writeWholeFile(actualFileName(path), officeMarkerContent(now));
    else
        deleteMarker(path);
    // Reached only when the file step succeeded; after an error the flag keeps its old value.
    g.hqMode = on;
}

bool switchOfficeMode(Globals& g, const std::function<bool()>& gate, const QDateTime& now) {
    // An empty gate counts as a refusal.
    if (!gate || !gate())
        return false;
    setOfficeMode(g, !g.hqMode, now);
    return true;
}

}  // namespace tarven
