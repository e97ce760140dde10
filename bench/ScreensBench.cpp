// What the user waits for on the two big screens, with the real forms offscreen, on a firm-size
// database: 100,000 assets and a survey of 10,000, 100,000 or 1,000,000 inspections (plus a
// small survey of 20):
//   the surveys screen opening on the big survey; the highlight moving onto it from the small
//   one; its rows shown (the list set to the survey and painted); the screen closing;
//   the asset register opened from the main menu's button after the surveys screen has been
//   open and closed (the menu's own path: TMPINSP prepared, the register's session opened);
//   the asset register over 100,000 assets: Ctrl+End, Quit (which clears every tick) and
//   "Switch 'Ticks'".
// Each step beside a hand-written baseline where one makes sense: the same reads (or writes) in
// raw SQLite on the same file, with the store's pragmas and prepared statements, proved to give
// the same rows. The close has no baseline: there is nothing it needs to do. Run by hand:
//   build-rel/bench/bench_ScreensBench --benchmark_counters_tabular=true

#include "app/MainMenuForm.h"
#include "app/OtherUtilitiesForm.h"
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
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

using namespace tarven;

namespace {

using Clock = std::chrono::steady_clock;

// Pads with zeros on the left: 42 becomes "00000042". A number of more than eight digits would
// come out longer, not cut.
QString code8(qint64 n) { return QString::number(n).rightJustified(8, u'0'); }

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Handles the events already waiting, such as painting and queued calls. Called before the clock
// is read, it makes the measured time include what the user would see drawn, not just the call
// that asked for it.
void settle() { QApplication::processEvents(); }

constexpr int kAssets = 100000;
constexpr int kSmallSurvey = 20;

using Database = bench::Database;

// Every database made, dropped before the application object goes (main).
std::map<int, std::unique_ptr<Database>>& databases() {
    static std::map<int, std::unique_ptr<Database>> made;
    return made;
}

void putAssets(TableStore& s) {
    Table iv = s.table("TARIV");
    for (int n = 0; n < kAssets; ++n) {
        const int code = int((qint64(n) * 7919) % kAssets) + 1;  // added out of code order
        iv.appendByName({{"CODE", code8(code)},
                         {"SERIALNO", QStringLiteral("SN%1").arg(code)},
                         {"MAKER", "ACME"},
                         {"ATYPE", "TRAP"},
                         {"SUPPLIER", "SUPPLY"},
                         {"FLAG", n % 10 == 0}});
    }
}

// Survey 00000001 (open, the one the screen opens on) with `n` inspections of the 100,000
// assets, 00000002 with 20; 0 makes the register alone (no surveys, no inspections).
Database& firmData(int n) {
    auto& d = databases()[n];
    if (d) return *d;
    d = std::make_unique<Database>();
    TableStore& s = *d->store;
    Transaction t(s);
    putAssets(s);
    if (n > 0) {
        s.table("TAREVENT").appendByName({{"CODE", "E1"}, {"ITEMNO", "E1"}, {"DESCRIP", "Bait Taken"}});
        for (int k : {1, 2})
            s.table("TARSURV").appendByName(
                {{"CODE", code8(k)}, {"STARTDT", QDate(2024, 3, k)}, {"STARTTM", "09:00:00"}});
        Table insp = s.table("TARINSP");
        const auto put = [&](int survey, int i) {
            insp.appendByName(
                {{"SURVEY", code8(survey)},
                 {"ASSET", code8(1 + i % kAssets)},
                 {"ETYPE", i % 3 ? QString() : QStringLiteral("E1")},
                 {"EVENTDT", QDate(2024, 3, 1).addDays(i / 20000)},
                 {"EVENTTM", QTime(8, 0).addSecs(i % 20000).toString(QStringLiteral("HH:mm:ss"))},
                 {"COMMENTS", i % 4 ? QString() : QStringLiteral("Seen near the door")}});
        };
        for (int i = 0; i < n; ++i) put(1, i);
        for (int i = 0; i < kSmallSurvey; ++i) put(2, i);
    }
    t.commit();
    return *d;
}

// ---- the raw side -----------------------------------------------------------------------------

// A raw connection as the store opens one: its pragmas, in its order.
struct RawStore : bench::RawDb {
    explicit RawStore(const QString& path) : RawDb(path) {
        for (const QString& sql : storesql::openStatements()) exec(sql);
    }
};

// The workstation's work store, with the pragmas the store adds for it.
struct RawWorkStore : RawStore {
    explicit RawWorkStore(const QString& path) : RawStore(path) {
        for (const QString& sql : storesql::workStoreStatements()) exec(sql);
    }
};

// One prepared statement, reset and finalised around each use.
struct Statement {
    Statement(RawStore& db, const QString& sql) : db_(db), s_(db.prepare(sql)) {}
    ~Statement() { db_.api().finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& bind(int i, const QString& text) {
        db_.api().bind_text16(s_, i, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, qint64 v) {
        db_.api().bind_int64(s_, i, v);
        return *this;
    }
    bool step() {
        const int rc = db_.api().step(s_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) db_.die("step");
        return rc == SQLITE_ROW;
    }
    QString text(int c) const {
        const void* p = db_.api().column_text16(s_, c);
        return QString(static_cast<const QChar*>(p), db_.api().column_bytes16(s_, c) / 2);
    }
    qint64 integer(int c) const { return db_.api().column_int64(s_, c); }
    void reset() { db_.api().reset(s_); }

private:
    RawStore& db_;
    sqlite3_stmt* s_;
};

QString fieldList(const TableStore& store, const QString& table) {
    QStringList names;
    for (const FieldDef& f : store.table(table).layout().fields) names << storesql::quoted(f.name);
    return names.join(QStringLiteral(", "));
}

const QString kSurveyKey = QStringLiteral("(\"SURVEY\" || \"EVENTDT\" || \"EVENTTM\")");

// What the list needs of a survey's range: its rows counted as far as the grid counts, and the
// first page newest first, every field read. Returns the record numbers of the page.
std::vector<qint64> rawSurveyPage(RawStore& db, const QString& fields, const QString& survey,
                                  qint64& counted) {
    const QString range = QStringLiteral(" WHERE \"_DELETED\" = 0 AND ") + kSurveyKey +
                          QStringLiteral(" >= ?1 AND ") + kSurveyKey + QStringLiteral(" < ?2");
    const QString end = survey.left(7) + QChar(survey.at(7).unicode() + 1);
    Statement count(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM \"TARINSP\"") + range +
                            QStringLiteral(" LIMIT ?3)"));
    count.bind(1, survey).bind(2, end).bind(3, qint64(StoreTableModel::kCountedRows) + 1).step();
    counted = std::min<qint64>(count.integer(0), StoreTableModel::kCountedRows);
    Statement page(db, QStringLiteral("SELECT \"_RECNO\", ") + fields + QStringLiteral(" FROM \"TARINSP\"") +
                           range + QStringLiteral(" ORDER BY ") + kSurveyKey +
                           QStringLiteral(" DESC, \"_RECNO\" DESC LIMIT ?3"));
    page.bind(1, survey).bind(2, end).bind(3, qint64(StoreTableModel::kPageRows));
    std::vector<qint64> recnos;
    const int columns = int(fields.count(u',')) + 2;
    while (page.step()) {
        recnos.push_back(page.integer(0));
        for (int c = 1; c < columns; ++c) benchmark::DoNotOptimize(page.text(c));
    }
    return recnos;
}

// The description of each event kind the rows on show name (the list's text of each row).
void rawEventNames(RawStore& db, int rows) {
    Statement seek(db, QStringLiteral("SELECT \"DESCRIP\" FROM \"TAREVENT\" WHERE \"_DELETED\" = 0 AND "
                                      "\"ITEMNO\" >= ?1 ORDER BY \"ITEMNO\", \"_RECNO\" LIMIT 1"));
    for (int r = 0; r < rows; ++r) {
        if (r % 3) continue;
        seek.bind(1, QStringLiteral("E1")).step();
        benchmark::DoNotOptimize(seek.text(0));
        seek.reset();
    }
}

std::vector<qint64> modelPage(const StoreTableModel& m) {
    std::vector<qint64> recnos;
    for (int r = 0; r < std::min(m.rowCount(), StoreTableModel::kPageRows); ++r)
        recnos.push_back(m.rowAt(r)->recno);
    return recnos;
}

// ---- the surveys screen -----------------------------------------------------------------------

std::unique_ptr<SurveysForm> openSurveysScreen(Database& d) {
    auto form = std::make_unique<SurveysForm>(*d.ctx, SurveyActions{}, nullptr);
    form->show();
    settle();
    return form;
}

StoreTableModel& listModel(const SurveysForm& form) {
    return *static_cast<StoreTableModel*>(form.inspectionList()->model());
}

int expectedRows(int n) { return std::min(n, StoreTableModel::kCountedRows); }

void counters(benchmark::State& state, qint64 read) {
    state.counters["inspections"] = double(state.range(0));
    state.counters["rows_read"] = double(read);
}

void BM_SurveysScreen_Open(benchmark::State& state) {
    Database& d = firmData(int(state.range(0)));
    qint64 read = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto form = openSurveysScreen(d);
        state.SetIterationTime(seconds(start));
        if (listModel(*form).rowCount() != expectedRows(int(state.range(0))))
            state.SkipWithError("wrong survey");
        read = listModel(*form).rowsFetched();
    }
    counters(state, read);
}

// The reads the opening cannot do without: the survey grid's first page, the big survey's
// rows counted as far as the list counts and its first page.
void BM_SurveysScreen_Open_Raw(benchmark::State& state) {
    Database& d = firmData(int(state.range(0)));
    const QString fields = fieldList(*d.store, "TARINSP");
    const QString surveys = fieldList(*d.store, "TARSURV");
    const std::vector<qint64> ours = modelPage(listModel(*openSurveysScreen(d)));
    for (auto _ : state) {
        const auto start = Clock::now();
        RawStore db(d.store->path());
        Statement grid(db, QStringLiteral("SELECT \"_RECNO\", ") + surveys +
                               QStringLiteral(" FROM \"TARSURV\" WHERE \"_DELETED\" = 0 ORDER BY "
                                              "\"CODE\", \"_RECNO\" LIMIT 128"));
        while (grid.step()) benchmark::DoNotOptimize(grid.text(1));
        qint64 counted = 0;
        const std::vector<qint64> page = rawSurveyPage(db, fields, code8(1), counted);
        state.SetIterationTime(seconds(start));
        if (page != ours || counted != expectedRows(int(state.range(0)))) state.SkipWithError("other rows");
    }
    counters(state, StoreTableModel::kPageRows);
}

void BM_SurveysScreen_Highlight(benchmark::State& state) {
    Database& d = firmData(int(state.range(0)));
    auto form = openSurveysScreen(d);
    const qint64 big = form->highlightedSurvey()->recno;
    form->surveyGrid().highlightRow(1);
    settle();
    const qint64 small = form->highlightedSurvey()->recno;
    qint64 read = 0;
    for (auto _ : state) {
        form->surveyGrid().highlightRecno(small);
        settle();
        const qint64 before = listModel(*form).rowsFetched();
        const auto start = Clock::now();
        form->surveyGrid().highlightRecno(big);
        settle();
        state.SetIterationTime(seconds(start));
        read = listModel(*form).rowsFetched() - before;
        if (listModel(*form).rowCount() != expectedRows(int(state.range(0))))
            state.SkipWithError("wrong survey");
    }
    counters(state, read);
}

// The reads of the row change: the big survey's rows counted as far as the list counts, its
// first page, the comments of its newest inspection.
void BM_SurveysScreen_Highlight_Raw(benchmark::State& state) {
    Database& d = firmData(int(state.range(0)));
    const QString fields = fieldList(*d.store, "TARINSP");
    const std::vector<qint64> ours = modelPage(listModel(*openSurveysScreen(d)));
    RawStore db(d.store->path());
    for (auto _ : state) {
        const auto start = Clock::now();
        qint64 counted = 0;
        const std::vector<qint64> page = rawSurveyPage(db, fields, code8(1), counted);
        Statement comments(db, QStringLiteral("SELECT \"COMMENTS\" FROM \"TARINSP\" WHERE \"_RECNO\" = ?1"));
        comments.bind(1, page.front()).step();
        benchmark::DoNotOptimize(comments.text(0));
        state.SetIterationTime(seconds(start));
        if (page != ours || counted != expectedRows(int(state.range(0)))) state.SkipWithError("other rows");
    }
    counters(state, StoreTableModel::kPageRows);
}

// The list alone: set to the big survey's range and painted, so that every row on show is read
// and its text made (the event kind looked up).
void BM_SurveysScreen_RowsShown(benchmark::State& state) {
    Database& d = firmData(int(state.range(0)));
    auto form = openSurveysScreen(d);
    StoreTableModel& m = listModel(*form);
    const QString big = m.prefix();
    const QString small = m.table().makeKey(m.tag(), {code8(2)});
    qint64 read = 0;
    int shown = 0;
    for (auto _ : state) {
        m.setPrefix(small);
        settle();
        const qint64 before = m.rowsFetched();
        const auto start = Clock::now();
        m.setPrefix(big);
        form->inspectionList()->viewport()->repaint();
        state.SetIterationTime(seconds(start));
        read = m.rowsFetched() - before;
        shown = form->inspectionList()->rowAt(form->inspectionList()->viewport()->height() - 1);
        if (m.rowCount() != expectedRows(int(state.range(0)))) state.SkipWithError("wrong survey");
    }
    counters(state, read);
    state.counters["rows_on_show"] = shown + 1;
}

void BM_SurveysScreen_RowsShown_Raw(benchmark::State& state) {
    Database& d = firmData(int(state.range(0)));
    const QString fields = fieldList(*d.store, "TARINSP");
    auto form = openSurveysScreen(d);
    const std::vector<qint64> ours = modelPage(listModel(*form));
    const int onShow = form->inspectionList()->rowAt(form->inspectionList()->viewport()->height() - 1) + 1;
    RawStore db(d.store->path());
    for (auto _ : state) {
        const auto start = Clock::now();
        qint64 counted = 0;
        const std::vector<qint64> page = rawSurveyPage(db, fields, code8(1), counted);
        rawEventNames(db, onShow);
        state.SetIterationTime(seconds(start));
        if (page != ours || counted != expectedRows(int(state.range(0)))) state.SkipWithError("other rows");
    }
    counters(state, StoreTableModel::kPageRows);
}

// Closing: nothing reads TMPINSP afterwards, so nothing fills it.
void BM_SurveysScreen_Close(benchmark::State& state) {
    Database& d = firmData(int(state.range(0)));
    for (auto _ : state) {
        auto form = openSurveysScreen(d);
        const auto start = Clock::now();
        form.reset();
        state.SetIterationTime(seconds(start));
        if (d.work->table(QStringLiteral("TMPINSP")).count() != 0) state.SkipWithError("TMPINSP filled");
    }
    counters(state, 0);
}

// ---- the main menu's way to the asset register ------------------------------------------------

// Calls `then` with the modal screen named `name` once it is up and painted (inside its exec).
void whenShown(const QString& name, std::function<void(QDialog*)> then) {
    QTimer::singleShot(0, [name, then = std::move(then)]() mutable {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d->objectName() != name) {
            whenShown(name, std::move(then));
            return;
        }
        settle();
        then(d);
    });
}

