/*
 * Splits file names, finds files whatever the case of their names, copies and writes them,
 * prepares the temporary folder and opens files for the user. Names may carry backslashes on any
 * system: myFullPath cuts off the folder, lookupPath puts that part into the form this system
 * opens, and actualFileName finds an entry spelt in another case. Both writers send their bytes
 * through writeFully into a QSaveFile, so an old file stays until the new one is complete, and
 * throw a RunTimeError on failure. makePrivateFolder instead returns its complaint as text.
 */
#include "shell/FileProcs.h"

#include "platform/NativePath.h"
#include "platform/Os.h"
#include "platform/Prompts.h"
#include "shell/ErrorHandlers.h"
#include "shell/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace tarven {

namespace {

using nativepath::fsPath;

bool isSeparator(const QString& name, qsizetype i) {
    const QChar c = name.at(i);
    // On Windows QDir::separator() is itself the backslash, so a forward slash does not cut a name
    // there.
    if (c == QLatin1Char('\\') || c == QDir::separator()) return true;
    if (c != QLatin1Char(':')) return false;
#ifdef Q_OS_WIN
    return true;
#else
    // Only a drive's colon ("C:") cuts a path where colons may belong to names.
    return i == 1 && name.at(0).isLetter();
#endif
}

// An empty or one-character name can make `from` negative; the loop then does not run and the
// result is -1, "no separator".
qsizetype lastSeparator(const QString& name, qsizetype from) {
    for (qsizetype i = from; i >= 0; --i)
        if (isSeparator(name, i)) return i;
    return -1;
}

QString myFullPathOf(const QString& name) {
    const qsizetype i = lastSeparator(name, name.size() - 1);
    // The separator stays on the folder, "C:\DATA\A.DBF" giving "C:\DATA\", so callers get the
    // file name with mid(folder.size()) and can join the two again without adding one.
    return i < 0 ? QString() : name.left(i + 1);
}

// The folder part of a name as this system opens it ("" = the current folder).
QString lookupFolder(const QString& folder) {
#ifdef Q_OS_WIN
    return folder;
#else
    QString f = folder;
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return f;
#endif
}

// A whole name as this system opens it.
QString lookupPath(const QString& name) {
    const QString folder = myFullPathOf(name);
    return lookupFolder(folder) + name.mid(folder.size());
}

bool isSystemFile(const QFileInfo& fi) {
#ifdef Q_OS_WIN
    const DWORD attrs = GetFileAttributesW(
        reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(fi.absoluteFilePath()).utf16()));
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a file that cannot be
    // queried would pass for a system file.
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_SYSTEM) != 0;
#else
    Q_UNUSED(fi);
    return false;
#endif
}

bool isOrdinaryFile(const QFileInfo& fi) { return fi.isFile() && !fi.isHidden() && !isSystemFile(fi); }

bool hasWildcard(const QString& pattern) {
    return pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'));
}

QRegularExpression wildcardExpression(const QString& pattern) {
    QString rx;
    // "*.*" stands for any name, even one without a dot. In other patterns the dot is literal:
    // "*.TXT" does not match "README".
    const QString p = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    for (const QChar c : p) {
        if (c == QLatin1Char('*')) rx += QLatin1String(".*");
        else if (c == QLatin1Char('?')) rx += QLatin1Char('.');
        else rx += QRegularExpression::escape(QString(c));
    }
    // Anchored, so that the whole name has to match: "A?.TXT" takes "ab.txt" but not "ab.txt.bak".
    return QRegularExpression(QRegularExpression::anchoredPattern(rx),
                              QRegularExpression::CaseInsensitiveOption);
}

QFileInfoList ordinaryFiles(const QString& folder) {
    const QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
    return dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

QString myFullPath(const QString& name) { return myFullPathOf(name); }

QString myPathAbove(const QString& name) {
    // Starting at the last character but one passes over a closing separator: "C:\DATA\SUB\" gives
    // "C:\DATA\". For a file name the result is the folder holding it.
    const qsizetype i = lastSeparator(name, name.size() - 2);
    return i < 0 ? QString() : name.left(i + 1);
}

QString myVolName(const QString& name) {
#ifdef Q_OS_WIN
    const qsizetype i = name.indexOf(QLatin1Char(':'));
    // A name without a drive belongs to the current one on Windows; on other systems it has no
    // volume and gives "".
    if (i >= 0) return name.left(i + 1);
    const QString current = QDir::currentPath();
    return current.size() >= 2 && current.at(1) == QLatin1Char(':') ? current.left(2) : QString();
#else
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter()) return name.left(2);
    return {};
#endif
}

