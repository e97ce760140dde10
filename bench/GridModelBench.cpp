// What a grid over a large table costs: opening it, paging through it, jumping far into it,
// highlighting a record by seek and refreshing it. Run by hand: scripts/bench or
//   build/bench/bench_GridModelBench --benchmark_counters_tabular=true

#include "bench/BenchSupport.h"
#include "database/Schema.h"
#include "platform/TableStore.h"
#include "records/ui/RecordGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>

using namespace tarven;

namespace {

constexpr int kRows = 100000;

struct Data {
    QTemporaryDir dir;
    std::optional<TableStore> store;
    Data() {
        store.emplace(TableStore::open(StoreLocation::dataFolder(dir.path()), TableStore::Create::IfMissing));
        Table t = store->createTable(tableLayout("TARMKR"));
        Transaction tx(*store);
        for (int i = 0; i < kRows; ++i) {
            const int n = int((qint64(i) * 7919) % kRows);  // appended out of code order
            t.appendByName({{"CODE", QString::number(n).rightJustified(8, '0')},
                            {"DESCRIP", QStringLiteral("MAKER %1").arg(n)}});
        }
        tx.commit();
    }
    Table table() const { return store->table("TARMKR"); }
};

Data& data() {
    static Data d;
    return d;
}

std::unique_ptr<RecordGrid> openGrid() {
    auto g = std::make_unique<RecordGrid>(
        data().table(), "TARMKR", std::vector<GridColumn>{{"Code", "CODE"}, {"Description", "DESCRIP"}});
    g->resize(600, 500);
    g->show();
    QApplication::processEvents();
    return g;
}

void BM_OpenGrid(benchmark::State& state) {
    data();
    qint64 fetched = 0;
    for (auto _ : state) {
        auto g = openGrid();
        fetched = g->records().rowsFetched();
        benchmark::DoNotOptimize(g.get());
    }
    state.counters["rows_read"] = double(fetched);
}
BENCHMARK(BM_OpenGrid)->Unit(benchmark::kMillisecond);

// Times `step` on a freshly opened grid (the opening not counted) and reports the rows it read.
void onFreshGrid(benchmark::State& state, const std::function<void(RecordGrid&)>& step) {
    data();
    qint64 fetched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto g = openGrid();
        const qint64 before = g->records().rowsFetched();
        state.ResumeTiming();
        step(*g);
        QApplication::processEvents();
        fetched = g->records().rowsFetched() - before;
    }
    state.counters["rows_read"] = double(fetched);
}

void BM_PageDown50(benchmark::State& state) {
    onFreshGrid(state, [](RecordGrid& g) {
        for (int i = 0; i < 50; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(&g, &press);
        }
    });
}
BENCHMARK(BM_PageDown50)->Unit(benchmark::kMillisecond);

void BM_SeekHighlightFar(benchmark::State& state) {
    const qint64 recno = data().table().seek("TARMKR", "00090000")->recno;
    onFreshGrid(state, [recno](RecordGrid& g) { g.highlightRecno(recno); });
}
BENCHMARK(BM_SeekHighlightFar)->Unit(benchmark::kMillisecond);

// The store's part of a seek-highlight: counting the rows before a key far down the tag.
void BM_CountBeforeFar(benchmark::State& state) {
    const Table t = data().table();
    for (auto _ : state) benchmark::DoNotOptimize(t.countBefore("TARMKR", "00090000"));
}
BENCHMARK(BM_CountBeforeFar)->Unit(benchmark::kMillisecond);

// Dragging the scroll bar to the end on a fresh grid: the rows there are read backwards from the
// end, one page; later jumps anywhere find a place within one page.
void BM_JumpToEndFirstTime(benchmark::State& state) {
    onFreshGrid(state, [](RecordGrid& g) { g.scrollToBottom(); });
}
BENCHMARK(BM_JumpToEndFirstTime)->Unit(benchmark::kMillisecond);

void BM_JumpAroundAfterwards(benchmark::State& state) {
    data();
    auto g = openGrid();
    g->scrollToBottom();
    QApplication::processEvents();
    int row = 0;
    qint64 fetched = 0;
    for (auto _ : state) {
        const qint64 before = g->records().rowsFetched();
        row = (row + 37813) % kRows;
        g->scrollTo(g->records().index(row, 0), QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
        fetched = g->records().rowsFetched() - before;
    }
    state.counters["rows_read"] = double(fetched);
}
BENCHMARK(BM_JumpAroundAfterwards)->Unit(benchmark::kMillisecond);

void BM_Refresh(benchmark::State& state) {
    data();
    auto g = openGrid();
    g->highlightRow(500);
    for (auto _ : state) {
        g->refresh();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tarven::bench::runBenchmarks(argc, argv);
}
