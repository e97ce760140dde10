// The database build and its pack and reindex beside raw SQLite doing the same work in the same
// run, and the cost of one record look-up. Run by hand (scripts/bench).
//
// - Build: the sixteen tables with their tags and seeds in an empty data folder. Raw: the same
//   CREATE TABLE and CREATE INDEX statements, the same two seed records, a count per table, one
//   transaction per table, then VACUUM.
// - Pack and reindex: a database of 100,000 assets and 1,000,000 inspection records, a tenth of
//   each marked deleted. Raw: per table the same DELETE, the same DROP INDEX and CREATE INDEX for
//   each tag and a count, one transaction per table, then VACUUM.
// - Look-up: getCustNameByCode 100,000 times over 10,000 customers, beside the same seek as a
//   prepared raw statement.
// - Start-up on that database: what start-up does with it before the main menu (the check that
//   this user may change the data folder and the database, then opening the store and seeking
//   the version record), beside raw SQLite opening it with the store's pragmas and reading the
//   same record; and the write check alone. Pack and reindex begins with the whole-file check
//   (TableStore::damage), also timed alone.
//
// Raw SQLite is reached through the shared library the Qt SQL driver uses (loaded with QLibrary),
// so both sides run one engine build with the same settings.

#include "bench/BenchSupport.h"
#include "bench/RawSqlite.h"
#include "database/DatabaseBuild.h"
#include "database/Lookups.h"
#include "database/Schema.h"
#include "platform/TableStore.h"
#include "platform/TableStoreDialect.h"
#include "shell/Startup.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace tarven;

