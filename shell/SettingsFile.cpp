#include "shell/SettingsFile.h"

#include "platform/Prompts.h"
#include "platform/SecretStore.h"
#include "shell/ErrorHandlers.h"
#include "shell/FieldText.h"
#include "shell/FileProcs.h"
#include "shell/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

namespace tarven {

namespace {

constexpr int lineCount = 11;
constexpr qsizetype maxLine = 255;
// The eleven lines sit at the start of the file; nothing past this is ever looked at.
constexpr qint64 maxRead = 1 << 20;

// Files of older versions are in a single-byte code page; this version writes UTF-8.
QString decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes);
}

// The first `count` lines, each ended by CR, LF or CR LF (the last may have no end).
QStringList splitLines(const QString& text, int count) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n && lines.size() < count) {
        qsizetype end = start;
        while (end < n && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n')) ++end;
        lines << text.mid(start, end - start);
        if (end < n && text.at(end) == QLatin1Char('\r') && end + 1 < n &&
            text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return lines;
}

void unreadable(Prompts& prompts) {
    prompts.ask(QStringLiteral("Unable to create or read CONFIG file"), QStringLiteral("Error"), Icon::None,
                Buttons::Ok);
}

// How a failure to write the file is reported: failure + " " + path + ": " + why, and the
// statement + " " + path.
const QString writeFailure = QStringLiteral("Unable to write the settings file");
const QString writeStatement = QStringLiteral("UPDATE_INIFILE");

void writeWhole(const QString& path, const QByteArray& bytes) {
    writeWholeFile(path, bytes, writeFailure, writeStatement);
}

}  // namespace

QString normalisedFolder(const QString& folder, const QString& base) {
    // A blank at either end belongs to the value (such a folder is simply not found): kept as is.
    if (folder.isEmpty() || folder.front() == QLatin1Char(' ') || folder.back() == QLatin1Char(' '))
        return folder;
    QString f = folder;
    const QChar last = f.back();
    if (last != QLatin1Char('/') && last != QDir::separator() && last != QLatin1Char(':'))
        f += QDir::separator();
    if (QDir::isRelativePath(QDir::fromNativeSeparators(f)) && !base.isEmpty()) {
        QString b = base;
        if (!b.endsWith(QLatin1Char('/')) && !b.endsWith(QDir::separator())) b += QDir::separator();
        f = b + f;
    }
    return f;
}

QString damagedSettingsMessage(const QString& iniFile) {
    const QString crlf = QString::fromLatin1(Globals::crlf);
    return QStringLiteral("The settings file %1 is damaged: it holds bytes that are not text.")
               .arg(QDir::toNativeSeparators(iniFile)) +
           crlf + QStringLiteral("Its settings are not used; the settings you choose now replace it.");
}

QString printerRule(const QString& name, const QStringList& installedPrinters) {
    if (installedPrinters.isEmpty()) return {};
    for (const QString& printer : installedPrinters)
        if (printer.startsWith(name)) return name;
    return QStringLiteral("DEFAULT");
}

QString iniFileText(const Globals& g, const QString& storedPassword) {
    const QStringList values{g.dataLocation, g.updateFolder, g.smtpProg,     g.smtpServer,
                             g.smtpName,     g.smtpUserName, storedPassword, g.multiKey,
                             g.printerName,  g.newSurveyDir, g.sendSurveyDir};
    return values.join(QString::fromLatin1(Globals::crlf));
}

bool readIniFile(Globals& g, Prompts& prompts, const SettingsContext& ctx) {
    g.dataLocation.clear();
    if (!myFile(g.iniFile)) return false;
    QFile in(actualFileName(g.iniFile));
    if (!in.open(QIODevice::ReadOnly)) {
        unreadable(prompts);
        return false;
    }
    const QByteArray bytes = in.read(maxRead);
    if (in.error() != QFileDevice::NoError) {
        unreadable(prompts);
        return false;
    }
    in.close();

    QStringList lines = splitLines(decode(bytes), lineCount);
    // A file of binary bytes (a damaged disk, another file saved under its name) is no settings
    // file: its lines would become folder names that no file function can take.
    const bool binary = std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) {
        return std::any_of(l.cbegin(), l.cend(), [](QChar c) { return c.unicode() < 0x20 && c != u'\t'; });
    });
    if (binary) {
        prompts.message(damagedSettingsMessage(in.fileName()), QStringLiteral("Problem"), Icon::Exclamation);
        return false;
    }
    while (lines.size() < lineCount) lines << QString();
    auto line = [&lines](int number) { return lines.at(number - 1).left(maxLine); };

    g.dataLocation = normalisedFolder(line(1), g.whereAmI);
    g.updateFolder = line(2);
    g.smtpProg = line(3);
    g.smtpServer = line(4);
    g.smtpName = line(5);
    g.smtpUserName = line(6);

    bool reseal = false;
    const QString stored = lines.at(6);
    g.smtpPasswordUnreadable.clear();
    if (SecretStore::isSealed(stored)) {
        SecretStore store(ctx.keyFile);
        const std::optional<QString> plain = store.open(stored);
        g.smtpPassword = plain.value_or(QString());
        if (!plain) g.smtpPasswordUnreadable = stored;
        // Sealed under a key that others may read: sealed again at once, under a new key.
        reseal = plain && store.keyExposed();
    } else {
        g.smtpPassword = line(7);
        reseal = !g.smtpPassword.isEmpty();
    }

    g.multiKey = trimBlanks(line(8));
    g.tempDir = tempDirFor(g.systemName, g.multiKey);
    g.printerName = printerRule(trimBlanks(line(9)), ctx.printers.value_or(QStringList()));
    g.newSurveyDir = trimBlanks(line(10));
    if (g.newSurveyDir.isEmpty()) g.newSurveyDir = fixedPath(QStringLiteral("C:\\$NewSurveys\\"));
    g.sendSurveyDir = trimBlanks(line(11));
    if (g.sendSurveyDir.isEmpty()) g.sendSurveyDir = fixedPath(QStringLiteral("C:\\$SendSurveys\\"));

    // A password an older version left in the clear is sealed at once (a damaged key file is
    // replaced to do so); when the file cannot be rewritten now it stays as it was and is
    // sealed at the next rewrite.
    if (reseal) fileErr([&] { updateIniFile(g, ctx); });
    return true;
}

