// The printouts at a firm's scale, each the way the user gets it, beside a hand-written floor:
//  - the survey report of one survey of 10,000 / 100,000 / 1,000,000 inspections (100,000
//    assets on file): "Print Report" from the surveys screen's operation, its work table, layout
//    and pages, to a PDF file; and the same report in the print preview, opened, run to its last
//    page and closed;
//  - the asset register's barcode labels of 1,000 / 10,000 / 100,000 ticked assets to a PDF file.
// The floor is a raw read of the same rows with the sqlite3 C API, the store's own pragmas and one
// prepared statement: what no report can go below. Both sides report the rows they saw, and the
// run fails when they differ. "Process floor" is this program started with its Qt application
// and nothing else, the memory every side carries.
//
// Each side runs in a child process of its own (this program started again), so that its time
// and its peak resident memory (VmHWM, which the child reports itself) are its alone; cpu_s is the child's processor
// time, start-up included, which a machine shared with other work leaves steadier than the
// time on the clock. Run by hand:
//   build-rel/bench/bench_ReportBench --benchmark_counters_tabular=true
// With TARVEN_BENCH_KEEP=<folder>, the PDFs are kept there (report-<n>.pdf, labels-<n>.pdf) so
// that two builds' pages can be compared.

#include "bench/BenchSupport.h"
#include "bench/PeakMemory.h"
#include "bench/RawSqlite.h"
#include "database/Schema.h"
#include "database/TableNames.h"
#include "database/WorkTables.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "platform/TableStoreDialect.h"
#include "reports/AssetLabels.h"
#include "reports/ReportRunner.h"
#include "reports/ui/ReportPrinter.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "shell/OpenForms.h"
#include "surveys/SurveyActions.h"
#include "surveys/SurveyReport.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace tarven;

namespace {

constexpr int kAssets = 100'000;
constexpr int kAssetTypes = 40;
constexpr int kSituations = 200;
const QString kSurvey = QStringLiteral("00000001");
const char* gSelf = nullptr;

QString code8(qint64 n) { return QString::number(n).rightJustified(8, u'0'); }

// --- the data, made once per size and kept between runs -----------------------------------------

QString benchFolder(const QString& what, int n) {
    return QDir::tempPath() + QStringLiteral("/tarven-reportbench/%1-%2/").arg(what).arg(n);
}

void registers(TableStore& s, int assets, bool ticked) {
    s.table(tables::kOrganisation.name)
        .appendByName({{"PROJECTNO", "1"},
                       {"PROJTITLE", "Northern Pest Services"},
                       {"ADDRESS", "Unit 4, Mill Lane\r\nHebden Bridge\r\nHX7 8AA"}});
    s.table(tables::kCustomers.name).appendByName({{"CODE", "C1"}, {"DESCRIP", "Hill Foods Ltd"}});
    s.table(tables::kContracts.name)
        .appendByName({{"CODE", "K1"}, {"CUSTOMER", "C1"}, {"CONTRACT", "Hill Foods 2024"}});
    s.table(tables::kSites.name)
        .appendByName(
            {{"CODE", "L1"}, {"CONTRACT", "K1"}, {"DESCRIP", "Bakery"}, {"ADDRESS", "1 Oven Row\r\nLeeds"}});
    s.table(tables::kTechnicians.name)
        .appendByName({{"CODE", "T1"}, {"FULLNAME", "Ann Smith"}, {"JOBTITLE", "Field Technician"}});
    Table events = s.table(tables::kEventKinds.name);
    for (int k = 1; k <= 9; ++k)
        events.appendByName({{"CODE", QStringLiteral("E%1").arg(k)},
                             {"ITEMNO", QStringLiteral("E%1").arg(k)},
                             {"DESCRIP", QStringLiteral("Bait taken, station %1 refilled").arg(k)}});
    Table types = s.table(tables::kAssetTypes.name);
    for (int k = 1; k <= kAssetTypes; ++k)
        types.appendByName({{"CODE", QStringLiteral("T%1").arg(k)},
                            {"DESCRIP", QStringLiteral("Bait station model %1").arg(k)}});
    Table situations = s.table(tables::kSituations.name);
    for (int k = 1; k <= kSituations; ++k)
        situations.appendByName({{"CODE", QStringLiteral("S%1").arg(k)},
                                 {"LOCATION", "L1"},
                                 {"DESCRIP", QStringLiteral("Loading bay, north wall %1").arg(k)}});
    Table iv = s.table(tables::kAssets.name);
    for (int i = 1; i <= assets; ++i)
        iv.appendByName({{"CODE", code8(i)},
                         {"SERIALNO", QStringLiteral("SN-%1").arg(i)},
                         {"ATYPE", QStringLiteral("T%1").arg(1 + i % kAssetTypes)},
                         {"FLAG", ticked}});
}

// A data folder with every permanent table, filled by `fill` in one transaction the first time
// it is asked for and kept for later runs.
QString madeOnce(const QString& what, int n, const std::function<void(TableStore&)>& fill) {
    const QString dir = benchFolder(what, n);
    if (QFile::exists(dir + "ready")) return dir;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + "data");
    TableStore s = TableStore::open(StoreLocation::dataFolder(dir + "data/"), TableStore::Create::IfMissing);
    for (const TableLayout& l : permanentTables()) s.createTable(l);
    Transaction t(s);
    fill(s);
    t.commit();
    QFile ready(dir + "ready");
    ready.open(QIODevice::WriteOnly);
    return dir;
}

