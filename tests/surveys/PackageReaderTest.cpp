// Receiving a survey package: the merge and replace rules with free slots and refills, the
// technician's open-survey refusal, the listing, and damaged, foreign and hostile packages,
// which are refused with a message and leave the database exactly as it was.

#include "surveys/PackageTestSupport.h"

#include "platform/TableStoreEngine.h"
#include "surveys/PackageReader.h"
#include "surveys/PackageWriter.h"
#include "surveys/SurveyPackages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarven::test {
namespace {

// The suite adds nothing to PackageExchange, so the office and technician workstations, the
// package helpers and the pick-list helpers used below are inherited. GoogleTest builds a new
// fixture object for each test, so what one test stores in those members is not there for the
// next.
class PackageReaderTest : public PackageExchange {};

// The code is cut out by position, which works for both prefixes because OFFICE and REMOTE are six
// letters long. In OFFICE00001020.ZIP characters 7 to 14 are 00001020. In OFFICE0000102.ZIP the
// same eight characters are "0000102.", and the dot makes the name invalid. OFFICE.ZIP has just
// four characters left from the seventh on.
TEST(PackageNames, TheSurveyCodeIsCharactersSevenToFourteenAndMustBeEightDigits) {
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"OFFICE00001020.ZIP", QString("00001020")},
        {"remote00001020.zip", QString("00001020")},
        {"OFFICE00001020 (2).ZIP", QString("00001020")},  // the rest of the name is not looked at
        {"OFFICE.ZIP", std::nullopt},
        {"OFFICE0000102.ZIP", std::nullopt},
        {"OFFICE0000102X.ZIP", std::nullopt},
        {"OFFICE-0001020.ZIP", std::nullopt},
        {"OFFICE 0001020.ZIP", std::nullopt},
        {QString::fromUtf8("OFFICE\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5\xd9\xa6\xd9\xa7\xd9\xa8.ZIP"),
         std::nullopt},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(surveyCodeOfPackage(name), code) << name.toStdString();
}

// layoutDifference compares two layouts field by field and by position. An empty string means they
// match; otherwise the text names a difference and ends up in the refusal the user reads.
TEST(PackageLayouts, APackageTableMustHaveThisDatabasesFieldsInOrder) {
    const TableLayout& surv = tableLayout("TARSURV");
    TableLayout same = surv;
    // Memo fields get width 10 and the other fields keep theirs, so the empty result below shows
    // that a memo width of 10 in a package counts as a match whatever width this database
    // declares.
    for (FieldDef& f : same.fields)
        if (f.type != FieldType::Character) f.width = f.type == FieldType::Memo ? 10 : f.width;
    EXPECT_EQ(layoutDifference(same, surv), QString());

    // Each of the five copies breaks one thing: the number of fields, a name, a type, a width, or
    // the order. The swapped copy still holds the same set of fields, so a comparison by name
    // alone would let it through.
    TableLayout fewer = surv;
    fewer.fields.pop_back();
    TableLayout renamed = surv;
    renamed.fields[4].name = "PONUM";
    TableLayout retyped = surv;
    retyped.fields[6].type = FieldType::Character;
    retyped.fields[6].width = 10;
    TableLayout widened = surv;
    widened.fields[4].width = 40;
    TableLayout swapped = surv;
    std::swap(swapped.fields[2], swapped.fields[3]);
    for (const TableLayout* l : {&fewer, &renamed, &retyped, &widened, &swapped})
        EXPECT_NE(layoutDifference(*l, surv), QString());
    // The message counts fields from one while the vector counts from zero, so fields[4] is
    // reported as field 5. The incoming width, 40, comes first and this database's own, 30,
    // second.
    EXPECT_EQ(layoutDifference(widened, surv),
              "field 5 (PONUMBER) is 40 characters wide where this database has 30");
}

