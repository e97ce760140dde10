// The database build, pack and reindex on real SQLite containers in temporary data folders.
#include "DatabaseTestSupport.h"
#include "database/DatabaseBuild.h"
#include "platform/FileLock.h"
#include "shell/ErrorHandlers.h"

#include <QFile>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

using namespace tarven;
using namespace tarven::test;

namespace {

// What the build showed, box by box.
struct Recorder {
    QStringList messageLine;
    QMap<QString, QStringList> boxes;  // table name or "Others" -> texts in order
    QStringList order;                 // the tables in the order their boxes were first used

    // The callback holds this recorder by pointer, so the recorder must outlive the build that it
    // is given to.
    BuildProgress progress() {
        return [this](const BuildNotice& n) {
            switch (n.where) {
            case BuildNotice::Where::MessageLine: messageLine << n.text; break;
            case BuildNotice::Where::TableBox:
                // Asked before the next line, since operator[] creates the table's entry: a table
                // enters `order` with its first text and not again.
                if (!boxes.contains(n.table)) order << n.table;
                boxes[n.table] << n.text;
                break;
            case BuildNotice::Where::OthersBox: boxes["Others"] << n.text; break;
            }
        };
    }
};

class DatabaseBuildTest : public ::testing::Test {
protected:
    TempFolder temp, program;
    // Initialised from `temp`, which must therefore stay declared above it.
    QString data = temp.path() + "DATA" + QDir::separator();  // not there yet

    // Reads `data` at each call, so a test may point it at another folder between builds. Without
    // a recorder the build gets an empty callback.
    BuildOutcome build(Recorder* rec = nullptr) {
        DatabaseBuild b(data, program.path());
        return b.run(rec ? rec->progress() : BuildProgress());
    }
    QString lockFile() const { return data + "LOCKED.DCT"; }

