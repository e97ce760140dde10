#include "surveys/PackageReader.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "platform/TableStore.h"
#include "platform/ZipArchive.h"
#include "shell/ErrorHandlers.h"
#include "shell/FieldText.h"
#include "shell/FileProcs.h"
#include "shell/Globals.h"
#include "surveys/ExchangeState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <set>
#include <utility>

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");

QString crlf() { return QString::fromLatin1(Globals::crlf); }

QString typeName(FieldType t) {
    switch (t) {
    case FieldType::Character: return QStringLiteral("character");
    case FieldType::Date: return QStringLiteral("date");
    case FieldType::Logical: return QStringLiteral("logical");
    case FieldType::Memo: return QStringLiteral("memo");
    case FieldType::Picture: return QStringLiteral("picture");
    }
    return {};
}

// Sets the current folder back to the data folder when it goes (after every zip step).
class DataFolderAgain {
public:
    explicit DataFolderAgain(const Globals& g) : g_(g) {}
    ~DataFolderAgain() {
        if (!g_.dataLocation.isEmpty()) QDir::setCurrent(g_.dataLocation);
    }
    DataFolderAgain(const DataFolderAgain&) = delete;
    DataFolderAgain& operator=(const DataFolderAgain&) = delete;

private:
    const Globals& g_;
};

// The record numbers of the records of a scan, collected before any of them is written.
std::vector<qint64> recnos(const Table& table, const ScanOptions& o) {
    std::vector<qint64> out;
    table.scan(o, [&](const Row& r) {
        out.push_back(r.recno);
        return true;
    });
    return out;
}

ScanOptions keyScan(const Table& table, const QString& tag, const QString& code) {
    ScanOptions o;
    o.tag = tag;
    o.from = table.makeKey(tag, {code});
    o.whilePrefix = true;
    return o;
}

// A free slot: the first record marked deleted with a blank key on `tag`.
std::optional<Row> freeSlot(const Table& table, const QString& tag) {
    return table.seek(tag, table.makeKey(tag, {QString()}), Visibility::DeletedOnly);
}

// Puts records into the free slots of a tag (records marked deleted with a blank key), first to
// last on the tag, and appends them when none is left. Filling a slot never frees one, so once
// the tag has none left every further record is appended without looking again.
class SlotFiller {
public:
    SlotFiller(Table& table, QString tag) : table_(table), tag_(std::move(tag)) {}
    void put(const Record& values) {
        if (!fillSlot(values)) table_.append(values);
    }
    void put(const StoredRecord& values) {
        if (exhausted_ || !fillSlot(values.values())) table_.append(values);
    }

private:
    bool fillSlot(const Record& values) {
        if (!exhausted_) {
            if (const std::optional<Row> slot = freeSlot(table_, tag_)) {
                table_.recall(slot->recno);
                table_.replace(slot->recno, values);
                return true;
            }
            exhausted_ = true;
        }
        return false;
    }

    Table& table_;
    QString tag_;
    bool exhausted_ = false;
};

// Text that came back through a package: a package table holds Windows-1252 only, so a
// character the code page lacks travels as "?". A received text that is exactly the stored
// text's travelling form is the stored text come back, and never replaces it.
bool cameBackMarked(const QVariant& stored, const QVariant& received) {
    if (stored.typeId() != QMetaType::QString || received.typeId() != QMetaType::QString) return false;
    const QString s = stored.toString();
    const QString r = received.toString();
    return s != r && !fitsCp1252(s) && encodeCp1252(s) == encodeCp1252(r);
}

// The received record with every text that came back marked taken from the stored record.
Record keepingStoredText(const Record& stored, const Record& received) {
    Record out = received;
    for (size_t i = 0; i < out.size() && i < stored.size(); ++i)
        if (cameBackMarked(stored[i], out[i])) out[i] = stored[i];
    return out;
}

// A record as it travels: every value in its package form, so that a stored record and the same
// record come back through a package have one key.
QByteArray travellingKey(const Record& values) {
    QByteArray key;
    for (const QVariant& v : values) {
        QByteArray part;
        switch (v.typeId()) {
        case QMetaType::QDate: part = v.toDate().toString(Qt::ISODate).toLatin1(); break;
        case QMetaType::Bool: part = v.toBool() ? "T" : "F"; break;
        case QMetaType::QByteArray: part = v.toByteArray(); break;
        default: part = encodeCp1252(v.toString()); break;
        }
        key += QByteArray::number(part.size()) + ':' + part;
    }
    return key;
}

// A bag of records by the hash of their travelling form: add() them, seal(), then take() one
// of a kind at a time. Eight bytes and a little more a record, whatever the records hold, and a
// take costs a search however many records share a form.
class HashBag {
public:
    void add(const QByteArray& key) { hashes_.push_back(qHash(key, size_t(0))); }
    void seal() {
        std::sort(hashes_.begin(), hashes_.end());
        taken_.assign(hashes_.size(), 0);
    }
    // Takes one record of that travelling form; false when none is left.
    bool take(const QByteArray& key) {
        const size_t h = qHash(key, size_t(0));
        const auto first = std::lower_bound(hashes_.begin(), hashes_.end(), h);
        if (first == hashes_.end() || *first != h) return false;
        const auto last = std::upper_bound(first, hashes_.end(), h);
        size_t& taken = taken_[size_t(first - hashes_.begin())];  // counted at the run's start
        if (taken >= size_t(last - first)) return false;
        ++taken;
        return true;
    }

private:
    std::vector<size_t> hashes_;
    std::vector<size_t> taken_;
};

bool holdsUntravelledText(const Record& values) {
    for (const QVariant& v : values)
        if (v.typeId() == QMetaType::QString && !fitsCp1252(v.toString())) return true;
    return false;
}

}  // namespace

