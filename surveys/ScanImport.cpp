#include "surveys/ScanImport.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "platform/Os.h"
#include "platform/Prompts.h"
#include "shell/FieldText.h"
#include "shell/FileProcs.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "shell/OpenForms.h"
#include "surveys/ExchangeState.h"
#include "surveys/SurveyActions.h"
#include "surveys/SurveyRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <functional>

namespace tarven {

namespace {

const QString kScanData = QStringLiteral("SCANDATA");

const QString kProblem = QStringLiteral("Problem");
const QString kNothingImported = QStringLiteral(" - nothing has been imported.");
constexpr int kMaxArchiveNumber = 9;

// Shown from two places: before the first question, and again when importUpload finds that the
// survey was closed in the meantime.
QString closedText() { return QStringLiteral("This Survey Is Closed - no futher imports are allowed"); }
QString closedTitle() { return QStringLiteral("Survey Closed"); }

// An empty line counts as blank as well. Only spaces are tested, which is enough because control
// characters are taken out first: a line holding just a tab arrives here empty.
bool isBlankLine(const QString& line) {
    for (const QChar c : line)
        if (c != QLatin1Char(' ')) return false;
    return true;
}

// Two ASCII digits at `pos`, or -1.
int twoDigits(const QString& s, qsizetype pos) {
    if (pos + 2 > s.size()) return -1;
    const QChar a = s[pos], b = s[pos + 1];
    if (a < QLatin1Char('0') || a > QLatin1Char('9') || b < QLatin1Char('0') || b > QLatin1Char('9'))
        return -1;
    return (a.unicode() - '0') * 10 + (b.unicode() - '0');
}

constexpr char kEndOfFile = 0x1a;

// A line as the reader's rules read it: stray control characters (line noise, a tab) carry no
// scan and are left out, so that they neither shift the stamp nor travel in a code.
QString withoutControlCharacters(const QString& line) {
    if (std::none_of(line.cbegin(), line.cend(),
                     [](QChar c) { return c.category() == QChar::Other_Control; }))
        return line;
    QString out;
    out.reserve(line.size());
    for (const QChar c : line)
        if (c.category() != QChar::Other_Control) out += c;
    return out;
}

// The file's text: UTF-8 when it is valid UTF-8, otherwise every byte as one character, so that
// any file reads as some text and SCANDATA keeps what came.
QString decodeUpload(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the file an error too, instead of holding
    // it back for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One bad sequence switches the whole file to Latin-1, never just a part. A byte 0xE9 followed
    // by a space is not valid UTF-8, for example, and then reads as "é".
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes);
}

QString tooLargeText(qint64 size) {
    return QStringLiteral("The Download File is too large to be a barcode reader's upload (%1 bytes)")
               .arg(size) +
           kNothingImported;
}

QString notTextText() {
    return QStringLiteral("The Download File is not a text file (it holds NUL bytes)") + kNothingImported;
}

QString noScansText() { return QStringLiteral("The Download File holds no scans") + kNothingImported; }

QString stampOf(const QDateTime& now) {
    return now.date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ') +
           now.time().toString(QStringLiteral("HH:mm:ss"));
}

// The record of one scan, by position in TARINSP's fields.
class InspectionWriter {
public:
    InspectionWriter(Table& table, const QString& survey)
        : table_(table), blank_(emptyRecord(table.layout())) {
        survey_ = table.fieldIndex(QStringLiteral("SURVEY"));
        etype_ = table.fieldIndex(QStringLiteral("ETYPE"));
        asset_ = table.fieldIndex(QStringLiteral("ASSET"));
        situation_ = table.fieldIndex(QStringLiteral("SITUATION"));
        date_ = table.fieldIndex(QStringLiteral("EVENTDT"));
        time_ = table.fieldIndex(QStringLiteral("EVENTTM"));
        blank_[size_t(survey_)] = survey;
    }

    qint64 append(const ScanLine& line, const QString& eventKind, const QString& asset,
                  const QString& situation) {
        Record r = blank_;
        r[size_t(etype_)] = eventKind;
        r[size_t(asset_)] = asset;
        r[size_t(situation_)] = situation;
        r[size_t(date_)] = line.date;
        r[size_t(time_)] = line.time;
        return table_.append(r);  // the store cuts each code to its 8-character field
    }

private:
    // Held by reference: the table has to outlive the writer.
    Table& table_;
    Record blank_;
    int survey_, etype_, asset_, situation_, date_, time_;
};

// Splits text given in pieces into lines, each ended by CR LF (the reader's own), LF or CR; a line
// end may fall between two pieces. `onLine` gets every line with its number (from 1), the last
// line also without an end.
class LineSplitter {
public:
    using OnLine = std::function<void(const QString& line, int lineNo)>;
    explicit LineSplitter(OnLine onLine) : onLine_(std::move(onLine)) {}

