// Receiving never loses or overwrites a record it should not: a stale office package against a
// survey closed out on the technician's workstation, a technician's package for a survey code
// that the office has issued again, a technician's package that carries other surveys, and text
// that came back with substitution marks. Each goes through real package files both ways.

#include "surveys/PackageTestSupport.h"

#include "surveys/PackageReader.h"
#include "surveys/PackageWriter.h"

namespace tarven::test {
namespace {

class PackageSafetyTest : public PackageExchange {
protected:
    // The technician receives survey 20, inspects five assets and closes it out.
    void technicianDoesSurvey20() {
        officePackage(code8(20));
        ASSERT_TRUE(receive(tech, code8(20)));
        for (int i = 1; i <= 5; ++i)
            tech.inspection(code8(20), QString("T%1").arg(i), QString("13:00:0%1").arg(i));
        closeOut(tech, code8(20));
    }

    // The last message shown, which must be a refusal that changed nothing.
    void expectRefusal(Workstation& ws, const QString& file, const QStringList& parts) {
        ASSERT_NE(ws.prompts.last(), nullptr);
        const QString text = ws.prompts.last()->text;
        EXPECT_EQ(ws.prompts.last()->title, "Problem");
        EXPECT_TRUE(text.startsWith("Unable to receive the survey package " + ws.g.newSurveyDir + file))
            << text.toStdString();
        for (const QString& p : parts)
            EXPECT_TRUE(text.contains(p)) << p.toStdString() << " in " << text.toStdString();
        EXPECT_TRUE(text.endsWith("Nothing has been received.")) << text.toStdString();
    }
};

TEST_F(PackageSafetyTest, AStaleOfficePackageNeverReplacesASurveyClosedOutHere) {
    technicianDoesSurvey20();
    // The office, still holding survey 20 open, packages the next survey at the site: the package
    // carries survey 20 as the earlier survey, open and without the technician's inspections.
    office.survey(code8(30), code8(1), code8(1));
    officePackage(code8(30));
    const QStringList before = tech.dump();
    EXPECT_FALSE(receive(tech, code8(30)));
    expectRefusal(tech, "OFFICE00000030.ZIP",
                  {"Survey 00000020 is closed out on this workstation",
                   "Package survey 00000020 back to the office first"});
    EXPECT_EQ(tech.dump(), before);

    // Once the office has the technician's copy, its next package carries survey 20 closed and
    // with the technician's five inspections, which the receive keeps.
    technicianPackage(code8(20));
    ASSERT_TRUE(receive(office, code8(20)));
    const QStringList done = tech.content("TARINSP");
    officePackage(code8(30));
    ASSERT_TRUE(receive(tech, code8(30)));
    EXPECT_EQ(tech.content("TARINSP"), done);
    EXPECT_EQ(tech.content("TARINSP").filter(code8(20)).size(), 5);
    EXPECT_EQ(tech.live("TARSURV", "STATUS"), QStringList({"D", "D", ""}));  // 10 and 20 closed, 30 open
}

TEST_F(PackageSafetyTest, ATechniciansPackageForACodeIssuedAgainIsRefused) {
    technicianDoesSurvey20();
    technicianPackage(code8(20));
    struct Case {
        const char* name;
        QString site;
        QDate date;
        QString time;
        QString expect;  // how the office's own survey is described
    };
    const std::vector<Case> cases = {
        {"another site", code8(2), QDate(2024, 3, 1), "09:00:00",
         "started 01/03/2024 09:00:00 at site 00000002 (North Depot)"},
        {"another start date", code8(1), QDate(2024, 5, 6), "09:00:00",
         "started 06/05/2024 09:00:00 at site 00000001"},
        {"another start time", code8(1), QDate(2024, 3, 1), "09:00:01",
         "started 01/03/2024 09:00:01 at site 00000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The office deleted survey 20 and issued its code again to a new survey.
        Workstation o(true);
        fillOffice(o);
        Table surveys = o.table("TARSURV");
        surveys.markDeleted(surveys.seek("TARSURV1", code8(20))->recno);
        o.survey(code8(20), code8(1), c.site);
        surveys.replaceFields(surveys.seek("TARSURV1", code8(20))->recno,
                              {{"STARTDT", c.date}, {"STARTTM", c.time}});
        o.inspection(code8(20), "NEW1");
        ASSERT_TRUE(
            carry(tech.g.sendSurveyDir + "REMOTE00000020.ZIP", o.g.newSurveyDir + "REMOTE00000020.ZIP"));
        const QStringList before = o.dump();
        EXPECT_FALSE(receive(o, code8(20)));
        expectRefusal(
            o, "REMOTE00000020.ZIP",
            {"The package carries survey 00000020 started 01/03/2024 09:00:00 at site 00000001 (Main "
             "Warehouse)",
             "this office's survey 00000020 " + c.expect, "another survey that was given the same code"});
        EXPECT_EQ(o.dump(), before);
    }
    // The office's own survey of that code takes the package.
    ASSERT_TRUE(receive(office, code8(20)));
    EXPECT_EQ(office.content("TARINSP").filter(code8(20)).size(), 5);
}

TEST_F(PackageSafetyTest, ATechniciansPackageCarryingOtherSurveysIsRefused) {
    technicianDoesSurvey20();
    technicianPackage(code8(20));
    const QString path = office.g.newSurveyDir + "REMOTE00000020.ZIP";
    const ZipEntries good = zipContents(path);

    // Rewrites one member of the technician's package with a record added.
    const auto withExtra = [&](const QString& member,
                               const std::function<void(const DbfTable&, Record&)>& change) {
        DbfTable t = packageTable(path, member);
        Record extra = t.records.front();
        change(t, extra);
        t.records.push_back(extra);
        return withMember(good, member, t.layout, t.records);
    };
    const auto set = [](const DbfTable& t, Record& r, const QString& field, const QVariant& v) {
        r[size_t(t.layout.fieldIndex(field))] = v;
    };
    struct Case {
        const char* name;
        ZipEntries entries;
        QString expect;
    };
    const std::vector<Case> cases = {
        {"EXPTSURV also carries survey 10, altered",
         withExtra("EXPTSURV",
                   [&](const DbfTable& t, Record& r) {
                       set(t, r, "CODE", code8(10));
                       set(t, r, "PONUMBER", "ALTERED");
                       set(t, r, "STATUS", " ");
                   }),
         "Its EXPTSURV holds 2 surveys (00000020, 00000010), where a package from a technician holds its own "
         "survey 00000020 alone."},
        {"EXPTSURV carries survey 20 twice", withExtra("EXPTSURV", [](const DbfTable&, Record&) {}),
         "Its EXPTSURV holds 2 surveys (00000020, 00000020)"},
        {"EXPTINSP carries an inspection of survey 10",
         withExtra("EXPTINSP", [&](const DbfTable& t, Record& r) { set(t, r, "SURVEY", code8(10)); }),
         "Record 6 of its EXPTINSP is an inspection of survey 00000010"},
        {"EXPTINSP carries an inspection of no survey",
         withExtra("EXPTINSP", [&](const DbfTable& t, Record& r) { set(t, r, "SURVEY", QString()); }),
         "Record 6 of its EXPTINSP is an inspection of survey (none)"},
    };
    const QStringList before = office.dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeZip(path, c.entries));
        EXPECT_FALSE(receive(office, code8(20)));
        EXPECT_EQ(office.prompts.texts().at(1), "Receive Survey No.:00000020 from Remote Technician");
        expectRefusal(office, "REMOTE00000020.ZIP", {c.expect});
        EXPECT_EQ(office.dump(), before);
    }
    // A record that does not read is no refusal but an unreadable package.
    ZipEntries damaged = good;
    for (auto& [name, data] : damaged)
        if (name == "EXPTINSP.DBF") data.replace(32 + 32 * 8 + 1 + 1 + 32, 8, "20241399");
    ASSERT_TRUE(writeZip(path, damaged));
    EXPECT_FALSE(receive(office, code8(20)));
    EXPECT_TRUE(office.prompts.last()->text.startsWith("Unable to read the survey package " + path));
    EXPECT_TRUE(office.prompts.last()->text.contains("record 1, field EVENTDT: not a date"))
        << office.prompts.last()->text.toStdString();
    EXPECT_EQ(office.dump(), before);

