// The work tables of the temporary folder's work store: each an empty copy of its table with its
// tag, the general and the site's own situations copied as the screens need them, and the
// inspections read newest first.

#include "database/WorkTables.h"
#include "registers/RegisterFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tarven {
namespace {

using namespace tarven::test;
namespace wt = tarven::worktables;

QStringList fieldNames(const Table& t) {
    QStringList out;
    for (const FieldDef& f : t.layout().fields) out << f.name;
    return out;
}

// The same list for a layout that is not backed by a table, so that a work table can be compared
// with the definition of its base table. The order of the fields counts in the comparison.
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
        // The fields of the one tag, which bears the name of the work table. Their order sets the
        // sort order, so it is compared too.
        QStringList tagFields;
        // Captures the data folder and the store by reference. The list of cases must not outlive
        // them.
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
            // The block closes the work store again, so that the second preparation finds no other
            // user of the file.
            TableStore work = TableStore::openWorkStore(db.tempPath());
            Table t = work.table(c.work);
            EXPECT_EQ(fieldNames(t), fieldNames(tableLayout(c.base)));
            ASSERT_TRUE(t.hasTag(c.work));
            EXPECT_EQ(t.layout().tag(c.work)->fields, c.tagFields);
            EXPECT_EQ(t.count(), 0);
            // Leaves a record behind so that the second preparation has something to get rid of.
            // With an empty table, a preparation that did nothing would pass as well.
            t.append(emptyRecord(t.layout()));  // what the screen left behind
        }
        c.prepare();
        TableStore work = TableStore::openWorkStore(db.tempPath());
        // Deleted records are counted as well: the earlier record must be gone, not just marked.
        EXPECT_EQ(work.table(c.work).count(Visibility::All), 0);
    }
}