    void feed(QStringView text) {
        qsizetype start = 0;
        const qsizetype n = text.size();
        if (afterCr_ && n > 0) {
            afterCr_ = false;
            if (text[0] == QLatin1Char('\n')) start = 1;
        }
        while (start < n) {
            qsizetype end = start;
            while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n')) ++end;
            partial_ += text.sliced(start, end - start);
            if (end == n) return;  // the line goes on in the next piece
            emitLine();
            if (text[end] == QLatin1Char('\r')) {
                if (end + 1 == n) afterCr_ = true;
                else if (text[end + 1] == QLatin1Char('\n')) ++end;
            }
            start = end + 1;
        }
    }
    void finish() {
        if (!partial_.isEmpty()) emitLine();
    }

private:
    void emitLine() {
        onLine_(partial_, ++lineNo_);
        partial_.resize(0);
    }

    OnLine onLine_;
    QString partial_;
    bool afterCr_ = false;  // the last piece ended with CR: an LF first in the next one is its end
    int lineNo_ = 0;
};

// The lines that carry a scan, as scan lines: stray control characters (line noise, a tab) are
// left out of a line, and a line of blanks carries none.
LineSplitter::OnLine scanLines(std::function<void(const ScanLine&)> take) {
    return [take = std::move(take)](const QString& raw, int lineNo) {
        const QString line = withoutControlCharacters(raw);
        if (!isBlankLine(line)) take(readScanLine(line, lineNo));
    };
}

// The steps of the import for each scan line in turn: the current asset, and the records
// appended since the last asset line (which a CANCEL marks deleted).
class ScanSteps {
public:
    ScanSteps(Table& inspections, const QString& survey, ImportOutcome& out)
        : inspections_(inspections), writer_(inspections, survey), out_(out) {}

    void take(const ScanLine& line) {
        switch (line.kind) {
        case ScanKind::Asset:
            current_ = line.code;
            undo_.clear();
            keep(writer_.append(line, {}, current_, {}));
            break;
        case ScanKind::Situation:
            // Without a current asset the situation has nothing to place: the record keeps neither.
            keep(writer_.append(line, {}, current_, trimBlanks(current_).isEmpty() ? QString() : line.code));
            break;
        case ScanKind::Event:
            keep(writer_.append(line, line.code, current_, {}));  // no asset: a remark on the survey
            break;
        case ScanKind::Done:
            current_.clear();
            undo_.clear();
            break;
        case ScanKind::Cancel:
            for (const qint64 recno : undo_) inspections_.markDeleted(recno);
            out_.cancelled += qint64(undo_.size());
            undo_.clear();
            current_.clear();
            break;
        }
    }

private:
    void keep(qint64 recno) {
        undo_.push_back(recno);
        ++out_.appended;
    }

    Table& inspections_;
    InspectionWriter writer_;
    ImportOutcome& out_;
    QString current_;           // the current asset ("" : none)
    std::vector<qint64> undo_;  // the records appended since the last asset line
};

// The upload file is read in pieces of this size, so that its size never decides the memory
// an import takes beyond the text SCANDATA keeps.
constexpr qint64 kPieceBytes = 1 << 20;

// Reads the file at `path` piece by piece up to its end-of-file mark (0x1A), or up to `limit`
// bytes; `take` gets each piece and returns false to stop. "" when the file was read, else why not.
QString readPieces(const QString& path, qint64 limit, const std::function<bool(QByteArrayView)>& take) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return f.errorString();
    QByteArray buffer(kPieceBytes, Qt::Uninitialized);
    qint64 read = 0;
    while (read < limit) {
        const qint64 n = f.read(buffer.data(), std::min(kPieceBytes, limit - read));
        if (n < 0) return f.errorString();
        if (n == 0) break;
        read += n;
        QByteArrayView piece(buffer.constData(), n);
        const qsizetype eof = piece.indexOf(kEndOfFile);
        if (eof >= 0) piece = piece.first(eof);
        if (!take(piece) || eof >= 0) break;
    }
    return {};
}

