// Survey packages at a firm's scale, each beside a hand-written baseline doing the same work in
// the same run:
//  - a technician's workstation receives an office package with 100,000 assets and an earlier
//    survey of 10,000 / 100,000 / 1,000,000 inspections (our reader beside raw libzip, a plain
//    DBF/FPT reader and the sqlite3 C API with prepared statements in one exclusive transaction);
//    both received databases are checksummed row by row;
//  - an office with 10,000 / 100,000 / 1,000,000 inspections on file receives a technician's
//    package of as many inspections, the first 1,000 of them into free slots (the same pair);
//  - the office packages the survey whose earlier survey holds 10,000 / 100,000 / 1,000,000
//    inspections, with 100,000 assets (our writer beside raw sqlite3 reads, a plain DBF/FPT
//    writer and libzip at the same deflate level); both packages must hold byte-identical
//    members (CRC-32 of every entry).
// The raw side runs with the store's settings (journal mode, busy timeout, the reading cache and
// the larger cache of a write transaction), and both sides time the same span: from opening the
// database to the commit (to the archive written, for packaging).
// Each side runs in a child process of its own (this program started again), so that its time
// and its peak resident memory (VmHWM, which the child reports itself) are its alone. The raw child runs without the
// Qt application object; beside both the floors are reported: the Qt application with the
// database open (floor_qt), and this program started without it (floor_raw), both doing nothing.
// Run by hand (scripts/bench).

#include "bench/BenchSupport.h"
#include "bench/PeakMemory.h"
#include "database/Schema.h"
#include "platform/TableStore.h"
#include "platform/TableStoreDialect.h"
#include "shell/Globals.h"
#include "surveys/PackageReader.h"
#include "surveys/PackageWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zip.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace tarven;

namespace {

constexpr int kAssets = 100'000;
const char* gSelf = nullptr;  // this program, for the children

QString code8(int n) { return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')); }
std::string s(const QString& q) { return q.toStdString(); }

// --- raw SQLite, resolved from the library the Qt driver uses -------------------------------

// The function lists are macro tables, laid out by hand.
// clang-format off
struct Api {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument names a member
#define TARVEN_FN(name) decltype(&sqlite3_##name) name = nullptr;
    TARVEN_FN(open_v2) TARVEN_FN(close) TARVEN_FN(exec) TARVEN_FN(prepare_v2) TARVEN_FN(finalize)
    TARVEN_FN(reset) TARVEN_FN(step) TARVEN_FN(bind_text) TARVEN_FN(bind_int) TARVEN_FN(bind_blob)
    TARVEN_FN(column_count) TARVEN_FN(column_text) TARVEN_FN(column_bytes) TARVEN_FN(column_blob)
    TARVEN_FN(column_int) TARVEN_FN(column_int64) TARVEN_FN(column_type) TARVEN_FN(errmsg)
    TARVEN_FN(clear_bindings) TARVEN_FN(busy_timeout)
#undef TARVEN_FN
    static Api& get() {
        static Api a = [] {
            Api x;
            static QLibrary lib(QStringLiteral("sqlite3"), 0);
            if (!lib.load()) {
                std::fprintf(stderr, "cannot load SQLite\n");
                std::exit(1);
            }
            auto r = [&](auto& fn, const char* name) {
                fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib.resolve(name));
                if (!fn) std::exit(1);
            };
#define TARVEN_RESOLVE(name) r(x.name, "sqlite3_" #name);
            TARVEN_RESOLVE(open_v2) TARVEN_RESOLVE(close) TARVEN_RESOLVE(exec) TARVEN_RESOLVE(prepare_v2)
            TARVEN_RESOLVE(finalize) TARVEN_RESOLVE(reset) TARVEN_RESOLVE(step) TARVEN_RESOLVE(bind_text)
            TARVEN_RESOLVE(bind_int) TARVEN_RESOLVE(bind_blob) TARVEN_RESOLVE(column_count)
            TARVEN_RESOLVE(column_text) TARVEN_RESOLVE(column_bytes) TARVEN_RESOLVE(column_blob)
            TARVEN_RESOLVE(column_int) TARVEN_RESOLVE(column_int64) TARVEN_RESOLVE(column_type)
            TARVEN_RESOLVE(errmsg) TARVEN_RESOLVE(clear_bindings) TARVEN_RESOLVE(busy_timeout)
#undef TARVEN_RESOLVE
            return x;
        }();
        return a;
    }
};
// clang-format on

// A connection with the store's settings: the driver's open flags and busy timeout, the
// statements the store runs on opening (journal mode, reading cache), and the larger page cache
// of the store's write transactions from BEGIN to COMMIT.
class Db {
public:
    explicit Db(const QString& path) : a_(Api::get()) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
        if (a_.open_v2(path.toUtf8().constData(), &db_, flags, nullptr) != SQLITE_OK) die("open");
        a_.busy_timeout(db_, 10000);
        for (const QString& sql : storesql::openStatements()) run(s(sql));
    }
    ~Db() {
        for (sqlite3_stmt* st : stmts_) a_.finalize(st);
        a_.close(db_);
    }
    // A BEGIN that writes (IMMEDIATE, EXCLUSIVE) sizes the cache for writing first; COMMIT sizes
    // it back after. A plain BEGIN (the reads of packaging) keeps the reading cache, as the
    // store's reads do.
    void exec(const std::string& sql) {
        const bool writes = sql.rfind("BEGIN ", 0) == 0;
        if (writes) run(s(storesql::cacheSize(true)));
        run(sql);
        if (sql == "COMMIT" && writing_) run(s(storesql::cacheSize(false)));
        if (writes) writing_ = true;
        if (sql == "COMMIT") writing_ = false;
    }
    void run(const std::string& sql) {
        if (a_.exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) die(sql.c_str());
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (a_.prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) die(sql.c_str());
        stmts_.push_back(st);
        return st;
    }
    // Runs a prepared statement that returns no rows.
    void run(sqlite3_stmt* st) {
        if (a_.step(st) != SQLITE_DONE) die("step");
        a_.reset(st);
    }
    [[noreturn]] void die(const char* what) {
        std::fprintf(stderr, "raw SQLite: %s: %s\n", what, a_.errmsg(db_));
        std::exit(1);
    }
    const Api& api() const { return a_; }

private:
    const Api& a_;
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> stmts_;
    bool writing_ = false;
};

std::string quoted(const QString& n) { return '"' + s(n) + '"'; }

// The store's columns of a table: its fields in order.
std::vector<FieldDef> fieldsOf(const QString& table) { return tableLayout(table).fields; }