struct Menu {
    explicit Menu(Database& d)
        : db(d), form(d.globals, d.prompts, builtScreens(d.globals, d.prompts), [] { return QString(); }) {
        form.show();
        settle();
    }
    // The surveys screen opened from the menu and closed again (Escape).
    void surveysOpenedAndClosed() {
        whenShown(QStringLiteral("SURVEYS"), [](QDialog* d) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(d, &esc);
        });
        form.surveysButton()->click();
    }
    // The asset register opened from the menu: the time until it is up, and its rows.
    double assetsOpened(int& rows, int& history) {
        const auto start = Clock::now();
        double took = 0;
        whenShown(QStringLiteral("ASSETS"), [&](QDialog* d) {
            took = seconds(start);
            auto* assets = qobject_cast<AssetsForm*>(d);
            rows = assets->assetGrid().records().rowCount();
            history = int(assets->historyLines().size());
            d->reject();
        });
        form.assetsButton()->click();
        return took;
    }
    Database& db;
    MainMenuForm form;
};

void BM_MainMenu_AssetsAfterSurveys(benchmark::State& state) {
    Database& d = firmData(int(state.range(0)));
    Menu menu(d);
    int rows = 0, history = 0;
    for (auto _ : state) {
        menu.surveysOpenedAndClosed();
        state.SetIterationTime(menu.assetsOpened(rows, history));
        if (rows != kAssets) state.SkipWithError("wrong register");
    }
    state.counters["inspections"] = double(state.range(0));
    state.counters["history"] = history;
}

