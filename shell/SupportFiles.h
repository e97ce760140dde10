#pragma once
// The support files that the program carries in its built-in resource table (Qt resources under
// ":/binaries/", one entry per row NAME) and writes beside itself at start-up: the barcode font
// when it is missing, and the updater program at every start.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace tarven {

class Prompts;

// The program file and the updater program in the program folder ("Tarven", "TarvenUpdater";
// ".exe" added on Windows).
QString programFileName(const QString& systemName);
QString updaterFileName(const QString& systemName);

// One row of the resource table and the file it becomes.
struct SupportFile {
    QString name;      // the row's NAME
    QString target;    // file name in the program folder
    QString waitText;  // shown while the file is written; "" = no wait window
    bool everyStart;   // written at every start, replacing the file; else only when missing
    bool executable;   // a program: written with its execute permissions
};

// The rows, in the order start-up handles them. The barcode font's row is looked up but the
// resources carry no such font, so it is never written; libraries come from the system's own
// packages and have no rows.
SupportFile barcodeFontRow();
SupportFile updaterRow(const QString& systemName);

// The resource table: entries named by row NAME under a root, ":/binaries/" for the one built
// into the program (tests hand in a folder).
class ResourceTable {
public:
    explicit ResourceTable(QString root = QStringLiteral(":/binaries/"));
    // The row's bytes, or nullopt when the table has no such row.
    std::optional<QByteArray> find(const QString& name) const;

private:
    QString root_;
};

// Waits up to `ms` milliseconds; a key press ends the wait early.
using Pause = std::function<void(int ms)>;
void pauseUpTo(int ms);

// Writes one row into `whereAmI`: a row that is only written when missing is passed over when
// its target exists (found regardless of case), however damaged it is. When the table holds the
// row: the row's wait window (2 seconds), the file written, a pause of up to one second. A row
// missing from the table writes nothing and shows nothing. Returns true when the file was
// written. A failure to write leaves any earlier file as it was and returns false.
bool writeSupportFile(const SupportFile& row, const QString& whereAmI, const ResourceTable& table,
                      Prompts& prompts, const Pause& pause = pauseUpTo);

// Writes `bytes` to a new file in `path`'s folder and renames it over `path`, so that `path`
// holds either its old content or the whole new content. `executable` adds execute permissions
// (where reading is allowed). False, with `path` untouched, on any failure.
bool replaceFileAtomically(const QString& path, const QByteArray& bytes, bool executable);

}  // namespace tarven
