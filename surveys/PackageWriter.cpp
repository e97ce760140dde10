#include "surveys/PackageWriter.h"

#include "platform/DbfTable.h"
#include "platform/TableStore.h"
#include "platform/ZipArchive.h"
#include "shell/FieldText.h"
#include "database/Lookups.h"

#include <QFileInfo>

#include <algorithm>

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");

bool blank(const QString& code) { return trimBlanks(code).isEmpty(); }

void addCode(QStringList& set, const QString& code) {
    if (!blank(code) && !set.contains(code)) set << code;
}

}  // namespace

QString packagePrefix(PackageKind kind) {
    return kind == PackageKind::Office ? QStringLiteral("OFFICE") : QStringLiteral("REMOTE");
}

QString packageFileName(PackageKind kind, const QString& surveyCode) {
    return packagePrefix(kind) + surveyCode + QStringLiteral(".ZIP");
}

const std::vector<PackageMember>& packageMembers(PackageKind kind) {
    static const std::vector<PackageMember> office = {
        {"EXPTSURV", "TARSURV"}, {"EXPTINSP", "TARINSP"},   {"EXPTCONT", "TARCONT"},
        {"EXPTLOC", "TARLOC"},   {"EXPTCUST", "TARCUST"},   {"EXPTPJ", "TARPJ"},
        {"EXPTIV", "TARIV"},     {"EXPTSITE", "TARSITE"},   {"EXPTEVENT", "TAREVENT"},
        {"EXPTMKR", "TARMKR"},   {"EXPTSUPP", "TARSUPP"},   {"EXPTTYPE", "TARTYPE"},
        {"EXPTTECH", "TARTECH"},
    };
    static const std::vector<PackageMember> technician = {{"EXPTSURV", "TARSURV"}, {"EXPTINSP", "TARINSP"}};
    return kind == PackageKind::Office ? office : technician;
}

const QStringList& packageEntries(PackageKind kind) {
    static const QStringList office = {
        "EXPTSURV.DBF", "EXPTSURV.FPT", "EXPTINSP.DBF", "EXPTINSP.FPT", "EXPTCONT.DBF", "EXPTCONT.FPT",
        "EXPTLOC.DBF",  "EXPTLOC.FPT",  "EXPTCUST.DBF", "EXPTCUST.FPT", "EXPTPJ.DBF",   "EXPTPJ.FPT",
        "EXPTIV.DBF",   "EXPTIV.FPT",   "EXPTSITE.DBF", "EXPTEVENT.DBF", "EXPTMKR.DBF", "EXPTMKR.FPT",
        "EXPTSUPP.DBF", "EXPTSUPP.FPT", "EXPTTYPE.DBF", "EXPTTECH.DBF",
    };
    static const QStringList technician = {"EXPTSURV.DBF", "EXPTSURV.FPT", "EXPTINSP.DBF", "EXPTINSP.FPT"};
    return kind == PackageKind::Office ? office : technician;
}

OfficeSelection officeSelection(const TableStore& store, const Row& survey) {
    OfficeSelection s;
    const QString code = survey.text(kCode);
    const QString site = survey.text(QStringLiteral("LOCATION"));
    addCode(s.surveys, code);
    addCode(s.contracts, survey.text(QStringLiteral("CONTRACT")));
    addCode(s.sites, site);
    addCode(s.customers, getCustCodeByContract(store, survey.text(QStringLiteral("CONTRACT"))));

    // The nearest earlier survey at the site: the last live survey in code order before the
    // packaged one whose site is the same. Status, dates and technician play no part.
    const Table surveys = store.table(QStringLiteral("TARSURV"));
    std::optional<Row> earlier;
    ScanOptions o;
    o.tag = QStringLiteral("TARSURV1");
    surveys.scan(o, [&](const Row& r) {
        if (r.text(kCode) >= code) return false;
        if (r.text(QStringLiteral("LOCATION")) == site) earlier = r;
        return true;
    });
    if (earlier) {
        s.surveys.prepend(earlier->text(kCode));
        const QString contract = earlier->text(QStringLiteral("CONTRACT"));
        addCode(s.contracts, contract);
        addCode(s.customers, getCustCodeByContract(store, contract));
    }
    return s;
}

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
        n += t.countBefore(m.tag, from + QChar(0xFFFF)) - t.countBefore(m.tag, from);
    }
    return n;
}

}  // namespace

bool PackageWriter::writeMember(const QString& member, const QString& table, const QString& tag,
                                const QStringList& codes) {
    const Table source = store_.table(table);
    TableLayout layout = source.layout();
    layout.name = member;
    layout.tags.clear();
    DbfWriter out;
    DbfResult r = out.open(staging_ + member + QStringLiteral(".DBF"), layout);
    const QString text = QStringLiteral("Copying Files");
    // Records go from the store's stored form straight into the table file.
    const auto take = [&](const StoredRecord& record) {
        r = out.add(record);
        if (progress_) progress_(text, written_ + out.count(), total_);
        return bool(r);
    };
    if (r) {
        if (tag.isEmpty()) {
            source.scanStored({}, take);
        } else {
            for (const QString& code : codes) {
                ScanOptions o;
                o.tag = tag;
                o.from = source.makeKey(tag, {code});
                o.whilePrefix = true;
                source.scanStored(o, take);
                if (!r) break;
            }
        }
    }
    if (r) r = out.finish();
    written_ += out.count();
    if (!r) error_ = r.error;
    return r.ok;
}

bool PackageWriter::writeTables(PackageKind kind, const Row& survey) {
    error_.clear();
    written_ = 0;
    const QString insp1 = QStringLiteral("TARINSP1");
    std::vector<MemberSource> sources;
    if (kind == PackageKind::Technician) {
        const QStringList codes{survey.text(kCode)};
        sources = {{"EXPTSURV", "TARSURV", "TARSURV1", codes}, {"EXPTINSP", "TARINSP", insp1, codes}};
    } else {
        const OfficeSelection s = officeSelection(store_, survey);
        for (const PackageMember& m : packageMembers(PackageKind::Office)) {
            if (m.table == QLatin1String("TARSURV")) sources.push_back({m.member, m.table, "TARSURV1", s.surveys});
            else if (m.table == QLatin1String("TARINSP")) sources.push_back({m.member, m.table, insp1, s.surveys});
            else if (m.table == QLatin1String("TARCONT")) sources.push_back({m.member, m.table, "TARCONT1", s.contracts});
            else if (m.table == QLatin1String("TARLOC")) sources.push_back({m.member, m.table, "TARLOC1", s.sites});
            else if (m.table == QLatin1String("TARCUST")) sources.push_back({m.member, m.table, "TARCUST1", s.customers});
            else sources.push_back({m.member, m.table, {}, {}});
        }
    }
    total_ = 0;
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
        zip.setProgress([this, text](double done) { progress_(text, qint64(done * 100), 100); });
    }
    for (const QString& entry : packageEntries(kind)) {
        if (!zip.addFile(staging_ + entry, entry)) {
            error_ = zip.error();
            return false;
        }
    }
    if (!zip.close()) {
        error_ = zip.error();
        return false;
    }
    return true;
}

}  // namespace tarven
