// The shared machinery's rules: the next-code routine and its transaction, the delete guard, the
// edit of a record that vanished, and the on-demand grid model's order, keys and grey rows.

#include "reference/ReferenceFixture.h"

#include "platform/TableStoreEngine.h"
#include "records/CodeIssuer.h"
#include "records/RecordRules.h"
#include "records/StoreTableModel.h"

#include <QAbstractItemModelTester>
#include <QThread>

#include <set>
#include <thread>

using namespace tarven;
using namespace tarven::test;

namespace {

// Runs code issuing, guarded deletes, edits and the grid model against a table store, using the
// store, the recorded prompts and helpers such as table() and add() that the fixture supplies.
// GoogleTest builds a new fixture object for each test, so a test adds the rows it needs itself.
// The tests call the shared routine and then read the table, the prompts or the model back; the
// model tests match row positions against the record numbers that add() returned.
class Machinery : public FormsFixture {};

// ---- next code ----------------------------------------------------------------------------

TEST_F(Machinery, NextCodeCases) {
    struct Case {
        const char* what;
        // Rows are appended in the order listed, so 7 before 3 shows that the order of adding does
        // not decide the result.
        std::vector<std::pair<QString, bool>> codes;  // code, deleted
        // The plain rule goes by the live code that sorts last: with 00000004 and A1 that is A1,
        // which reads as 0 and gives 00000001. The numeric rule passes over codes that begin with
        // a letter, so 00000004 beside FLR 09 gives 00000005.
        CodeRule rule;
        // Empty means that no code can be issued: 99999999 plus one needs nine digits and a code
        // holds eight.
        QString expected;
    };
    // Deleted rows do not count: 4 live with 5 deleted gives 5 again, and a lone deleted 9 gives
    // 1.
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
        // The cases share one table, so rows left from an earlier case would otherwise decide this
        // result.
        t.zap();
        for (const auto& [code, deleted] : c.codes) {
            const qint64 r = t.appendByName({{"CODE", code}, {"LOCATION", deleted ? "00000001" : ""}});
            // Marked only after the append, because markDeleted needs the record number that the
            // append returns.
            if (deleted) t.markDeleted(r);
        }
        EXPECT_EQ(nextCode(t, "TARSITE01", c.rule), c.expected);
    }
}

// These conversions need no store. The suite has its own name because GoogleTest does not allow
// TEST and TEST_F in the same suite.
TEST(CodeNumbers, ReadAndWritten) {
    EXPECT_EQ(codeNumber("00000042"), 42);
    // Leading blanks are skipped before the digits are read.
    EXPECT_EQ(codeNumber("  17"), 17);
    // Text without leading digits reads as 0, and so does empty text; neither is an error.
    EXPECT_EQ(codeNumber("A1"), 0);
    EXPECT_EQ(codeNumber(""), 0);
    EXPECT_EQ(formatCode(1), "00000001");
    EXPECT_EQ(formatCode(99999999), "99999999");
    // One past the eight-digit limit gives empty text, not a longer or wrapped code.
    EXPECT_EQ(formatCode(100000000), "");
    EXPECT_EQ(codeAfter("0000000A"), "00000001");  // leading digits only: 0 + 1
}

// The caller's function answers with field values or a refusal once the code is known. A refusal
// and a failed write must both leave no row and no open transaction.
TEST_F(Machinery, IssueRefusedOrFailedWritesNothing) {
    Table t = table("TARTECH");
    const IssueResult refused =
        issueCode(*store, t, "TARTECH1", "CODE", CodeRule::HighestPlusOne,
                  [](const QString&) -> std::variant<QVariantMap, Refusal> { return Refusal{"no"}; });
    EXPECT_EQ(refused.outcome, IssueResult::Outcome::Refused);
    // The result still carries the proposed code, though no row took it.
    EXPECT_EQ(refused.code, "00000001");
    EXPECT_EQ(t.count(), 0);
    // Here the function agrees but names a field the table lacks, so the failure comes from the
    // write and has to reach the caller as an exception.
    EXPECT_THROW(issueCode(*store, t, "TARTECH1", "CODE", CodeRule::HighestPlusOne,
                           [](const QString&) -> std::variant<QVariantMap, Refusal> {
                               return QVariantMap{{"NOSUCHFIELD", "x"}};
                           }),
                 StoreError);
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(store->transactionDepth(), 0);
}

