#pragma once
// A workstation for the package tests: its own data folder with the sixteen permanent tables,
// temporary folder, import and export folders, globals, scripted prompts and form context;
// small builders for the records a survey needs; a full dump of the database to compare before
// and after; zip helpers that build the damaged and hostile packages the tests feed in; and the
// receive's pick list played by the test, so that none of it needs a form.

#include "common/TestSupport.h"
#include "database/Schema.h"
#include "database/TableNames.h"
#include "platform/DbfTable.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "platform/ZipArchive.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "shell/OpenForms.h"
#include "surveys/SurveyPackages.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <zip.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

// Readable QStrings in gtest's failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tarven::test {

inline QString noBlanks(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && s[e - 1] == QLatin1Char(' ')) --e;
    return s.left(e);
}

inline QString code8(int n) { return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')); }

class Workstation {
public:
    explicit Workstation(bool office) {
        const QString sep = QDir::separator();
        for (const char* d : {"data", "temp", "in", "out"}) QDir().mkpath(root.path() + d);
        g.hqMode = office;
        g.dataLocation = root.path() + "data" + sep;
        g.tempDir = root.path() + "temp" + sep;
        g.newSurveyDir = root.path() + "in" + sep;
        g.sendSurveyDir = root.path() + "out" + sep;
        store.emplace(TableStore::open(g.database(), TableStore::Create::IfMissing));
        for (const TableLayout& l : permanentTables()) {
            Table t = store->createTable(l);
            for (const Record& r : seedRecords(l.name)) t.append(r);
        }
        ctx = std::make_unique<FormContext>(FormContext{g, prompts, *store, openForms});
    }

    Table table(const QString& name) const { return store->table(name); }
    qint64 add(const QString& tableName, const QVariantMap& values) {
        return table(tableName).appendByName(values);
    }

    // Live values of `field` in record order, trailing blanks removed.
    QStringList live(const QString& tableName, const QString& field) const {
        QStringList out;
        table(tableName).scan({}, [&](const Row& r) {
            out << noBlanks(r.text(field));
            return true;
        });
        return out;
    }

    // Every record of every table, deleted ones too, with record number and deleted mark.
    QStringList dump() const {
        QStringList out;
        for (const QString& name : store->tableNames()) {
            ScanOptions o;
            o.visibility = Visibility::All;
            store->table(name).scan(o, [&](const Row& r) {
                QStringList cols{name, QString::number(r.recno), r.deleted ? "*" : " "};
                for (const QVariant& v : r.values) {
                    if (v.typeId() == QMetaType::QDate) cols << v.toDate().toString("yyyyMMdd");
                    else if (v.typeId() == QMetaType::QByteArray)
                        cols << QString::fromLatin1(v.toByteArray().toHex());
                    else cols << v.toString();
                }
                out << cols.join('|');
                return true;
            });
        }
        return out;
    }

    // The live records of a table as sorted "a|b|c" texts (record numbers left out).
    QStringList content(const QString& tableName) const {
        QStringList out;
        table(tableName).scan({}, [&](const Row& r) {
            QStringList cols;
            for (const QVariant& v : r.values)
                cols << (v.typeId() == QMetaType::QDate ? v.toDate().toString("yyyyMMdd") : v.toString());
            out << cols.join('|');
            return true;
        });
        out.sort();
        return out;
    }

    QString stagingFolder() const { return g.tempDir + "SURVEYOUT" + QDir::separator(); }

    // --- builders ---
    void customer(const QString& code, const QString& name) {
        add("TARCUST", {{"CODE", code}, {"DESCRIP", name}, {"CONTACT", "Cust contact"}});
    }
    void contract(const QString& code, const QString& customer, const QString& number) {
        add("TARCONT", {{"CODE", code}, {"CUSTOMER", customer}, {"CONTRACT", number}});
    }
    void site(const QString& code, const QString& contract, const QString& name) {
        add("TARLOC", {{"CODE", code},
                       {"CONTRACT", contract},
                       {"DESCRIP", name},
                       {"ADDRESS", name + " Street\r\nTown"},
                       {"CONTACT", name + " keeper"}});
    }
    qint64 survey(const QString& code, const QString& contract, const QString& site,
                  const QString& status = {}, const QString& technician = {}) {
        return add("TARSURV", {{"CODE", code},
                               {"STARTDT", QDate(2024, 3, 1)},
                               {"STARTTM", "09:00:00"},
                               {"CONTRACT", contract},
                               {"LOCATION", site},
                               {"PONUMBER", "PO " + code},
                               {"COMMENTS", "Work for " + code},
                               {"STATUS", status},
                               {"TECHNICIAN", technician}});
    }
    qint64 inspection(const QString& survey, const QString& asset, const QString& time = "10:00:00",
                      const QString& etype = {}, const QDate& date = QDate(2024, 3, 2)) {
        return add("TARINSP", {{"SURVEY", survey},
                               {"ETYPE", etype},
                               {"ASSET", asset},
                               {"EVENTDT", date},
                               {"EVENTTM", time},
                               {"COMMENTS", "Seen " + asset}});
    }
    qint64 eventKind(const QString& code, const QString& item, const QString& descrip, bool missing = false) {
        return add("TAREVENT",
                   {{"CODE", code}, {"ITEMNO", item}, {"DESCRIP", descrip}, {"MISSING", missing}});
    }
    qint64 asset(const QString& code, const QString& maker = {}) {
        return add(
            "TARIV",
            {{"CODE", code}, {"SERIALNO", "SN" + code}, {"MAKER", maker}, {"COMMENTS", "Asset " + code}});
    }

    // A small office: customer 1, contract 1 of it, sites 1 and 2 of that contract.
    void smallOffice() {
        customer(code8(1), "Acme Foods");
        contract(code8(1), code8(1), "C-100");
        site(code8(1), code8(1), "Main Warehouse");
        site(code8(2), code8(1), "North Depot");
    }

    TempFolder root;
    Globals g;
    ScriptedPrompts prompts;
    OpenForms openForms;
    std::optional<TableStore> store;
    std::unique_ptr<FormContext> ctx;
};

// Copies a file from one workstation's export folder into another's import folder, as a user does.
inline bool carry(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

// --- zip helpers (libzip directly, so that the tests can build what the program refuses) ---

using ZipEntries = std::vector<std::pair<QByteArray, QByteArray>>;  // stored name, content

inline ZipEntries zipContents(const QString& path) {
    ZipEntries out;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z) return out;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), '\0');
        if (zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0)) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        out.emplace_back(QByteArray(st.name), data);
    }
    zip_close(z);
    return out;
}

