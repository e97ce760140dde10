/*
 * Decides whether a survey package may be merged, before anything in the store is changed. load
 * takes the survey code from the file name, extracts the members, opens each one the merge needs,
 * compares its fields with this database's and then lets acceptable apply the rules for the
 * package's direction. A package that cannot be read gives "unreadable" and one that breaks a rule
 * gives "refused", both as text for the user. Readers opened by load wait in opened_ until
 * takeOpened hands them to the merge. heldBytes_ adds up the memory used by the records read
 * whole, across all readHeld calls since load began.
 */
#include "surveys/PackageChecks.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "platform/TableStore.h"
#include "shell/FieldText.h"
#include "shell/Globals.h"
#include "surveys/ExchangeState.h"
#include "surveys/PackageRecords.h"

#include <QFileInfo>

namespace tarven {

using namespace receiving;

namespace {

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

}  // namespace

// Returns the first difference as a phrase that fits inside a longer message, or an empty string
// when the layouts agree. The order of the fields counts too, because fields are matched by
// position.
QString layoutDifference(const TableLayout& stored, const TableLayout& expected) {
    // Equal counts are settled first, so the loop can use one index for both lists.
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
        // Width is compared for character fields alone. A CODE stored 8 wide where 10 is expected
        // gives "field 1 (CODE) is 8 characters wide where this database has 10".
        if (e.type == FieldType::Character && s.width != e.width)
            return QStringLiteral("field %1 (%2) is %3 characters wide where this database has %4")
                .arg(n)
                .arg(e.name)
                .arg(s.width)
                .arg(e.width);
    }
    return {};
}

PackageReader::Failure PackageReader::openMember(const QString& member, DbfReader& into) {
    // The table name comes from the office package's member list even when a technician's package
    // is being read, so every member opened here has to be in that list.
    QString table;
    for (const PackageMember& m : packageMembers(PackageKind::Office))
        if (m.member == member) table = m.table;
    const QString path = memberPath(member + QStringLiteral(".DBF"));
    // Tested apart from open so that an absent member is named plainly and not reported as a table
    // that fails to open.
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
    // No failure: `into` stays open with no record read yet, ready for the caller.
    return std::nullopt;
}

std::unique_ptr<DbfReader> PackageReader::takeOpened(const QString& member) {
    // Ownership moves to the caller and the entry is erased, so a reader is given out once. A
    // second request for the member opens the file afresh and starts again at its first record.
    if (const auto it = opened_.find(member); it != opened_.end()) {
        std::unique_ptr<DbfReader> r = std::move(it->second);
        opened_.erase(it);
        return r;
    }
    auto r = std::make_unique<DbfReader>();
    // With no result to carry a failure, this path throws ContentError; callers that take a member
    // load did not leave open must be ready for it.
    if (Failure f = openMember(member, *r)) throw ContentError{*f};
    return r;
}

PackageReader::Failure PackageReader::readHeld(const QString& member, std::vector<Record>& into,
                                               TableLayout* layout) {
    DbfReader r;
    // When the member cannot be opened, `into` and `layout` keep what they held; they are
    // overwritten only once there is a reader.
    if (Failure f = openMember(member, r)) return f;
    return readHeld(r, member, into, layout);
}

PackageReader::Failure PackageReader::readHeld(DbfReader& r, const QString& member, std::vector<Record>& into,
                                               TableLayout* layout) {
    into.clear();
    if (layout) *layout = r.layout();
    const auto held = heldMembers(kind_).find(member);
    // A member without a listed limit may hold a single record.
    const qint64 most = held == heldMembers(kind_).end() ? 1 : held->second;
    Record rec;
    while (r.next(rec)) {
        heldBytes_ += bytesOf(rec);
        // Both limits are tested before the record is kept, which stops an oversized table early
        // instead of filling memory. With a limit of 1, the first record finds size 0 and is kept;
        // a second finds size 1 and fails. A total equal to the byte budget still passes.
        if (qint64(into.size()) >= most || heldBytes_ > kReadingBudgetBytes) {
            return QStringLiteral("Its table %1 holds more than a survey package's %1 can hold.").arg(member);
        }
        into.push_back(std::move(rec));
    }
    // The loop also ends on a damaged record, so records already in `into` count only when status
    // is good.
    if (!r.status()) {
        return r.status().error;
    }
    return std::nullopt;
}

// Returns the first record whose field equals `value` exactly, blanks included. The pointer leads
// into `records` and holds only while that vector is unchanged; an unknown field and no match both
// give null.
const Record* PackageReader::findHeld(const TableLayout& layout, const std::vector<Record>& records,
                                      const QString& field, const QString& value) {
    const int i = layout.fieldIndex(field);
    if (i < 0) return nullptr;
    for (const Record& r : records)
        if (r[size_t(i)].toString() == value) return &r;
    return nullptr;
}

