// Transactions, exclusive use, several connections on one database, and damaged files.
#include "TableStoreTestSupport.h"

#include "platform/TableStoreEngine.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <latch>
#include <set>
#include <thread>

using namespace tarven;
using namespace tarven::test;

namespace {

// Fixture whose tests reach one database through several connections. `store` is the first of
// them, and tests open others on the same folder path. The third argument of open is how long, in
// milliseconds, a connection waits for a lock; tests that need another wait pass their own.
class StoreSharing : public ::testing::Test {
protected:
    // Declared before `store`, so it is destroyed after it: the connection is gone before its
    // folder is.
    TempFolder folder;
    TableStore store =
        TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing, 2000);

    // On a new table the three records get the numbers 1 to 3, which tests rely on when they call
    // markDeleted(2) or replaceFields(1, ...).
    Table threeKinds() {
        Table t = store.createTable(kindLayout());
        for (const char* c : {"00000001", "00000002", "00000003"})
            t.append({QString(c), QString("kind"), false});
        return t;
    }
    // One line per record in record order, deleted ones included, so a lost record, a changed
    // number or a changed mark all show up when two snapshots are compared.
    QStringList snapshot(const Table& t) {
        QStringList out;
        // The two texts go in through one arg call, so a percent sign inside CODE could not be
        // taken for the place of DESCRIP.
        for (const Row& r : scanAll(t, {QString(), Visibility::All}))
            out << QString("%1 %2 %3 %4").arg(r.recno).arg(r.deleted).arg(r.text("CODE"), r.text("DESCRIP"));
        return out;
    }
};

// Runs `f` and hands back the kind of the StoreError it throws, checking on the way that the error
// has a message. When nothing is thrown the test is marked failed first, so the Failed returned
// then cannot pass for a real result. Other exception types go through to the caller.
StoreError::Kind kindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const StoreError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        return e.kind();
    }
    ADD_FAILURE() << "no error";
    return StoreError::Kind::Failed;
}

TEST_F(StoreSharing, LeavingATransactionWithoutCommitLeavesTheDataAsItWas) {
    Table t = threeKinds();
    const QStringList before = snapshot(t);
    try {
        Transaction tx(store);
        t.append({QString("00000004"), QString("new"), false});
        t.replaceFields(1, {{"DESCRIP", "changed"}});
        t.markDeleted(2);
        // Four records with one marked: pack removes 1 and 3 are left.
        EXPECT_EQ(t.pack(), 1);  // nested in ours
        EXPECT_EQ(t.count(), 3);
        // Leaves the block by an exception, so the rollback comes from the guard's destructor
        // during unwinding, not from an explicit call.
        throw std::runtime_error("failure half way");
    } catch (const std::runtime_error&) {
    }
    // Record 2 is back although pack had removed it, and the appended record is gone.
    EXPECT_EQ(snapshot(t), before);
    EXPECT_EQ(store.transactionDepth(), 0);

    // Nested guards are savepoints: an inner rollback keeps the outer work.
    {
        Transaction outer(store);
        t.append({QString("A"), QString(), false});
        {
            Transaction inner(store);
            t.append({QString("B"), QString(), false});
            // Committing an inner guard just hands its work to the outer one; B is still lost if
            // `outer` does not commit.
            inner.commit();
        }
        {
            Transaction inner(store);
            t.append({QString("C"), QString(), false});
            // Guards must finish innermost first. The refused commit leaves `outer` usable:
            // `inner` then goes without commit and takes C with it, and the commit after the block
            // succeeds.
            EXPECT_EQ(kindOf([&] { outer.commit(); }), StoreError::Kind::Misuse);
        }
        outer.commit();
    }
    // Skips the three records of threeKinds. CODE reads back padded to its width of 8.
    EXPECT_EQ(texts(scanAll(t), "CODE").mid(3), (QStringList{"A       ", "B       "}));
}

