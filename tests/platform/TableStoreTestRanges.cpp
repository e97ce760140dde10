// Key ranges of the table store: every seek, scan, page and count asks the engine for the keys
// it can return and no more (counted in engine steps, not in time), reads run backwards too, and
// bulk writes and deferred fills.
#include "TableStoreTestSupport.h"
#include "common/EngineSteps.h"

#include <algorithm>

using namespace tarven;
using namespace tarven::test;

namespace {

class RangeTest : public ::testing::Test {
protected:
    TempFolder folder;
    TableStore store =
        TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing);

    // `surveys` surveys of `each` live inspections, plus three live inspections without a
    // survey (blank key, first in the tag's order), and no record marked deleted.
    Table inspections(int surveys, int each, const QString& name = "INSP") {
        Table t = store.createTable(inspLayout(name));
        Transaction tx(store);
        for (int i = 0; i < 3; ++i) t.appendByName({{"EVENTTM", QString::number(i)}});
        for (int s = 0; s < surveys; ++s)
            for (int i = 0; i < each; ++i)
                t.appendByName({{"SURVEY", QString("S%1").arg(s, 7, 10, QChar('0'))},
                                {"EVENTDT", QDate(2024, 1, 1).addDays(i % 300)},
                                {"EVENTTM", QString::number(i)}});
        tx.commit();
        return t;
    }
};

QString blankSurvey(const Table& t) { return t.makeKey(t.name() + "1", {QString()}); }

// Every read of a short key range costs the same however large the table behind it is, for
// every visibility: the free-slot look-up on a table without free slots above all.
TEST_F(RangeTest, ReadsOfAKeyRangeCostTheSameWhateverTheTableHolds) {
    // The same surveys of 30 at the start of both; the large one has 395 more behind them.
    Table small = inspections(5, 30, "SMALL");
    Table large = inspections(400, 30, "LARGE");
    EngineSteps steps(store);

    struct Read {
        const char* name;
        std::function<void(const Table&)> run;
    };
    const QString mid = "S0000003";
    const std::vector<Read> reads{
        {"free slot",
         [](const Table& t) {
             EXPECT_FALSE(t.seek(t.name() + "1", blankSurvey(t), Visibility::DeletedOnly));
         }},
        {"seek live", [](const Table& t) { EXPECT_TRUE(t.seek(t.name() + "1", blankSurvey(t))); }},
        {"seek all",
         [](const Table& t) { EXPECT_TRUE(t.seek(t.name() + "1", blankSurvey(t), Visibility::All)); }},
        {"seek missing",
         [](const Table& t) { EXPECT_FALSE(t.seek(t.name() + "1", "S0000003 2", Visibility::DeletedOnly)); }},
        {"seek value",
         [](const Table& t) {
             EXPECT_FALSE(t.seekValue(t.name() + "1", blankSurvey(t), "COMMENTS", Visibility::DeletedOnly));
         }},
        {"prefix scan",
         [&](const Table& t) {
             ScanOptions o{t.name() + "1", Visibility::DeletedOnly, mid, true};
             EXPECT_EQ(t.scan(o, [](const Row&) { return true; }), 0);
         }},
        {"prefix page backwards",
         [&](const Table& t) {
             ScanOptions o{t.name() + "1", Visibility::DeletedOnly, mid, true, true};
             EXPECT_TRUE(t.page(o, std::nullopt, 10).empty());
             EXPECT_TRUE(t.page(o, Cursor{mid + "20240101", 50}, 10).empty());
         }},
        {"prefix count",
         [&](const Table& t) {
             EXPECT_EQ(t.count(ScanOptions{t.name() + "1", Visibility::DeletedOnly, mid, true}), 0);
             EXPECT_EQ(t.count(ScanOptions{t.name() + "1", Visibility::Live, blankSurvey(t), true}), 3);
         }},
        {"position in a prefix",
         [&](const Table& t) {
             ScanOptions o{t.name() + "1", Visibility::Live, blankSurvey(t), true};
             const Row third = t.page(o, std::nullopt, 3).back();
             EXPECT_EQ(t.countBefore(o, t.cursorAt(o.tag, third)), 2);
             o.descending = true;
             EXPECT_EQ(t.countBefore(o, t.cursorAt(o.tag, third)), 0);
         }},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.name);
        r.run(small);  // prepares the statements
        r.run(large);
        const long long onSmall = steps.of([&] { r.run(small); });
        const long long onLarge = steps.of([&] { r.run(large); });
        EXPECT_GT(onSmall, 0) << "the counter sees the store's statements";
        // 150 records against 12,000: an unbounded read walks them all (a few steps each).
        EXPECT_LE(onLarge, onSmall + 40) << "small " << onSmall << ", large " << onLarge;
    }
}

