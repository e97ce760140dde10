// The shared machinery: the on-demand grid model, the next-code routine and its transaction, the
// delete guard, the open-forms registry.

#include "reference/ReferenceTestSupport.h"

#include "platform/TableStoreEngine.h"
#include "records/CodeIssuer.h"
#include "records/RecordRules.h"
#include "records/StoreTableModel.h"
#include "records/ui/RecordGrid.h"
#include "shell/OpenForms.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QThread>

#include <set>
#include <thread>

using namespace tarven;
using namespace tarven::test;

namespace {

// Covers the shared record routines together with the grid widget and the registry of open forms.
// The fixture supplies the store, the recorded prompts and helpers that add and find records; the
// grid tests drive RecordGrid by keys, scroll bar and refresh, and then ask its StoreTableModel
// what it shows and how many rows it read. Events must be processed after a grid is shown or moved
// before its state is checked. BigTable builds on this class for tests that count reads on a large
// table.
class Machinery : public FormsFixture {};

// ---- next code ----------------------------------------------------------------------------

TEST_F(Machinery, NextCodeCases) {
    struct Case {
        const char* what;
        // The deleted flag keeps a row in the table but out of the count: 10 live and 11 deleted
        // gives 11 again.
        std::vector<std::pair<QString, bool>> codes;  // code, deleted
        // The rules differ once letters appear. The plain one takes the code that sorts last, A1
        // over 00000004, and gets 0 + 1; the numeric one ignores such codes and gets 4 + 1.
        CodeRule rule;
        QString expected;
    };
    // The numeric rule has to compare whole numbers: 99, 100 and 19 give 101, though 99 has the
    // larger digits in the lower places.
    const std::vector<Case> cases = {
        {"empty table", {}, CodeRule::HighestPlusOne, "00000001"},
        {"highest plus one",
         {{"00000007", false}, {"00000003", false}},
         CodeRule::HighestPlusOne,
         "00000008"},
        {"deleted top code is issued again",
         {{"00000004", false}, {"00000005", true}},
         CodeRule::HighestPlusOne,
         "00000005"},
        {"only deleted rows", {{"00000009", true}}, CodeRule::HighestPlusOne, "00000001"},
        {"top code begins with a letter",
         {{"00000004", false}, {"A1      ", false}},
         CodeRule::HighestPlusOne,
         "00000001"},
        {"leading digits of a typed code", {{"12AB    ", false}}, CodeRule::HighestPlusOne, "00000013"},
        {"numeric: letter codes do not disturb",
         {{"00000004", false}, {"FLR 09  ", false}, {"RM 237  ", false}},
         CodeRule::HighestNumericPlusOne,
         "00000005"},
        {"numeric: letter codes only", {{"FLR 09  ", false}}, CodeRule::HighestNumericPlusOne, "00000001"},
        {"numeric: deleted top proposed again",
         {{"00000010", false}, {"00000011", true}, {"G       ", false}},
         CodeRule::HighestNumericPlusOne,
         "00000011"},
        {"numeric: across digit positions",
         {{"00000099", false}, {"00000100", false}, {"00000019", false}},
         CodeRule::HighestNumericPlusOne,
         "00000101"},
        {"no ninth digit", {{"99999999", false}}, CodeRule::HighestPlusOne, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t = table("TARSITE");
        // Empties the table between cases, as each expected code assumes that only its own rows
        // are there.
        t.zap();
        for (const auto& [code, deleted] : c.codes) {
            const qint64 r = t.appendByName({{"CODE", code}, {"LOCATION", deleted ? "00000001" : ""}});
            if (deleted) t.markDeleted(r);
        }
        EXPECT_EQ(nextCode(t, "TARSITE01", c.rule), c.expected);
    }
}

// Plain functions without a store, in a suite of their own since GoogleTest refuses to mix TEST
// and TEST_F under one suite name.
TEST(CodeNumbers, ReadAndWritten) {
    EXPECT_EQ(codeNumber("00000042"), 42);
    EXPECT_EQ(codeNumber("  17"), 17);
    // A letter in front means no leading digits, which reads as 0, the same as empty text.
    EXPECT_EQ(codeNumber("A1"), 0);
    EXPECT_EQ(codeNumber(""), 0);
    EXPECT_EQ(formatCode(1), "00000001");
    EXPECT_EQ(formatCode(99999999), "99999999");
    // Nine digits do not fit a code, and the answer is empty text.
    EXPECT_EQ(formatCode(100000000), "");
    EXPECT_EQ(codeAfter("0000000A"), "00000001");  // leading digits only: 0 + 1
}

// Neither a refusal by the caller's function nor a failed write may leave a row behind or a
// transaction open.
TEST_F(Machinery, IssueRefusedOrFailedWritesNothing) {
    Table t = table("TARTECH");
    const IssueResult refused =
        issueCode(*store, t, "TARTECH1", "CODE", CodeRule::HighestPlusOne,
                  [](const QString&) -> std::variant<QVariantMap, Refusal> { return Refusal{"no"}; });
    EXPECT_EQ(refused.outcome, IssueResult::Outcome::Refused);
    // The code was worked out before the function was asked, so the refusal still reports it.
    EXPECT_EQ(refused.code, "00000001");
    EXPECT_EQ(t.count(), 0);
    // This time the function accepts, and the unknown field name makes the write throw.
    EXPECT_THROW(issueCode(*store, t, "TARTECH1", "CODE", CodeRule::HighestPlusOne,
                           [](const QString&) -> std::variant<QVariantMap, Refusal> {
                               return QVariantMap{{"NOSUCHFIELD", "x"}};
                           }),
                 StoreError);
    EXPECT_EQ(t.count(), 0);
    // A depth of 0 shows that the exception path ended its transaction as well.
    EXPECT_EQ(store->transactionDepth(), 0);
}

// Two workstations (two connections on two threads) issuing codes at the same moment.
TEST_F(Machinery, ConcurrentWritersGetDifferentCodes) {
    constexpr int kEach = 60;
    const QString path = folder.path();
    std::atomic<int> failures{0};
    auto writer = [&](const QString& who) {
        try {
            // A connection for each thread, as two workstations would have; only the store's
            // transaction keeps their codes apart.
            TableStore s = TableStore::open(StoreLocation::dataFolder(path));
            Table t = s.table("TARTECH");
            for (int i = 0; i < kEach; ++i) {
                const IssueResult r =
                    issueCode(s, t, "TARTECH1", "CODE", CodeRule::HighestPlusOne,
                              [&](const QString&) -> std::variant<QVariantMap, Refusal> {
                                  // Widens the gap between choosing the code and writing the row,
                                  // so a missing lock would show as a duplicate.
                                  QThread::yieldCurrentThread();
                                  return QVariantMap{{"FULLNAME", who + QString::number(i)}};
                              });
                if (!r.added()) ++failures;
            }
        } catch (const StoreError&) {
            ++failures;
        }
    };
    std::thread a(writer, QStringLiteral("A")), b(writer, QStringLiteral("B"));
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    const QStringList codes = live("TARTECH", "TARTECH1", "CODE");
    ASSERT_EQ(codes.size(), 2 * kEach);
    std::set<QString> distinct(codes.begin(), codes.end());
    EXPECT_EQ(distinct.size(), size_t(2 * kEach));
    EXPECT_EQ(codes.front(), "00000001");
    // 120 rows, all distinct, running from 1 to 120, leave no room for a gap.
    EXPECT_EQ(codes.back(), formatCode(2 * kEach));
}

// ---- delete guard -------------------------------------------------------------------------

TEST_F(Machinery, DeleteGuardSeesLiveReferencesOnly) {
    const qint64 acme = add("TARMKR", {{"CODE", "ACME"}});
    const qint64 asset = add("TARIV", {{"CODE", "00000001"}, {"MAKER", "ACME"}});
    // Table, tag and message: the guard looks up the maker's code by that tag among the assets.
    const std::vector<DeleteGuard> guards{{"TARIV", "TARIV2", "Unable To Delete - Assets Exist!"}};
    EXPECT_EQ(deleteRecord(*ctx, "TARMKR", acme, guards), DeleteOutcome::Refused);
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->text, "Unable To Delete - Assets Exist!");
    EXPECT_EQ(prompts.last()->title, "Problem");
    EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    EXPECT_TRUE(table("TARMKR").get(acme).has_value());

    table("TARIV").markDeleted(asset);
    // Clears the earlier refusal, so that the check for no prompts covers the successful delete
    // alone.
    prompts.clear();
    EXPECT_EQ(deleteRecord(*ctx, "TARMKR", acme, guards), DeleteOutcome::Deleted);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_FALSE(table("TARMKR").get(acme).has_value());
    EXPECT_EQ(deleteRecord(*ctx, "TARMKR", acme, guards), DeleteOutcome::NoRecord);
}

TEST_F(Machinery, GuardKeyIsTheWholeCode) {
    // An asset of maker "AC" does not guard maker "ACME", nor the reverse.
    const qint64 ac = add("TARMKR", {{"CODE", "AC"}});
    const qint64 acme = add("TARMKR", {{"CODE", "ACME"}});
    add("TARIV", {{"CODE", "00000001"}, {"MAKER", "ACME"}});
    const std::vector<DeleteGuard> guards{{"TARIV", "TARIV2", "Unable To Delete - Assets Exist!"}};
    // A prefix search for AC would hit the asset of ACME and refuse; the whole code has to match.
    EXPECT_EQ(deleteRecord(*ctx, "TARMKR", ac, guards), DeleteOutcome::Deleted);
    EXPECT_EQ(deleteRecord(*ctx, "TARMKR", acme, guards), DeleteOutcome::Refused);
}

// ---- edits whose record vanished ------------------------------------------------------------

TEST_F(Machinery, EditOfAVanishedRecordSaysSoAndWritesNothing) {
    const qint64 r = add("TARMKR", {{"CODE", "ACME"}, {"DESCRIP", "OLD"}});
    table("TARMKR").markDeleted(r);
    EditRules rules;
    rules.table = "TARMKR";
    rules.codeTag = "TARMKR";
    rules.fields = {"DESCRIP"};
    // The two maps are the values first shown and the values to save. They differ, so there is a
    // real change that must not be written.
    const SaveOutcome out = editRecord(*ctx, rules, "ACME    ", {{"DESCRIP", "OLD"}}, {{"DESCRIP", "NEW"}});
    EXPECT_EQ(out.kind, SaveOutcome::Kind::RecordGone);
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->text, recordGoneMessage());
    EXPECT_EQ(prompts.last()->title, "Problem");
    // Reads the row despite its deletion mark, to show that its text was left alone.
    EXPECT_EQ(trimmed(table("TARMKR").get(r, Visibility::All)->text("DESCRIP")), "OLD");
}

