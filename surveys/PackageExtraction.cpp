/*
 * Finds survey packages, unpacks their table and memo files into the temporary folder and builds
 * the listing row of a package. listPackage runs the cheap tests first (the file name, then the
 * database) and only then calls extract, which works on a reading copy of the archive and checks
 * its entries before it writes the first one. extracted_, extractedFrom_ and the reading copy are
 * shared state: after a success they stay, so that a later extract of the same unchanged file
 * writes only the entries still lacking. After a failure inside the archive clearExtracted drops
 * all three together.
 */
#include "surveys/PackageExtraction.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "platform/TableStore.h"
#include "platform/ZipArchive.h"
#include "shell/ErrorHandlers.h"
#include "shell/FieldText.h"
#include "shell/FileProcs.h"
#include "surveys/PackageChecks.h"
#include "surveys/PackageReader.h"
#include "surveys/PackageRecords.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace tarven::receiving {

namespace {

constexpr qint64 kMegabyte = 1024 * 1024;

// The casts to quint8 matter: where char is signed, a byte such as 0x83 would otherwise widen to a
// negative number and fill the upper bits. The caller must know that b reaches at + 1, since
// nothing is checked here.
quint32 le16(const QByteArray& b, int at) { return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8; }
quint32 le32(const QByteArray& b, int at) { return le16(b, at) | le16(b, at + 2) << 16; }

}  // namespace

QString sizeText(qint64 bytes) {
    // The limits are powers of 1024, so 1023 gives "1023 bytes", 1536 gives "1.5 KB" and 1572864
    // gives "1.5 MB".
    if (bytes < 1024) return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < kMegabyte) return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / kMegabyte, 0, 'f', 1);
}

QString notATableFile(const QString& entry, const QByteArray& head, qint64 size) {
    // The comparison minds letter case, so the entry name must come in upper case; "X.fpt" would
    // be judged as a table file.
    const bool memo = entry.endsWith(QLatin1String(".FPT"));
    const QString what = memo ? QStringLiteral("memo file") : QStringLiteral("table file");
    const auto refusal = [&](const QString& why) {
        return QStringLiteral("Its entry %1 is not a %2: %3.").arg(entry, what, why);
    };
    if (head.startsWith("PK")) return refusal(QStringLiteral("it is a zip archive"));
    if (memo) {
        // Both sizes are tested: size is what the archive states for the whole entry, head is what
        // was really read, and the bytes 6 and 7 used next must exist in it.
        if (size < 512 || head.size() < 8)
            return refusal(QStringLiteral("it is %1, shorter than a memo file's header").arg(sizeText(size)));
        // A memo file keeps its block size high byte first, unlike the numbers of a table file's
        // header, so le16 would read it the wrong way round: the bytes 00 40 mean 64 here.
        if (((quint8(head[6]) << 8) | quint8(head[7])) == 0)
            return refusal(QStringLiteral("its header gives no memo block size"));
        return {};
    }
    // 33 is the 32 bytes of the fixed header and the byte that ends the field list. The 12 bytes
    // of head cover the two lengths read below at 8 and 10.
    if (size < 33 || head.size() < 12)
        return refusal(QStringLiteral("it is %1, shorter than a table file's header").arg(sizeText(size)));
    // The first byte of a table file of the xBase kind: its version, with or without memo file.
    static const QByteArray versions("\x02\x03\x30\x31\x32\x43\x63\x83\x8b\xcb\xe5\xf5\xfb", 13);
    if (!versions.contains(head[0])) return refusal(QStringLiteral("its first byte is no table file's"));
    const qint64 headerLength = le16(head, 8);
    // A record length of zero is refused here because statedRecords divides by it, and a header
    // longer than the file would leave less than nothing for records.
    if (headerLength < 33 || headerLength > size || le16(head, 10) == 0)
        return refusal(QStringLiteral("its header does not fit the file"));
    return {};
}

// Reads up to byte 11 of head without a check, so notATableFile must have accepted the entry
// first.
qint64 statedRecords(const QByteArray& head, qint64 size) {
    const qint64 headerLength = le16(head, 8), recordLength = le16(head, 10);
    if (recordLength == 0 || size < headerLength) return 0;
    // The count in the header is only a claim, so the room in the file caps it. With a header of
    // 296 bytes, records of 50 and a size of 796, a stated count of 1000 gives (796 - 296) / 50 =
    // 10.
    return std::min<qint64>(le32(head, 4), (size - headerLength) / recordLength);
}

}  // namespace tarven::receiving

