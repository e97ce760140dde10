#pragma once
// The survey package format and its writing side.
//
// A package is a zip archive of package tables, each a stand-alone copy (a DBF table file, with
// an FPT memo file when the table has memo or picture fields) of chosen live records of one
// permanent table, with that table's fields in this database's order. Two kinds:
//  - the office package "OFFICE" + survey code + ".ZIP", written in office mode for the
//    technician: the survey, the nearest earlier survey at its site, their inspections, the
//    site's contract, customer and site, and complete copies of the reference tables (13 members,
//    22 entries);
//  - the technician's package "REMOTE" + survey code + ".ZIP", written on a technician's
//    workstation for the office: the survey and its inspections (2 members, 4 entries).
// Every entry is stored under its bare upper-case file name. Nothing else is stored.
//
// The writer only reads the database.

#include "platform/Layout.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tarven {

class TableStore;
struct Row;

enum class PackageKind {
    Office,      // "OFFICE": written in office mode, read on a technician's workstation
    Technician,  // "REMOTE": written on a technician's workstation, read in office mode
};

QString packagePrefix(PackageKind kind);                               // "OFFICE" / "REMOTE"
QString packageFileName(PackageKind kind, const QString& surveyCode);  // "OFFICE00001020.ZIP"

// The staging folder's name inside TEMPDIR, and the zip's reading copy there.
inline constexpr char kStagingFolderName[] = "SURVEYOUT";
inline constexpr char kReadingCopyName[] = "SURVEY.ZIP";

// One package table: its member name and the permanent table it copies.
struct PackageMember {
    QString member;  // "EXPTSURV"
    QString table;   // "TARSURV"
};

// The members of a package in the order of the archive: EXPTSURV, EXPTINSP, EXPTCONT, EXPTLOC,
// EXPTCUST, EXPTPJ, EXPTIV, EXPTSITE, EXPTEVENT, EXPTMKR, EXPTSUPP, EXPTTYPE, EXPTTECH for an
// office package; EXPTSURV, EXPTINSP for a technician's package.
const std::vector<PackageMember>& packageMembers(PackageKind kind);

// The archive's entries in the order they are added: 22 for an office package, 4 for a
// technician's package (the tables without memo fields have no ".FPT" entry).
const QStringList& packageEntries(PackageKind kind);

// The sets of codes an office package is made from: the packaged survey and, when there is one,
// the nearest earlier survey at the same site (the live survey with the highest code below the
// packaged survey's code and the same LOCATION), with their contracts, site and customers.
// Surveys in code order (the earlier one first); blank codes are left out of every set.
struct OfficeSelection {
    QStringList surveys;
    QStringList contracts;
    QStringList sites;
    QStringList customers;
};
OfficeSelection officeSelection(const TableStore& store, const Row& survey);

// Writes the package tables into a staging folder and zips them.
class PackageWriter {
public:
    // `stagingFolder` must exist and end with a separator.
    PackageWriter(const TableStore& store, QString stagingFolder);

    // Writes every member table of the package for `survey` (a live TARSURV record), each
    // replacing a file of the same name; records marked deleted are left out. Office package:
    // the records of officeSelection and every live record of the reference tables; technician's
    // package: the survey alone and its live inspection records in TARINSP1 order.
    // False with error() when a table cannot be written.
    bool writeTables(PackageKind kind, const Row& survey);

    // Creates the archive `zipPath` from the member files in the staging folder, entries in the
    // order of packageEntries(). False with error() when the archive cannot be made.
    bool writeArchive(PackageKind kind, const QString& zipPath);

    const QString& error() const { return error_; }

    // Called as the tables and the archive are written, with the step's text, the count done
    // and the count to do (0: not known). The tables are written record by record, so that a
    // package of any size costs the memory of one record.
    void setProgress(std::function<void(const QString&, qint64, qint64)> progress) {
        progress_ = std::move(progress);
    }

private:
    // Writes the live records of `table` whose key on `tag` is one of `codes`, code by code in
    // tag order; with no tag every live record in record order.
    bool writeMember(const QString& member, const QString& table, const QString& tag,
                     const QStringList& codes);

    const TableStore& store_;
    QString staging_;
    QString error_;
    qint64 written_ = 0;  // records written so far
    qint64 total_ = 0;    // records of the whole package
    std::function<void(const QString&, qint64, qint64)> progress_;
};

}  // namespace tarven