std::string fieldList(const std::vector<FieldDef>& fields) {
    std::string out;
    for (const FieldDef& f : fields) out += (out.empty() ? "" : ", ") + quoted(f.name);
    return out;
}

std::string insertSql(const QString& table) {
    const auto fields = fieldsOf(table);
    std::string marks;
    for (size_t i = 0; i < fields.size(); ++i) marks += i ? ", ?" : "?";
    return "INSERT INTO " + quoted(table) + " (" + fieldList(fields) + ") VALUES (" + marks + ")";
}

// --- values as the store holds them ----------------------------------------------------------

std::string padded(const std::string& v, int width) {
    std::string out = v.substr(0, size_t(width));
    out.resize(size_t(width), ' ');
    return out;
}

// --- filling an office database --------------------------------------------------------------

// A container with the permanent tables and their seed records, made by the store.
void makeContainer(const QString& dataFolder) {
    QDir().mkpath(dataFolder);
    TableStore store = TableStore::open(StoreLocation::dataFolder(dataFolder), TableStore::Create::IfMissing);
    for (const TableLayout& l : permanentTables()) {
        Table t = store.createTable(l);
        for (const Record& r : seedRecords(l.name)) t.append(r);
    }
}

// The office: 100,000 assets, makers, suppliers, types, technicians, event kinds, one customer,
// contract and site; survey 10 closed with `inspections` inspections, survey 20 open (the one
// packaged). `surveys` more surveys of `each` inspections for the office receive.
void fillOffice(const QString& dataFolder, int inspections, int surveys = 0, int each = 0) {
    makeContainer(dataFolder);
    Db db(dataFolder + TableStore::containerFileName());
    const Api& a = db.api();
    db.exec("BEGIN EXCLUSIVE");
    const auto text = [&](sqlite3_stmt* st, int i, const std::string& v) {
        a.bind_text(st, i, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
    };
    // Every field bound in order: character fields padded, dates as text, logicals 0, memos.
    const auto row = [&](const QString& table, sqlite3_stmt* st,
                         const std::map<QString, std::string>& values) {
        const auto fields = fieldsOf(table);
        for (size_t i = 0; i < fields.size(); ++i) {
            const FieldDef& f = fields[i];
            const auto it = values.find(f.name);
            const std::string v = it == values.end() ? std::string() : it->second;
            switch (f.type) {
            case FieldType::Character: text(st, int(i) + 1, padded(v, f.width)); break;
            case FieldType::Date: text(st, int(i) + 1, v.empty() ? std::string(8, ' ') : v); break;
            case FieldType::Logical: a.bind_int(st, int(i) + 1, v == "1"); break;
            case FieldType::Memo: text(st, int(i) + 1, v); break;
            case FieldType::Picture:
                a.bind_blob(st, int(i) + 1, v.data(), int(v.size()), SQLITE_TRANSIENT);
                break;
            }
        }
        db.run(st);
    };
    std::map<QString, sqlite3_stmt*> ins;
    for (const char* t : {"TARIV", "TARMKR", "TARSUPP", "TARTYPE", "TARTECH", "TAREVENT", "TARCUST",
                          "TARCONT", "TARLOC", "TARSURV", "TARINSP", "TARSITE"})
        ins[t] = db.prepare(insertSql(t));
    char buf[64];
    for (int i = 1; i <= kAssets; ++i) {
        std::snprintf(buf, sizeof buf, "A%07d", i);
        row("TARIV", ins["TARIV"],
            {{"CODE", buf},
             {"SERIALNO", "SN-" + std::to_string(i)},
             {"MAKER", "MK1"},
             {"ATYPE", "TRAP"},
             {"FIRSTUSE", "20230101"},
             {"COMMENTS", i % 10 == 0 ? "Checked and relabelled" : ""}});
    }
    for (int i = 1; i <= 20; ++i) {
        std::snprintf(buf, sizeof buf, "MK%d", i);
        row("TARMKR", ins["TARMKR"], {{"CODE", buf}, {"DESCRIP", "Maker"}, {"INVADDRESS", "1 Road\r\nTown"}});
        row("TARSUPP", ins["TARSUPP"], {{"CODE", buf}, {"DESCRIP", "Supplier"}});
        row("TARTYPE", ins["TARTYPE"], {{"CODE", buf}, {"DESCRIP", "Type"}});
        row("TARTECH", ins["TARTECH"], {{"CODE", s(code8(i))}, {"FULLNAME", "Technician"}});
        row("TAREVENT", ins["TAREVENT"],
            {{"CODE", "EV" + s(code8(i)).substr(2)},
             {"ITEMNO", s(code8(i))},
             {"DESCRIP", "Event kind"},
             {"MISSING", i == 2 ? "1" : "0"}});
        row("TARSITE", ins["TARSITE"], {{"CODE", buf}, {"DESCRIP", "Situation"}});
    }
    row("TARCUST", ins["TARCUST"],
        {{"CODE", s(code8(1))}, {"DESCRIP", "Acme Foods"}, {"ADDRESS", "1 Acme Way"}});
    row("TARCONT", ins["TARCONT"], {{"CODE", s(code8(1))}, {"CUSTOMER", s(code8(1))}, {"CONTRACT", "C-1"}});
    row("TARLOC", ins["TARLOC"], {{"CODE", s(code8(1))}, {"CONTRACT", s(code8(1))}, {"DESCRIP", "Main"}});
    row("TARSURV", ins["TARSURV"],
        {{"CODE", s(code8(10))},
         {"STARTDT", "20240101"},
         {"STARTTM", "09:00:00"},
         {"CONTRACT", s(code8(1))},
         {"LOCATION", s(code8(1))},
         {"STATUS", "D"},
         {"SCANDATA", std::string(20000, 'S')}});
    row("TARSURV", ins["TARSURV"],
        {{"CODE", s(code8(20))},
         {"STARTDT", "20240601"},
         {"STARTTM", "09:00:00"},
         {"CONTRACT", s(code8(1))},
         {"LOCATION", s(code8(1))}});
    const auto inspection = [&](const std::string& survey, int i) {
        std::snprintf(buf, sizeof buf, "A%07d", 1 + i % kAssets);
        char tm[16];
        std::snprintf(tm, sizeof tm, "%02d:%02d:%02d", (i / 3600) % 24, (i / 60) % 60, i % 60);
        row("TARINSP", ins["TARINSP"],
            {{"SURVEY", survey},
             {"ETYPE", i % 50 == 0 ? "EV000001" : ""},
             {"ASSET", buf},
             {"EVENTDT", i < 86400 ? "20240102" : "20240103"},
             {"EVENTTM", tm},
             {"COMMENTS", i % 20 == 0 ? "Bait taken" : ""}});
    };
    for (int i = 0; i < inspections; ++i) inspection(s(code8(10)), i);
    for (int k = 0; k < surveys; ++k) {
        const std::string code = s(code8(1000 + k));
        row("TARSURV", ins["TARSURV"],
            {{"CODE", code},
             {"STARTDT", "20240101"},
             {"STARTTM", "08:00:00"},
             {"CONTRACT", s(code8(1))},
             {"LOCATION", s(code8(1))},
             {"STATUS", "D"}});
        for (int i = 0; i < each; ++i) inspection(code, i);
    }
    db.exec("COMMIT");
}

// --- children --------------------------------------------------------------------------------

struct ChildResult {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
    std::string output;
};

// Starts this program again with `args` and waits for it: its output is the seconds its work
// took and then its peak resident memory in KiB.
ChildResult runChild(const std::vector<std::string>& args) {
    ChildResult r;
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        close(pipeFd[0]);
        std::vector<char*> argv{const_cast<char*>(gSelf), const_cast<char*>("--child")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(gSelf, argv.data());
        _exit(127);
    }
    close(pipeFd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) r.output.append(buf, size_t(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long peakKiB = -1;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(r.output.c_str(), "%lf %ld", &r.seconds, &peakKiB) == 2 && peakKiB > 0;
    r.peakMiB = double(peakKiB) / 1024.0;
    return r;
}

// --- the receive, ours -----------------------------------------------------------------------

Globals globalsAt(const QString& dir, bool office) {
    Globals g;
    g.hqMode = office;
    g.dataLocation = dir + "data/";
    g.tempDir = dir + "temp/";
    g.newSurveyDir = dir + "in/";
    g.sendSurveyDir = dir + "out/";
    return g;
}

int childReceiveOurs(const QString& dir, const QString& file, bool office) {
    const Globals g = globalsAt(dir, office);
    QElapsedTimer t;  // from the open to the commit, as the raw side
    t.start();
    TableStore store = TableStore::open(g.database());
    PackageReader r(store, g, office ? PackageKind::Technician : PackageKind::Office);
    // The receive as the user takes it: the package listed for the choice, then read and merged.
    if (r.listPackage(file).what != PackageReader::Listing::What::Candidate) {
        std::fprintf(stderr, "the package was not listed\n");
        return 1;
    }
    const PackageResult<LoadedPackage> loaded = r.load(file);
    if (loaded) (void)r.earlierReceive(loaded.value());  // the second-package question
    const PackageResult<QString> merged =
        loaded ? r.merge(loaded.value()) : PackageResult<QString>(loaded.problem());
    if (!merged) {
        std::fprintf(stderr, "receive failed: %s\n", qPrintable(merged.problem().text));
        return 1;
    }
    std::printf("%.4f\n", double(t.nsecsElapsed()) / 1e9);
    return 0;
}

// --- the receive, hand-written ---------------------------------------------------------------

// Windows-1252 bytes 0x80 to 0x9F.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                            0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

void appendUtf8(std::string& out, const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if (b < 0x80) {
            out += char(b);
            continue;
        }
        const char32_t c = b < 0xA0 ? kHigh[b - 0x80] : b;
        if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
}

quint32 le(const unsigned char* p, int n) {
    quint32 v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
quint32 be(const unsigned char* p, int n) {
    quint32 v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// A plain reader of the package tables this program writes.
struct RawDbf {
    struct Field {
        char type;
        int width;
    };
    FILE* dbf = nullptr;
    FILE* fpt = nullptr;
    std::vector<Field> fields;
    quint32 count = 0, read = 0;
    int recordLength = 0;
    quint32 blockSize = 64;
    std::vector<unsigned char> rec;
    std::string memo;

    explicit RawDbf(const std::string& base) {
        dbf = std::fopen((base + ".DBF").c_str(), "rb");
        if (!dbf) std::exit(2);
        std::setvbuf(dbf, nullptr, _IOFBF, 256 * 1024);
        unsigned char h[32];
        if (std::fread(h, 1, 32, dbf) != 32) std::exit(2);
        count = le(h + 4, 4);
        const int headerLength = int(le(h + 8, 2));
        recordLength = int(le(h + 10, 2));
        std::vector<unsigned char> d(size_t(headerLength - 32));
        if (std::fread(d.data(), 1, d.size(), dbf) != d.size()) std::exit(2);
        for (size_t at = 0; d[at] != 0x0D; at += 32) fields.push_back({char(d[at + 11]), d[at + 16]});
        for (const Field& f : fields)
            if (f.type == 'M' || f.type == 'P') {
                fpt = std::fopen((base + ".FPT").c_str(), "rb");
                unsigned char fh[8];
                if (!fpt || std::fread(fh, 1, 8, fpt) != 8) std::exit(2);
                blockSize = be(fh + 6, 2);
                break;
            }
        rec.resize(size_t(recordLength));
    }
    ~RawDbf() {
        if (dbf) std::fclose(dbf);
        if (fpt) std::fclose(fpt);
    }
    // Reads the next live record.
    bool next() {
        while (read < count) {
            ++read;
            if (std::fread(rec.data(), 1, rec.size(), dbf) != rec.size()) std::exit(2);
            if (rec[0] != '*') return true;
        }
        return false;
    }
    // Its first field (the code of most tables).
    std::string code() const { return std::string(reinterpret_cast<const char*>(rec.data()) + 1, 8); }
    // Binds its values to `st` from parameter 1, in the store's form.
    void bind(const Api& a, sqlite3_stmt* st) {
        const char* p = reinterpret_cast<const char*>(rec.data()) + 1;
        std::string v;
        for (size_t i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            const int param = int(i) + 1;
            switch (f.type) {
            case 'C':
                v.clear();
                appendUtf8(v, p, size_t(f.width));
                a.bind_text(st, param, v.data(), int(v.size()), SQLITE_TRANSIENT);
                break;
            case 'D': a.bind_text(st, param, p, 8, SQLITE_TRANSIENT); break;
            case 'L': a.bind_int(st, param, *p == 'T'); break;
            default: {
                quint32 block = 0;
                for (int k = 0; k < f.width; ++k)
                    if (p[k] >= '0' && p[k] <= '9') block = block * 10 + quint32(p[k] - '0');
                memo.clear();
                if (block) {
                    unsigned char mh[8];
                    std::fseek(fpt, long(block) * long(blockSize), SEEK_SET);
                    if (std::fread(mh, 1, 8, fpt) != 8) std::exit(2);
                    std::string raw(be(mh + 4, 4), '\0');
                    if (std::fread(raw.data(), 1, raw.size(), fpt) != raw.size()) std::exit(2);
                    if (f.type == 'P') memo = std::move(raw);
                    else appendUtf8(memo, raw.data(), raw.size());
                }
                if (f.type == 'P') a.bind_blob(st, param, memo.data(), int(memo.size()), SQLITE_TRANSIENT);
                else a.bind_text(st, param, memo.data(), int(memo.size()), SQLITE_TRANSIENT);
            }
            }
            p += f.width;
        }
    }
};

void rawExtract(const std::string& zipPath, const std::string& folder) {
    int err = 0;
    zip_t* z = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
    if (!z) std::exit(3);
    std::vector<char> buf(256 * 1024);
    for (zip_int64_t i = 0, n = zip_get_num_entries(z, 0); i < n; ++i) {
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        FILE* out = std::fopen((folder + zip_get_name(z, zip_uint64_t(i), 0)).c_str(), "wb");
        zip_int64_t got;
        while ((got = zip_fread(f, buf.data(), buf.size())) > 0) std::fwrite(buf.data(), 1, size_t(got), out);
        std::fclose(out);
        zip_fclose(f);
    }
    zip_discard(z);
}

void keepReceived(Db& db, const std::string& base, const std::string& code);

int childReceiveRaw(const QString& dir, const QString& file, bool office) {
    QElapsedTimer t;
    t.start();
    const std::string temp = s(dir) + "temp/";
    rawExtract(s(dir) + "in/" + s(file), temp);
    Db db(dir + "data/" + TableStore::containerFileName());
    const Api& a = db.api();
    db.exec("BEGIN EXCLUSIVE");
    const std::string blank8(8, ' ');
    const auto bindText = [&](sqlite3_stmt* st, int i, const std::string& v) {
        a.bind_text(st, i, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
    };
    // Prepared once per table: append, overwrite by record number, find the live record of a code.
    struct Statements {
        sqlite3_stmt* insert;
        sqlite3_stmt* update;
        sqlite3_stmt* find;
    };
    std::map<QString, Statements> stmts;
    const auto statements = [&](const QString& table, const QString& key) -> Statements& {
        auto it = stmts.find(table);
        if (it != stmts.end()) return it->second;
        const auto fields = fieldsOf(table);
        std::string sets;
        for (size_t i = 0; i < fields.size(); ++i)
            sets += (i ? ", " : "") + quoted(fields[i].name) + " = ?" + std::to_string(i + 1);
        Statements st{
            db.prepare(insertSql(table)),
            db.prepare("UPDATE " + quoted(table) + " SET " + sets +
                       ", \"_DELETED\" = 0 WHERE \"_RECNO\" = ?" + std::to_string(fields.size() + 1)),
            key.isEmpty() ? nullptr
                          : db.prepare("SELECT \"_RECNO\" FROM " + quoted(table) + " WHERE " + quoted(key) +
                                       " = ? AND \"_DELETED\" = 0 ORDER BY \"_RECNO\" LIMIT 1")};
        return stmts.emplace(table, st).first->second;
    };
    const auto found = [&](sqlite3_stmt* find, const std::string& code) -> sqlite3_int64 {
        bindText(find, 1, code);
        const sqlite3_int64 r = a.step(find) == SQLITE_ROW ? a.column_int64(find, 0) : 0;
        a.reset(find);
        return r;
    };
    // The record read replaces the live record of its code, or is appended.
    const auto upsert = [&](RawDbf& in, const QString& table) {
        Statements& st = statements(table, "CODE");
        if (const sqlite3_int64 n = found(st.find, in.code())) {
            in.bind(a, st.update);
            a.bind_int(st.update, int(fieldsOf(table).size()) + 1, int(n));
            db.run(st.update);
        } else {
            in.bind(a, st.insert);
            db.run(st.insert);
        }
    };

    // Surveys: purge the old inspections into free slots, then the package's record wins.
    std::string received;
    {
        RawDbf in(temp + "EXPTSURV");
        sqlite3_stmt* blankOut =
            db.prepare("UPDATE \"TARINSP\" SET \"SURVEY\" = ?1 WHERE \"SURVEY\" = ?2 AND \"_DELETED\" = 0");
        sqlite3_stmt* free =
            db.prepare("UPDATE \"TARINSP\" SET \"_DELETED\" = 1 WHERE \"SURVEY\" = ?1 AND \"_DELETED\" = 0");
        while (in.next()) {
            bindText(blankOut, 1, blank8);
            bindText(blankOut, 2, in.code());
            db.run(blankOut);
            bindText(free, 1, blank8);
            db.run(free);
            upsert(in, "TARSURV");
            received = in.code();
        }
    }
    if (!office) {
        // Contract, customer and site: the first record replaces the one of its code.
        for (const auto& [member, table] : std::vector<std::pair<std::string, QString>>{
                 {"EXPTCONT", "TARCONT"}, {"EXPTCUST", "TARCUST"}, {"EXPTLOC", "TARLOC"}}) {
            RawDbf in(temp + member);
            if (in.next()) upsert(in, table);
        }
        // Event kinds: every live kind becomes a free slot, then the office's take them.
        db.exec("UPDATE \"TAREVENT\" SET \"CODE\" = '        ', \"_DELETED\" = 1 WHERE \"_DELETED\" = 0");
        RawDbf in(temp + "EXPTEVENT");
        Statements& st = statements("TAREVENT", "CODE");
        sqlite3_stmt* slot = db.prepare(
            "SELECT \"_RECNO\" FROM \"TAREVENT\" WHERE \"CODE\" = '        ' AND "
            "\"_DELETED\" = 1 ORDER BY \"_RECNO\" LIMIT 1");
        while (in.next()) {
            sqlite3_int64 n = found(st.find, in.code());
            if (!n && a.step(slot) == SQLITE_ROW) n = a.column_int64(slot, 0);
            a.reset(slot);
            if (n) {
                in.bind(a, st.update);
                a.bind_int(st.update, int(fieldsOf("TAREVENT").size()) + 1, int(n));
                db.run(st.update);
            } else {
                in.bind(a, st.insert);
                db.run(st.insert);
            }
        }
    }
    // Inspections: free slots first (looked up until there is none), then appended.
    {
        RawDbf in(temp + "EXPTINSP");
        Statements& st = statements("TARINSP", {});
        sqlite3_stmt* slot = db.prepare(
            "SELECT \"_RECNO\" FROM \"TARINSP\" WHERE \"SURVEY\" || \"EVENTDT\" || \"EVENTTM\" >= '        ' "
            "AND "
            "\"SURVEY\" || \"EVENTDT\" || \"EVENTTM\" < '        ~' AND \"_DELETED\" = 1 ORDER BY "
            "\"SURVEY\" || \"EVENTDT\" || \"EVENTTM\", \"_RECNO\" LIMIT 1");
        bool slotsLeft = true;
        const int recnoParam = int(fieldsOf("TARINSP").size()) + 1;
        while (true) {
            sqlite3_int64 n = 0;
            if (slotsLeft) {
                if (a.step(slot) == SQLITE_ROW) n = a.column_int64(slot, 0);
                a.reset(slot);
                slotsLeft = n != 0;
            }
            if (!in.next()) break;
            if (n) {
                in.bind(a, st.update);
                a.bind_int(st.update, recnoParam, int(n));
                db.run(st.update);
            } else {
                in.bind(a, st.insert);
                db.run(st.insert);
            }
        }
    }
    if (!office) {
        for (const auto& [member, table] :
             std::vector<std::pair<std::string, QString>>{{"EXPTIV", "TARIV"},
                                                          {"EXPTMKR", "TARMKR"},
                                                          {"EXPTSUPP", "TARSUPP"},
                                                          {"EXPTPJ", "TARPJ"},
                                                          {"EXPTTECH", "TARTECH"},
                                                          {"EXPTTYPE", "TARTYPE"}}) {
            db.exec("DELETE FROM " + quoted(table));
            RawDbf in(temp + member);
            Statements& st = statements(table, {});
            while (in.next()) {
                in.bind(a, st.insert);
                db.run(st.insert);
            }
        }
    }
    db.exec("COMMIT");
    if (office) keepReceived(db, temp + "KEPT", received);
    std::printf("%.4f\n", double(t.nsecsElapsed()) / 1e9);
    return 0;
}

// A checksum of every live record of the received tables, in record order (FNV-1a).
quint64 checksum(const QString& container, const std::vector<QString>& tables) {
    Db db(container);
    const Api& a = db.api();
    quint64 h = 1469598103934665603ull;
    const auto mix = [&](const void* p, int n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (int i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    for (const QString& t : tables) {
        sqlite3_stmt* st = db.prepare("SELECT " + fieldList(fieldsOf(t)) + " FROM " + quoted(t) +
                                      " WHERE \"_DELETED\" = 0 ORDER BY \"_RECNO\"");
        while (a.step(st) == SQLITE_ROW) {
            for (int c = 0; c < a.column_count(st); ++c) {
                const void* v = a.column_blob(st, c);
                const int n = a.column_bytes(st, c);
                mix(v, n);
                mix("|", 1);
            }
            mix("\n", 1);
        }
    }
    return h;
}

// --- packaging -------------------------------------------------------------------------------

int childPackageOurs(const QString& dir) {
    const Globals g = globalsAt(dir, true);
    QElapsedTimer t;  // from the open to the archive written, as the raw side
    t.start();
    TableStore store = TableStore::open(g.database());
    const std::optional<Row> survey = store.table("TARSURV").seek("TARSURV1", code8(20));
    PackageWriter w(store, g.tempDir);
    if (!survey || !w.writeTables(PackageKind::Office, *survey) ||
        !w.writeArchive(PackageKind::Office, g.sendSurveyDir + "OFFICE00000020.ZIP")) {
        std::fprintf(stderr, "packaging failed: %s\n", qPrintable(w.error()));
        return 1;
    }
    std::printf("%.4f\n", double(t.nsecsElapsed()) / 1e9);
    return 0;
}

// A plain writer of package tables in this program's layout.
struct RawWriter {
    FILE* dbf = nullptr;
    FILE* fpt = nullptr;
    std::vector<FieldDef> fields;
    quint32 count = 0, nextBlock = 8;
    std::string rec;

    static void putLe(char* p, quint32 v, int n) {
        for (int i = 0; i < n; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
    }
    static void putBe(char* p, quint32 v, int n) {
        for (int i = 0; i < n; ++i) p[i] = char((v >> (8 * (n - 1 - i))) & 0xFF);
    }
    static int width(const FieldDef& f) {
        return f.type == FieldType::Character ? f.width
               : f.type == FieldType::Date    ? 8
               : f.type == FieldType::Logical ? 1
                                              : 10;
    }
    RawWriter(const std::string& base, std::vector<FieldDef> fs) : fields(std::move(fs)) {
        bool memo = false;
        int length = 1;
        for (const FieldDef& f : fields) {
            memo = memo || f.type == FieldType::Memo || f.type == FieldType::Picture;
            length += width(f);
        }
        dbf = std::fopen((base + ".DBF").c_str(), "wb");
        std::setvbuf(dbf, nullptr, _IOFBF, 256 * 1024);
        const int headerLength = 32 + 32 * int(fields.size()) + 1;
        std::string h(size_t(headerLength), '\0');
        const QDate today = QDate::currentDate();
        h[0] = char(memo ? 0xF5 : 0x03);
        h[1] = char(today.year() - 1900);
        h[2] = char(today.month());
        h[3] = char(today.day());
        putLe(&h[8], quint32(headerLength), 2);
        putLe(&h[10], quint32(length), 2);
        h[29] = 0x03;
        quint32 displacement = 1;
        for (size_t i = 0; i < fields.size(); ++i) {
            char* d = &h[32 + 32 * i];
            const std::string name = s(fields[i].name.toUpper());
            // A field name of a DBF header is padded with zeros, not terminated.
            // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
            std::memcpy(d, name.data(), name.size());
            d[11] = "CDLMP"[int(fields[i].type)];
            putLe(d + 12, displacement, 4);
            d[16] = char(width(fields[i]));
            displacement += quint32(width(fields[i]));
        }
        h[size_t(headerLength) - 1] = 0x0D;
        std::fwrite(h.data(), 1, h.size(), dbf);
        if (memo) {
            fpt = std::fopen((base + ".FPT").c_str(), "wb");
            std::setvbuf(fpt, nullptr, _IOFBF, 256 * 1024);
            const std::string head(512, '\0');
            std::fwrite(head.data(), 1, head.size(), fpt);
        }
        rec.resize(size_t(length));
    }
    // UTF-8 text of this bench's data (ASCII) as the code page's bytes.
    void add(const Api& a, sqlite3_stmt* st) {
        std::fill(rec.begin(), rec.end(), ' ');
        char* p = rec.data() + 1;
        for (size_t i = 0; i < fields.size(); ++i) {
            const FieldDef& f = fields[i];
            const char* v = reinterpret_cast<const char*>(a.column_blob(st, int(i)));
            const int n = a.column_bytes(st, int(i));
            switch (f.type) {
            case FieldType::Character: std::memcpy(p, v, size_t(std::min(n, f.width))); break;
            case FieldType::Date: std::memcpy(p, v, size_t(std::min(n, 8))); break;
            case FieldType::Logical: *p = a.column_int(st, int(i)) ? 'T' : 'F'; break;
            default:
                if (n > 0) {
                    const quint32 blocks = (8 + quint32(n) + 63) / 64;
                    std::string block(size_t(blocks) * 64, '\0');
                    putBe(&block[0], f.type == FieldType::Picture ? 0 : 1, 4);
                    putBe(&block[4], quint32(n), 4);
                    std::memcpy(&block[8], v, size_t(n));
                    std::fwrite(block.data(), 1, block.size(), fpt);
                    const std::string number = std::to_string(nextBlock);
                    // A memo field holds its block number right-aligned in 10 characters.
                    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
                    std::memcpy(p + 10 - number.size(), number.data(), number.size());
                    nextBlock += blocks;
                }
            }
            p += width(f);
        }
        std::fwrite(rec.data(), 1, rec.size(), dbf);
        ++count;
    }
    ~RawWriter() {
        std::fputc(0x1A, dbf);
        char c[4];
        putLe(c, count, 4);
        std::fseek(dbf, 4, SEEK_SET);
        std::fwrite(c, 1, 4, dbf);
        std::fclose(dbf);
        if (fpt) {
            char head[8] = {};
            putBe(head, nextBlock, 4);
            putBe(head + 6, 64, 2);
            std::fseek(fpt, 0, SEEK_SET);
            std::fwrite(head, 1, 8, fpt);
            std::fclose(fpt);
        }
    }
};

// After an office's receive, as the office does: the survey's inspections as they now stand,
// written as a package table (its record of what it received), in the survey tag's order.
void keepReceived(Db& db, const std::string& base, const std::string& code) {
    const Api& a = db.api();
    const std::string key = "\"SURVEY\" || \"EVENTDT\" || \"EVENTTM\"";
    RawWriter w(base, fieldsOf("TARINSP"));
    sqlite3_stmt* st =
        db.prepare("SELECT " + fieldList(fieldsOf("TARINSP")) + " FROM \"TARINSP\" WHERE " + key +
                   " >= ?1 AND " + key + " < ?2 AND \"_DELETED\" = 0 ORDER BY " + key + ", \"_RECNO\"");
    const std::string hi = code + "\xef\xbf\xbf";
    a.bind_text(st, 1, code.c_str(), int(code.size()), SQLITE_STATIC);
    a.bind_text(st, 2, hi.c_str(), int(hi.size()), SQLITE_STATIC);
    while (a.step(st) == SQLITE_ROW) w.add(a, st);
    a.reset(st);
    if (FILE* f = std::fopen((base + ".TXT").c_str(), "wb")) {
        const std::string when = s(QDateTime::currentDateTime().toString(Qt::ISODate));
        std::fwrite(when.data(), 1, when.size(), f);
        std::fclose(f);
    }
}

int childPackageRaw(const QString& dir) {
    QElapsedTimer t;
    t.start();
    const std::string temp = s(dir) + "temp/";
    Db db(dir + "data/" + TableStore::containerFileName());
    const Api& a = db.api();
    db.exec("BEGIN");
    // The survey, the nearest earlier one at its site, their contract, site and customer.
    const std::string c20 = s(code8(20));
    std::string site, contract, earlier, earlierContract;
    {
        sqlite3_stmt* st = db.prepare(
            "SELECT \"LOCATION\", \"CONTRACT\" FROM \"TARSURV\" WHERE \"CODE\" = ?1 AND \"_DELETED\" = 0");
        a.bind_text(st, 1, c20.c_str(), 8, SQLITE_STATIC);
        if (a.step(st) == SQLITE_ROW) {
            site = reinterpret_cast<const char*>(a.column_text(st, 0));
            contract = reinterpret_cast<const char*>(a.column_text(st, 1));
        }
        sqlite3_stmt* e = db.prepare(
            "SELECT \"CODE\", \"CONTRACT\" FROM \"TARSURV\" WHERE \"CODE\" < ?1 AND \"LOCATION\" = ?2 "
            "AND \"_DELETED\" = 0 ORDER BY \"CODE\" DESC LIMIT 1");
        a.bind_text(e, 1, c20.c_str(), 8, SQLITE_STATIC);
        a.bind_text(e, 2, site.c_str(), int(site.size()), SQLITE_STATIC);
        if (a.step(e) == SQLITE_ROW) {
            earlier = reinterpret_cast<const char*>(a.column_text(e, 0));
            earlierContract = reinterpret_cast<const char*>(a.column_text(e, 1));
        }
    }
    std::string customer;
    {
        sqlite3_stmt* st =
            db.prepare("SELECT \"CUSTOMER\" FROM \"TARCONT\" WHERE \"CODE\" = ?1 AND \"_DELETED\" = 0");
        a.bind_text(st, 1, contract.c_str(), int(contract.size()), SQLITE_STATIC);
        if (a.step(st) == SQLITE_ROW) customer = reinterpret_cast<const char*>(a.column_text(st, 0));
    }
    std::vector<std::string> surveys;
    if (!earlier.empty()) surveys.push_back(earlier);
    surveys.push_back(c20);
    const auto keyed = [&](const std::string& member, const QString& table, const QString& keyExpr,
                           const std::vector<std::string>& codes) {
        RawWriter w(temp + member, fieldsOf(table));
        sqlite3_stmt* st = db.prepare("SELECT " + fieldList(fieldsOf(table)) + " FROM " + quoted(table) +
                                      " WHERE " + s(keyExpr) + " >= ?1 AND " + s(keyExpr) +
                                      " < ?2 AND \"_DELETED\" = 0 ORDER BY " + s(keyExpr) + ", \"_RECNO\"");
        for (const std::string& code : codes) {
            const std::string hi = code + "\xef\xbf\xbf";
            a.bind_text(st, 1, code.c_str(), int(code.size()), SQLITE_STATIC);
            a.bind_text(st, 2, hi.c_str(), int(hi.size()), SQLITE_STATIC);
            while (a.step(st) == SQLITE_ROW) w.add(a, st);
            a.reset(st);
        }
    };
    const auto whole = [&](const std::string& member, const QString& table) {
        RawWriter w(temp + member, fieldsOf(table));
        sqlite3_stmt* st = db.prepare("SELECT " + fieldList(fieldsOf(table)) + " FROM " + quoted(table) +
                                      " WHERE \"_DELETED\" = 0 ORDER BY \"_RECNO\"");
        while (a.step(st) == SQLITE_ROW) w.add(a, st);
    };
    keyed("EXPTSURV", "TARSURV", "\"CODE\"", surveys);
    keyed("EXPTINSP", "TARINSP", "\"SURVEY\" || \"EVENTDT\" || \"EVENTTM\"", surveys);
    keyed("EXPTCONT", "TARCONT", "\"CODE\"", {contract});
    keyed("EXPTLOC", "TARLOC", "\"CODE\"", {site});
    keyed("EXPTCUST", "TARCUST", "\"CODE\"", {customer});
    for (const auto& [m, table] : std::vector<std::pair<std::string, QString>>{{"EXPTPJ", "TARPJ"},
                                                                               {"EXPTIV", "TARIV"},
                                                                               {"EXPTSITE", "TARSITE"},
                                                                               {"EXPTEVENT", "TAREVENT"},
                                                                               {"EXPTMKR", "TARMKR"},
                                                                               {"EXPTSUPP", "TARSUPP"},
                                                                               {"EXPTTYPE", "TARTYPE"},
                                                                               {"EXPTTECH", "TARTECH"}})
        whole(m, table);
    db.exec("COMMIT");

    int err = 0;
    zip_t* z = zip_open((s(dir) + "out/OFFICE00000020.ZIP").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const QString& entry : packageEntries(PackageKind::Office)) {
        zip_source_t* src = zip_source_file(z, (temp + s(entry)).c_str(), 0, -1);
        const zip_int64_t i = zip_file_add(z, s(entry).c_str(), src, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 6);
    }
    if (zip_close(z) != 0) return 1;
    std::printf("%.4f\n", double(t.nsecsElapsed()) / 1e9);
    return 0;
}

// Every entry of a zip: name and CRC-32 of its content.
std::map<std::string, quint32> entryCrcs(const QString& path) {
    std::map<std::string, quint32> out;
    int err = 0;
    zip_t* z = zip_open(s(path).c_str(), ZIP_RDONLY, &err);
    if (!z) return out;
    for (zip_int64_t i = 0, n = zip_get_num_entries(z, 0); i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        out[st.name] = st.crc;
    }
    zip_discard(z);
    return out;
}

// --- scenarios -------------------------------------------------------------------------------

// The bench's folders: a temporary folder, or TARVEN_BENCH_DIR when set (kept, so that the
// databases are made once and the children can be profiled by hand).
QString top() {
    static QTemporaryDir dir(QDir::tempPath() + "/tarven-pkgbench-XXXXXX");
    static const QString kept = qEnvironmentVariable("TARVEN_BENCH_DIR");
    if (!kept.isEmpty()) {
        QDir().mkpath(kept);
        return QDir(kept).absolutePath() + "/";
    }
    return dir.path() + "/";
}

// The office of `inspections` earlier inspections and its package, made once per size.
QString officeFor(int inspections) {
    const QString dir = top() + QStringLiteral("office%1/").arg(inspections);
    if (QFileInfo::exists(dir + "out/OFFICE00000020.ZIP")) return dir;
    for (const char* d : {"temp", "in", "out"}) QDir().mkpath(dir + d);
    fillOffice(dir + "data/", inspections);
    const ChildResult r = runChild({"package", "ours", s(dir)});
    if (!r.ok) std::fprintf(stderr, "office package failed\n");
    return dir;
}

// A technician's workstation with an empty database and the package in its import folder.
QString freshTechnician(const QString& name, const QString& package) {
    const QString dir = top() + name + "/";
    QDir(dir).removeRecursively();
    for (const char* d : {"temp", "in", "out"}) QDir().mkpath(dir + d);
    const QString tmpl = top() + "techtemplate/";
    if (!QFileInfo::exists(tmpl + TableStore::containerFileName())) makeContainer(tmpl);
    QDir().mkpath(dir + "data");
    QFile::copy(tmpl + TableStore::containerFileName(), dir + "data/" + TableStore::containerFileName());
    QFile::copy(package, dir + "in/" + QFileInfo(package).fileName());
    return dir;
}

const std::vector<QString> kReceived = {"TARSURV", "TARINSP", "TARCONT", "TARCUST", "TARLOC",  "TAREVENT",
                                        "TARIV",   "TARMKR",  "TARSUPP", "TARPJ",   "TARTECH", "TARTYPE"};

// Peak memory of the two process floors (childFloor), measured once per database folder.
std::pair<double, double> floors(const QString& dir) {
    static std::map<QString, std::pair<double, double>> seen;
    auto it = seen.find(dir);
    if (it == seen.end()) {
        const ChildResult qt = runChild({"floor", "ours", s(dir)});
        const ChildResult bare = runChild({"floor", "raw", s(dir)});
        it = seen.emplace(dir, std::pair{qt.peakMiB, bare.peakMiB}).first;
    }
    return it->second;
}

void report(benchmark::State& state, const ChildResult& ours, const ChildResult& base, const QString& dir) {
    const auto [qtFloor, bareFloor] = floors(dir);
    state.counters["floor_qt_MiB"] = qtFloor;
    state.counters["floor_raw_MiB"] = bareFloor;
    state.counters["ours_s"] = ours.seconds;
    state.counters["base_s"] = base.seconds;
    state.counters["time_x"] = base.seconds > 0 ? ours.seconds / base.seconds : 0;
    state.counters["ours_MiB"] = ours.peakMiB;
    state.counters["base_MiB"] = base.peakMiB;
    state.counters["mem_x"] = base.peakMiB > 0 ? ours.peakMiB / base.peakMiB : 0;
}

// Runs the receive `task` on both sides, each in a folder of its own, and checks that both
// received databases hold the same rows.
void receiveBoth(benchmark::State& state, const std::string& task, const QString& oursDir,
                 const QString& baseDir) {
    const ChildResult ours = runChild({task, "ours", s(oursDir)});
    const ChildResult base = runChild({task, "raw", s(baseDir)});
    if (!ours.ok || !base.ok) {
        state.SkipWithError("a receive failed");
        return;
    }
    const quint64 a = checksum(oursDir + "data/" + TableStore::containerFileName(), kReceived);
    const quint64 b = checksum(baseDir + "data/" + TableStore::containerFileName(), kReceived);
    if (a != b) {
        state.SkipWithError("the two receives hold different rows");
        return;
    }
    state.SetIterationTime(ours.seconds);
    report(state, ours, base, oursDir);
    state.counters["same_rows"] = 1;
}

void BM_TechnicianReceive(benchmark::State& state) {
    const int inspections = int(state.range(0));
    const QString office = officeFor(inspections);
    const QString package = office + "out/OFFICE00000020.ZIP";
    for (auto _ : state)
        receiveBoth(state, "receive-tech", freshTechnician("tech-ours", package),
                    freshTechnician("tech-base", package));
}

// The office with `inspections` inspections on file (closed surveys of 1,000 each, the first
// of them survey 1000) and a technician's package of survey 1000 carrying `inspections`
// inspections of its own, made once per size: the office's 1,000 earlier inspections of that
// survey become free slots, which the first received ones take; the rest are appended.
QString officeReceiving(int inspections) {
    const QString office = top() + QStringLiteral("office-receiving%1/").arg(inspections);
    if (QFileInfo::exists(office + "REMOTE00001000.ZIP")) return office;
    for (const char* d : {"temp", "in", "out"}) QDir().mkpath(office + d);
    fillOffice(office + "data/", 0, inspections / 1000, 1000);
    // The technician's package, as the technician's workstation writes it.
    const QString tech = top() + QStringLiteral("tech-writer%1/").arg(inspections);
    QDir(tech).removeRecursively();
    for (const char* d : {"temp", "in", "out"}) QDir().mkpath(tech + d);
    fillOffice(tech + "data/", 0, 1, inspections);
    {
        TableStore store = TableStore::open(StoreLocation::dataFolder(tech + "data/"));
        PackageWriter w(store, tech + "temp/");
        const std::optional<Row> survey = store.table("TARSURV").seek("TARSURV1", code8(1000));
        if (!survey || !w.writeTables(PackageKind::Technician, *survey) ||
            !w.writeArchive(PackageKind::Technician, office + "REMOTE00001000.ZIP"))
            std::fprintf(stderr, "technician's package failed\n");
    }
    QDir(tech).removeRecursively();
    return office;
}

// An office's data folder copied afresh for one receive, with the package in its import folder.
QString freshOffice(const QString& name, const QString& office) {
    const QString dir = top() + name + "/";
    QDir(dir).removeRecursively();
    for (const char* d : {"temp", "in", "out", "data"}) QDir().mkpath(dir + d);
    QFile::copy(office + "data/" + TableStore::containerFileName(),
                dir + "data/" + TableStore::containerFileName());
    QFile::copy(office + "REMOTE00001000.ZIP", dir + "in/REMOTE00001000.ZIP");
    return dir;
}

void BM_OfficeReceive(benchmark::State& state) {
    const QString office = officeReceiving(int(state.range(0)));
    for (auto _ : state)
        receiveBoth(state, "receive-office", freshOffice("office-ours", office),
                    freshOffice("office-base", office));
}

void BM_PackageOffice(benchmark::State& state) {
    const int inspections = int(state.range(0));
    const QString office = officeFor(inspections);
    for (auto _ : state) {
        const ChildResult ours = runChild({"package", "ours", s(office)});
        const QString oursZip = office + "ours.ZIP";
        QFile::remove(oursZip);
        QFile::rename(office + "out/OFFICE00000020.ZIP", oursZip);
        const ChildResult base = runChild({"package", "raw", s(office)});
        if (!ours.ok || !base.ok) {
            state.SkipWithError("packaging failed");
            return;
        }
        const auto a = entryCrcs(oursZip), b = entryCrcs(office + "out/OFFICE00000020.ZIP");
        if (a.size() != 22 || a != b) {
            state.SkipWithError("the two packages differ");
            return;
        }
        state.SetIterationTime(ours.seconds);
        report(state, ours, base, office);
        state.counters["zip_MB"] = double(QFileInfo(oursZip).size()) / (1024.0 * 1024.0);
        state.counters["same_members"] = 1;
    }
}

// Each pair once per run at 10,000, 100,000 and 1,000,000 inspections; repeat the run
// (--benchmark_repetitions) for medians.
void atThreeSizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Iterations(1)->Unit(
        benchmark::kMillisecond);
}
BENCHMARK(BM_TechnicianReceive)->Apply(atThreeSizes);
BENCHMARK(BM_OfficeReceive)->Apply(atThreeSizes);
BENCHMARK(BM_PackageOffice)->Apply(atThreeSizes);

// The process floors beside the two sides' memory: "ours" starts the Qt application (made in
// main()) and opens the database, "raw" is this program started without the Qt application
// object, as the hand-written side runs; neither does any work.
int childFloor(const QString& dir, bool qt) {
    if (qt) {
        TableStore store = TableStore::open(globalsAt(dir, true).database());
        if (!store.isOpen()) return 1;
    }
    std::printf("0\n");
    return 0;
}

int runTask(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::string task = argv[2], side = argv[3];
    const QString dir = QString::fromLocal8Bit(argv[4]);
    if (task == "receive-tech")
        return side == "ours" ? childReceiveOurs(dir, "OFFICE00000020.ZIP", false)
                              : childReceiveRaw(dir, "OFFICE00000020.ZIP", false);
    if (task == "receive-office")
        return side == "ours" ? childReceiveOurs(dir, "REMOTE00001000.ZIP", true)
                              : childReceiveRaw(dir, "REMOTE00001000.ZIP", true);
    if (task == "floor") return childFloor(dir, side == "ours");
    if (task == "package") return side == "ours" ? childPackageOurs(dir) : childPackageRaw(dir);
    return 2;
}

// A child's task, then its peak memory after the seconds the task printed.
int child(int argc, char** argv) {
    const int rc = runTask(argc, argv);
    std::printf("%ld\n", tarven::bench::peakResidentKiB());
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    gSelf = argv[0];
    // The hand-written side runs without the Qt application object, so that its memory is its
    // own work's (the floors say what the process costs before any work).
    const bool child = argc > 3 && std::strcmp(argv[1], "--child") == 0;
    if (child && std::strcmp(argv[3], "raw") == 0) return ::child(argc, argv);
    QCoreApplication app(argc, argv);
    if (child) return ::child(argc, argv);
    return tarven::bench::runBenchmarks(argc, argv);
}
