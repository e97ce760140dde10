// Survey packages with a large asset register: writing an office package (13 package tables and
// the zip) from a database of 100,000 assets, and receiving it on a technician's workstation
// (reading and checking every table, then the merge with the refill of 100,000 assets in one
// exclusive transaction). Run by hand (scripts/bench).

#include "bench/BenchSupport.h"
#include "database/Schema.h"
#include "platform/TableStore.h"
#include "shell/Globals.h"
#include "surveys/PackageReader.h"
#include "surveys/PackageWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <optional>

using namespace tarven;

namespace {

constexpr int kAssets = 100'000;

QString code8(int n) { return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')); }

struct Side {
    QTemporaryDir root;
    Globals g;
    std::optional<TableStore> store;

    explicit Side(bool office) {
        const QString sep = QDir::separator();
        const QString top = QDir::toNativeSeparators(root.path()) + sep;
        for (const char* d : {"data", "temp", "in", "out"}) QDir().mkpath(top + d);
        g.hqMode = office;
        g.dataLocation = top + "data" + sep;
        g.tempDir = top + "temp" + sep;
        g.newSurveyDir = top + "in" + sep;
        g.sendSurveyDir = top + "out" + sep;
        store.emplace(TableStore::openContainer(g.dataLocation, TableStore::Create::IfMissing));
        for (const TableLayout& l : permanentTables()) {
            Table t = store->createTable(l);
            for (const Record& r : seedRecords(l.name)) t.append(r);
        }
    }
    QString staging() const { return g.tempDir + "SURVEYOUT" + QDir::separator(); }
};

// The office: 100,000 assets, a site with an earlier survey that met 1,000 of them, the survey
// to be packaged.
bool fillOffice(Side* s) {
    {
        Transaction tx(*s->store);
        Table iv = s->store->table("TARIV");
        for (int i = 1; i <= kAssets; ++i)
            iv.appendByName({{"CODE", QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0'))},
                             {"SERIALNO", QStringLiteral("SN-%1").arg(i)},
                             {"MAKER", "MK1"},
                             {"ATYPE", "TRAP"},
                             {"COMMENTS", i % 10 == 0 ? QStringLiteral("Checked and relabelled") : QString()}});
        s->store->table("TARCUST").appendByName({{"CODE", code8(1)}, {"DESCRIP", "Acme Foods"}});
        s->store->table("TARCONT").appendByName({{"CODE", code8(1)}, {"CUSTOMER", code8(1)}, {"CONTRACT", "C-1"}});
        s->store->table("TARLOC").appendByName({{"CODE", code8(1)}, {"CONTRACT", code8(1)}, {"DESCRIP", "Main"}});
        Table surv = s->store->table("TARSURV");
        surv.appendByName({{"CODE", code8(10)}, {"CONTRACT", code8(1)}, {"LOCATION", code8(1)}, {"STATUS", "D"}});
        surv.appendByName({{"CODE", code8(20)}, {"CONTRACT", code8(1)}, {"LOCATION", code8(1)}});
        Table insp = s->store->table("TARINSP");
        for (int i = 1; i <= 1000; ++i)
            insp.appendByName({{"SURVEY", code8(10)},
                               {"ASSET", QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0'))},
                               {"EVENTDT", QDate(2024, 1, 1)},
                               {"EVENTTM", "10:00:00"}});
        tx.commit();
    }
    return QDir().mkpath(s->staging());
}

Side& office() {
    static Side side(true);
    static const bool filled = fillOffice(&side);
    (void)filled;
    return side;
}

bool writeOfficePackage(Side& o, const QString& zip) {
    const std::optional<Row> survey = o.store->table("TARSURV").seek("TARSURV1", code8(20));
    PackageWriter w(*o.store, o.staging());
    QFile::remove(zip);
    return survey && w.writeTables(PackageKind::Office, *survey) && w.writeArchive(PackageKind::Office, zip);
}

void BM_PackageOffice(benchmark::State& state) {
    Side& o = office();
    const QString zip = o.staging() + "OFFICE00000020.ZIP";
    for (auto _ : state) {
        if (!writeOfficePackage(o, zip)) state.SkipWithError("packaging failed");
    }
    state.counters["zip_MB"] = double(QFileInfo(zip).size()) / (1024.0 * 1024.0);
}

void BM_ReceiveOffice(benchmark::State& state) {
    Side& o = office();
    Side tech(false);
    const QString zip = o.staging() + "OFFICE00000020.ZIP";
    if (!writeOfficePackage(o, zip) || !QFile::copy(zip, tech.g.newSurveyDir + "OFFICE00000020.ZIP")) {
        state.SkipWithError("no package");
        return;
    }
    for (auto _ : state) {
        PackageReader r(*tech.store, tech.g, PackageKind::Office);
        if (!r.load("OFFICE00000020.ZIP") || !r.merge()) {
            state.SkipWithError(qPrintable(r.problem()));
            return;
        }
    }
    if (tech.store->table("TARIV").count() != kAssets) state.SkipWithError("wrong asset count");
}

BENCHMARK(BM_PackageOffice)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReceiveOffice)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tarven::bench::runBenchmarks(argc, argv);
}