// The free-slot look-up before each append costs the same at the end of a run as at its start.
TEST_F(RangeTest, AppendingAfterAFreeSlotLookupStaysFlat) {
    Table t = inspections(0, 0);
    EngineSteps steps(store);
    Transaction tx(store);
    const auto appendOne = [&](int i) {
        return steps.of([&] {
            if (!t.seek("INSP1", blankSurvey(t), Visibility::DeletedOnly))
                t.appendByName({{"SURVEY", "S0000001"}, {"EVENTTM", QString::number(i)}});
        });
    };
    for (int i = 0; i < 10; ++i) appendOne(i);
    const long long early = appendOne(10);
    for (int i = 11; i < 5000; ++i) appendOne(i);
    const long long late = appendOne(5000);
    tx.commit();
    EXPECT_LE(late, early + 20) << "early " << early << ", late " << late;
}

// Backwards reads meet exactly the rows of the forward read in reverse, page by page across runs
// of one key and deleted records; positions counted in either direction agree with the reads.
TEST_F(RangeTest, BackwardReadsAndPositionsMirrorTheForwardOrder) {
    Table t = store.createTable(kindLayout());
    {
        Transaction tx(store);
        for (int i = 0; i < 700; ++i) {
            const qint64 n =
                t.append({QString("%1").arg((i * 7919) % 31, 8, 10, QChar('0')), QString::number(i), false});
            if (i % 9 == 4) t.markDeleted(n);
        }
        tx.commit();
    }
    struct Case {
        QString tag, from;
        bool prefix;
        Visibility v;
    };
    const std::vector<Case> cases{
        {"", "", false, Visibility::Live},
        {"KINDS", "", false, Visibility::Live},
        {"KINDS", "0000001", true, Visibility::Live},  // the keys 10 to 19
        {"KINDS", "00000020", false, Visibility::All},
        {"KINDS", "0000002", true, Visibility::DeletedOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.tag + "/" + c.from).toStdString());
        ScanOptions fwd{c.tag, c.v, c.from, c.prefix};
        ScanOptions back = fwd;
        back.descending = true;
        std::vector<qint64> forward, backward, paged;
        for (const Row& r : scanAll(t, fwd)) forward.push_back(r.recno);
        for (const Row& r : scanAll(t, back)) backward.push_back(r.recno);
        ASSERT_FALSE(forward.empty());
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, forward);
        for (std::optional<Cursor> after;;) {
            const auto page = t.page(back, after, 7);
            for (const Row& r : page) paged.push_back(r.recno);
            if (page.size() < 7) break;
            after = t.cursorAt(c.tag, page.back());
        }
        std::reverse(paged.begin(), paged.end());
        EXPECT_EQ(paged, forward);
        EXPECT_EQ(t.count(fwd), qint64(forward.size()));
        EXPECT_EQ(t.count(back), qint64(forward.size()));
        const auto rows = scanAll(t, fwd);
        for (size_t i = 0; i < rows.size(); i += 5) {
            const Cursor at = t.cursorAt(c.tag, rows[i]);
            ASSERT_EQ(t.countBefore(fwd, at), qint64(i)) << i;
            ASSERT_EQ(t.countBefore(back, at), qint64(rows.size() - 1 - i)) << i;
        }
        // A count that stops early, and the place of a row found by its position, either way.
        const qint64 n = qint64(rows.size());
        for (const qint64 atMost : {qint64(1), n / 2, n - 1, n, n + 1, 10 * n})
            EXPECT_EQ(t.count(back, atMost), std::min(atMost, n)) << atMost;
        EXPECT_EQ(t.count(fwd, 0), 0);
        for (size_t i = 0; i < rows.size(); i += 3) {
            const Cursor at = t.cursorAt(c.tag, rows[i]);
            const std::optional<Cursor> f = t.placeAt(fwd, qint64(i));
            const std::optional<Cursor> b = t.placeAt(back, n - 1 - qint64(i));
            ASSERT_TRUE(f && b) << i;
            EXPECT_EQ(f->key, at.key) << i;
            EXPECT_EQ(f->recno, at.recno) << i;
            EXPECT_EQ(b->key, at.key) << i;
            EXPECT_EQ(b->recno, at.recno) << i;
        }
        EXPECT_FALSE(t.placeAt(fwd, n).has_value());
        EXPECT_FALSE(t.placeAt(back, -1).has_value());
    }
}