TEST_F(StoreSharing, RollbackUndoesStructureChangesToo) {
    Table t = threeKinds();
    {
        Transaction tx(store);
        store.createTable(inspLayout());
        t.addField({"EXTRA", FieldType::Character, 4});
        t.createTag({"BYNAME", {"DESCRIP"}});
        EXPECT_TRUE(t.hasField("EXTRA"));
    }
    EXPECT_FALSE(store.hasTable("INSP"));
    // `t` was taken before the rollback and had seen the new field, so what the handle knows of
    // the structure must go back along with the database.
    EXPECT_FALSE(t.hasField("EXTRA"));
    EXPECT_FALSE(t.hasTag("BYNAME"));
    EXPECT_EQ(t.get(1)->values.size(), 3u);
    // Writing with the old three values and finding the record through the tag shows that the
    // table still works after the rollback, not just that it reads correctly.
    t.append({QString("00000009"), QString(), false});
    EXPECT_EQ(t.last("KINDS")->text("CODE"), "00000009");
}

TEST_F(StoreSharing, ExclusiveUseFailsCleanlyWhileAnotherConnectionHasTheDatabaseOpen) {
    Table t = threeKinds();
    // Makes the two counts differ: 2 live records, 3 in all, until the pack below.
    t.markDeleted(2);
    {
        TableStore other = TableStore::open(StoreLocation::dataFolder(folder.path()));
        EXPECT_EQ(other.table("KINDS").count(), 2);
        ExclusiveUse ex(store);
        EXPECT_FALSE(ex.ok());
        EXPECT_TRUE(ex.failure().contains("open")) << ex.failure().toStdString();
        // A refused request must not leave a transaction open behind it.
        EXPECT_EQ(store.transactionDepth(), 0);
        // Both still hold the database open: neither can have it to itself.
        ExclusiveUse ex2(other);
        EXPECT_FALSE(ex2.ok());
        EXPECT_EQ(t.count(), 2);
    }
    {
        // `other` closed at the end of the block above, so nothing stands in the way now.
        ExclusiveUse ex(store);
        ASSERT_TRUE(ex.ok()) << ex.failure().toStdString();
        EXPECT_EQ(kindOf([&] { TableStore::open(StoreLocation::dataFolder(folder.path())); }),
                  StoreError::Kind::InUse);
        EXPECT_EQ(kindOf([&] { ExclusiveUse again(store); }), StoreError::Kind::Misuse);
        EXPECT_EQ(t.pack(), 1);  // a transaction inside exclusive use is a savepoint
        ex.commit();
        // Comes after the commit because compact is refused inside a transaction, as the next test
        // shows. `ex` is still in scope, so the database is still held exclusively.
        store.compact();
    }
    EXPECT_EQ(t.count(Visibility::All), 2);
    // After exclusive use the store is shared again: others open it, and exclusive use fails.
    TableStore other = TableStore::open(StoreLocation::dataFolder(folder.path()));
    // The pack took the marked record out for good: 2 records even when deleted ones are counted.
    EXPECT_EQ(other.table("KINDS").count(Visibility::All), 2);
    ExclusiveUse ex(store);
    EXPECT_FALSE(ex.ok());
}

TEST_F(StoreSharing, ExclusiveUseRollsBackWithoutCommitAndIsRefusedInsideATransaction) {
    Table t = threeKinds();
    {
        ExclusiveUse ex(store);
        ASSERT_TRUE(ex.ok());
        t.zap();
        t.append({QString("X"), QString(), false});
    }
    // Both the zap and the append are undone, since `ex` ended without commit.
    EXPECT_EQ(t.count(), 3);
    Transaction tx(store);
    EXPECT_EQ(kindOf([&] { ExclusiveUse ex(store); }), StoreError::Kind::Misuse);
    EXPECT_EQ(kindOf([&] { store.compact(); }), StoreError::Kind::Misuse);
}

