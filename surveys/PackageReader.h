#pragma once
// The reading side of survey packages: listing the packages in the import folder, reading and
// checking one package, and merging it into the database. PackageReader's parts:
// PackageExtraction (listing and extraction), PackageChecks (the member checks and refusals),
// PackageMerge (the merge, step by step) and PackageRecords (records as they travel and land).
//
// A package comes from outside and is read as hostile input:
//  - the survey code is characters 7 to 14 of the file name and must be 8 digits;
//  - the archive is opened within ZipLimits; an archive holding an entry whose name has a folder
//    part is refused; only the member files of the package's kind are extracted (into TEMPDIR,
//    under their upper-case names), after the files of those names left by an earlier package
//    have been erased, so that nothing of another package is ever read;
//  - before anything is extracted, every entry must begin as the table file or memo file its
//    name says (a zip or anything else named EXPTSURV.DBF is refused as no table file), and its
//    stated size is held to what a package of the largest database can hold (entryBound: the
//    few-record members by this database's layout of them and the memo bound, a memo file by the
//    records its table file states times its memo fields times the memo bound, the other table
//    files by the table-file bound), and all of them together to the free space of TEMPDIR's
//    disk; extraction holds each entry to its stated size;
//  - every member table the merge needs is opened with the DBF reader and must have exactly the
//    fields of this database's table, in order (names, types, widths of character fields): a
//    package from a database of another structure version, or a damaged one, is refused;
//  - EXPTSURV must hold the survey of the file name's code; the checks of load() follow.
// The tables are read record by record (DbfReader): the reading of one package holds the
// records of its few-record members (within kReadingBudgetBytes) and one record besides,
// whatever the size of the package. A package that is refused leaves nothing of itself in
// TEMPDIR (member files and reading copy are removed), and the receive removes them after every
// outcome (clearTemporaryFiles).
// A receive copies and extracts a package once (reading the package the listing read last again
// extracts only what the listing did not), opens each member once (load() opens and checks it,
// the merge reads it) and reads the members of many records once, in the merge. All of that
// but the inspections' survey codes is checked before anything is written; the merge runs as one transaction
// (on a technician's workstation under exclusive use of the database), so a failure midway
// (a record that does not read among them) leaves the database as it was.

#include "platform/DbfTable.h"
#include "surveys/PackageWriter.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace tarven {

class TableStore;
class Table;
struct Globals;

// The survey code of a package file name: characters 7 to 14 (counting from 1), when they are
// 8 digits; nullopt otherwise (a renamed or foreign file).
std::optional<QString> surveyCodeOfPackage(const QString& fileName);

// The member files that the listing extracts: office package "EXPTSURV", "EXPTCONT", "EXPTCUST"
// and "EXPTLOC" (.DBF and .FPT); technician's package "EXPTSURV" and "EXPTINSP".
const QStringList& listingEntries(PackageKind kind);

// The five fields the candidate list TMPSURV adds to TARSURV's, and its tag.
std::vector<FieldDef> candidateExtraFields();  // CONTNAME, CUSTDESC, LOCDESC, LOCADDR, LOCCONT

// Whether `stored` (a package table as read) has exactly the fields of `expected` (this
// database's table): the same number, and at each position the same name, type and, for
// character fields, width. Returns "" when it does, else what differs.
QString layoutDifference(const TableLayout& stored, const TableLayout& expected);

// Why a package cannot be received.
struct PackageProblem {
    enum class Kind {
        Unreadable,   // not a readable package, or its content did not read while merging
        Refused,      // readable, but refused (see PackageReader::load)
        InUse,        // exclusive use refused: another workstation has the database open
        StoreFailed,  // the store failed while merging: everything was rolled back
    };
    Kind kind = Kind::Unreadable;
    QString text;
};

// What a step of the receive gives back: its value, or the problem that stopped it.
template <class T>
class PackageResult {
public:
    PackageResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    PackageResult(PackageProblem problem) : v_(std::in_place_index<1>, std::move(problem)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(v_); }
    const PackageProblem& problem() const { return std::get<1>(v_); }

private:
    std::variant<T, PackageProblem> v_;
};