// ---- the grid model -------------------------------------------------------------------------

class BigTable : public Machinery {
protected:
    static constexpr int kRows = 100000;
    // Fills the maker table with codes 00000000 to 00099999, each used once. In code order the
    // code therefore equals the row number, which the tests rely on to check any row without
    // reading its neighbours.
    void fill() {
        Table t = table("TARMKR");
        // One transaction spans all the appends, so the rows are committed together and not one by
        // one.
        Transaction tx(*store);
        // Appended out of code order, so that the tag order is not the record order.
        for (int i = 0; i < kRows; ++i) {
            // 7919 shares no factor with 100000, so n takes each value from 0 to 99999 once: 0,
            // 7919, 15838, and at i = 13 it wraps to 2947. The largest product, 791892081, still
            // fits an int. Changing kRows or the factor must keep both facts.
            const int n = (i * 7919) % kRows;
            // The values are given by position, so they have to follow the field order of the
            // table.
            t.append(Record{QString::number(n).rightJustified(8, '0'), QStringLiteral("MAKER %1").arg(n),
                            QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                            QString(), QString(), QString(), false, false});
        }
        tx.commit();
    }
};

TEST_F(BigTable, OpensAndScrollsWithoutReadingEveryRow) {
    fill();
    RecordGrid grid(table("TARMKR"), "TARMKR", {{"Code", "CODE"}, {"Description", "DESCRIP"}});
    grid.resize(500, 400);
    grid.show();
    // Lets the pending show and paint events run, so the rows on view are fetched before they are
    // counted.
    QApplication::processEvents();
    StoreTableModel& m = grid.records();
    EXPECT_EQ(m.rowCount(), kRows);
    // The row count is known at once, but only about a screenful may have been read. The limit is
    // in pages because the model reads by page.
    EXPECT_LE(m.rowsFetched(), 2 * StoreTableModel::kPageRows) << "opening read more than the rows on show";
    ASSERT_TRUE(grid.highlighted().has_value());
    EXPECT_EQ(grid.highlighted()->text("CODE"), "00000000");

    // Paging down a few screens reads a few pages more, not the table.
    for (int i = 0; i < 20; ++i) QTest::keyClick(&grid, Qt::Key_PageDown);
    QApplication::processEvents();
    const int row = grid.highlightedRow();
    EXPECT_GT(row, 100);
    EXPECT_EQ(grid.highlighted()->text("CODE"), QString::number(row).rightJustified(8, '0'));
    // Walking down may cost the rows passed plus some pages of reading ahead, but no more.
    EXPECT_LE(m.rowsFetched(), qint64(row) + 3 * StoreTableModel::kPageRows);

    // Highlighting a record far down seeks to it instead of walking there.
    const qint64 before = m.rowsFetched();
    const auto far = find("TARMKR", "TARMKR", "00090000");
    ASSERT_TRUE(far);
    // The position of a record has to be worked out from its record number without reading the
    // 90000 rows before it.
    ASSERT_TRUE(grid.highlightRecno(far->recno));
    QApplication::processEvents();
    EXPECT_EQ(grid.highlightedRow(), 90000);
    EXPECT_EQ(grid.highlighted()->text("CODE"), "00090000");
    EXPECT_LE(m.rowsFetched() - before, 3 * StoreTableModel::kPageRows);

    // The rows between are still right when the grid scrolls back to them; reaching them costs
    // reading from the nearest place known, never more than the table once.
    const qint64 beforeBack = m.rowsFetched();
    QTest::keyClick(&grid, Qt::Key_Up);
    QApplication::processEvents();
    EXPECT_EQ(grid.highlighted()->text("CODE"), "00089999");
    EXPECT_LE(m.rowsFetched() - beforeBack, qint64(kRows));
    // Rows on both sides of the jump must agree with their position, which would show a page
    // stored at the wrong place.
    EXPECT_EQ(m.rowAt(89990)->text("CODE"), "00089990");
    EXPECT_EQ(m.rowAt(kRows - 1)->text("CODE"), QString::number(kRows - 1).rightJustified(8, '0'));
}

