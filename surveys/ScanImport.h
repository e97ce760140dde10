#pragma once
// "Import Scans from Barcode Reader": the reader's download program writes the scans into
// BARACODAUPLOAD.TXT in TEMPDIR; every line of it, except the lines that end or cancel an
// asset, becomes one inspection record (TARINSP) of the survey, and the file's whole text is
// kept in front of the survey's SCANDATA memo. The import is allowed only while the survey is
// open.
//
// The upload file is outside input and is read as such: a file that cannot be a reader's file
// at all (larger than kMaxUploadBytes, or holding a NUL byte) gets a clear message and nothing
// is imported. A DOS end-of-file mark (0x1A) ends the file. Within that, no line is refused:
// stray control characters are left out of the line, a malformed stamp gives an empty date or
// an odd time, and codes are recorded as scanned (cut to their 8-character fields), never
// looked up.
//
// The records and the SCANDATA memo are written in one transaction: an import is there whole
// or not at all.

#include "platform/TableStore.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace tarven {

class Os;
class ProgressSteps;
struct FormContext;

// ---- the upload file ----------------------------------------------------------------------------

// "BARACODAUPLOAD.TXT", in TEMPDIR.
QString uploadFileName();
// The text of the progress window while the scan lines are stored.
QString importStepText();
// The name an earlier upload file is moved to at the start of an import:
// "BARACODAUPLOAD" + YYYYMMDD + hhmmss + ".TXT". When a file of that name is there already (two
// imports within one second), "_2" ... "_9" goes before ".TXT".
QString uploadArchiveName(const QDateTime& when);

// The reader's download program: "c:\program files\Baracoda Manager\Baracoda Manager.Exe" as a
// path of this system (fixedPath).
QString downloadProgramPath();

// The reader's scan line: a 12-character stamp and a value (up to 255 characters). The whole
// file is at most kMaxUploadBytes.
inline constexpr int kStampLength = 12;
inline constexpr qint64 kMaxUploadBytes = 32 * 1024 * 1024;

// What a scanned value means, read by its first characters in this order (case counts).
enum class ScanKind {
    Asset,      // anything else, also an empty value: the whole value is the asset code
    Situation,  // begins with "S": the situation code is the rest
    Event,      // begins with "E": the event kind's code is the rest
    Done,       // begins with "DONE": end of the current asset
    Cancel,     // begins with "CANCEL": cancel the current asset
};

struct ScanLine {
    int lineNo = 0;  // from 1, counting every line of the file
    QDate date;      // day/month/20yy of the stamp; null when impossible
    QString time;    // hh:mm:ss from the stamp's characters, not validated
    ScanKind kind = ScanKind::Asset;
    QString code;  // the asset, situation or event code (the value after its letter)
};

// Reads one line that is not blank: the stamp's date and time, the kind and the code.
ScanLine readScanLine(const QString& line, int lineNo = 0);

// The upload file's content: the text as it came (kept in SCANDATA) and its scan lines in file
// order (blank lines skipped), or the reason it cannot be imported.
struct Upload {
    QString text;
    std::vector<ScanLine> lines;
    QString problem;  // "" when the file can be imported
};

// Reads the upload file's bytes up to a DOS end-of-file mark (0x1A), when there is one; `text`
// is what stands before it. Lines may end with CR LF (the reader's own), LF or CR; other control
// characters are left out of the line they stand in. A file larger than kMaxUploadBytes, one
// that holds a NUL byte before the mark, or one that holds no scan at all gives a problem text
// instead of lines.
Upload readUpload(const QByteArray& bytes);

// The upload file at `path` checked as readUpload checks its bytes, but read piece by piece and
// kept nowhere: whether it is valid UTF-8, how many bytes stand before its end-of-file mark and
// how many scan lines it holds, or the reason it cannot be imported.
struct UploadCheck {
    QString problem;  // "" when the file can be imported
    bool utf8 = true;
    qint64 contentBytes = 0;
    qint64 scans = 0;
};
UploadCheck checkUploadFile(const QString& path);

// ---- the import ---------------------------------------------------------------------------------

struct ImportOutcome {
    enum class Kind { Imported, SurveyGone, SurveyClosed };
    Kind kind = Kind::Imported;
    qint64 appended = 0;   // records appended (those cancelled included)
    qint64 cancelled = 0;  // of them, marked deleted by a CANCEL
};

// The import proper, in one transaction of `data`: the survey `surveyCode` is found again by its
// code (none, or closed meanwhile: nothing is written), every scan line is handled in order with
// the current asset and the undo list empty at the start, and SCANDATA receives
// YYYYMMDD hh:mm:ss of `now`, CR LF and `upload.text` in front of what it held. `progress`, when
// given, is told importStepText() with the count of lines handled.
ImportOutcome importUpload(TableStore& data, const QString& surveyCode, const Upload& upload,
                           const QDateTime& now, ProgressSteps* progress = nullptr);
// The same import read from the upload file at `path` as `check` found it, piece by piece: the
// memory it takes is the text SCANDATA keeps and a piece of the file, whatever the number of
// lines. A file that can no longer be read throws StoreError (nothing written).
ImportOutcome importUploadFile(TableStore& data, const QString& surveyCode, const QString& path,
                               const UploadCheck& check, const QDateTime& now,
                               ProgressSteps* progress = nullptr);

// What the import uses from outside, so that tests can stand in for it.
struct ScanImportServices {
    Os* os = nullptr;                // starts the download program (none: the system's)
    QString downloadProgram;         // "" : downloadProgramPath()
    std::function<QDateTime()> now;  // empty: the current date and time
};

// The whole operation for the surveys screen, on the live survey `survey` (8 characters):
//  1. a closed survey: "This Survey Is Closed - no futher imports are allowed" ("Survey Closed");
//  2. "Import Barcode Scans into Survey for :" CR LF "Customer [name]" CR LF " at [site]" (Yes/No,
//     "Import"); No ends here;
//  3. an upload file already in TEMPDIR is moved aside to uploadArchiveName(now);
//  4. the download program is started through BROWSER, with no arguments (a missing program
//     gets BROWSER's own message and the import goes on);
//  5. "Click 'Yes' when the download manager has completed." (Yes/No, "Waiting"); No ends here;
//  6. no upload file: "The Download File Has Not Been Found!" ("Problem"); a file that cannot be
//     read or imported: a message saying why ("Problem"); nothing is written;
//  7. importUpload, with a progress window (importStepText and a count of lines); the surveys
//     screen is refreshed, then "Import Completed" ("Done").
void importScans(FormContext& ctx, const QString& survey, QWidget* parent);
void importScansWith(FormContext& ctx, const QString& survey, const ScanImportServices& services,
                     QWidget* parent);

}  // namespace tarven