TEST_F(StoreSharing, ABuildHoldingTheLockFileKeepsOthersOut) {
    store.createTable(kindLayout());
    // The fixture's own connection has to let go first, or the exclusive lock below could not be
    // taken.
    store.close();
    // Takes the lock file directly, with no store behind it, the way another program would.
    FileLock build;
    ASSERT_TRUE(build.tryLock(folder.file(TableStore::sideFileName()), FileLock::Mode::Exclusive));
    EXPECT_EQ(kindOf([&] { TableStore::open(StoreLocation::dataFolder(folder.path())); }),
              StoreError::Kind::InUse);
    build.unlock();
    EXPECT_NO_THROW(TableStore::open(StoreLocation::dataFolder(folder.path())));
}

// Each writer reads the highest code and appends the next one inside a single transaction.
// Starting the transaction already keeps the other writer out, so both cannot read the same
// highest code.
TEST_F(StoreSharing, TwoWritersIssuingHighestPlusOneNeverIssueOneCodeTwice) {
    store.createTable(kindLayout());
    store.close();
    constexpr int perWriter = 120;
    std::atomic<int> failures{0};
    std::vector<QString> issued[2];
    auto writer = [&](int w) {
        try {
            TableStore s =
                TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::No, 20000);
            Table t = s.table("KINDS");
            for (int i = 0; i < perWriter; ++i) {
                // Must come before the read of the last record. With the read outside, both
                // writers could see 00000007 and both issue 00000008.
                Transaction tx(s);
                const auto last = t.last("KINDS");
                const int next = last ? last->text("CODE").toInt() + 1 : 1;
                // The tag orders codes as text, so the zeros matter: 00000010 sorts after
                // 00000009, while a bare 10 would sort before 9 and be issued again.
                const QString code = QString::number(next).rightJustified(8, '0');
                t.append({code, QString("writer %1").arg(w), false});
                tx.commit();
                // Noted after the commit, so the list holds committed codes. Each thread writes to
                // its own list and needs no lock for it.
                issued[w].push_back(code);
            }
        } catch (const StoreError& e) {
            // Caught inside the thread, because an exception leaving a thread function ends the
            // whole program.
            ADD_FAILURE() << e.message().toStdString();
            ++failures;
        }
    };
    std::thread a(writer, 0), b(writer, 1);
    a.join();
    b.join();
    ASSERT_EQ(failures, 0);
    std::set<QString> all(issued[0].begin(), issued[0].end());
    all.insert(issued[1].begin(), issued[1].end());
    // A code issued twice would collapse in the set and leave fewer than 240.
    EXPECT_EQ(all.size(), size_t(2 * perWriter));
    TableStore s = TableStore::open(StoreLocation::dataFolder(folder.path()));
    EXPECT_EQ(s.table("KINDS").count(), 2 * perWriter);
    // With 240 different codes counted up from 1, a highest code of 240 also shows that none was
    // skipped.
    EXPECT_EQ(s.table("KINDS").last("KINDS")->text("CODE").toInt(), 2 * perWriter);
}

// Two workstations asking for exclusive use at the same instant, each closing the database after
// its work (two receives): the second waits for the first instead of both being refused.
TEST_F(StoreSharing, TwoExclusiveUsesAskedAtOnceBothGoOneAfterTheOther) {
    threeKinds();
    // If the fixture's store stayed open, it would keep both threads from exclusive use.
    store.close();
    constexpr int rounds = 12;
    std::atomic<int> refused{0}, overlapped{0}, inside{0};
    for (int round = 0; round < rounds; ++round) {
        std::latch opened(2);
        const auto work = [&](int w) {
            TableStore s =
                TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::No, 20000);
            opened.arrive_and_wait();  // both have the database open before either asks
            // Destroyed before `s`, so exclusive use ends first and the database closes right
            // after, which lets the waiting thread in.
            ExclusiveUse ex(s);
            if (!ex.ok()) {
                ++refused;
                return;
            }
            // fetch_add returns the value before the addition; anything but 0 means the other
            // thread is inside as well.
            if (inside.fetch_add(1) != 0) ++overlapped;
            // Codes differ across rounds and threads: round 3 with thread 1 gives 00000007.
            s.table("KINDS").append(
                {QString::number(round * 2 + w).rightJustified(8, '0'), QString("x"), false});
            ex.commit();
            // Counted down while exclusive use is still held. Done after the release, the other
            // thread could enter first and be counted as an overlap.
            --inside;
        };
        std::thread a(work, 0), b(work, 1);
        a.join();
        b.join();
    }
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(overlapped, 0);
    TableStore s = TableStore::open(StoreLocation::dataFolder(folder.path()));
    // The 3 first records plus two for each of the 12 rounds, 27 in all.
    EXPECT_EQ(s.table("KINDS").count(), 3 + 2 * rounds);
}