QString dosFile(const QString& text, QChar repl) {
    auto onlyRepl = [repl](const QString& s) {
        for (const QChar c : s)
            if (c != repl) return false;
        return true;
    };
    // An empty text also leaves here, as does one made up of the replacement character alone; the
    // later test would turn the latter into blanks.
    if (onlyRepl(text)) return text;
    static const QString replaced = QStringLiteral(" .,\\/|><&?+-");
    QString result = text;
    for (QChar& c : result)
        if (replaced.contains(c)) c = repl;
    // With '_' as the replacement, "A/B.C" becomes "A_B_C", while "..." leaves nothing of its own
    // and becomes three blanks. The length does not change.
    if (onlyRepl(result)) return QString(result.size(), QLatin1Char(' '));
    return result;
}

bool myFile(const QString& name) {
    if (name.isEmpty()) return false;
    const QString folder = myFullPath(name);
    const QString pattern = name.mid(folder.size());
    if (pattern.isEmpty()) return false;
    const QString lookIn = lookupFolder(folder);
    if (!hasWildcard(pattern)) {
        const QFileInfo exact(lookIn + pattern);
        // An entry with exactly this name settles the answer: if it is a folder or a hidden file
        // the result is false, and no other spelling is tried.
        if (exact.exists()) return isOrdinaryFile(exact);
        for (const QFileInfo& fi : ordinaryFiles(lookIn))
            if (fi.fileName().compare(pattern, Qt::CaseInsensitive) == 0 && isOrdinaryFile(fi)) return true;
        return false;
    }
    const QRegularExpression rx = wildcardExpression(pattern);
    for (const QFileInfo& fi : ordinaryFiles(lookIn))
        if (rx.match(fi.fileName()).hasMatch() && isOrdinaryFile(fi)) return true;
    return false;
}

QString actualFileName(const QString& path) {
    // The path comes back unchanged when it exists and also when nothing matches, so the caller's
    // own test or open reports a missing file.
    if (QFileInfo::exists(lookupPath(path))) return path;
    const QString folder = myFullPath(path);
    const QString fileName = path.mid(folder.size());
    if (fileName.isEmpty() || hasWildcard(fileName)) return path;
    const QDir dir(folder.isEmpty() ? QDir::currentPath() : lookupFolder(folder));
    // Hidden and system files are listed too, unlike in myFile, so a target differing only in case
    // is found and replaced instead of getting a twin beside it.
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0) return folder + entry;
    return path;
}

bool removeLink(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink() && !info.isJunction()) return true;
    std::error_code ec;
    // Removes the link itself, not what it points to. The error code is ignored because the fresh
    // look below decides; a new QFileInfo is needed there, as the first one caches what it read.
    std::filesystem::remove(fsPath(path), ec);
    const QFileInfo after(path);
    return !after.isSymLink() && !after.isJunction();
}

