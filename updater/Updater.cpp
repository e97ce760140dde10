#include "updater/Updater.h"

#include "platform/FileLock.h"
#include "platform/Signature.h"
#include "shell/FileProcs.h"
#include "shell/InstallSettings.h"
#include "shell/SupportFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

namespace tarven::updater {

namespace {

// The settings file's lines as the program reads them: broken at CR, LF or CR LF, at most 255
// characters each.
QStringList settingsLines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.read(64 * 1024);
    // This version writes UTF-8; older files are in a single-byte code page.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (QString& line : lines) line.truncate(255);
    return lines;
}

}  // namespace

QString newProgramFile(const Context& ctx) {
    const QStringList lines =
        settingsLines(actualFileName(ctx.whereAmI + ctx.systemName + QStringLiteral(".INI")));
    const QString updateFolder = lines.value(1);  // untrimmed, as the program reads it
    QString multiKey = lines.value(7);            // trimmed of blanks
    while (multiKey.startsWith(QLatin1Char(' '))) multiKey.remove(0, 1);
    while (multiKey.endsWith(QLatin1Char(' '))) multiKey.chop(1);
    const QString name = programFileName(ctx.systemName);
    QString file;
    if (updateFolder.startsWith(QStringLiteral("TEMPDIR"))) {
        file = tempDirFor(ctx.systemName, multiKey) + name;
    } else if (!updateFolder.isEmpty()) {
        file = updateFolder + name;
    } else {
        return {};
    }
    file = actualFileName(file);
    return QFileInfo(file).isFile() ? file : QString();
}

Result run(const Context& ctx) {
    const QString program = ctx.whereAmI + programFileName(ctx.systemName);

    // Wait for the program to end: it holds its single-instance file for as long as it runs.
    // Holding the file meanwhile keeps a new copy from starting during the replacement.
    FileLock instance;
    const QString instanceFile = ctx.whereAmI + ctx.systemName + QStringLiteral(".HDL");
    QDeadlineTimer deadline(ctx.waitMs);
    while (!instance.tryLock(instanceFile, FileLock::Mode::Exclusive)) {
        if (deadline.hasExpired()) return Result::StillRunning;
        QThread::msleep(static_cast<unsigned long>(ctx.pollMs));
    }

    Result result = Result::NoUpdate;
    const QString source = newProgramFile(ctx);
    if (!source.isEmpty()) {
        // The bytes checked are the bytes written: nothing can swap the file in between.
        signature::ReleaseCheck check = signature::ReleaseCheck::NotSigned;
        const QByteArray bytes =
            signature::readVerifiedRelease(source, readInstallSettings(ctx.whereAmI).publisherKey,
                                           {ctx.systemName, ctx.version, ctx.subVer}, &check);
        if (check == signature::ReleaseCheck::NotSigned) {
            result = Result::NotSigned;
        } else if (check != signature::ReleaseCheck::Accepted) {
            result = Result::NotNewer;
        } else if (!replaceFileAtomically(actualFileName(program), bytes, true)) {
            return Result::ReplaceFailed;
        } else {
            result = Result::Replaced;
        }
    }

    instance.unlock();
    if (ctx.start) ctx.start(actualFileName(program), ctx.whereAmI);
    return result;
}

}  // namespace tarven::updater
