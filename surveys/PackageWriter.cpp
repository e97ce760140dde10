/*
 * Builds a survey package in two steps: writeTables copies the chosen records into member tables
 * in the staging folder, then writeArchive packs those files into a zip. The two must run in that
 * order and for the same kind, because the archive step takes whatever files stand in the folder.
 * An office package carries the records that officeSelection picks around one survey plus the
 * reference tables whole, a technician's package only the survey and its inspections. Both steps
 * return false on failure and leave the reason in error_, which each clears when it starts.
 */
#include "surveys/PackageWriter.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "platform/DbfTable.h"
#include "platform/TableStore.h"
#include "platform/ZipArchive.h"
#include "shell/FieldText.h"
#include "shell/FileProcs.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");

bool blank(const QString& code) { return trimBlanks(code).isEmpty(); }

// Keeps the codes in order of first arrival. A code listed twice would be copied twice, since
// writeMember runs one scan for each code.
void addCode(QStringList& set, const QString& code) {
    if (!blank(code) && !set.contains(code)) set << code;
}

}  // namespace

// Both prefixes are six characters long, which puts the survey code at characters 7 to 14, where
// surveyCodeOfPackage reads it.
QString packagePrefix(PackageKind kind) {
    return kind == PackageKind::Office ? QStringLiteral("OFFICE") : QStringLiteral("REMOTE");
}

QString packageFileName(PackageKind kind, const QString& surveyCode) {
    return packagePrefix(kind) + surveyCode + QStringLiteral(".ZIP");
}

// The order here is the order in which writeTables writes the office members. An office table that
// writeTables does not match by name is copied whole, so adding a line here is enough for another
// reference table, provided its files are added to packageEntries too.
const std::vector<PackageMember>& packageMembers(PackageKind kind) {
    static const std::vector<PackageMember> office = {
        {tables::kSurveysMember.name, tables::kSurveys.name},
        {tables::kInspectionsMember.name, tables::kInspections.name},
        {tables::kContractsMember.name, tables::kContracts.name},
        {tables::kSitesMember.name, tables::kSites.name},
        {tables::kCustomersMember.name, tables::kCustomers.name},
        {tables::kOrganisationMember.name, tables::kOrganisation.name},
        {tables::kAssetsMember.name, tables::kAssets.name},
        {tables::kSituationsMember.name, tables::kSituations.name},
        {tables::kEventKindsMember.name, tables::kEventKinds.name},
        {tables::kManufacturersMember.name, tables::kManufacturers.name},
        {tables::kSuppliersMember.name, tables::kSuppliers.name},
        {tables::kAssetTypesMember.name, tables::kAssetTypes.name},
        {tables::kTechniciansMember.name, tables::kTechnicians.name},
    };
    static const std::vector<PackageMember> technician = {
        {tables::kSurveysMember.name, tables::kSurveys.name},
        {tables::kInspectionsMember.name, tables::kInspections.name}};
    return kind == PackageKind::Office ? office : technician;
}

// Must name the files of the same members as packageMembers. Four office members (situations,
// event kinds, asset types and technicians) have a table file but no memo file.
const QStringList& packageEntries(PackageKind kind) {
    static const QStringList office = {
        tables::kSurveysMember.dbf,     tables::kSurveysMember.fpt,       tables::kInspectionsMember.dbf,
        tables::kInspectionsMember.fpt, tables::kContractsMember.dbf,     tables::kContractsMember.fpt,
        tables::kSitesMember.dbf,       tables::kSitesMember.fpt,         tables::kCustomersMember.dbf,
        tables::kCustomersMember.fpt,   tables::kOrganisationMember.dbf,  tables::kOrganisationMember.fpt,
        tables::kAssetsMember.dbf,      tables::kAssetsMember.fpt,        tables::kSituationsMember.dbf,
        tables::kEventKindsMember.dbf,  tables::kManufacturersMember.dbf, tables::kManufacturersMember.fpt,
        tables::kSuppliersMember.dbf,   tables::kSuppliersMember.fpt,     tables::kAssetTypesMember.dbf,
        tables::kTechniciansMember.dbf,
    };
    static const QStringList technician = {tables::kSurveysMember.dbf, tables::kSurveysMember.fpt,
                                           tables::kInspectionsMember.dbf, tables::kInspectionsMember.fpt};
    return kind == PackageKind::Office ? office : technician;
}