TEST_F(StoreSharing, AWriterKeptWaitingPastTheBusyTimeoutGetsAClearError) {
    Table t = threeKinds();
    TableStore other =
        TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::No, 150);
    Table o = other.table("KINDS");
    Transaction tx(store);
    t.append({QString("00000004"), QString(), false});
    EXPECT_EQ(o.count(), 3);  // readers are not kept out, and see committed data only
    // The wait ends when the transaction is started, before anything is written through it.
    EXPECT_EQ(kindOf([&] { Transaction tx2(other); }), StoreError::Kind::Busy);
    // A single append outside a transaction meets the same lock and gives the same error.
    EXPECT_EQ(kindOf([&] { o.append({QString("X"), QString(), false}); }), StoreError::Kind::Busy);
    EXPECT_EQ(other.transactionDepth(), 0);
    tx.commit();
    EXPECT_EQ(o.count(), 4);
    // The connection that timed out is still usable once the first writer has committed.
    o.append({QString("00000005"), QString(), false});
    EXPECT_EQ(t.count(), 5);
}

// --- bad files -------------------------------------------------------------------------------

TEST(StoreFiles, AFileThatIsNotADatabaseGivesAClearErrorAndStaysAsItWas) {
    TempFolder folder;
    const QByteArray junk = QByteArray("This is not a database, just some text.\n").repeated(200);
    ASSERT_TRUE(writeAll(folder.file("Tarven.DBC"), junk));
    try {
        TableStore::open(StoreLocation::dataFolder(folder.path()));
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::Damaged);
        EXPECT_TRUE(e.message().contains("Tarven.DBC")) << e.message().toStdString();
    }
    // The refused open must not have written to the file or replaced it.
    EXPECT_EQ(readAll(folder.file("Tarven.DBC")), junk);
}