TEST_F(PackageReaderTest, TheTechnicianReceivesTheOfficePackage) {
    // The technician's own reference data, all of which the office's replaces.
    tech.add("TARIV", {{"CODE", "OLD1"}});
    tech.add("TARMKR", {{"CODE", "OLDMK"}});
    tech.add("TARSUPP", {{"CODE", "OLDSP"}});
    tech.add("TARTYPE", {{"CODE", "OLDTYPE"}});
    tech.add("TARTECH", {{"CODE", code8(99)}});
    // This record and the next are a pair. The situation SIT1 must survive with its own text
    // because situations are left out of the merge, while the TARLOC record shares its code with
    // the office's site 1 and must be overwritten.
    tech.add("TARSITE", {{"CODE", "SIT1"}, {"DESCRIP", "Kept"}});
    tech.add("TARLOC", {{"CODE", code8(1)}, {"DESCRIP", "Stale site name"}});
    tech.survey(code8(5), code8(1), code8(1), "D");  // closed: no refusal
    // The package made for survey 20 also carries the earlier survey 10, which is why survey 10
    // turns up on the technician's side below although it was never picked.
    officePackage(code8(20));
    // Moves the process away from the data folder first. Without this, the later check that the
    // receive leaves the current directory at dataLocation could pass without the receive having
    // done anything.
    QDir::setCurrent(QDir::tempPath());

    QStringList shownSurveys;
    SurveyScreenHooks hooks;
    hooks.showSurvey = [&](const QString& c) { shownSurveys << c; };
    ASSERT_TRUE(receive(tech, code8(20), hooks));

    const std::vector<Shown> m = tech.prompts.messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].text, "Receive a Survey Package from the Office");
    EXPECT_EQ(m[0].title, "Receive a Survey Package");
    EXPECT_EQ(m[1].text, "Receive Survey No.:" + code8(20));
    EXPECT_EQ(m[1].title, "Receive Survey");
    EXPECT_EQ(m[2].text, "Imported Survey");
    EXPECT_EQ(m[2].title, "Imported");
    EXPECT_EQ(shownSurveys, QStringList({code8(5), code8(20)}));  // first survey, then the received one
    EXPECT_EQ(tech.g.survey, code8(20));
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(), QDir(tech.g.dataLocation).canonicalPath());

    EXPECT_EQ(tech.live("TARSURV", "CODE"), QStringList({code8(5), code8(10), code8(20)}));
    EXPECT_EQ(tech.content("TARSURV").mid(1), office.content("TARSURV"));  // and survey 5 as it was
    EXPECT_EQ(tech.content("TARINSP"), office.content("TARINSP"));
    EXPECT_EQ(tech.content("TARLOC"),
              QStringList{office.content("TARLOC").first()});  // site 1 only, replaced
    EXPECT_EQ(tech.content("TARCONT"), office.content("TARCONT"));
    EXPECT_EQ(tech.content("TARCUST"), office.content("TARCUST"));
    for (const char* t : {"TARIV", "TARMKR", "TARSUPP", "TARTYPE", "TARTECH", "TAREVENT", "TARPJ"})
        EXPECT_EQ(tech.content(t), office.content(t)) << t;
    // The length is passed explicitly because the bytes contain a NUL. Built from the literal
    // alone, the QByteArray would stop after LOGO, and a logo cut short at the NUL on its way
    // through the memo file would go unnoticed.
    EXPECT_EQ(tech.table("TARPJ").first()->bytes("LOGO"), QByteArray("LOGO\0BYTES", 10));
    EXPECT_EQ(tech.live("TARSITE", "CODE"), QStringList{"SIT1"});  // situations are not merged
    // The refilled tables hold no trace of the old records, deleted or not.
    EXPECT_EQ(tech.table("TARIV").count(Visibility::All), 3);
}

// A survey with status D is closed and one with an empty status is open. The technician has one of
// each, so the test also shows that the refusal picks out the open one.
TEST_F(PackageReaderTest, AnOpenSurveyOnTheTechniciansWorkstationStopsTheReceive) {
    tech.survey(code8(3), code8(1), code8(1), "D");
    tech.survey(code8(4), code8(1), code8(1), "");
    officePackage(code8(20));
    const QStringList before = tech.dump();

    QStringList shownSurveys;
    SurveyScreenHooks hooks;
    hooks.showSurvey = [&](const QString& c) { shownSurveys << c; };
    // Two Yes answers are ready, enough to carry a receive through to the merge. That just one
    // message appears shows that the open-survey check comes before the opening question and uses
    // neither answer.
    tech.prompts.answers({Answer::Yes, Answer::Yes});
    EXPECT_FALSE(receivePackage(*tech.ctx, nullptr, withPickList(*tech.ctx, hooks)));
    ASSERT_EQ(tech.prompts.messages().size(), 1u);
    EXPECT_EQ(tech.prompts.messages()[0].text,
              "You have an existing open survey, you must close this out before importing a new one");
    EXPECT_EQ(tech.prompts.messages()[0].title, "Problem - open Survey");
    EXPECT_EQ(tech.prompts.messages()[0].icon, Icon::Exclamation);
    // The screen is sent to survey 4, the open one the user has to close, and not to the closed
    // survey 3 that precedes it.
    EXPECT_EQ(shownSurveys, QStringList{code8(4)});
    EXPECT_EQ(tech.dump(), before);

    // The office receives whatever surveys are open.
    office.survey(code8(30), code8(1), code8(2));
    office.prompts.clear();
    // This receive also returns false, so the return value proves nothing here. What counts is the
    // first text: the office gets the ordinary opening question where the technician got the
    // refusal.
    EXPECT_FALSE(receivePackage(*office.ctx, nullptr, withPickList(*office.ctx)));
    EXPECT_EQ(office.prompts.texts().front(), "Receive a Survey Package from the Remote Technician");
}

