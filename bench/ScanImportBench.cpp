// The barcode scan import on an upload of 100,000 lines: 20,000 assets met, each a label, a
// situation card, an event card and DONE (every tenth asset CANCEL instead), then a blank line.
// Reading the file (decoding, checking and splitting its lines) and the import proper (60,000
// records appended, 6,000 of them marked deleted again, and the text put in front of SCANDATA,
// in one transaction) are timed apart. The import runs on a database of a firm's size: 100,000
// assets and 1,000,000 inspections of earlier surveys, copied afresh for each run. Beside it, a
// hand-written baseline does the same writes on its own copy with the sqlite3 C API and the
// store's settings (prepared statements, one transaction): the records ours appended, the same
// deleted marks and the same SCANDATA; both databases must then hold the same rows. Run by hand
// (scripts/bench).
//
// BM_UploadPeakMemory: the peak memory of importing an upload at the size cap (32 MiB) of short
// lines, read from its file piece by piece as the import screen does, beside the same import with
// the whole file read first (readUpload, importUpload). Each runs in a process of its own (this
// program, started again with --peak-memory) on a database holding only the survey, which
// reports its resident memory before the import and its peak (VmHWM), and what it stored.

#include "bench/BenchSupport.h"
#include "bench/PeakMemory.h"
#include "bench/RawSqlite.h"
#include "database/Schema.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "surveys/ScanImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace tarven;