// The survey's data folder: 100,000 assets and survey 00000001 (closed, with its technician)
// with `n` inspections: an event on a third of them, a situation on half, a comment on a quarter.
QString surveyData(int n) {
    return madeOnce(QStringLiteral("survey"), n, [n](TableStore& s) {
        registers(s, kAssets, false);
        s.table(tables::kSurveys.name)
            .appendByName({{"CODE", kSurvey},
                           {"STARTDT", QDate(2024, 3, 1)},
                           {"STARTTM", "09:00:00"},
                           {"CONTRACT", "K1"},
                           {"LOCATION", "L1"},
                           {"PONUMBER", "PO-4471"},
                           {"TECHNICIAN", "T1"},
                           {"STATUS", "D"},
                           {"COMMENTS", "Annual survey of every station."}});
        Table insp = s.table(tables::kInspections.name);
        for (int i = 0; i < n; ++i)
            insp.appendByName(
                {{"SURVEY", kSurvey},
                 {"ASSET", code8(1 + i % kAssets)},
                 {"ETYPE", i % 3 ? QString() : QStringLiteral("E%1").arg(1 + i % 9)},
                 {"SITUATION", i % 2 ? QString() : QStringLiteral("S%1").arg(1 + i % kSituations)},
                 {"EVENTDT", QDate(2024, 3, 1).addDays(i / 40000)},
                 {"EVENTTM", QTime(6, 0).addSecs(i % 40000).toString(QStringLiteral("HH:mm:ss"))},
                 {"COMMENTS", i % 4 ? QString()
                                    : QStringLiteral("Droppings found beside the station; area cleaned "
                                                     "and the bait replaced.\r\nCheck again next visit.")}});
    });
}

// The labels' data folder: `n` assets, every one ticked.
QString labelData(int n) {
    return madeOnce(QStringLiteral("labels"), n, [n](TableStore& s) { registers(s, n, true); });
}

// --- the children ------------------------------------------------------------------------------

struct Run {
    explicit Run(const QString& dir) {
        g.dataLocation = dir + "data/";
        g.tempDir = temp.path() + "/";
        g.hqMode = true;
        g.systemName = QStringLiteral("Tarven");
        store.emplace(TableStore::open(g.database()));
        worktables::prepareInspections(*store, g.tempDir);
        work.emplace(TableStore::openWorkStore(g.tempDir));
        ctx.emplace(FormContext{g, prompts, *store, forms, &*work});
    }
    QString pdf(const QString& name) const {
        const QByteArray keep = qgetenv("TARVEN_BENCH_KEEP");
        return keep.isEmpty() ? g.tempDir + name : QString::fromLocal8Bit(keep) + "/" + name;
    }

    QTemporaryDir temp;
    Globals g;
    ScriptedPrompts prompts;
    OpenForms forms;
    std::optional<TableStore> store, work;
    std::optional<FormContext> ctx;
};