// A package read and checked by load(), ready to merge: its survey code and its EXPTSURV. Its
// members stay extracted in TEMPDIR until the merge.
struct LoadedPackage {
    QString code;
    TableLayout surveysLayout;
    std::vector<Record> surveys;
    // Office mode, a survey received before: keep both packages' work (every sighting either one
    // recorded, and no "missing" record for an asset either one saw) rather than replace the
    // survey's inspections with this package's.
    bool keepBoth = false;
};

// An earlier package of the same survey, received in office mode: when, and how many of the
// inspections it brought that the office still holds would go, were this package to replace them.
struct EarlierReceive {
    QDateTime when;
    qint64 going = 0;
};

class PackageReader {
public:
    // `kind`: the kind of package being received (Office on a technician's workstation,
    // Technician in office mode). Folders come from the globals: NEWSURVEYDIR (import),
    // TEMPDIR (reading copy and extraction), DATALOCATION (the current folder after zip steps).
    PackageReader(TableStore& store, const Globals& globals, PackageKind kind);

    PackageKind kind() const { return kind_; }

    // The file names in the import folder that match prefix + "*.ZIP", letter case ignored,
    // ordinary files only, in name order.
    QStringList packageFiles() const;

    // One package as the listing sees it.
    struct Listing {
        enum class What {
            Candidate,       // listed: `row` is its TMPSURV row
            AlreadyPresent,  // a technician's workstation holds the survey already: not listed
            Unreadable,      // not a readable package: `problem` says why
        };
        What what = What::Unreadable;
        QString fileName;
        QString code;
        Record row;  // TMPSURV: the survey's fields by position, then the five names
        QString problem;
    };
    // Reads `fileName` of the import folder for the candidate list. On a technician's
    // workstation a survey already present (live, TARSURV1) is not read further; the names come
    // from the package's EXPTCONT, EXPTCUST and EXPTLOC there, from this database's TARCONT,
    // TARCUST and TARLOC in office mode.
    Listing listPackage(const QString& fileName);

    // Copies `fileName` of the import folder to the reading copy, extracts every member of the
    // package's kind and reads and checks every table the merge needs. Writes nothing into the
    // database. The package, or the problem when it cannot be received: Unreadable, or readable
    // but Refused:
    //  - an office package that carries a survey this workstation holds closed out, still open
    //    (the office has not yet received the technician's copy): the closed survey and its
    //    inspections would be lost;
    //  - a technician's package whose EXPTSURV holds anything but the survey of its name;
    //  - an office package that carries a survey holding work this workstation has not packaged
    //    back yet (ExchangeState): the office's copy would replace that work;
    //  - a technician's package whose survey is not this office's survey of that code (another
    //    site, start date or start time: the code was issued again after a delete);
    //  - a technician's package of a survey this office never issued or has deleted, or whose
    //    contract, site or technician this office does not hold.
    PackageResult<LoadedPackage> load(const QString& fileName);

    // Office mode: the earlier receive of the package's survey, when one is kept and some of the
    // inspections it brought would go; nullopt otherwise (then nothing is lost by replacing).
    std::optional<EarlierReceive> earlierReceive(const LoadedPackage& package);

    // Merges a package that load() gave: every EXPTSURV record's survey upsert with the inspection purge,
    // then (office package only) the single-record upserts of EXPTCONT, EXPTCUST and EXPTLOC,
    // the event-kind rebuild, the inspection append, the refills of TARIV, TARMKR and TARSUPP,
    // the organisation replacement and the refills of TARTECH and TARTYPE; a technician's package
    // ends with the inspection append. All in one transaction (exclusive use of the database for
    // an office package). The code of the last EXPTSURV record merged (the packaged survey), or
    // the problem when nothing was changed: InUse (exclusive use refused), StoreFailed (the store
    // failed), Unreadable (a record that does not read, found while merging) or Refused (a
    // technician's package whose EXPTINSP holds an inspection of another survey: the members
    // that may hold many records are read once, by the merge); everything was rolled back.
    //
    // In office mode the survey record is merged field by field against the versions of it the
    // office sent (ExchangeState), when any is kept: a field whose received value is one the
    // office sent keeps the office's current value; a field the technician gave a new value takes
    // it, and where the office's value is not the one it sent all along, the field is named in
    // overruledFields(). Without such a record the package wins every field. After the merge the
    // office keeps the survey's inspections as received; exchangeNote() says when that could not
    // be done. With keepBoth the survey's inspections are not purged: an incoming inspection that
    // one of them is (by its travelling form) is not added again, and afterwards a "missing"
    // record (its event kind marked missing) goes when another record of the survey saw its
    // asset, and so does a second one of the same asset; they become free slots.
    PackageResult<QString> merge(const LoadedPackage& package);

