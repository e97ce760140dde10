// The structure upgrade on real databases of structure "1.00".
#include "DatabaseTestSupport.h"
#include "database/DatabaseBuild.h"
#include "database/StructureUpgrade.h"
#include "database/VersionGate.h"
#include "platform/FileLock.h"

#include <QDir>
#include <QFile>

using namespace tarven;
using namespace tarven::test;

namespace {

// The version is padded with blanks to ten characters, while stored versions in these tests carry
// no padding. "1.01" must still count as up to date against it, so the comparison cannot be one of
// plain text.
const QString kProgram = QStringLiteral("1.01      ");

TEST(StructurePlan, StatesAndPlans) {
    // An absent stored value stands for a database without a version record. In plan, an empty
    // list means there is nothing to do, while no value means that no step leads from the stored
    // version to the program's. State and plan are checked separately because a database can be
    // older and still have no plan.
    struct Case {
        std::optional<QString> stored;
        StructureState state;
        std::optional<QStringList> plan;
    };
    // Values decide the state, but a plan also needs a step that starts exactly at the stored
    // value. "1.0" equals 1.00 and so gets the step to 1.01. "1.005" lies between 1.00 and 1.01,
    // so it is older, yet no step begins there and it has no plan.
    const Case cases[] = {
        {QString("1.01"), StructureState::UpToDate, QStringList{}},
        {QString("1.010"), StructureState::UpToDate, QStringList{}},
        {QString("1.00"), StructureState::Older, QStringList{"1.01"}},
        {QString("1.0"), StructureState::Older, QStringList{"1.01"}},
        {std::nullopt, StructureState::Older, QStringList{"1.01"}},
        {QString(""), StructureState::Older, QStringList{"1.01"}},
        {QString("0.90"), StructureState::Older, std::nullopt},  // no step starts there
        {QString("ABC"), StructureState::Older, std::nullopt},
        {QString("1.005"), StructureState::Older, std::nullopt},
        {QString("1.02"), StructureState::Newer, std::nullopt},
        {QString("10.00"), StructureState::Newer, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<missing>").toStdString());
        EXPECT_EQ(structureState(c.stored, kProgram), c.state);
        EXPECT_EQ(upgradePlan(c.stored, kProgram), c.plan);
    }
}

// Googletest builds a new fixture object for each test, so the data folder and both lists start
// out empty every time.
class StructureUpgradeTest : public ::testing::Test {
protected:
    TempFolder data;
    QStringList lines, messageLines;

    // Runs one upgrade on the data folder and collects what it reports. Both lists are only ever
    // appended to, so after two calls in one test they hold the output of both. A StoreError from
    // run() passes through to the caller.
    UpgradeOutcome upgrade() {
        StructureUpgrade up(data.path(), kProgram);
        StructureUpgrade::Report r;
        r.messageLine = [this](const QString& t) { messageLines << t; };
        r.line = [this](const QString& t) { lines << t; };
        return up.run(r);
    }
    // Appends one record per code through a store of its own, which closes on return. That matters
    // because an upgrade started while another store has the folder open ends as InUse.
    void addSituations(const QStringList& codes) {
        TableStore store = TableStore::open(StoreLocation::dataFolder(data.path()));
        Table t = store.table("TARSITE");
        for (const QString& c : codes) t.appendByName({{"CODE", c}, {"DESCRIP", "Situation " + c}});
    }
    QString lockFile() const { return data.file("LOCKED.DCT"); }
};

TEST_F(StructureUpgradeTest, OldSituationsGetTheirSiteFieldAtTheEndAndTheNewTags) {
    makeDatabase(data.path(), QString("1.00"), true);
    addSituations({"KITCHEN", "STORE", "YARD"});
    // A completed upgrade removes this file, as checked below. The test for databases that need no
    // upgrade checks the opposite, that it stays.
    ASSERT_TRUE(writeAll(data.file("OLD.BAK"), "x"));
    {
        // The block closes the store before the upgrade, which needs the database to itself.
        TableStore store = TableStore::open(StoreLocation::dataFolder(data.path()));
        ASSERT_TRUE(store.table("TARSITE").hasTag("TARSITE"));
        // Records are numbered from 1 in the order they were added, so this deletes STORE and
        // leaves KITCHEN and YARD live.
        store.table("TARSITE").markDeleted(2);
    }

    EXPECT_EQ(upgrade(), UpgradeOutcome::Completed);
    // The heading with both versions arrives through messageLine and the progress texts through
    // line. They are compared apart so that a text sent to the wrong one shows up.
    EXPECT_EQ(messageLines, QStringList{"Updating Database Structure from 1.00 to 1.01"});
    EXPECT_EQ(lines, (QStringList{"Updating structure 1.01", "Update Completed"}));
    EXPECT_EQ(storedVersion(data.path()), "1.01");
    EXPECT_FALSE(QFileInfo::exists(lockFile()));
    EXPECT_FALSE(QFileInfo::exists(data.file("OLD.BAK")));

    TableStore store = TableStore::open(StoreLocation::dataFolder(data.path()));
    Table t = store.table("TARSITE");
    // The added field goes behind the existing ones, whereas a newly built database has LOCATION
    // second. Both orders therefore occur at version 1.01, and code that reads situations must
    // find fields by name, not by position.
    EXPECT_EQ(fieldNames(t), (QStringList{"CODE", "DESCRIP", "FLAG", "LOCATION"}));
    EXPECT_EQ(t.layout().fields.back().width, 8);
    EXPECT_EQ(tagKeys(t), tagKeys(situationsLayoutUpgraded()));
    EXPECT_FALSE(t.hasTag("TARSITE"));
    // Counting all records includes the deleted STORE, so the result is 3 although only two
    // records are live.
    EXPECT_EQ(t.count(Visibility::All), 3);  // the upgrade packs nothing
    QStringList general;
    // Records that existed before the upgrade get a blank LOCATION, which marks them as general
    // situations. The key is eight blanks because the field is eight wide. CODE is trimmed for the
    // comparison but LOCATION is not, so the expected texts also show the full width of the blank
    // field.
    for (const Row& r : t.page({"TARSITE02", Visibility::Live, QString(8, ' '), true}, std::nullopt, 10))
        general << r.text("CODE").trimmed() + "@" + r.text("LOCATION");
    EXPECT_EQ(general, (QStringList{"KITCHEN@        ", "YARD@        "}));
    // The other tables are left as they were.
    EXPECT_EQ(tagKeys(store.table("TARIV")), tagKeys(tableLayout("TARIV")));
}

// A new database is stored as 1.00 but already has the LOCATION field. The step must therefore
// cope with a field that is present and must not add it a second time.
TEST_F(StructureUpgradeTest, ANewlyBuiltDatabaseKeepsItsFieldsAndGetsItsTagsRebuilt) {
    TempFolder program;
    DatabaseBuild build(data.path(), program.path());
    ASSERT_EQ(build.run(), BuildOutcome::Done);
    ASSERT_EQ(storedVersion(data.path()), "1.00");
    {
        TableStore store = TableStore::open(StoreLocation::dataFolder(data.path()));
        // With this tag removed, the tag comparison at the end can succeed only if the upgrade
        // really builds the tags again.
        ASSERT_TRUE(store.table("TARSITE").dropTag("TARSITE02"));
    }
    EXPECT_EQ(upgrade(), UpgradeOutcome::Completed);
    EXPECT_EQ(storedVersion(data.path()), "1.01");
    TableStore store = TableStore::open(StoreLocation::dataFolder(data.path()));
    Table t = store.table("TARSITE");
    EXPECT_EQ(fieldNames(t), (QStringList{"CODE", "LOCATION", "DESCRIP", "FLAG"}));
    EXPECT_EQ(tagKeys(t), tagKeys(tableLayout("TARSITE")));
}

TEST_F(StructureUpgradeTest, AMissingVersionRecordIsWrittenAsTheFirstVersionThenUpgraded) {
    makeDatabase(data.path(), std::nullopt, true);
    EXPECT_EQ(upgrade(), UpgradeOutcome::Completed);
    // The two blanks after "from" are intended: the stored version is missing, so nothing stands
    // between them.
    EXPECT_EQ(messageLines, QStringList{"Updating Database Structure from  to 1.01"});
    EXPECT_EQ(storedVersion(data.path()), "1.01");
    // Deleted records count too, so a single record shows that the step from 1.00 to 1.01 left no
    // second version record behind.
    EXPECT_EQ(TableStore::open(StoreLocation::dataFolder(data.path())).table("TARPM").count(Visibility::All),
              1);
}

TEST_F(StructureUpgradeTest, AFailureInsideTheStepLeavesVersionAndTableAsTheyWere) {
    // A situations table whose CODE cannot take part in a key: the site field is added, the old
    // tag dropped, and then building TARSITE01 fails.
    {
        TableStore store =
            TableStore::open(StoreLocation::dataFolder(data.path()), TableStore::Create::IfMissing);
        store.createTable(tableLayout("TARPM")).append(versionRecord("1.00"));
        // TARSITE01 needs CODE in its key and a memo field cannot serve there, so the failure
        // comes only after the table has already been altered.
        TableLayout odd{"TARSITE",
                        {{"CODE", FieldType::Memo, 0},
                         {"DESCRIP", FieldType::Character, 30},
                         {"FLAG", FieldType::Logical, 1}},
                        {{"TARSITE", {"DESCRIP"}}}};
        Table t = store.createTable(odd);
        t.append({QString("A"), QString("first"), false});
    }
    // Taken once the block above has closed its store, as the state that the failed upgrade has to
    // restore.
    const QStringList before = snapshot(data.path());
    try {
        upgrade();
        ADD_FAILURE() << "the upgrade went through";
    } catch (const StoreError& e) {
        // The tag name in the message proves how far the step got. An earlier failure would also
        // leave the database unchanged, and the checks below would then say nothing about undoing
        // work.
        EXPECT_TRUE(e.message().contains("TARSITE01")) << e.message().toStdString();  // past addField
    }
    // The added field and the dropped tag must both be undone, so the step takes effect as a whole
    // or not at all.
    EXPECT_EQ(snapshot(data.path()), before);
    EXPECT_EQ(storedVersion(data.path()), "1.00");
    // The lock file stays behind, closed, for the next start-up to remove.
    EXPECT_TRUE(QFileInfo::exists(lockFile()));
    // The lock itself must be released even when run() ends by an exception. Otherwise the next
    // start could not tell the leftover file from an upgrade in progress.
    EXPECT_FALSE(FileLock::isHeld(lockFile()));
}

TEST_F(StructureUpgradeTest, NothingIsTouchedWhenNoStepAppliesOrTheDatabaseIsNewerOrCurrent) {
    struct Case {
        const char* stored;
        UpgradeOutcome outcome;
    };
    // A newer database (1.02) gives the same outcome as an older one without a step (0.90).
    // "1.010" has the value of 1.01 and is therefore up to date.
    for (const Case& c : {Case{"0.90", UpgradeOutcome::NoStep}, Case{"ABC", UpgradeOutcome::NoStep},
                          Case{"1.02", UpgradeOutcome::NoStep}, Case{"1.010", UpgradeOutcome::UpToDate}}) {
        SCOPED_TRACE(c.stored);
        TempFolder folder;
        makeDatabase(folder.path(), QString(c.stored), true);
        ASSERT_TRUE(writeAll(folder.file("OLD.BAK"), "x"));
        const QStringList before = snapshot(folder.path());
        StructureUpgrade up(folder.path(), kProgram);
        QStringList shown;
        StructureUpgrade::Report r;
        r.line = [&](const QString& t) { shown << t; };
        EXPECT_EQ(up.run(r), c.outcome);
        // The version is handed back exactly as stored: "1.010" is not shortened to "1.01".
        EXPECT_EQ(up.storedVersion(), c.stored);
        EXPECT_TRUE(shown.isEmpty());  // in particular no "Update Completed"
        EXPECT_EQ(snapshot(folder.path()), before);
        // Clearing away such files belongs to an upgrade that really runs, so a refused or
        // needless one leaves them.
        EXPECT_TRUE(QFileInfo::exists(folder.file("OLD.BAK")));
        EXPECT_FALSE(QFileInfo::exists(folder.file("LOCKED.DCT")));
    }
}

TEST_F(StructureUpgradeTest, LockFileAndAWorkstationWithTheDatabaseOpenStopItWithoutChange) {
    makeDatabase(data.path(), QString("1.00"), true);
    addSituations({"KITCHEN"});
    const QStringList before = snapshot(data.path());

    {
        FileLock other;
        // While this lock is held the upgrade stops with LockPresent. The end of the block
        // releases it before the next case.
        ASSERT_TRUE(other.tryLock(lockFile(), FileLock::Mode::Exclusive));
        EXPECT_EQ(upgrade(), UpgradeOutcome::LockPresent);
    }
    // The file outlives the lock that was held on it, and removing it keeps the second case
    // independent of the first.
    ASSERT_TRUE(QFile::remove(lockFile()));
    {
        // Ordinary use by another store is enough to refuse the upgrade. Exclusive use is not
        // needed for that.
        TableStore workstation = TableStore::open(StoreLocation::dataFolder(data.path()));
        EXPECT_EQ(upgrade(), UpgradeOutcome::InUse);
        // The refused attempt must not disturb the workstation, whose open store still reads its
        // record.
        EXPECT_EQ(workstation.table("TARSITE").count(), 1);
    }
    // This covers both attempts, since the list collects over the whole test.
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(snapshot(data.path()), before);
    // By the time the upgrade finds the database in use it may already have taken its lock, so
    // this checks that none is still held afterwards.
    EXPECT_FALSE(FileLock::isHeld(lockFile()));
}

// Every file of the folder with its bytes (a folder as "name/"): "nothing changed" for a
// database that cannot be opened.
QStringList folderBytes(const QString& folder) {
    QStringList out;
    // Hidden entries are included and the list is sorted by name, so two lists of an unchanged
    // folder are equal element by element. Subfolders appear by name only and are not entered.
    for (const QFileInfo& fi :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (fi.isDir()) out << fi.fileName() + "/";
        else out << fi.fileName() + " " + QString::fromLatin1(readAll(fi.filePath()).toHex());
    }
    return out;
}

TEST_F(StructureUpgradeTest, OnlyADatabaseHeldElsewhereIsInUseADamagedOrUnopenableOneSaysWhy) {
    enum class Fault { HeldExclusively, Garbage, FolderForFile, Unreadable, Missing };
    struct Case {
        Fault fault;
        UpgradeOutcome outcome;
        // A null pointer means that openProblem() must stay empty.
        const char* problem;  // in the store's text
    };
    const Case cases[] = {
        {Fault::HeldExclusively, UpgradeOutcome::InUse, nullptr},
        {Fault::Garbage, UpgradeOutcome::CannotOpen, "is damaged or is not a database"},
        {Fault::FolderForFile, UpgradeOutcome::CannotOpen, "is not a database file"},
        {Fault::Unreadable, UpgradeOutcome::CannotOpen, "Cannot open the database"},
        {Fault::Missing, UpgradeOutcome::CannotOpen, "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.fault));
        TempFolder folder;
        makeDatabase(folder.path(), QString("1.00"), true);
        const QString container = folder.file(TableStore::containerFileName());
        const QStringList tables = snapshot(folder.path());
        // Both live outside the switch so that the hold lasts while the upgrade runs. The
        // exclusive use refers to the store and is declared after it, so it is destroyed first,
        // also when an ASSERT leaves the test early.
        std::optional<TableStore> other;
        std::optional<ExclusiveUse> exclusive;
        switch (c.fault) {
        case Fault::HeldExclusively:
            other.emplace(TableStore::open(StoreLocation::dataFolder(folder.path())));
            exclusive.emplace(*other);
            ASSERT_TRUE(exclusive->ok());
            break;
        case Fault::Garbage:
            ASSERT_TRUE(writeAll(container, QByteArray(4096, 'x') + "not a database at all"));
            break;
        case Fault::FolderForFile:
            // A folder takes the place of the database file, so the path exists but cannot be
            // opened as a file.
            ASSERT_TRUE(QFile::remove(container));
            ASSERT_TRUE(QDir().mkpath(container));
            break;
        case Fault::Unreadable:
            ASSERT_TRUE(QFile::setPermissions(container, QFileDevice::Permissions()));
            // Taking the permissions away has no effect for some users. If the file can still be
            // read, the fault was not produced, and the case is skipped after access is restored.
            if (QFile probe(container); probe.open(QIODevice::ReadOnly)) {
                // Permissions do not bind this process (it runs as the superuser).
                QFile::setPermissions(container, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                continue;
            }
            break;
        case Fault::Missing: ASSERT_TRUE(QFile::remove(container)); break;
        }
        // Taken after the fault was made, so the later comparison shows that the upgrade neither
        // repairs nor replaces the broken database.
        const QStringList bytes = folderBytes(folder.path());

        StructureUpgrade up(folder.path(), kProgram);
        QStringList shown;
        StructureUpgrade::Report r;
        r.line = [&](const QString& t) { shown << t; };
        r.messageLine = [&](const QString& t) { shown << t; };
        EXPECT_EQ(up.run(r), c.outcome);
        if (c.problem) {
            EXPECT_TRUE(up.openProblem().contains(c.problem)) << up.openProblem().toStdString();
            // The text must also name the file, written with the separators of the platform.
            EXPECT_TRUE(up.openProblem().contains(QDir::toNativeSeparators(container)))
                << up.openProblem().toStdString();
        } else {
            EXPECT_TRUE(up.openProblem().isEmpty());
        }
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folder.file("LOCKED.DCT")));
        if (c.fault == Fault::HeldExclusively) {
            // The exclusive use goes before the store it refers to. Only then are the tables read
            // again and compared with the state from before the hold.
            exclusive.reset();
            other.reset();
            EXPECT_EQ(snapshot(folder.path()), tables);
        } else {
            EXPECT_EQ(folderBytes(folder.path()), bytes);
        }
        // Gives access back after the Unreadable case. The result is ignored because in the
        // Missing case there is no file.
        QFile::setPermissions(container, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

TEST_F(StructureUpgradeTest, AStaleLockFileIsClearedAndTheUpgradeRuns) {
    makeDatabase(data.path(), QString("1.00"), true);
    // Nobody holds a lock on this file. Its presence alone does not stop an upgrade, in contrast
    // to the held lock that leads to LockPresent.
    ASSERT_TRUE(writeAll(lockFile(), ""));  // left by an upgrade that ended abnormally
    EXPECT_EQ(upgrade(), UpgradeOutcome::Completed);
    EXPECT_FALSE(QFileInfo::exists(lockFile()));
}

}  // namespace