namespace {

using bench::RawDb;
using bench::Sqlite;

// The sizes are tied together: ten inspections fall to each asset, and the look-ups go round the
// customers ten times. The checks on counts below are worked out from these constants, so a
// changed size carries through.
constexpr int kAssets = 100'000;
constexpr int kInspections = 1'000'000;
constexpr int kCustomers = 10'000;
constexpr int kLookups = 100'000;

// --- raw SQLite ------------------------------------------------------------------------------

QString keyExpression(const TableLayout& layout, const TagDef& tag) {
    // The tag's fields become one concatenated text, as in "DESIGNATOR" || "CODE"; a tag with a
    // single field gives just that column. The pointer from layout.field is used unchecked, so
    // each field a tag names must exist in its layout.
    QStringList parts;
    for (const QString& f : tag.fields) parts << storesql::quoted(layout.field(f)->name);
    return parts.join(QStringLiteral(" || "));
}

QString createIndexSql(const TableLayout& layout, const TagDef& tag) {
    // The index name comes from the store's own naming function, so an index made here is the one
    // that a later DROP INDEX by table and tag name finds.
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(storesql::quoted(storesql::indexName(layout.name, tag.name)), storesql::quoted(layout.name),
             keyExpression(layout, tag));
}

// --- folders and data ------------------------------------------------------------------------

QTemporaryDir& root() {
    // Made at the first call and shared by all the benchmarks; the folder is removed with its
    // contents when the static is destroyed at program exit.
    static QTemporaryDir dir;
    return dir;
}

QString freshFolder(const QString& name) {
    // The path ends in a slash because callers append the container's file name to it directly.
    const QString f = root().path() + u'/' + name + u'/';
    // Whatever an earlier iteration left under this name goes first, so a build starts from an
    // empty folder and a copy does not meet an existing file, which QFile::copy refuses to
    // overwrite.
    QDir(f).removeRecursively();
    QDir().mkpath(f);
    return f;
}

double seconds(std::chrono::steady_clock::time_point start) {
    // steady_clock does not jump when the system time is set, so a difference between two readings
    // can't come out negative.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Eight digits with leading zeros: 7 gives 00000007. Codes of equal width sort as text in the same
// order as their numbers.
QString code(int n) { return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')); }

// A built database filled with assets and inspections (every tenth marked deleted) and customers.
const QString& filledFolder() {
    // The initialiser runs once, at the first call, and later callers get the same folder. Filling
    // it takes long, so the benchmarks call this before they start their clock. Those that change
    // the database work on filledCopy instead, so that the others find it as it was filled.
    static const QString folder = [] {
        const QString f = freshFolder(QStringLiteral("filled"));
        DatabaseBuild build(f, root().path() + u'/');
        // Without a built database there is nothing to measure, so the whole program ends here
        // with exit code 1.
        if (build.run() != BuildOutcome::Done) std::exit(1);
        TableStore store = TableStore::open(StoreLocation::dataFolder(f));
        Transaction tx(store);
        Table iv = store.table(QStringLiteral("TARIV"));
        // The tags are dropped before the bulk append, since each of them would otherwise be
        // updated for every record. The loop at the end makes the indexes again in one go over the
        // finished rows.
        for (const TagDef& t : tableLayout(QStringLiteral("TARIV")).tags) iv.dropTag(t.name);
        // The values are given by position, so their order must follow the fields of the TARIV
        // layout; a field added to the layout has to be added here too.
        for (int i = 1; i <= kAssets; ++i)
            iv.append({code(i), QStringLiteral("SN-%1").arg(i), code(i % 50), code(i % 20), code(i % 12),
                       QString(), QStringLiteral("PO-%1").arg(i % 900),
                       QStringLiteral("Site %1").arg(i % 300), QDate(), QString(), QString(), false});
        Table insp = store.table(QStringLiteral("TARINSP"));
        for (const TagDef& t : tableLayout(QStringLiteral("TARINSP")).tags) insp.dropTag(t.name);
        const QDate first(2020, 1, 1);
        // The asset code is i % kAssets + 1, which stays within 1 to 100,000: i = 99,999 gives
        // 100000 and i = 100,000 gives 1. Each asset is thus met ten times in the million. One
        // record in seven carries a comment; the others leave it empty.
        for (int i = 1; i <= kInspections; ++i)
            insp.append({code(i % 20'000), code(i % 30), code(i % kAssets + 1), code(i % 500),
                         first.addDays(i % 1500),
                         QStringLiteral("%1:%2:%3")
                             .arg(i % 24, 2, 10, QLatin1Char('0'))
                             .arg(i % 60, 2, 10, QLatin1Char('0'))
                             .arg(i % 59, 2, 10, QLatin1Char('0')),
                         i % 7 ? QString() : QStringLiteral("comment %1").arg(i), false});
        Table cust = store.table(QStringLiteral("TARCUST"));
        for (int i = 1; i <= kCustomers; ++i)
            cust.appendByName({{QStringLiteral("CODE"), code(i)},
                               {QStringLiteral("DESCRIP"), QStringLiteral("Customer %1").arg(i)}});
        // The commit has to come before the raw connection writes: SQLite allows one writer at a
        // time, and a second connection does not see uncommitted rows.
        tx.commit();
        RawDb raw(TableStore::containerPath(f));
        // The mark is set directly in the column, by record number: 10, 20, 30 and so on. With
        // numbers running from 1 this marks 10,000 assets and 100,000 inspections.
        for (const char* t : {"TARIV", "TARINSP"})
            raw.exec(QStringLiteral("UPDATE \"%1\" SET \"_DELETED\" = 1 WHERE \"_RECNO\" % 10 = 0")
                         .arg(QLatin1String(t)));
        for (const char* t : {"TARIV", "TARINSP"}) {
            const TableLayout& l = tableLayout(QLatin1String(t));
            for (const TagDef& tag : l.tags) raw.exec(createIndexSql(l, tag));
        }
        return f;
    }();
    return folder;
}

QString filledCopy(const QString& name) {
    const QString f = freshFolder(name);
    QFile::copy(TableStore::containerPath(filledFolder()), f + TableStore::containerFileName());
    return f;
}

// Runs the database build (a fresh build, or a pack and reindex of what is there) in `folder`
// on the benchmark's clock.
BuildOutcome timedBuild(benchmark::State& state, const QString& folder) {
    // The clock covers making the DatabaseBuild as well as running it. The outcome is handed back,
    // so the caller judges it after the time has been taken.
    const auto start = std::chrono::steady_clock::now();
    DatabaseBuild build(folder, folder);
    const BuildOutcome outcome = build.run();
    state.SetIterationTime(seconds(start));
    return outcome;
}

// --- the build -------------------------------------------------------------------------------

void BM_Build_Store(benchmark::State& state) {
    // The SQL driver plugin is loaded before the clock runs.
    TableStore::open(StoreLocation::dataFolder(freshFolder(QStringLiteral("warm"))),
                     TableStore::Create::IfMissing)
        .close();
    for (auto _ : state) {
        // Emptying the folder is left out of the measurement, as the clock starts inside
        // timedBuild.
        const QString f = freshFolder(QStringLiteral("build-store"));
        if (timedBuild(state, f) != BuildOutcome::Done) state.SkipWithError("build failed");
    }
}

void BM_Build_Raw(benchmark::State& state) {
    Sqlite::get();  // the library is loaded before the clock runs
    for (auto _ : state) {
        const QString f = freshFolder(QStringLiteral("build-raw"));
        const auto start = std::chrono::steady_clock::now();
        {
            // The inner block closes the database before the time is read, so closing the file
            // counts as part of the work.
            RawDb db(f + TableStore::containerFileName());
            for (const TableLayout& l : permanentTables()) {
                // IMMEDIATE takes the write lock at the start instead of at the first write.
                db.exec(QStringLiteral("BEGIN IMMEDIATE"));
                // The record number and the deleted mark are columns of every table, placed ahead
                // of the fields of its layout.
                QStringList columns{storesql::recnoColumn(), storesql::deletedColumn()};
                for (const FieldDef& fd : l.fields) columns << storesql::fieldColumn(fd);
                db.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                            .arg(storesql::quoted(l.name), columns.join(QStringLiteral(", "))));
                // DEFAULT VALUES fills each column with the default from its declaration, which
                // gives a record without naming any field.
                if (l.name == QLatin1String("TARPJ"))
                    db.exec(QStringLiteral("INSERT INTO \"TARPJ\" DEFAULT VALUES"));
                // The version record, found under DESIGNATOR 0 and CODE -1. Its text is padded
                // with blanks, which is why the start-up benchmarks trim what they read before
                // comparing it with 1.00.
                if (l.name == QLatin1String("TARPM"))
                    db.exec(
                        QStringLiteral("INSERT INTO \"TARPM\" (\"DESIGNATOR\", \"CODE\", \"DESCRIP\") "
                                       "VALUES ('0', '-1', '1.00                          ')"));
                for (const TagDef& tag : l.tags) db.exec(createIndexSql(l, tag));
                db.count(l.name);
                db.exec(QStringLiteral("COMMIT"));
            }
            // SQLite refuses VACUUM inside a transaction, so it follows the last table's COMMIT.
            db.exec(QStringLiteral("VACUUM"));
        }
        state.SetIterationTime(seconds(start));
    }
}

// --- pack and reindex ------------------------------------------------------------------------

void BM_PackAndReindex_Store(benchmark::State& state) {
    for (auto _ : state) {
        const QString f = filledCopy(QStringLiteral("pack-store"));
        if (timedBuild(state, f) != BuildOutcome::Done) state.SkipWithError("pack failed");
        TableStore store = TableStore::open(StoreLocation::dataFolder(f));
        // Visibility::All takes in records still marked deleted, so the count comes to 900,000
        // only if the 100,000 marked ones are really gone and no other was lost.
        if (store.table(QStringLiteral("TARINSP")).count(Visibility::All) != kInspections - kInspections / 10)
            state.SkipWithError("wrong count");
    }
}

void BM_PackAndReindex_Raw(benchmark::State& state) {
    for (auto _ : state) {
        const QString f = filledCopy(QStringLiteral("pack-raw"));
        const auto start = std::chrono::steady_clock::now();
        // Declared outside the block so that the count outlives the connection and can be checked
        // once the time has been taken.
        qint64 inspections = 0;
        {
            RawDb db(f + TableStore::containerFileName());
            for (const TableLayout& l : permanentTables()) {
                db.exec(QStringLiteral("BEGIN IMMEDIATE"));
                // The rows go before the indexes are rebuilt, so the new indexes are made from the
                // remaining records alone.
                db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = 1")
                            .arg(storesql::quoted(l.name), storesql::quoted(storesql::kDeleted)));
                for (const TagDef& tag : l.tags) {
                    // IF EXISTS lets a table pass whose index is not there; the CREATE INDEX that
                    // follows makes it in either case.
                    db.exec(QStringLiteral("DROP INDEX IF EXISTS ") +
                            storesql::quoted(storesql::indexName(l.name, tag.name)));
                    db.exec(createIndexSql(l, tag));
                }
                const qint64 n = db.count(l.name);
                if (l.name == QLatin1String("TARINSP")) inspections = n;
                db.exec(QStringLiteral("COMMIT"));
            }
            db.exec(QStringLiteral("VACUUM"));
        }
        state.SetIterationTime(seconds(start));
        if (inspections != kInspections - kInspections / 10) state.SkipWithError("wrong count");
    }
}

// --- look-up ---------------------------------------------------------------------------------

void BM_Lookup_Store(benchmark::State& state) {
    const TableStore store = TableStore::open(StoreLocation::dataFolder(filledFolder()));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 found = 0;
        // The index runs from 0 to 99,999, so the codes go from 1 to 10,000 ten times over. Each
        // name that starts with C, as the generated "Customer 1" does, adds one; a single miss
        // leaves the sum short of kLookups.
        for (int i = 0; i < kLookups; ++i)
            found += getCustNameByCode(store, code(i % kCustomers + 1)).startsWith(u'C');
        state.SetIterationTime(seconds(start));
        if (found != kLookups) state.SkipWithError("not found");
    }
    // Gives the report a rate per look-up, although one iteration covers 100,000 of them.
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_Lookup_Raw(benchmark::State& state) {
    RawDb db(TableStore::containerPath(filledFolder()));
    // The statement finds the first live record at or after the key, so a missing code would
    // return its neighbour. That is why CODE is selected too and compared with the key below.
    sqlite3_stmt* s =
        db.prepare(QStringLiteral("SELECT \"DESCRIP\", \"CODE\" FROM \"TARCUST\" WHERE \"_DELETED\" = 0 AND "
                                  "(\"CODE\") >= ? ORDER BY \"CODE\", \"_RECNO\" LIMIT 1"));
    const Sqlite& api = db.api();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 found = 0;
        for (int i = 0; i < kLookups; ++i) {
            const QString key = code(i % kCustomers + 1);
            // LIMIT 1 yields a row and the loop does not step on to the end, so the statement is
            // still active from the last pass; SQLite rejects a bind until it has been reset.
            api.reset(s);
            // The length is in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite take
            // its own copy of the key.
            api.bind_text16(s, 1, key.utf16(), int(key.size() * 2), SQLITE_TRANSIENT);
            if (api.step(s) == SQLITE_ROW) {
                // column_bytes16 counts bytes while fromUtf16 wants units, hence the halving. The
                // strings are copied here because SQLite's buffer lasts only until the next step
                // or reset.
                const QString codeRead = QString::fromUtf16(
                    static_cast<const char16_t*>(api.column_text16(s, 1)), api.column_bytes16(s, 1) / 2);
                const QString name = QString::fromUtf16(static_cast<const char16_t*>(api.column_text16(s, 0)),
                                                        api.column_bytes16(s, 0) / 2);
                found += codeRead.startsWith(key) && name.startsWith(u'C');
            }
        }
        state.SetIterationTime(seconds(start));
        if (found != kLookups) state.SkipWithError("not found");
    }
    // An unfinalized statement would keep the connection from closing.
    api.finalize(s);
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// --- start-up on the large database ------------------------------------------------------------

QString versionOf(const TableStore& store) {
    const Table pm = store.table(QStringLiteral("TARPM"));
    // The seek goes through the TARPM tag with the key of both fields. Without a matching record
    // the result is an empty string, which the caller's comparison with 1.00 turns into an error.
    const std::optional<Row> r =
        pm.seek(QStringLiteral("TARPM"),
                pm.makeKey(QStringLiteral("TARPM"), {QStringLiteral("0"), QStringLiteral("-1")}));
    return r ? r->text(QStringLiteral("DESCRIP")).trimmed() : QString();
}

void BM_StartupOnDatabase_Store(benchmark::State& state) {
    const QString f = filledFolder();
    const QString container = TableStore::containerPath(f);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // An empty message stands for "writable". The check comes before the open, in the order
        // that start-up uses, and both are on the clock.
        const bool writable = dataNotWritableMessage(f, container).isEmpty();
        const TableStore store = TableStore::open(StoreLocation::dataFolder(f));
        const QString version = versionOf(store);
        state.SetIterationTime(seconds(start));
        if (!writable || version != QLatin1String("1.00"))
            state.SkipWithError("start-up did not see the database");
    }
}

void BM_StartupOnDatabase_Raw(benchmark::State& state) {
    const QString container = TableStore::containerPath(filledFolder());
    // The store builds the key once, before the clock runs, so both sides seek the same text and
    // the raw side's time holds no key building.
    const QString key = TableStore::open(StoreLocation::dataFolder(filledFolder()))
                            .table(QStringLiteral("TARPM"))
                            .makeKey(QStringLiteral("TARPM"), {QStringLiteral("0"), QStringLiteral("-1")});
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QString version;
        {
            RawDb db(container);
            for (const QString& s : storesql::openStatements()) db.exec(s);
            sqlite3_stmt* s = db.prepare(QStringLiteral(
                "SELECT \"DESCRIP\" FROM \"TARPM\" WHERE \"_DELETED\" = 0 AND (\"DESIGNATOR\" || "
                "\"CODE\") >= ? ORDER BY \"DESIGNATOR\" || \"CODE\", \"_RECNO\" LIMIT 1"));
            db.api().bind_text16(s, 1, key.utf16(), int(key.size() * 2), SQLITE_TRANSIENT);
            // With no row the version stays empty, and the check after the clock reports it.
            if (db.api().step(s) == SQLITE_ROW)
                version = QString::fromUtf16(static_cast<const char16_t*>(db.api().column_text16(s, 0)),
                                             db.api().column_bytes16(s, 0) / 2)
                              .trimmed();
            db.api().finalize(s);
        }
        state.SetIterationTime(seconds(start));
        if (version != QLatin1String("1.00")) state.SkipWithError("no version record");
    }
}

