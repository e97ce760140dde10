/*
 * Each call works straight on the files under the state folder and keeps nothing in memory but the
 * folder's path, so separate ExchangeState objects beside one store see the same state. On a
 * technician's workstation the state is one text list, read whole, changed and written back whole.
 * In the office it is a folder per survey code holding small package tables, filled by keepSent
 * and keepReceived and read back by the query methods. Methods that write text or tables return an
 * empty string for success and a message otherwise, while the queries answer "nothing kept" when a
 * file is absent.
 */
#include "surveys/ExchangeState.h"

#include "database/TableNames.h"
#include "platform/DbfTable.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "shell/ErrorHandlers.h"
#include "shell/FileProcs.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");
const QString kUnsentFile = QStringLiteral("UNSENT.TXT");
const QString kReceivedFile = QStringLiteral("RECEIVED.TXT");

QString dbf(const QString& member) { return member + QStringLiteral(".DBF"); }

// A folder of the state, made when missing; a link at its name is replaced by a folder.
bool madeFolder(const QString& folder) {
    // The folder strings here end with a slash, which cleanPath drops so that the link checks look
    // at the entry itself and not at what it points to.
    const QString path = QDir::cleanPath(folder);
    if (!removeLink(path)) return false;
    // mkpath also succeeds when the folder is already there, so the result is looked at again: it
    // must be a real folder and no link.
    return QDir().mkpath(path) && QFileInfo(path).isDir() && !QFileInfo(path).isSymLink();
}

// Opens a package table's writer at `path`, a link at its names replaced first.
DbfResult openWriter(DbfWriter& w, const QString& path, const TableLayout& layout) {
    // A table with memo fields has a second file beside the .DBF, so both names are cleared before
    // the writer opens.
    if (!removeLink(path) || !removeLink(dbfMemoPath(path)))
        return DbfResult::failure(QStringLiteral("%1: a link stands there and cannot be removed.").arg(path));
    return w.open(path, layout);
}

}  // namespace

// The path ends with a slash because the methods append file and folder names to it directly.
ExchangeState::ExchangeState(const TableStore& store)
    : folder_(QFileInfo(store.path()).absolutePath() + QStringLiteral("/EXCHANGE/")) {}

namespace {

// A survey code as a folder name: letters and digits as they are, anything else "_".
QString folderName(const QString& code) {
    QString out = code.trimmed();
    // isLetterOrNumber accepts letters of every script, hence the extra test for ASCII. "AB/1"
    // becomes "AB_1", so a code can never add a folder level or step out of its parent.
    for (QChar& c : out)
        if (!(c.isLetterOrNumber() && c.unicode() < 128)) c = QLatin1Char('_');
    // A blank code still gets a folder of its own; an empty name would make the path that of SENT
    // or RECEIVED itself.
    return out.isEmpty() ? QStringLiteral("_") : out;
}

}  // namespace

QString ExchangeState::sentFolder(const QString& code) const {
    return folder_ + QStringLiteral("SENT/") + folderName(code) + QLatin1Char('/');
}

QString ExchangeState::receivedFolder(const QString& code) const {
    return folder_ + QStringLiteral("RECEIVED/") + folderName(code) + QLatin1Char('/');
}

// ---- technician's workstation ------------------------------------------------------------------

QStringList ExchangeState::unsentSurveys() const {
    QFile f(folder_ + kUnsentFile);
    QStringList out;
    // Before the first markUnsent there is no list file, and that reads as no unsent surveys.
    if (!f.open(QIODevice::ReadOnly)) return out;
    // A code a line; anything else (a damaged line) is passed over.
    for (const QByteArray& line : f.read(qint64(1) << 20).split('\n')) {
        // Splitting at LF leaves the CR that writeUnsent puts before it; trimmed removes it. The
        // read stops at 1 MiB, however long the file is.
        const QString code = QString::fromLatin1(line).trimmed();
        if (!code.isEmpty() && code.size() <= 8 && !out.contains(code)) out << code;
    }
    return out;
}

bool ExchangeState::holdsUnsentWork(const QString& code) const {
    return unsentSurveys().contains(code.trimmed());
}