    // A built database with live and deleted records in a few tables.
    void fillWithDeletedRecords() {
        ASSERT_EQ(build(), BuildOutcome::Done);
        TableStore store = TableStore::open(StoreLocation::dataFolder(data));
        Transaction tx(store);
        Table iv = store.table("TARIV");
        for (int i = 1; i <= 10; ++i) {
            Record r = emptyRecord(tableLayout("TARIV"));
            r[0] = QString("%1").arg(i, 8, 10, QLatin1Char('0'));
            r[1] = QString("SERIAL %1").arg(i);
            r[4] = QString("TRAP");
            iv.append(r);
        }
        for (qint64 recno : {2, 5, 6, 9}) iv.markDeleted(recno);
        Table insp = store.table("TARINSP");
        for (int i = 1; i <= 6; ++i)
            insp.appendByName({{"SURVEY", i % 2 ? "00000001" : ""},
                               {"ASSET", QString::number(i)},
                               {"EVENTDT", QDate(2024, 3, i)},
                               {"COMMENTS", "note " + QString::number(i)}});
        for (qint64 recno : {2, 4, 6}) insp.markDeleted(recno);  // free slots
        store.table("TARPM").markDeleted(store.table("TARPM").append(versionRecord("0.50")));
        tx.commit();
    }
};

TEST_F(DatabaseBuildTest, BuildsEveryTableWithItsTagsAndSeedsInAnEmptyFolder) {
    writeHolidaySeed(program.path(), {QDate(2024, 12, 25), QDate(2024, 1, 1), QDate(2024, 12, 26)});
    Recorder rec;
    ASSERT_EQ(build(&rec), BuildOutcome::Done);

    EXPECT_EQ(rec.messageLine, (QStringList{"Creating Database", "Creating Tables"}));
    EXPECT_EQ(rec.order, permanentTableNames());
    EXPECT_FALSE(rec.boxes.contains("Others"));
    EXPECT_FALSE(QFileInfo::exists(lockFile()));

    TableStore store = TableStore::open(StoreLocation::dataFolder(data));
    EXPECT_EQ(store.tableNames(), permanentTableNames());
    for (const TableLayout& want : permanentTables()) {
        SCOPED_TRACE(want.name.toStdString());
        const Table t = store.table(want.name);
        const TableLayout got = t.layout();
        ASSERT_EQ(got.fields.size(), want.fields.size());
        for (size_t i = 0; i < want.fields.size(); ++i) {
            EXPECT_EQ(got.fields[i].name, want.fields[i].name);
            EXPECT_EQ(got.fields[i].type, want.fields[i].type);
            if (want.fields[i].type == FieldType::Character) {
                EXPECT_EQ(got.fields[i].width, want.fields[i].width);
            }
        }
        EXPECT_EQ(tagKeys(got), tagKeys(want));

        const qint64 expected = want.name == "TARPJ" || want.name == "TARPM" ? 1
                                : want.name == "TARHOL"                      ? 3
                                                                             : 0;
        EXPECT_EQ(t.count(Visibility::All), expected);
        const QString creating = want.name == "TARPROJ" ? "TARPROJ..." : "Creating...";
        QStringList texts{creating};
        if (want.name == "TARPJ" || want.name == "TARHOL") texts << "Indexing...";
        else if (want.name != "TARPROJ") texts << "Indexing " + want.name + "...";
        texts << QString("Done:%1 Records").arg(expected, 8);
        EXPECT_EQ(rec.boxes.value(want.name), texts);
    }

    // The seeds: an empty organisation record, the version record at "1.00", the holiday dates
    // in date order on their tag.
    const Row pj = *store.table("TARPJ").first();
    EXPECT_EQ(pj.values, emptyRecord(tableLayout("TARPJ")));
    EXPECT_EQ(store.table("TARPM").seek("TARPM", "0-1")->text("DESCRIP").trimmed(), "1.00");
    QStringList dates;
    for (const Row& r : store.table("TARHOL").page({"TARHOL"}, std::nullopt, 10))
        dates << r.date("HDATE").toString(Qt::ISODate);
    EXPECT_EQ(dates, (QStringList{"2024-01-01", "2024-12-25", "2024-12-26"}));
}

TEST_F(DatabaseBuildTest, CalendarStaysEmptyWithoutASeedAndADamagedSeedStopsTheBuild) {
    ASSERT_EQ(build(), BuildOutcome::Done);
    EXPECT_EQ(TableStore::open(StoreLocation::dataFolder(data)).table("TARHOL").count(), 0);

    // A damaged seed file: a run-time error, and a new database is all or nothing: no container
    // (the next start offers to create it again) and nothing half built beside it. The lock file
    // stays behind, closed, for the next start-up to clear.
    TempFolder other;
    data = other.path();
    ASSERT_TRUE(QDir().mkpath(program.path() + "DEFAULTS"));
    ASSERT_TRUE(
        writeAll(program.path() + "DEFAULTS/TARHOL.DBF", QByteArray("\x03\x7c\x01\x01\xff\xff\xff\x7f", 8)));
    EXPECT_THROW(build(), RunTimeError);
    EXPECT_FALSE(TableStore::containerExists(data));
    EXPECT_FALSE(QFileInfo::exists(newBuildFolder(data)));
    EXPECT_TRUE(QFileInfo::exists(lockFile()));
    EXPECT_FALSE(FileLock::isHeld(lockFile()));

    // Once the seed is mended (and the stale lock gone), the next build makes all sixteen tables.
    ASSERT_TRUE(QFile::remove(program.path() + "DEFAULTS/TARHOL.DBF"));
    ASSERT_TRUE(QFile::remove(lockFile()));
    ASSERT_EQ(build(), BuildOutcome::Done);
    EXPECT_EQ(TableStore::open(StoreLocation::dataFolder(data)).tableNames().size(), 16);
}

TEST_F(DatabaseBuildTest, WhatACrashedNewBuildLeftBehindIsClearedFirst) {
    // A build that died part way (a crash, a power cut) left its half-made database beside the
    // container; it is neither taken for the database nor kept.
    const QString leftover = newBuildFolder(data);
    ASSERT_TRUE(QDir().mkpath(leftover));
    {
        // The inner block closes this store before the build has to remove its folder.
        TableStore half =
            TableStore::open(StoreLocation::dataFolder(leftover), TableStore::Create::IfMissing);
        half.createTable(tableLayout("TARPJ"));
    }
    ASSERT_TRUE(writeAll(leftover + "junk.tmp", "x"));
    EXPECT_FALSE(TableStore::containerExists(data));
    ASSERT_EQ(build(), BuildOutcome::Done);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    TableStore store = TableStore::open(StoreLocation::dataFolder(data));
    EXPECT_EQ(store.tableNames().size(), 16);
    // The half-made TARPJ had no record, so the one found here comes from the new build's seed.
    EXPECT_EQ(store.table("TARPJ").count(), 1);
}

TEST_F(DatabaseBuildTest, PackingKeepsEveryLiveRecordAndRebuildsTheSchemaTags) {
    fillWithDeletedRecords();
    QStringList liveAssets;
    {
        TableStore store = TableStore::open(StoreLocation::dataFolder(data));
        Table iv = store.table("TARIV");
        for (const Row& r : iv.page({}, std::nullopt, 100))
            liveAssets << QString::number(r.recno) + " " + r.text("CODE") + r.text("SERIALNO");
        // A schema tag that went missing comes back; a tag of another name is left alone.
        ASSERT_TRUE(iv.dropTag("TARIV3"));
        iv.createTag({"EXTRA", {"SERIALNO"}});
    }

    Recorder rec;
    ASSERT_EQ(build(&rec), BuildOutcome::Done);
    EXPECT_TRUE(rec.messageLine.isEmpty());
    EXPECT_EQ(rec.boxes.value("TARIV"),
              (QStringList{"Packing...", "Indexing TARIV...", "Done:       6 Records"}));
    EXPECT_EQ(rec.boxes.value("TARINSP"),
              (QStringList{"Packing...", "Indexing TARINSP...", "Done:       3 Records"}));
    EXPECT_EQ(rec.boxes.value("TARPM"),
              (QStringList{"Packing...", "Indexing TARPM...", "Done:       1 Records"}));
    EXPECT_EQ(rec.boxes.value("TARPROJ"), (QStringList{"Packing...", "Done:       0 Records"}));

    TableStore store = TableStore::open(StoreLocation::dataFolder(data));
    Table iv = store.table("TARIV");
    EXPECT_EQ(iv.count(Visibility::DeletedOnly), 0);
    QStringList after;
    for (const Row& r : iv.page({}, std::nullopt, 100))
        after << QString::number(r.recno) + " " + r.text("CODE") + r.text("SERIALNO");
    EXPECT_EQ(after, liveAssets);
    QStringList want = tagKeys(tableLayout("TARIV"));
    want << "EXTRA=SERIALNO";
    want.sort();
    EXPECT_EQ(tagKeys(iv), want);
    EXPECT_EQ(iv.seek("TARIV3", "        00000004")->text("SERIALNO").trimmed(), "SERIAL 4");

    Table insp = store.table("TARINSP");
    EXPECT_EQ(insp.count(Visibility::All), 3);
    QStringList comments;
    for (const Row& r : insp.page({"TARINSP1"}, std::nullopt, 10)) comments << r.text("COMMENTS");
    EXPECT_EQ(comments, (QStringList{"note 1", "note 3", "note 5"}));
    EXPECT_EQ(store.table("TARPM").count(Visibility::All), 1);
    EXPECT_EQ(storedVersion(data), "1.00");
}

TEST_F(DatabaseBuildTest, FurtherTablesOfTheCatalogueArePackedByExactName) {
    ASSERT_EQ(build(), BuildOutcome::Done);
    {
        TableStore store = TableStore::open(StoreLocation::dataFolder(data));
        Transaction tx(store);
        // SITE occurs inside "TARSITE," but is a table of its own: it is packed.
        TableLayout site{"SITE", {{"CODE", FieldType::Character, 8}}, {{"SITE1", {"CODE"}}}};
        Table t = store.createTable(site);
        for (const char* c : {"A", "B", "C"}) t.append({QString(c)});
        t.markDeleted(2);
        TableLayout ar{"ARCHIVE", {{"CODE", FieldType::Character, 8}}, {}};
        Table a = store.createTable(ar);
        // Its only record is deleted, so packing must cope with a table that ends up empty.
        a.markDeleted(a.append({QString("OLD")}));
        tx.commit();
    }
    // A unique name keeps this raw connection from replacing one that already exists, as
    // addDatabase does with a name in use.
    const QString connection = QUuid::createUuid().toString();
    {
        // A table that the store cannot open is passed over without a message.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", connection);
        raw.setDatabaseName(TableStore::containerPath(data));
        ASSERT_TRUE(raw.open());
        QSqlQuery q(raw);
        ASSERT_TRUE(q.exec("CREATE TABLE FOREIGNT (X INTEGER)"));
        ASSERT_TRUE(q.exec("INSERT INTO FOREIGNT VALUES (1)"));
        // The query must be finished before the connection closes, and both objects must be gone
        // before removeDatabase, which otherwise warns that the connection is still in use.
        q.finish();
        raw.close();
    }
    QSqlDatabase::removeDatabase(connection);
    Recorder rec;
    ASSERT_EQ(build(&rec), BuildOutcome::Done);
    EXPECT_EQ(rec.boxes.value("Others"), (QStringList{"SITE...", "ARCHIVE...", "FOREIGNT..."}));

    TableStore store = TableStore::open(StoreLocation::dataFolder(data));
    EXPECT_EQ(store.table("SITE").count(Visibility::All), 2);
    EXPECT_EQ(store.table("ARCHIVE").count(Visibility::All), 0);
    EXPECT_TRUE(store.hasTable("FOREIGNT"));
}

TEST_F(DatabaseBuildTest, ErasesLeftoverBackupAndZipFilesOfTheDataFolderOnly) {
    ASSERT_EQ(build(), BuildOutcome::Done);
    const QStringList gone{"OLD.TBK", "old2.tbk",           "X.TB",      "A.BAK",
                           "b.bak",   "OFFICE00000001.ZIP", "remote.Zip"};
    const QStringList kept{"NOTES.TXT", "HOLIDAY.DBF", "ZIP", "ARCHIVE.ZIPX", "BAK.TXT"};
    for (const QString& f : gone + kept) ASSERT_TRUE(writeAll(data + f, "x"));
    ASSERT_TRUE(QDir().mkpath(data + "SUB.ZIP"));
    ASSERT_TRUE(writeAll(data + "SUB.ZIP/INNER.BAK", "x"));
    TempFolder elsewhere;
    ASSERT_TRUE(writeAll(elsewhere.file("OUTSIDE.ZIP"), "x"));

    ASSERT_EQ(build(), BuildOutcome::Done);
    for (const QString& f : gone) EXPECT_FALSE(QFileInfo::exists(data + f)) << f.toStdString();
    for (const QString& f : kept) EXPECT_TRUE(QFileInfo::exists(data + f)) << f.toStdString();
    EXPECT_TRUE(QFileInfo::exists(data + "SUB.ZIP/INNER.BAK"));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.file("OUTSIDE.ZIP")));
    EXPECT_TRUE(TableStore::containerExists(data));
}

