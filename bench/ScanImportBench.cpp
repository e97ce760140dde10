// The barcode scan import on an upload of 100,000 lines: 20,000 assets met, each a label, a
// situation card, an event card and DONE (every tenth asset CANCEL instead), then a blank line.
// Reading the file (decoding, checking and splitting its lines) and the import proper (60,000
// records appended, 6,000 of them marked deleted again, and the text put in front of SCANDATA,
// in one transaction of a real database) are timed apart. Run by hand (scripts/bench).

#include "bench/BenchSupport.h"
#include "database/Schema.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "surveys/ScanImport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace tarven;

namespace {

constexpr int kAssets = 20'000;  // 5 lines each: 100,000 lines
const QString kSurvey = QStringLiteral("00000001");

QByteArray makeUpload() {
    QByteArray out;
    out.reserve(kAssets * 5 * 24);
    int second = 0;
    const auto line = [&](const QByteArray& value) {
        const int s = second++;
        out += QByteArrayLiteral("240305") + QByteArray::number(10 + s / 3600 % 14).rightJustified(2, '0') +
               QByteArray::number(s / 60 % 60).rightJustified(2, '0') +
               QByteArray::number(s % 60).rightJustified(2, '0') + value + "\r\n";
    };
    for (int i = 0; i < kAssets; ++i) {
        line("A" + QByteArray::number(i).rightJustified(7, '0'));
        line("SRM" + QByteArray::number(i % 500));
        line("E0000000" + QByteArray::number(i % 7));
        line(i % 10 == 9 ? "CANCEL" : "DONE");
        out += "\r\n";
    }
    return out;
}

struct Database {
    QTemporaryDir dir;
    TableStore store;
    Database()
        : store([this] {
              if (!dir.isValid()) std::exit(1);
              return TableStore::open(StoreLocation::dataFolder(dir.path()), TableStore::Create::IfMissing);
          }()) {
        for (const TableLayout& t : permanentTables()) store.createTable(t);
        store.table(QStringLiteral("TARSURV")).appendByName({{QStringLiteral("CODE"), kSurvey}});
    }
};

void BM_ReadUpload(benchmark::State& state) {
    const QByteArray bytes = makeUpload();
    for (auto _ : state) {
        const Upload u = readUpload(bytes);
        if (!u.problem.isEmpty() || u.lines.size() != size_t(kAssets) * 4) {
            state.SkipWithError("the upload did not read");
            return;
        }
        benchmark::DoNotOptimize(u.lines.data());
    }
    state.counters["lines"] = double(bytes.count('\n'));
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

// Prompts that take the progress reports and show nothing, to weigh what reporting costs.
class SilentPrompts : public Prompts {
public:
    Answer ask(const QString&, const QString&, Icon, Buttons) override { return Answer::Ok; }
    void wait(const QString&, int) override {}
    void progress(const QString&, qint64, qint64) override { ++reports; }
    qint64 reports = 0;
};

// Argument 1: with a progress window (reported through ProgressSteps), as the operation runs it.
void BM_ImportUpload(benchmark::State& state) {
    const Upload upload = readUpload(makeUpload());
    for (auto _ : state) {
        Database db;  // a fresh database each time: its setting up is not timed
        SilentPrompts prompts;
        const auto start = std::chrono::steady_clock::now();
        ImportOutcome o;
        if (state.range(0)) {
            ProgressSteps steps(prompts);
            o = importUpload(db.store, kSurvey, upload, QDateTime::currentDateTime(), &steps);
        } else {
            o = importUpload(db.store, kSurvey, upload, QDateTime::currentDateTime());
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (o.appended != kAssets * 3 || o.cancelled != kAssets / 10 * 3) {
            state.SkipWithError("the import did not append what it should");
            return;
        }
    }
    state.counters["records"] = kAssets * 3;
}

BENCHMARK(BM_ReadUpload)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ImportUpload)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tarven::bench::runBenchmarks(argc, argv);
}