void BM_StartupWriteCheck(benchmark::State& state) {
    const QString f = filledFolder();
    const QString container = TableStore::containerPath(f);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool writable = dataNotWritableMessage(f, container).isEmpty();
        state.SetIterationTime(seconds(start));
        if (!writable) state.SkipWithError("not writable");
    }
}

void BM_IntegrityCheck_Store(benchmark::State& state) {
    // Opened once, ahead of the loop, so the time is that of the check alone; an empty text from
    // damage() means that it found nothing.
    TableStore store = TableStore::open(StoreLocation::dataFolder(filledFolder()));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QString damage = store.damage();
        state.SetIterationTime(seconds(start));
        if (!damage.isEmpty()) state.SkipWithError("damage found");
    }
    // The check reads the whole file, so its size is reported beside the time, in units of
    // 1,000,000 bytes.
    state.counters["file_MB"] = double(QFileInfo(TableStore::containerPath(filledFolder())).size()) / 1e6;
}

// UseManualTime makes the report use what SetIterationTime was given. One iteration is fixed so
// that the library does not repeat the heavy work to fill its minimum time; three repetitions show
// the spread instead.
#define DATABASE_BENCH(fn) \
    BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)

BENCHMARK(BM_Build_Store)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10);
BENCHMARK(BM_Build_Raw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10);
DATABASE_BENCH(BM_PackAndReindex_Store);
DATABASE_BENCH(BM_PackAndReindex_Raw);
DATABASE_BENCH(BM_Lookup_Store);
DATABASE_BENCH(BM_Lookup_Raw);
// These runs are short, so each repetition averages 20 of them, 100 in all.
#define STARTUP_BENCH(fn) \
    BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)
STARTUP_BENCH(BM_StartupOnDatabase_Store);
STARTUP_BENCH(BM_StartupOnDatabase_Raw);
STARTUP_BENCH(BM_StartupWriteCheck);
DATABASE_BENCH(BM_IntegrityCheck_Store);

}  // namespace

int main(int argc, char** argv) {
    // The application object must exist before a store is opened, since Qt's SQL drivers are
    // plugins found through it.
    QCoreApplication app(argc, argv);
    return tarven::bench::runBenchmarks(argc, argv);
}
