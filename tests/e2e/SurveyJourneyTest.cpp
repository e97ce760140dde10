// A survey's whole journey between two workstations, each with its own program and data folders,
// through real package files: the office adds a survey and packages it for the technician; the
// technician receives it, imports the barcode reader's scans on the surveys screen, closes it out
// there and packages it back; the office receives it and finds its survey replaced, inspections
// and all.

#include "surveys/ui/ReceivePickSupport.h"

#include "app/SurveyOperations.h"
#include "surveys/CloseOut.h"
#include "surveys/DownloadStandIn.h"
#include "surveys/ScanImport.h"
#include "surveys/SurveyPackages.h"
#include "surveys/ui/SurveysForm.h"

#include <QFileInfo>
#include <QPushButton>

namespace tarven::test {
namespace {

TEST(SurveyJourney, OfficeToTechnicianAndBack) {
    ModalWatchdog watchdog(20000);
    Workstation office(true);
    Workstation tech(false);

    // The office's register: a site with an earlier closed survey that met three assets.
    office.smallOffice();
    office.eventKind("EV000001", "00000001", "Damaged");
    office.eventKind("EV000002", "00000002", "Not found", true);
    office.add("TARTECH", {{"CODE", code8(7)}, {"FULLNAME", "Pat Field"}});
    for (const char* a : {"A0001", "A0002", "A0003"}) office.asset(a);
    office.survey(code8(10), code8(1), code8(1), "D", code8(7));
    for (const char* a : {"A0001", "A0002", "A0003"}) office.inspection(code8(10), a, "09:30:00");
    // The survey to be done, added straight into the tables, starting after the earlier one.
    const qint64 openSurvey = office.survey(code8(20), code8(1), code8(1), "", code8(7));
    office.table("TARSURV").replaceFields(openSurvey, {{"STARTDT", QDate(2024, 3, 5)}});
    const QStringList officeBefore = office.dump();

    // 1. The office packages survey 20 for the technician.
    office.prompts.answer(Answer::Yes);
    ASSERT_TRUE(packageSurvey(*office.ctx, code8(20), nullptr));
    const QString officeZip = office.g.sendSurveyDir + "OFFICE00000020.ZIP";
    ASSERT_TRUE(QFileInfo::exists(officeZip));
    EXPECT_EQ(office.dump(), officeBefore);
    ASSERT_TRUE(carry(officeZip, tech.g.newSurveyDir + "OFFICE00000020.ZIP"));

    // 2. The technician receives it.
    tech.prompts.answers({Answer::Yes, Answer::Yes});
    chooseInPickListForm(code8(20));
    ASSERT_TRUE(receivePackage(*tech.ctx, nullptr, withPickListForm(*tech.ctx)));
    EXPECT_EQ(tech.prompts.last()->text, "Imported Survey");
    EXPECT_EQ(tech.live("TARSURV", "CODE"), QStringList({code8(10), code8(20)}));
    EXPECT_EQ(tech.live("TARIV", "CODE"), QStringList({"A0001", "A0002", "A0003"}));
    EXPECT_EQ(tech.live("TAREVENT", "DESCRIP"), QStringList({"Damaged", "Not found"}));

    // 3. On the surveys screen the technician imports the reader's scans (the reader's download
    //    program writes the upload file: A0001 met, A0002 met and damaged) and closes the survey
    //    out, which records A0003, not met again, missing.
    const QString upload = tech.g.tempDir + uploadFileName();
    const QByteArray scans = "240305140001A0001\r\n240305140002A0002\r\n240305140003EEV000001\r\n";
    ScanImportServices reader;  // the system's own services: the stand-in program really runs
    reader.downloadProgram = tech.root.path() + "Baracoda Manager";
    reader.now = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 20, 0)); };
    ASSERT_TRUE(writeStandInDownloadProgram(reader.downloadProgram, upload, scans));
    CloseOutServices closing;
    closing.now = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 30, 0)); };
    {
        TableStore work = TableStore::openWorkStore(tech.g.tempDir);
        DownloadPrompts dl;
        dl.awaitFile = upload;
        FormContext screenCtx{tech.g, dl, *tech.store, tech.openForms, &work};
        SurveyActions actions = standardSurveyActions(screenCtx);
        actions.importScans = [&](FormContext& c, const QString& code, QWidget* p) {
            importScansWith(c, code, reader, p);
        };
        actions.closeOut = [&](FormContext& c, const QString& code, QWidget* p) {
            closeOutSurveyWith(c, code, closing, p);
        };
        SurveysForm screen(screenCtx, actions, nullptr);
        ASSERT_EQ(screen.highlightedSurvey()->text("CODE"), code8(20));
        dl.answers({Answer::Yes, Answer::Yes});
        screen.button("Import Scans from Barcode Reader")->click();
        EXPECT_EQ(dl.texts().back(), "Import Completed");
        dl.answer(Answer::Yes);
        screen.closeOutButton()->click();
        EXPECT_EQ(dl.texts().back(), "Close Out This Survey - For Final Report Printing");
    }
    const std::optional<Row> s = tech.table("TARSURV").seek("TARSURV1", code8(20));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text("STATUS"), "D");
    const QString scanData = "20240305 14:20:00\r\n" + QString::fromLatin1(scans);
    EXPECT_EQ(s->text("SCANDATA"), scanData);

    // A closed survey and the package already received: nothing new to receive.
    tech.prompts.clear();
    tech.prompts.answer(Answer::Yes);
    EXPECT_FALSE(receivePackage(*tech.ctx, nullptr, withPickListForm(*tech.ctx)));
    EXPECT_EQ(tech.prompts.last()->text, "No New Readable Surveys Found");

    // 4. The technician packages the closed survey for the office.
    tech.prompts.clear();
    tech.prompts.answer(Answer::Yes);
    ASSERT_TRUE(packageSurvey(*tech.ctx, code8(20), nullptr));
    const QString remoteZip = tech.g.sendSurveyDir + "REMOTE00000020.ZIP";
    ASSERT_TRUE(QFileInfo::exists(remoteZip));
    EXPECT_EQ(zipNames(remoteZip).size(), 4);
    ASSERT_TRUE(carry(remoteZip, office.g.newSurveyDir + "REMOTE00000020.ZIP"));

    // 5. The office receives it: survey 20 replaced, with its inspections.
    office.prompts.clear();
    office.prompts.answers({Answer::Yes, Answer::Yes});
    chooseInPickListForm(code8(20));
    QStringList shown;
    SurveyScreenHooks hooks;
    hooks.showSurvey = [&](const QString& c) { shown << c; };
    ASSERT_TRUE(receivePackage(*office.ctx, nullptr, withPickListForm(*office.ctx, hooks)));
    EXPECT_EQ(shown, QStringList{code8(20)});
    const std::optional<Row> received = office.table("TARSURV").seek("TARSURV1", code8(20));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->text("STATUS"), "D");
    EXPECT_EQ(received->text("SCANDATA"), scanData);
    EXPECT_EQ(office.live("TARSURV", "CODE"), QStringList({code8(10), code8(20)}));
    QStringList survey20;
    ScanOptions o;
    o.tag = "TARINSP1";
    o.from = code8(20);
    o.whilePrefix = true;
    office.table("TARINSP").scan(o, [&](const Row& r) {
        survey20 << noBlanks(r.text("ASSET")) + "/" + noBlanks(r.text("ETYPE"));
        return true;
    });
    EXPECT_EQ(survey20, QStringList({"A0001/", "A0002/", "A0002/EV000001", "A0003/EV000002"}));
    EXPECT_EQ(office.content("TARINSP"), tech.content("TARINSP"));

    // Nothing but the survey and its inspections changed at the office.
    const auto others = [](const QStringList& dump) {
        QStringList out;
        for (const QString& line : dump)
            if (!line.startsWith("TARSURV|") && !line.startsWith("TARINSP|")) out << line;
        return out;
    };
    EXPECT_EQ(others(office.dump()), others(officeBefore));
}