TEST_F(DatabaseBuildTest, AHeldLockFileTouchesNothing) {
    fillWithDeletedRecords();
    ASSERT_TRUE(writeAll(data + "KEEP.BAK", "x"));
    const QStringList before = snapshot(data);
    // Even a shared lock held by someone else must stop the build, which therefore needs the lock
    // to itself.
    for (FileLock::Mode mode : {FileLock::Mode::Exclusive, FileLock::Mode::Shared}) {
        FileLock other;
        ASSERT_TRUE(other.tryLock(lockFile(), mode));
        Recorder rec;
        EXPECT_EQ(build(&rec), BuildOutcome::LockPresent);
        EXPECT_TRUE(rec.boxes.isEmpty());
        EXPECT_TRUE(rec.messageLine.isEmpty());
        EXPECT_EQ(snapshot(data), before);
        // A build that went on would have erased this file, as the clean-up test shows for .BAK,
        // so its survival proves that the build stopped before that step.
        EXPECT_TRUE(QFileInfo::exists(data + "KEEP.BAK"));
        other.unlock();
        // The next round then starts without a lock file, and its result depends on the new lock
        // alone.
        QFile::remove(lockFile());
    }
}

TEST_F(DatabaseBuildTest, AStaleLockFileIsCleared) {
    // Left by a build that ended abnormally, held by nobody: the build goes on and clears it.
    // (Another user's that this one may not erase is locked as it stands: the program test
    // shows it with two users.)
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(writeAll(lockFile(), ""));
    ASSERT_EQ(build(), BuildOutcome::Done);
    EXPECT_FALSE(QFileInfo::exists(lockFile()));
    EXPECT_EQ(TableStore::open(StoreLocation::dataFolder(data)).tableNames().size(), 16);
}

