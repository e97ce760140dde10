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

#include <algorithm>

namespace tarven {

namespace {

const QString kScanData = QStringLiteral("SCANDATA");

const QString kProblem = QStringLiteral("Problem");
const QString kNothingImported = QStringLiteral(" - nothing has been imported.");
constexpr int kMaxArchiveNumber = 9;

QString closedText() { return QStringLiteral("This Survey Is Closed - no futher imports are allowed"); }
QString closedTitle() { return QStringLiteral("Survey Closed"); }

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
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes);
}

QString tooLargeText(qint64 size) {
    return QStringLiteral("The Download File is too large to be a barcode reader's upload (%1 bytes)")
               .arg(size) +
           kNothingImported;
}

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
    Table& table_;
    Record blank_;
    int survey_, etype_, asset_, situation_, date_, time_;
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
    const int yy = twoDigits(line, 0), mm = twoDigits(line, 2), dd = twoDigits(line, 4);
    if (yy >= 0 && mm >= 0 && dd >= 0) {
        const QDate d(2000 + yy, mm, dd);
        if (d.isValid()) s.date = d;
    }
    s.time = line.mid(6, 2) + QLatin1Char(':') + line.mid(8, 2) + QLatin1Char(':') + line.mid(10, 2);
    const QString value = line.mid(kStampLength);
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
        u.problem =
            QStringLiteral("The Download File is not a text file (it holds NUL bytes)") + kNothingImported;
        return u;
    }
    u.text = decodeUpload(content);
    const QString& t = u.text;
    const qsizetype n = t.size();
    qsizetype start = 0;
    int lineNo = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && t[end] != QLatin1Char('\r') && t[end] != QLatin1Char('\n')) ++end;
        ++lineNo;
        const QString line = withoutControlCharacters(t.mid(start, end - start));
        if (!isBlankLine(line)) u.lines.push_back(readScanLine(line, lineNo));
        // One line end: CR LF, LF or CR.
        if (end < n && t[end] == QLatin1Char('\r') && end + 1 < n && t[end + 1] == QLatin1Char('\n')) ++end;
        start = end + 1;
    }
    if (u.lines.empty()) u.problem = QStringLiteral("The Download File holds no scans") + kNothingImported;
    return u;
}

// ---- the import ---------------------------------------------------------------------------------

ImportOutcome importUpload(TableStore& data, const QString& surveyCode, const Upload& upload,
                           const QDateTime& now, ProgressSteps* progress) {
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
    InspectionWriter writer(inspections, survey->text(QStringLiteral("CODE")));
    QString current;           // the current asset ("" : none)
    std::vector<qint64> undo;  // the records appended since the last asset line
    const auto keep = [&](qint64 recno) {
        undo.push_back(recno);
        ++out.appended;
    };
    const qint64 total = qint64(upload.lines.size());
    const QString stepText = importStepText();
    qint64 done = 0;
    for (const ScanLine& line : upload.lines) {
        if (progress) progress->step(stepText, done, total);
        ++done;
        switch (line.kind) {
        case ScanKind::Asset:
            current = line.code;
            undo.clear();
            keep(writer.append(line, {}, current, {}));
            break;
        case ScanKind::Situation:
            // Without a current asset the situation has nothing to place: the record keeps neither.
            keep(writer.append(line, {}, current, trimBlanks(current).isEmpty() ? QString() : line.code));
            break;
        case ScanKind::Event:
            keep(writer.append(line, line.code, current, {}));  // no asset: a remark on the survey
            break;
        case ScanKind::Done:
            current.clear();
            undo.clear();
            break;
        case ScanKind::Cancel:
            for (const qint64 recno : undo) inspections.markDeleted(recno);
            out.cancelled += qint64(undo.size());
            undo.clear();
            current.clear();
            break;
        }
    }
    if (progress) progress->step(stepText, done, total);
    const QString memo =
        stampOf(now) + QString::fromLatin1(Globals::crlf) + upload.text + survey->text(kScanData);
    surveys.replaceFields(survey->recno, {{kScanData, memo}});
    t.commit();
    return out;
}

// ---- the operation --------------------------------------------------------------------------------

void importScans(FormContext& ctx, const QString& survey, QWidget* parent) {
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
    QFile file(uploadPath);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts.problem(QStringLiteral("The Download File could not be read (") + file.errorString() +
                        QLatin1Char(')') + kNothingImported);
        return;
    }
    const Upload upload = readUpload(file.read(kMaxUploadBytes + 1));
    if (!upload.problem.isEmpty()) {
        prompts.problem(upload.problem);
        return;
    }

    if (!noteUnsentWork(ctx, surveyCode)) return;
    ImportOutcome outcome;
    try {
        ProgressSteps steps(prompts);
        outcome = importUpload(ctx.store, surveyCode, upload, now(), &steps);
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