TEST_F(PackageReaderTest, APackageWhoseSurveyIsPresentIsNotListed) {
    officePackage(code8(10));
    officePackage(code8(20));
    // Status D matters here, since an open survey would stop the technician before any list was
    // built. Package 20 is then left out because survey 20 is present, even though it also carries
    // survey 10, which this workstation lacks: the survey in the package's name decides.
    tech.survey(code8(20), code8(1), code8(1), "D");  // received before and closed out

    // Only survey 10 is offered.
    QStringList offered;
    onPickList([&](const QStringList& codes) {
        offered = codes;
        // An empty optional from the pick list stands for Quit and ends the receive, so g.survey
        // is still empty afterwards.
        return std::optional<QString>();  // Quit
    });
    tech.prompts.answer(Answer::Yes);
    EXPECT_FALSE(receivePackage(*tech.ctx, nullptr, withPickList(*tech.ctx)));
    EXPECT_EQ(offered, QStringList{code8(10)});
    EXPECT_EQ(tech.g.survey, QString());

    // With every package present: "No New Readable Surveys Found".
    tech.survey(code8(10), code8(1), code8(1), "D");
    tech.prompts.clear();
    tech.prompts.answer(Answer::Yes);
    EXPECT_FALSE(receivePackage(*tech.ctx, nullptr, withPickList(*tech.ctx)));
    EXPECT_EQ(tech.prompts.last()->text, "No New Readable Surveys Found");
    EXPECT_EQ(tech.prompts.last()->title, "Problem");
}

// A free slot is a deleted inspection record whose survey code is blank. With three slots, two
// incoming records append nothing, and five fill the three slots and append two. A deleted record
// that still has its survey code must not be taken.
TEST_F(PackageReaderTest, IncomingInspectionsFillFreeSlotsBeforeTheyAppend) {
    struct Case {
        int incoming;
        qint64 appended;
    };
    for (const Case c : {Case{2, 0}, Case{5, 2}}) {
        SCOPED_TRACE(c.incoming);
        // Both workstations are built anew for each case, because the first case would use up
        // slots that the second one counts on. The constructor's flag is true for the office and
        // false for the technician.
        Workstation o(true), t(false);
        fillOffice(o);
        o.survey(code8(30), code8(1), code8(2));
        for (int i = 0; i < c.incoming; ++i)
            o.inspection(code8(30), QString("B%1").arg(i), QString("11:00:0%1").arg(i));
        // Three free slots, and a record deleted from the screen, which keeps its survey and is no slot.
        Table insp = t.table("TARINSP");
        for (int i = 0; i < 3; ++i)
            insp.markDeleted(t.inspection(QString(), "OLD", QString("08:00:0%1").arg(i)));
        // This is the fourth record added to the table, hence the get(4) at the end. Before the
        // receive the table holds four deleted records and no live one, so afterwards the plain
        // count equals the number of incoming records.
        insp.markDeleted(t.inspection(code8(2), "KEPT"));
        const qint64 before = insp.count(Visibility::All);

        o.prompts.answer(Answer::Yes);
        ASSERT_TRUE(packageSurvey(*o.ctx, code8(30), nullptr));
        ASSERT_TRUE(carry(o.g.sendSurveyDir + "OFFICE00000030.ZIP", t.g.newSurveyDir + "OFFICE00000030.ZIP"));
        ASSERT_TRUE(receive(t, code8(30)));

        // Counting with Visibility::All includes deleted records, which is what tells reuse from
        // appending. With five incoming records the total goes from 4 to 6.
        EXPECT_EQ(insp.count(Visibility::All), before + c.appended);
        EXPECT_EQ(insp.count(), c.incoming);
        EXPECT_EQ(t.content("TARINSP"), o.content("TARINSP").filter(code8(30)));
        const std::optional<Row> kept = insp.get(4, Visibility::All);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->deleted);
        EXPECT_EQ(kept->text("SURVEY"), code8(2));
        EXPECT_EQ(noBlanks(kept->text("ASSET")), "KEPT");
    }
}