OfficeSelection officeSelection(const TableStore& store, const Row& survey) {
    OfficeSelection s;
    const QString code = survey.text(kCode);
    const QString site = survey.text(QStringLiteral("LOCATION"));
    addCode(s.surveys, code);
    addCode(s.contracts, survey.text(QStringLiteral("CONTRACT")));
    addCode(s.sites, site);
    // The customer is not read from the survey but looked up through its contract.
    addCode(s.customers, getCustCodeByContract(store, survey.text(QStringLiteral("CONTRACT"))));

    // The nearest earlier survey at the site: the last live survey in code order before the
    // packaged one whose site is the same. Status, dates and technician play no part.
    const Table surveys = store.table(tables::kSurveys.name);
    std::optional<Row> earlier;
    ScanOptions o;
    o.tag = tables::kSurveys.byCode;
    surveys.scan(o, [&](const Row& r) {
        // Codes compare as text and the scan runs in code order, so each match replaces the one
        // before. With 00000003, 00000005 and 00000007 at one site, packaging 00000007 keeps 3,
        // then 5, and stops at 7 itself, which leaves 5.
        if (r.text(kCode) >= code) return false;
        if (r.text(QStringLiteral("LOCATION")) == site) earlier = r;
        return true;
    });
    if (earlier) {
        // The earlier survey goes in front so that the packaged one stays last: the merge reports
        // the code of the last EXPTSURV record as the packaged survey. The site needs no adding,
        // being the same.
        s.surveys.prepend(earlier->text(kCode));
        const QString contract = earlier->text(QStringLiteral("CONTRACT"));
        addCode(s.contracts, contract);
        addCode(s.customers, getCustCodeByContract(store, contract));
    }
    return s;
}

// The folder must end in a separator, because member names are appended to it directly.
PackageWriter::PackageWriter(const TableStore& store, QString stagingFolder)
    : store_(store), staging_(std::move(stagingFolder)) {}

namespace {

// One member table to write: the live records of `table` whose key on `tag` is one of `codes`,
// code by code in tag order; with no tag every live record in record order.
struct MemberSource {
    QString member;
    QString table;
    QString tag;
    QStringList codes;
};

// The records a member source will give.
qint64 recordsOf(const TableStore& store, const MemberSource& m) {
    const Table t = store.table(m.table);
    if (m.tag.isEmpty()) return t.count();
    qint64 n = 0;
    for (const QString& code : m.codes) {
        const QString from = t.makeKey(m.tag, {code});
        // Counts a key range without reading its records: U+FFFF after the code sorts behind the
        // keys that begin with it. If 40 keys come before the code and 52 before the code with
        // U+FFFF, the code has 12 records.
        n += t.countBefore(m.tag, from + QChar(0xFFFF)) - t.countBefore(m.tag, from);
    }
    return n;
}

// A write that failed on a full disk says so, with the folder: the file functions report it
// vaguely ("Unknown error") or not at all.
QString withDiskFull(const QString& error, const QString& folder) {
    // Less than 1 MiB free already counts as full, since a write that failed for lack of room can
    // leave a little space unused.
    constexpr qint64 kFullBelowBytes = 1024 * 1024;
    QStorageInfo disk(folder);
    disk.refresh();
    if (!disk.isValid() || disk.bytesAvailable() >= kFullBelowBytes) return error;
    return QStringLiteral("The disk holding the folder %1 is full (%2 bytes free). ")
               .arg(QDir::toNativeSeparators(folder))
               .arg(disk.bytesAvailable()) +
           error;
}

}  // namespace