// Whether `tail`, the last bytes of a text (at least the last four), ends inside a UTF-8 sequence,
// which the piece-by-piece decoder would wait for instead of calling an error.
bool endsInsideUtf8Sequence(QByteArrayView tail) {
    for (qsizetype i = tail.size() - 1, seen = 1; i >= 0 && seen <= 4; --i, ++seen) {
        const auto b = uchar(tail[i]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const qsizetype length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        return seen < length;
    }
    return false;
}

// Decodes pieces of the file as UTF-8 or, for a file that is not valid UTF-8, as one character
// per byte (decodeUpload's rule, piece by piece).
class PieceDecoder {
public:
    explicit PieceDecoder(bool utf8) : utf8_(utf8) {}
    QString operator()(QByteArrayView piece) {
        return utf8_ ? decoder_.decode(piece) : QString::fromLatin1(piece);
    }
    // True when what was decoded so far is not valid UTF-8.
    bool failed() const { return decoder_.hasError(); }

private:
    bool utf8_;
    QStringDecoder decoder_{QStringDecoder::Utf8};
};

}  // namespace

// ---- the upload file ----------------------------------------------------------------------------

QString uploadFileName() { return QStringLiteral("BARACODAUPLOAD.TXT"); }

QString importStepText() { return QStringLiteral("Importing Barcode Scans into the Survey"); }

QString uploadArchiveName(const QDateTime& when) {
    return QStringLiteral("BARACODAUPLOAD") + when.date().toString(QStringLiteral("yyyyMMdd")) +
           when.time().toString(QStringLiteral("HHmmss")) + QStringLiteral(".TXT");
}

QString downloadProgramPath() {
    return fixedPath(QStringLiteral("c:\\program files\\Baracoda Manager\\Baracoda Manager.Exe"));
}

ScanLine readScanLine(const QString& line, int lineNo) {
    ScanLine s;
    s.lineNo = lineNo;
    // The stamp starts with year, month and day, two digits each. The line "240307140509S12" gives
    // 7 March 2024, the time 14:05:09, the kind Situation and the code "12".
    const int yy = twoDigits(line, 0), mm = twoDigits(line, 2), dd = twoDigits(line, 4);
    if (yy >= 0 && mm >= 0 && dd >= 0) {
        const QDate d(2000 + yy, mm, dd);
        // Digits alone do not make a date: month 13 passes twoDigits but fails here, and the date
        // stays null.
        if (d.isValid()) s.date = d;
    }
    // mid() past the end gives an empty string, so a short line still yields a time, only with
    // gaps: "24030714" gives "14::".
    s.time = line.mid(6, 2) + QLatin1Char(':') + line.mid(8, 2) + QLatin1Char(':') + line.mid(10, 2);
    const QString value = line.mid(kStampLength);
    // Only the beginning is compared, so an asset whose code starts with "S" or "E" is read as a
    // situation or event, and "DONE7" still ends the asset.
    if (value.startsWith(QLatin1Char('S'))) {
        s.kind = ScanKind::Situation;
        s.code = value.mid(1);
    } else if (value.startsWith(QLatin1Char('E'))) {
        s.kind = ScanKind::Event;
        s.code = value.mid(1);
    } else if (value.startsWith(QLatin1String("DONE"))) {
        s.kind = ScanKind::Done;
    } else if (value.startsWith(QLatin1String("CANCEL"))) {
        s.kind = ScanKind::Cancel;
    } else {
        // Nothing is stripped from an asset value. A line with a stamp and no value lands here
        // with an empty code.
        s.kind = ScanKind::Asset;
        s.code = value;
    }
    return s;
}

Upload readUpload(const QByteArray& bytes) {
    Upload u;
    if (bytes.size() > kMaxUploadBytes) {
        u.problem = tooLargeText(bytes.size());
        return u;
    }
    // A DOS end-of-file mark ends the file: nothing after it is read or kept.
    const qsizetype eof = bytes.indexOf(kEndOfFile);
    const QByteArray content = eof < 0 ? bytes : bytes.left(eof);
    // No reader writes a NUL: a file holding one is some other kind of file.
    if (content.contains('\0')) {
        u.problem = notTextText();
        return u;
    }
    u.text = decodeUpload(content);
    LineSplitter lines(scanLines([&u](const ScanLine& l) { u.lines.push_back(l); }));
    lines.feed(u.text);
    lines.finish();
    if (u.lines.empty()) u.problem = noScansText();
    return u;
}

