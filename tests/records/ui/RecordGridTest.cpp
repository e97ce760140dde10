// The shared machinery's widgets: the grid over a big table reading one page at a time, the grid
// following its table on refresh, and the open-forms registry.

#include "reference/ui/ReferenceTestSupport.h"

#include "common/EngineSteps.h"

#include "platform/TableStoreEngine.h"
#include "records/StoreTableModel.h"
#include "records/ui/RecordGrid.h"
#include "shell/OpenForms.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>

using namespace tarven;
using namespace tarven::test;

namespace {

class Machinery : public FormsFixture {};

// ---- the grid model -------------------------------------------------------------------------

class BigTable : public Machinery {
protected:
    static constexpr int kRows = 100000;
    void fill(int rows = kRows) {
        Table t = table("TARMKR");
        Transaction tx(*store);
        // Appended out of code order, so that the tag order is not the record order.
        for (int i = 0; i < rows; ++i) {
            const int n = int((qint64(i) * 7919) % rows);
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
    QApplication::processEvents();
    StoreTableModel& m = grid.records();
    EXPECT_EQ(m.rowCount(), kRows);
    EXPECT_LE(m.rowsFetched(), 2 * StoreTableModel::kPageRows) << "opening read more than the rows on show";
    ASSERT_TRUE(grid.highlighted().has_value());
    EXPECT_EQ(grid.highlighted()->text("CODE"), "00000000");

    // Paging down a few screens reads a few pages more, not the table.
    for (int i = 0; i < 20; ++i) QTest::keyClick(&grid, Qt::Key_PageDown);
    QApplication::processEvents();
    const int row = grid.highlightedRow();
    EXPECT_GT(row, 100);
    EXPECT_EQ(grid.highlighted()->text("CODE"), QString::number(row).rightJustified(8, '0'));
    EXPECT_LE(m.rowsFetched(), qint64(row) + 3 * StoreTableModel::kPageRows);

    // Highlighting a record far down seeks to it instead of walking there.
    const qint64 before = m.rowsFetched();
    const auto far = find("TARMKR", "TARMKR", "00090000");
    ASSERT_TRUE(far);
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
    EXPECT_EQ(m.rowAt(89990)->text("CODE"), "00089990");
    EXPECT_EQ(m.rowAt(kRows - 1)->text("CODE"), QString::number(kRows - 1).rightJustified(8, '0'));
}

// Far jumps read one page: Ctrl+End and the scroll bar dragged to its end, in code order and in
// the order of adding; the rows on the way back up are the right ones.
TEST_F(BigTable, JumpsToTheEndReadOnePage) {
    fill();
    const QString lastAdded = QString::number(((kRows - 1) * 7919) % kRows).rightJustified(8, '0');
    for (const QString& tag : {QString("TARMKR"), QString()}) {
        SCOPED_TRACE(tag.toStdString());
        RecordGrid grid(table("TARMKR"), tag, {{"Code", "CODE"}});
        grid.resize(500, 400);
        grid.show();
        QApplication::processEvents();
        StoreTableModel& m = grid.records();
        qint64 before = m.rowsFetched();
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(grid.highlightedRow(), kRows - 1);
        EXPECT_EQ(grid.highlighted()->text("CODE"), tag.isEmpty() ? lastAdded : QString("00099999"));
        EXPECT_LE(m.rowsFetched() - before, 2 * StoreTableModel::kPageRows);
        before = m.rowsFetched();
        for (int i = 0; i < 10; ++i) QTest::keyClick(&grid, Qt::Key_PageUp);
        QApplication::processEvents();
        const int row = grid.highlightedRow();
        EXPECT_LT(row, kRows - 100);
        if (!tag.isEmpty())
            EXPECT_EQ(grid.highlighted()->text("CODE"), QString::number(row).rightJustified(8, '0'));
        else
            EXPECT_EQ(grid.highlighted()->text("CODE"),
                      QString::number((row * 7919) % kRows).rightJustified(8, '0'));
        EXPECT_LE(m.rowsFetched() - before, qint64(kRows - row) + 2 * StoreTableModel::kPageRows);

        RecordGrid dragged(table("TARMKR"), tag, {{"Code", "CODE"}});
        dragged.resize(500, 400);
        dragged.show();
        QApplication::processEvents();
        before = dragged.records().rowsFetched();
        dragged.verticalScrollBar()->setValue(dragged.verticalScrollBar()->maximum());
        QApplication::processEvents();
        EXPECT_LE(dragged.records().rowsFetched() - before, 2 * StoreTableModel::kPageRows);
        const QModelIndex bottom = dragged.indexAt(QPoint(5, dragged.viewport()->height() - 5));
        ASSERT_TRUE(bottom.isValid());
        EXPECT_EQ(bottom.row(), kRows - 1);
    }
}

QString code8(qint64 n) { return QString::number(n).rightJustified(8, '0'); }

// A range longer than a grid counts at once: setting it counts only so far (the engine does about
// half the work of counting the whole range), the rows shown are the right ones, the grid learns
// the rest as its last row is reached, and Ctrl+End, a far highlight and a jump to the last row
// known land on the right rows without reading the rows between. Both directions.
TEST_F(BigTable, ARangeLongerThanCountedIsLearntAsItIsReached) {
    constexpr int kLong = 2 * StoreTableModel::kCountedRows + 500;
    fill(kLong);
    EngineSteps steps(*store);
    steps.take();
    table("TARMKR").count(ScanOptions{"TARMKR"}, kLong + 1);
    const long long wholeCount = steps.take();
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        const auto codeAt = [&](qint64 row) { return code8(descending ? kLong - 1 - row : row); };
        const auto grid = [&] {
            auto g = std::make_unique<RecordGrid>(table("TARMKR"), "TARMKR",
                                                  std::vector<GridColumn>{{"Code", "CODE"}});
            g->resize(500, 400);
            g->show();
            QApplication::processEvents();
            steps.take();
            g->records().setDescending(descending);
            g->highlightRow(0);
            QApplication::processEvents();
            EXPECT_LT(steps.take(), wholeCount * 3 / 4) << "setting the range counted all of it";
            return g;
        };

        auto g = grid();
        StoreTableModel& m = g->records();
        EXPECT_EQ(m.rowCount(), StoreTableModel::kCountedRows);
        EXPECT_FALSE(m.counted());
        EXPECT_EQ(g->highlighted()->text("CODE"), codeAt(0));

        // The last row counted so far, reached by the scroll bar: one page read backwards from
        // its place; then the grid knows twice as many rows, then all of them.
        qint64 before = m.rowsFetched();
        EXPECT_EQ(m.rowAt(StoreTableModel::kCountedRows - 1)->text("CODE"),
                  codeAt(StoreTableModel::kCountedRows - 1));
        EXPECT_LE(m.rowsFetched() - before, StoreTableModel::kPageRows);
        g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
        QApplication::processEvents();
        EXPECT_EQ(m.rowCount(), 2 * StoreTableModel::kCountedRows);
        EXPECT_FALSE(m.counted());
        g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
        QApplication::processEvents();
        EXPECT_EQ(m.rowCount(), kLong);
        EXPECT_TRUE(m.counted());
        g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
        QApplication::processEvents();
        const QModelIndex bottom = g->indexAt(QPoint(5, g->viewport()->height() - 5));
        ASSERT_TRUE(bottom.isValid());
        EXPECT_EQ(bottom.row(), kLong - 1);
        EXPECT_EQ(m.rowAt(kLong - 1)->text("CODE"), codeAt(kLong - 1));
        EXPECT_EQ(m.rowAt(150000)->text("CODE"), codeAt(150000));

        // Ctrl+End on a grid just opened: the last row of the range, one page read.
        auto jumped = grid();
        before = jumped->records().rowsFetched();
        QTest::keyClick(jumped.get(), Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(jumped->highlightedRow(), kLong - 1);
        EXPECT_EQ(jumped->highlighted()->text("CODE"), codeAt(kLong - 1));
        EXPECT_LE(jumped->records().rowsFetched() - before, 2 * StoreTableModel::kPageRows);
        QTest::keyClick(jumped.get(), Qt::Key_Up);
        EXPECT_EQ(jumped->highlighted()->text("CODE"), codeAt(kLong - 2));

        // A record past the rows counted, highlighted by its record number: its own row, and the
        // grid reaches at least that far.
        auto sought = grid();
        const auto far = find("TARMKR", "TARMKR", codeAt(150000));
        ASSERT_TRUE(far);
        ASSERT_TRUE(sought->highlightRecno(far->recno));
        QApplication::processEvents();
        EXPECT_EQ(sought->highlightedRow(), 150000);
        EXPECT_GT(sought->records().rowCount(), 150000);
        EXPECT_EQ(sought->highlighted()->text("CODE"), codeAt(150000));
        QTest::keyClick(sought.get(), Qt::Key_Up);
        EXPECT_EQ(sought->highlighted()->text("CODE"), codeAt(149999));
    }
}

// Rows last first, and positions in the order of adding.
TEST_F(Machinery, ModelFollowsTheTableOnRefresh) {
    for (const char* c : {"B", "D", "F"}) add("TARMKR", {{"CODE", c}});
    RecordGrid grid(table("TARMKR"), "TARMKR", {{"Code", "CODE"}});
    QAbstractItemModelTester tester(&grid.records(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(grid.highlightRecno(find("TARMKR", "TARMKR", "D")->recno));
    // Rows added before it and deleted elsewhere: the highlight stays on D.
    add("TARMKR", {{"CODE", "A"}});
    add("TARMKR", {{"CODE", "C"}});
    table("TARMKR").markDeleted(find("TARMKR", "TARMKR", "B")->recno);
    grid.refresh();
    EXPECT_EQ(grid.records().rowCount(), 4);
    EXPECT_EQ(grid.highlightedRow(), 2);
    EXPECT_EQ(trimmed(grid.highlighted()->text("CODE")), "D");
    // The highlighted record deleted: the highlight keeps its place (clamped).
    table("TARMKR").markDeleted(find("TARMKR", "TARMKR", "F")->recno);
    ASSERT_TRUE(grid.highlightRecno(find("TARMKR", "TARMKR", "D")->recno));
    table("TARMKR").markDeleted(find("TARMKR", "TARMKR", "D")->recno);
    grid.refresh();
    EXPECT_EQ(grid.records().rowCount(), 2);
    EXPECT_EQ(trimmed(grid.highlighted()->text("CODE")), "C");
}

TEST_F(Machinery, ARefreshThatCannotReadTheHighlightedRecordSaysSo) {
    for (const char* c : {"B", "D", "F"}) add("TARMKR", {{"CODE", c}});
    RecordGrid grid(table("TARMKR"), "TARMKR", {{"Code", "CODE"}});  // not shown: no row read yet
    ASSERT_EQ(grid.highlightedRow(), 0);
    StoreEngine::injectReadFailure(store->path(), "TARMKR", "disk I/O error");
    try {
        grid.refresh();
        ADD_FAILURE() << "the refresh went on without the highlighted record";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.message(), "Cannot read TARMKR: disk I/O error");
    }
    StoreEngine::clearInjectedFailures();
    grid.refresh();
    EXPECT_EQ(grid.records().rowCount(), 3);
    EXPECT_EQ(trimmed(grid.highlighted()->text("CODE")), "B");
}

// ---- open forms ------------------------------------------------------------------------------

TEST(OpenFormsRegistry, FindsRefreshesAndForgets) {
    OpenForms forms;
    std::vector<std::optional<qint64>> calls;
    {
        QWidget w;
        auto reg = forms.add("MANUFACTURERS", &w, [&](std::optional<qint64> h) { calls.push_back(h); });
        EXPECT_TRUE(forms.isOpen("manufacturers"));
        EXPECT_EQ(forms.find("MANUFACTURERS"), &w);
        EXPECT_TRUE(forms.refresh("MANUFACTURERS", 7));
        EXPECT_FALSE(forms.refresh("SUPPLIERS"));
    }
    EXPECT_FALSE(forms.isOpen("MANUFACTURERS"));
    EXPECT_FALSE(forms.refresh("MANUFACTURERS"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], 7);

    // A form destroyed before its token is forgotten as well.
    auto w = std::make_unique<QWidget>();
    auto reg = forms.add("TECHNICIANS", w.get(), {});
    w.reset();
    EXPECT_FALSE(forms.isOpen("TECHNICIANS"));
}

}  // namespace
