// The office and its technicians at work at the same time. Each sequence goes through the
// program's own steps on real package files: office package, technician receive, scan import,
// close-out, re-open, package back and office receive; each ends with the earlier work kept, or
// with a refusal or question that names it and the database as it was.

#include "surveys/PackageTestSupport.h"

#include "platform/Os.h"
#include "surveys/CloseOut.h"
#include "surveys/ExchangeState.h"
#include "surveys/PackageReader.h"
#include "surveys/ScanImport.h"
#include "surveys/SurveyRules.h"

#include <QDir>
#include <QFileInfo>

namespace tarven::test {
namespace {

const QString kS20 = code8(20);
const QString kS30 = code8(30);

// Prompts that answer from the script and, when the scan import waits for the reader's
// download, write the upload file as the download program would.
class UploadPrompts : public ScriptedPrompts {
public:
    QString uploadPath;
    QByteArray upload;
    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override {
        if (title == QLatin1String("Waiting")) {
            EXPECT_TRUE(writeAll(uploadPath, upload));
        }
        return ScriptedPrompts::ask(text, title, icon, buttons);
    }
};

// An office filled by fillOffice, with survey 20 started after survey 10, so that a close-out of
// 20 compares with 10 (A0001 and A0002 inspected there); two technicians' workstations.
struct World : PickListStub {
    World() {
        fillOffice(office);
        Table surveys = office.table("TARSURV");
        surveys.replaceFields(surveys.seek("TARSURV1", kS20)->recno, {{"STARTDT", QDate(2024, 3, 5)}});
    }

    // Packages `code` on `from` and carries the package into `to`'s import folder.
    void send(Workstation& from, const QString& code, Workstation& to) {
        from.prompts.clear();
        from.prompts.answer(Answer::Yes);
        ASSERT_TRUE(packageSurvey(*from.ctx, code, nullptr)) << from.prompts.texts().join('\n').toStdString();
        const QString name = (from.g.hqMode ? "OFFICE" : "REMOTE") + code + ".ZIP";
        ASSERT_TRUE(carry(from.g.sendSurveyDir + name, to.g.newSurveyDir + name));
    }

    // Receives survey `code` on `ws`: Yes to both questions, then `more` (the question before a
    // second package). Whatever the outcome, nothing of a package stays in the temporary folder.
    bool receive(Workstation& ws, const QString& code, std::initializer_list<Answer> more = {}) {
        ws.prompts.clear();
        ws.prompts.answers({Answer::Yes, Answer::Yes});
        ws.prompts.answers(more);
        choose(code);
        const bool received = receivePackage(*ws.ctx, nullptr, withPickList(*ws.ctx));
        const QStringList left =
            QDir(ws.g.tempDir).entryList({"EXPT*", "SURVEY.ZIP"}, QDir::Files | QDir::System);
        EXPECT_EQ(left, QStringList()) << "left in the temporary folder";
        return received;
    }

    // The reader's scans of `assets`, one a second from 10:15:00 on 5 March 2024, imported into
    // survey `code` on `ws`.
    void scan(Workstation& ws, const QString& code, const QStringList& assets) {
        UploadPrompts prompts;
        prompts.uploadPath = ws.g.tempDir + uploadFileName();
        for (int i = 0; i < assets.size(); ++i)
            prompts.upload +=
                QStringLiteral("2403051015%1%2\r\n").arg(i, 2, 10, QChar('0')).arg(assets[i]).toLatin1();
        prompts.answers({Answer::Yes, Answer::Yes});
        RecordingOs os;
        ScanImportServices services;
        services.os = &os;
        services.downloadProgram = ws.g.tempDir + "Manager.Exe";
        writeAll(services.downloadProgram, "#!/bin/sh\n");
        QFile(services.downloadProgram)
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        FormContext c{ws.g, prompts, *ws.store, ws.openForms};
        importScansWith(c, code, services, nullptr);
        ASSERT_NE(prompts.last(), nullptr);
        ASSERT_EQ(prompts.last()->text, "Import Completed");
    }

