// The version gate, the version record and the decimal comparison of version texts.
#include "DatabaseTestSupport.h"
#include "database/VersionGate.h"
#include "shell/ErrorHandlers.h"
#include "shell/Globals.h"

using namespace tarven;
using namespace tarven::test;

namespace {

TEST(VersionCompare, ComparesAsDecimalNumbers) {
    struct Case {
        const char* a;
        const char* b;
        // The sign expected for a against b: -1 for less, 0 for equal, 1 for greater.
        int want;
    };
    // Digits after the point count as decimals, not as a separate number: 1.1 is 1.10 and so
    // greater than 1.09, although 9 is greater than 1. The 21-digit pair exceeds a 64-bit integer,
    // and as doubles both would round to the same value, so neither type can carry the comparison.
    const Case cases[] = {
        {"1.01", "1.01      ", 0},
        {"1.010", "1.01", 0},  // differs as text
        {"01.01", "1.01", 0},
        {"1.00", "1.01", -1},
        {"1.1", "1.09", 1},
        {"10.00", "9.99", 1},               // text order would say less
        {"1.0000000000000001", "1.00", 1},  // a double would say equal
        {"123456789012345678901.5", "123456789012345678901.4", 1},
        {"", "0.00", 0},  // not a number: 0
        {"ABC", "0", 0},
        {"ABC", "1.01", -1},
        {"1.01abc", "1.01", 0},  // the number at the start
        {"  1.01", "1.01", 0},
        {"1.", "1.00", 0},
        {".5", "0.50", 0},
        {"+2", "2", 0},
        {"-1", "0", -1},
        {"-0.00", "0", 0},
        {"-1.5", "-1.4", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and equal pairs stay 0. Each row thus checks
        // both directions.
        EXPECT_EQ(compareVersions(c.b, c.a), -c.want) << c.b << " vs " << c.a;
    }
}

TEST(VersionCompare, NextVersionAddsOneHundredthWithTwoDecimals) {
    EXPECT_EQ(nextVersion("1.00"), "1.01");
    // The hundredths carry into the tenths, and in 9.99 on into a further digit before the point.
    // The result is compared as text, so the two decimals are part of the rule: "1" gives "1.01",
    // and the blanks and the third decimal of " 1.000 " disappear.
    EXPECT_EQ(nextVersion("1.09"), "1.10");
    EXPECT_EQ(nextVersion("0.99"), "1.00");
    EXPECT_EQ(nextVersion("9.99"), "10.00");
    EXPECT_EQ(nextVersion("1"), "1.01");
    EXPECT_EQ(nextVersion(" 1.000 "), "1.01");
}

class VersionRecordTest : public ::testing::Test {
protected:
    TempFolder data;
};

TEST_F(VersionRecordTest, UpdateStpmWritesTheOneVersionRecordAndCreatesItWhenMissing) {
    makeDatabase(data.path(), std::nullopt, false);
    TableStore store = TableStore::open(StoreLocation::dataFolder(data.path()));
    Table pm = store.table("TARPM");
    // Another system code, and a deleted version record: neither is the version record.
    pm.appendByName({{"DESIGNATOR", "S"}, {"CODE", "01"}, {"DESCRIP", "other"}});
    // Appended and deleted at once. A read that ignored the deletion mark would find 0.90 below.
    pm.markDeleted(pm.append(versionRecord("0.90")));
    EXPECT_EQ(readStoredVersion(store), std::nullopt);

    // No live version record exists yet, so this call has to create one. The second call finds it
    // and changes it in place.
    EXPECT_TRUE(updateStpm(store, "1.00"));
    EXPECT_EQ(readStoredVersion(store), "1.00");
    EXPECT_TRUE(updateStpm(store, "1.01"));
    EXPECT_EQ(readStoredVersion(store), "1.01");
    // The live records are S01 and the version record. An update that appended instead of
    // rewriting would make three.
    EXPECT_EQ(pm.count(), 2);
    // The key joins both fields: DESIGNATOR "0" and CODE "-1" give "0-1", just as "S" and "01"
    // give "S01".
    const Row v = *pm.seek("TARPM", "0-1");
    EXPECT_EQ(v.text("DESIGNATOR"), "0");
    EXPECT_EQ(v.text("CODE"), "-1");
    EXPECT_EQ(pm.seek("TARPM", "S01")->text("DESCRIP").trimmed(), "other");
}

TEST_F(VersionRecordTest, GateOutcomes) {
    Globals g;
    g.dataLocation = data.path();
    // The cases below rely on this program version. If it changes, the stored versions and the
    // "1.01" written by the form must change with it.
    ASSERT_EQ(g.version, "1.01      ");

    // What the form does in each case: upgrade (writes the program's version), leave alone.
    enum class Form { Upgrades, Leaves };
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool formOpens;
        Form form;
        bool result;
    };
    // Two different tests are at work. Whether the form opens depends on the text, so "1.010"
    // opens it although it equals 1.01. The result depends on the value after the form has closed,
    // so that case passes even when the form does nothing, while 1.00 passes only if the form
    // wrote 1.01.
    const Case cases[] = {
        {"equal", QString("1.01"), false, Form::Leaves, true},
        {"same value, other text", QString("1.010"), true, Form::Leaves, true},
        {"older, upgraded", QString("1.00"), true, Form::Upgrades, true},
        {"older, declined", QString("1.00"), true, Form::Leaves, false},
        {"newer", QString("1.02"), true, Form::Leaves, false},
        {"missing, upgraded", std::nullopt, true, Form::Upgrades, true},
        {"missing, declined", std::nullopt, true, Form::Leaves, false},
        {"empty", QString(""), true, Form::Leaves, false},
        {"not a number", QString("ABC"), true, Form::Leaves, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        g.dataLocation = folder.path();
        makeDatabase(folder.path(), c.stored, false);
        int opened = 0;
        std::optional<QString> handed;
        // Plays the part of the upgrade form: it records what the gate hands over and then
        // upgrades or leaves the database alone.
        const bool result = updateStru(g, [&](const std::optional<QString>& stored) {
            ++opened;
            handed = stored;
            // The gate has closed the database: the form can take it for itself.
            TableStore store = TableStore::open(StoreLocation::dataFolder(folder.path()));
            // Exclusive use fails while another store is open, so ok() shows that the gate let go
            // of the database before calling the form.
            ExclusiveUse ex(store);
            EXPECT_TRUE(ex.ok());
            if (c.form == Form::Upgrades) updateStpm(store, "1.01");
            ex.commit();
        });
        EXPECT_EQ(opened, c.formOpens ? 1 : 0);
        // For the equal version the form is never called and handed stays empty, so there is
        // nothing to compare.
        if (c.formOpens) {
            EXPECT_EQ(handed, c.stored);
        }
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(VersionRecordTest, GateWithoutTheSystemCodesTableRaisesAnErrorWithItsDetails) {
    {
        // The store is a temporary that closes at the end of the statement. It leaves a valid
        // database that holds a customer table but no TARPM.
        TableStore::open(StoreLocation::dataFolder(data.path()), TableStore::Create::IfMissing)
            .createTable(tableLayout("TARCUST"));
    }
    Globals g;
    g.dataLocation = data.path();
    try {
        // An empty function will do for the form, because the error is raised while the version is
        // being read, before any form is needed.
        updateStru(g, {});
        ADD_FAILURE() << "no error";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), errDatabase);
        EXPECT_TRUE(e.message().contains("TARPM")) << e.message().toStdString();
        EXPECT_EQ(e.statement(), "USE TARPM");
        EXPECT_EQ(e.procedure(), "UPDATE_STRU");
        // Only checked to be positive, so that moving code about in the gate does not break the
        // test.
        EXPECT_GT(e.line(), 0);
    }
}

}  // namespace