    // The package as the technician made it is received, and survey 10 keeps its inspections.
    ASSERT_TRUE(writeZip(path, good));
    ASSERT_TRUE(receive(office, code8(20)));
    EXPECT_EQ(office.content("TARINSP").filter(code8(10)).size(), 2);
    EXPECT_EQ(office.content("TARINSP").filter(code8(20)).size(), 5);
}

TEST_F(PackageSafetyTest, TextThatCameBackWithSubstitutionMarksNeverReplacesTheStoredText) {
    // Typed in the office before the entry boxes held to the package code page.
    const QString po = QString::fromUtf16(u"PO-\u01417");
    const QString comments = QString::fromUtf16(u"\u0141\u00f3d\u017a depot \u2014 \u6771\u4eac \u2713");
    const QString bay = QString::fromUtf16(u"\u0141\u00f3d\u017a bay");
    Table surveys = office.table("TARSURV");
    const qint64 s20 = surveys.seek("TARSURV1", code8(20))->recno;
    surveys.replaceFields(s20, {{"PONUMBER", po}, {"COMMENTS", comments}});
    office.table("TARINSP").replaceFields(office.inspection(code8(20), "A0003", "10:00:03"),
                                          {{"COMMENTS", bay}});
    office.inspection(code8(20), "A0001", "10:00:04");

    officePackage(code8(20));
    ASSERT_TRUE(receive(tech, code8(20)));
    const std::optional<Row> travelled = tech.table("TARSURV").seek("TARSURV1", code8(20));
    EXPECT_EQ(noBlanks(travelled->text("PONUMBER")), "PO-?7");  // what the package can carry
    EXPECT_EQ(travelled->text("COMMENTS"), QString::fromUtf16(u"?\u00f3d? depot \u2014 ?? ?"));
    tech.inspection(code8(20), "A0002", "13:00:00");
    closeOut(tech, code8(20));
    technicianPackage(code8(20));

    const qint64 records = office.table("TARINSP").count(Visibility::All);
    ASSERT_TRUE(receive(office, code8(20)));
    const std::optional<Row> back = surveys.get(s20);
    EXPECT_EQ(noBlanks(back->text("PONUMBER")), po);
    EXPECT_EQ(back->text("COMMENTS"), comments);
    EXPECT_EQ(back->text("STATUS"), "D");  // what did change is taken
    QStringList inspections;
    office.table("TARINSP").scan({}, [&](const Row& r) {
        if (r.text("SURVEY") == code8(20))
            inspections << noBlanks(r.text("ASSET")) + "|" + r.text("COMMENTS");
        return true;
    });
    inspections.sort();
    EXPECT_EQ(inspections, QStringList({"A0001|Seen A0001", "A0002|Seen A0002", "A0003|" + bay}));
    EXPECT_EQ(office.table("TARINSP").count(Visibility::All), records + 1);  // two slots refilled, one new

    // Text the technician changed is the technician's, marks and all.
    tech.table("TARSURV").replaceFields(travelled->recno,
                                        {{"COMMENTS", travelled->text("COMMENTS") + " checked"}});
    technicianPackage(code8(20));
    ASSERT_TRUE(receive(office, code8(20)));
    EXPECT_EQ(surveys.get(s20)->text("COMMENTS"), QString::fromUtf16(u"?\u00f3d? depot \u2014 ?? ? checked"));
    EXPECT_EQ(noBlanks(surveys.get(s20)->text("PONUMBER")), po);
}

TEST_F(PackageSafetyTest, PackagesBeyondWhatAPackageCanHoldAreRefusedAndLeaveNothingBehind) {
    const ZipEntries good = officeEntries(code8(20));
    const QString path = tech.g.newSurveyDir + "OFFICE00000020.ZIP";
    const auto replaced = [&](const QByteArray& entry, const QByteArray& data) {
        ZipEntries e = good;
        for (auto& x : e)
            if (x.first == entry) x.second = data;
        return e;
    };
    const auto entry = [&](const QByteArray& name) {
        for (const auto& x : good)
            if (x.first == name) return x.second;
        return QByteArray();
    };
    // A member file as the package has it, made `size` bytes long.
    const auto padded = [](QByteArray bytes, qsizetype size, char fill) {
        bytes.append(QByteArray(size - bytes.size(), fill));
        return bytes;
    };
    // An asset memo that claims, and holds, a byte more than a memo may have.
    const auto hugeMemo = [&] {
        DbfTable iv = packageTable(path, "EXPTIV");
        TempFolder scratch;
        EXPECT_TRUE(writeDbfTable(scratch.file("EXPTIV.DBF"), iv.layout, {iv.records.front()}).ok);
        QByteArray fpt = readAll(scratch.file("EXPTIV.FPT"));
        const qint64 length = kDbfMaxMemoBytes + 1;
        for (int i = 0; i < 4; ++i) fpt[512 + 4 + i] = char((length >> (8 * (3 - i))) & 0xFF);
        fpt.truncate(512 + 8);
        fpt.append(QByteArray(length, 'x'));
        ZipEntries e = replaced("EXPTIV.FPT", fpt);
        for (auto& x : e)
            if (x.first == "EXPTIV.DBF") x.second = readAll(scratch.file("EXPTIV.DBF"));
        return e;
    };
    struct Case {
        const char* name;
        std::function<ZipEntries()> entries;
        QString expect;
        bool atListing;
    };
    const std::vector<Case> cases = {
        {"a site table of a megabyte",
         [&] { return replaced("EXPTLOC.DBF", padded(entry("EXPTLOC.DBF"), 1 << 20, ' ')); },
         "Its entry EXPTLOC.DBF would unpack to 1.0 MB, more than a survey package's EXPTLOC.DBF can hold",
         true},
        {"a survey memo file of 300 MB",
         [&] { return replaced("EXPTSURV.FPT", padded(entry("EXPTSURV.FPT").left(512), 300 << 20, '\0')); },
         "Its entry EXPTSURV.FPT would unpack to 300.0 MB", true},
        {"a memo longer than a memo may be", hugeMemo, "is longer than the 67108864 bytes a memo may have",
         false},
    };
    const QStringList before = tech.dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeZip(path, c.entries()));
        const QStringList texts = failedReceive(tech, !c.atListing);
        ASSERT_EQ(texts.size(), 3);
        const QString& refusal = texts[c.atListing ? 1 : 2];
        EXPECT_TRUE(refusal.startsWith("Unable to read the survey package " + path)) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(c.expect)) << refusal.toStdString();
        EXPECT_EQ(tech.dump(), before);
        // Nothing of the package is left in the temporary folder.
        const QStringList left = QDir(tech.g.tempDir).entryList({"EXPT*", "SURVEY.ZIP"}, QDir::Files);
        EXPECT_EQ(left, QStringList()) << left.join(' ').toStdString();
    }
}