inline QStringList zipNames(const QString& path) {
    QStringList out;
    for (const auto& e : zipContents(path)) out << QString::fromUtf8(e.first);
    return out;
}

inline bool writeZip(const QString& path, const ZipEntries& entries) {
    QFile::remove(path);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (const auto& [name, data] : entries) {
        void* copy = malloc(size_t(std::max<qsizetype>(data.size(), 1)));
        memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t* s = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
        if (!s || zip_file_add(z, name.constData(), s, ZIP_FL_ENC_UTF_8) < 0) {
            if (s) zip_source_free(s);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

// Reads one member table out of a package (through a scratch folder).
inline DbfTable packageTable(const QString& zipPath, const QString& member) {
    TempFolder scratch;
    for (const auto& [name, data] : zipContents(zipPath))
        if (QString::fromUtf8(name).startsWith(member + "."))
            writeAll(scratch.file(QString::fromUtf8(name)), data);
    DbfTable t;
    const DbfResult r = readDbfTable(scratch.file(member + ".DBF"), t);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return t;
}

// `entries` with one member table (its .DBF and .FPT) written anew from `layout` and `records`.
inline ZipEntries withMember(const ZipEntries& entries, const QString& member, const TableLayout& layout,
                             const std::vector<Record>& records) {
    TempFolder scratch;
    EXPECT_TRUE(writeDbfTable(scratch.file(member + ".DBF"), layout, records).ok);
    ZipEntries e;
    for (const auto& [name, data] : entries) {
        if (name == member + ".DBF") e.emplace_back(name, readAll(scratch.file(member + ".DBF")));
        else if (name == member + ".FPT") e.emplace_back(name, readAll(scratch.file(member + ".FPT")));
        else e.emplace_back(name, data);
    }
    return e;
}

inline QStringList column(const DbfTable& t, const QString& field) {
    QStringList out;
    const int i = t.layout.fieldIndex(field);
    for (const Record& r : t.records) out << noBlanks(r[size_t(i)].toString());
    return out;
}

// --- the receive's pick list ---

// Stands in for the receive's pick list (RECEIVEPICK): each time a receive offers its candidates
// it runs the next step queued, handing it the codes offered (TMPSURV of the work store, in the
// list's order); the step returns the code chosen, or nullopt for Quit. A receive that offers
// candidates with no step queued fails the test.
class PickListStub {
public:
    using Step = std::function<std::optional<QString>(const QStringList& offered)>;

    void onPickList(Step step) { steps_.push_back(std::move(step)); }
    // Chooses the candidate of that survey code ("Select Survey").
    void choose(const QString& code) {
        onPickList([code](const QStringList&) { return std::optional<QString>(code); });
    }
    void quitPickList() {
        onPickList([](const QStringList&) { return std::optional<QString>(); });
    }

    // `hooks` with this stand-in as their pick list where they have none.
    SurveyScreenHooks withPickList(FormContext&, SurveyScreenHooks hooks = {}) {
        if (!hooks.pickReceivedSurvey)
            hooks.pickReceivedSurvey = [this](FormContext& workCtx, bool) { return pick(workCtx); };
        return hooks;
    }

private:
    std::optional<QString> pick(FormContext& workCtx) {
        QStringList offered;
        ScanOptions o;
        o.tag = tables::kSurveyCandidates.tag;
        workCtx.store.table(tables::kSurveyCandidates.name).scan(o, [&](const Row& r) {
            offered << r.text(QStringLiteral("CODE"));
            return true;
        });
        if (steps_.empty()) {
            ADD_FAILURE() << "the pick list was offered " << offered.join(' ').toStdString()
                          << " with nothing to choose";
            return std::nullopt;
        }
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        return step(offered);
    }

    std::deque<Step> steps_;
};

// --- the exchange between an office and a technician ---

// The office side of the tests: customer, contract, two sites, the event kinds, reference
// records, and surveys 10 (closed, with inspections) and 20 (open) at site 1.
inline void fillOffice(Workstation& office) {
    office.smallOffice();
    office.eventKind("EV000001", "00000001", "Damaged");
    office.eventKind("EV000002", "00000002", "Missing", true);
    office.eventKind("EV000003", "00000003", "Scrapped");
    office.add("TARTECH", {{"CODE", code8(7)}, {"FULLNAME", "Pat Field"}});
    office.add("TARTYPE", {{"CODE", "TRAP"}, {"DESCRIP", "Rodent trap"}});
    office.add("TARMKR", {{"CODE", "MK1"}, {"DESCRIP", "Maker One"}});
    office.add("TARSUPP", {{"CODE", "SP1"}, {"DESCRIP", "Supplier One"}});
    office.table("TARPJ").replaceFields(
        1, {{"ADDRESS", "1 Office Road"}, {"LOGO", QByteArray("LOGO\0BYTES", 10)}});
    for (int i = 1; i <= 3; ++i) office.asset(QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0')), "MK1");
    office.survey(code8(10), code8(1), code8(1), "D", code8(7));
    office.inspection(code8(10), "A0001", "10:00:01");
    office.inspection(code8(10), "A0002", "10:00:02");
    office.survey(code8(20), code8(1), code8(1), "", code8(7));
}

// Closes the survey out the short way: STATUS "D".
inline void closeOut(Workstation& ws, const QString& code) {
    const std::optional<Row> r = ws.table("TARSURV").seek("TARSURV1", code);
    ASSERT_TRUE(r);
    ws.table("TARSURV").replaceFields(r->recno, {{"STATUS", "D"}});
}

// Two workstations, an office filled by fillOffice and a technician's, and the steps of the
// exchange between them.
class PackageExchange : public ::testing::Test, public PickListStub {
protected:
    void SetUp() override { fillOffice(office); }

    // Packages `code` in office mode and carries it into the technician's import folder.
    void officePackage(const QString& code, const QString& asName = {}) {
        office.prompts.clear();
        office.prompts.answer(Answer::Yes);
        ASSERT_TRUE(packageSurvey(*office.ctx, code, nullptr));
        ASSERT_TRUE(carry(office.g.sendSurveyDir + "OFFICE" + code + ".ZIP",
                          tech.g.newSurveyDir + (asName.isEmpty() ? "OFFICE" + code + ".ZIP" : asName)));
    }

    // Receives on `ws`, choosing `code` in the pick list and answering Yes to both questions.
    bool receive(Workstation& ws, const QString& code, const SurveyScreenHooks& hooks = {}) {
        ws.prompts.clear();
        ws.prompts.answers({Answer::Yes, Answer::Yes});
        choose(code);
        return receivePackage(*ws.ctx, nullptr, withPickList(*ws.ctx, hooks));
    }

    // A receive on `ws` that is to fail, answering Yes to both questions; when `listed`, the
    // package is listed and survey `code` chosen in the pick list. The texts shown.
    QStringList failedReceive(Workstation& ws, bool listed, const QString& code = code8(20)) {
        ws.prompts.clear();
        ws.prompts.answers({Answer::Yes, Answer::Yes});
        if (listed) choose(code);
        EXPECT_FALSE(receivePackage(*ws.ctx, nullptr, withPickList(*ws.ctx)));
        return ws.prompts.texts();
    }

    // Packages the closed survey `code` on the technician's workstation and carries it into the
    // office's import folder.
    void technicianPackage(const QString& code) {
        tech.prompts.clear();
        tech.prompts.answer(Answer::Yes);
        ASSERT_TRUE(packageSurvey(*tech.ctx, code, nullptr));
        ASSERT_TRUE(carry(tech.g.sendSurveyDir + "REMOTE" + code + ".ZIP",
                          office.g.newSurveyDir + "REMOTE" + code + ".ZIP"));
    }

    // The entries of the office package for survey `code`, to build damaged variants from.
    ZipEntries officeEntries(const QString& code) {
        officePackage(code);
        return zipContents(tech.g.newSurveyDir + "OFFICE" + code + ".ZIP");
    }

    Workstation office{true};
    Workstation tech{false};
};

}  // namespace tarven::test