UploadCheck checkUploadFile(const QString& path) {
    UploadCheck c;
    qint64 scans = 0;
    const auto counter = [&scans] { return LineSplitter(scanLines([&scans](const ScanLine&) { ++scans; })); };
    LineSplitter asUtf8 = counter();
    PieceDecoder utf8(true);
    qint64 size = 0;
    bool nul = false;
    QByteArray tail;  // the content's last bytes
    const QString error = readPieces(path, kMaxUploadBytes + 1, [&](QByteArrayView piece) {
        size += piece.size();
        tail.append(piece.last(std::min<qsizetype>(piece.size(), 4)));
        tail = tail.right(4);
        if (size > kMaxUploadBytes) return false;
        // No reader writes a NUL: a file holding one is some other kind of file.
        if (piece.contains('\0')) {
            nul = true;
            return false;
        }
        if (c.utf8) {
            const QString text = utf8(piece);
            c.utf8 = !utf8.failed();
            if (c.utf8) asUtf8.feed(text);
        }
        return true;
    });
    if (!error.isEmpty()) {
        c.problem = QStringLiteral("The Download File could not be read (") + error + QLatin1Char(')') +
                    kNothingImported;
        return c;
    }
    if (size > kMaxUploadBytes) {
        c.problem = tooLargeText(QFileInfo(path).size());
        return c;
    }
    if (nul) {
        c.problem = notTextText();
        return c;
    }
    c.contentBytes = size;
    if (c.utf8 && endsInsideUtf8Sequence(tail)) c.utf8 = false;
    if (c.utf8) {
        asUtf8.finish();
    } else {
        scans = 0;
        LineSplitter asLatin1 = counter();
        readPieces(path, size, [&](QByteArrayView piece) {
            asLatin1.feed(QString::fromLatin1(piece));
            return true;
        });
        asLatin1.finish();
    }
    c.scans = scans;
    if (scans == 0) c.problem = noScansText();
    return c;
}

// ---- the import ---------------------------------------------------------------------------------

namespace {

// The import's transaction around `lines`, which hands each scan line to the steps in turn and
// returns the text to put in front of SCANDATA, as UTF-8.
ImportOutcome importInTransaction(TableStore& data, const QString& surveyCode,
                                  const std::function<QByteArray(ScanSteps&)>& lines) {
    ImportOutcome out;
    Table surveys = data.table(tables::kSurveys.name);
    Table inspections = data.table(tables::kInspections.name);
    Transaction t(data);
    const std::optional<Row> survey = findSurvey(surveys, surveyCode);
    if (!survey) {
        out.kind = ImportOutcome::Kind::SurveyGone;
        return out;
    }
    if (surveyClosed(*survey)) {
        out.kind = ImportOutcome::Kind::SurveyClosed;
        return out;
    }
    ScanSteps steps(inspections, survey->text(QStringLiteral("CODE")), out);
    QByteArray memo = lines(steps);
    memo += survey->text(kScanData).toUtf8();
    surveys.replaceMemo(survey->recno, kScanData, memo);
    t.commit();
    return out;
}

// Tells `progress` of each line before it is handled, and of the end.
class LineProgress {
public:
    LineProgress(ProgressSteps* progress, qint64 total) : progress_(progress), total_(total) {}
    void before() {
        if (progress_) progress_->step(text_, done_, total_);
        ++done_;
    }
    void end() {
        if (progress_) progress_->step(text_, done_, total_);
    }

private:
    ProgressSteps* progress_;
    qint64 total_;
    qint64 done_ = 0;
    const QString text_ = importStepText();
};

}  // namespace

ImportOutcome importUpload(TableStore& data, const QString& surveyCode, const Upload& upload,
                           const QDateTime& now, ProgressSteps* progress) {
    return importInTransaction(data, surveyCode, [&](ScanSteps& steps) {
        LineProgress told(progress, qint64(upload.lines.size()));
        for (const ScanLine& line : upload.lines) {
            told.before();
            steps.take(line);
        }
        told.end();
        return (stampOf(now) + QString::fromLatin1(Globals::crlf) + upload.text).toUtf8();
    });
}

ImportOutcome importUploadFile(TableStore& data, const QString& surveyCode, const QString& path,
                               const UploadCheck& check, const QDateTime& now, ProgressSteps* progress) {
    return importInTransaction(data, surveyCode, [&](ScanSteps& steps) {
        LineProgress told(progress, check.scans);
        // The text is kept as UTF-8 as it is read: a QString of it would take twice its bytes.
        QByteArray memo = (stampOf(now) + QString::fromLatin1(Globals::crlf)).toUtf8();
        memo.reserve(memo.size() + qsizetype(check.contentBytes) * (check.utf8 ? 1 : 2));
        QStringEncoder toUtf8(QStringEncoder::Utf8);
        LineSplitter lines(scanLines([&](const ScanLine& line) {
            told.before();
            steps.take(line);
        }));
        PieceDecoder decode(check.utf8);
        const QString error = readPieces(path, check.contentBytes, [&](QByteArrayView piece) {
            const QString text = decode(piece);
            memo += toUtf8.encode(text);
            lines.feed(text);
            return true;
        });
        if (!error.isEmpty())
            throw StoreError(
                StoreError::Kind::Failed,
                QStringLiteral("the Download File could not be read again (") + error + QLatin1Char(')'));
        lines.finish();
        told.end();
        return memo;
    });
}