// The same by hand: TMPINSP made afresh in the work file, the register counted as far as the
// grid counts and its first page read, the first asset's inspections copied into TMPINSP.
void BM_MainMenu_AssetsAfterSurveys_Raw(benchmark::State& state) {
    Database& d = firmData(int(state.range(0)));
    const QString assetFields = fieldList(*d.store, "TARIV");
    const QString fields = fieldList(*d.store, "TARINSP");
    int ourHistory = 0;
    {
        Menu menu(d);
        int rows = 0;
        menu.assetsOpened(rows, ourHistory);
    }
    const QString work = d.work->path();
    const QString data = d.store->path();
    // The work table's columns as the store makes them (its own two included).
    QStringList create;  // the table, then its index
    {
        RawWorkStore w(work);
        Statement sql(
            w, QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = 'TMPINSP' AND sql IS NOT "
                              "NULL ORDER BY type DESC"));
        while (sql.step()) create << sql.text(0);
    }
    if (create.size() != 2) {
        state.SkipWithError("TMPINSP is not as the store makes it");
        return;
    }
    int history = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        RawStore db(data);
        RawWorkStore w(work);
        w.exec(storesql::cacheSize(true));
        w.exec(storesql::beginWrite());
        w.exec(QStringLiteral("DROP TABLE IF EXISTS \"TMPINSP\""));
        for (const QString& sql : create) w.exec(sql);
        w.exec(QStringLiteral("COMMIT"));
        w.exec(storesql::cacheSize(false));
        Statement count(
            db,
            QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM \"TARIV\" WHERE \"_DELETED\" = 0 LIMIT ?1)"));
        count.bind(1, qint64(StoreTableModel::kCountedRows) + 1).step();
        const qint64 assets = count.integer(0);
        Statement page(
            db, QStringLiteral("SELECT \"_RECNO\", ") + assetFields +
                    QStringLiteral(" FROM \"TARIV\" WHERE \"_DELETED\" = 0 ORDER BY \"_RECNO\" LIMIT 128"));
        page.step();
        const QString first = page.text(1);
        while (page.step()) benchmark::DoNotOptimize(page.text(1));
        Statement insp(
            db,
            QStringLiteral("SELECT ") + fields +
                QStringLiteral(" FROM \"TARINSP\" WHERE \"_DELETED\" = 0 AND (\"ASSET\" || \"EVENTDT\" || "
                               "\"EVENTTM\") >= ?1 AND (\"ASSET\" || \"EVENTDT\" || \"EVENTTM\") < ?2 "
                               "ORDER BY \"ASSET\" || \"EVENTDT\" || \"EVENTTM\", \"_RECNO\""));
        insp.bind(1, first).bind(2, first.left(7) + QChar(first.at(7).unicode() + 1));
        const int columns = int(fields.count(u',')) + 1;
        QString marks;
        for (int c = 0; c < columns; ++c) marks += c ? QStringLiteral(", ?") : QStringLiteral("?");
        Statement add(w, QStringLiteral("INSERT INTO \"TMPINSP\" (") + fields +
                             QStringLiteral(", \"_DELETED\") VALUES (") + marks + QStringLiteral(", 0)"));
        history = 0;
        w.exec(storesql::beginWrite());
        while (insp.step()) {
            for (int c = 0; c < columns; ++c) add.bind(c + 1, insp.text(c));
            add.step();
            add.reset();
            ++history;
        }
        w.exec(QStringLiteral("COMMIT"));
        state.SetIterationTime(seconds(start));
        if (assets != kAssets || history != ourHistory) state.SkipWithError("other rows");
    }
    {
        // The work file as the store left it: TMPINSP empty again.
        RawWorkStore w(work);
        w.exec(QStringLiteral("DELETE FROM \"TMPINSP\""));
    }
    state.counters["inspections"] = double(state.range(0));
    state.counters["history"] = history;
}