bool updateIniFile(const Globals& g, const SettingsContext& ctx) {
    const QString path = actualFileName(g.iniFile);
    // A sealed password that cannot be opened here stays exactly as it was until a new one is
    // typed (which clears it).
    if (!g.smtpPasswordUnreadable.isEmpty()) {
        writeWhole(path, iniFileText(g, g.smtpPasswordUnreadable).toUtf8());
        return true;
    }
    // Where no key file can be written at all, the other settings are still saved; the password
    // is then not written (never in the clear) and must be typed again at the next start.
    SecretStore store(ctx.keyFile);
    const std::optional<QString> password = store.seal(g.smtpPassword);
    writeWhole(path, iniFileText(g, password.value_or(QString())).toUtf8());
    return true;
}

namespace {

// Opens the folder form, then writes the file whatever happened in it.
bool openFolderFormAndWrite(Globals& g, Prompts& prompts, QWidget* parent, const SettingsContext& ctx,
                            const FolderFormRunner& form) {
    if (form) form(g, prompts, parent);
    updateIniFile(g, ctx);
    return true;
}

}  // namespace

bool getDataLocation(Globals& g, Prompts& prompts, QWidget* parent, const SettingsContext& ctx,
                     const FolderFormRunner& form) {
    if (form) form(g, prompts, parent);
    if (g.dataLocation.isEmpty()) return false;
    updateIniFile(g, ctx);
    return true;
}

bool getUpdateLocation(Globals& g, Prompts& prompts, QWidget* parent, const SettingsContext& ctx,
                       const FolderFormRunner& form) {
    return openFolderFormAndWrite(g, prompts, parent, ctx, form);
}

bool getExportLocations(Globals& g, Prompts& prompts, QWidget* parent, const SettingsContext& ctx,
                        const FolderFormRunner& form) {
    return openFolderFormAndWrite(g, prompts, parent, ctx, form);
}

bool getDocumentDataLocation(Globals& g, Prompts& prompts, QWidget* parent, const SettingsContext& ctx,
                             const FolderFormRunner& form) {
    return openFolderFormAndWrite(g, prompts, parent, ctx, form);
}

void applyChosenPrinter(Globals& g, const std::optional<QString>& chosen, const SettingsContext& ctx) {
    if (!chosen) return;
    g.printerName = *chosen;
    updateIniFile(g, ctx);
}

namespace {

// What identifies an old settings file once moved: its name, last change and size.
QByteArray oldFileStamp(const QString& file) {
    const QFileInfo info(file);
    return (file + QLatin1Char('\n') + info.lastModified().toUTC().toString(Qt::ISODateWithMs) +
            QLatin1Char('\n') + QString::number(info.size()))
        .toUtf8();
}

QByteArray readSmall(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(4096);
}

}  // namespace

QString movedMarkerFile(const Globals& g) { return g.whereAmI + g.systemName + QStringLiteral(".INI.MOVED"); }

QString oldSettingsKeptMessage(const QString& oldFile, const QString& iniFile) {
    const QString crlf = QString::fromLatin1(Globals::crlf);
    return QStringLiteral("The old settings file could not be removed:") + crlf + oldFile + crlf + crlf +
           QStringLiteral("Its settings have been moved to:") + crlf + iniFile + crlf + crlf +
           QStringLiteral("The old file is no longer read; you may remove it when you can.");
}

QString relocateIniFile(Globals& g) {
    const QString target = g.whereAmI + g.systemName + QStringLiteral(".INI");
    g.iniFile = target;
    if (g.winDir.isEmpty()) return {};
    const QString old = g.winDir + g.systemName + QStringLiteral(".INI");
    if (!myFile(old)) return {};
    const QString from = actualFileName(old);
    const QString marker = movedMarkerFile(g);

    // Moved at an earlier start and left behind because it could not be erased: the copy beside
    // the program is the one in use. It is erased now if it can be, quietly.
    const QByteArray stamp = oldFileStamp(from);
    if (readSmall(marker) == stamp && myFile(target)) {
        if (QFile::remove(from)) QFile::remove(marker);
        return {};
    }

    const QString statement = QStringLiteral("COPY FILE %1 TO %2").arg(from, target);
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw RunTimeError(errFileAccess, QStringLiteral("Unable to read %1: %2").arg(from, in.errorString()),
                           statement);
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw RunTimeError(errFileAccess, QStringLiteral("Unable to read %1: %2").arg(from, in.errorString()),
                           statement);
    in.close();
    writeWhole(actualFileName(target), bytes);
    if (QFile::remove(from)) {
        QFile::remove(marker);
        return {};
    }
    // Remembered, so that later starts go on with the copy beside the program and say nothing.
    fileErr([&] { writeWholeFile(marker, stamp); });
    return from;
}

}  // namespace tarven
