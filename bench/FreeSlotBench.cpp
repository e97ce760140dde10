// The free-slot look-up and append that a package merge does for every inspection it brings in:
// seek a record marked deleted with a blank survey code on TARINSP1, refill it when there is
// one, else append. Run at 10,000, 100,000 and 1,000,000 inspections (one in a hundred finds a
// free slot), through the store and through hand-written raw SQLite doing the same writes in one
// transaction with prepared statements, in the same run. Both start from copies of one file and
// must end with the same rows (the checksum of every record, deleted ones included). Run by hand:
//   build-rel/bench/bench_FreeSlotBench --benchmark_counters_tabular=true

#include "bench/BenchSupport.h"
#include "bench/RawSqlite.h"
#include "database/Schema.h"
#include "platform/TableStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <map>

using namespace tarven;
using bench::RawDb;
using bench::Sqlite;

namespace {

const QString kTable = QStringLiteral("TARINSP");
const QString kTag = QStringLiteral("TARINSP1");

QString code8(qint64 n) { return QString::number(n).rightJustified(8, u'0'); }

// Inspection i as a package brings it, every value as the store keeps it (full width).
Record inspection(int i) {
    // A blank code is eight spaces, not an empty string, to match the stored width. For i = 60 the
    // survey is 10000000 (5,000 inspections share one), the type 00000020, the situation 00000060,
    // the date 20200301, the time 08:01:00 and the comment "Seen near the door, number 60".
    static const QString none(8, u' ');
    return {code8(10000000 + i / 5000),
            i % 3 ? none : code8(i % 40),
            code8(1 + (i * 7919) % 100000),
            i % 5 ? none : code8(i % 700),
            QDate(2020, 1, 1).addDays(i % 2000).toString(QStringLiteral("yyyyMMdd")),
            QStringLiteral("%1:%2:%3")
                .arg(8 + i % 10, 2, 10, QChar(u'0'))
                .arg(i / 60 % 60, 2, 10, QChar(u'0'))
                .arg(i % 60, 2, 10, QChar(u'0')),
            i % 4 ? QString() : QStringLiteral("Seen near the door, number %1").arg(i),
            false};
}

QTemporaryDir& tempDir() {
    static QTemporaryDir dir;
    return dir;
}

QString freshFolder(const QString& name) {
    const QString path = tempDir().filePath(name);
    // An earlier run's files are removed first, as QFile::copy does not overwrite. The path has no
    // trailing slash here, so copyOf adds one.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// An empty TARINSP with its four tags and n/100 free slots, made once per size; each side works
// on a copy of it.
QString seedFile(int n) {
    static std::map<int, QString> made;
    // Both sides and all repeats of one size start from the same file, which the comparison of
    // their checksums rests on.
    if (auto it = made.find(n); it != made.end()) return it->second;
    const QString folder = freshFolder(QStringLiteral("seed-%1").arg(n));
    {
        // The inner block closes the store before the path is handed out, so that the file is
        // copied while nobody has it open.
        TableStore store = TableStore::open(StoreLocation::dataFolder(folder), TableStore::Create::IfMissing);
        Table t = store.createTable(tableLayout(kTable));
        Transaction tx(store);
        for (int i = 0; i < n / 100; ++i) {
            // The values start at n, past the 0 to n - 1 that the benchmarks write. Blanking the
            // survey code is what makes the record a free slot, together with the deleted mark; n
            // = 10,000 gives 100 of them.
            Record r = inspection(n + i);
            r[0] = QString(8, u' ');
            t.markDeleted(t.append(r));
        }
        tx.commit();
    }
    return made[n] = TableStore::containerPath(folder);
}

QString copyOf(const QString& seed, const QString& name) {
    const QString folder = freshFolder(name);
    QFile::copy(seed, folder + QStringLiteral("/") + TableStore::containerFileName());
    return folder;
}

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void bindText(const Sqlite& api, sqlite3_stmt* s, int i, const QString& v) {
    static const ushort empty = 0;
    // SQLite binds NULL when the pointer is null, so an empty string gets a pointer to a static
    // zero and a length of 0 and is stored as empty text.
    api.bind_text16(s, i, v.isEmpty() ? static_cast<const void*>(&empty) : v.utf16(), int(v.size() * 2),
                    SQLITE_TRANSIENT);
}

void bindRecord(const Sqlite& api, sqlite3_stmt* s, const Record& r) {
    // SQLite numbers parameters from 1, so values 0 to 6 go to parameters 1 to 7 and the flag goes
    // to 8 as an integer. The UPDATE and the INSERT both keep this order.
    for (int c = 0; c < 7; ++c) bindText(api, s, c + 1, r[size_t(c)].toString());
    api.bind_int(s, 8, r[7].toBool());
}

// Every record of the file in record order, deleted ones included: a 64-bit FNV-1a of its
// record number, deleted mark and values.
quint64 checksum(const QString& file) {
    RawDb db(file);
    const Sqlite& api = db.api();
    sqlite3_stmt* s = db.prepare(QStringLiteral(
        "SELECT \"_RECNO\", \"_DELETED\", \"SURVEY\", \"ETYPE\", \"ASSET\", \"SITUATION\", \"EVENTDT\", "
        "\"EVENTTM\", \"COMMENTS\", \"FLAG\" FROM \"TARINSP\" ORDER BY \"_RECNO\""));
    quint64 h = 1469598103934665603ull;
    const auto mix = [&](const void* p, int bytes) {
        const auto* b = static_cast<const unsigned char*>(p);
        // The unsigned product wraps around by design. Each byte is mixed into the result of those
        // before it, so the same rows under other record numbers give another sum; an empty text
        // adds nothing.
        for (int i = 0; i < bytes; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    while (api.step(s) == SQLITE_ROW) {
        const qint64 recno = api.column_int64(s, 0), deleted = api.column_int64(s, 1),
                     flag = api.column_int64(s, 9);
        mix(&recno, 8);
        mix(&deleted, 8);
        for (int c = 2; c <= 8; ++c) mix(api.column_text16(s, c), api.column_bytes16(s, c));
        mix(&flag, 8);
    }
    api.finalize(s);
    return h;
}

std::map<int, quint64>& sums(const char* side) {
    static std::map<std::string, std::map<int, quint64>> all;
    return all[side];
}

void report(benchmark::State& state, int n, double elapsed, const QString& file, const char* side,
            const char* other) {
    // Called once the clock has stopped and the side's own connection is closed, so that reading
    // the whole file for the checksum does not count.
    state.SetIterationTime(elapsed);
    state.counters["inspections"] = n;
    // For example, 0.5 seconds for 100,000 inspections is shown as 5 microseconds each.
    state.counters["us_per_inspection"] = elapsed * 1e6 / n;
    const quint64 sum = checksum(file);
    sums(side)[n] = sum;
    // The low 24 bits are for display, as a double holds them exactly; the comparison below uses
    // all 64.
    state.counters["checksum"] = double(sum & 0xFFFFFF);
    // Whichever side finishes a size second does the comparing. When a filter runs one side alone
    // there is no sum to compare with and the check is passed over.
    if (const auto it = sums(other).find(n); it != sums(other).end() && it->second != sum)
        state.SkipWithError("the store and the baseline wrote different rows");
}

void BM_FreeSlotAppend_Store(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        const QString folder = copyOf(seedFile(n), QStringLiteral("store"));
        double elapsed = 0;
        {
            TableStore store = TableStore::open(StoreLocation::dataFolder(folder));
            Table t = store.table(kTable);
            // A key of the survey code alone, left blank: it matches a free slot whatever date and
            // time the record still holds.
            const QString blank = t.makeKey(kTag, {QString()});
            const auto start = std::chrono::steady_clock::now();
            Transaction tx(store);
            for (int i = 0; i < n; ++i) {
                const Record r = inspection(i);
                // A refilled slot is no longer marked deleted, so the next seek moves on to
                // another. With n = 10,000 the first 100 inspections fill the free slots and the
                // other 9,900 are appended after a seek that finds none.
                if (const std::optional<qint64> slot = t.seekRecno(kTag, blank, Visibility::DeletedOnly)) {
                    t.reuse(*slot, r);
                } else {
                    t.append(r);
                }
            }
            tx.commit();
            elapsed = seconds(start);
        }
        report(state, n, elapsed, TableStore::containerPath(folder), "store", "raw");
    }
}

void BM_FreeSlotAppend_Raw(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        const QString folder = copyOf(seedFile(n), QStringLiteral("raw"));
        const QString file = TableStore::containerPath(folder);
        double elapsed = 0;
        {
            RawDb db(file);
            const Sqlite& api = db.api();
            const auto start = std::chrono::steady_clock::now();
            db.exec(QStringLiteral("BEGIN IMMEDIATE"));
            // SQLite uses an index on an expression only where the query spells that expression
            // the same way, so the text is written once and used for both bounds and the order.
            const QString key = QStringLiteral("(\"SURVEY\" || \"EVENTDT\" || \"EVENTTM\")");
            sqlite3_stmt* slot =
                db.prepare(QStringLiteral("SELECT \"_RECNO\" FROM \"TARINSP\" WHERE \"_DELETED\" = 1 AND ") +
                           key + QStringLiteral(" >= ?1 AND ") + key + QStringLiteral(" < ?2 ORDER BY ") +
                           key + QStringLiteral(", \"_RECNO\" LIMIT 1"));
            sqlite3_stmt* fill = db.prepare(QStringLiteral(
                "UPDATE \"TARINSP\" SET \"SURVEY\" = ?1, \"ETYPE\" = ?2, \"ASSET\" = ?3, \"SITUATION\" = ?4, "
                "\"EVENTDT\" = ?5, \"EVENTTM\" = ?6, \"COMMENTS\" = ?7, \"FLAG\" = ?8, \"_DELETED\" = 0 "
                "WHERE \"_RECNO\" = ?9"));
            sqlite3_stmt* ins = db.prepare(QStringLiteral(
                "INSERT INTO \"TARINSP\" (\"SURVEY\", \"ETYPE\", \"ASSET\", \"SITUATION\", \"EVENTDT\", "
                "\"EVENTTM\", \"COMMENTS\", \"FLAG\") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
            const QString blank(8, u' ');
            // The upper bound is seven blanks and an exclamation mark, the character right after
            // the blank. Keys from eight blanks up to, but not including, this bound are those
            // that begin with eight blanks.
            QString past = blank;
            past.back() = QChar(u'!');
            // Bound once before the loop, since sqlite3_reset keeps a statement's bindings.
            bindText(api, slot, 1, blank);
            bindText(api, slot, 2, past);
            for (int i = 0; i < n; ++i) {
                const Record r = inspection(i);
                const bool found = api.step(slot) == SQLITE_ROW;
                // The record number is read before the reset, after which the row's columns are
                // gone. The reset in turn ends the read before the write changes the same table
                // and index.
                const qint64 recno = found ? api.column_int64(slot, 0) : 0;
                api.reset(slot);
                sqlite3_stmt* w = found ? fill : ins;
                bindRecord(api, w, r);
                // Parameter 9 exists in the UPDATE alone; the INSERT has eight and leaves the
                // record number to SQLite.
                if (found) api.bind_int64(w, 9, recno);
                if (api.step(w) != SQLITE_DONE) db.die("write");
                api.reset(w);
            }
            api.finalize(slot);
            api.finalize(fill);
            api.finalize(ins);
            db.exec(QStringLiteral("COMMIT"));
            elapsed = seconds(start);
        }
        report(state, n, elapsed, file, "raw", "store");
    }
}

// One iteration per size, as each one writes all its n inspections into a new copy of the seed
// file.
#define SLOT_BENCH(fn)                  \
    BENCHMARK(fn)                       \
        ->UseManualTime()               \
        ->Unit(benchmark::kMillisecond) \
        ->Iterations(1)                 \
        ->Arg(10000)                    \
        ->Arg(100000)                   \
        ->Arg(1000000)

// Registered first, so in a full run the raw sums are there when the store's turn comes to be
// compared.
SLOT_BENCH(BM_FreeSlotAppend_Raw);
SLOT_BENCH(BM_FreeSlotAppend_Store);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tarven::bench::runBenchmarks(argc, argv);
}