std::optional<QString> surveyCodeOfPackage(const QString& fileName) {
    const QString code = fileName.mid(6, 8);
    if (code.size() != 8) return std::nullopt;
    for (const QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return code;
}

const QStringList& listingEntries(PackageKind kind) {
    static const QStringList office = {tables::kSurveysMember.dbf,   tables::kSurveysMember.fpt,
                                       tables::kContractsMember.dbf, tables::kContractsMember.fpt,
                                       tables::kCustomersMember.dbf, tables::kCustomersMember.fpt,
                                       tables::kSitesMember.dbf,     tables::kSitesMember.fpt};
    static const QStringList technician = {tables::kSurveysMember.dbf, tables::kSurveysMember.fpt,
                                           tables::kInspectionsMember.dbf, tables::kInspectionsMember.fpt};
    return kind == PackageKind::Office ? office : technician;
}

std::vector<FieldDef> candidateExtraFields() {
    return {{"CONTNAME", FieldType::Character, 30},
            {"CUSTDESC", FieldType::Character, 30},
            {"LOCDESC", FieldType::Character, 30},
            {"LOCADDR", FieldType::Memo, 0},
            {"LOCCONT", FieldType::Character, 30}};
}

QString layoutDifference(const TableLayout& stored, const TableLayout& expected) {
    if (stored.fields.size() != expected.fields.size())
        return QStringLiteral("it has %1 fields where this database has %2")
            .arg(stored.fields.size())
            .arg(expected.fields.size());
    for (size_t i = 0; i < stored.fields.size(); ++i) {
        const FieldDef& s = stored.fields[i];
        const FieldDef& e = expected.fields[i];
        const int n = int(i) + 1;
        if (s.name.compare(e.name, Qt::CaseInsensitive) != 0)
            return QStringLiteral("field %1 is %2 where this database has %3").arg(n).arg(s.name, e.name);
        if (s.type != e.type)
            return QStringLiteral("field %1 (%2) is a %3 field where this database has a %4 field")
                .arg(n)
                .arg(e.name, typeName(s.type), typeName(e.type));
        if (e.type == FieldType::Character && s.width != e.width)
            return QStringLiteral("field %1 (%2) is %3 characters wide where this database has %4")
                .arg(n)
                .arg(e.name)
                .arg(s.width)
                .arg(e.width);
    }
    return {};
}

PackageReader::PackageReader(TableStore& store, const Globals& globals, PackageKind kind)
    : store_(store), g_(globals), kind_(kind) {}

QString PackageReader::importPath(const QString& fileName) const { return g_.newSurveyDir + fileName; }
QString PackageReader::readingCopyPath() const { return g_.tempDir + QLatin1String(kReadingCopyName); }
QString PackageReader::memberPath(const QString& entry) const { return g_.tempDir + entry; }

QStringList PackageReader::packageFiles() const {
    QDir dir(g_.newSurveyDir);
    dir.setNameFilters({packagePrefix(kind_) + QStringLiteral("*.ZIP")});
    dir.setFilter(QDir::Files);  // ordinary files; name filters ignore letter case
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

namespace {

// The text of the progress window while a member is merged.
QString receivingText(const QString& member) {
    static const std::map<QString, QString> texts = {
        {tables::kSurveysMember.name, "Receiving Surveys"},
        {tables::kInspectionsMember.name, "Receiving Inspections"},
        {tables::kContractsMember.name, "Receiving Contracts"},
        {tables::kSitesMember.name, "Receiving Sites"},
        {tables::kCustomersMember.name, "Receiving Customers"},
        {tables::kOrganisationMember.name, "Receiving Organisation Details"},
        {tables::kAssetsMember.name, "Receiving Assets"},
        {tables::kEventKindsMember.name, "Receiving Event Kinds"},
        {tables::kManufacturersMember.name, "Receiving Manufacturers"},
        {tables::kSuppliersMember.name, "Receiving Suppliers"},
        {tables::kAssetTypesMember.name, "Receiving Asset Types"},
        {tables::kTechniciansMember.name, "Receiving Technicians"},
    };
    const auto it = texts.find(member);
    return it == texts.end() ? QStringLiteral("Receiving ") + member : it->second;
}

// The bytes of text and pictures a record holds.
qint64 bytesOf(const Record& r) {
    qint64 n = 0;
    for (const QVariant& v : r)
        n += v.typeId() == QMetaType::QByteArray ? v.toByteArray().size() : v.toString().size() * 2;
    return n;
}

constexpr qint64 kMegabyte = 1024 * 1024;

// A package's content failed to read while it was merged (the merge is rolled back).
struct ContentError {
    QString message;
};

// A package refused for what the merge found in it (the merge is rolled back).
struct ContentRefused {
    QString message;
};

// How much of an entry is read to judge what it is: a table file's fixed header.
constexpr qint64 kTableHeadBytes = 32;

quint32 le16(const QByteArray& b, int at) { return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8; }
quint32 le32(const QByteArray& b, int at) { return le16(b, at) | le16(b, at + 2) << 16; }

// A size for a message: bytes, kilobytes or megabytes.
QString sizeText(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < kMegabyte) return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / kMegabyte, 0, 'f', 1);
}

// Why the entry `entry` (upper case, ".DBF" or ".FPT") is not the table file or memo file its
// name says, judged from its first bytes and stated size; "" when it can be one.
QString notATableFile(const QString& entry, const QByteArray& head, qint64 size) {
    const bool memo = entry.endsWith(QLatin1String(".FPT"));
    const QString what = memo ? QStringLiteral("memo file") : QStringLiteral("table file");
    const auto refusal = [&](const QString& why) {
        return QStringLiteral("Its entry %1 is not a %2: %3.").arg(entry, what, why);
    };
    if (head.startsWith("PK")) return refusal(QStringLiteral("it is a zip archive"));
    if (memo) {
        if (size < 512 || head.size() < 8)
            return refusal(QStringLiteral("it is %1, shorter than a memo file's header").arg(sizeText(size)));
        if (((quint8(head[6]) << 8) | quint8(head[7])) == 0)
            return refusal(QStringLiteral("its header gives no memo block size"));
        return {};
    }
    if (size < 33 || head.size() < 12)
        return refusal(QStringLiteral("it is %1, shorter than a table file's header").arg(sizeText(size)));
    // The first byte of a table file of the xBase kind: its version, with or without memo file.
    static const QByteArray versions("\x02\x03\x30\x31\x32\x43\x63\x83\x8b\xcb\xe5\xf5\xfb", 13);
    if (!versions.contains(head[0])) return refusal(QStringLiteral("its first byte is no table file's"));
    const qint64 headerLength = le16(head, 8);
    if (headerLength < 33 || headerLength > size || le16(head, 10) == 0)
        return refusal(QStringLiteral("its header does not fit the file"));
    return {};
}

// The records a table file of `size` bytes whose header begins `head` can hold: the count its
// header states, at most as many as its size has room for.
qint64 statedRecords(const QByteArray& head, qint64 size) {
    const qint64 headerLength = le16(head, 8), recordLength = le16(head, 10);
    if (recordLength == 0 || size < headerLength) return 0;
    return std::min<qint64>(le32(head, 4), (size - headerLength) / recordLength);
}

PackageProblem unreadable(const QString& text) { return {PackageProblem::Kind::Unreadable, text}; }
PackageProblem refused(const QString& text) { return {PackageProblem::Kind::Refused, text}; }

}  // namespace