PackageResult<LoadedPackage> PackageReader::load(const QString& fileName) {
    // Each package gets the full byte budget; without the reset, a reader used for several
    // packages would run out.
    heldBytes_ = 0;
    const std::optional<QString> code = surveyCodeOfPackage(fileName);
    if (!code)
        return unreadable(
            QStringLiteral("Its name does not carry a survey code: characters 7 to 14 of a "
                           "package's name must be the 8-digit code of its survey."));
    if (Failure f = extract(fileName, packageEntries(kind_))) return unreadable(*f);
    LoadedPackage package;
    package.code = *code;
    // The checks run inside a lambda so that each early return reaches the one clean-up below it.
    const std::optional<PackageProblem> problem = [&]() -> std::optional<PackageProblem> {
        // Every member the merge reads: there, readable, of this database's layout. Each stays
        // open for the merge, which reads it from its first record.
        for (const PackageMember& m : packageMembers(kind_)) {
            if (m.member == tables::kSituationsMember.name) continue;  // carried, not merged
            auto r = std::make_unique<DbfReader>();
            if (Failure f = openMember(m.member, *r)) return unreadable(*f);
            opened_[m.member] = std::move(r);
        }
        // The surveys are read whole here because the rules need all of them together. Taking the
        // reader out of opened_ means the merge finds these records in package.surveys.
        if (Failure f = readHeld(*takeOpened(tables::kSurveysMember.name), tables::kSurveysMember.name,
                                 package.surveys, &package.surveysLayout))
            return unreadable(*f);
        // Ties the file name to its content: a package renamed to another survey's code is turned
        // away here.
        if (!findHeld(package.surveysLayout, package.surveys, kCode, *code))
            return unreadable(QStringLiteral("Its EXPTSURV holds no survey %1.").arg(*code));
        // Comes last because the rules read the package's code, surveys and layout, all filled in
        // by now.
        return acceptable(package);
    }();
    // The extracted files are removed only on a problem. After a success they must stay, as the
    // readers in opened_ still read from them.
    if (problem) {
        clearExtracted();
        return *problem;
    }
    return package;
}

// A refusal, unless the checks fail to read the package (they say so).
std::optional<PackageProblem> PackageReader::acceptable(const LoadedPackage& package) {
    // The rules run in order and the first one broken decides the message; nullopt means the
    // package may be merged. An office package is checked only against work it would replace, a
    // technician's against what this office holds.
    const QString& code = package.code;
    const std::vector<Record>& received = package.surveys;
    const TableLayout& sl = package.surveysLayout;
    // The field index is used without a test for -1 because openMember has already matched this
    // layout to the database's own surveys table.
    const auto field = [&](const Record& r, const QString& f) { return r[size_t(sl.fieldIndex(f))]; };
    const Table surveys = store_.table(tables::kSurveys.name);
    const QString surv1 = tables::kSurveys.byCode;
    // Finds the live survey of that code; a deleted one is looked for separately, with
    // DeletedOnly.
    const auto held = [&](const QString& c) { return surveys.seek(surv1, surveys.makeKey(surv1, {c})); };
    const QString shownCode = trimBlanks(code);

    if (kind_ == PackageKind::Office) {
        // A survey holding work not yet packaged for the office is never replaced by the
        // office's copy of it.
        const ExchangeState exchange(store_);
        const QStringList unsent = exchange.unsentSurveys();
        for (const Record& rec : received) {
            const QString c = field(rec, kCode).toString();
            // The unsent list holds trimmed codes, so the comparison trims too, while the key is
            // made from the code as stored. A listed survey no longer held here has nothing to be
            // replaced. One conflict refuses the whole package, not just that survey.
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
            // A blank STATUS means open. Closed here and blank in the package is refused; closed
            // on both sides, or open here, goes on to the next survey.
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
        // An office package may bring surveys this workstation has never had, so the checks below
        // are not made for it.
        return std::nullopt;
    }

    // A technician's package carries its own survey and that survey's inspections, nothing else.
    if (received.size() != 1) {
        // The message lists every code found, so the user can see which surveys the package mixes.
        QStringList codes;
        for (const Record& rec : received) codes << trimBlanks(field(rec, kCode).toString());
        return refused(QStringLiteral("Its EXPTSURV holds %1 surveys (%2), where a package from a technician "
                                      "holds its own survey %3 alone.")
                           .arg(received.size())
                           .arg(codes.join(QStringLiteral(", ")), shownCode));
    }
    // The survey must be one this office issued and still holds.
    const Record& mineRec = received.front();
    // load has found `code` among the records and there is exactly one, so mineRec is that survey
    // and the lookup here concerns the same one.
    const std::optional<Row> mine = held(code);
    if (!mine) {
        // A deletion shows in two ways: the record is still in the table, marked deleted, or it is
        // gone but the folder kept when the survey was sent remains. Without the second test, such
        // a survey would be reported as never issued.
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
        // One row per code to look up: the survey's field, the register and tag to search, and the
        // word for it in the message.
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
        // A blank code names nothing, so a survey without a technician, for example, passes this
        // check.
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
        // Site, start date and start time together identify a survey beyond its code. They are
        // taken as stored, without trimming, which works because both records have the same field
        // widths.
        const QString site = field(mineRec, QStringLiteral("LOCATION")).toString();
        const QDate date = field(mineRec, QStringLiteral("STARTDT")).toDate();
        const QString time = field(mineRec, QStringLiteral("STARTTM")).toString();
        // One difference is enough: the same site and date with a start time of 0900 in the
        // package and 1430 here is treated as another survey.
        if (mine->text(QStringLiteral("LOCATION")) != site || mine->date(QStringLiteral("STARTDT")) != date ||
            mine->text(QStringLiteral("STARTTM")) != time) {
            // Words both sides of the message alike, so that the user can compare them. An invalid
            // date shows as "(no date)", and the site's name is left out when the lookup gives a
            // blank one.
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

}  // namespace tarven
