// The asset register's heavy paths on a large generated register: a run of 999 codes, the
// clearing of the ticks that every Quit of the browser does, "Switch 'Ticks'", and loading one
// asset's history among many inspections.

#include "bench/BenchDatabase.h"
#include "database/Schema.h"
#include "database/WorkTables.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "registers/AssetRules.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "shell/OpenForms.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <optional>

using namespace tarven;

namespace {

// Pads with zeros on the left to eight characters, so 42 gives 00000042; a longer number is kept
// whole, not cut.
QString code8(qint64 n) { return QString::number(n).rightJustified(8, u'0'); }

struct Register : bench::Database {
    explicit Register(int assets, int inspectionsPerAsset = 0) {
        // One transaction spans the appends to both tables, which spares a commit for each record:
        // at 20,000 assets with ten inspections each, that is 220,000 records.
        Transaction t(*store);
        Table iv = store->table("TARIV");
        Table insp = store->table("TARINSP");
        for (int n = 1; n <= assets; ++n) {
            // Each 10,000th asset starts with its FLAG set, which makes ten of them in a register
            // of 100,000.
            iv.appendByName({{"CODE", code8(n)}, {"ATYPE", "TRAP"}, {"FLAG", n % 10000 == 0}});
            for (int k = 0; k < inspectionsPerAsset; ++k)
                insp.appendByName({{"SURVEY", "00000001"},
                                   {"ASSET", code8(n)},
                                   {"EVENTDT", QDate(2024, 1, 1).addDays(k)},
                                   {"EVENTTM", "10:00:00"}});
        }
        t.commit();
    }
};

void BM_RunOf999Codes(benchmark::State& state) {
    Register reg(int(state.range(0)));
    const QVariantMap details{{"ATYPE", "TRAP"}, {"SERIALNO", "SN"}};
    // The first code past the generated register. Each pass moves on by 999 (100001, 101000,
    // 101999), so no code is asked for twice; the register grows by 999 assets a pass.
    qint64 start = state.range(0) + 1;
    for (auto _ : state) {
        const AssetRunOutcome out = addAssetRun(*reg.ctx, code8(start), 999, details);
        if (out.added != 999) state.SkipWithError("run not added");
        start += 999;
        reg.prompts.clear();
    }
}
BENCHMARK(BM_RunOf999Codes)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_QuitClearsTicks(benchmark::State& state) {
    Register reg(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Sets a tick again while the clock is stopped, so that a timed clearing has one to find
        // even after an earlier pass has removed them.
        setAssetPick(*reg.store, 1, true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(clearAssetTicks(*reg.store));
    }
}
BENCHMARK(BM_QuitClearsTicks)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SwitchTicks(benchmark::State& state) {
    Register reg(int(state.range(0)));
    // DoNotOptimize keeps the compiler from dropping work whose result is otherwise unused.
    for (auto _ : state) benchmark::DoNotOptimize(switchAssetTicks(*reg.store));
}
BENCHMARK(BM_SwitchTicks)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadOneHistory(benchmark::State& state) {
    Register reg(int(state.range(0)), 10);
    qint64 n = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(loadAssetHistory(*reg.store, *reg.work, code8(n)));
        n = n % state.range(0) + 7919 % state.range(0);
    }
}
BENCHMARK(BM_LoadOneHistory)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Initialize takes the flags it knows out of argv and sets up the filter, so it has to come
    // before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
