#include "shell/Globals.h"

#include "shell/FileProcs.h"

#include <QDir>

namespace tarven {

QString fixedPath(const QString& windowsPath) {
    QString path = windowsPath;
#ifndef Q_OS_WIN
    if (path.size() >= 3 && path.at(0).toUpper() == QLatin1Char('C') && path.at(1) == QLatin1Char(':') &&
        path.at(2) == QLatin1Char('\\')) {
        QString home = QDir::homePath();
        if (!home.endsWith(QLatin1Char('/'))) home += QLatin1Char('/');
        path = home + path.mid(3);
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    return QDir::toNativeSeparators(path);
}

void setStartupGlobals(Globals& g, const QString& programFilePath, const QProcessEnvironment& env,
                       QDate today) {
    g = Globals{};
    const QString sep = QDir::separator();
    g.whereAmI = myPathAbove(QDir::toNativeSeparators(programFilePath));
    g.hqMode = myFile(g.whereAmI + QStringLiteral("HQ.TXT"));
    const QString winDir = env.value(QStringLiteral("WINDIR"));
    g.winDir = winDir.isEmpty() ? QString() : QDir::toNativeSeparators(winDir) + sep;
    if (g.winDir.endsWith(sep + sep)) g.winDir.chop(1);
    g.tempDir = tempDirFor(g.systemName, {});
    g.newSurveyDir = fixedPath(QStringLiteral("C:\\$NewSurveys\\"));
    g.sendSurveyDir = fixedPath(QStringLiteral("C:\\$SendSurveys\\"));
    g.incoming = fixedPath(QStringLiteral("C:\\$Incoming\\"));
    g.docLocation = fixedPath(QStringLiteral("C:\\$WorkStation\\"));
    g.iniFile = g.whereAmI + g.systemName + QStringLiteral(".INI");
    if (g.subVer.isEmpty()) g.subVer = QStringLiteral(" ");
    g.startDate = today;
}

}  // namespace tarven