// Unlike an inspection, an event kind the user deleted keeps its code and is no free slot. The
// slots come from the live records that the office's list replaces.
TEST_F(PackageReaderTest, TheEventKindsAreRebuiltThroughFreeSlots) {
    Table events = tech.table("TAREVENT");
    tech.eventKind("EV000001", "00000009", "Old text");
    tech.eventKind("EV000008", "00000008", "Dropped by the office");
    events.markDeleted(tech.eventKind("EV000005", "00000005", "Deleted from the list"));
    officePackage(code8(20));
    ASSERT_TRUE(receive(tech, code8(20)));

    // The office's three kinds: two in the old live records' slots, one appended.
    EXPECT_EQ(tech.content("TAREVENT"), office.content("TAREVENT"));
    // Three records were there, two live and one deleted. The office's three kinds take the two
    // live ones' places and need one more, which makes four.
    EXPECT_EQ(events.count(Visibility::All), 4);
    const std::optional<Row> deleted = events.get(3, Visibility::All);
    EXPECT_TRUE(deleted->deleted);
    EXPECT_EQ(deleted->text("CODE"), "EV000005");  // keeps its code and is not reused

    // A second office package with the same kinds reuses the slots and adds nothing.
    office.survey(code8(30), code8(1), code8(2));
    officePackage(code8(30));
    // Survey 20 has to be closed first, since a survey still open on the technician's workstation
    // stops the next receive before the packages are listed.
    closeOut(tech, code8(20));
    ASSERT_TRUE(receive(tech, code8(30)));
    // Still four: the three live records give three slots for the same three kinds, and the
    // deleted EV000005 stays out of it.
    EXPECT_EQ(events.count(Visibility::All), 4);
    EXPECT_EQ(tech.content("TAREVENT"), office.content("TAREVENT"));
}

// An empty table in the package is a replacement like any other, not a sign that there is nothing
// to merge. The count takes in deleted records, so the old technician must be gone altogether and
// not just marked deleted.
TEST_F(PackageReaderTest, AnOfficeWithoutTechniciansEmptiesTheTechniciansTable) {
    office.table("TARTECH").zap();
    tech.add("TARTECH", {{"CODE", code8(7)}});
    officePackage(code8(20));
    ASSERT_TRUE(receive(tech, code8(20)));
    EXPECT_EQ(tech.table("TARTECH").count(Visibility::All), 0);
}

TEST_F(PackageReaderTest, ReceivingReplacesTheEarlierSurveyAndItsInspections) {
    tech.survey(code8(10), code8(1), code8(1), "D");
    // Makes the technician's copy of survey 10 differ from the office's. Were the two alike, the
    // equal contents checked below would not show that the record had been replaced. The survey is
    // the first one added, so its record number is 1.
    tech.table("TARSURV").replaceFields(1, {{"PONUMBER", "Technician's copy"}});
    for (const char* a : {"T1", "T2", "T3"}) tech.inspection(code8(10), a);
    officePackage(code8(20));
    ASSERT_TRUE(receive(tech, code8(20)));

    EXPECT_EQ(tech.content("TARSURV"), office.content("TARSURV"));
    EXPECT_EQ(tech.content("TARINSP"), office.content("TARINSP"));
    // The old inspections became free slots, two of them refilled, the third still free.
    EXPECT_EQ(tech.table("TARINSP").count(Visibility::All), 3);
}

// The office is offered a technician's package even when it already has that survey, as it does
// here from the start. On the technician's side a package whose survey is present is left out of
// the list.
TEST_F(PackageReaderTest, TheOfficeCanReceiveTheSameTechniciansPackageTwice) {
    // The technician's side: survey 20 received, inspected and closed out.
    officePackage(code8(20));
    ASSERT_TRUE(receive(tech, code8(20)));
    tech.inspection(code8(20), "A0001", "12:00:01");
    tech.inspection(code8(20), "A0003", "12:00:03", "EV000002");
    // The close-out comes before packaging because an open survey cannot be packaged, and this
    // round trip needs a REMOTE package to carry back.
    closeOut(tech, code8(20));
    tech.prompts.clear();
    tech.prompts.answer(Answer::Yes);
    ASSERT_TRUE(packageSurvey(*tech.ctx, code8(20), nullptr));
    ASSERT_TRUE(
        carry(tech.g.sendSurveyDir + "REMOTE00000020.ZIP", office.g.newSurveyDir + "REMOTE00000020.ZIP"));

    ASSERT_TRUE(receive(office, code8(20)));
    EXPECT_EQ(office.prompts.texts().at(1), "Receive Survey No.:" + code8(20) + " from Remote Technician");
    const QStringList surveys = office.content("TARSURV"), inspections = office.content("TARINSP");
    // Counts deleted records too. The second receive has to put its inspections into the places
    // freed by the first; if it appended instead, the live contents would look the same while this
    // total grew.
    const qint64 records = office.table("TARINSP").count(Visibility::All);
    EXPECT_EQ(inspections.filter(code8(20)).size(), 2);

    // Listed again and received again: the same survey and inspections, no new records.
    ASSERT_TRUE(receive(office, code8(20)));
    EXPECT_EQ(office.content("TARSURV"), surveys);
    EXPECT_EQ(office.content("TARINSP"), inspections);
    EXPECT_EQ(office.table("TARINSP").count(Visibility::All), records);
}

