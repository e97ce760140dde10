// The work tables of the temporary folder's work store: each an empty copy of its table with its
// tag, the general and the site's own situations copied as the screens need them, and the
// inspections read newest first.

#include "database/WorkTables.h"
#include "registers/RegisterFixture.h"

#include <QDate>
#include <gtest/gtest.h>

namespace tarven {
namespace {

using namespace tarven::test;
namespace wt = tarven::worktables;

QStringList fieldNames(const Table& t) {
    QStringList out;
    for (const FieldDef& f : t.layout().fields) out << f.name;
    return out;
}

QStringList fieldNames(const TableLayout& l) {
    QStringList out;
    for (const FieldDef& f : l.fields) out << f.name;
    return out;
}

// --- work tables ------------------------------------------------------------------------------

TEST(WorkTables, EachIsAnEmptyCopyOfItsTableWithItsTagAndReplacesAnEarlierOne) {
    DataFolder db;
    TableStore data = db.open();
    struct Case {
        const char* work;
        const char* base;
        QStringList tagFields;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        {"TMPINSP", "TARINSP", {"EVENTDT", "EVENTTM"}, [&] { wt::prepareInspections(data, db.tempPath()); }},
        {"TMPLOC", "TARLOC", {"CONTRACT", "DESCRIP"}, [&] { wt::prepareLocations(data, db.tempPath()); }},
        {"TMPSITE", "TARSITE", {"CODE", "LOCATION"}, [&] { wt::prepareSituations(data, db.tempPath()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.work);
        c.prepare();
        {
            TableStore work = TableStore::openWorkStore(db.tempPath());
            Table t = work.table(c.work);
            EXPECT_EQ(fieldNames(t), fieldNames(tableLayout(c.base)));
            ASSERT_TRUE(t.hasTag(c.work));
            EXPECT_EQ(t.layout().tag(c.work)->fields, c.tagFields);
            EXPECT_EQ(t.count(), 0);
            t.append(emptyRecord(t.layout()));  // what the screen left behind
        }
        c.prepare();
        TableStore work = TableStore::openWorkStore(db.tempPath());
        EXPECT_EQ(work.table(c.work).count(Visibility::All), 0);
    }
}

TEST(WorkTables, GeneralSituationsAreCopiedWholeInCodeOrderWithoutDeletedOrSiteOnes) {
    DataFolder db;
    TableStore data = db.open();
    put(data, "TARSITE", {{"CODE", "RM 237"}, {"DESCRIP", "Room"}});
    put(data, "TARSITE", {{"CODE", "00000001"}, {"LOCATION", "00000004"}, {"DESCRIP", "Own"}});
    put(data, "TARSITE", {{"CODE", "FLR 09"}, {"DESCRIP", "Floor"}, {"FLAG", true}});
    const qint64 gone = put(data, "TARSITE", {{"CODE", "BAY"}, {"DESCRIP", "Bay"}});
    data.table("TARSITE").markDeleted(gone);

    EXPECT_EQ(wt::prepareSituations(data, db.tempPath()), 2);
    TableStore work = TableStore::openWorkStore(db.tempPath());
    Table t = work.table("TMPSITE");
    EXPECT_EQ(column(t, "CODE"), (QStringList{"FLR 09", "RM 237"}));
    EXPECT_EQ(column(t, "DESCRIP"), (QStringList{"Floor", "Room"}));
    EXPECT_TRUE(t.first()->logical("FLAG"));  // whole records
}

TEST(WorkTables, SiteSituationsHoldOnlyThatSitesOwnAndABlankSiteHasNone) {
    DataFolder db;
    TableStore data = db.open();
    put(data, "TARSITE", {{"CODE", "FLR 09"}, {"DESCRIP", "General"}});
    put(data, "TARSITE", {{"CODE", "00000002"}, {"LOCATION", "00000007"}, {"DESCRIP", "Seven b"}});
    put(data, "TARSITE", {{"CODE", "00000001"}, {"LOCATION", "00000007"}, {"DESCRIP", "Seven a"}});
    put(data, "TARSITE", {{"CODE", "00000003"}, {"LOCATION", "00000070"}, {"DESCRIP", "Seventy"}});

    struct Case {
        QString site;
        QStringList codes;
    };
    for (const Case& c : std::vector<Case>{{"00000007", {"00000001", "00000002"}},
                                           {"00000070", {"00000003"}},
                                           {"00000099", {}},
                                           {"        ", {}},
                                           {"", {}}}) {
        SCOPED_TRACE(c.site.toStdString());
        EXPECT_EQ(wt::prepareSiteSituations(data, db.tempPath(), c.site), c.codes.size());
        TableStore work = TableStore::openWorkStore(db.tempPath());
        EXPECT_EQ(column(work.table("TMPSITE"), "CODE"), c.codes);
    }
}

TEST(WorkTables, InspectionsReadNewestFirst) {
    DataFolder db;
    TableStore data = db.open();
    wt::prepareInspections(data, db.tempPath());
    TableStore work = TableStore::openWorkStore(db.tempPath());
    Table t = work.table("TMPINSP");
    t.appendByName({{"ASSET", "A"}, {"EVENTDT", QDate(2023, 5, 1)}, {"EVENTTM", "09:00:00"}});
    t.appendByName({{"ASSET", "B"}, {"EVENTDT", QDate(2024, 1, 2)}, {"EVENTTM", "08:00:00"}});
    t.appendByName({{"ASSET", "C"}, {"EVENTDT", QDate(2023, 5, 1)}, {"EVENTTM", "17:30:00"}});
    const qint64 gone = t.appendByName({{"ASSET", "D"}, {"EVENTDT", QDate(2025, 1, 1)}});
    t.markDeleted(gone);
    QStringList order;
    for (const Row& r : wt::inspectionsNewestFirst(t)) order << r.text("ASSET").trimmed();
    EXPECT_EQ(order, (QStringList{"B", "C", "A"}));
}

}  // namespace
}  // namespace tarven