    void closeOutOn(Workstation& ws, const QString& code) {
        ws.prompts.clear();
        ws.prompts.answer(Answer::Yes);
        closeOutSurvey(*ws.ctx, code, nullptr);
        ASSERT_TRUE(surveyClosed(*findSurvey(ws.table("TARSURV"), code)));
    }

    // A technician's whole visit with the office package of `code` in the import folder:
    // receive it, scan, close out, and package the survey back to the office.
    void visit(Workstation& tech, const QString& code, const QStringList& assets) {
        ASSERT_TRUE(receive(tech, code));
        scan(tech, code, assets);
        closeOutOn(tech, code);
        send(tech, code, office);
    }

    // The office corrects survey 20's P.O. number while the technician has it and, when
    // `sendsAgain`, packages the next survey at the site, which carries 20 with the correction.
    // The technician scans A0001, closes out and packages 20 back; the correction stays.
    void officeCorrectsWhileOut(bool sendsAgain) {
        send(office, kS20, tech);
        ASSERT_TRUE(receive(tech, kS20));
        setField(office, kS20, "PONUMBER", "PO CORRECTED");
        if (sendsAgain) {
            office.survey(kS30, code8(1), code8(1), "", code8(7));
            send(office, kS30, tech2);
        }
        scan(tech, kS20, {"A0001"});
        closeOutOn(tech, kS20);
        send(tech, kS20, office);
        ASSERT_TRUE(receive(office, kS20));
        EXPECT_EQ(office.prompts.last()->text, "Imported Survey");
        EXPECT_EQ(field(office, kS20, "PONUMBER"), "PO CORRECTED");
        EXPECT_EQ(field(office, kS20, "STATUS"), "D");
        EXPECT_EQ(inspections(office, kS20), QStringList({"A0001|", "A0002|EV000002"}));
    }

    // One office package of survey 20 for two technicians: the first scans A0001, the second
    // A0002 and A0003; each closes out and packages the survey back, and the office receives the
    // first one's package before the second one's reaches it.
    void twoTechnicians() {
        send(office, kS20, tech);
        send(office, kS20, tech2);
        visit(tech, kS20, {"A0001"});
        ASSERT_TRUE(receive(office, kS20));
        visit(tech2, kS20, {"A0002", "A0003"});
    }

    // The survey's live inspections as "ASSET|ETYPE", sorted.
    static QStringList inspections(const Workstation& ws, const QString& code) {
        QStringList out;
        ws.table("TARINSP").scan({}, [&](const Row& r) {
            if (r.text("SURVEY") == code) out << noBlanks(r.text("ASSET")) + "|" + noBlanks(r.text("ETYPE"));
            return true;
        });
        out.sort();
        return out;
    }

    static QString field(const Workstation& ws, const QString& code, const QString& name) {
        return noBlanks(findSurvey(ws.table("TARSURV"), code)->text(name));
    }

    static void setField(Workstation& ws, const QString& code, const QString& name, const QVariant& v) {
        Table t = ws.table("TARSURV");
        t.replaceFields(findSurvey(t, code)->recno, {{name, v}});
    }