namespace {

constexpr int kAssets = 20'000;  // met by the upload; 5 lines each: 100,000 lines
constexpr int kFirmAssets = 100'000;
constexpr int kFirmInspections = 1'000'000;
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

QString code8(int n) { return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')); }

// The firm's database, made once: 100,000 assets, 1,000 closed surveys of 1,000 inspections,
// and the open survey the upload is imported into.
const QString& firmDatabase() {
    static QTemporaryDir dir(QDir::tempPath() + "/tarven-scanbench-XXXXXX");
    static const QString path = [] {
        if (!dir.isValid()) std::exit(1);
        TableStore store =
            TableStore::open(StoreLocation::dataFolder(dir.path()), TableStore::Create::IfMissing);
        for (const TableLayout& t : permanentTables()) store.createTable(t);
        Transaction tx(store);
        Table assets = store.table(QStringLiteral("TARIV"));
        for (int i = 0; i < kFirmAssets; ++i)
            assets.appendByName({{"CODE", QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0'))},
                                 {"SERIALNO", QStringLiteral("SN-%1").arg(i)},
                                 {"FIRSTUSE", QDate(2023, 1, 1)}});
        Table surveys = store.table(QStringLiteral("TARSURV"));
        surveys.appendByName({{"CODE", kSurvey}, {"STARTDT", QDate(2024, 3, 5)}, {"STARTTM", "09:00:00"}});
        Table insp = store.table(QStringLiteral("TARINSP"));
        for (int k = 0; k < kFirmInspections / 1000; ++k) {
            const QString code = code8(1000 + k);
            surveys.appendByName(
                {{"CODE", code}, {"STARTDT", QDate(2023, 1, 1).addDays(k % 400)}, {"STATUS", "D"}});
            for (int i = 0; i < 1000; ++i)
                insp.appendByName(
                    {{"SURVEY", code},
                     {"ASSET",
                      QStringLiteral("A%1").arg((k * 1000 + i) % kFirmAssets, 7, 10, QLatin1Char('0'))},
                     {"EVENTDT", QDate(2023, 1, 1).addDays(k % 400)},
                     {"EVENTTM", QTime(8, 0).addSecs(i * 7).toString(QStringLiteral("HH:mm:ss"))},
                     {"COMMENTS", i % 4 ? QString() : QStringLiteral("Bait taken")}});
        }
        tx.commit();
        return store.path();
    }();
    return path;
}

// A fresh copy of the firm's database in a folder of its own.
struct Copy {
    QTemporaryDir dir;
    QString path;
    Copy() {
        if (!dir.isValid()) std::exit(1);
        path = QDir(dir.path()).filePath(TableStore::containerFileName());
        if (!QFile::copy(firmDatabase(), path)) std::exit(1);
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

// What the import wrote, read back from ours: the survey's inspections in record order (every
// column as text, the deleted mark included) and its SCANDATA.
struct Written {
    std::vector<std::vector<std::u16string>> rows;  // fields..., then _DELETED
    std::u16string scanData;
    int fields = 0;
};

std::u16string columnText(const bench::Sqlite& a, sqlite3_stmt* s, int c) {
    const auto* p = static_cast<const char16_t*>(a.column_text16(s, c));
    return std::u16string(p, size_t(a.column_bytes16(s, c)) / 2);
}

Written written(const QString& path) {
    Written w;
    const auto fields = tableLayout(QStringLiteral("TARINSP")).fields;
    w.fields = int(fields.size());
    QStringList names;
    for (const FieldDef& f : fields) names << storesql::quoted(f.name);
    bench::RawDb db(path);
    const bench::Sqlite& a = db.api();
    sqlite3_stmt* s =
        db.prepare("SELECT " + names.join(", ") + ", \"_DELETED\" FROM \"TARINSP\" WHERE \"SURVEY\" = '" +
                   kSurvey + "' ORDER BY \"_RECNO\"");
    while (a.step(s) == SQLITE_ROW) {
        std::vector<std::u16string> row;
        for (int c = 0; c <= w.fields; ++c) row.push_back(columnText(a, s, c));
        w.rows.push_back(std::move(row));
    }
    a.finalize(s);
    sqlite3_stmt* d = db.prepare("SELECT \"SCANDATA\" FROM \"TARSURV\" WHERE \"CODE\" = '" + kSurvey + "'");
    if (a.step(d) == SQLITE_ROW) w.scanData = columnText(a, d, 0);
    a.finalize(d);
    return w;
}

// The same writes by hand: the records appended one by one with a prepared statement, those
// cancelled marked deleted by record number, SCANDATA set; one transaction.
double rawImport(const QString& path, const Written& w) {
    const auto start = std::chrono::steady_clock::now();
    bench::RawDb db(path);
    const bench::Sqlite& a = db.api();
    const auto fields = tableLayout(QStringLiteral("TARINSP")).fields;
    QStringList names, marks;
    for (const FieldDef& f : fields) {
        names << storesql::quoted(f.name);
        marks << QStringLiteral("?");
    }
    db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    sqlite3_stmt* ins =
        db.prepare("INSERT INTO \"TARINSP\" (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")");
    sqlite3_stmt* mark = db.prepare("UPDATE \"TARINSP\" SET \"_DELETED\" = 1 WHERE \"_RECNO\" = ?");
    sqlite3_stmt* scan = db.prepare("UPDATE \"TARSURV\" SET \"SCANDATA\" = ? WHERE \"CODE\" = ?");
    std::vector<sqlite3_int64> cancelled;
    for (const auto& row : w.rows) {
        for (int c = 0; c < w.fields; ++c) {
            if (fields[size_t(c)].type == FieldType::Logical) a.bind_int(ins, c + 1, row[size_t(c)] == u"1");
            else
                a.bind_text16(ins, c + 1, row[size_t(c)].data(), int(row[size_t(c)].size() * 2),
                              SQLITE_STATIC);
        }
        if (a.step(ins) != SQLITE_DONE) db.die("insert");
        a.reset(ins);
        if (row.back() == u"1") cancelled.push_back(a.last_insert_rowid(db.handle()));
    }
    for (const sqlite3_int64 n : cancelled) {
        a.bind_int64(mark, 1, n);
        if (a.step(mark) != SQLITE_DONE) db.die("mark");
        a.reset(mark);
    }
    const std::u16string code = kSurvey.toStdU16String();
    a.bind_text16(scan, 1, w.scanData.data(), int(w.scanData.size() * 2), SQLITE_STATIC);
    a.bind_text16(scan, 2, code.data(), int(code.size() * 2), SQLITE_STATIC);
    if (a.step(scan) != SQLITE_DONE) db.die("scandata");
    for (sqlite3_stmt* s : {ins, mark, scan}) a.finalize(s);
    db.exec(QStringLiteral("COMMIT"));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Argument 1: with a progress window (reported through ProgressSteps), as the operation runs it.
void BM_ImportUpload(benchmark::State& state) {
    const Upload upload = readUpload(makeUpload());
    firmDatabase();
    for (auto _ : state) {
        Copy ours, raw;  // fresh copies each time: copying is not timed
        SilentPrompts prompts;
        ImportOutcome o;
        // From the open to the commit, as the raw side.
        const auto start = std::chrono::steady_clock::now();
        {
            TableStore store = TableStore::open(StoreLocation::dataFolder(ours.dir.path()));
            if (state.range(0)) {
                ProgressSteps steps(prompts);
                o = importUpload(store, kSurvey, upload, QDateTime::currentDateTime(), &steps);
            } else {
                o = importUpload(store, kSurvey, upload, QDateTime::currentDateTime());
            }
        }
        const double oursSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (o.appended != kAssets * 3 || o.cancelled != kAssets / 10 * 3) {
            state.SkipWithError("the import did not append what it should");
            return;
        }
        const Written w = written(ours.path);
        const double rawSeconds = rawImport(raw.path, w);
        const Written again = written(raw.path);
        if (again.rows != w.rows || again.scanData != w.scanData) {
            state.SkipWithError("the two databases hold different rows");
            return;
        }
        state.SetIterationTime(oursSeconds);
        state.counters["ours_s"] = oursSeconds;
        state.counters["base_s"] = rawSeconds;
        state.counters["time_x"] = oursSeconds / rawSeconds;
        state.counters["same_rows"] = 1;
    }
    state.counters["records"] = kAssets * 3;
    state.counters["inspections_on_file"] = kFirmInspections;
    state.counters["assets_on_file"] = kFirmAssets;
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
    QTemporaryDir dir;
    if (!dir.isValid()) return 2;
    TableStore store = TableStore::open(StoreLocation::dataFolder(dir.path()), TableStore::Create::IfMissing);
    for (const TableLayout& t : permanentTables()) store.createTable(t);
    store.table(QStringLiteral("TARSURV")).appendByName({{QStringLiteral("CODE"), kSurvey}});
    const qint64 before = residentKiB();
    ImportOutcome o;
    if (mode == QLatin1String("stream")) {
        const UploadCheck check = checkUploadFile(file);
        if (!check.problem.isEmpty()) return 2;
        o = importUploadFile(store, kSurvey, file, check, QDateTime::currentDateTime());
    } else {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return 2;
        const Upload upload = readUpload(f.readAll());
        o = importUpload(store, kSurvey, upload, QDateTime::currentDateTime());
    }
    const long peakKiB = bench::peakResidentKiB();
    const qint64 memo =
        store.table(QStringLiteral("TARSURV")).first(QString())->text(QStringLiteral("SCANDATA")).size();
    std::printf("%lld %ld %lld %lld\n", before, peakKiB, o.appended, memo);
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