namespace tarven {

using namespace receiving;

QStringList PackageReader::packageFiles() const {
    QDir dir(g_.newSurveyDir);
    dir.setNameFilters({packagePrefix(kind_) + QStringLiteral("*.ZIP")});
    dir.setFilter(QDir::Files);  // ordinary files; name filters ignore letter case
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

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

// Gives the largest unpacked size accepted for an entry; tableRecords is what statedRecords found
// for the table file of the same member, and matters for memo files and for the tables in
// heldMembers.
qint64 PackageReader::entryBound(const QString& entry, qint64 tableRecords) const {
    const QString member = entry.section(QLatin1Char('.'), 0, 0);
    const bool memo = entry.endsWith(QLatin1String(".FPT"));
    QString table;
    // The office's member list serves for both kinds of package, to find the database table whose
    // layout the member follows.
    for (const PackageMember& m : packageMembers(PackageKind::Office))
        if (m.member == member) table = m.table;
    if (table.isEmpty()) return kDbfMaxFileBytes;
    const auto held = heldMembers(kind_).find(member);
    // A table that may hold any number of records gets the general file limit. Its memo file goes
    // on, since the records of its table file bound it.
    if (held == heldMembers(kind_).end() && !memo) return kDbfMaxFileBytes;
    // A table of a few records: its size follows from this database's layout of it. A memo
    // file holds at most a memo of the longest length for each memo field of each record its
    // table file states.
    const TableLayout layout = store_.table(table).layout();
    // Starts at 1 for the deletion mark that precedes the fields of each record.
    qint64 recordLength = 1;
    int memos = 0;
    for (const FieldDef& f : layout.fields) {
        switch (f.type) {
        case FieldType::Character: recordLength += f.width; break;
        case FieldType::Date: recordLength += 8; break;
        case FieldType::Logical: recordLength += 1; break;
        case FieldType::Memo:
        case FieldType::Picture:
            // The record itself holds only a 10-byte reference to the memo; the text or picture
            // lies in the memo file, so the field is also counted for that bound.
            recordLength += 10;
            ++memos;
            break;
        }
    }
    // The smaller number wins: a surveys table that states 5 records is still given room for 2,
    // and one that states 1 is given room for 1.
    const qint64 records =
        held == heldMembers(kind_).end() ? tableRecords : std::min<qint64>(held->second, tableRecords);
    // 512 is the file header and 8 the header of each memo; the last term allows for a memo being
    // filled up to a whole block. A table without memo fields leaves room for the file header
    // alone.
    if (memo) return 512 + records * memos * (kDbfMaxMemoBytes + 8 + 65536);  // blocks up to 64 KB
    // Fixed header, 32 bytes for each field, the end of the field list, the backlink, the records
    // and the end-of-file mark. Three fields and two records of 100 bytes give 32 + 96 + 1 + 263 +
    // 200 + 1 = 593.
    return 32 + 32 * qint64(layout.fields.size()) + 1 + 263 + records * recordLength + 1;  // 263: a backlink
}

void PackageReader::clearExtracted() {
    // The readers go before the files they read, because Windows does not as a rule let an open
    // file be erased.
    opened_.clear();
    for (const QString& f : std::as_const(extracted_)) QFile::remove(f);
    extracted_.clear();
    extractedFrom_.reset();
    QFile::remove(readingCopyPath());
}

void PackageReader::clearTemporaryFiles() {
    clearExtracted();
    const QDir temp(g_.tempDir);
    // An empty path makes QDir stand for the current folder, so without this test the sweep below
    // would erase member files there.
    if (g_.tempDir.isEmpty() || !temp.exists()) return;
    // Goes by name rather than by extracted_, so it also reaches files that an earlier run of the
    // program left behind.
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
    // All of it must hold: the same name, size and time of the import file, the reading copy still
    // there, and no extracted file gone. A package replaced under the same name by one of another
    // size is therefore copied and unpacked anew.
    const bool again =
        extractedFrom_ && extractedFrom_->fileName == fileName && extractedFrom_->size == source.size() &&
        extractedFrom_->modified == source.lastModified() && QFileInfo::exists(readingCopyPath()) &&
        std::all_of(extracted_.cbegin(), extracted_.cend(),
                    [](const QString& f) { return QFileInfo::exists(f); });
    if (!again) extracted_.clear();
    // Forgotten until this call succeeds, so that a failure on the way cannot leave a
    // half-extracted package to be taken up again.
    extractedFrom_.reset();
    // Nothing of an earlier package may be read: the member files are erased first, whatever
    // the letter case of their names.
    const QDir temp(g_.tempDir);
    for (const QString& f : temp.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entries.contains(f.toUpper()) && !extracted_.contains(memberPath(f)))
            QFile::remove(temp.filePath(f));
    // The results of the removals above are not looked at, so this is where a file that would not
    // go is noticed.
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
            // Only the copy needs erasing: extracted_ was emptied above when the package is not
            // the one read before.
            QFile::remove(readingCopyPath());
            return e.message();
        }
    }

