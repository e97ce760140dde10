// What the user waits for on the two big screens, with the real forms offscreen:
//   the surveys screen opening on a survey of 10,000, 100,000 and 1,000,000 inspections, and the
//   highlight moving onto that survey from a small one;
//   the asset register over 100,000 assets: Ctrl+End, Quit (which clears every tick) and
//   "Switch 'Ticks'".
// Each case reports the rows the grid read besides its time; the tick clearing and inverting
// run beside the same UPDATE by hand on the same file. Run by hand:
//   build-rel/bench/bench_ScreensBench --benchmark_counters_tabular=true

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/RawSqlite.h"
#include "database/Schema.h"
#include "database/WorkTables.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "records/StoreTableModel.h"
#include "records/ui/RecordGrid.h"
#include "registers/ui/AssetsForm.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "shell/OpenForms.h"
#include "surveys/SurveyActions.h"
#include "surveys/ui/SurveysForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

using namespace tarven;

namespace {

QString code8(qint64 n) { return QString::number(n).rightJustified(8, u'0'); }

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

struct Database : bench::Database {
    // The fill of TMPINSP that the surveys screen leaves for its closing is not what is measured.
    void dropPendingFill() { work->fillOnUse(QStringLiteral("TMPINSP"), {}); }
};

void settle() { QApplication::processEvents(); }

// --- the surveys screen ----------------------------------------------------------------------

// Survey 00000001 (open, the one the screen opens on) with `n` inspections, 00000002 with 20.
Database& surveysData(int n) {
    static std::map<int, std::unique_ptr<Database>> made;
    auto& d = made[n];
    if (d) return *d;
    d = std::make_unique<Database>();
    TableStore& s = *d->store;
    Transaction t(s);
    s.table("TAREVENT").appendByName({{"CODE", "E1"}, {"ITEMNO", "E1"}, {"DESCRIP", "Bait Taken"}});
    for (int k : {1, 2})
        s.table("TARSURV").appendByName(
            {{"CODE", code8(k)}, {"STARTDT", QDate(2024, 3, k)}, {"STARTTM", "09:00:00"}});
    Table insp = s.table("TARINSP");
    const auto put = [&](int survey, int i) {
        insp.appendByName({{"SURVEY", code8(survey)},
                           {"ASSET", code8(1 + i % 100000)},
                           {"ETYPE", i % 3 ? QString() : QStringLiteral("E1")},
                           {"EVENTDT", QDate(2024, 3, 1).addDays(i / 20000)},
                           {"EVENTTM", QTime(8, 0).addSecs(i % 20000).toString(QStringLiteral("HH:mm:ss"))},
                           {"COMMENTS", i % 4 ? QString() : QStringLiteral("Seen near the door")}});
    };
    for (int i = 0; i < n; ++i) put(1, i);
    for (int i = 0; i < 20; ++i) put(2, i);
    t.commit();
    return *d;
}

std::unique_ptr<SurveysForm> openSurveysScreen(Database& d) {
    auto form = std::make_unique<SurveysForm>(*d.ctx, SurveyActions{}, nullptr);
    form->show();
    settle();
    return form;
}

qint64 listRowsRead(const SurveysForm& form) {
    return static_cast<const StoreTableModel*>(form.inspectionList()->model())->rowsFetched();
}

void BM_SurveysScreen_Open(benchmark::State& state) {
    Database& d = surveysData(int(state.range(0)));
    qint64 read = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto form = openSurveysScreen(d);
        state.SetIterationTime(seconds(start));
        if (form->inspectionList()->model()->rowCount() != state.range(0))
            state.SkipWithError("wrong survey");
        read = listRowsRead(*form);
        d.dropPendingFill();
    }
    state.counters["inspections"] = double(state.range(0));
    state.counters["rows_read"] = double(read);
}

void BM_SurveysScreen_Highlight(benchmark::State& state) {
    Database& d = surveysData(int(state.range(0)));
    auto form = openSurveysScreen(d);
    const qint64 big = form->highlightedSurvey()->recno;
    form->surveyGrid().highlightRow(1);
    settle();
    const qint64 small = form->highlightedSurvey()->recno;
    qint64 read = 0;
    for (auto _ : state) {
        form->surveyGrid().highlightRecno(small);
        settle();
        const qint64 before = listRowsRead(*form);
        const auto start = std::chrono::steady_clock::now();
        form->surveyGrid().highlightRecno(big);
        settle();
        state.SetIterationTime(seconds(start));
        read = listRowsRead(*form) - before;
        if (form->inspectionList()->model()->rowCount() != state.range(0))
            state.SkipWithError("wrong survey");
    }
    d.dropPendingFill();
    state.counters["inspections"] = double(state.range(0));
    state.counters["rows_read"] = double(read);
}

// Closing the screen leaves TMPINSP holding the highlighted survey's inspections.
void BM_SurveysScreen_Close(benchmark::State& state) {
    Database& d = surveysData(int(state.range(0)));
    for (auto _ : state) {
        auto form = openSurveysScreen(d);
        const auto start = std::chrono::steady_clock::now();
        form.reset();
        state.SetIterationTime(seconds(start));
        if (d.work->table(QStringLiteral("TMPINSP")).count() != state.range(0))
            state.SkipWithError("TMPINSP not filled");
    }
    state.counters["inspections"] = double(state.range(0));
}

// --- the asset register ----------------------------------------------------------------------

constexpr int kAssets = 100000;