// How many pages a PDF file says it has (the largest /Count of its page tree), read a block at a
// time so that the check adds nothing to the memory measured.
int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    int best = 0;
    QByteArray carry;
    while (!f.atEnd()) {
        const QByteArray block = carry + f.read(1 << 20);
        for (qsizetype at = block.indexOf("/Count "); at >= 0; at = block.indexOf("/Count ", at + 1))
            best = std::max(best, block.mid(at + 7, 12).split(' ').first().split('\n').first().toInt());
        carry = block.right(24);
    }
    return best;
}

int childReportPdf(int n) {
    Run r(surveyData(n));
    const QString out = r.pdf(QStringLiteral("report-%1.pdf").arg(n));
    SurveyScreenHooks hooks;
    bool written = false;
    hooks.showReport = [&](ReportLayout& layout) { written = ReportRunner(r.g).exportPdf(layout, out); };
    QElapsedTimer t;
    t.start();
    printSurveyReport(*r.ctx, kSurvey, hooks, nullptr);
    const double s = double(t.nsecsElapsed()) / 1e9;
    if (!written) return 2;
    const Table copy = r.work->table(tables::kInspectionReport.name);
    std::printf("%lld %d\n%.6f\n", copy.count(), pdfPages(out), s);
    return 0;
}

// Opens the preview, goes to its last page as the user would (Ctrl+End, then End), lets it paint
// and closes it.
int childReportPreview(int n) {
    Run r(surveyData(n));
    SurveyScreenHooks hooks;
    hooks.showReport = layoutPreviewer(r.g, r.prompts, nullptr);
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        poll.stop();
        seen = true;
        QApplication::processEvents();
        for (const auto& [key, mods] :
             {std::pair{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_End, Qt::NoModifier}}) {
            QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : w;
            QKeyEvent press(QEvent::KeyPress, key, mods), release(QEvent::KeyRelease, key, mods);
            QApplication::sendEvent(to, &press);
            QApplication::sendEvent(to, &release);
        }
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        w->close();
    });
    poll.start();
    QElapsedTimer t;
    t.start();
    printSurveyReport(*r.ctx, kSurvey, hooks, nullptr);
    const double s = double(t.nsecsElapsed()) / 1e9;
    if (!seen) return 2;
    std::printf("%lld 0\n%.6f\n", r.work->table(tables::kInspectionReport.name).count(), s);
    return 0;
}

int childLabelsPdf(int n) {
    Run r(labelData(n));
    const QString out = r.pdf(QStringLiteral("labels-%1.pdf").arg(n));
    bool written = false;
    QElapsedTimer t;
    t.start();
    printAssetLabels(
        r.prompts, *r.store, *r.work, [] { return std::optional<QString>(allLabelsFree()); },
        [&](ReportLayout& layout) { written = ReportRunner(r.g).exportPdf(layout, out); });
    const double s = double(t.nsecsElapsed()) / 1e9;
    if (!written) return 2;
    std::printf("%lld %d\n%.6f\n", qint64(n), pdfPages(out), s);
    return 0;
}

// The floor: the rows a printout reads, read by hand, every text touched.
int childRaw(const QString& dir, const QString& sql) {
    QElapsedTimer t;
    t.start();
    bench::RawDb db(dir + "data/Tarven.DBC");
    for (const QString& p : storesql::openStatements()) db.exec(p);
    const bench::Sqlite& api = db.api();
    sqlite3_stmt* st = db.prepare(sql);
    qint64 rows = 0, bytes = 0;
    while (api.step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < 6; ++c) bytes += api.column_bytes16(st, c) + (api.column_text16(st, c) ? 1 : 0);
    }
    api.finalize(st);
    const double s = double(t.nsecsElapsed()) / 1e9;
    std::printf("%lld %lld\n%.6f\n", rows, bytes, s);
    return 0;
}

int childRawReport(int n) {
    return childRaw(surveyData(n),
                    QStringLiteral("SELECT EVENTDT, EVENTTM, ASSET, ETYPE, SITUATION, COMMENTS FROM TARINSP "
                                   "WHERE SURVEY = '%1' ORDER BY EVENTDT, EVENTTM")
                        .arg(kSurvey));
}

int childRawLabels(int n) {
    return childRaw(labelData(n), QStringLiteral("SELECT CODE, ATYPE, SERIALNO, MAKER, SUPPLIER, ORDERNO "
                                                 "FROM TARIV WHERE FLAG = 1 ORDER BY CODE"));
}