// Far jumps read one page: Ctrl+End and the scroll bar dragged to its end, in code order and in
// the order of adding; the rows on the way back up are the right ones.
TEST_F(BigTable, JumpsToTheEndReadOnePage) {
    fill();
    // The record added last has i = 99999, and 791892081 modulo 100000 gives code 00092081.
    const QString lastAdded = QString::number(((kRows - 1) * 7919) % kRows).rightJustified(8, '0');
    // The empty tag stands for the order of adding, where the code no longer equals the row
    // number.
    for (const QString& tag : {QString("TARMKR"), QString()}) {
        SCOPED_TRACE(tag.toStdString());
        RecordGrid grid(table("TARMKR"), tag, {{"Code", "CODE"}});
        grid.resize(500, 400);
        grid.show();
        QApplication::processEvents();
        StoreTableModel& m = grid.records();
        qint64 before = m.rowsFetched();
        // Ctrl+End moves the highlight to the last row, so the model must be able to read
        // backwards from the end.
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(grid.highlightedRow(), kRows - 1);
        EXPECT_EQ(grid.highlighted()->text("CODE"), tag.isEmpty() ? lastAdded : QString("00099999"));
        EXPECT_LE(m.rowsFetched() - before, 2 * StoreTableModel::kPageRows);
        before = m.rowsFetched();
        for (int i = 0; i < 10; ++i) QTest::keyClick(&grid, Qt::Key_PageUp);
        QApplication::processEvents();
        const int row = grid.highlightedRow();
        // Ten pages up must really have left the end, or the code check below would prove little.
        EXPECT_LT(row, kRows - 100);
        if (!tag.isEmpty())
            EXPECT_EQ(grid.highlighted()->text("CODE"), QString::number(row).rightJustified(8, '0'));
        else
            EXPECT_EQ(grid.highlighted()->text("CODE"),
                      QString::number((row * 7919) % kRows).rightJustified(8, '0'));
        // Going up costs the distance from the end plus two pages, not a fresh read from the top.
        EXPECT_LE(m.rowsFetched() - before, qint64(kRows - row) + 2 * StoreTableModel::kPageRows);

        // A second grid, because the first has already read the rows at the end and would hide the
        // cost of the jump.
        RecordGrid dragged(table("TARMKR"), tag, {{"Code", "CODE"}});
        dragged.resize(500, 400);
        dragged.show();
        QApplication::processEvents();
        before = dragged.records().rowsFetched();
        // Setting the bar to its maximum moves the view without moving the highlight by key.
        dragged.verticalScrollBar()->setValue(dragged.verticalScrollBar()->maximum());
        QApplication::processEvents();
        EXPECT_LE(dragged.records().rowsFetched() - before, 2 * StoreTableModel::kPageRows);
        // Asks which row is drawn just above the lower edge of the viewport, five pixels in.
        const QModelIndex bottom = dragged.indexAt(QPoint(5, dragged.viewport()->height() - 5));
        ASSERT_TRUE(bottom.isValid());
        EXPECT_EQ(bottom.row(), kRows - 1);
    }
}