TEST_F(PackageSafetyTest, ControlCharactersInReceivedTextAreNeverStored) {
    const ZipEntries good = officeEntries(code8(20));
    DbfTable surv = packageTable(tech.g.newSurveyDir + "OFFICE00000020.ZIP", "EXPTSURV");
    const int po = surv.layout.fieldIndex("PONUMBER"), comments = surv.layout.fieldIndex("COMMENTS");
    for (Record& r : surv.records) {
        r[size_t(po)] = QString::fromLatin1(
            "PO\0\x01\x1b"
            "7\x7f",
            7);
        r[size_t(comments)] = QString::fromLatin1("Line one\r\n\tTabbed\0\x1a end", 23);
    }
    ASSERT_TRUE(writeZip(tech.g.newSurveyDir + "OFFICE00000020.ZIP",
                         withMember(good, "EXPTSURV", surv.layout, surv.records)));
    ASSERT_TRUE(receive(tech, code8(20)));
    const std::optional<Row> r = tech.table("TARSURV").seek("TARSURV1", code8(20));
    ASSERT_TRUE(r);
    EXPECT_EQ(noBlanks(r->text("PONUMBER")), "PO   7");
    EXPECT_EQ(r->text("COMMENTS"), "Line one\r\n\tTabbed   end");
}

}  // namespace
}  // namespace tarven::test