// ---- the asset register ---------------------------------------------------------------------

std::unique_ptr<AssetsForm> openAssetRegister(Database& d) {
    auto form = std::make_unique<AssetsForm>(*d.ctx, *d.work, nullptr);
    form->show();
    settle();
    return form;
}

void BM_AssetRegister_CtrlEnd(benchmark::State& state) {
    Database& d = firmData(0);
    qint64 read = 0;
    for (auto _ : state) {
        auto form = openAssetRegister(d);
        RecordGrid& grid = form->assetGrid();
        const qint64 before = grid.records().rowsFetched();
        const auto start = Clock::now();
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
    Database& d = firmData(0);
    const int ticks = int(state.range(0));
    for (auto _ : state) {
        tickAssets(d, ticks);
        auto form = openAssetRegister(d);
        const auto start = Clock::now();
        form->reject();
        state.SetIterationTime(seconds(start));
        if (ticked(d) != 0) state.SkipWithError("ticks left");
    }
    state.counters["assets"] = kAssets;
    state.counters["ticked"] = ticks;
}

// The same clearing by hand: one UPDATE in one transaction on the same file.
void BM_AssetRegister_Quit_Raw(benchmark::State& state) {
    Database& d = firmData(0);
    const int ticks = int(state.range(0));
    for (auto _ : state) {
        tickAssets(d, ticks);
        RawStore db(d.store->path());
        const auto start = Clock::now();
        db.exec(storesql::cacheSize(true));
        db.exec(storesql::beginWrite());
        db.exec(QStringLiteral("UPDATE \"TARIV\" SET \"FLAG\" = 0 WHERE \"_DELETED\" = 0 AND \"FLAG\" <> 0"));
        db.exec(QStringLiteral("COMMIT"));
        db.exec(storesql::cacheSize(false));
        state.SetIterationTime(seconds(start));
        if (ticked(d) != 0) state.SkipWithError("ticks left");
    }
    state.counters["assets"] = kAssets;
    state.counters["ticked"] = ticks;
}

void BM_AssetRegister_SwitchTicks(benchmark::State& state) {
    Database& d = firmData(0);
    tickAssets(d, 100);
    auto form = openAssetRegister(d);
    for (auto _ : state) {
        const auto start = Clock::now();
        form->switchTicks();
        settle();
        state.SetIterationTime(seconds(start));
    }
    form->reject();
    state.counters["assets"] = kAssets;
}

void BM_AssetRegister_SwitchTicks_Raw(benchmark::State& state) {
    Database& d = firmData(0);
    tickAssets(d, 100);
    RawStore db(d.store->path());
    for (auto _ : state) {
        const auto start = Clock::now();
        db.exec(storesql::cacheSize(true));
        db.exec(storesql::beginWrite());
        db.exec(QStringLiteral("UPDATE \"TARIV\" SET \"FLAG\" = 1 - \"FLAG\" WHERE \"_DELETED\" = 0"));
        db.exec(QStringLiteral("COMMIT"));
        db.exec(storesql::cacheSize(false));
        state.SetIterationTime(seconds(start));
    }
    state.counters["assets"] = kAssets;
}

#define SCREEN_BENCH(fn) BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)
#define THREE_SIZES(b) b->Arg(10000)->Arg(100000)->Arg(1000000)

THREE_SIZES(SCREEN_BENCH(BM_SurveysScreen_Open)->Iterations(5));
THREE_SIZES(SCREEN_BENCH(BM_SurveysScreen_Open_Raw)->Iterations(5));
THREE_SIZES(SCREEN_BENCH(BM_SurveysScreen_Highlight)->Iterations(10));
THREE_SIZES(SCREEN_BENCH(BM_SurveysScreen_Highlight_Raw)->Iterations(10));
THREE_SIZES(SCREEN_BENCH(BM_SurveysScreen_RowsShown)->Iterations(10));
THREE_SIZES(SCREEN_BENCH(BM_SurveysScreen_RowsShown_Raw)->Iterations(10));
THREE_SIZES(SCREEN_BENCH(BM_SurveysScreen_Close)->Iterations(5));
THREE_SIZES(SCREEN_BENCH(BM_MainMenu_AssetsAfterSurveys)->Iterations(5));
THREE_SIZES(SCREEN_BENCH(BM_MainMenu_AssetsAfterSurveys_Raw)->Iterations(5));
SCREEN_BENCH(BM_AssetRegister_CtrlEnd)->Iterations(10);
SCREEN_BENCH(BM_AssetRegister_Quit)->Iterations(10)->Arg(0)->Arg(100)->Arg(10000);
SCREEN_BENCH(BM_AssetRegister_Quit_Raw)->Iterations(10)->Arg(0)->Arg(100)->Arg(10000);
SCREEN_BENCH(BM_AssetRegister_SwitchTicks)->Iterations(10);
SCREEN_BENCH(BM_AssetRegister_SwitchTicks_Raw)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rc = tarven::bench::runBenchmarks(argc, argv);
    // The stores close while the application object is still there (their connections are Qt's).
    databases().clear();
    return rc;
}
