#include "surveys/PackageWriter.h"

#include "platform/DbfTable.h"
#include "platform/TableStore.h"
#include "platform/ZipArchive.h"
#include "shell/FieldText.h"
#include "shell/Lookups.h"

#include <QFileInfo>

#include <algorithm>

namespace tarven {

namespace {

const QString kCode = QStringLiteral("CODE");

bool blank(const QString& code) { return trimBlanks(code).isEmpty(); }

void addCode(QStringList& set, const QString& code) {
    if (!blank(code) && !set.contains(code)) set << code;
}

// The live records of `table` whose key on `tag` is one of `codes` (each code as stored, full
// width), code by code and in tag order within a code.
std::vector<Record> recordsWithKeys(const Table& table, const QString& tag, const QStringList& codes) {
    std::vector<Record> out;
    for (const QString& code : codes) {
        ScanOptions o;
        o.tag = tag;
        o.from = table.makeKey(tag, {code});
        o.whilePrefix = true;
        table.scan(o, [&](const Row& r) {
            out.push_back(r.values);
            return true;
        });
    }
    return out;
}

// Every live record of `table` in record order.
std::vector<Record> allRecords(const Table& table) {
    std::vector<Record> out;
    out.reserve(size_t(table.count()));
    table.scan({}, [&](const Row& r) {
        out.push_back(r.values);
        return true;
    });
    return out;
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

bool PackageWriter::writeMember(const QString& member, const QString& table, const std::vector<Record>& records) {
    TableLayout layout = store_.table(table).layout();
    layout.name = member;
    layout.tags.clear();
    const DbfResult r = writeDbfTable(staging_ + member + QStringLiteral(".DBF"), layout, records);
    if (!r) error_ = r.error;
    return r.ok;
}

bool PackageWriter::writeTables(PackageKind kind, const Row& survey) {
    error_.clear();
    const Table insp = store_.table(QStringLiteral("TARINSP"));
    if (kind == PackageKind::Technician) {
        const QStringList codes{survey.text(kCode)};
        return writeMember(QStringLiteral("EXPTSURV"), QStringLiteral("TARSURV"), {survey.values}) &&
               writeMember(QStringLiteral("EXPTINSP"), QStringLiteral("TARINSP"),
                           recordsWithKeys(insp, QStringLiteral("TARINSP1"), codes));
    }

    const OfficeSelection s = officeSelection(store_, survey);
    const auto withKeys = [&](const QString& table, const QString& tag, const QStringList& codes) {
        return recordsWithKeys(store_.table(table), tag, codes);
    };
    for (const PackageMember& m : packageMembers(PackageKind::Office)) {
        std::vector<Record> records;
        if (m.table == QLatin1String("TARSURV"))
            records = withKeys(m.table, QStringLiteral("TARSURV1"), s.surveys);
        else if (m.table == QLatin1String("TARINSP"))
            records = withKeys(m.table, QStringLiteral("TARINSP1"), s.surveys);
        else if (m.table == QLatin1String("TARCONT"))
            records = withKeys(m.table, QStringLiteral("TARCONT1"), s.contracts);
        else if (m.table == QLatin1String("TARLOC"))
            records = withKeys(m.table, QStringLiteral("TARLOC1"), s.sites);
        else if (m.table == QLatin1String("TARCUST"))
            records = withKeys(m.table, QStringLiteral("TARCUST1"), s.customers);
        else
            records = allRecords(store_.table(m.table));
        if (!writeMember(m.member, m.table, records)) return false;
    }
    return true;
}

bool PackageWriter::writeArchive(PackageKind kind, const QString& zipPath) {
    error_.clear();
    ZipWriter zip;
    if (!zip.create(zipPath)) {
        error_ = zip.error();
        return false;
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