    const Failure failure = [&]() -> Failure {
        // Puts the current folder back on every return from the lambda. Inside it this name hides
        // the outer flag of the same name.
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
            // Asked of every entry, even one that is not to be extracted, so a single bad name
            // refuses the whole package.
            if (!isBareEntryName(name)) {
                return QStringLiteral("It holds the entry \"%1\", whose name is not a bare file name.")
                    .arg(name);
            }
            const QString upper = name.toUpper();
            if (!entries.contains(upper)) continue;
            // Names are compared in upper case, so "a.dbf" and "A.DBF" count as the same entry
            // twice; both would claim one file in the temporary folder.
            if (wanted.count(upper)) {
                return QStringLiteral("It holds the entry %1 twice.").arg(upper);
            }
            wanted[upper] = i;
        }
        // Every entry to extract must be the kind of file its name says, and is held to what a
        // package can hold, before anything is written: a memo file to what the records its
        // table file states can hold.
        std::map<QString, qint64> records;  // member -> the records its table file can hold
        // A pass of its own, since the bounds in the next loop need the record counts and nothing
        // may be written until every entry has passed.
        for (const auto& [upper, i] : wanted) {
            const QByteArray head = zip.head(i, kTableHeadBytes);
            if (const QString why = notATableFile(upper, head, zip.size(i)); !why.isEmpty()) return why;
            if (upper.endsWith(QLatin1String(".DBF")))
                records[upper.section(QLatin1Char('.'), 0, 0)] = statedRecords(head, zip.size(i));
        }
        qint64 total = 0;
        for (const auto& [upper, i] : wanted) {
            const QString member = upper.section(QLatin1Char('.'), 0, 0);
            // Without its table file a memo file has no record count to be bounded by, so a caller
            // that asks for the one must ask for the other too.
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
        // When the system cannot tell the free space, the test is passed over and a full disk
        // shows up as a failed extraction.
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
            // Noted at once, so that a failure at a later entry has clearExtracted erase this file
            // too.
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
    // Only an office package stops here. A technician's package normally brings back a survey the
    // office already has, and merge settles the two records field by field.
    if (kind_ == PackageKind::Office &&
        surveys.seek(tables::kSurveys.byCode, surveys.makeKey(tables::kSurveys.byCode, {l.code}))) {
        l.what = Listing::What::AlreadyPresent;
        return l;
    }

    // Within this method the name hides the function of PackageChecks.h. It returns the listing
    // with the problem set and leaves nothing extracted.
    const auto unreadable = [&](const QString& problem) {
        l.problem = problem;
        clearExtracted();
        return l;
    };
    TableLayout survLayout;
    std::vector<Record> surv;
    if (Failure f = extract(fileName, listingEntries(kind_))) return unreadable(*f);
    if (Failure f = readHeld(tables::kSurveysMember.name, surv, &survLayout)) return unreadable(*f);
    // Points into surv, which must stay unchanged until the record is copied into the row at the
    // end.
    const Record* rec = findHeld(survLayout, surv, kCode, l.code);
    if (!rec) return unreadable(QStringLiteral("Its EXPTSURV holds no survey %1.").arg(l.code));
    // A field the package's layout lacks gives an empty text instead of an index out of range.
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
        // Each member is read with its own layout, and one that fails makes the package
        // unreadable. A code that is merely not found below leaves its texts empty, and the
        // package still is a candidate.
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
        // A blank site is not sought, as a blank key could match a record whose code is blank.
        if (!trimBlanks(site).isEmpty())
            if (const auto s =
                    sites.seek(tables::kSites.byCode, sites.makeKey(tables::kSites.byCode, {site})))
                locCont = s->text(QStringLiteral("CONTACT"));
    }
    l.row = *rec;
    // The five texts follow the survey's own values in this order: with 10 survey fields the
    // contract is at index 10 and the site's contact at 14. Whoever reads the row depends on that
    // order.
    for (const QString& v : {contName, custDesc, locDesc, locAddr, locCont}) l.row.push_back(v);
    l.what = Listing::What::Candidate;
    return l;
}

}  // namespace tarven