TEST_F(PackageReaderTest, LowerCasePackageNamesAreListedAndReceived) {
    officePackage(code8(20), "office00000020.zip");
    ASSERT_TRUE(receive(tech, code8(20)));
    EXPECT_TRUE(tech.live("TARSURV", "CODE").contains(code8(20)));
}

TEST_F(PackageReaderTest, APackageReplacedAfterTheListingIsReadAgainInFull) {
    // The receive reads the listed package's members again only when its file is the one listed.
    const ZipEntries listed = officeEntries(code8(20));
    const QString path = tech.g.newSurveyDir + "OFFICE00000020.ZIP";
    DbfTable surv = packageTable(path, "EXPTSURV");
    for (Record& r : surv.records)
        if (r[size_t(surv.layout.fieldIndex("CODE"))].toString() == code8(20))
            r[size_t(surv.layout.fieldIndex("PONUMBER"))] = "REPLACED";
    // The pick list is the moment between listing and merging, so the callback swaps the file
    // there. What was read for the list is out of date by the time the survey is chosen.
    onPickList([&](const QStringList&) {
        EXPECT_TRUE(writeZip(path, withMember(listed, "EXPTSURV", surv.layout, surv.records)));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        // Puts the modification time a minute ahead. The rewrite may fall within the same clock
        // tick as the original, and the file would then carry the same time as when it was listed.
        EXPECT_TRUE(
            f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        return std::optional<QString>(code8(20));
    });
    tech.prompts.answers({Answer::Yes, Answer::Yes});
    ASSERT_TRUE(receivePackage(*tech.ctx, nullptr, withPickList(*tech.ctx)));
    EXPECT_EQ(noBlanks(tech.table("TARSURV").seek("TARSURV1", code8(20))->text("PONUMBER")), "REPLACED");
}

// There are three places to back out: the opening question, the pick list, and the question that
// names the survey. None may leave a trace in the database.
TEST_F(PackageReaderTest, QuitOrNoEndsTheReceiveWithoutChanges) {
    officePackage(code8(20));
    const QStringList before = tech.dump();
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        bool pick;  // whether the pick list opens (and is quit)
        // The number of prompts expected. The pick list is no prompt, so quitting in it still
        // leaves one, the opening question.
        int shown;
    };
    const std::vector<Case> cases = {
        {"No to the first question", {Answer::No}, false, 1},
        {"Quit in the pick list", {Answer::Yes}, true, 1},
        {"No to the second question", {Answer::Yes, Answer::No}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tech.prompts.clear();
        for (Answer a : c.answers) tech.prompts.answer(a);
        // A case with two answers needs a survey chosen, or the second question would not be
        // reached. The case with a single No sets neither reaction, since the receive ends before
        // the list opens.
        if (c.pick) quitPickList();
        else if (c.answers.size() == 2) choose(code8(20));
        EXPECT_FALSE(receivePackage(*tech.ctx, nullptr, withPickList(*tech.ctx)));
        EXPECT_EQ(int(tech.prompts.messages().size()), c.shown);
        EXPECT_EQ(tech.dump(), before);
    }
}

// The name decides which survey a package is offered as, and the contents must then bear it out. A
// name without a valid code and a code that EXPTSURV does not hold are both refused at the
// listing.
TEST_F(PackageReaderTest, ARenamedPackageIsTakenForTheSurveyInItsName) {
    officePackage(code8(20), "OFFICE0000002X.ZIP");
    officePackage(code8(20), "OFFICE.ZIP");
    officePackage(code8(20), "OFFICE00000099.ZIP");
    const QStringList before = tech.dump();
    tech.prompts.answer(Answer::Yes);
    EXPECT_FALSE(receivePackage(*tech.ctx, nullptr, withPickList(*tech.ctx)));
    const QStringList texts = tech.prompts.texts();
    // The five texts are the opening question, one refusal per file, and the closing message. The
    // refusals come in name order, not in the order the files were written: OFFICE.ZIP first,
    // because the dot sorts before the digits.
    ASSERT_EQ(texts.size(), 5);
    EXPECT_TRUE(
        texts[1].startsWith("Unable to read the survey package " + tech.g.newSurveyDir + "OFFICE.ZIP"));
    EXPECT_TRUE(texts[1].contains("characters 7 to 14"));
    EXPECT_TRUE(texts[2].contains("OFFICE0000002X.ZIP"));
    EXPECT_TRUE(texts[3].contains("OFFICE00000099.ZIP"));
    EXPECT_TRUE(texts[3].endsWith("Its EXPTSURV holds no survey 00000099."));
    EXPECT_EQ(texts[4], "No New Readable Surveys Found");
    EXPECT_EQ(tech.dump(), before);

    // Renamed after the earlier survey it carries, the package offers that survey.
    for (const char* f : {"OFFICE0000002X.ZIP", "OFFICE.ZIP", "OFFICE00000099.ZIP"})
        ASSERT_TRUE(QFile::remove(tech.g.newSurveyDir + f));
    officePackage(code8(20), "OFFICE00000010.ZIP");
    ASSERT_TRUE(receive(tech, code8(10)));
    // The name settles what is offered, not what is merged. Picking survey 10 brings in survey 20
    // as well, because the package holds both.
    EXPECT_EQ(tech.live("TARSURV", "CODE"), QStringList({code8(10), code8(20)}));
}

TEST_F(PackageReaderTest, DamagedForeignAndHostilePackagesAreRefusedAndChangeNothing) {
    // One real package is the base for the damaged ones, so each case departs from a valid archive
    // in a single point, or replaces the file outright. The good file is then removed to keep it
    // out of the list.
    const ZipEntries good = officeEntries(code8(20));
    const QString path = tech.g.newSurveyDir + "OFFICE00000020.ZIP";
    ASSERT_TRUE(QFile::remove(path));

    // A member written with another layout: SERIALNO 20 characters wide instead of 30.
    const auto foreignMember = [&](const QString& member, const QString& table, auto change) {
        TableLayout l = tech.table(table).layout();
        l.name = member;
        change(l);
        // The member gets the changed layout and one blank record. It is a well-formed table in
        // itself, so the refusal must come from comparing its fields with this database's.
        return withMember(good, member, l, {emptyRecord(l)});
    };
    const auto without = [&](const QByteArray& entry) {
        ZipEntries e;
        for (const auto& x : good)
            if (x.first != entry) e.push_back(x);
        return e;
    };
    const auto with = [&](const QByteArray& name, const QByteArray& data) {
        ZipEntries e = good;
        e.emplace_back(name, data);
        return e;
    };
    const auto replaced = [&](const QByteArray& entry, const QByteArray& data) {
        ZipEntries e = good;
        for (auto& x : e)
            if (x.first == entry) x.second = data;
        return e;
    };

    // When a package is refused depends on what is wrong with it. The archive itself, its entry
    // names and EXPTSURV are checked while listing; faults in the other members come to light
    // after the survey has been chosen.
    struct Case {
        const char* name;
        std::function<void()> write;
        QString expect;  // part of the refusal
        bool atListing;  // refused while listing (else at the receive, after the pick list)
    };
    const std::vector<Case> cases = {
        {"truncated zip",
         [&] {
             ASSERT_TRUE(writeZip(path, good));
             QByteArray bytes = readAll(path);
             writeAll(path, bytes.left(bytes.size() / 2));
         },
         "not a readable zip archive", true},
        {"larger than any package (a sparse file, never copied)",
         [&] {
             // Resizing an empty file gives it a size of one byte over 1 GiB without writing that
             // much data. The check on SURVEY.ZIP at the end of the loop shows that no such bulk
             // was copied into the temporary folder.
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.resize((qint64(1) << 30) + 1));
         },
         "more than a survey package can be", true},
        {"not a zip at all", [&] { writeAll(path, "PK\x03\x04 this is no archive"); },
         "not a readable zip archive", true},
        {"entry with a folder", [&] { writeZip(path, with("sub/EXPTSURV.DBF", "x")); },
         "is not a bare file name", true},
        {"entry climbing out", [&] { writeZip(path, with("../EXPTIV.DBF", "x")); }, "is not a bare file name",
         true},
        {"survey table of another structure",
         [&] {
             writeZip(path, foreignMember("EXPTSURV", "TARSURV", [](TableLayout& l) {
                          l.fields.push_back({"EXTRA", FieldType::Character, 4});
                      }));
         },
         "Its table EXPTSURV does not have the fields of this database's TARSURV", true},
        {"missing survey table", [&] { writeZip(path, without("EXPTSURV.DBF")); },
         "lacks the member EXPTSURV.DBF", true},
        {"asset table of another structure",
         [&] {
             // Index 1 is the second field, reported as field 2. The change is in EXPTIV, so the
             // package is still listed and gets refused at the receive.
             writeZip(path, foreignMember("EXPTIV", "TARIV", [](TableLayout& l) { l.fields[1].width = 20; }));
         },
         "field 2 (SERIALNO) is 20 characters wide where this database has 30", false},
        {"event kinds with a field dropped",
         [&] {
             writeZip(path,
                      foreignMember("EXPTEVENT", "TAREVENT", [](TableLayout& l) { l.fields.pop_back(); }));
         },
         "it has 7 fields where this database has 8", false},
        {"missing member, an older one of that name left behind",
         [&] {
             // The temporary folder holds a valid EXPTTYPE.DBF left from elsewhere. The reader
             // must notice that the archive lacks the member and not pick up the old file in its
             // place.
             writeZip(path, without("EXPTTYPE.DBF"));
             for (const auto& [name, data] : good)
                 if (name == "EXPTTYPE.DBF") writeAll(tech.g.tempDir + "EXPTTYPE.DBF", data);
         },
         "lacks the member EXPTTYPE.DBF", false},
        {"missing memo file", [&] { writeZip(path, without("EXPTINSP.FPT")); }, "EXPTINSP.FPT is missing",
         false},
        {"damaged table header", [&] { writeZip(path, replaced("EXPTMKR.DBF", QByteArray(40, '\xff'))); },
         "EXPTMKR.DBF", false},
        {"damaged memo file", [&] { writeZip(path, replaced("EXPTIV.FPT", QByteArray(100, '\0'))); },
         "EXPTIV.FPT", false},
    };

    const QStringList before = tech.dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        c.write();
        // The second argument says whether the pick list is expected to open, which is so for the
        // cases refused after a survey has been chosen.
        const QStringList texts = failedReceive(tech, !c.atListing);
        ASSERT_GE(texts.size(), 2);
        // Both branches expect three texts, but in a different order. At the listing the refusal
        // comes second, followed by the message that no readable survey was found. At the receive
        // the question naming the survey is second and the refusal last.
        if (c.atListing) {
            ASSERT_EQ(texts.size(), 3);
            EXPECT_TRUE(texts[1].startsWith("Unable to read the survey package " + path))
                << texts[1].toStdString();
            EXPECT_TRUE(texts[1].contains(c.expect)) << texts[1].toStdString();
            EXPECT_EQ(texts[2], "No New Readable Surveys Found");
        } else {
            ASSERT_EQ(texts.size(), 3);
            EXPECT_EQ(texts[1], "Receive Survey No.:" + code8(20));
            EXPECT_TRUE(texts[2].startsWith("Unable to read the survey package " + path))
                << texts[2].toStdString();
            EXPECT_TRUE(texts[2].contains(c.expect)) << texts[2].toStdString();
            EXPECT_TRUE(texts[2].endsWith("Nothing has been received."));
        }
        EXPECT_EQ(tech.prompts.last()->title, "Problem");
        // For a file that does not exist QFileInfo gives size 0, so this also holds in the cases
        // where no copy was made.
        EXPECT_LT(QFileInfo(tech.g.tempDir + "SURVEY.ZIP").size(), qint64(1) << 20);
        EXPECT_EQ(tech.dump(), before);
    }
    // Nothing was ever written outside the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(tech.g.newSurveyDir + "EXPTIV.DBF"));
    EXPECT_FALSE(QFileInfo::exists(tech.root.path() + "EXPTIV.DBF"));
}