// Rows last first, and positions in the order of adding.
TEST_F(Machinery, DescendingOrderAndRecordOrderPositions) {
    std::vector<qint64> recnos;
    for (const char* c : {"C", "A", "B", "A", "D", "A"}) recnos.push_back(add("TARMKR", {{"CODE", c}}));
    table("TARMKR").markDeleted(recnos[4]);  // D
    StoreTableModel m(table("TARMKR"), "TARMKR", {{"Code", "CODE"}});
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
    m.setDescending(true);
    QStringList codes;
    std::vector<qint64> order;
    for (int r = 0; r < m.rowCount(); ++r) {
        codes << m.data(m.index(r, 0)).toString();
        order.push_back(m.rowAt(r)->recno);
    }
    EXPECT_EQ(codes, QStringList({"C", "B", "A", "A", "A"}));
    // Within the key A the later record comes first, so the descending list is an exact mirror of
    // the ascending one.
    EXPECT_EQ(order, (std::vector<qint64>{recnos[0], recnos[2], recnos[5], recnos[3], recnos[1]}));
    for (int r = 0; r < int(order.size()); ++r) EXPECT_EQ(m.rowOfRecno(order[size_t(r)]), r);
    EXPECT_EQ(m.rowOfRecno(recnos[4]), -1);
    EXPECT_EQ(m.rowOfKey("A"), 2);
    m.setPrefix("A");
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.rowAt(0)->recno, recnos[5]);
    // Under the prefix the rows are numbered from 0 again: records 5, 3 and 1 are rows 0, 1 and 2.
    EXPECT_EQ(m.rowOfRecno(recnos[1]), 2);
    m.clearRows();
    EXPECT_EQ(m.rowCount(), 0);

    StoreTableModel added(table("TARMKR"), QString(), {{"Code", "CODE"}});
    EXPECT_EQ(added.rowCount(), 5);
    // Records 0, 1, 2, 3 and 5 are live, so record 5 closes up to row 4.
    EXPECT_EQ(added.rowOfRecno(recnos[5]), 4);
    EXPECT_EQ(added.rowOfRecno(recnos[2]), 2);
    added.setDescending(true);
    // Turning the order round swaps the ends: row 4 becomes row 0.
    EXPECT_EQ(added.rowOfRecno(recnos[5]), 0);
    EXPECT_EQ(added.rowAt(4)->recno, recnos[0]);
}