QString ExchangeState::writeUnsent(const QStringList& codes) {
    // The folder may not exist yet on the first write, so it is made here and not in the
    // constructor.
    if (!madeFolder(folder_))
        return QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder_));
    QByteArray bytes;
    for (const QString& c : codes) bytes += c.toLatin1() + "\r\n";
    // writeWholeFile reports failure by throwing; it is turned into returned text so that callers
    // have a single way to learn of it.
    try {
        writeWholeFile(folder_ + kUnsentFile, bytes, QStringLiteral("Unable to write"),
                       QStringLiteral("STRTOFILE"), LinkAtTarget::Replace);
    } catch (const RunTimeError& e) {
        return e.message();
    }
    return {};
}

QString ExchangeState::markUnsent(const QString& code) {
    // The whole list is read, extended and rewritten. A code already listed returns before any
    // write, so marking twice costs nothing and leaves no duplicate.
    QStringList codes = unsentSurveys();
    if (codes.contains(code.trimmed())) return {};
    codes << code.trimmed();
    const QString why = writeUnsent(codes);
    if (why.isEmpty()) return {};
    return QStringLiteral(
               "This workstation cannot note that survey %1 holds work not yet sent to the office (%2), "
               "so the work has not been started.")
        .arg(code.trimmed(), why);
}

bool ExchangeState::clearUnsent(const QString& code) {
    QStringList codes = unsentSurveys();
    // removeAll gives the number removed. Zero means the code was not listed, which already is the
    // wanted state, so nothing is written and the call succeeds.
    if (!codes.removeAll(code.trimmed())) return true;
    return writeUnsent(codes).isEmpty();
}

// ---- office ------------------------------------------------------------------------------------

QString ExchangeState::keepSent(const QString& stagingFolder) {
    // Works in two passes: all survey records are read first and a writer is opened for each
    // survey, then one pass over the inspections hands each record to its survey's writer.
    const QString survName = tables::kSurveysMember.name;
    const QString inspName = tables::kInspectionsMember.name;
    DbfReader surveys;
    if (DbfResult r = surveys.open(stagingFolder + dbf(survName)); !r) return r.error;
    const int codeField = surveys.layout().fieldIndex(kCode);
    if (codeField < 0) return QStringLiteral("%1 has no CODE field.").arg(survName);
    std::vector<Record> records;
    Record rec;
    while (surveys.next(rec)) records.push_back(rec);
    // next returns false at the end of the table and on a damaged record alike; status tells them
    // apart. No folder has been touched yet at this point.
    if (!surveys.status()) return surveys.status().error;

    DbfReader insp;
    if (DbfResult r = insp.open(stagingFolder + dbf(inspName)); !r) return r.error;
    const int surveyField = insp.layout().fieldIndex(QStringLiteral("SURVEY"));
    if (surveyField < 0) return QStringLiteral("%1 has no SURVEY field.").arg(inspName);

    std::map<QString, std::unique_ptr<DbfWriter>> inspections;  // survey code -> its writer
    for (const Record& s : records) {
        const QString code = s[size_t(codeField)].toString();
        const QString folder = sentFolder(code);
        if (!madeFolder(folder))
            return QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder));
        // Every version of the survey sent is kept (the latest kSentVersions): a technician's
        // package may come from any of them.
        std::vector<Record> versions = sentSurveys(code);
        // Versions with another number of fields cannot share a table with the new record, so they
        // are dropped. An empty list also stands for a kept table that could not be read; the
        // history then starts again from this record.
        if (!versions.empty() && versions.front().size() != s.size()) versions.clear();
        // Only the newest version is compared. With A, B kept, sending B again adds nothing, while
        // sending A again gives A, B, A.
        if (versions.empty() || versions.back() != s) versions.push_back(s);
        // The oldest go first: with 50 kept and one added, 51 - 50 = 1 version is erased from the
        // front.
        if (versions.size() > kSentVersions)
            versions.erase(versions.begin(), versions.end() - std::ptrdiff_t(kSentVersions));
        DbfWriter one;
        DbfResult r = openWriter(one, folder + dbf(survName), surveys.layout());
        // After a failed add, r stays false, so the remaining versions and finish are skipped and
        // its error is returned below.
        for (const Record& v : versions)
            if (r) r = one.add(v);
        if (r) r = one.finish();
        if (!r) return r.error;
        auto w = std::make_unique<DbfWriter>();
        // The writer is opened even for a survey without inspections, so that an empty table
        // replaces the inspections of an earlier package.
        if (DbfResult o = openWriter(*w, folder + dbf(inspName), insp.layout()); !o) return o.error;
        inspections[code] = std::move(w);
    }
    while (insp.next(rec)) {
        const auto w = inspections.find(rec[size_t(surveyField)].toString());
        // An inspection whose survey is not in EXPTSURV has no writer and is passed over.
        if (w == inspections.end()) continue;
        if (DbfResult r = w->second->add(rec); !r) return r.error;
    }
    if (!insp.status()) return insp.status().error;
    for (auto& [code, w] : inspections)
        if (DbfResult r = w->finish(); !r) return r.error;
    return {};
}