bool copyFile(const QString& source, const QString& target, LinkAtTarget link) {
    const QString statement = QStringLiteral("COPY FILE %1 TO %2").arg(source, target);
    const QString folder = lookupFolder(myPathAbove(target));
    if (!folder.isEmpty() && !QDir(folder).exists() && !QDir().mkpath(folder))
        throw RunTimeError(errCreateFolder, QStringLiteral("Unable to create the folder %1").arg(folder),
                           statement);

    // The source is found and opened before the target is touched, so a missing or unreadable
    // source does not cost the link or file standing at the target.
    const QString from = actualFileName(lookupPath(source));
    QFile in(from);
    if (!QFileInfo(from).isFile())
        throw RunTimeError(errFileMissing, QStringLiteral("File does not exist: %1").arg(source), statement);
    if (!in.open(QIODevice::ReadOnly))
        throw RunTimeError(errFileAccess,
                           QStringLiteral("Unable to read %1: %2").arg(source, in.errorString()), statement);

    // The copy replaces the target only once it is complete.
    const QString to = actualFileName(lookupPath(target));
    // QSaveFile writes through a symbolic link to the file behind it; removing the link first
    // makes the copy a file of its own.
    if (link == LinkAtTarget::Replace && !removeLink(to))
        throw RunTimeError(errCopyFile,
                           QStringLiteral("Unable to copy %1 to %2: a link stands there and cannot be "
                                          "removed")
                               .arg(source, target),
                           statement);
    // Unbuffered, so that a short write (disk full) is seen before commit().
    QSaveFile out(to);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    while (ok && !in.atEnd()) {
        // Reading in pieces of 1 << 20 = 1048576 bytes keeps memory use small however large the
        // file is.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) ok = false;
        else if (!writeFully(out, chunk)) ok = false;
    }
    // Catches a read error that came with some bytes or ended the loop, which would otherwise
    // commit a cut copy.
    if (ok && in.error() != QFileDevice::NoError) ok = false;
    if (!ok) {
        // The reason is fetched before cancelWriting() can change it; a read error takes
        // precedence over a write error.
        const QString why = in.error() != QFileDevice::NoError ? in.errorString() : out.errorString();
        out.cancelWriting();
        throw RunTimeError(errCopyFile,
                           QStringLiteral("Unable to copy %1 to %2: %3").arg(source, target, why), statement);
    }
    if (!out.commit())
        throw RunTimeError(
            errCopyFile, QStringLiteral("Unable to copy %1 to %2: %3").arg(source, target, out.errorString()),
            statement);
    QFile::setPermissions(to, QFileInfo(from).permissions());
    // The answer follows myFile's idea of an ordinary file, so on Unix a finished copy whose name
    // begins with a dot gives false. Real failures have thrown before this point.
    return myFile(target);
}

