/*
 * Builds the temporary tables that screens read, by copying the structure of a permanent table
 * into the work store and giving it a single tag. Inspections and locations are left empty, while
 * situations are also filled, for one location value at a time. The prepare functions open the
 * work store themselves and close it on return; makeLocations and fillSiteSituations work in a
 * store the caller holds open.
 */
#include "database/WorkTables.h"

#include "database/TableNames.h"
#include "shell/FieldText.h"

#include <algorithm>

namespace tarven::worktables {

namespace {

// Copies the live TARSITE records whose LOCATION is `location` (8 characters) into `target`,
// whole and by position, in code order.
qint64 copySituationsOf(const Table& source, Table& target, const QString& location) {
    // The key holds only LOCATION, the first field of this tag, so the matching records lie
    // together and come out ordered by CODE, the second field.
    const QString key = source.makeKey(tables::kSituations.bySite, {location});
    std::vector<Record> found;
    source.scan({tables::kSituations.bySite, Visibility::Live, key, true}, [&](const Row& r) {
        found.push_back(r.values);
        return true;
    });
    // Appending starts only after the scan has ended. Values go in by position, so target must
    // have the fields of source in the same order, as a table made from it by copyStructure has.
    for (const Record& values : found) target.append(values);
    return qint64(found.size());
}

}  // namespace

TagDef inspectionsTag() {
    return {tables::kInspectionsWork.tag, {QStringLiteral("EVENTDT"), QStringLiteral("EVENTTM")}};
}

TagDef locationsTag() {
    return {tables::kSitesWork.tag, {QStringLiteral("CONTRACT"), QStringLiteral("DESCRIP")}};
}

TagDef situationsTag() {
    return {tables::kSituationsWork.tag, {QStringLiteral("CODE"), QStringLiteral("LOCATION")}};
}

namespace {

// Order counts as well as content, since fields are paired by index. Names match without regard to
// case, and width matters only for Character fields.
bool sameFields(const TableLayout& a, const TableLayout& b) {
    if (a.fields.size() != b.fields.size()) return false;
    for (size_t i = 0; i < a.fields.size(); ++i) {
        const FieldDef& x = a.fields[i];
        const FieldDef& y = b.fields[i];
        if (x.name.compare(y.name, Qt::CaseInsensitive) != 0 || x.type != y.type ||
            (x.type == FieldType::Character && x.width != y.width))
            return false;
    }
    return true;
}

// Whether `work`'s TMPINSP is already what replacing it would make: no record at all (not even
// one marked deleted), the fields of `source` and the one tag.
bool freshInspections(const TableStore& work, const Table& source) {
    if (!work.hasTable(tables::kInspectionsWork.name)) return false;
    const Table t = work.table(tables::kInspectionsWork.name);
    // Visibility::All makes a record marked deleted count too, so such a table is replaced rather
    // than kept.
    if (t.first({}, Visibility::All)) return false;
    const TableLayout l = t.layout();
    const TagDef tag = inspectionsTag();
    // The joined text compares the tag fields and their order in one step: "EVENTDT+EVENTTM"
    // matches, "EVENTTM+EVENTDT" does not.
    return sameFields(l, source.layout()) && l.tags.size() == 1 &&
           l.tags[0].name.compare(tag.name, Qt::CaseInsensitive) == 0 &&
           l.tags[0].fields.join(u'+').toUpper() == tag.fields.join(u'+').toUpper();
}

}  // namespace

void prepareInspections(const TableStore& data, const QString& tempDir) {
    TableStore work = TableStore::openWorkStore(tempDir);
    const Table source = data.table(tables::kInspections.name);
    // An empty TMPINSP of the same shape (the surveys screen fills it only for its readers) is
    // left as it is: replacing it would write the same empty table again.
    if (freshInspections(work, source)) return;
    work.copyStructure(source, tables::kInspectionsWork.name, {}, {inspectionsTag()});
}

Table makeLocations(TableStore& work, const TableStore& data) {
    return work.copyStructure(data.table(tables::kSites.name), tables::kSitesWork.name, {}, {locationsTag()});
}

void prepareLocations(const TableStore& data, const QString& tempDir) {
    TableStore work = TableStore::openWorkStore(tempDir);
    makeLocations(work, data);
}

qint64 prepareSituations(const TableStore& data, const QString& tempDir) {
    TableStore work = TableStore::openWorkStore(tempDir);
    const Table source = data.table(tables::kSituations.name);
    // The new structure and its records are committed together, so the count returned belongs to a
    // finished table.
    Transaction t(work);
    Table target = work.copyStructure(source, tables::kSituationsWork.name, {}, {situationsTag()});
    // Eight blanks are a blank LOCATION at full width, the mark of a general situation.
    const qint64 n = copySituationsOf(source, target, QString(8, u' '));
    t.commit();
    return n;
}

qint64 fillSiteSituations(TableStore& work, const TableStore& data, const QString& siteCode) {
    const Table source = data.table(tables::kSituations.name);
    Transaction t(work);
    Table target = work.copyStructure(source, tables::kSituationsWork.name, {}, {situationsTag()});
    qint64 n = 0;
    // The table has been replaced by now, so a blank code also clears the previous site's records.
    // The code is passed on as given, not padded to the 8 characters the copy expects.
    if (!trimBlanks(siteCode).isEmpty()) n = copySituationsOf(source, target, siteCode);
    t.commit();
    return n;
}

qint64 prepareSiteSituations(const TableStore& data, const QString& tempDir, const QString& siteCode) {
    TableStore work = TableStore::openWorkStore(tempDir);
    return fillSiteSituations(work, data, siteCode);
}

std::vector<Row> inspectionsNewestFirst(const Table& tmpinsp) {
    std::vector<Row> rows;
    tmpinsp.scan({tables::kInspectionsWork.tag}, [&](const Row& r) {
        rows.push_back(r);
        return true;
    });
    // Reversing the ascending scan turns both keys round at once: Monday 9:00, Monday 14:00,
    // Tuesday 8:00 becomes Tuesday 8:00, Monday 14:00, Monday 9:00.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

}  // namespace tarven::worktables