std::vector<Record> ExchangeState::sentSurveys(const QString& code) const {
    std::vector<Record> out;
    const QString path = sentFolder(code) + dbf(tables::kSurveysMember.name);
    if (!QFileInfo::exists(path)) return out;
    DbfReader r;
    if (!r.open(path)) return out;
    const int codeField = r.layout().fieldIndex(kCode);
    Record rec;
    // The code is compared untrimmed, although the folder name is built from the trimmed one, so
    // callers must give it exactly as the CODE field holds it.
    while (codeField >= 0 && out.size() < kSentVersions && r.next(rec))
        if (rec[size_t(codeField)].toString() == code) out.push_back(rec);
    if (!r.status()) out.clear();  // a damaged record: none is trusted
    return out;
}

bool ExchangeState::wasSent(const QString& code) const {
    // Only the file's presence counts: a damaged table, for which sentSurveys returns nothing,
    // still shows that the survey was sent.
    return QFileInfo::exists(sentFolder(code) + dbf(tables::kSurveysMember.name));
}

QString ExchangeState::keepReceived(const TableStore& store, const QString& code, const QDateTime& when) {
    const QString folder = receivedFolder(code);
    if (!madeFolder(folder))
        return QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder));
    const Table insp = store.table(tables::kInspections.name);
    // The stored table's layout is reused under the package member's name and without its tags, so
    // the fields keep their positions.
    TableLayout layout = insp.layout();
    layout.name = tables::kInspectionsMember.name;
    layout.tags.clear();
    DbfWriter w;
    DbfResult r = openWriter(w, receivedInspections(code), layout);
    if (r) {
        ScanOptions o;
        o.tag = tables::kInspections.bySurvey;
        o.from = insp.makeKey(o.tag, {code});
        // The scan starts at the survey's first key and ends at the first record of another
        // survey. Returning false after a failed add ends it early, with the error left in r.
        o.whilePrefix = true;
        insp.scanStored(o, [&](const StoredRecord& rec) {
            r = w.add(rec);
            return bool(r);
        });
    }
    if (r) r = w.finish();
    if (!r) return r.error;
    // The moment is written last, after the table is finished, so a failed table never gets a new
    // time of receipt.
    try {
        writeWholeFile(folder + kReceivedFile, when.toString(Qt::ISODate).toLatin1(),
                       QStringLiteral("Unable to write"), QStringLiteral("STRTOFILE"), LinkAtTarget::Replace);
    } catch (const RunTimeError& e) {
        return e.message();
    }
    return {};
}

std::optional<QDateTime> ExchangeState::receivedAt(const QString& code) const {
    QFile f(receivedFolder(code) + kReceivedFile);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(f.read(64)).trimmed(), Qt::ISODate);
    // Text that is not a full ISO date and time counts as no receive at all.
    if (!when.isValid()) return std::nullopt;
    return when;
}

QString ExchangeState::receivedInspections(const QString& code) const {
    return receivedFolder(code) + dbf(tables::kInspectionsMember.name);
}

bool noteUnsentWork(FormContext& ctx, const QString& code) {
    // Only a technician's workstation keeps the unsent list, so in office mode the work may go on
    // at once.
    if (ctx.globals.hqMode) return true;
    const QString why = ExchangeState(ctx.store).markUnsent(code);
    if (why.isEmpty()) return true;
    ctx.prompts.problem(why);
    return false;
}

}  // namespace tarven