TEST_F(PackageReaderTest, EntriesThatAreNoMembersAreNeverExtracted) {
    ZipEntries e = officeEntries(code8(20));
    // Tarven.WRK is the name of the work store's own file in the temporary folder. Unpacking every
    // entry there would overwrite the store while it is open.
    e.emplace_back("Tarven.WRK", "not a work store");
    e.emplace_back("NOTES.TXT", "hello");
    ASSERT_TRUE(writeZip(tech.g.newSurveyDir + "OFFICE00000020.ZIP", e));
    TableStore work = TableStore::openWorkStore(tech.g.tempDir);
    work.createTable(copyLayout(tableLayout("TARINSP"), "TMPINSP"));
    tech.ctx->workStore = &work;

    ASSERT_TRUE(receive(tech, code8(20)));
    EXPECT_TRUE(work.hasTable("TMPINSP"));
    // Compares 15 bytes, one short of the planted text's 16, so the expected value is that text
    // without its last letter. TMPINSP surviving and TMPSURV being added show that the open store
    // was still usable.
    EXPECT_NE(readAll(tech.g.tempDir + "Tarven.WRK").left(15), QByteArray("not a work stor"));
    EXPECT_FALSE(QFileInfo::exists(tech.g.tempDir + "NOTES.TXT"));
    EXPECT_TRUE(work.hasTable("TMPSURV"));
}