TEST(StoreFiles, ADamagedTableGivesAnErrorNotACrash) {
    TempFolder folder;
    {
        TableStore s =
            TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing);
        Table t = s.createTable(inspLayout());
        Transaction tx(s);
        for (int i = 0; i < 3000; ++i)
            t.appendByName(
                {{"SURVEY", QString::number(i)}, {"COMMENTS", QString("comment %1").arg(i).repeated(5)}});
        tx.commit();
    }
    // Overwrite the pages in the middle of the file with junk.
    QFile f(folder.file("Tarven.DBC"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    // Makes sure the file is large enough for the junk to fall on the table's records and keys.
    ASSERT_GT(size, 100000);
    // The junk covers the middle half: the first and the last quarter keep their contents, so the
    // beginning of the file still looks like a database.
    f.seek(size / 4);
    f.write(QByteArray(int(size / 2), '\x5a'));
    f.close();

    bool failedCleanly = false;
    try {
        TableStore s = TableStore::open(StoreLocation::dataFolder(folder.path()));
        Table t = s.table("INSP");
        // Reads through the tag and then in record order, so damage to the keys or to the records
        // is met by one of them.
        scanAll(t, {"INSP1"});
        scanAll(t);
    } catch (const StoreError& e) {
        // Stays false when nothing is thrown, so damage that goes unnoticed fails the test too.
        failedCleanly = e.kind() == StoreError::Kind::Damaged;
        EXPECT_TRUE(failedCleanly) << e.message().toStdString();
    }
    EXPECT_TRUE(failedCleanly);
}

// Damage met part way through some work is said as damage of the database, and what the work
// wrote before it is rolled back; the whole-file check finds it before any work does, and an
// empty container is damaged, not a database without tables.
TEST(StoreFiles, DamageIsSaidAsSuchAndTheWorkMetItIsRolledBack) {
    TempFolder folder;
    const QString container = folder.file("Tarven.DBC");
    {
        TableStore s =
            TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing);
        Table t = s.createTable(inspLayout());
        s.createTable(inspLayout("OTHER"));
        EXPECT_EQ(s.damage(), "");
        Transaction tx(s);
        for (int i = 0; i < 3000; ++i)
            t.appendByName(
                {{"SURVEY", QString::number(i)}, {"COMMENTS", QString("comment %1").arg(i).repeated(5)}});
        tx.commit();
    }
    QFile f(container);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Integer division rounds the middle down to a multiple of 4096: for 1,000,000 bytes, 500,000
    // becomes 499,712. The junk thus replaces one whole aligned block.
    ASSERT_TRUE(f.seek(f.size() / 2 / 4096 * 4096));
    ASSERT_EQ(f.write(QByteArray(4096, '\x5a')), 4096);
    f.close();

    TableStore s = TableStore::open(StoreLocation::dataFolder(folder.path()));
    EXPECT_FALSE(s.damage().isEmpty());
    try {
        Transaction tx(s);
        // Goes to the other table before any damage is met, so there is a write for the rollback
        // to undo.
        s.table("OTHER").appendByName({{"SURVEY", QString("written first")}});
        scanAll(s.table("INSP"));
        scanAll(s.table("INSP"), {"INSP1"});
        tx.commit();
        ADD_FAILURE() << "the damage went unseen";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::Damaged);
        EXPECT_TRUE(
            e.message().contains("the database " + QDir::toNativeSeparators(container) + " is damaged"))
            << e.message().toStdString();
    }
    // The record written first is gone, and the intact table can still be read.
    EXPECT_EQ(s.table("OTHER").count(), 0);
    s.close();

    ASSERT_TRUE(writeAll(container, ""));
    try {
        TableStore::open(StoreLocation::dataFolder(folder.path()));
        ADD_FAILURE() << "an empty file opened";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::Damaged);
        EXPECT_TRUE(e.message().contains("is damaged: the file is empty")) << e.message().toStdString();
    }
    // The failed open did not build a new database in the empty file.
    EXPECT_EQ(QFileInfo(container).size(), 0);
}

TEST(StoreFiles, AMissingContainerOrFolderIsReported) {
    TempFolder folder;
    EXPECT_FALSE(TableStore::containerExists(folder.path()));
    EXPECT_EQ(kindOf([&] { TableStore::open(StoreLocation::dataFolder(folder.path())); }),
              StoreError::Kind::NoContainer);
    // The failed open without a create option left no container behind.
    EXPECT_FALSE(TableStore::containerExists(folder.path()));
    // IfMissing makes the container, not the folder it belongs in.
    EXPECT_EQ(kindOf([&] {
                  TableStore::open(StoreLocation::dataFolder(folder.file("nowhere")),
                                   TableStore::Create::IfMissing);
              }),
              StoreError::Kind::CannotOpen);

    TableStore s = TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing);
    EXPECT_TRUE(TableStore::containerExists(folder.path()));

    s.close();
    EXPECT_EQ(kindOf([&] { s.tableNames(); }), StoreError::Kind::Misuse);
}

}  // namespace

// Waits until `ready` reaches `n`; false when the other thread never got there (10 s).
static bool reach(const std::atomic<int>& ready, int n) {
    // A steady clock, so a change of the system time cannot shorten or stretch the limit.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ready.load() < n)
        if (std::chrono::steady_clock::now() > until) return false;
    return true;
}

