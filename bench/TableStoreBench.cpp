// The table store beside raw SQLite doing the same work in the same run: appending a million
// records in one transaction, 100,000 seeks on a tag, a full ordered scan, and a pack with a
// tenth of the records deleted. Each raw case binds the same values and turns each row read
// into the same Qt values the store gives its callers. Run by hand (scripts/bench).
//
// Raw SQLite is reached through the same shared library the Qt SQL driver uses, loaded with
// QLibrary, so both sides run one engine build with the same settings.

#include "bench/RawSqlite.h"
#include "platform/TableStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace tarven;

namespace {

using bench::RawDb;
using bench::Sqlite;

// kRecords / 10, here 100,000, is also the count a pack has to remove, so the check in the pack
// cases follows a change here.
constexpr int kRecords = 1'000'000;
constexpr int kSeeks = 100'000;

// --- raw SQLite ------------------------------------------------------------------------------

// --- the data --------------------------------------------------------------------------------

TableLayout benchLayout() {
    // The field order is a contract: Pools::record, the raw INSERT and kColumns list the fields in
    // this same order, and readRaw and rawKeyStartsWith address them by position. A field added or
    // moved here has to be carried through to those places.
    TableLayout t;
    t.name = "TARINSP";
    t.fields = {{"SURVEY", FieldType::Character, 8}, {"ETYPE", FieldType::Character, 8},
                {"ASSET", FieldType::Character, 8},  {"SITUATION", FieldType::Character, 8},
                {"EVENTDT", FieldType::Date, 8},     {"EVENTTM", FieldType::Character, 8},
                {"COMMENTS", FieldType::Memo, 0},    {"FLAG", FieldType::Logical, 1}};
    t.tags = {{"TARINSP1", {"SURVEY", "EVENTDT", "EVENTTM"}}, {"TARINSP3", {"ASSET", "EVENTDT", "EVENTTM"}}};
    return t;
}

// Full-width values from small pools, so that making the data costs next to nothing.
struct Pools {
    std::vector<QString> codes, dates, times, comments;
    Pools() {
        // A fixed seed makes mt19937 give the same sequence on each run, so the data stay
        // comparable. A draw added or moved in the loop changes the values drawn after it.
        std::mt19937 rng(42);
        for (int i = 0; i < 4096; ++i) {
            codes.push_back(QString::number(rng() % 100000000).rightJustified(8, u'0'));
            times.push_back(QStringLiteral("%1:%2:%3")
                                .arg(rng() % 24, 2, 10, QChar(u'0'))
                                .arg(rng() % 60, 2, 10, QChar(u'0'))
                                .arg(rng() % 60, 2, 10, QChar(u'0')));
            dates.push_back(QDate(2000, 1, 1).addDays(rng() % 9000).toString(QStringLiteral("yyyyMMdd")));
            comments.push_back(i % 4 ? QString() : QStringLiteral("Comment number %1 on this event").arg(i));
        }
    }
    Record record(int i) const {
        // The mask wraps an index at 4096, the size of each pool, and works only because that is a
        // power of two. Record 100 takes SURVEY from slot 100 / 16 = 6 and ASSET from slot 1305.
        // The whole pattern repeats after 16 * 4096 = 65,536 records, so a full key occurs at
        // least 15 times in the million and the record number settles the order.
        const auto p = [](int k) { return size_t(k) & 4095u; };
        return {codes[p(i / 16)], codes[p(i * 7)], codes[p(i * 13 + 5)], codes[p(i * 3)],
                dates[p(i * 11)], times[p(i * 5)], comments[p(i)],       bool(i & 1)};
    }
};

const Pools& pools() {
    static const Pools p;
    return p;
}

QTemporaryDir& tempDir() {
    static QTemporaryDir dir;
    return dir;
}

QString freshFolder(const char* name) {
    const QString path = tempDir().filePath(QString::fromLatin1(name));
    // A repetition comes back with the same name; without the removal the tables of the one before
    // would still be there when createTable runs.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// The tag key expression the store indexes and orders by.
const char* kKey1 = "\"SURVEY\" || \"EVENTDT\" || \"EVENTTM\"";

// A container of a million records, filled once through the store, for the read cases.
const QString& filledFolder() {
    // The lambda runs once, for the first case that asks. The seeks and scans only read this
    // container and packCopy works on copies, so one filling serves them all. The store goes out
    // of scope before the path is handed out.
    static const QString folder = [] {
        const QString f = freshFolder("filled");
        TableStore store = TableStore::open(StoreLocation::dataFolder(f), TableStore::Create::IfMissing);
        Table t = store.createTable(benchLayout());
        Transaction tx(store);
        for (int i = 0; i < kRecords; ++i) t.append(pools().record(i));
        tx.commit();
        return f;
    }();
    return folder;
}

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Binds one value as the store binds it.
void bindValue(const Sqlite& api, sqlite3_stmt* s, int i, const QVariant& v) {
    // Only bool is tested for. Another value must hold a QString, because the cast below reads the
    // variant's storage without a conversion or a check. Pools::record keeps to this, dates
    // included.
    if (v.typeId() == QMetaType::Bool) {
        api.bind_int(s, i, v.toBool());
        return;
    }
    const QString* str = static_cast<const QString*>(v.constData());
    static const ushort empty = 0;
    // SQLite binds NULL for a null pointer, so an empty string gets the address of a static zero
    // and stays text of length 0. The length is in bytes: 8 characters give 16. With SQLITE_STATIC
    // no copy is taken, so the variant has to live until the statement has been stepped.
    api.bind_text16(s, i, str->isEmpty() ? static_cast<const void*>(&empty) : str->utf16(),
                    int(str->size() * 2), SQLITE_STATIC);
}

QString columnText(const Sqlite& api, sqlite3_stmt* s, int c) {
    // The text is asked for first, because that call may convert the value to UTF-16 and the byte
    // count must be that of the converted form. SQLite's buffer does not outlast the next step,
    // hence the copy into a QString.
    const void* p = api.column_text16(s, c);
    return QString(reinterpret_cast<const QChar*>(p), api.column_bytes16(s, c) / 2);
}

QDate columnDate(const Sqlite& api, sqlite3_stmt* s, int c) {
    const auto* p = static_cast<const char16_t*>(api.column_text16(s, c));
    // Tested before p is read: a NULL column gives a null pointer and 0 bytes and ends here with a
    // null date, as does text that is not 8 characters long.
    if (api.column_bytes16(s, c) != 16) return {};
    int v = 0;
    for (int i = 0; i < 8; ++i) {
        if (p[i] < u'0' || p[i] > u'9') return {};
        v = v * 10 + (p[i] - u'0');
    }
    // The eight digits now form one number: 20240315 / 10000 = 2024, 202403 % 100 = 3 and 20240315
    // % 100 = 15.
    return QDate(v / 10000, v / 100 % 100, v % 100);
}

// A row of the bench table as the store's callers get it (record number, then the fields).
Record readRaw(const Sqlite& api, sqlite3_stmt* s, qint64* recno) {
    *recno = api.column_int64(s, 0);
    Record r;
    r.reserve(8);
    for (int c = 1; c <= 4; ++c) r.push_back(columnText(api, s, c));
    r.push_back(columnDate(api, s, 5));
    r.push_back(columnText(api, s, 6));
    r.push_back(columnText(api, s, 7));
    r.push_back(api.column_int64(s, 8) != 0);
    return r;
}

// Whether the row's key on TARINSP1 (SURVEY, EVENTDT, EVENTTM) begins with `prefix`.
bool rawKeyStartsWith(const Sqlite& api, sqlite3_stmt* s, const QString& prefix) {
    // Compares the prefix column by column without joining the key; pos is how much of the key has
    // been passed. A 16-character prefix matches 8 in column 1 and 8 in column 5, and the test
    // before column 6 returns true. With 12 characters, only the first 4 of the date are compared.
    qsizetype pos = 0;
    for (int c : {1, 5, 6}) {
        if (pos >= prefix.size()) return true;
        const auto* p = static_cast<const QChar*>(api.column_text16(s, c));
        const qsizetype len = api.column_bytes16(s, c) / 2;
        const qsizetype n = std::min(len, prefix.size() - pos);
        if (QStringView(p, n) != QStringView(prefix).mid(pos, n)) return false;
        pos += len;
    }
    return pos >= prefix.size();
}

const char* kColumns =
    "\"_RECNO\", \"SURVEY\", \"ETYPE\", \"ASSET\", \"SITUATION\", \"EVENTDT\", "
    "\"EVENTTM\", \"COMMENTS\", \"FLAG\"";

// --- append ----------------------------------------------------------------------------------

void BM_Append_Store(benchmark::State& state) {
    for (auto _ : state) {
        const QString f = freshFolder("append-store");
        TableStore store = TableStore::open(StoreLocation::dataFolder(f), TableStore::Create::IfMissing);
        Table t = store.createTable(benchLayout());
        // The container and its table are made before the clock starts; the making of the records
        // is measured, here and in the raw case alike.
        const auto start = std::chrono::steady_clock::now();
        Transaction tx(store);
        for (int i = 0; i < kRecords; ++i) t.append(pools().record(i));
        tx.commit();
        state.SetIterationTime(seconds(start));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Append_Raw(benchmark::State& state) {
    for (auto _ : state) {
        const QString f = freshFolder("append-raw");
        {
            // The same tables and tags the store makes.
            TableStore store = TableStore::open(StoreLocation::dataFolder(f), TableStore::Create::IfMissing);
            store.createTable(benchLayout());
        }
        RawDb db(TableStore::containerPath(f));
        const Sqlite& api = db.api();
        const auto start = std::chrono::steady_clock::now();
        // Without a transaction around the loop SQLite would commit after each row. IMMEDIATE
        // takes the write lock here rather than at the first insert.
        db.exec("BEGIN IMMEDIATE");
        sqlite3_stmt* ins = db.prepare(
            "INSERT INTO \"TARINSP\" (\"SURVEY\", \"ETYPE\", \"ASSET\", \"SITUATION\", \"EVENTDT\", "
            "\"EVENTTM\", \"COMMENTS\", \"FLAG\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < kRecords; ++i) {
            const Record r = pools().record(i);
            // A statement that has been stepped must be reset before new values can be bound; on
            // the first pass this changes nothing.
            api.reset(ins);
            for (int c = 0; c < 8; ++c) bindValue(api, ins, c + 1, r[size_t(c)]);
            if (api.step(ins) != SQLITE_DONE) db.die("insert");
        }
        api.finalize(ins);
        db.exec("COMMIT");
        state.SetIterationTime(seconds(start));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// --- seeks -----------------------------------------------------------------------------------

std::vector<QString> seekValues() {
    std::vector<QString> v;
    // The fixed seed gives both seek cases the same keys in the same order. They come from records
    // that filledFolder appends, so a seek has something to find.
    std::mt19937 rng(7);
    for (int i = 0; i < kSeeks; ++i) {
        const Record r = pools().record(int(rng() % kRecords));
        // Half full keys to the date, half a survey code alone.
        v.push_back(i % 2 ? r[0].toString() + r[4].toString() : r[0].toString());
    }
    return v;
}

void BM_Seek_Store(benchmark::State& state) {
    TableStore store = TableStore::open(StoreLocation::dataFolder(filledFolder()));
    Table t = store.table("TARINSP");
    const auto keys = seekValues();
    qint64 found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const QString& k : keys)
            if (auto r = t.seek("TARINSP1", k)) found += r->recno;
        state.SetIterationTime(seconds(start));
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kSeeks);
}

void BM_Seek_Raw(benchmark::State& state) {
    RawDb db(TableStore::containerPath(filledFolder()));
    const Sqlite& api = db.api();
    // Keys that begin with the prefix sort together from the prefix onwards, so either the first
    // key at or after it begins with it or none does, and LIMIT 1 is enough. SQLite uses an index
    // on an expression only where the query writes the same expression, so kKey1 has to match the
    // tag as the store defines it.
    const QByteArray sql = QStringLiteral(
                               "SELECT %1 FROM \"TARINSP\" WHERE \"_DELETED\" = 0 AND (%2) >= ? "
                               "ORDER BY %2, \"_RECNO\" LIMIT 1")
                               .arg(QLatin1String(kColumns), QLatin1String(kKey1))
                               .toUtf8();
    sqlite3_stmt* s = db.prepare(sql.constData());
    const auto keys = seekValues();
    qint64 found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const QString& k : keys) {
            api.reset(s);
            api.bind_text16(s, 1, k.utf16(), int(k.size() * 2), SQLITE_STATIC);
            if (api.step(s) == SQLITE_ROW && rawKeyStartsWith(api, s, k)) {
                qint64 recno = 0;
                const Record r = readRaw(api, s, &recno);
                benchmark::DoNotOptimize(r.data());
                found += recno;
            }
        }
        // The last seek may have stopped on a row, which would keep its read transaction open
        // until the statement is reset.
        api.reset(s);
        state.SetIterationTime(seconds(start));
    }
    api.finalize(s);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kSeeks);
}

// --- ordered scan ----------------------------------------------------------------------------

void BM_OrderedScan_Store(benchmark::State& state) {
    TableStore store = TableStore::open(StoreLocation::dataFolder(filledFolder()));
    Table t = store.table("TARINSP");
    ScanOptions o;
    o.tag = "TARINSP1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 n = 0;
        t.scan(o, [&](const Row& r) {
            n += r.recno;
            return true;
        });
        state.SetIterationTime(seconds(start));
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_OrderedScan_Raw(benchmark::State& state) {
    RawDb db(TableStore::containerPath(filledFolder()));
    const Sqlite& api = db.api();
    const QByteArray sql =
        QStringLiteral("SELECT %1 FROM \"TARINSP\" WHERE \"_DELETED\" = 0 ORDER BY %2, \"_RECNO\"")
            .arg(QLatin1String(kColumns), QLatin1String(kKey1))
            .toUtf8();
    sqlite3_stmt* s = db.prepare(sql.constData());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 n = 0;
        api.reset(s);
        while (api.step(s) == SQLITE_ROW) {
            qint64 recno = 0;
            const Record r = readRaw(api, s, &recno);
            benchmark::DoNotOptimize(r.data());
            n += recno;
        }
        state.SetIterationTime(seconds(start));
        benchmark::DoNotOptimize(n);
    }
    api.finalize(s);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// --- pack ------------------------------------------------------------------------------------

// A copy of the filled container with every tenth record marked deleted.
QString packCopy(const char* name) {
    const QString f = freshFolder(name);
    // QFile::copy does not overwrite, so it relies on freshFolder having left an empty folder.
    QFile::copy(TableStore::containerPath(filledFolder()), TableStore::containerPath(f));
    RawDb db(TableStore::containerPath(f));
    // Record numbers 10, 20 and so on up to 1,000,000 are marked, which gives the 100,000 that
    // both pack cases check for.
    db.exec("UPDATE \"TARINSP\" SET \"_DELETED\" = 1 WHERE \"_RECNO\" % 10 = 0");
    return f;
}

void BM_Pack_Store(benchmark::State& state) {
    for (auto _ : state) {
        // Packing uses up its input, so a pass needs a new copy; copying and marking come before
        // the clock starts.
        const QString f = packCopy("pack-store");
        TableStore store = TableStore::open(StoreLocation::dataFolder(f));
        Table t = store.table("TARINSP");
        const auto start = std::chrono::steady_clock::now();
        const qint64 removed = t.pack();
        state.SetIterationTime(seconds(start));
        if (removed != kRecords / 10) state.SkipWithError("wrong count");
    }
}

void BM_Pack_Raw(benchmark::State& state) {
    for (auto _ : state) {
        const QString f = packCopy("pack-raw");
        RawDb db(TableStore::containerPath(f));
        const auto start = std::chrono::steady_clock::now();
        db.exec("BEGIN IMMEDIATE");
        db.exec("DELETE FROM \"TARINSP\" WHERE \"_DELETED\" = 1");
        const int removed = db.changes();
        db.exec("COMMIT");
        state.SetIterationTime(seconds(start));
        if (removed != kRecords / 10) state.SkipWithError("wrong count");
    }
}

// Manual time makes the library count just the seconds given to SetIterationTime, which leaves the
// set-up out. One iteration keeps that costly set-up to a single pass per repetition.
#define TABLE_BENCH(fn) \
    BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)

TABLE_BENCH(BM_Append_Store);
TABLE_BENCH(BM_Append_Raw);
TABLE_BENCH(BM_Seek_Store);
TABLE_BENCH(BM_Seek_Raw);
TABLE_BENCH(BM_OrderedScan_Store);
TABLE_BENCH(BM_OrderedScan_Raw);
TABLE_BENCH(BM_Pack_Store);
TABLE_BENCH(BM_Pack_Raw);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Initialize takes the options it knows out of argv; what is left is reported as unknown and
    // ends the program with 1 before a benchmark has run.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