// The surveys screen lends the receive its own pick list: its Receive button lists the package,
// the survey chosen there comes in and the screen highlights it.
TEST(SurveyJourney, TheSurveysScreenReceivesThroughItsOwnPickList) {
    ModalWatchdog watchdog(20000);
    Workstation office(true);
    Workstation tech(false);
    fillOffice(office);
    office.prompts.answer(Answer::Yes);
    ASSERT_TRUE(packageSurvey(*office.ctx, code8(20), nullptr));
    ASSERT_TRUE(
        carry(office.g.sendSurveyDir + "OFFICE00000020.ZIP", tech.g.newSurveyDir + "OFFICE00000020.ZIP"));

    TableStore work = TableStore::openWorkStore(tech.g.tempDir);
    FormContext screenCtx{tech.g, tech.prompts, *tech.store, tech.openForms, &work};
    SurveysForm screen(screenCtx, standardSurveyActions(screenCtx), nullptr);
    tech.prompts.answers({Answer::Yes, Answer::Yes});
    QStringList listed;
    onPickListForm([&listed](ReceivePickForm* f) {
        for (int row = 0; row < f->grid().records().rowCount(); ++row) {
            listed << f->grid().records().rowAt(row)->text("CODE");
            if (listed.last() == code8(20)) f->grid().highlightRow(row);
        }
        f->selectButton()->click();
    });
    screen.button("Receive a Survey")->click();
    EXPECT_EQ(listed, QStringList{code8(20)});
    EXPECT_EQ(tech.prompts.last()->text, "Imported Survey");
    const std::optional<Row> received = tech.table("TARSURV").seek("TARSURV1", code8(20));
    ASSERT_TRUE(received);
    EXPECT_EQ(screen.surveyGrid().highlightedRecno(), received->recno);
}

}  // namespace
}  // namespace tarven::test