// ---- the operation --------------------------------------------------------------------------------

void importScans(FormContext& ctx, const QString& survey, QWidget* parent) {
    // Empty services mean the system's own Os, the standard download program and the real clock.
    importScansWith(ctx, survey, {}, parent);
}

void importScansWith(FormContext& ctx, const QString& surveyCode, const ScanImportServices& services,
                     QWidget* parent) {
    PromptsParent promptsParent(ctx.prompts, parent);
    Prompts& prompts = ctx.prompts;
    const auto now = [&services] { return services.now ? services.now() : QDateTime::currentDateTime(); };

    const std::optional<Row> survey = findSurvey(ctx.store.table(tables::kSurveys.name), surveyCode);
    if (!survey) return;
    if (surveyClosed(*survey)) {
        prompts.message(closedText(), closedTitle());
        return;
    }
    const QString crlf = QString::fromLatin1(Globals::crlf);
    const QString customer =
        withoutTrailingBlanks(getCustNameByContract(ctx.store, survey->text(QStringLiteral("CONTRACT"))));
    const QString site =
        withoutTrailingBlanks(getSiteNameByLocation(ctx.store, survey->text(QStringLiteral("LOCATION"))));
    if (!prompts.yesNo(QStringLiteral("Import Barcode Scans into Survey for :") + crlf +
                           QStringLiteral("Customer [") + customer + QLatin1Char(']') + crlf +
                           QStringLiteral(" at [") + site + QLatin1Char(']'),
                       QStringLiteral("Import")))
        return;

    // An upload left from an earlier download is moved aside, so that it is never imported again.
    const QString tempDir = ctx.globals.tempDir;
    const QString earlier = actualFileName(tempDir + uploadFileName());
    if (QFileInfo(earlier).isFile()) {
        // Two imports within one second would want the same name: the later one takes a number.
        const QString dated = tempDir + uploadArchiveName(now());
        QString aside = dated;
        for (int n = 2; QFileInfo::exists(aside) && n <= kMaxArchiveNumber; ++n)
            aside = dated.chopped(4) + QLatin1Char('_') + QString::number(n) + dated.right(4);
        if (!QFile::rename(earlier, aside)) {
            prompts.problem(QStringLiteral("The earlier Download File could not be moved aside to ") +
                            QDir::toNativeSeparators(aside) + kNothingImported);
            return;
        }
    }

    Os& os = services.os ? *services.os : systemOs();
    browser(prompts, os,
            services.downloadProgram.isEmpty() ? downloadProgramPath() : services.downloadProgram, {});

    if (!prompts.yesNo(QStringLiteral("Click 'Yes' when the download manager has completed."),
                       QStringLiteral("Waiting")))
        return;

    const QString uploadPath = actualFileName(tempDir + uploadFileName());
    const QFileInfo info(uploadPath);
    if (!info.isFile()) {
        prompts.message(QStringLiteral("The Download File Has Not Been Found!"), kProblem);
        return;
    }
    if (info.size() > kMaxUploadBytes) {  // its size alone refuses it: it is not read
        prompts.problem(tooLargeText(info.size()));
        return;
    }
    const UploadCheck check = checkUploadFile(uploadPath);
    if (!check.problem.isEmpty()) {
        prompts.problem(check.problem);
        return;
    }

    if (!noteUnsentWork(ctx, surveyCode)) return;
    ImportOutcome outcome;
    try {
        ProgressSteps steps(prompts);
        outcome = importUploadFile(ctx.store, surveyCode, uploadPath, check, now(), &steps);
    } catch (const StoreError& e) {
        prompts.problem(QStringLiteral("The scans could not be stored (") + e.message() + QLatin1Char(')') +
                        kNothingImported);
        return;
    }
    switch (outcome.kind) {
    case ImportOutcome::Kind::SurveyGone:
        prompts.problem(
            QStringLiteral("The survey no longer exists (it may have been deleted at another workstation)") +
            kNothingImported);
        return;
    case ImportOutcome::Kind::SurveyClosed: prompts.message(closedText(), closedTitle()); return;
    case ImportOutcome::Kind::Imported: break;
    }
    ctx.openForms.refresh(QString::fromLatin1(kSurveysFormName), survey->recno);
    prompts.message(QStringLiteral("Import Completed"), QStringLiteral("Done"));
}

}  // namespace tarven
