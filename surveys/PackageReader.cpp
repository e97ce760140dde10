#include "surveys/PackageReader.h"

#include "platform/TableStore.h"
#include "platform/ZipArchive.h"
#include "shell/ErrorHandlers.h"
#include "shell/FieldText.h"
#include "shell/FileProcs.h"
#include "shell/Globals.h"
#include "shell/Lookups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");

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

// A character field's value of a record read from a package table, by field name.
QString textOf(const DbfTable& t, const Record& r, const QString& field) {
    const int i = t.layout.fieldIndex(field);
    return i < 0 ? QString() : r[size_t(i)].toString();
}

// The first record of a package table whose `field` equals `value` (as stored, full width).
const Record* findRecord(const DbfTable& t, const QString& field, const QString& value) {
    const int i = t.layout.fieldIndex(field);
    if (i < 0) return nullptr;
    for (const Record& r : t.records)
        if (r[size_t(i)].toString() == value) return &r;
    return nullptr;
}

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

// Puts `values` into a free slot of `tag` when there is one, else appends them.
void fillSlotOrAppend(Table& table, const QString& tag, const Record& values) {
    if (const std::optional<Row> slot = freeSlot(table, tag)) {
        table.recall(slot->recno);
        table.replace(slot->recno, values);
    } else {
        table.append(values);
    }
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
    static const QStringList office = {"EXPTSURV.DBF", "EXPTSURV.FPT", "EXPTCONT.DBF", "EXPTCONT.FPT",
                                       "EXPTCUST.DBF", "EXPTCUST.FPT", "EXPTLOC.DBF",  "EXPTLOC.FPT"};
    static const QStringList technician = {"EXPTSURV.DBF", "EXPTSURV.FPT", "EXPTINSP.DBF", "EXPTINSP.FPT"};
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

bool PackageReader::extract(const QString& fileName, const QStringList& entries) {
    // Nothing of an earlier package may be read: the member files are erased first, whatever
    // the letter case of their names.
    const QDir temp(g_.tempDir);
    for (const QString& f : temp.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entries.contains(f.toUpper())) QFile::remove(temp.filePath(f));
    for (const QString& e : entries) {
        if (QFileInfo::exists(memberPath(e))) {
            problem_ = QStringLiteral("The file %1 left by an earlier package cannot be erased.").arg(memberPath(e));
            return false;
        }
    }

    // A file beyond the bounds of any package is not even copied.
    const qint64 size = QFileInfo(importPath(fileName)).size();
    if (size > ZipLimits{}.maxArchiveBytes) {
        problem_ = QStringLiteral("It is %1 bytes long, more than a survey package can be.").arg(size);
        return false;
    }
    try {
        copyFile(importPath(fileName), readingCopyPath(), LinkAtTarget::Replace);
    } catch (const RunTimeError& e) {
        problem_ = e.message();
        return false;
    }

    DataFolderAgain again(g_);
    ZipReader zip;
    if (!zip.open(readingCopyPath())) {
        problem_ = QStringLiteral("It is not a readable zip archive: %1").arg(zip.error());
        return false;
    }
    const int n = zip.count();
    for (int i = 0; i < n; ++i) {
        if (!isBareEntryName(zip.name(i))) {
            problem_ = QStringLiteral("It holds the entry \"%1\", whose name is not a bare file name.").arg(zip.name(i));
            return false;
        }
    }
    for (int i = 0; i < n; ++i) {
        const QString upper = zip.name(i).toUpper();
        if (!entries.contains(upper)) continue;
        QString written;
        if (!zip.extract(i, g_.tempDir, &written)) {
            problem_ = zip.error();
            return false;
        }
        const QString target = memberPath(upper);
        if (QFileInfo(written).fileName() != upper) {
            QFile::remove(target);
            if (!QFile::rename(written, target)) {
                problem_ = QStringLiteral("The entry %1 cannot be extracted as %2.").arg(zip.name(i), target);
                return false;
            }
        }
    }
    zip.close();
    return true;
}

bool PackageReader::readMember(const QString& member, const QString& table, DbfTable& into) {
    const QString path = memberPath(member + QStringLiteral(".DBF"));
    if (!QFileInfo::exists(path)) {
        problem_ = QStringLiteral("It lacks the member %1.DBF.").arg(member);
        return false;
    }
    if (const DbfResult r = readDbfTable(path, into); !r) {
        problem_ = r.error;
        return false;
    }
    const QString diff = layoutDifference(into.layout, store_.table(table).layout());
    if (!diff.isEmpty()) {
        problem_ = QStringLiteral("Its table %1 does not have the fields of this database's %2 (%3): the "
                                  "package comes from a database of another structure version, or it "
                                  "is damaged.")
                       .arg(member, table, diff);
        return false;
    }
    return true;
}

std::optional<Record> PackageReader::surveyRecord(const DbfTable& surveys, const QString& code) const {
    if (const Record* r = findRecord(surveys, kCode, code)) return *r;
    return std::nullopt;
}

PackageReader::Listing PackageReader::listPackage(const QString& fileName) {
    Listing l;
    l.fileName = fileName;
    problem_.clear();
    const std::optional<QString> code = surveyCodeOfPackage(fileName);
    if (!code) {
        l.problem = QStringLiteral("Its name does not carry a survey code: characters 7 to 14 of a "
                                   "package's name must be the 8-digit code of its survey.");
        return l;
    }
    l.code = *code;

    const Table surveys = store_.table(QStringLiteral("TARSURV"));
    if (kind_ == PackageKind::Office &&
        surveys.seek(QStringLiteral("TARSURV1"), surveys.makeKey(QStringLiteral("TARSURV1"), {l.code}))) {
        l.what = Listing::What::AlreadyPresent;
        return l;
    }

    DbfTable surv;
    if (!extract(fileName, listingEntries(kind_)) ||
        !readMember(QStringLiteral("EXPTSURV"), QStringLiteral("TARSURV"), surv)) {
        l.problem = problem_;
        return l;
    }
    const std::optional<Record> rec = surveyRecord(surv, l.code);
    if (!rec) {
        l.problem = QStringLiteral("Its EXPTSURV holds no survey %1.").arg(l.code);
        return l;
    }

    const QString contract = textOf(surv, *rec, QStringLiteral("CONTRACT"));
    const QString site = textOf(surv, *rec, QStringLiteral("LOCATION"));
    QString contName, custDesc, locDesc, locAddr, locCont;
    if (kind_ == PackageKind::Office) {
        DbfTable cont, cust, loc;
        if (!readMember(QStringLiteral("EXPTCONT"), QStringLiteral("TARCONT"), cont) ||
            !readMember(QStringLiteral("EXPTCUST"), QStringLiteral("TARCUST"), cust) ||
            !readMember(QStringLiteral("EXPTLOC"), QStringLiteral("TARLOC"), loc)) {
            l.problem = problem_;
            return l;
        }
        if (const Record* c = findRecord(cont, kCode, contract)) {
            contName = textOf(cont, *c, QStringLiteral("CONTRACT"));
            if (const Record* u = findRecord(cust, kCode, textOf(cont, *c, QStringLiteral("CUSTOMER"))))
                custDesc = textOf(cust, *u, QStringLiteral("DESCRIP"));
        }
        if (const Record* s = findRecord(loc, kCode, site)) {
            locDesc = textOf(loc, *s, QStringLiteral("DESCRIP"));
            locAddr = textOf(loc, *s, QStringLiteral("ADDRESS"));
            locCont = textOf(loc, *s, QStringLiteral("CONTACT"));
        }
    } else {
        contName = getContractByCode(store_, contract);
        custDesc = getCustNameByContract(store_, contract);
        locDesc = getSiteNameByLocation(store_, site);
        locAddr = getSiteAddrByLocation(store_, site);
        const Table sites = store_.table(QStringLiteral("TARLOC"));
        if (!trimBlanks(site).isEmpty())
            if (const auto s = sites.seek(QStringLiteral("TARLOC1"), sites.makeKey(QStringLiteral("TARLOC1"), {site})))
                locCont = s->text(QStringLiteral("CONTACT"));
    }
    l.row = *rec;
    for (const QString& v : {contName, custDesc, locDesc, locAddr, locCont}) l.row.push_back(v);
    l.what = Listing::What::Candidate;
    return l;
}

bool PackageReader::load(const QString& fileName) {
    problem_.clear();
    tables_.clear();
    loadedCode_.clear();
    const std::optional<QString> code = surveyCodeOfPackage(fileName);
    if (!code) {
        problem_ = QStringLiteral("Its name does not carry a survey code: characters 7 to 14 of a "
                                  "package's name must be the 8-digit code of its survey.");
        return false;
    }
    if (!extract(fileName, packageEntries(kind_))) return false;
    std::map<QString, DbfTable> tables;
    for (const PackageMember& m : packageMembers(kind_)) {
        if (m.member == QLatin1String("EXPTSITE")) continue;  // carried, not merged
        if (!readMember(m.member, m.table, tables[m.member])) return false;
    }
    if (!surveyRecord(tables[QStringLiteral("EXPTSURV")], *code)) {
        problem_ = QStringLiteral("Its EXPTSURV holds no survey %1.").arg(*code);
        return false;
    }
    tables_ = std::move(tables);
    loadedCode_ = *code;
    return true;
}

bool PackageReader::merge() {
    problem_.clear();
    merged_.clear();
    inUse_ = false;
    if (loadedCode_.isEmpty()) {
        problem_ = QStringLiteral("No package has been read.");
        return false;
    }
    try {
        if (kind_ == PackageKind::Office) {
            ExclusiveUse use(store_);
            if (!use.ok()) {
                inUse_ = true;
                problem_ = use.failure();
                return false;
            }
            mergeSteps();
            use.commit();
        } else {
            Transaction tx(store_);
            mergeSteps();
            tx.commit();
        }
    } catch (const StoreError& e) {
        merged_.clear();
        problem_ = e.message();
        return false;
    }
    return true;
}

void PackageReader::mergeSteps() {
    Table surveys = store_.table(QStringLiteral("TARSURV"));
    Table insp = store_.table(QStringLiteral("TARINSP"));
    const QString surv1 = QStringLiteral("TARSURV1");
    const QString insp1 = QStringLiteral("TARINSP1");

    // Survey upsert with the inspection purge: the survey's old inspections become free slots,
    // then the package's survey record wins every field.
    const DbfTable& exptSurv = tables_.at(QStringLiteral("EXPTSURV"));
    const int codeField = exptSurv.layout.fieldIndex(kCode);
    for (const Record& rec : exptSurv.records) {
        const QString code = rec[size_t(codeField)].toString();
        for (const qint64 n : recnos(insp, keyScan(insp, insp1, code)))
            insp.replaceFields(n, {{QStringLiteral("SURVEY"), QString()}});
        for (const qint64 n : recnos(insp, keyScan(insp, insp1, QString()))) insp.markDeleted(n);
        if (const auto found = surveys.seek(surv1, surveys.makeKey(surv1, {code})))
            surveys.replace(found->recno, rec);
        else
            surveys.append(rec);
        merged_ = code;
    }

    if (kind_ == PackageKind::Office) {
        // Single-record upserts of the contract, customer and site.
        const auto upsertFirst = [&](const QString& member, const QString& table, const QString& tag) {
            const DbfTable& t = tables_.at(member);
            if (t.records.empty()) return;
            const Record& rec = t.records.front();
            Table target = store_.table(table);
            const QString code = textOf(t, rec, kCode);
            if (const auto found = target.seek(tag, target.makeKey(tag, {code})))
                target.replace(found->recno, rec);
            else
                target.append(rec);
        };
        upsertFirst(QStringLiteral("EXPTCONT"), QStringLiteral("TARCONT"), QStringLiteral("TARCONT1"));
        upsertFirst(QStringLiteral("EXPTCUST"), QStringLiteral("TARCUST"), QStringLiteral("TARCUST1"));
        upsertFirst(QStringLiteral("EXPTLOC"), QStringLiteral("TARLOC"), QStringLiteral("TARLOC1"));

        // Event-kind rebuild: every live kind becomes a free slot; the office's kinds take the
        // slots first, then new records.
        Table events = store_.table(QStringLiteral("TAREVENT"));
        const QString ev2 = QStringLiteral("TAREVENT2");
        for (const qint64 n : recnos(events, {})) {
            events.replaceFields(n, {{kCode, QString()}});
            events.markDeleted(n);
        }
        const DbfTable& exptEvent = tables_.at(QStringLiteral("EXPTEVENT"));
        for (const Record& rec : exptEvent.records) {
            const QString code = textOf(exptEvent, rec, kCode);
            if (const auto live = events.seek(ev2, events.makeKey(ev2, {code})))
                events.replace(live->recno, rec);
            else
                fillSlotOrAppend(events, ev2, rec);
        }
    }

    // Inspection append: free slots first.
    for (const Record& rec : tables_.at(QStringLiteral("EXPTINSP")).records) fillSlotOrAppend(insp, insp1, rec);

    if (kind_ == PackageKind::Office) {
        const auto refill = [&](const QString& member, const QString& table) {
            Table target = store_.table(table);
            target.zap();
            for (const Record& rec : tables_.at(member).records) target.append(rec);
        };
        refill(QStringLiteral("EXPTIV"), QStringLiteral("TARIV"));
        refill(QStringLiteral("EXPTMKR"), QStringLiteral("TARMKR"));
        refill(QStringLiteral("EXPTSUPP"), QStringLiteral("TARSUPP"));
        // The organisation record is appended by field name.
        Table org = store_.table(QStringLiteral("TARPJ"));
        org.zap();
        const DbfTable& exptPj = tables_.at(QStringLiteral("EXPTPJ"));
        for (const Record& rec : exptPj.records) org.appendByName(exptPj.layout, rec);
        refill(QStringLiteral("EXPTTECH"), QStringLiteral("TARTECH"));
        refill(QStringLiteral("EXPTTYPE"), QStringLiteral("TARTYPE"));
    }
}

}  // namespace tarven