// Two workstations (two connections on two threads) issuing codes at the same moment.
TEST_F(Machinery, ConcurrentWritersGetDifferentCodes) {
    constexpr int kEach = 60;
    const QString path = folder.path();
    // Both threads count into this, so it is atomic; it is checked only after both are joined.
    std::atomic<int> failures{0};
    auto writer = [&](const QString& who) {
        try {
            // Each thread opens its own connection on the same folder, so the two are kept apart
            // by the store's transaction and not by a shared object.
            TableStore s = TableStore::open(StoreLocation::dataFolder(path));
            Table t = s.table("TARTECH");
            for (int i = 0; i < kEach; ++i) {
                const IssueResult r =
                    issueCode(s, t, "TARTECH1", "CODE", CodeRule::HighestPlusOne,
                              [&](const QString&) -> std::variant<QVariantMap, Refusal> {
                                  // Gives up the processor while the code is chosen but its row is
                                  // not yet written, the moment when the other writer could pick
                                  // the same code.
                                  QThread::yieldCurrentThread();
                                  return QVariantMap{{"FULLNAME", who + QString::number(i)}};
                              });
                if (!r.added()) ++failures;
            }
        } catch (const StoreError&) {
            // Caught inside the thread, since an exception that leaves a std::thread function ends
            // the whole program.
            ++failures;
        }
    };
    std::thread a(writer, QStringLiteral("A")), b(writer, QStringLiteral("B"));
    // Both joins come before the checks, and before the locals that the threads hold by reference
    // go away.
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    const QStringList codes = live("TARTECH", "TARTECH1", "CODE");
    // An assertion that stops the test, so front() and back() below are not called on an empty
    // list.
    ASSERT_EQ(codes.size(), 2 * kEach);
    std::set<QString> distinct(codes.begin(), codes.end());
    EXPECT_EQ(distinct.size(), size_t(2 * kEach));
    EXPECT_EQ(codes.front(), "00000001");
    // With 120 distinct codes, the first 1 and the last 120, no number was skipped or issued
    // twice.
    EXPECT_EQ(codes.back(), formatCode(2 * kEach));
}

// ---- delete guard -------------------------------------------------------------------------

TEST_F(Machinery, DeleteGuardSeesLiveReferencesOnly) {
    const qint64 acme = add("TARMKR", {{"CODE", "ACME"}});
    const qint64 asset = add("TARIV", {{"CODE", "00000001"}, {"MAKER", "ACME"}});
    // A guard names the table to search, the tag to search it by and the message shown when a live
    // row is found.
    const std::vector<DeleteGuard> guards{{"TARIV", "TARIV2", "Unable To Delete - Assets Exist!"}};
    EXPECT_EQ(deleteRecord(*ctx, "TARMKR", acme, guards), DeleteOutcome::Refused);
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->text, "Unable To Delete - Assets Exist!");
    EXPECT_EQ(prompts.last()->title, "Problem");
    EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    EXPECT_TRUE(table("TARMKR").get(acme).has_value());

    // The asset stays in its table but is marked deleted, which is enough to free the maker.
    table("TARIV").markDeleted(asset);
    // Drops the refusal's prompt, so the empty check below speaks only of the second delete.
    prompts.clear();
    EXPECT_EQ(deleteRecord(*ctx, "TARMKR", acme, guards), DeleteOutcome::Deleted);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_FALSE(table("TARMKR").get(acme).has_value());
    // The record number is now that of a deleted row, and deleting it again reports no record.
    EXPECT_EQ(deleteRecord(*ctx, "TARMKR", acme, guards), DeleteOutcome::NoRecord);
}