Database& assetData() {
    static std::unique_ptr<Database> d;
    if (d) return *d;
    d = std::make_unique<Database>();
    Transaction t(*d->store);
    Table iv = d->store->table("TARIV");
    for (int n = 0; n < kAssets; ++n) {
        const int code = int((qint64(n) * 7919) % kAssets) + 1;  // added out of code order
        iv.appendByName({{"CODE", code8(code)},
                         {"SERIALNO", QStringLiteral("SN%1").arg(code)},
                         {"MAKER", "ACME"},
                         {"ATYPE", "TRAP"},
                         {"SUPPLIER", "SUPPLY"},
                         {"FLAG", n % 10 == 0}});
    }
    t.commit();
    return *d;
}

std::unique_ptr<AssetsForm> openAssetRegister(Database& d) {
    auto form = std::make_unique<AssetsForm>(*d.ctx, *d.work, nullptr);
    form->show();
    settle();
    return form;
}

void BM_AssetRegister_CtrlEnd(benchmark::State& state) {
    Database& d = assetData();
    qint64 read = 0;
    for (auto _ : state) {
        auto form = openAssetRegister(d);
        RecordGrid& grid = form->assetGrid();
        const qint64 before = grid.records().rowsFetched();
        const auto start = std::chrono::steady_clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(&grid, &press);
        settle();
        state.SetIterationTime(seconds(start));
        read = grid.records().rowsFetched() - before;
        if (grid.highlightedRow() != kAssets - 1) state.SkipWithError("not at the end");
    }
    state.counters["assets"] = kAssets;
    state.counters["rows_read"] = double(read);
}

// Ticks `n` assets (spread over the register) and no others; not timed.
void tickAssets(Database& d, int n) {
    Table iv = d.store->table("TARIV");
    Transaction t(*d.store);
    iv.setLogical("FLAG", false);
    for (int k = 0; k < n; ++k)
        iv.replaceFields(1 + qint64(k) * (kAssets / std::max(n, 1)), {{"FLAG", true}});
    t.commit();
}

qint64 ticked(Database& d) {
    qint64 n = 0;
    d.store->table("TARIV").scan({}, [&](const Row& r) {
        n += r.logical("FLAG");
        return true;
    });
    return n;
}

// Quit clears every tick: with none ticked (the usual case), a hundred, and ten thousand.
void BM_AssetRegister_Quit(benchmark::State& state) {
    Database& d = assetData();
    const int ticks = int(state.range(0));
    for (auto _ : state) {
        tickAssets(d, ticks);
        auto form = openAssetRegister(d);
        const auto start = std::chrono::steady_clock::now();
        form->reject();
        state.SetIterationTime(seconds(start));
        if (ticked(d) != 0) state.SkipWithError("ticks left");
    }
    state.counters["assets"] = kAssets;
    state.counters["ticked"] = ticks;
}

// The same clearing by hand: one UPDATE in one transaction on the same file.
void BM_AssetRegister_Quit_Raw(benchmark::State& state) {
    Database& d = assetData();
    const int ticks = int(state.range(0));
    for (auto _ : state) {
        tickAssets(d, ticks);
        bench::RawDb db(d.store->path());
        const auto start = std::chrono::steady_clock::now();
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        db.exec(QStringLiteral("UPDATE \"TARIV\" SET \"FLAG\" = 0 WHERE \"_DELETED\" = 0 AND \"FLAG\" <> 0"));
        db.exec(QStringLiteral("COMMIT"));
        state.SetIterationTime(seconds(start));
        if (ticked(d) != 0) state.SkipWithError("ticks left");
    }
    state.counters["assets"] = kAssets;
    state.counters["ticked"] = ticks;
}

void BM_AssetRegister_SwitchTicks(benchmark::State& state) {
    Database& d = assetData();
    tickAssets(d, 100);
    auto form = openAssetRegister(d);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        form->switchTicks();
        settle();
        state.SetIterationTime(seconds(start));
    }
    form->reject();
    state.counters["assets"] = kAssets;
}

void BM_AssetRegister_SwitchTicks_Raw(benchmark::State& state) {
    Database& d = assetData();
    tickAssets(d, 100);
    bench::RawDb db(d.store->path());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        db.exec(QStringLiteral("UPDATE \"TARIV\" SET \"FLAG\" = 1 - \"FLAG\" WHERE \"_DELETED\" = 0"));
        db.exec(QStringLiteral("COMMIT"));
        state.SetIterationTime(seconds(start));
    }
    state.counters["assets"] = kAssets;
}

#define SCREEN_BENCH(fn) BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)

SCREEN_BENCH(BM_SurveysScreen_Open)->Iterations(5)->Arg(10000)->Arg(100000)->Arg(1000000);
SCREEN_BENCH(BM_SurveysScreen_Highlight)->Iterations(10)->Arg(10000)->Arg(100000)->Arg(1000000);
SCREEN_BENCH(BM_SurveysScreen_Close)->Iterations(2)->Arg(10000)->Arg(100000);
SCREEN_BENCH(BM_AssetRegister_CtrlEnd)->Iterations(10);
SCREEN_BENCH(BM_AssetRegister_Quit)->Iterations(10)->Arg(0)->Arg(100)->Arg(10000);
SCREEN_BENCH(BM_AssetRegister_Quit_Raw)->Iterations(10)->Arg(0)->Arg(100)->Arg(10000);
SCREEN_BENCH(BM_AssetRegister_SwitchTicks)->Iterations(10);
SCREEN_BENCH(BM_AssetRegister_SwitchTicks_Raw)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tarven::bench::runBenchmarks(argc, argv);
}