const std::map<QString, int>& PackageReader::heldMembers(PackageKind kind) {
    // The members that hold one or two records whatever the database: a package's surveys
    // (the packaged one and the earlier one at its site) and their contract, customer and site.
    static const std::map<QString, int> office = {{tables::kSurveysMember.name, 2},
                                                  {tables::kContractsMember.name, 2},
                                                  {tables::kCustomersMember.name, 2},
                                                  {tables::kSitesMember.name, 1}};
    // A technician's package holds one survey; a second one is read so as to be named when the
    // package is refused.
    static const std::map<QString, int> technician = {{tables::kSurveysMember.name, 2}};
    return kind == PackageKind::Office ? office : technician;
}

qint64 PackageReader::entryBound(const QString& entry, qint64 tableRecords) const {
    const QString member = entry.section(QLatin1Char('.'), 0, 0);
    const bool memo = entry.endsWith(QLatin1String(".FPT"));
    QString table;
    for (const PackageMember& m : packageMembers(PackageKind::Office))
        if (m.member == member) table = m.table;
    if (table.isEmpty()) return kDbfMaxFileBytes;
    const auto held = heldMembers(kind_).find(member);
    if (held == heldMembers(kind_).end() && !memo) return kDbfMaxFileBytes;
    // A table of a few records: its size follows from this database's layout of it. A memo
    // file holds at most a memo of the longest length for each memo field of each record its
    // table file states.
    const TableLayout layout = store_.table(table).layout();
    qint64 recordLength = 1;
    int memos = 0;
    for (const FieldDef& f : layout.fields) {
        switch (f.type) {
        case FieldType::Character: recordLength += f.width; break;
        case FieldType::Date: recordLength += 8; break;
        case FieldType::Logical: recordLength += 1; break;
        case FieldType::Memo:
        case FieldType::Picture:
            recordLength += 10;
            ++memos;
            break;
        }
    }
    const qint64 records =
        held == heldMembers(kind_).end() ? tableRecords : std::min<qint64>(held->second, tableRecords);
    if (memo) return 512 + records * memos * (kDbfMaxMemoBytes + 8 + 65536);  // blocks up to 64 KB
    return 32 + 32 * qint64(layout.fields.size()) + 1 + 263 + records * recordLength + 1;  // 263: a backlink
}

void PackageReader::clearExtracted() {
    opened_.clear();
    for (const QString& f : std::as_const(extracted_)) QFile::remove(f);
    extracted_.clear();
    extractedFrom_.reset();
    QFile::remove(readingCopyPath());
}

