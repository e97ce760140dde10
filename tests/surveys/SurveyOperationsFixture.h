#pragma once
// A data folder with every permanent table, the work store of its temporary folder with TMPINSP
// as the surveys screen holds it, and records for the scan import, close-out and report tests:
// one customer, contract and site, a technician, and helpers for surveys, inspections, event
// kinds and assets. Reports are read back through pdftotext.

#include "database/WorkTables.h"
#include "registers/RegisterData.h"
#include "reports/ReportRunner.h"
#include "surveys/SurveyRules.h"

#include <QDate>
#include <QDateTime>
#include <QProcess>
#include <gtest/gtest.h>

namespace tarven::test::ops {

inline const QString kContract = QStringLiteral("00000001");
inline const QString kSite = QStringLiteral("00000001");
inline const QString kTechnician = QStringLiteral("00000001");

// A report's text as pdftotext reads it from the PDF (ligatures read as their letters).
inline QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

struct SurveyOpsFixture : ::testing::Test, RegisterFixture {
    SurveyOpsFixture() : work(prepared(store, db.tempPath())) {
        ctx.workStore = &work;
        customer(store, "00000001", "Acme Holdings");
        contract(store, kContract, "00000001", "CONTRACT-7");
        site(store, kSite, kContract, "North Depot");
        put(store, "TARTECH", {{"CODE", kTechnician}, {"FULLNAME", "Pat Field"}, {"JOBTITLE", "Surveyor"}});
    }

    static TableStore prepared(const TableStore& data, const QString& temp) {
        worktables::prepareInspections(data, temp);
        return TableStore::openWorkStore(temp);
    }

    qint64 addSurvey(const QString& code, const QDate& start, const QString& time = "09:00:00",
                     const QString& status = {}, const QString& location = kSite,
                     const QString& technician = kTechnician) {
        return put(store, "TARSURV",
                   {{"CODE", code},
                    {"CONTRACT", kContract},
                    {"LOCATION", location},
                    {"STARTDT", start},
                    {"STARTTM", time},
                    {"STATUS", status},
                    {"TECHNICIAN", technician}});
    }

    qint64 addInspection(const QString& survey, const QString& asset, const QDate& date, const QString& time,
                         const QString& etype = {}, const QString& situation = {},
                         const QString& comments = {}) {
        return put(store, "TARINSP",
                   {{"SURVEY", survey},
                    {"ASSET", asset},
                    {"EVENTDT", date},
                    {"EVENTTM", time},
                    {"ETYPE", etype},
                    {"SITUATION", situation},
                    {"COMMENTS", comments}});
    }

    qint64 addEventKind(const QString& code, const QString& itemNo, const QString& descrip,
                        bool missing = false, bool scrapped = false) {
        return put(store, "TAREVENT",
                   {{"CODE", code},
                    {"ITEMNO", itemNo},
                    {"DESCRIP", descrip},
                    {"MISSING", missing},
                    {"SCRAPPED", scrapped}});
    }

    qint64 addAsset(const QString& code, const QString& status = {}, const QString& type = {},
                    const QString& serial = {}) {
        return put(store, "TARIV",
                   {{"CODE", code}, {"STATUS", status}, {"ATYPE", type}, {"SERIALNO", serial}});
    }

    // TMPINSP filled with the survey's inspections, as the screen's row-change processing does.
    void loadScreen(const QString& survey) { loadSurveyInspections(store, work, survey); }

    std::optional<Row> surveyRow(const QString& code) const {
        return findSurvey(store.table("TARSURV"), code);
    }

    // The survey's live inspections in TARINSP1 order as "ASSET|SITUATION|ETYPE|YYYYMMDD|time",
    // trailing blanks removed.
    QStringList inspectionsOf(const QString& survey) const {
        QStringList out;
        const Table t = store.table("TARINSP");
        ScanOptions o;
        o.tag = "TARINSP1";
        o.from = t.makeKey("TARINSP1", {survey});
        o.whilePrefix = true;
        t.scan(o, [&](const Row& r) {
            const QDate d = r.date("EVENTDT");
            out << trimmed(r.text("ASSET")) + "|" + trimmed(r.text("SITUATION")) + "|" +
                       trimmed(r.text("ETYPE")) + "|" + (d.isValid() ? d.toString("yyyyMMdd") : QString()) +
                       "|" + trimmed(r.text("EVENTTM"));
            return true;
        });
        return out;
    }

    // Every record of TARINSP and TARSURV with its deleted mark, to show that nothing changed.
    QStringList snapshot() const {
        QStringList out;
        for (const QString& name : {QStringLiteral("TARINSP"), QStringLiteral("TARSURV")}) {
            ScanOptions o;
            o.visibility = Visibility::All;
            store.table(name).scan(o, [&](const Row& r) {
                QStringList v;
                for (const QVariant& x : r.values) v << x.toString();
                out << name + QString::number(r.recno) + (r.deleted ? "*" : "") + ":" + v.join('|');
                return true;
            });
        }
        return out;
    }

    // The layout rendered to a PDF in the temporary folder and read back.
    QString rendered(ReportLayout& layout, const QString& name = "report.pdf") {
        const QString pdf = db.tempPath() + name;
        EXPECT_TRUE(ReportRunner(g).exportPdf(layout, pdf));
        return pdfText(pdf);
    }

    TableStore work;
};

}  // namespace tarven::test::ops