TEST_F(Machinery, ModelFollowsTheTableOnRefresh) {
    for (const char* c : {"B", "D", "F"}) add("TARMKR", {{"CODE", c}});
    RecordGrid grid(table("TARMKR"), "TARMKR", {{"Code", "CODE"}});
    // In Fatal mode an inconsistent change signal during refresh ends the program at once.
    // Declared after the grid, the tester is destroyed before the model it watches.
    QAbstractItemModelTester tester(&grid.records(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(grid.highlightRecno(find("TARMKR", "TARMKR", "D")->recno));
    // Rows added before it and deleted elsewhere: the highlight stays on D.
    add("TARMKR", {{"CODE", "A"}});
    add("TARMKR", {{"CODE", "C"}});
    table("TARMKR").markDeleted(find("TARMKR", "TARMKR", "B")->recno);
    grid.refresh();
    EXPECT_EQ(grid.records().rowCount(), 4);
    // The live codes are now A, C, D, F. D moved from row 1 to row 2, so the refresh must follow
    // the record, not the row number.
    EXPECT_EQ(grid.highlightedRow(), 2);
    EXPECT_EQ(trimmed(grid.highlighted()->text("CODE")), "D");
    // The highlighted record deleted: the highlight keeps its place (clamped).
    table("TARMKR").markDeleted(find("TARMKR", "TARMKR", "F")->recno);
    ASSERT_TRUE(grid.highlightRecno(find("TARMKR", "TARMKR", "D")->recno));
    // With F gone too, only A and C remain. The highlight stood on row 2, which no longer exists,
    // so it falls back to row 1, C.
    table("TARMKR").markDeleted(find("TARMKR", "TARMKR", "D")->recno);
    grid.refresh();
    EXPECT_EQ(grid.records().rowCount(), 2);
    EXPECT_EQ(trimmed(grid.highlighted()->text("CODE")), "C");
}

TEST_F(Machinery, ARefreshThatCannotReadTheHighlightedRecordSaysSo) {
    for (const char* c : {"B", "D", "F"}) add("TARMKR", {{"CODE", c}});
    RecordGrid grid(table("TARMKR"), "TARMKR", {{"Code", "CODE"}});  // not shown: no row read yet
    ASSERT_EQ(grid.highlightedRow(), 0);
    // The failure is set for this store's path and this table; refresh() must read the highlighted
    // row to know which record to keep, and so meets it.
    StoreEngine::injectReadFailure(store->path(), "TARMKR", "disk I/O error");
    try {
        grid.refresh();
        // Reached only if refresh() returned normally, which must count as a failure.
        ADD_FAILURE() << "the refresh went on without the highlighted record";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.message(), "Cannot read TARMKR: disk I/O error");
    }
    // Has to come before the next refresh, which shows that the failed one left the grid usable
    // and its highlight on the first row.
    StoreEngine::clearInjectedFailures();
    grid.refresh();
    EXPECT_EQ(grid.records().rowCount(), 3);
    EXPECT_EQ(trimmed(grid.highlighted()->text("CODE")), "B");
}

TEST_F(Machinery, DuplicateKeysAndPrefixes) {
    // Same key, several records: positions follow record numbers within the key.
    std::vector<qint64> recnos;
    for (int i = 0; i < 5; ++i)
        recnos.push_back(add("TARLOC", {{"CONTRACT", "00000002"}, {"DESCRIP", "SAME"}}));
    add("TARLOC", {{"CONTRACT", "00000001"}, {"DESCRIP", "A"}});
    add("TARLOC", {{"CONTRACT", "00000003"}, {"DESCRIP", "Z"}});
    StoreTableModel m(table("TARLOC"), "TARLOC3", {{"Site", "DESCRIP"}});
    EXPECT_EQ(m.rowCount(), 7);
    // All five have the same contract and description, so the record number alone settles their
    // order.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.rowOfRecno(recnos[size_t(i)]), 1 + i);
    EXPECT_EQ(m.rowOfKey("00000003"), 6);
    EXPECT_EQ(m.rowOfKey("00000009"), -1);

    m.setPrefix("00000002");
    EXPECT_EQ(m.rowCount(), 5);
    EXPECT_EQ(m.rowOfRecno(recnos[3]), 3);
    EXPECT_EQ(m.rowAt(4)->recno, recnos[4]);
    // The prefix leaves rows 0 to 4, and asking for row 5 gives nothing.
    EXPECT_FALSE(m.rowAt(5).has_value());
    // Contract 00000001 is in the table, but the prefix hides it from the search.
    EXPECT_EQ(m.rowOfKey("00000001"), -1);
}

TEST_F(Machinery, GreyRows) {
    add("TARMKR", {{"CODE", "A"}});
    add("TARMKR", {{"CODE", "B"}});
    StoreTableModel m(table("TARMKR"), "TARMKR", {{"Code", "CODE"}});
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::BackgroundRole).isValid());
    // The rule sees the whole record, so a row can be greyed by a field that is not a column.
    m.setRowEnabled([](const Row& r) { return r.text("CODE").startsWith('A'); });
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::BackgroundRole).isValid());
    EXPECT_EQ(m.data(m.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(192, 192, 192));
    EXPECT_TRUE(m.rowEnabled(0));
    EXPECT_FALSE(m.rowEnabled(1));
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Code");
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "A");  // trailing blanks not shown
}