// A link planted in the temporary folder under the reading copy's name is replaced, never
// written through: the file it names keeps its bytes and the package is received all the same.
TEST_F(PackageReaderTest, ALinkInTheTemporaryFolderIsNeverWrittenThrough) {
#ifndef Q_OS_WIN
    // Left out on Windows, where QFile::link creates a shortcut file and not a link that a write
    // would follow.
    officePackage(code8(20));
    const QString outside = tech.g.dataLocation + "PRECIOUS.DAT";
    ASSERT_TRUE(writeAll(outside, "keep me"));
    ASSERT_TRUE(QFile::link(outside, tech.g.tempDir + kReadingCopyName));
    ASSERT_TRUE(receive(tech, code8(20)));
    EXPECT_EQ(readAll(outside), "keep me");
    EXPECT_FALSE(QFileInfo(tech.g.tempDir + kReadingCopyName).isSymLink());
    EXPECT_EQ(tech.live("TARSURV", "CODE"), QStringList({code8(10), code8(20)}));
#endif
}

TEST_F(PackageReaderTest, AFailureMidwayLeavesTheDatabaseAsItWas) {
    tech.add("TARTYPE", {{"CODE", "OLDTYPE"}});
    tech.add("TARIV", {{"CODE", "OLD1"}});
    tech.survey(code8(10), code8(1), code8(1), "D");
    tech.inspection(code8(10), "T1");
    officePackage(code8(20));
    // The last step of the merge, the refill of TARTYPE, fails.
    StoreEngine::injectAppendFailure(TableStore::containerPath(tech.g.dataLocation), "TARTYPE", "disk full");
    // Injected failures are kept outside the fixture, so they would reach later tests. The
    // destructor clears them however the test body is left, including through a failed ASSERT,
    // which returns early.
    struct Clear {
        ~Clear() { StoreEngine::clearInjectedFailures(); }
    } clear;
    // With the failure set at the last step, the other tables have been merged by the time it
    // strikes. An equal dump therefore shows that the whole merge is undone, not that it stopped
    // before starting.
    const QStringList before = tech.dump();
    EXPECT_FALSE(receive(tech, code8(20)));
    EXPECT_TRUE(tech.prompts.last()->text.startsWith("Unable to receive the survey package"));
    EXPECT_TRUE(tech.prompts.last()->text.contains("disk full")) << tech.prompts.last()->text.toStdString();
    EXPECT_TRUE(tech.prompts.last()->text.endsWith("Nothing has been received."));
    EXPECT_EQ(tech.dump(), before);
}