// Prefixes that end in the highest characters still bound their range exactly (U+FFFE and U+FFFF
// are not kept: the engine stores them as U+FFFD, so the end after U+FFFD is U+10000).
TEST_F(RangeTest, PrefixesEndingInTheHighestCharactersFindTheirKeysOnly) {
    Table t = store.createTable(kindLayout());
    const QString top = QString(QChar(0xFFFD));  // the highest the engine keeps in the BMP
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const QString max = QString::fromUcs4(U"\U0010FFFF");
    for (const QString& code : QStringList{"AB" + top + "1", "AB" + top + "2", "AC", "A" + smile + "1",
                                           "A" + smile + "2", QString("A") + QString::fromUcs4(U"\U0001F601"),
                                           "B" + max + "1", "B" + max + "2", QString("C")})
        t.append({code, QString(), false});
    struct Case {
        QString prefix;
        QStringList codes;
    };
    const std::vector<Case> cases{
        {"AB" + top, {"AB" + top + "1", "AB" + top + "2"}},
        {"A" + smile, {"A" + smile + "1", "A" + smile + "2"}},
        {"B" + max, {"B" + max + "1", "B" + max + "2"}},
    };
    for (const Case& c : cases) {
        for (bool descending : {false, true}) {
            ScanOptions o{"KINDS", Visibility::Live, c.prefix, true, descending};
            QStringList got;
            for (const Row& r : scanAll(t, o)) got << r.text("CODE").trimmed();
            QStringList expected = c.codes;
            if (descending) std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(got, expected);
            EXPECT_EQ(t.count(o), c.codes.size());
        }
        ASSERT_TRUE(t.seek("KINDS", c.prefix));
        EXPECT_EQ(t.seek("KINDS", c.prefix)->text("CODE").trimmed(), c.codes.first());
        EXPECT_FALSE(t.seek("KINDS", c.prefix, Visibility::DeletedOnly));
    }
}

// Setting or inverting a logical field is one statement over the visible records.
TEST_F(RangeTest, LogicalFieldsAreSetAndInvertedInOneStatement) {
    Table t = store.createTable(kindLayout());
    std::vector<qint64> recnos;
    for (int i = 0; i < 6; ++i) recnos.push_back(t.append({QString::number(i), QString(), i % 2 == 0}));
    t.markDeleted(recnos[0]);  // ticked, deleted: never touched
    t.markDeleted(recnos[1]);  // unticked, deleted
    const auto flags = [&] {
        QString out;
        for (qint64 r : recnos) out += t.get(r, Visibility::All)->logical("DEFAULT") ? 'Y' : '.';
        return out;
    };
    EXPECT_EQ(flags(), "Y.Y.Y.");
    EXPECT_EQ(t.invertLogical("DEFAULT"), 4);
    EXPECT_EQ(flags(), "Y..Y.Y");
    EXPECT_EQ(t.setLogical("DEFAULT", false), 2);
    EXPECT_EQ(flags(), "Y.....");
    EXPECT_EQ(t.setLogical("DEFAULT", false), 0);
    EXPECT_EQ(t.setLogical("DEFAULT", true, Visibility::DeletedOnly), 1);
    EXPECT_EQ(flags(), "YY....");
    for (const char* field : {"CODE", "NOSUCH"}) {
        try {
            t.setLogical(field, true);
            ADD_FAILURE() << field;
        } catch (const StoreError& e) {
            EXPECT_EQ(e.kind(),
                      QString(field) == "CODE" ? StoreError::Kind::BadValue : StoreError::Kind::NoField);
        }
    }
    // Inside a scan of the table, the scan still meets every record once.
    int seen = 0;
    t.scan({}, [&](const Row&) {
        t.invertLogical("DEFAULT");
        return ++seen < 100;
    });
    EXPECT_EQ(seen, 4);
}

// A deferred fill runs when the table is next taken, once, and can be cancelled.
TEST_F(RangeTest, ADeferredFillRunsOnFirstUseOnly) {
    Table kinds = store.createTable(kindLayout());
    int runs = 0;
    const auto fill = [&] {
        ++runs;
        Table t = store.table("KINDS");  // its own use does not run it again
        t.zap();
        t.append({"FILLED", QString(), false});
    };
    store.fillOnUse("kinds", fill);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(kinds.count(), 0) << "a handle taken before does not run it";
    EXPECT_TRUE(store.hasTable("KINDS"));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(store.table("KINDS").count(), 1);
    EXPECT_EQ(store.table("KINDS").count(), 1);
    EXPECT_EQ(runs, 1);

    // Replaced by a later fill, cancelled by an empty one or by replacing the table.
    store.fillOnUse("KINDS", fill);
    store.fillOnUse("KINDS", {});
    store.table("KINDS");
    EXPECT_EQ(runs, 1);
    store.fillOnUse("KINDS", fill);
    store.createTable(kindLayout(), TableStore::IfExists::Replace);
    EXPECT_EQ(store.table("KINDS").count(), 0);
    EXPECT_EQ(runs, 1);
    store.fillOnUse("KINDS", fill);
    store.fillNow("KINDS");
    store.fillNow("KINDS");
    EXPECT_EQ(runs, 2);

    // A fill that fails stays pending and the failure reaches the caller.
    bool fail = true;
    store.fillOnUse("KINDS", [&] {
        if (fail) throw StoreError(StoreError::Kind::Failed, "no room");
        ++runs;
    });
    EXPECT_THROW(store.table("KINDS"), StoreError);
    fail = false;
    store.table("KINDS");
    EXPECT_EQ(runs, 3);
}

}  // namespace
