#include "setup/OfficeMode.h"

#include "shell/ErrorHandlers.h"
#include "shell/FileProcs.h"
#include "shell/Globals.h"

#include <QFile>

namespace tarven {

namespace {

// Deletes every ordinary file of the marker's name, whatever its letter case.
void deleteMarker(const QString& path) {
    // A case-sensitive file system can hold both HQ.TXT and hq.txt, so the search repeats until
    // none is found; the throw keeps a file that cannot be deleted from looping forever.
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

QString officeMarkerName() { return QStringLiteral("HQ.TXT"); }

QString officeMarkerPath(const Globals& g) { return g.whereAmI + officeMarkerName(); }

QByteArray officeMarkerContent(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyyMMddHH:mm:ss")).toLatin1();
}

void setOfficeMode(Globals& g, bool on, const QDateTime& now) {
    const QString path = officeMarkerPath(g);
    if (on) writeWholeFile(actualFileName(path), officeMarkerContent(now));
    else deleteMarker(path);
    g.hqMode = on;
}

bool switchOfficeMode(Globals& g, const std::function<bool()>& gate, const QDateTime& now) {
    if (!gate || !gate()) return false;
    setOfficeMode(g, !g.hqMode, now);
    return true;
}

}  // namespace tarven