// The two threads keep in step through `ready`: 1 the other store is open, 2 both may ask, 3 the
// other has finished its request, 4 this side has made its checks. The count only grows, so a
// thread that looks late misses no step.
TEST_F(StoreSharing, TwoStoresAskingForExclusiveUseAtOnceNeverBothGetItAndBothStayOpen) {
    threeKinds();
    const QString side = folder.file(TableStore::sideFileName());
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> ready{0};
        bool mineOk = false, storeOk = false, refusedKeptLock = true;
        std::thread th([&] {
            TableStore mine = TableStore::open(StoreLocation::dataFolder(folder.path()));
            ++ready;
            if (!reach(ready, 2)) return;
            {
                ExclusiveUse ex(mine);
                mineOk = ex.ok();
            }
            ++ready;
            if (!reach(ready, 4)) return;
            // Both stores are open again: neither can have the database to itself.
            ExclusiveUse ex(mine);
            refusedKeptLock = !ex.ok();
        });
        if (!reach(ready, 1)) {
            // Joined before FAIL, which returns from the test: destroying a thread that can still
            // be joined ends the program.
            th.join();
            FAIL() << "the other store never opened";
        }
        ++ready;
        {
            ExclusiveUse ex(store);
            storeOk = ex.ok();
        }
        if (!reach(ready, 3)) {
            th.join();
            FAIL() << "the other store never finished its exclusive use";
        }
        // Reading `mineOk` here is sound because the thread set it before raising `ready` to 3.
        // One winner or none is accepted, two are not.
        EXPECT_FALSE(mineOk && storeOk);
        FileLock probe;
        // A lock taken straight on the side file fails as long as a store holds its open lock, so
        // success here would mean that neither took it back.
        EXPECT_FALSE(probe.tryLock(side, FileLock::Mode::Exclusive));
        {
            ExclusiveUse ex(store);
            EXPECT_FALSE(ex.ok());
        }
        ++ready;
        th.join();
        // Read after the join, when the thread can no longer be writing it.
        EXPECT_TRUE(refusedKeptLock);
    }
    ExclusiveUse ex(store);
    EXPECT_TRUE(ex.ok()) << ex.failure().toStdString();
}

// A store that gives up its open lock for a moment and cannot take it again must not go on
// working: another workstation could then take exclusive use under it. It closes, with an error
// that says why at every later use, and the database is as it was left.
TEST_F(StoreSharing, AStoreThatCannotTakeItsOpenLockAgainStopsWithAClearError) {
    Table t = threeKinds();
    const QString side = folder.file(TableStore::sideFileName());
    struct Clear {
        // Runs even when an ASSERT leaves the test early; the injected failure is not tied to
        // `store` and would otherwise reach later tests.
        ~Clear() { StoreEngine::clearInjectedFailures(); }
    } clear;
    {
        ExclusiveUse ex(store);
        ASSERT_TRUE(ex.ok()) << ex.failure().toStdString();
        t.markDeleted(1);
        ex.commit();
        // Set after exclusive use was obtained and committed, so it strikes when `ex` goes out of
        // scope and the store takes its shared lock again.
        StoreEngine::injectOpenLockFailure(side);
    }
    EXPECT_FALSE(store.isOpen());
    // Covers reading, a handle taken earlier, writing, exclusive use and a transaction; each must
    // give the same reason.
    for (const auto& use : std::vector<std::function<void()>>{
             [&] { store.tableNames(); }, [&] { t.count(); },
             [&] {
                 t.append({QString("9"), QString("x"), false});
             },
             [&] { ExclusiveUse again(store); }, [&] { Transaction tx(store); }}) {
        try {
            use();
            ADD_FAILURE() << "a store without its open lock went on working";
        } catch (const StoreError& e) {
            // Not the Misuse that a store closed by its caller gives, so the two cases can be told
            // apart.
            EXPECT_EQ(e.kind(), StoreError::Kind::CannotOpen);
            EXPECT_TRUE(e.message().contains("could not be locked again")) << e.message().toStdString();
        }
    }
    // It holds no lock at all: the file is free, and what was committed is kept.
    StoreEngine::clearInjectedFailures();
    EXPECT_FALSE(FileLock::isHeld(side));
    TableStore again = TableStore::open(StoreLocation::dataFolder(folder.path()));
    // Record 1 was marked deleted and committed before the lock failed: 2 live, 3 in all.
    EXPECT_EQ(again.table("KINDS").count(), 2);
    EXPECT_EQ(again.table("KINDS").count(Visibility::All), 3);
}