// ---- open forms ------------------------------------------------------------------------------

TEST(OpenFormsRegistry, FindsRefreshesAndForgets) {
    OpenForms forms;
    std::vector<std::optional<qint64>> calls;
    {
        QWidget w;
        // The token is declared after the widget, so at the end of the block it is destroyed first
        // and removes the entry.
        auto reg = forms.add("MANUFACTURERS", &w, [&](std::optional<qint64> h) { calls.push_back(h); });
        // Names are matched without regard to case.
        EXPECT_TRUE(forms.isOpen("manufacturers"));
        EXPECT_EQ(forms.find("MANUFACTURERS"), &w);
        EXPECT_TRUE(forms.refresh("MANUFACTURERS", 7));
        // No form of that name is open, so nothing is called and the answer is false.
        EXPECT_FALSE(forms.refresh("SUPPLIERS"));
    }
    EXPECT_FALSE(forms.isOpen("MANUFACTURERS"));
    EXPECT_FALSE(forms.refresh("MANUFACTURERS"));
    // Still one call: the refresh after closing did not reach the old function.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], 7);

    // A form destroyed before its token is forgotten as well.
    auto w = std::make_unique<QWidget>();
    auto reg = forms.add("TECHNICIANS", w.get(), {});
    // The widget goes while its token still exists. The token is released at the end of the test,
    // before the registry, which was declared first.
    w.reset();
    EXPECT_FALSE(forms.isOpen("TECHNICIANS"));
}

}  // namespace