bool writeFully(QIODevice& out, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = out.write(bytes.constData() + done, bytes.size() - done);
        // A write may take fewer bytes than offered, hence the loop; 0 counts as a failure because
        // the loop would otherwise never end.
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

void writeWholeFile(const QString& path, const QByteArray& bytes, const QString& failure,
                    const QString& statement, LinkAtTarget link) {
    // Only builds the error; the `throw` stays at each place of use, where the end of the path can
    // be seen.
    const auto failed = [&](const QString& why) {
        return RunTimeError(errFileAccess, failure + QLatin1Char(' ') + path + QStringLiteral(": ") + why,
                            statement + QLatin1Char(' ') + path);
    };
    if (link == LinkAtTarget::Replace && !removeLink(path))
        throw failed(QStringLiteral("a link stands there and cannot be removed"));
    // Unbuffered, so that a short write is seen here: a buffered one can slip through to
    // commit() and leave a cut file in place of the old one.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) throw failed(out.errorString());
    if (!writeFully(out, bytes)) {
        const QString why = out.errorString();
        out.cancelWriting();
        throw failed(why);
    }
    if (!out.commit()) throw failed(out.errorString());
}

// Returns "" when the folder can be used, or could not be created at all, and otherwise a text for
// the user. The steps build on each other: create, refuse links and non-folders, then on Unix
// check the owner, close the folder to others and clear out foreign entries.
QString makePrivateFolder(const QString& folder) {
    if (folder.isEmpty()) return {};
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const QFileInfo info(path);
    // exists() follows links and is false for one that leads nowhere, so links are asked about
    // separately and are refused below instead of being created through.
    if (!info.exists() && !info.isSymLink()) {
        QDir dir;
        dir.mkpath(info.absolutePath());
        // The permissions are given at creation, so the folder is at no time open to others; the
        // parents made by mkpath get the usual ones.
        dir.mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!QFileInfo(path).isDir()) return {};  // passed over: nothing to keep private
    }
    const QString shown = QDir::toNativeSeparators(path);
    const QString again = QStringLiteral(" Remove it and start the program again.");
    if (info.isSymLink() || info.isJunction())
        return QStringLiteral(
                   "The temporary folder %1 is a link to another place; it must be a folder of this "
                   "user's own.")
                   .arg(shown) +
               again;
    // Asked afresh, because `info` may date from before the folder was created.
    if (!QFileInfo(path).isDir())
        return QStringLiteral("The temporary folder %1 is not a folder.").arg(shown) + again;
#ifdef Q_OS_UNIX
    const auto failure = [&shown](const char* what) {
        // errno is saved first, since the calls that build the text may change it.
        const int err = errno;
        return QStringLiteral("The temporary folder %1 %2 (%3).")
            .arg(shown, QLatin1String(what), QString::fromLocal8Bit(std::strerror(err)));
    };
    // Opened without following a link, so that the folder checked is the folder changed.
    const int fd =
        ::open(nativepath::encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failure("cannot be opened");
    struct stat st {};
    QString refused;
    // Ownership is tested before the mode is changed, and both through the descriptor. The mask
    // 07777 takes in the special bits, so a folder with mode 02700 is also set back to 0700.
    if (::fstat(fd, &st) != 0) refused = failure("cannot be read");
    else if (st.st_uid != ::geteuid())
        refused =
            QStringLiteral("The temporary folder %1 belongs to another user; it must be this user's own.")
                .arg(shown) +
            again;
    else if ((st.st_mode & 07777) != S_IRWXU && ::fchmod(fd, S_IRWXU) != 0)
        refused = failure("cannot be made readable by its user alone");
    ::close(fd);
    if (!refused.isEmpty()) return refused;

    // Whatever a link or another user left while the folder was open to others goes: links are
    // removed, never followed, and so is anything that belongs to someone else.
    namespace fs = std::filesystem;
    // Strays are collected first and removed after the walk, because deleting entries under a
    // running directory iterator makes what it visits next unreliable.
    std::vector<fs::path> strays;
    std::error_code ec;
    const fs::path root = fsPath(path);
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        struct stat e {};
        // lstat describes a link itself and not its target. An entry that has vanished meanwhile
        // is skipped.
        if (::lstat(it->path().c_str(), &e) != 0) continue;
        if (S_ISLNK(e.st_mode) || e.st_uid != ::geteuid()) {
            strays.push_back(it->path());
            // A stray folder is later removed as a whole, so its contents need no visit.
            it.disable_recursion_pending();
        }
    }
    for (const fs::path& p : strays) {
        std::error_code removed;
        fs::remove_all(p, removed);
        struct stat e {};
        // Whether the entry is still there decides, not the error code: one that disappeared by
        // other means is no problem, one that remains makes the folder refused.
        if (::lstat(p.c_str(), &e) == 0)
            return QStringLiteral(
                       "The temporary folder %1 holds %2, which another user left there and which cannot "
                       "be removed.")
                       .arg(shown, QDir::toNativeSeparators(nativepath::fromFsPath(p))) +
                   again;
    }
#endif
    return {};
}

QString tempDirFor(const QString& systemName, const QString& multiKey) {
    // For the system name "ABC" and the key "7" this builds "C:\TEMP\ABC\7\", which fixedPath then
    // receives; without a key the last level is left out.
    QString path = QStringLiteral("C:\\TEMP\\") + systemName + QStringLiteral("\\");
    if (!multiKey.isEmpty()) path += multiKey + QStringLiteral("\\");
    return fixedPath(path);
}

bool browser(Prompts& prompts, Os& os, const QString& file, const QStringList& params) {
    if (!myFile(file)) {
        prompts.message(QStringLiteral("Unable to locate the file specified:") + file,
                        QStringLiteral("Problem"), Icon::Exclamation);
        return false;
    }
    // The absolute path of the real entry is used, so opening it depends neither on the current
    // folder nor on the case typed.
    const QFileInfo fi(actualFileName(lookupPath(file)));
    const QString path = QDir::toNativeSeparators(fi.absoluteFilePath());
    // A program starts in its own folder and gets the parameters; for any other file they are not
    // used.
    if (isProgramFile(path)) os.startProgram(path, params, QDir::toNativeSeparators(fi.absolutePath()));
    else os.openFile(path);
    return false;
}

bool browser(Prompts& prompts, const QString& file, const QStringList& params) {
    return browser(prompts, systemOs(), file, params);
}

}  // namespace tarven