// The receive needs the database to itself. A second open store stands for the other user, and
// once it is closed the same package goes through, so the refusal leaves nothing behind that
// blocks a later try.
TEST_F(PackageReaderTest, AnotherWorkstationWithTheDatabaseOpenStopsTheReceive) {
    officePackage(code8(20));
    const QStringList before = tech.dump();
    TableStore other = TableStore::open(tech.g.database());
    EXPECT_FALSE(receive(tech, code8(20)));
    EXPECT_EQ(tech.prompts.last()->text, "Cannot Receive - the Project is in use by another User");
    other.close();
    EXPECT_EQ(tech.dump(), before);
    EXPECT_TRUE(receive(tech, code8(20)));
}

TEST_F(PackageReaderTest, MissingImportFolderAndNoPackages) {
    tech.prompts.answer(Answer::Yes);
    EXPECT_FALSE(receivePackage(*tech.ctx, nullptr, withPickList(*tech.ctx)));
    const QString n = "\r\n";
    EXPECT_EQ(
        tech.prompts.last()->text,
        "Unable to locate any ZIP files which might contain new surveys." + n + n +
            "These are generally found in the folder:" + n + tech.g.newSurveyDir + n + n +
            "and start with the word OFFICE (e.g. OFFICE00001020.ZIP)." + n + n +
            "If you recently received survey(s) in e-mails you should detach the zip files starting OFFICE "
            "tothat folder and try this again.");
    EXPECT_EQ(tech.prompts.last()->title, "Problem");

    // Each side looks for the other's packages: the technician's message speaks of OFFICE files
    // and the office's of REMOTE files.
    office.prompts.answer(Answer::Yes);
    EXPECT_FALSE(receivePackage(*office.ctx, nullptr, withPickList(*office.ctx)));
    EXPECT_TRUE(
        office.prompts.last()->text.contains("and start with the word REMOTE (e.g. REMOTE00001020.ZIP)."));
    EXPECT_TRUE(office.prompts.last()->text.contains("zip files starting REMOTE tothat folder"));

    // With the folder itself gone the message is a different one and names the folder in brackets,
    // so the user can tell a missing folder from an empty one.
    ASSERT_TRUE(QDir(tech.g.newSurveyDir).removeRecursively());
    tech.prompts.clear();
    tech.prompts.answer(Answer::Yes);
    EXPECT_FALSE(receivePackage(*tech.ctx, nullptr, withPickList(*tech.ctx)));
    EXPECT_EQ(tech.prompts.last()->text, "Unable to locate folder [" + tech.g.newSurveyDir + "]");
}

}  // namespace
}  // namespace tarven::test
