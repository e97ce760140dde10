#pragma once
// Small file, folder and shell procedures that forms call instead of testing and manipulating
// files themselves.
//
// Path cutting treats "\" and the native separator as separators, and ":" too where it ends a
// drive ("C:"; on Windows any ":"), so "C:\DATA\X.DBF" and "/home/u/DATA/X.DBF" cut alike.

#include <QChar>
#include <QString>
#include <QStringList>

class QIODevice;

namespace tarven {

class Os;
class Prompts;

// MYFILE: true when `name` is not "" and at least one ordinary file matches it; the file name
// part may hold * and ?, matched regardless of case. Folders, hidden and system files do not
// count. A name without a folder is looked up in the current folder.
bool myFile(const QString& name);

// The existing file whose name matches `path`'s file name regardless of case, in `path`'s
// folder; `path` itself when it exists as given or when none matches.
QString actualFileName(const QString& path);

// What a write does with a symbolic link (or junction) that stands at its target's name.
enum class LinkAtTarget {
    Follow,   // writes the file the link names (a link the user made on purpose stays a link)
    Replace,  // removes the link and writes a new file in its place: nothing outside is touched
};

// Removes a symbolic link (or junction) standing at `path`, never what it points to, so that a
// write to `path` makes a file of its own there. True when no link stands there afterwards.
bool removeLink(const QString& path);

// COPY_FILE: creates the target's folder when missing, copies `source` over `target` (an
// existing target is replaced), returns myFile(target). A failure to create the folder or to
// copy raises RunTimeError. Copies into the temporary folder pass LinkAtTarget::Replace.
bool copyFile(const QString& source, const QString& target, LinkAtTarget link = LinkAtTarget::Follow);

// MYFULLPATH: everything up to and including the last separator; "" when there is none.
// C:\DATA\X.DBF -> C:\DATA\, C:\DATA -> C:\, X.DBF -> "" (/data/x.dbf -> /data/).
QString myFullPath(const QString& name);

// MYPATHABOVE: like myFullPath, but a separator in the last position is passed over.
// C:\APPS\TARVEN\TARVEN.EXE -> C:\APPS\TARVEN\, C:\APPS\TARVEN\ -> C:\APPS\, C:\ -> C:
// (/apps/tarven/ -> /apps/, /apps -> /).
QString myPathAbove(const QString& name);

// MYVOLNAME: everything up to and including the first ":"; without one, the current drive
// ("C:" on Windows; "" on systems without drive letters).
QString myVolName(const QString& name);

// DOS_FILE: unless `text` consists only of `repl`, each blank and each of . , \ / | > < & ? + -
// becomes `repl`; a result made only of `repl` gives blanks of the same length instead.
QString dosFile(const QString& text, QChar repl = QLatin1Char('_'));

// Writes all of `bytes` to an unbuffered device; false when a write fails or stops short.
bool writeFully(QIODevice& out, const QByteArray& bytes);

// Writes `bytes` over `path`, whole or not at all: through QSaveFile, unbuffered and every write
// checked, so that a short write (disk full) is seen before the new file replaces the old one.
// A failure leaves the old file as it was and raises RunTimeError (errFileAccess) with the
// message `failure` + " " + path + ": " + the reason and the statement `statement` + " " + path.
void writeWholeFile(const QString& path, const QByteArray& bytes,
                    const QString& failure = QStringLiteral("Unable to write"),
                    const QString& statement = QStringLiteral("STRTOFILE"),
                    LinkAtTarget link = LinkAtTarget::Follow);

// Makes `folder` (TEMPDIR) private, at every start: created when it does not exist (the folders
// above it as usual, the last level readable by its user alone); when it is there, it must be a
// folder of its own (not a link) that belongs to this user, its mode becomes 0700, and what a
// link or another user left in it (links at any depth, entries owned by someone else) is
// removed. Returns "" when the folder is private, or when it could not be made at all (the work
// that needs it reports that, as before); otherwise a message saying why the folder cannot be
// used, and the program must not go on with it.
QString makePrivateFolder(const QString& folder);

// TEMPDIR: "C:\TEMP\" + system name + "\", followed by key + "\" when the per-copy key is not
// empty (fixedPath: "C:\" is the home folder where there are no drive letters).
QString tempDirFor(const QString& systemName, const QString& multiKey);

// BROWSER: when myFile finds `file`, a program file is started with `params` as its argument
// list and any other file is opened with its associated program (params are not passed to a
// document); the outcome is not examined. Otherwise shows "Unable to locate the file
// specified:" + file (exclamation, OK, "Problem"). Always returns false.
bool browser(Prompts& prompts, Os& os, const QString& file, const QStringList& params = {});
// The same with the real operating-system services.
bool browser(Prompts& prompts, const QString& file, const QStringList& params = {});

}  // namespace tarven
