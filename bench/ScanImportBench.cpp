// The barcode scan import on an upload of 100,000 lines: 20,000 assets met, each a label, a
// situation card, an event card and DONE (every tenth asset CANCEL instead), then a blank line.
// Reading the file (decoding, checking and splitting its lines) and the import proper (60,000
// records appended, 6,000 of them marked deleted again, and the text put in front of SCANDATA,
// in one transaction of a real database) are timed apart. Run by hand (scripts/bench).
//
// BM_UploadPeakMemory: the peak memory of importing an upload at the size cap (32 MiB) of short
// lines (about 2.1 million scans), read from its file piece by piece as the import screen does,
// beside the same import with the whole file read first (readUpload, importUpload). Each runs
// in a process of its own (this program, started again with --peak-memory), which reports its
// resident memory before the import and its peak (getrusage), and what it stored.

#include "bench/BenchSupport.h"
#include "database/Schema.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "surveys/ScanImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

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

// An upload just under the cap: lines of a stamp and an 8-character code, every fifth a DONE.
QByteArray makeCapUpload() {
    QByteArray out;
    out.reserve(kMaxUploadBytes);
    for (qint64 i = 0; out.size() + 32 < kMaxUploadBytes; ++i)
        out += QByteArrayLiteral("240305101010") +
               (i % 5 == 4 ? QByteArrayLiteral("DONE")
                           : "A" + QByteArray::number(i % 10'000'000).rightJustified(7, '0')) +
               "\r\n";
    return out;
}

qint64 residentKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The child: imports `file` into a fresh database, streamed or whole, and prints its memory
// before the import and its peak (KiB), the records appended and the length of SCANDATA.
int peakMemoryChild(const QString& mode, const QString& file) {
    Database db;
    const qint64 before = residentKiB();
    ImportOutcome o;
    if (mode == QLatin1String("stream")) {
        const UploadCheck check = checkUploadFile(file);
        if (!check.problem.isEmpty()) return 2;
        o = importUploadFile(db.store, kSurvey, file, check, QDateTime::currentDateTime());
    } else {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return 2;
        const Upload upload = readUpload(f.readAll());
        o = importUpload(db.store, kSurvey, upload, QDateTime::currentDateTime());
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const qint64 memo =
        db.store.table(QStringLiteral("TARSURV")).first(QString())->text(QStringLiteral("SCANDATA")).size();
    std::printf("%lld %ld %lld %lld\n", before, ru.ru_maxrss, o.appended, memo);
    return 0;
}

// Argument 1: streamed from the file (as the import screen does); 0: the whole file read first.
void BM_UploadPeakMemory(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("BARACODAUPLOAD.TXT"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(makeCapUpload()) < 0) {
            state.SkipWithError("cannot write the upload");
            return;
        }
    }
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--peak-memory"),
                     state.range(0) ? QStringLiteral("stream") : QStringLiteral("whole"), file});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            state.SkipWithError("the import did not run");
            return;
        }
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        if (f.size() != 4) {
            state.SkipWithError("the import reported nothing");
            return;
        }
        state.counters["before_MB"] = f[0].toDouble() / 1024;
        state.counters["peak_MB"] = f[1].toDouble() / 1024;
        state.counters["import_MB"] = (f[1].toDouble() - f[0].toDouble()) / 1024;
        state.counters["records"] = f[2].toDouble();
        state.counters["scandata_chars"] = f[3].toDouble();
    }
    state.counters["upload_MiB"] = double(QFileInfo(file).size()) / (1024 * 1024);
}

BENCHMARK(BM_ReadUpload)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ImportUpload)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_UploadPeakMemory)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemoryChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    return tarven::bench::runBenchmarks(argc, argv);
}
