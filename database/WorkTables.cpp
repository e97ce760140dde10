#include "database/WorkTables.h"

#include "database/TableNames.h"
#include "shell/FieldText.h"

#include <algorithm>

namespace tarven::worktables {

namespace {

// Copies the live TARSITE records whose LOCATION is `location` (8 characters) into `target`,
// whole and by position, in code order.
qint64 copySituationsOf(const Table& source, Table& target, const QString& location) {
    const QString key = source.makeKey(tables::kSituations.bySite, {location});
    std::vector<Record> found;
    source.scan({tables::kSituations.bySite, Visibility::Live, key, true}, [&](const Row& r) {
        found.push_back(r.values);
        return true;
    });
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

void prepareInspections(const TableStore& data, const QString& tempDir) {
    TableStore work = TableStore::openWorkStore(tempDir);
    work.copyStructure(data.table(tables::kInspections.name), tables::kInspectionsWork.name, {},
                       {inspectionsTag()});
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
    Transaction t(work);
    Table target = work.copyStructure(source, tables::kSituationsWork.name, {}, {situationsTag()});
    const qint64 n = copySituationsOf(source, target, QString(8, u' '));
    t.commit();
    return n;
}

qint64 fillSiteSituations(TableStore& work, const TableStore& data, const QString& siteCode) {
    const Table source = data.table(tables::kSituations.name);
    Transaction t(work);
    Table target = work.copyStructure(source, tables::kSituationsWork.name, {}, {situationsTag()});
    qint64 n = 0;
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
    std::reverse(rows.begin(), rows.end());
    return rows;
}

}  // namespace tarven::worktables