int child(const std::string& what, int n) {
    if (what == "report-pdf") return childReportPdf(n);
    if (what == "report-preview") return childReportPreview(n);
    if (what == "labels-pdf") return childLabelsPdf(n);
    if (what == "raw-report") return childRawReport(n);
    if (what == "raw-labels") return childRawLabels(n);
    if (what == "floor") {
        std::printf("0 0\n0\n");
        return 0;
    }
    return 3;
}

struct ChildResult {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
    double cpuSeconds = 0;  // the whole child's, start-up included: steady on a busy machine
    qint64 rows = 0, other = 0;
};

ChildResult runChild(const std::string& what, int n) {
    ChildResult r;
    int fd[2];
    if (pipe(fd) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], 1);
        close(fd[0]);
        const std::string size = std::to_string(n);
        execl(gSelf, gSelf, "--child", what.c_str(), size.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fd[1]);
    std::string out;
    char buf[4096];
    for (ssize_t k; (k = read(fd[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(k));
    close(fd[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    r.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                   double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    long long rows = 0, other = 0;
    long peakKiB = -1;
    double s = 0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(out.c_str(), "%lld %lld %lf %ld", &rows, &other, &s, &peakKiB) == 4 && peakKiB > 0;
    r.peakMiB = double(peakKiB) / 1024.0;
    r.rows = rows;
    r.other = other;
    r.seconds = s;
    return r;
}

// One side of a case: its time and memory; the rows it saw must be the floor's.
void measure(benchmark::State& state, const std::string& what, const std::string& floor) {
    const int n = int(state.range(0));
    if (what.rfind("labels", 0) == 0) labelData(n);
    else surveyData(n);
    const ChildResult base = runChild(floor, n);
    if (!base.ok) {
        state.SkipWithError("the raw read failed");
        return;
    }
    ChildResult r;
    for (auto _ : state) {
        r = runChild(what, n);
        if (!r.ok) {
            state.SkipWithError("the child failed");
            return;
        }
        state.SetIterationTime(r.seconds);
    }
    state.counters["cpu_s"] = r.cpuSeconds;
    state.counters["raw_cpu_s"] = base.cpuSeconds;
    if (r.rows != base.rows) state.SkipWithError("the printout saw other rows than the raw read");
    state.counters["rows"] = double(r.rows);
    state.counters["pages"] = double(r.other);
    state.counters["peak_MiB"] = r.peakMiB;
    state.counters["raw_s"] = base.seconds;
    state.counters["raw_MiB"] = base.peakMiB;
    state.counters["ratio"] = base.seconds > 0 ? r.seconds / base.seconds : 0;
}

void BM_SurveyReport_Pdf(benchmark::State& state) { measure(state, "report-pdf", "raw-report"); }
void BM_SurveyReport_Preview(benchmark::State& state) { measure(state, "report-preview", "raw-report"); }
void BM_AssetLabels_Pdf(benchmark::State& state) { measure(state, "labels-pdf", "raw-labels"); }

void BM_ProcessFloor(benchmark::State& state) {
    ChildResult r;
    for (auto _ : state) {
        r = runChild("floor", 0);
        state.SetIterationTime(0.001);
    }
    state.counters["peak_MiB"] = r.peakMiB;
}

// Each size once a repetition, three repetitions, their median reported.
void atSizes(benchmark::internal::Benchmark* b, std::initializer_list<int> sizes) {
    for (const int n : sizes) b->Arg(n);
    b->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(
        benchmark::kMillisecond);
}
void inspections(benchmark::internal::Benchmark* b) { atSizes(b, {10'000, 100'000, 1'000'000}); }
void assets(benchmark::internal::Benchmark* b) { atSizes(b, {1'000, 10'000, 100'000}); }

BENCHMARK(BM_SurveyReport_Pdf)->Apply(inspections);
BENCHMARK(BM_SurveyReport_Preview)->Apply(inspections);
BENCHMARK(BM_AssetLabels_Pdf)->Apply(assets);
BENCHMARK(BM_ProcessFloor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    gSelf = argv[0];
    if (argc == 4 && std::string(argv[1]) == "--child") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const int rc = child(argv[2], std::atoi(argv[3]));
        std::printf("%ld\n", bench::peakResidentKiB());  // after what the child printed
        return rc;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