    Workstation office{true};
    Workstation tech{false};
    Workstation tech2{false};
};

const QString kMissing = "EV000002";

struct Sequence {
    const char* name;
    std::function<void(World&)> run;  // runs the sequence and checks the outcome
};

TEST(PackageSequences, NoSequenceOfPackagesLosesWorkSilently) {
    const std::vector<Sequence> sequences = {
        {"the office corrects the P.O. number while the survey is out",
         [](World& w) { w.officeCorrectsWhileOut(false); }},
        {"the office corrects the P.O. number and sends the survey again in a later package",
         [](World& w) { w.officeCorrectsWhileOut(true); }},
        {"two technicians on one survey, both packages kept",
         [](World& w) {
             w.twoTechnicians();
             ASSERT_TRUE(w.receive(w.office, kS20, {Answer::Yes}));
             const QString question = w.office.prompts.texts().at(2);
             EXPECT_TRUE(question.startsWith("Survey 00000020 was received from a technician on " +
                                             QDate::currentDate().toString("dd/MM/yyyy") + " at "))
                 << question.toStdString();
             EXPECT_TRUE(question.contains("would remove 2 of the inspections the earlier package brought"))
                 << question.toStdString();
             // Every sighting stays, and no asset either technician saw is missing.
             EXPECT_EQ(World::inspections(w.office, kS20), QStringList({"A0001|", "A0002|", "A0003|"}));
             // Received once more, the package would drop the first technician's sighting of
             // A0001 again: the question comes again, and Yes changes nothing.
             ASSERT_TRUE(w.receive(w.office, kS20, {Answer::Yes}));
             EXPECT_TRUE(w.office.prompts.texts().at(2).contains("would remove 1 of the inspections"));
             EXPECT_EQ(World::inspections(w.office, kS20), QStringList({"A0001|", "A0002|", "A0003|"}));
         }},
        {"two technicians on one survey, the office's record of the first receive damaged",
         [](World& w) {
             w.twoTechnicians();
             ASSERT_TRUE(
                 writeAll(w.office.g.dataLocation + "EXCHANGE/RECEIVED/00000020/EXPTINSP.DBF", "damaged"));
             ASSERT_TRUE(w.receive(w.office, kS20, {Answer::Yes}));
             EXPECT_TRUE(w.office.prompts.texts().at(2).contains("would remove 2 of the inspections"));
             EXPECT_EQ(World::inspections(w.office, kS20), QStringList({"A0001|", "A0002|", "A0003|"}));
         }},
        {"two technicians on one survey, the second package as it stands",
         [](World& w) {
             w.twoTechnicians();
             ASSERT_TRUE(w.receive(w.office, kS20, {Answer::No}));
             EXPECT_EQ(World::inspections(w.office, kS20),
                       QStringList({"A0001|" + kMissing, "A0002|", "A0003|"}));
         }},
        {"unsent work on a re-opened survey",
         [](World& w) {
             w.send(w.office, kS20, w.tech);
             w.visit(w.tech, kS20, {"A0001"});
             ASSERT_TRUE(w.receive(w.office, kS20));
             reopenSurvey(*w.tech.ctx, kS20);
             w.scan(w.tech, kS20, {"A0003", "A0004"});
             w.closeOutOn(w.tech, kS20);
             w.office.survey(kS30, code8(1), code8(1), "", code8(7));
             w.send(w.office, kS30, w.tech);
             const QStringList before = w.tech.dump();
             EXPECT_FALSE(w.receive(w.tech, kS30));
             EXPECT_TRUE(
                 w.tech.prompts.last()->text.contains("Package survey 00000020 back to the office first"))
                 << w.tech.prompts.last()->text.toStdString();
             EXPECT_EQ(w.tech.dump(), before);
             // Sent back and received, the office's next package carries the work, and is received.
             w.send(w.tech, kS20, w.office);
             ASSERT_TRUE(w.receive(w.office, kS20));
             w.send(w.office, kS30, w.tech);
             ASSERT_TRUE(w.receive(w.tech, kS30));
             EXPECT_EQ(World::inspections(w.tech, kS20),
                       QStringList({"A0001|", "A0002|" + kMissing, "A0003|", "A0004|"}));
         }},
        {"unsent work on a survey the office closed itself",
         [](World& w) {
             w.send(w.office, kS20, w.tech);
             ASSERT_TRUE(w.receive(w.tech, kS20));
             w.scan(w.tech, kS20, {"A0001", "A0003"});
             w.closeOutOn(w.tech, kS20);
             w.closeOutOn(w.office, kS20);
             w.office.survey(kS30, code8(1), code8(1), "", code8(7));
             w.send(w.office, kS30, w.tech);
             const QStringList before = w.tech.dump();
             EXPECT_FALSE(w.receive(w.tech, kS30));
             EXPECT_TRUE(
                 w.tech.prompts.last()->text.contains("Package survey 00000020 back to the office first"));
             EXPECT_EQ(w.tech.dump(), before);
             EXPECT_EQ(World::inspections(w.tech, kS20),
                       QStringList({"A0001|", "A0002|" + kMissing, "A0003|"}));
         }},
        {"a package for a survey the office never issued",
         [](World& w) {
             w.send(w.office, kS20, w.tech);
             ASSERT_TRUE(w.receive(w.tech, kS20));
             w.closeOutOn(w.tech, kS20);
             w.tech.survey(code8(99), code8(1), code8(1), "D", code8(7));
             w.send(w.tech, code8(99), w.office);
             const QStringList before = w.office.dump();
             EXPECT_FALSE(w.receive(w.office, code8(99)));
             EXPECT_TRUE(w.office.prompts.last()->text.contains("This office never issued survey 00000099"));
             EXPECT_EQ(w.office.dump(), before);
         }},
        {"a package for a survey the office deleted",
         [](World& w) {
             w.send(w.office, kS20, w.tech);
             w.visit(w.tech, kS20, {"A0001"});
             ASSERT_TRUE(deleteSurvey(*w.office.store, findSurvey(w.office.table("TARSURV"), kS20)->recno));
             const QStringList before = w.office.dump();
             EXPECT_FALSE(w.receive(w.office, kS20));
             EXPECT_TRUE(
                 w.office.prompts.last()->text.contains("Survey 00000020 has been deleted in this office"));
             EXPECT_EQ(w.office.dump(), before);
         }},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        World w;
        s.run(w);
    }
}

// A technician's package whose survey names a contract, site or technician this office does not
// hold is refused, naming the code, and changes nothing.
TEST(PackageSequences, ASurveyOfAnotherRegisterIsRefused) {
    const std::vector<std::pair<const char*, QString>> cases = {
        {"CONTRACT", "names contract 00000009, which this office does not hold"},
        {"LOCATION", "names site 00000009, which this office does not hold"},
        {"TECHNICIAN", "names technician 00000009, which this office does not hold"},
    };
    for (const auto& [fieldName, expect] : cases) {
        SCOPED_TRACE(fieldName);
        World w;
        w.send(w.office, kS20, w.tech);
        ASSERT_TRUE(w.receive(w.tech, kS20));
        w.closeOutOn(w.tech, kS20);
        World::setField(w.tech, kS20, fieldName, code8(9));
        w.send(w.tech, kS20, w.office);
        const QStringList before = w.office.dump();
        EXPECT_FALSE(w.receive(w.office, kS20));
        EXPECT_TRUE(w.office.prompts.last()->text.contains("The package's survey 00000020 " + expect))
            << w.office.prompts.last()->text.toStdString();
        EXPECT_EQ(w.office.dump(), before);
    }
}

// The office merges the technician's survey record field by field against what it sent.
TEST(PackageSequences, TheOfficeReceiveMergesTheSurveyByField) {
    struct Case {
        const char* name;
        QString officePo, techPo, officeComments, techComments;  // "" : left as sent
        QString po, comments;                                    // the office's afterwards
        QString named;  // the fields the message names ("" : plain "Imported Survey")
        // The office packages the next survey at the site after its edits: the package carries
        // survey 20 as the office then had it, a version this technician never saw.
        bool sendsAgain = false;
    };
    const QString sentPo = "PO " + kS20, sentComments = "Work for " + kS20;
    const std::vector<Case> cases = {
        {"an office-only edit is kept", "PO OFFICE", "", "Office note", "", "PO OFFICE", "Office note", ""},
        {"a technician-only edit wins", "", "PO TECH", "", "Tech note", "PO TECH", "Tech note", ""},
        {"both edited: the technician wins, named", "PO OFFICE", "PO TECH", "Office note", "Tech note",
         "PO TECH", "Tech note", "P.O. Number, Comments"},
        {"both edited alike: nothing to name", "PO SAME", "PO SAME", "", "", "PO SAME", sentComments, ""},
        {"no edit", "", "", "", "", sentPo, sentComments, ""},
        {"both edited, the office's edit sent again", "PO OFFICE", "PO TECH", "", "", "PO TECH", sentComments,
         "P.O. Number", true},
        {"an office-only edit sent again is kept", "PO OFFICE", "", "", "", "PO OFFICE", sentComments, "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.send(w.office, kS20, w.tech);
        ASSERT_TRUE(w.receive(w.tech, kS20));
        w.closeOutOn(w.tech, kS20);
        for (auto [ws, field, value] :
             {std::tuple{&w.office, "PONUMBER", c.officePo}, std::tuple{&w.tech, "PONUMBER", c.techPo},
              std::tuple{&w.office, "COMMENTS", c.officeComments},
              std::tuple{&w.tech, "COMMENTS", c.techComments}})
            if (!value.isEmpty()) World::setField(*ws, kS20, field, value);
        if (c.sendsAgain) {
            w.office.survey(kS30, code8(1), code8(1), "", code8(7));
            w.send(w.office, kS30, w.tech2);
        }
        w.send(w.tech, kS20, w.office);
        ASSERT_TRUE(w.receive(w.office, kS20));
        EXPECT_EQ(World::field(w.office, kS20, "PONUMBER"), c.po);
        EXPECT_EQ(World::field(w.office, kS20, "COMMENTS"), c.comments);
        EXPECT_EQ(World::field(w.office, kS20, "STATUS"), "D");  // the technician's close-out
        const QString message = w.office.prompts.last()->text;
        if (c.named.isEmpty()) {
            EXPECT_EQ(message, "Imported Survey");
        } else {
            EXPECT_EQ(message,
                      "Imported Survey\r\n\r\nSurvey 00000020 had been changed in the office while it "
                      "was out. The technician's values replaced the office's for: " +
                          c.named + ".");
        }
        if (c.officePo.isEmpty() && c.officeComments.isEmpty()) {
            // With no office edit the survey is the technician's, as it always was.
            EXPECT_EQ(w.office.content("TARSURV").filter(kS20), w.tech.content("TARSURV").filter(kS20));
        }
    }
}

// Marks of unsent work live beside the database, not in memory: a restart keeps them, and only
// a package delivered to the office takes a survey off the list.
TEST(PackageSequences, UnsentWorkIsKeptBesideTheDatabaseUntilPackagedBack) {
    World w;
    w.send(w.office, kS20, w.tech);
    ASSERT_TRUE(w.receive(w.tech, kS20));
    EXPECT_EQ(ExchangeState(*w.tech.store).unsentSurveys(), QStringList());
    w.scan(w.tech, kS20, {"A0001"});
    const QString folder = w.tech.g.dataLocation;
    w.tech.store->close();
    w.tech.store.emplace(TableStore::open(w.tech.g.database()));
    w.tech.ctx =
        std::make_unique<FormContext>(FormContext{w.tech.g, w.tech.prompts, *w.tech.store, w.tech.openForms});
    EXPECT_EQ(ExchangeState(*w.tech.store).unsentSurveys(), QStringList{kS20});
    EXPECT_TRUE(QFileInfo::exists(folder + "EXCHANGE/UNSENT.TXT"));
    w.closeOutOn(w.tech, kS20);
    w.send(w.tech, kS20, w.office);
    EXPECT_EQ(ExchangeState(*w.tech.store).unsentSurveys(), QStringList());
    // The office's own work notes nothing.
    w.closeOutOn(w.office, code8(20));
    EXPECT_FALSE(QFileInfo::exists(w.office.g.dataLocation + "EXCHANGE/UNSENT.TXT"));
}

// Members are judged before anything is extracted: a member that is no table file is refused
// as such, and a memo file larger than its table's records can hold is refused by its size.
TEST(PackageSequences, MembersAreJudgedBeforeTheyAreExtracted) {
    World w;
    w.send(w.office, kS20, w.tech);
    const QString path = w.tech.g.newSurveyDir + "OFFICE" + kS20 + ".ZIP";
    const ZipEntries good = zipContents(path);
    // EXPTIV with one asset, and a memo file of 70 MB behind it.
    DbfTable iv = packageTable(path, "EXPTIV");
    ZipEntries oneAsset = withMember(good, "EXPTIV", iv.layout, {iv.records.front()});
    for (auto& [name, data] : oneAsset)
        if (name == "EXPTIV.FPT") data = data.left(512) + QByteArray((70 << 20) - 512, '\0');
    ZipEntries nested = good;
    for (auto& [name, data] : nested)
        if (name == "EXPTSURV.DBF") data = readAll(path);
    struct Case {
        const char* name;
        ZipEntries entries;
        QString expect;
        bool atListing;
    };
    const std::vector<Case> cases = {
        {"a zip named EXPTSURV.DBF", nested,
         "Its entry EXPTSURV.DBF is not a table file: it is a zip archive.", true},
        {"a memo file beyond what one record can hold", oneAsset,
         "Its entry EXPTIV.FPT would unpack to 70.0 MB, more than a survey package's EXPTIV.FPT can hold "
         "(64.1 MB).",
         false},
    };
    const QStringList before = w.tech.dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeZip(path, c.entries));
        w.tech.prompts.clear();
        w.tech.prompts.answers({Answer::Yes, Answer::Yes});
        if (!c.atListing) w.choose(kS20);
        EXPECT_FALSE(receivePackage(*w.tech.ctx, nullptr, w.withPickList(*w.tech.ctx)));
        const QStringList texts = w.tech.prompts.texts();
        ASSERT_EQ(texts.size(), 3);
        EXPECT_TRUE(texts[c.atListing ? 1 : 2].contains(c.expect)) << texts.join('\n').toStdString();
        EXPECT_EQ(w.tech.dump(), before);
        EXPECT_EQ(QDir(w.tech.g.tempDir).entryList({"EXPT*", "SURVEY.ZIP"}, QDir::Files), QStringList());
    }
}

// Packaging replaces a link at the staging folder, at a member's name in it and at the package's
// name in the export folder; what the link named keeps its bytes.
TEST(PackageSequences, PackagingNeverWritesThroughALink) {
#ifndef Q_OS_WIN
    struct Case {
        const char* name;
        std::function<QString(World&, const QString& outside)> plant;  // the path of the link
    };
    const std::vector<Case> cases = {
        {"the staging folder",
         [](World& w, const QString& outside) {
             QDir().mkpath(outside + "dir");
             const QString link = w.office.g.tempDir + "SURVEYOUT";
             EXPECT_TRUE(QFile::link(outside + "dir", link));
             return link;
         }},
        {"a member in the staging folder",
         [](World& w, const QString& outside) {
             QDir().mkpath(w.office.stagingFolder());
             const QString link = w.office.stagingFolder() + "EXPTIV.FPT";
             EXPECT_TRUE(QFile::link(outside + "precious", link));
             return link;
         }},
        {"the package in the export folder",
         [](World& w, const QString& outside) {
             const QString link = w.office.g.sendSurveyDir + "OFFICE" + kS20 + ".ZIP";
             EXPECT_TRUE(QFile::link(outside + "precious", link));
             return link;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        TempFolder elsewhere;
        const QString outside = elsewhere.path();
        ASSERT_TRUE(writeAll(outside + "precious", "keep me"));
        const QString link = c.plant(w, outside);
        w.send(w.office, kS20, w.tech);
        EXPECT_EQ(readAll(outside + "precious"), "keep me");
        EXPECT_EQ(QDir(outside + "dir").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        ASSERT_TRUE(w.receive(w.tech, kS20));  // the package is whole
    }
#endif
}

}  // namespace
}  // namespace tarven::test