// TMPINSP that is already an empty copy with its tag is left as it is (nothing written); any
// record (a deleted one too), another field list or another tag makes the menu replace it.
TEST(WorkTables, AnEmptyInspectionsTableOfTheSameShapeIsKeptAnyOtherReplaced) {
    DataFolder db;
    TableStore data = db.open();
    struct Case {
        const char* what;
        std::function<void(TableStore&)> leave;  // what the work store holds before the press
        // True if the second preparation must leave the work file byte for byte as it was.
        bool kept;
    };
    // It has the name of the proper tag but another key field, so comparing tag names alone would
    // wrongly keep the table.
    const TagDef other{"TMPINSP", {"ASSET"}};
    const std::vector<Case> cases = {
        {"as the menu made it", [](TableStore&) {}, true},
        {"a record",
         [](TableStore& w) { w.table("TMPINSP").append(emptyRecord(w.table("TMPINSP").layout())); }, false},
        {"a record marked deleted",
         [](TableStore& w) {
             Table t = w.table("TMPINSP");
             // The table looks empty to a count of live records, so the check for emptiness has to
             // include deleted ones.
             t.markDeleted(t.append(emptyRecord(t.layout())));
         },
         false},
        {"another tag",
         [&](TableStore& w) { w.copyStructure(data.table("TARINSP"), "TMPINSP", {}, {other}); }, false},
        {"a field more",
         [&](TableStore& w) {
             w.copyStructure(data.table("TARINSP"), "TMPINSP", {FieldDef{"EXTRA", FieldType::Character, 4}},
                             {wt::inspectionsTag()});
         },
         false},
        {"none at all", [](TableStore& w) { w.dropTable("TMPINSP"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a proper table, whatever the case before left in the work store.
        wt::prepareInspections(data, db.tempPath());
        {
            // The change is made and the store closed before the bytes are read, so that they show
            // the finished state of the file.
            TableStore work = TableStore::openWorkStore(db.tempPath());
            c.leave(work);
        }
        const QString file = QDir(db.tempPath()).filePath(TableStore::workFileName());
        // If the file cannot be opened this yields no bytes. The stricter check after the second
        // preparation then reports the trouble.
        const QByteArray bytes = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        wt::prepareInspections(data, db.tempPath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Comparing bytes also catches a table replaced by an identical one, which the checks on
        // its content could not tell from one that was kept. The message appears only on failure
        // and so names what happened contrary to the expectation.
        EXPECT_EQ(f.readAll() == bytes, c.kept) << "the work file was " << (c.kept ? "written" : "left");
        TableStore work = TableStore::openWorkStore(db.tempPath());
        Table t = work.table("TMPINSP");
        EXPECT_EQ(t.count(Visibility::All), 0);
        EXPECT_EQ(fieldNames(t), fieldNames(tableLayout("TARINSP")));
        // Exactly one tag, so a replaced table does not carry the foreign one along with its own.
        ASSERT_EQ(t.layout().tags.size(), 1u);
        EXPECT_EQ(t.layout().tag("TMPINSP")->fields, (QStringList{"EVENTDT", "EVENTTM"}));
    }
}

TEST(WorkTables, GeneralSituationsAreCopiedWholeInCodeOrderWithoutDeletedOrSiteOnes) {
    DataFolder db;
    TableStore data = db.open();
    // The records go in out of code order, so FLR 09 before RM 237 in the result comes from
    // sorting. Records put in without a LOCATION are the general ones.
    put(data, "TARSITE", {{"CODE", "RM 237"}, {"DESCRIP", "Room"}});
    put(data, "TARSITE", {{"CODE", "00000001"}, {"LOCATION", "00000004"}, {"DESCRIP", "Own"}});
    put(data, "TARSITE", {{"CODE", "FLR 09"}, {"DESCRIP", "Floor"}, {"FLAG", true}});
    const qint64 gone = put(data, "TARSITE", {{"CODE", "BAY"}, {"DESCRIP", "Bay"}});
    data.table("TARSITE").markDeleted(gone);

    // Returns the number of records copied. Of the four, "Own" belongs to a site and BAY is
    // deleted, which leaves 2.
    EXPECT_EQ(wt::prepareSituations(data, db.tempPath()), 2);
    TableStore work = TableStore::openWorkStore(db.tempPath());
    Table t = work.table("TMPSITE");
    EXPECT_EQ(column(t, "CODE"), (QStringList{"FLR 09", "RM 237"}));
    EXPECT_EQ(column(t, "DESCRIP"), (QStringList{"Floor", "Room"}));
    // The first row is FLR 09, the only record stored with FLAG set. Copying just code and
    // description would lose it.
    EXPECT_TRUE(t.first()->logical("FLAG"));  // whole records
}

TEST(WorkTables, SiteSituationsHoldOnlyThatSitesOwnAndABlankSiteHasNone) {
    DataFolder db;
    TableStore data = db.open();
    // The general record has a blank LOCATION and would match a blank site if the two were simply
    // compared. The blank cases below guard against that.
    put(data, "TARSITE", {{"CODE", "FLR 09"}, {"DESCRIP", "General"}});
    put(data, "TARSITE", {{"CODE", "00000002"}, {"LOCATION", "00000007"}, {"DESCRIP", "Seven b"}});
    put(data, "TARSITE", {{"CODE", "00000001"}, {"LOCATION", "00000007"}, {"DESCRIP", "Seven a"}});
    // This site differs from 00000007 only in where the digit stands, so a match on part of the
    // number would mix the two.
    put(data, "TARSITE", {{"CODE", "00000003"}, {"LOCATION", "00000070"}, {"DESCRIP", "Seventy"}});

    struct Case {
        QString site;
        QStringList codes;
    };
    // All rounds share one work store. A site without records after one with records shows that
    // the rows of the earlier round are gone.
    for (const Case& c : std::vector<Case>{{"00000007", {"00000001", "00000002"}},
                                           {"00000070", {"00000003"}},
                                           {"00000099", {}},
                                           {"        ", {}},
                                           {"", {}}}) {
        SCOPED_TRACE(c.site.toStdString());
        // The returned count must agree with the rows found in the table, 0 for an unknown or
        // blank site included.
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
    // A and C share a date, so the time decides between them: 17:30 puts C before A. B has the
    // earliest time of all but the latest live date and comes first, so the date has to weigh more
    // than the time.
    t.appendByName({{"ASSET", "A"}, {"EVENTDT", QDate(2023, 5, 1)}, {"EVENTTM", "09:00:00"}});
    t.appendByName({{"ASSET", "B"}, {"EVENTDT", QDate(2024, 1, 2)}, {"EVENTTM", "08:00:00"}});
    t.appendByName({{"ASSET", "C"}, {"EVENTDT", QDate(2023, 5, 1)}, {"EVENTTM", "17:30:00"}});
    // D has the latest date and would lead the list if deleted records were read.
    const qint64 gone = t.appendByName({{"ASSET", "D"}, {"EVENTDT", QDate(2025, 1, 1)}});
    t.markDeleted(gone);
    QStringList order;
    for (const Row& r : wt::inspectionsNewestFirst(t)) order << r.text("ASSET").trimmed();
    EXPECT_EQ(order, (QStringList{"B", "C", "A"}));
}

}  // namespace
}  // namespace tarven
