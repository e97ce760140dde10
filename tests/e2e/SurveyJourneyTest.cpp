// A survey's whole journey between two workstations, each with its own program and data folders,
// through real package files: the office adds a survey and packages it for the technician; the
// technician receives it, records inspections, closes it out and packages it back; the office
// receives it and finds its survey replaced, inspections and all.

#include "surveys/ui/ReceivePickSupport.h"

#include "app/SurveyOperations.h"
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
    // The survey to be done, added straight into the tables.
    office.survey(code8(20), code8(1), code8(1), "", code8(7));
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

    // 3. Inspections as the scan import and close-out write them: A0001 met, A0002 damaged,
    //    A0003 not met again and so recorded missing; then the survey is closed.
    tech.inspection(code8(20), "A0001", "14:00:01");
    tech.inspection(code8(20), "A0002", "14:00:02", "EV000001");
    tech.inspection(code8(20), "A0003", "14:30:00", "EV000002");
    const std::optional<Row> s = tech.table("TARSURV").seek("TARSURV1", code8(20));
    ASSERT_TRUE(s);
    tech.table("TARSURV").replaceFields(s->recno,
                                        {{"STATUS", "D"}, {"SCANDATA", "*** upload\r\nA0001\r\nA0002\r\n"}});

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
    EXPECT_EQ(received->text("SCANDATA"), "*** upload\r\nA0001\r\nA0002\r\n");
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
    EXPECT_EQ(survey20, QStringList({"A0001/", "A0002/EV000001", "A0003/EV000002"}));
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