    // The captions of the survey fields whose office change the last merge replaced.
    const QStringList& overruledFields() const { return overruled_; }
    // "" or why the record of the last merge could not be kept.
    const QString& exchangeNote() const { return exchangeNote_; }

    // Removes every package member file and the reading copy from TEMPDIR: a receive leaves
    // nothing of a package behind, whatever its outcome.
    void clearTemporaryFiles();

    // Called as the merge goes, with the step's text, the records done and the records of the
    // step (for the progress window).
    void setProgress(std::function<void(const QString&, qint64, qint64)> progress) {
        progress_ = std::move(progress);
    }

    // Paths used.
    QString importPath(const QString& fileName) const;
    QString readingCopyPath() const;
    QString memberPath(const QString& entry) const;  // in TEMPDIR

    // What the reading of one package holds at once, beyond the one record being merged: the
    // records of its few-record members (surveys, contract, customer, site).
    static constexpr qint64 kReadingBudgetBytes = qint64(256) << 20;
    // The members that hold a few records whatever the size of the database, with how many.
    static const std::map<QString, int>& heldMembers(PackageKind kind);

private:
    // The reason a step of the reading stopped, or nothing when it went through.
    using Failure = std::optional<QString>;
    Failure extract(const QString& fileName, const QStringList& entries);
    qint64 entryBound(const QString& entry, qint64 tableRecords) const;
    void clearExtracted();
    Failure openMember(const QString& member, DbfReader& into);
    // The reader load() opened for `member`, taken over by the caller; opened now when none is.
    std::unique_ptr<DbfReader> takeOpened(const QString& member);
    Failure readHeld(DbfReader& r, const QString& member, std::vector<Record>& into, TableLayout* layout);
    Failure readHeld(const QString& member, std::vector<Record>& into, TableLayout* layout);
    static const Record* findHeld(const TableLayout& layout, const std::vector<Record>& records,
                                  const QString& field, const QString& value);
    std::optional<PackageProblem> acceptable(const LoadedPackage& package);
    // The merge, step by step (PackageMerge.cpp).
    struct ReceivedInspections;
    QString mergeSteps(const LoadedPackage& package);
    void streamStored(const QString& member, const std::function<void(const StoredRecord&)>& take);
    void stream(const QString& member, const std::function<void(const Record&)>& take);
    QString upsertSurveys(const LoadedPackage& package, ReceivedInspections& purged);
    void upsertFirstRecords();
    void rebuildEventKinds();
    void appendInspections(const LoadedPackage& package, ReceivedInspections& purged);
    void refillReferenceTables();
    Record fieldMerged(const Row& current, const Record& received, const QString& code);
    void keepBothPackages(Table& insp, const QString& code);

    TableStore& store_;
    const Globals& g_;
    PackageKind kind_;
    QStringList extracted_;  // member files extracted from the package being read
    // The package whose reading copy and members extracted_ are: its file name and the import
    // file's size and time as copied. Reading that package again extracts only what is missing.
    struct Source {
        QString fileName;
        qint64 size = -1;
        QDateTime modified;
    };
    std::optional<Source> extractedFrom_;
    // The members load() opened and checked, left unread for the merge: each is opened once.
    std::map<QString, std::unique_ptr<DbfReader>> opened_;
    qint64 heldBytes_ = 0;
    QStringList overruled_;
    QString exchangeNote_;
    std::function<void(const QString&, qint64, qint64)> progress_;
};

}  // namespace tarven