TEST_F(Machinery, GuardKeyIsTheWholeCode) {
    // An asset of maker "AC" does not guard maker "ACME", nor the reverse.
    const qint64 ac = add("TARMKR", {{"CODE", "AC"}});
    const qint64 acme = add("TARMKR", {{"CODE", "ACME"}});
    add("TARIV", {{"CODE", "00000001"}, {"MAKER", "ACME"}});
    const std::vector<DeleteGuard> guards{{"TARIV", "TARIV2", "Unable To Delete - Assets Exist!"}};
    // AC is the beginning of ACME, so a search by prefix would find the ACME asset and wrongly
    // refuse this delete.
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
    // The code is passed blank-padded to eight characters, followed by the values the form first
    // showed and the values to save.
    const SaveOutcome out = editRecord(*ctx, rules, "ACME    ", {{"DESCRIP", "OLD"}}, {{"DESCRIP", "NEW"}});
    EXPECT_EQ(out.kind, SaveOutcome::Kind::RecordGone);
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->text, recordGoneMessage());
    EXPECT_EQ(prompts.last()->title, "Problem");
    // Visibility::All is needed to read a deleted row; its old text proves the edit did not write
    // to it.
    EXPECT_EQ(trimmed(table("TARMKR").get(r, Visibility::All)->text("DESCRIP")), "OLD");
}

// ---- the grid model -------------------------------------------------------------------------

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
    // Equal keys are turned round too: the three A rows come as 5, 3, 1, not 1, 3, 5.
    EXPECT_EQ(order, (std::vector<qint64>{recnos[0], recnos[2], recnos[5], recnos[3], recnos[1]}));
    for (int r = 0; r < int(order.size()); ++r) EXPECT_EQ(m.rowOfRecno(order[size_t(r)]), r);
    EXPECT_EQ(m.rowOfRecno(recnos[4]), -1);
    // The first row shown with that key, after C and B.
    EXPECT_EQ(m.rowOfKey("A"), 2);
    m.setPrefix("A");
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.rowAt(0)->recno, recnos[5]);
    // Positions count from the start of the prefix, so the oldest A is row 2 here and was row 4
    // before.
    EXPECT_EQ(m.rowOfRecno(recnos[1]), 2);
    m.clearRows();
    EXPECT_EQ(m.rowCount(), 0);

    // An empty tag means record order. Deleted D leaves no gap, so the sixth record added is row
    // 4.
    StoreTableModel added(table("TARMKR"), QString(), {{"Code", "CODE"}});
    EXPECT_EQ(added.rowCount(), 5);
    EXPECT_EQ(added.rowOfRecno(recnos[5]), 4);
    EXPECT_EQ(added.rowOfRecno(recnos[2]), 2);
    added.setDescending(true);
    EXPECT_EQ(added.rowOfRecno(recnos[5]), 0);
    EXPECT_EQ(added.rowAt(4)->recno, recnos[0]);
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
    // The row of contract 00000001 was added later but sorts first, which moves these five to rows
    // 1 to 5.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.rowOfRecno(recnos[size_t(i)]), 1 + i);
    EXPECT_EQ(m.rowOfKey("00000003"), 6);
    EXPECT_EQ(m.rowOfKey("00000009"), -1);

    m.setPrefix("00000002");
    EXPECT_EQ(m.rowCount(), 5);
    EXPECT_EQ(m.rowOfRecno(recnos[3]), 3);
    EXPECT_EQ(m.rowAt(4)->recno, recnos[4]);
    // A row past the end gives an empty optional.
    EXPECT_FALSE(m.rowAt(5).has_value());
    // The key exists in the table but lies outside the prefix, so it is not found.
    EXPECT_EQ(m.rowOfKey("00000001"), -1);
}

TEST_F(Machinery, GreyRows) {
    add("TARMKR", {{"CODE", "A"}});
    add("TARMKR", {{"CODE", "B"}});
    StoreTableModel m(table("TARMKR"), "TARMKR", {{"Code", "CODE"}});
    // Without a rule no row is grey, and the background is an invalid QVariant, which leaves the
    // view's own colour.
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::BackgroundRole).isValid());
    m.setRowEnabled([](const Row& r) { return r.text("CODE").startsWith('A'); });
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::BackgroundRole).isValid());
    // The rule is false for B, so only that row is painted grey.
    EXPECT_EQ(m.data(m.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(192, 192, 192));
    EXPECT_TRUE(m.rowEnabled(0));
    EXPECT_FALSE(m.rowEnabled(1));
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Code");
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "A");  // trailing blanks not shown
}

}  // namespace