void PackageReader::clearTemporaryFiles() {
    clearExtracted();
    const QDir temp(g_.tempDir);
    if (g_.tempDir.isEmpty() || !temp.exists()) return;
    const QStringList& members = packageEntries(PackageKind::Office);
    for (const QString& f : temp.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (members.contains(f.toUpper()) ||
            f.compare(QLatin1String(kReadingCopyName), Qt::CaseInsensitive) == 0)
            QFile::remove(temp.filePath(f));
}

PackageReader::Failure PackageReader::extract(const QString& fileName, const QStringList& entries) {
    opened_.clear();
    // The package the listing read last is read again from its reading copy, and what it
    // extracted stays, when the import file is still the one copied.
    const QFileInfo source(importPath(fileName));
    const bool again =
        extractedFrom_ && extractedFrom_->fileName == fileName && extractedFrom_->size == source.size() &&
        extractedFrom_->modified == source.lastModified() && QFileInfo::exists(readingCopyPath()) &&
        std::all_of(extracted_.cbegin(), extracted_.cend(),
                    [](const QString& f) { return QFileInfo::exists(f); });
    if (!again) extracted_.clear();
    extractedFrom_.reset();
    // Nothing of an earlier package may be read: the member files are erased first, whatever
    // the letter case of their names.
    const QDir temp(g_.tempDir);
    for (const QString& f : temp.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entries.contains(f.toUpper()) && !extracted_.contains(memberPath(f)))
            QFile::remove(temp.filePath(f));
    for (const QString& e : entries) {
        if (!extracted_.contains(memberPath(e)) && QFileInfo::exists(memberPath(e))) {
            clearExtracted();
            return QStringLiteral("The file %1 left by an earlier package cannot be erased.")
                .arg(memberPath(e));
        }
    }

    // A file beyond the bounds of any package is not even copied.
    const qint64 size = source.size();
    if (size > ZipLimits{}.maxArchiveBytes) {
        clearExtracted();
        return QStringLiteral("It is %1 bytes long, more than a survey package can be.").arg(size);
    }
    if (!again) {
        try {
            copyFile(importPath(fileName), readingCopyPath(), LinkAtTarget::Replace);
        } catch (const RunTimeError& e) {
            QFile::remove(readingCopyPath());
            return e.message();
        }
    }

    const Failure failure = [&]() -> Failure {
        DataFolderAgain again(g_);
        ZipLimits limits;
        limits.maxEntryBytes = kDbfMaxFileBytes;
        limits.maxTotalBytes = qint64(packageEntries(PackageKind::Office).size()) * kDbfMaxFileBytes;
        ZipReader zip(limits);
        if (!zip.open(readingCopyPath())) {
            return QStringLiteral("It is not a readable zip archive: %1").arg(zip.error());
        }
        const int n = zip.count();
        std::map<QString, int> wanted;  // upper-case member file name -> entry
        for (int i = 0; i < n; ++i) {
            const QString name = zip.name(i);
            if (!isBareEntryName(name)) {
                return QStringLiteral("It holds the entry \"%1\", whose name is not a bare file name.")
                    .arg(name);
            }
            const QString upper = name.toUpper();
            if (!entries.contains(upper)) continue;
            if (wanted.count(upper)) {
                return QStringLiteral("It holds the entry %1 twice.").arg(upper);
            }
            wanted[upper] = i;
        }
        // Every entry to extract must be the kind of file its name says, and is held to what a
        // package can hold, before anything is written: a memo file to what the records its
        // table file states can hold.
        std::map<QString, qint64> records;  // member -> the records its table file can hold
        for (const auto& [upper, i] : wanted) {
            const QByteArray head = zip.head(i, kTableHeadBytes);
            if (const QString why = notATableFile(upper, head, zip.size(i)); !why.isEmpty()) return why;
            if (upper.endsWith(QLatin1String(".DBF")))
                records[upper.section(QLatin1Char('.'), 0, 0)] = statedRecords(head, zip.size(i));
        }
        qint64 total = 0;
        for (const auto& [upper, i] : wanted) {
            const QString member = upper.section(QLatin1Char('.'), 0, 0);
            if (upper.endsWith(QLatin1String(".FPT")) && !records.count(member))
                return QStringLiteral("It lacks the member %1.DBF.").arg(member);
            const qint64 stated = zip.size(i);
            const auto r = records.find(member);
            const qint64 bound = entryBound(upper, r == records.end() ? 0 : r->second);
            if (stated < 0 || stated > bound) {
                return QStringLiteral(
                           "Its entry %1 would unpack to %2, more than a survey package's %1 "
                           "can hold (%3).")
                    .arg(upper, sizeText(stated), sizeText(bound));
            }
            total += stated;
        }
        const QStorageInfo disk(g_.tempDir);
        if (disk.isValid() && disk.bytesAvailable() >= 0 && total > disk.bytesAvailable()) {
            return QStringLiteral(
                       "It would unpack to %1, but the disk of the temporary folder %2 has "
                       "only %3 free.")
                .arg(sizeText(total), g_.tempDir, sizeText(disk.bytesAvailable()));
        }
        for (const auto& [upper, i] : wanted) {
            if (extracted_.contains(memberPath(upper))) continue;  // extracted by the listing
            QString written;
            if (!zip.extract(i, g_.tempDir, &written)) {
                return zip.error();
            }
            extracted_ << written;
            const QString target = memberPath(upper);
            if (QFileInfo(written).fileName() != upper) {
                QFile::remove(target);
                if (!QFile::rename(written, target)) {
                    return QStringLiteral("The entry %1 cannot be extracted as %2.").arg(zip.name(i), target);
                }
                extracted_.last() = target;
            }
        }
        return std::nullopt;
    }();
    if (failure) clearExtracted();
    else extractedFrom_ = Source{fileName, source.size(), source.lastModified()};
    return failure;
}

PackageReader::Failure PackageReader::openMember(const QString& member, DbfReader& into) {
    QString table;
    for (const PackageMember& m : packageMembers(PackageKind::Office))
        if (m.member == member) table = m.table;
    const QString path = memberPath(member + QStringLiteral(".DBF"));
    if (!QFileInfo::exists(path)) {
        return QStringLiteral("It lacks the member %1.DBF.").arg(member);
    }
    if (const DbfResult r = into.open(path); !r) {
        return r.error;
    }
    const QString diff = layoutDifference(into.layout(), store_.table(table).layout());
    if (!diff.isEmpty()) {
        return QStringLiteral(
                   "Its table %1 does not have the fields of this database's %2 (%3): the "
                   "package comes from a database of another structure version, or it "
                   "is damaged.")
            .arg(member, table, diff);
    }
    return std::nullopt;
}

std::unique_ptr<DbfReader> PackageReader::takeOpened(const QString& member) {
    if (const auto it = opened_.find(member); it != opened_.end()) {
        std::unique_ptr<DbfReader> r = std::move(it->second);
        opened_.erase(it);
        return r;
    }
    auto r = std::make_unique<DbfReader>();
    if (Failure f = openMember(member, *r)) throw ContentError{*f};
    return r;
}

PackageReader::Failure PackageReader::readHeld(const QString& member, std::vector<Record>& into,
                                               TableLayout* layout) {
    DbfReader r;
    if (Failure f = openMember(member, r)) return f;
    return readHeld(r, member, into, layout);
}

PackageReader::Failure PackageReader::readHeld(DbfReader& r, const QString& member, std::vector<Record>& into,
                                               TableLayout* layout) {
    into.clear();
    if (layout) *layout = r.layout();
    const auto held = heldMembers(kind_).find(member);
    const qint64 most = held == heldMembers(kind_).end() ? 1 : held->second;
    Record rec;
    while (r.next(rec)) {
        heldBytes_ += bytesOf(rec);
        if (qint64(into.size()) >= most || heldBytes_ > kReadingBudgetBytes) {
            return QStringLiteral("Its table %1 holds more than a survey package's %1 can hold.").arg(member);
        }
        into.push_back(std::move(rec));
    }
    if (!r.status()) {
        return r.status().error;
    }
    return std::nullopt;
}

PackageReader::Listing PackageReader::listPackage(const QString& fileName) {
    Listing l;
    l.fileName = fileName;
    heldBytes_ = 0;
    const std::optional<QString> code = surveyCodeOfPackage(fileName);
    if (!code) {
        l.problem = QStringLiteral(
            "Its name does not carry a survey code: characters 7 to 14 of a "
            "package's name must be the 8-digit code of its survey.");
        return l;
    }
    l.code = *code;

    const Table surveys = store_.table(tables::kSurveys.name);
    if (kind_ == PackageKind::Office &&
        surveys.seek(tables::kSurveys.byCode, surveys.makeKey(tables::kSurveys.byCode, {l.code}))) {
        l.what = Listing::What::AlreadyPresent;
        return l;
    }

    const auto unreadable = [&](const QString& problem) {
        l.problem = problem;
        clearExtracted();
        return l;
    };
    TableLayout survLayout;
    std::vector<Record> surv;
    if (Failure f = extract(fileName, listingEntries(kind_))) return unreadable(*f);
    if (Failure f = readHeld(tables::kSurveysMember.name, surv, &survLayout)) return unreadable(*f);
    const Record* rec = findHeld(survLayout, surv, kCode, l.code);
    if (!rec) return unreadable(QStringLiteral("Its EXPTSURV holds no survey %1.").arg(l.code));
    const auto field = [&](const TableLayout& t, const Record& r, const QString& f) {
        const int i = t.fieldIndex(f);
        return i < 0 ? QString() : r[size_t(i)].toString();
    };
    const QString contract = field(survLayout, *rec, QStringLiteral("CONTRACT"));
    const QString site = field(survLayout, *rec, QStringLiteral("LOCATION"));
    QString contName, custDesc, locDesc, locAddr, locCont;
    if (kind_ == PackageKind::Office) {
        TableLayout contL, custL, locL;
        std::vector<Record> cont, cust, loc;
        for (auto [member, records, layout] : {std::tuple{tables::kContractsMember.name, &cont, &contL},
                                               std::tuple{tables::kCustomersMember.name, &cust, &custL},
                                               std::tuple{tables::kSitesMember.name, &loc, &locL}})
            if (Failure f = readHeld(member, *records, layout)) return unreadable(*f);
        if (const Record* c = findHeld(contL, cont, kCode, contract)) {
            contName = field(contL, *c, QStringLiteral("CONTRACT"));
            if (const Record* u = findHeld(custL, cust, kCode, field(contL, *c, QStringLiteral("CUSTOMER"))))
                custDesc = field(custL, *u, QStringLiteral("DESCRIP"));
        }
        if (const Record* s = findHeld(locL, loc, kCode, site)) {
            locDesc = field(locL, *s, QStringLiteral("DESCRIP"));
            locAddr = field(locL, *s, QStringLiteral("ADDRESS"));
            locCont = field(locL, *s, QStringLiteral("CONTACT"));
        }
    } else {
        contName = getContractByCode(store_, contract);
        custDesc = getCustNameByContract(store_, contract);
        locDesc = getSiteNameByLocation(store_, site);
        locAddr = getSiteAddrByLocation(store_, site);
        const Table sites = store_.table(tables::kSites.name);
        if (!trimBlanks(site).isEmpty())
            if (const auto s =
                    sites.seek(tables::kSites.byCode, sites.makeKey(tables::kSites.byCode, {site})))
                locCont = s->text(QStringLiteral("CONTACT"));
    }
    l.row = *rec;
    for (const QString& v : {contName, custDesc, locDesc, locAddr, locCont}) l.row.push_back(v);
    l.what = Listing::What::Candidate;
    return l;
}

const Record* PackageReader::findHeld(const TableLayout& layout, const std::vector<Record>& records,
                                      const QString& field, const QString& value) {
    const int i = layout.fieldIndex(field);
    if (i < 0) return nullptr;
    for (const Record& r : records)
        if (r[size_t(i)].toString() == value) return &r;
    return nullptr;
}

PackageResult<LoadedPackage> PackageReader::load(const QString& fileName) {
    heldBytes_ = 0;
    const std::optional<QString> code = surveyCodeOfPackage(fileName);
    if (!code)
        return unreadable(
            QStringLiteral("Its name does not carry a survey code: characters 7 to 14 of a "
                           "package's name must be the 8-digit code of its survey."));
    if (Failure f = extract(fileName, packageEntries(kind_))) return unreadable(*f);
    LoadedPackage package;
    package.code = *code;
    const std::optional<PackageProblem> problem = [&]() -> std::optional<PackageProblem> {
        // Every member the merge reads: there, readable, of this database's layout. Each stays
        // open for the merge, which reads it from its first record.
        for (const PackageMember& m : packageMembers(kind_)) {
            if (m.member == tables::kSituationsMember.name) continue;  // carried, not merged
            auto r = std::make_unique<DbfReader>();
            if (Failure f = openMember(m.member, *r)) return unreadable(*f);
            opened_[m.member] = std::move(r);
        }
        if (Failure f = readHeld(*takeOpened(tables::kSurveysMember.name), tables::kSurveysMember.name,
                                 package.surveys, &package.surveysLayout))
            return unreadable(*f);
        if (!findHeld(package.surveysLayout, package.surveys, kCode, *code))
            return unreadable(QStringLiteral("Its EXPTSURV holds no survey %1.").arg(*code));
        return acceptable(package);
    }();
    if (problem) {
        clearExtracted();
        return *problem;
    }
    return package;
}

// A refusal, unless the checks fail to read the package (they say so).
std::optional<PackageProblem> PackageReader::acceptable(const LoadedPackage& package) {
    const QString& code = package.code;
    const std::vector<Record>& received = package.surveys;
    const TableLayout& sl = package.surveysLayout;
    const auto field = [&](const Record& r, const QString& f) { return r[size_t(sl.fieldIndex(f))]; };
    const Table surveys = store_.table(tables::kSurveys.name);
    const QString surv1 = tables::kSurveys.byCode;
    const auto held = [&](const QString& c) { return surveys.seek(surv1, surveys.makeKey(surv1, {c})); };
    const QString shownCode = trimBlanks(code);

    if (kind_ == PackageKind::Office) {
        // A survey holding work not yet packaged for the office is never replaced by the
        // office's copy of it.
        const ExchangeState exchange(store_);
        const QStringList unsent = exchange.unsentSurveys();
        for (const Record& rec : received) {
            const QString c = field(rec, kCode).toString();
            if (!unsent.contains(trimBlanks(c)) || !held(c)) continue;
            const QString n = trimBlanks(c);
            return refused(
                QStringLiteral("Package survey %1 back to the office first (Package Survey For Office), "
                               "then receive a new package from the office: survey %1 holds work this "
                               "workstation has not sent yet (it was re-opened, scans were imported, it "
                               "was closed out or its comments were edited since it was last packaged), "
                               "and this package carries the office's copy of it, which would replace "
                               "that work.")
                    .arg(n));
        }
        // A survey closed out here and not yet sent is never replaced by the office's open copy
        // of it (a package made before the office received the technician's).
        for (const Record& rec : received) {
            const QString c = field(rec, kCode).toString();
            const std::optional<Row> mine = held(c);
            if (!mine || trimBlanks(mine->text(QStringLiteral("STATUS"))).isEmpty() ||
                !trimBlanks(field(rec, QStringLiteral("STATUS")).toString()).isEmpty())
                continue;
            const QString n = trimBlanks(c);
            return refused(
                QStringLiteral("Survey %1 is closed out on this workstation, but this package from the "
                               "office carries it still open: receiving it would replace the closed "
                               "survey and its inspections with the office's open copy.")
                    .arg(n) +
                crlf() + crlf() +
                QStringLiteral("Package survey %1 back to the office first (Package Survey For Office); "
                               "then receive a new package from the office.")
                    .arg(n));
        }
        return std::nullopt;
    }

    // A technician's package carries its own survey and that survey's inspections, nothing else.
    if (received.size() != 1) {
        QStringList codes;
        for (const Record& rec : received) codes << trimBlanks(field(rec, kCode).toString());
        return refused(QStringLiteral("Its EXPTSURV holds %1 surveys (%2), where a package from a technician "
                                      "holds its own survey %3 alone.")
                           .arg(received.size())
                           .arg(codes.join(QStringLiteral(", ")), shownCode));
    }
    // The survey must be one this office issued and still holds.
    const Record& mineRec = received.front();
    const std::optional<Row> mine = held(code);
    if (!mine) {
        const bool deleted = surveys.seek(surv1, surveys.makeKey(surv1, {code}), Visibility::DeletedOnly) ||
                             ExchangeState(store_).wasSent(code);
        if (deleted)
            return refused(QStringLiteral("Survey %1 has been deleted in this office: receiving the package "
                                          "would bring it and its inspections back.")
                               .arg(shownCode));
        return refused(QStringLiteral("This office never issued survey %1: a package from a technician "
                                      "returns a survey the office sent, and is not taken in as a new one.")
                           .arg(shownCode));
    }
    // Its contract, site and technician must be this office's.
    struct Register {
        const char* field;
        QString table;
        QString tag;
        const char* what;
    };
    for (const Register& reg :
         {Register{"CONTRACT", tables::kContracts.name, tables::kContracts.byCode, "contract"},
          Register{"LOCATION", tables::kSites.name, tables::kSites.byCode, "site"},
          Register{"TECHNICIAN", tables::kTechnicians.name, tables::kTechnicians.byCode, "technician"}}) {
        const QString value = field(mineRec, QLatin1String(reg.field)).toString();
        if (trimBlanks(value).isEmpty()) continue;
        const Table t = store_.table(reg.table);
        if (!t.seek(reg.tag, t.makeKey(reg.tag, {value})))
            return refused(
                QStringLiteral("The package's survey %1 names %2 %3, which this office does not hold.")
                    .arg(shownCode, QLatin1String(reg.what), trimBlanks(value)));
    }
    // The survey of that code here must be the same survey: a code issued again after a delete
    // belongs to another survey, which the package must not overwrite.
    {
        const QString site = field(mineRec, QStringLiteral("LOCATION")).toString();
        const QDate date = field(mineRec, QStringLiteral("STARTDT")).toDate();
        const QString time = field(mineRec, QStringLiteral("STARTTM")).toString();
        if (mine->text(QStringLiteral("LOCATION")) != site || mine->date(QStringLiteral("STARTDT")) != date ||
            mine->text(QStringLiteral("STARTTM")) != time) {
            const auto described = [&](const QDate& d, const QString& t, const QString& s) {
                const QString name = trimBlanks(getSiteNameByLocation(store_, s));
                return QStringLiteral("started %1 %2 at site %3%4")
                    .arg(d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("(no date)"),
                         trimBlanks(t), trimBlanks(s),
                         name.isEmpty() ? QString() : QStringLiteral(" (") + name + u')');
            };
            return refused(
                QStringLiteral("The package carries survey %1 %2, but this office's survey %1 %3: it is "
                               "another survey that was given the same code, and receiving the package "
                               "would overwrite it and its inspections.")
                    .arg(shownCode, described(date, time, site),
                         described(mine->date(QStringLiteral("STARTDT")),
                                   mine->text(QStringLiteral("STARTTM")),
                                   mine->text(QStringLiteral("LOCATION")))));
        }
    }
    return std::nullopt;
}

PackageResult<QString> PackageReader::merge(const LoadedPackage& package) {
    QString merged;
    overruled_.clear();
    exchangeNote_.clear();
    try {
        if (kind_ == PackageKind::Office) {
            ExclusiveUse use(store_);
            if (!use.ok())
                return PackageProblem{
                    use.inUse() ? PackageProblem::Kind::InUse : PackageProblem::Kind::StoreFailed,
                    use.failure()};
            merged = mergeSteps(package);
            use.commit();
        } else {
            Transaction tx(store_);
            merged = mergeSteps(package);
            tx.commit();
        }
    } catch (const StoreError& e) {
        clearExtracted();
        return PackageProblem{PackageProblem::Kind::StoreFailed, e.message()};
    } catch (const ContentError& e) {
        clearExtracted();
        return unreadable(e.message);
    } catch (const ContentRefused& e) {
        clearExtracted();
        return refused(e.message);
    }
    if (kind_ == PackageKind::Technician) {
        const QString why = ExchangeState(store_).keepReceived(store_, merged, QDateTime::currentDateTime());
        if (!why.isEmpty())
            exchangeNote_ = QStringLiteral("The office's record of this receive could not be kept (") + why +
                            QStringLiteral("): a later package of survey ") + trimBlanks(merged) +
                            QStringLiteral(" will not be compared with it.");
    }
    return merged;
}

namespace {

// The captions of the survey fields, for the message that names the fields replaced.
QString surveyFieldCaption(const QString& field) {
    static const std::map<QString, QString> captions = {
        {"STARTDT", "Start Date"},    {"STARTTM", "Start Time"},
        {"CONTRACT", "Contract"},     {"PONUMBER", "P.O. Number"},
        {"LOCATION", "Site"},         {"COMMENTS", "Comments"},
        {"SCANDATA", "Scan Data"},    {"STATUS", "Status"},
        {"TECHNICIAN", "Technician"}, {"FLAG", "Flag"}};
    const auto it = captions.find(field.toUpper());
    return it == captions.end() ? field : it->second;
}

}  // namespace

Record PackageReader::fieldMerged(const Row& current, const Record& received, const QString& code) {
    const Table surveys = store_.table(tables::kSurveys.name);
    const TableLayout layout = surveys.layout();
    const auto sameSurvey = [&](const Record& r) {
        if (r.size() != received.size() || r.size() != current.values.size()) return false;
        for (const char* f : {"STARTDT", "STARTTM"}) {
            const int i = layout.fieldIndex(QLatin1String(f));
            if (i < 0 || travellingKey({r[size_t(i)]}) != travellingKey({current.values[size_t(i)]}))
                return false;
        }
        return true;
    };
    std::vector<Record> sent;
    for (Record& v : ExchangeState(store_).sentSurveys(code))
        if (sameSurvey(v)) sent.push_back(std::move(v));
    // Without the record as sent (a package sent before the office kept them), or with one of
    // another survey that had the code, the package wins every field.
    if (sent.empty()) return keepingStoredText(current.values, received);
    // The technician may have worked from any version the office sent. A value the office sent
    // is no change of the technician's: the office's current value stays. A value the office
    // never sent is the technician's and wins; where the office's value is not the one it sent
    // all along, the office changed the field too, and the message names it.
    Record out = received;
    for (size_t i = 0; i < out.size(); ++i) {
        const QByteArray theirs = travellingKey({received[i]});
        const QByteArray ours = travellingKey({current.values[i]});
        bool sentTheirs = false, oursAllAlong = true;
        for (const Record& v : sent) {
            const QByteArray was = travellingKey({v[i]});
            sentTheirs = sentTheirs || was == theirs;
            oursAllAlong = oursAllAlong && was == ours;
        }
        if (sentTheirs || theirs == ours) {
            out[i] = current.values[i];
            continue;
        }
        if (!oursAllAlong) overruled_ << surveyFieldCaption(layout.fields[i].name);
    }
    return out;
}

void PackageReader::keepBothPackages(Table& insp, const QString& code) {
    // A "missing" record goes when either package saw its asset, and so does a second
    // "missing" record of one asset.
    const Table events = store_.table(tables::kEventKinds.name);
    std::set<QString> missingKinds;
    events.scan({}, [&](const Row& r) {
        if (r.logical(QStringLiteral("MISSING"))) missingKinds.insert(r.text(kCode));
        return true;
    });
    std::set<QString> seen;
    std::vector<std::pair<qint64, QString>> missing;
    insp.scan(keyScan(insp, tables::kInspections.bySurvey, code), [&](const Row& r) {
        const QString asset = r.text(QStringLiteral("ASSET"));
        if (trimBlanks(asset).isEmpty()) return true;
        if (missingKinds.count(r.text(QStringLiteral("ETYPE")))) missing.emplace_back(r.recno, asset);
        else seen.insert(asset);
        return true;
    });
    std::set<QString> kept;
    for (const auto& [recno, asset] : missing) {
        if (!seen.count(asset) && kept.insert(asset).second) continue;
        insp.replaceFields(recno, {{QStringLiteral("SURVEY"), QString()}});
        insp.markDeleted(recno);  // a free slot
    }
}

std::optional<EarlierReceive> PackageReader::earlierReceive(const LoadedPackage& package) {
    if (kind_ != PackageKind::Technician) return std::nullopt;
    const ExchangeState exchange(store_);
    const std::optional<QDateTime> when = exchange.receivedAt(package.code);
    if (!when) return std::nullopt;
    // The inspections the earlier receive left, and this package's.
    const auto bagOf = [](DbfReader& r, HashBag& bag) {
        Record rec;
        while (r.next(rec)) bag.add(travellingKey(rec));
        bag.seal();
        return bool(r.status());
    };
    HashBag earlier, incoming;
    // Kept inspections that do not read: every inspection of the survey counts as brought by
    // the earlier package, so that the question is asked rather than work lost unasked.
    DbfReader kept;
    const bool keptRead = kept.open(exchange.receivedInspections(package.code)) && bagOf(kept, earlier);
    DbfReader in;
    if (openMember(tables::kInspectionsMember.name, in) || !bagOf(in, incoming)) return std::nullopt;
    // Of the survey's inspections now, those the earlier package brought that this one lacks.
    EarlierReceive e;
    e.when = *when;
    const Table insp = store_.table(tables::kInspections.name);
    insp.scan(keyScan(insp, tables::kInspections.bySurvey, package.code), [&](const Row& r) {
        const QByteArray key = travellingKey(r.values);
        if ((!keptRead || earlier.take(key)) && !incoming.take(key)) ++e.going;
        return true;
    });
    if (e.going == 0) return std::nullopt;
    return e;
}

QString PackageReader::mergeSteps(const LoadedPackage& package) {
    QString merged;
    Table surveys = store_.table(tables::kSurveys.name);
    Table insp = store_.table(tables::kInspections.name);
    const QString surv1 = tables::kSurveys.byCode;
    const QString insp1 = tables::kInspections.bySurvey;

    // Streams the records of a member to `take` in their stored form (appended as they are,
    // without a value made of each field), with the progress window counting them.
    const auto streamStored = [&](const QString& member, const auto& take) {
        const std::unique_ptr<DbfReader> r = takeOpened(member);
        const QString text = receivingText(member);
        const qint64 total = r->recordCount();
        qint64 done = 0;
        if (progress_) progress_(text, 0, total);
        while (const StoredRecord* rec = r->nextStored()) {
            take(*rec);
            if (progress_) progress_(text, ++done, total);
        }
        if (!r->status()) throw ContentError{r->status().error};
    };
    // The same, each record as its values.
    const auto stream = [&](const QString& member, const auto& take) {
        streamStored(member, [&](const StoredRecord& rec) { take(rec.values()); });
    };

    // Survey upsert with the inspection purge: the survey's old inspections become free slots,
    // then the package's survey record wins every field. The purged inspections whose text the
    // package code page cannot hold are kept by their travelling form: an incoming inspection
    // that is one of them come back takes its stored text again.
    const int codeField = package.surveysLayout.fieldIndex(kCode);
    std::multimap<QByteArray, Record> untravelled;
    if (progress_) progress_(receivingText(tables::kSurveysMember.name), 0, qint64(package.surveys.size()));
    // Keeping both packages' work, the inspections the office holds stay; an incoming one that
    // is one of them (by its travelling form) is not added again.
    HashBag held;
    for (const Record& rec : package.surveys) {
        const QString code = rec[size_t(codeField)].toString();
        if (package.keepBoth) {
            insp.scan(keyScan(insp, insp1, code), [&](const Row& r) {
                held.add(travellingKey(r.values));
                return true;
            });
            held.seal();
        } else {
            std::vector<qint64> old;
            insp.scan(keyScan(insp, insp1, code), [&](const Row& r) {
                old.push_back(r.recno);
                if (holdsUntravelledText(r.values)) untravelled.emplace(travellingKey(r.values), r.values);
                return true;
            });
            for (const qint64 n : old) insp.replaceFields(n, {{QStringLiteral("SURVEY"), QString()}});
            for (const qint64 n : recnos(insp, keyScan(insp, insp1, QString()))) insp.markDeleted(n);
        }
        if (const auto found = surveys.seek(surv1, surveys.makeKey(surv1, {code})))
            surveys.replace(found->recno, kind_ == PackageKind::Technician
                                              ? fieldMerged(*found, rec, code)
                                              : keepingStoredText(found->values, rec));
        else surveys.append(rec);
        merged = code;
    }

    if (kind_ == PackageKind::Office) {
        // Single-record upserts of the contract, customer and site: the member's first record.
        const auto upsertFirst = [&](const QString& member, const QString& table, const QString& tag) {
            Table target = store_.table(table);
            bool first = true;
            stream(member, [&](const Record& rec) {
                if (!first) return;
                first = false;
                const QString code = rec[size_t(target.fieldIndex(kCode))].toString();
                if (const auto found = target.seek(tag, target.makeKey(tag, {code})))
                    target.replace(found->recno, keepingStoredText(found->values, rec));
                else target.append(rec);
            });
        };
        upsertFirst(tables::kContractsMember.name, tables::kContracts.name, tables::kContracts.byCode);
        upsertFirst(tables::kCustomersMember.name, tables::kCustomers.name, tables::kCustomers.byCode);
        upsertFirst(tables::kSitesMember.name, tables::kSites.name, tables::kSites.byCode);

        // Event-kind rebuild: every live kind becomes a free slot; the office's kinds take the
        // slots first, then new records.
        Table events = store_.table(tables::kEventKinds.name);
        const QString ev2 = tables::kEventKinds.byCode;
        for (const qint64 n : recnos(events, {})) {
            events.replaceFields(n, {{kCode, QString()}});
            events.markDeleted(n);
        }
        SlotFiller eventSlots(events, ev2);
        stream(tables::kEventKindsMember.name, [&](const Record& rec) {
            const QString code = rec[size_t(events.fieldIndex(kCode))].toString();
            if (const auto live = events.seek(ev2, events.makeKey(ev2, {code})))
                events.replace(live->recno, rec);
            else eventSlots.put(rec);
        });
    }

    // Inspection append: free slots first. A technician's package carries the inspections of
    // its own survey alone: one of another survey refuses the package (all is rolled back).
    SlotFiller inspectionSlots(insp, insp1);
    const int surveyField = kind_ == PackageKind::Technician ? insp.fieldIndex(QStringLiteral("SURVEY")) : -1;
    qint64 inspectionNo = 0;
    streamStored(tables::kInspectionsMember.name, [&](const StoredRecord& rec) {
        ++inspectionNo;
        if (surveyField >= 0 && rec.text(surveyField) != package.code) {
            const QString s = rec.text(surveyField).toString();
            throw ContentRefused{
                QStringLiteral("Record %1 of its EXPTINSP is an inspection of survey %2, where a package "
                               "from a technician holds the inspections of its own survey %3 alone.")
                    .arg(inspectionNo)
                    .arg(trimBlanks(s).isEmpty() ? QStringLiteral("(none)") : trimBlanks(s),
                         trimBlanks(package.code))};
        }
        if (package.keepBoth || !untravelled.empty()) {
            const QByteArray key = travellingKey(rec.values());
            if (package.keepBoth && held.take(key)) return;
            if (const auto stored = untravelled.find(key); stored != untravelled.end()) {
                inspectionSlots.put(stored->second);
                untravelled.erase(stored);
                return;
            }
        }
        inspectionSlots.put(rec);
    });

    if (package.keepBoth) keepBothPackages(insp, merged);

    if (kind_ == PackageKind::Office) {
        const auto refill = [&](const QString& member, const QString& table) {
            Table target = store_.table(table);
            target.zap();
            streamStored(member, [&](const StoredRecord& rec) { target.append(rec); });
        };
        refill(tables::kAssetsMember.name, tables::kAssets.name);
        refill(tables::kManufacturersMember.name, tables::kManufacturers.name);
        refill(tables::kSuppliersMember.name, tables::kSuppliers.name);
        // The organisation record is appended by field name.
        Table org = store_.table(tables::kOrganisation.name);
        org.zap();
        std::unique_ptr<DbfReader> pj = takeOpened(tables::kOrganisationMember.name);
        const TableLayout pjLayout = pj->layout();
        opened_[tables::kOrganisationMember.name] = std::move(pj);
        stream(tables::kOrganisationMember.name, [&](const Record& rec) { org.appendByName(pjLayout, rec); });
        refill(tables::kTechniciansMember.name, tables::kTechnicians.name);
        refill(tables::kAssetTypesMember.name, tables::kAssetTypes.name);
    }
    return merged;
}

}  // namespace tarven