TEST_F(DatabaseBuildTest, ADatabaseOpenElsewhereIsARunTimeErrorAndNothingChanges) {
    fillWithDeletedRecords();
    ASSERT_TRUE(writeAll(data + "KEEP.BAK", "x"));
    const QStringList before = snapshot(data);
    {
        // Must stay open while the build runs: it is what denies the build its exclusive use.
        TableStore workstation =
            TableStore::open(StoreLocation::dataFolder(data));  // another workstation's copy
        Recorder rec;
        try {
            build(&rec);
            ADD_FAILURE() << "the build went on";
        } catch (const RunTimeError& e) {
            EXPECT_FALSE(e.message().isEmpty());
            EXPECT_TRUE(e.statement().contains("EXCLUSIVE"));
        }
        EXPECT_TRUE(rec.boxes.isEmpty());
        EXPECT_EQ(workstation.table("TARIV").count(), 6);  // still usable there
    }
    // Compared after the block, when the workstation's store is closed as it was for the first
    // snapshot.
    EXPECT_EQ(snapshot(data), before);
    EXPECT_TRUE(QFileInfo::exists(data + "KEEP.BAK"));
    // The lock has to be released on the way out through the exception too.
    EXPECT_FALSE(FileLock::isHeld(lockFile()));
}

// An empty container, or one with a damaged page, is refused before any table is packed: the
// file stays byte for byte as it was, and the refusal says that the database is damaged.
TEST_F(DatabaseBuildTest, ADamagedOrEmptyDatabaseIsRefusedWithNothingChanged) {
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty file" : "a damaged page");
        TempFolder other;
        data = other.path();
        const QString container = data + TableStore::containerFileName();
        if (empty) {
            ASSERT_TRUE(writeAll(container, ""));
        } else {
            fillWithDeletedRecords();
            {
                TableStore store = TableStore::open(StoreLocation::dataFolder(data));
                Transaction tx(store);
                Table insp = store.table("TARINSP");
                for (int i = 0; i < 3000; ++i)
                    insp.appendByName(
                        {{"ASSET", QString::number(i)}, {"COMMENTS", QString("note %1").arg(i)}});
                tx.commit();
            }
            // One 4 KiB page among the last table's, overwritten.
            QFile f(container);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_GT(f.size(), 40 * 4096);
            ASSERT_TRUE(f.seek((f.size() * 3 / 4) / 4096 * 4096));
            ASSERT_EQ(f.write(QByteArray(4096, '\x5a')), 4096);
        }
        const QByteArray before = readAll(container);
        Recorder rec;
        try {
            build(&rec);
            ADD_FAILURE() << "the build went on";
        } catch (const RunTimeError& e) {
            EXPECT_TRUE(
                e.message().contains("The database " + QDir::toNativeSeparators(container) + " is damaged"))
                << e.message().toStdString();
        }
        EXPECT_TRUE(rec.boxes.isEmpty());
        EXPECT_TRUE(readAll(container) == before);
        // Left for the next start-up to clear, as after any build that failed.
        EXPECT_TRUE(QFileInfo::exists(lockFile()));
        EXPECT_FALSE(FileLock::isHeld(lockFile()));
    }
}

TEST(DatabaseBuildTexts, BoxTextsAndFolders) {
    EXPECT_EQ(doneText(0), "Done:       0 Records");
    // The number is right-aligned in eight columns: seven digits leave one blank, eight leave
    // none.
    EXPECT_EQ(doneText(1000000), "Done: 1000000 Records");
    EXPECT_EQ(doneText(12345678), "Done:12345678 Records");
    EXPECT_EQ(creatingText("TARPROJ"), "TARPROJ...");
    // An empty text stands for no indexing line, which fits the TARPROJ box in the build tests.
    EXPECT_EQ(indexingText("TARPROJ"), "");
    EXPECT_EQ(indexingText("TARSITE"), "Indexing TARSITE...");
    const QString sep = QDir::separator();
    EXPECT_EQ(dataFolderWithSeparator("  /data  "), "/data" + sep);
    // A bare drive letter gets no separator, and a path that already ends in a backslash stays as
    // it is, whatever the platform's separator.
    EXPECT_EQ(dataFolderWithSeparator("C:"), "C:");
    EXPECT_EQ(dataFolderWithSeparator("D:\\DATA\\"), "D:\\DATA\\");
}

}  // namespace