bool PackageWriter::writeMember(const QString& member, const QString& table, const QString& tag,
                                const QStringList& codes) {
    const Table source = store_.table(table);
    // The fields stay exactly the table's own, because the receiving side refuses a member whose
    // fields differ from its database. Only the name changes, and the tags are dropped.
    TableLayout layout = source.layout();
    layout.name = member;
    layout.tags.clear();
    DbfWriter out;
    // A link at a member's name is replaced, never written through.
    const QString path = staging_ + member + QStringLiteral(".DBF");
    DbfResult r =
        removeLink(path) && removeLink(dbfMemoPath(path))
            ? out.open(path, layout, DbfWriter::Keep::Scratch)
            : DbfResult::failure(QStringLiteral("%1: a link stands there and cannot be removed.").arg(path));
    const QString text = QStringLiteral("Copying Files");
    // Records go from the store's stored form straight into the table file.
    const auto take = [&](const StoredRecord& record) {
        // The result lands in the outer r, so a failed add both ends the scan through the return
        // value and is still known after it.
        r = out.add(record);
        if (progress_) progress_(text, written_ + out.count(), total_);
        return bool(r);
    };
    if (r) {
        if (tag.isEmpty()) {
            source.scanStored({}, take);
        } else {
            // Records land in the order of the codes, which for the office's surveys puts the
            // earlier survey before the packaged one.
            for (const QString& code : codes) {
                ScanOptions o;
                o.tag = tag;
                o.from = source.makeKey(tag, {code});
                o.whilePrefix = true;
                source.scanStored(o, take);
                // The false from take ends only the current scan. Without this break the next
                // code's records would go on being added and could overwrite the failure held in
                // r.
                if (!r) break;
            }
        }
    }
    if (r) r = out.finish();
    // Added only once the member is done: during the copy the progress call adds out.count()
    // itself, and adding it earlier would count those records twice.
    written_ += out.count();
    if (!r) error_ = withDiskFull(r.error, staging_);
    return r.ok;
}

bool PackageWriter::writeTables(PackageKind kind, const Row& survey) {
    error_.clear();
    written_ = 0;
    const QString insp1 = tables::kInspections.bySurvey;
    std::vector<MemberSource> sources;
    if (kind == PackageKind::Technician) {
        // A technician's package carries the one survey without the earlier one at the site;
        // load() refuses a package of this kind that holds any other survey.
        const QStringList codes{survey.text(kCode)};
        sources = {{tables::kSurveysMember.name, tables::kSurveys.name, tables::kSurveys.byCode, codes},
                   {tables::kInspectionsMember.name, tables::kInspections.name, insp1, codes}};
    } else {
        const OfficeSelection s = officeSelection(store_, survey);
        // Surveys and inspections share one code list, so the earlier survey travels with its
        // inspections. The empty tag in the last branch makes writeMember copy every live record.
        for (const PackageMember& m : packageMembers(PackageKind::Office)) {
            if (m.table == tables::kSurveys.name)
                sources.push_back({m.member, m.table, tables::kSurveys.byCode, s.surveys});
            else if (m.table == tables::kInspections.name)
                sources.push_back({m.member, m.table, insp1, s.surveys});
            else if (m.table == tables::kContracts.name)
                sources.push_back({m.member, m.table, tables::kContracts.byCode, s.contracts});
            else if (m.table == tables::kSites.name)
                sources.push_back({m.member, m.table, tables::kSites.byCode, s.sites});
            else if (m.table == tables::kCustomers.name)
                sources.push_back({m.member, m.table, tables::kCustomers.byCode, s.customers});
            else sources.push_back({m.member, m.table, {}, {}});
        }
    }
    total_ = 0;
    // The counting only serves the progress display and is skipped when nobody listens.
    if (progress_)
        for (const MemberSource& m : sources) total_ += recordsOf(store_, m);
    for (const MemberSource& m : sources)
        if (!writeMember(m.member, m.table, m.tag, m.codes)) return false;
    return true;
}

bool PackageWriter::writeArchive(PackageKind kind, const QString& zipPath) {
    error_.clear();
    ZipWriter zip;
    if (!zip.create(zipPath)) {
        error_ = zip.error();
        return false;
    }
    if (progress_) {
        const QString text = QStringLiteral("Creating ZipPackage");
        // Turns the fraction done into a percentage, so 0.5 is reported as 50 of 100.
        zip.setProgress([this, text](double done) { progress_(text, qint64(done * 100), 100); });
    }
    for (const QString& entry : packageEntries(kind)) {
        if (!zip.addFile(staging_ + entry, entry)) {
            error_ = zip.error();
            return false;
        }
    }
    // Closing can fail as well, so its result decides whether the archive counts as written. The
    // free space is checked on the zip's own folder, which may lie on another disk than the
    // staging folder.
    if (!zip.close()) {
        error_ = withDiskFull(zip.error(), QFileInfo(zipPath).absolutePath());
        return false;
    }
    return true;
}

}  // namespace tarven
