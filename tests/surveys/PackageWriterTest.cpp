// Packaging a survey: the office and technician's packages' entries and records, the nearest
// earlier survey, deleted records, delivery and its failures, and that nothing in the database
// changes.

#include "surveys/PackageTestSupport.h"

#include "surveys/PackageReader.h"
#include "surveys/PackageWriter.h"
#include "surveys/SurveyPackages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace tarven::test {
namespace {

// Runs packageSurvey on temporary workstations, then opens the delivered zip and compares its
// entries and records with what was put in the tables. A Workstation built with true works as the
// office and delivers OFFICE packages; one built with false works as the technician and delivers
// REMOTE packages. Each test fills the tables first, scripts the prompt answers next and packages
// last, because the answers have to be waiting when the question comes. The later tests make
// delivery fail, write to a full disk, package without a technician and count the progress
// reports.
class PackageWriterTest : public ::testing::Test {
protected:
    // Packages survey `code` on `ws`, answering Yes to the question.
    bool package(Workstation& ws, const QString& code, const SurveyScreenHooks& hooks = {}) {
        // Drops the prompts recorded by an earlier call, so a test that packages twice on one
        // workstation reads only the latest run.
        ws.prompts.clear();
        // One Yes is enough only when the question is the first prompt. On a technician's
        // workstation the survey must already name a technician, or the request for one would come
        // first and take this answer.
        ws.prompts.answer(Answer::Yes);
        return packageSurvey(*ws.ctx, code, nullptr, hooks);
    }
    // The name is joined on with no separator between, so sendSurveyDir has to end in one.
    QString exported(const Workstation& ws, const QString& name) const { return ws.g.sendSurveyDir + name; }
};

// The number of entries is fixed by the kind of package and not by the data: tables with no
// records still give a member with a layout and zero records.
TEST_F(PackageWriterTest, OfficePackageHasItsTwentyTwoEntriesInOrderWhateverTheTablesHold) {
    // One survey and nothing else: every member is there, most of them empty.
    Workstation office(true);
    // Supplies the contract, site and customer with code 1 and the organisation record that the
    // checks below look for.
    office.smallOffice();
    office.survey(code8(10), code8(1), code8(1));
    ASSERT_TRUE(package(office, code8(10)));

    const QString zip = exported(office, "OFFICE00000010.ZIP");
    // Nine tables bring a memo file beside the DBF and four (EXPTSITE, EXPTEVENT, EXPTTYPE,
    // EXPTTECH) do not: 9 x 2 + 4 = 22. The list comparison also fixes the order.
    const QStringList expected = {
        "EXPTSURV.DBF", "EXPTSURV.FPT", "EXPTINSP.DBF", "EXPTINSP.FPT",  "EXPTCONT.DBF", "EXPTCONT.FPT",
        "EXPTLOC.DBF",  "EXPTLOC.FPT",  "EXPTCUST.DBF", "EXPTCUST.FPT",  "EXPTPJ.DBF",   "EXPTPJ.FPT",
        "EXPTIV.DBF",   "EXPTIV.FPT",   "EXPTSITE.DBF", "EXPTEVENT.DBF", "EXPTMKR.DBF",  "EXPTMKR.FPT",
        "EXPTSUPP.DBF", "EXPTSUPP.FPT", "EXPTTYPE.DBF", "EXPTTECH.DBF"};
    EXPECT_EQ(zipNames(zip), expected);
    // The announced list is held to the same names as the zip, so the two cannot drift apart.
    EXPECT_EQ(packageEntries(PackageKind::Office), expected);

    EXPECT_EQ(column(packageTable(zip, "EXPTSURV"), "CODE"), QStringList{code8(10)});
    EXPECT_TRUE(packageTable(zip, "EXPTINSP").records.empty());
    EXPECT_TRUE(packageTable(zip, "EXPTTECH").records.empty());  // an office without technicians
    EXPECT_EQ(packageTable(zip, "EXPTPJ").records.size(), 1u);   // the organisation record
    // Site, contract and customer are reached from the survey: it names contract 1 and site 1, and
    // the customer follows from them.
    EXPECT_EQ(column(packageTable(zip, "EXPTLOC"), "CODE"), QStringList{code8(1)});
    EXPECT_EQ(column(packageTable(zip, "EXPTCONT"), "CODE"), QStringList{code8(1)});
    EXPECT_EQ(column(packageTable(zip, "EXPTCUST"), "CODE"), QStringList{code8(1)});

    // Every member has exactly its table's fields, in order.
    for (const PackageMember& m : packageMembers(PackageKind::Office)) {
        // Each package member is paired with the database table it is copied from, so the layouts
        // are compared pair by pair.
        const DbfTable t = packageTable(zip, m.member);
        // An empty difference means the same layout; otherwise the text says in the failure what
        // differs.
        EXPECT_EQ(layoutDifference(t.layout, office.table(m.table).layout()), QString())
            << m.member.toStdString();
    }
}

// A technician's package is narrow: one survey with its inspections, no earlier survey and no
// reference tables.
TEST_F(PackageWriterTest, TechnicianPackageCarriesTheClosedSurveyAndItsLiveInspectionsOnly) {
    Workstation tech(false);
    tech.smallOffice();
    tech.add("TARTECH", {{"CODE", code8(7)}, {"FULLNAME", "Pat Field"}});
    tech.survey(code8(10), code8(1), code8(1), "D", code8(7));
    tech.survey(code8(20), code8(1), code8(1), "D", code8(7));
    // Record 2 is survey 20, the second one added. The memo text has line breaks, so its round
    // trip through the FPT file is checked too.
    tech.table("TARSURV").replaceFields(2, {{"SCANDATA", "*** upload 1\r\nA0001\r\n"}});
    tech.inspection(code8(20), "A0001", "10:00:01");
    tech.inspection(code8(20), "A0002", "10:00:02", code8(3));  // a missing asset of the close-out
    // The record number is kept so that the inspection can be deleted after it was added, as a
    // cancelled scan is.
    const qint64 cancelled = tech.inspection(code8(20), "A0003", "10:00:03");
    tech.table("TARINSP").markDeleted(cancelled);
    // Belongs to survey 10 at the same site. An office package of survey 20 would bring survey 10
    // along; this one must leave it out.
    tech.inspection(code8(10), "A0009");
    // An asset record exists, yet the entry list below has no EXPTIV.
    tech.asset("A0001");

    ASSERT_TRUE(package(tech, code8(20)));
    EXPECT_EQ(tech.prompts.messages().front().text, "Package Up This Survey to Send to Office");
    const QString zip = exported(tech, "REMOTE00000020.ZIP");
    EXPECT_EQ(zipNames(zip), QStringList({"EXPTSURV.DBF", "EXPTSURV.FPT", "EXPTINSP.DBF", "EXPTINSP.FPT"}));

    const DbfTable surv = packageTable(zip, "EXPTSURV");
    // Stops here when the survey is missing or doubled, since the column checks below describe
    // exactly one record.
    ASSERT_EQ(surv.records.size(), 1u);
    EXPECT_EQ(column(surv, "STATUS"), QStringList{"D"});
    EXPECT_EQ(column(surv, "SCANDATA"), QStringList{"*** upload 1\r\nA0001\r\n"});
    const DbfTable insp = packageTable(zip, "EXPTINSP");
    // A0003 is missing because it was deleted and A0009 because it belongs to survey 10.
    EXPECT_EQ(column(insp, "ASSET"), QStringList({"A0001", "A0002"}));
    EXPECT_EQ(column(insp, "SURVEY"), QStringList({code8(20), code8(20)}));
}

// An office package holds the chosen survey and at most one earlier one: the nearest that is live
// and at the same site.
TEST_F(PackageWriterTest, OfficePackageTakesTheNearestEarlierLiveSurveyAtTheSite) {
    Workstation office(true);
    office.smallOffice();
    office.customer(code8(2), "Other Customer");
    office.contract(code8(2), code8(2), "C-200");
    office.site(code8(3), code8(2), "Elsewhere");
    // Every survey gets exactly one inspection, which later lets the SURVEY column of EXPTINSP be
    // compared directly with the list of surveys.
    for (int c : {10, 20, 30}) {
        office.survey(code8(c), code8(1), code8(1), c == 30 ? "" : "D");
        office.inspection(code8(c), "A" + QString::number(c));
    }
    office.survey(code8(25), code8(2), code8(3));  // another site between them
    office.inspection(code8(25), "A25");
    // Survey 28 lies closer to 30 than 20 does, so if deletion were ignored the package of 30
    // would hold 28 and 30.
    const qint64 gone = office.survey(code8(28), code8(1), code8(1), "D");
    office.table("TARSURV").markDeleted(gone);  // passed over

    struct Case {
        int packaged;
        QStringList surveys;
    };
    // For 30, survey 28 is deleted and 25 is at another site, so 20 is taken and 10 stays behind.
    // For 20 the nearest is 10. Survey 25 finds nothing earlier at site 3.
    const std::vector<Case> cases = {
        {30, {code8(20), code8(30)}},
        {20, {code8(10), code8(20)}},
        {10, {code8(10)}},  // the first survey at the site travels alone
        {25, {code8(25)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packaged);
        const std::optional<Row> s = office.table("TARSURV").seek("TARSURV1", code8(c.packaged));
        ASSERT_TRUE(s);
        // Checks the choice on its own before anything is written, so a failure here points to the
        // selection and one further down to the writing.
        EXPECT_EQ(officeSelection(*office.store, *s).surveys, c.surveys);

        ASSERT_TRUE(package(office, code8(c.packaged)));
        // code8 gives the eight-digit form, so survey 30 is delivered as OFFICE00000030.ZIP and
        // the four rounds do not overwrite each other's file.
        const QString zip = exported(office, "OFFICE" + code8(c.packaged) + ".ZIP");
        EXPECT_EQ(column(packageTable(zip, "EXPTSURV"), "CODE"), c.surveys);  // code order
        QStringList inspected;
        for (const QString& code : c.surveys) inspected << code;
        // Inspections come for the earlier survey as well as for the packaged one, one record
        // each.
        EXPECT_EQ(column(packageTable(zip, "EXPTINSP"), "SURVEY"), inspected);
    }
    // The survey at the other site brings its own contract and customer only.
    const QString zip25 = exported(office, "OFFICE00000025.ZIP");
    // Contract 2, customer 2 and site 3 are the ones survey 25 leads to; contract 1 and its
    // customer and site stay out.
    EXPECT_EQ(column(packageTable(zip25, "EXPTCONT"), "CODE"), QStringList{code8(2)});
    EXPECT_EQ(column(packageTable(zip25, "EXPTCUST"), "CODE"), QStringList{code8(2)});
    EXPECT_EQ(column(packageTable(zip25, "EXPTLOC"), "CODE"), QStringList{code8(3)});
}

// Puts a live and a deleted record side by side in the tables, so a copy that ignored the deletion
// flag would show GONE beside KEEP.
TEST_F(PackageWriterTest, DeletedRecordsNeverTravel) {
    Workstation office(true);
    office.smallOffice();
    office.survey(code8(10), code8(1), code8(1), "D");
    office.survey(code8(20), code8(1), code8(1));
    // Adds a live record and then a second one that is marked deleted at once, through the record
    // number add returns.
    const auto both = [&](const QString& table, const QVariantMap& kept, const QVariantMap& deleted) {
        office.add(table, kept);
        office.table(table).markDeleted(office.add(table, deleted));
    };
    // These inspections belong to survey 10, which travels only as the earlier survey of 20, so
    // the deletion check covers its inspections too.
    both("TARINSP", {{"SURVEY", code8(10)}, {"ASSET", "KEEP"}}, {{"SURVEY", code8(10)}, {"ASSET", "GONE"}});
    both("TARIV", {{"CODE", "KEEP"}}, {{"CODE", "GONE"}});
    both("TARMKR", {{"CODE", "KEEP"}}, {{"CODE", "GONE"}});
    both("TARSUPP", {{"CODE", "KEEP"}}, {{"CODE", "GONE"}});
    both("TARTYPE", {{"CODE", "KEEP"}}, {{"CODE", "GONE"}});
    both("TARTECH", {{"CODE", "KEEP"}}, {{"CODE", "GONE"}});
    both("TAREVENT", {{"CODE", "KEEP"}}, {{"CODE", "GONE"}});
    both("TARSITE", {{"CODE", "KEEP"}}, {{"CODE", "GONE"}});
    // A deleted copy of the site and a deleted survey at the site are not taken either.
    office.table("TARLOC").markDeleted(office.add("TARLOC", {{"CODE", code8(1)}, {"DESCRIP", "Old copy"}}));
    // Survey 15 lies between 10 and 20. If it counted, it would replace 10 as the nearest earlier
    // survey.
    office.table("TARSURV").markDeleted(office.survey(code8(15), code8(1), code8(1)));

    ASSERT_TRUE(package(office, code8(20)));
    const QString zip = exported(office, "OFFICE00000020.ZIP");
    EXPECT_EQ(column(packageTable(zip, "EXPTINSP"), "ASSET"), QStringList{"KEEP"});
    for (const char* m : {"EXPTIV", "EXPTMKR", "EXPTSUPP", "EXPTTYPE", "EXPTTECH", "EXPTEVENT", "EXPTSITE"})
        EXPECT_EQ(column(packageTable(zip, m), "CODE"), QStringList{"KEEP"}) << m;
    // Both site records have code 1, so the description is what tells the live one from the
    // deleted copy.
    EXPECT_EQ(column(packageTable(zip, "EXPTLOC"), "DESCRIP"), QStringList{"Main Warehouse"});
    EXPECT_EQ(column(packageTable(zip, "EXPTSURV"), "CODE"), QStringList({code8(10), code8(20)}));
}

// Packaging only reads the database: the dump taken before it has to match the one after it.
TEST_F(PackageWriterTest, PackagingChangesNothingAndReplacesTheDeliveredFile) {
    Workstation office(true);
    office.smallOffice();
    office.survey(code8(10), code8(1), code8(1));
    // The length 10 is given because the bytes hold a NUL; without it the array would end after 8
    // bytes and the check of binary memo data would be weaker.
    office.add("TARPJ", {{"PROJECTNO", "P1"}, {"LOGO", QByteArray("\x89PNG\r\n\x1a\n\0\1", 10)}});
    const QStringList before = office.dump();
    // Starts from a different folder, so the check after packaging proves that packaging itself
    // made the data folder current.
    QDir::setCurrent(QDir::tempPath());

    ASSERT_TRUE(package(office, code8(10)));
    EXPECT_EQ(office.dump(), before);
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(), QDir(office.g.dataLocation).canonicalPath());

    const QString delivered = exported(office, "OFFICE00000010.ZIP");
    const std::vector<Shown> shown = office.prompts.shown();
    QStringList waits;
    for (const Shown& s : shown)
        if (s.kind == Shown::Kind::Wait) waits << s.text;
    // The wait texts are picked out of everything shown, in order, so a step left out or moved
    // fails here.
    EXPECT_EQ(waits,
              QStringList({"Creating Package", "Creating Folder", "Creating ZipPackage", "Copying Files"}));
    const std::vector<Shown> messages = office.prompts.messages();
    // Exactly two messages on success: the question and the closing notice with the full path.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Package Up This Survey to Send to Technician");
    EXPECT_EQ(messages[0].title, "Package Up Survey");
    EXPECT_EQ(messages[0].buttons, Buttons::YesNo);
    EXPECT_EQ(messages[1].text, "New Survey Created As :" + delivered);
    EXPECT_EQ(messages[1].title, "Ready");

    // The staging folder keeps the package tables, not the zip.
    EXPECT_TRUE(QFileInfo::exists(office.stagingFolder() + "EXPTIV.DBF"));
    EXPECT_TRUE(QFileInfo::exists(office.stagingFolder() + "EXPTPJ.FPT"));
    // The zip is gone from here once delivered. When the copy fails it stays, as the next tests
    // check.
    EXPECT_FALSE(QFileInfo::exists(office.stagingFolder() + "OFFICE00000010.ZIP"));
    const DbfTable pj = packageTable(delivered, "EXPTPJ");
    // The organisation record from smallOffice comes first and the added one second, so the logo
    // is read from index 1.
    ASSERT_EQ(pj.records.size(), 2u);
    EXPECT_EQ(pj.records[1][3].toByteArray(), QByteArray("\x89PNG\r\n\x1a\n\0\1", 10));

    // Packaging again replaces the delivered file.
    office.asset("NEW1");
    ASSERT_TRUE(package(office, code8(10)));
    // The first package held no assets, so finding NEW1 under the same file name shows that the
    // old zip was replaced and not kept.
    EXPECT_EQ(column(packageTable(delivered, "EXPTIV"), "CODE"), QStringList{"NEW1"});
}

// A No ends the run before anything is written: the staging folder is not even created.
TEST_F(PackageWriterTest, NoToTheQuestionLeavesTheStagingFolderUntouched) {
    Workstation office(true);
    office.smallOffice();
    office.survey(code8(10), code8(1), code8(1));
    office.prompts.answer(Answer::No);
    EXPECT_FALSE(packageSurvey(*office.ctx, code8(10), nullptr));
    EXPECT_FALSE(QFileInfo::exists(office.stagingFolder()));
    // shown() also counts the wait texts, so a size of one means that no step was announced after
    // the question.
    EXPECT_EQ(office.prompts.shown().size(), 1u);
}

// The tables and the zip are finished before the export folder is looked for, so a missing folder
// costs only the delivery.
TEST_F(PackageWriterTest, AMissingExportFolderIsReportedAndTheZipStaysInTheStagingFolder) {
    Workstation office(true);
    office.smallOffice();
    office.survey(code8(10), code8(1), code8(1));
    // Asserted because the packaging would simply succeed if the folder were still there.
    ASSERT_TRUE(QDir(office.g.sendSurveyDir).removeRecursively());

    EXPECT_FALSE(package(office, code8(10)));
    // last() gives a pointer, so the test stops here when nothing was shown, before it is
    // dereferenced.
    ASSERT_NE(office.prompts.last(), nullptr);
    EXPECT_EQ(office.prompts.last()->text, "Unable to locate folder [" + office.g.sendSurveyDir + "]");
    EXPECT_EQ(office.prompts.last()->title, "Problem");
    for (const Shown& s : office.prompts.messages())
        EXPECT_NE(s.title, "Insert Media");  // the drive is there
    EXPECT_TRUE(QFileInfo::exists(office.stagingFolder() + "OFFICE00000010.ZIP"));
    EXPECT_FALSE(QFileInfo::exists(office.g.sendSurveyDir));  // packaging never creates it

    // The next packaging erases the zip left behind first and delivers.
    ASSERT_TRUE(QDir().mkpath(office.g.sendSurveyDir));
    // The second run has to get past the zip left in the staging folder by the first, which has
    // the same name.
    EXPECT_TRUE(package(office, code8(10)));
    EXPECT_FALSE(QFileInfo::exists(office.stagingFolder() + "OFFICE00000010.ZIP"));
}

// Makes the final copy fail in two ways and checks the message and the files left afterwards.
TEST_F(PackageWriterTest, ACopyThatFailsIsReportedUnderReadyWithTheReason) {
    enum class Target { FolderInTheWay, ReadOnlyFolder };
    // Each round builds its own workstation, so a blocked folder from one round cannot affect the
    // next.
    for (const Target target : {Target::FolderInTheWay, Target::ReadOnlyFolder}) {
        SCOPED_TRACE(int(target));
        Workstation office(true);
        office.smallOffice();
        office.survey(code8(10), code8(1), code8(1));
        const QString delivered = office.g.sendSurveyDir + "OFFICE00000010.ZIP";
        // Drops the trailing separator, so the permissions are set on the folder by its plain
        // name.
        const QString exportFolder = QDir::cleanPath(office.g.sendSurveyDir);
        if (target == Target::FolderInTheWay) {
            ASSERT_TRUE(QDir().mkpath(delivered));  // a folder where the delivered file should go
        } else {
            // Read and execute let the folder be found and entered, while creating a file in it
            // fails.
            ASSERT_TRUE(QFile::setPermissions(exportFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            // Tries a write to learn whether the permissions take effect. If it succeeds the copy
            // would too, so the round is left out after write access is restored.
            if (QFile probe(office.g.sendSurveyDir + "probe"); probe.open(QIODevice::WriteOnly)) {
                // Permissions do not bind this process (it runs as the superuser).
                probe.remove();
                QFile::setPermissions(
                    exportFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                continue;
            }
        }
        EXPECT_FALSE(package(office, code8(10)));
        // Restored before the assertions, because a failing ASSERT leaves the function and the
        // temporary folder could then not be cleared.
        QFile::setPermissions(exportFolder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_NE(office.prompts.last(), nullptr);
        const QString text = office.prompts.last()->text;
        const QString head = "Unable to Copy New Survey to :" + delivered + "\r\n\r\nUnable to copy ";
        EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
        // The reason the copy failed follows the two paths.
        EXPECT_TRUE(text.contains(" to " + delivered + ": ")) << text.toStdString();
        // The first mention of the delivered path is followed by a line break, so searching for
        // the path plus a colon and space finds the second. Anything beyond those two characters
        // is the reason.
        EXPECT_GT(text.size(), text.indexOf(delivered + ": ") + delivered.size() + 2) << text.toStdString();
        EXPECT_EQ(office.prompts.last()->title, "Ready");
        EXPECT_TRUE(QFileInfo::exists(office.stagingFolder() + "OFFICE00000010.ZIP"));
        // Asks for a file and not just for existence, because in the first case a folder of that
        // name is there by design.
        EXPECT_FALSE(QFileInfo(delivered).isFile());
    }
}

// A staging folder on a disk that fills up part way: the failure says the disk is full and names
// the folder. (A small disk of its own is mounted for it; where that cannot be done, as a user
// that may not mount, the test has nothing to run on.)
TEST_F(PackageWriterTest, AFullDiskIsSaidWithItsFolder) {
#ifdef Q_OS_LINUX
    TempFolder small;
    const QByteArray at = QFile::encodeName(small.path());
    QProcess mount;
    // 256k is 262144 bytes, room for the first tables but not for the inspections added below.
    mount.start("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", small.path()});
    if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        GTEST_SKIP() << "no small disk can be mounted here";
    // Declared after the temporary folder and so destroyed before it: the disk is unmounted first
    // and the folder removed afterwards, also when an assertion ends the test early.
    struct Unmount {
        QString at;
        ~Unmount() { QProcess::execute("umount", {at}); }
    } unmount{small.path()};

    Workstation office(true);
    office.smallOffice();
    office.survey(code8(10), code8(1), code8(1));
    {
        Transaction tx(*office.store);
        // Each remark is at least 16 characters repeated 12 times, 192 in all, so 2000 of them
        // need at least 384000 bytes and cannot fit on the disk.
        for (int i = 0; i < 2000; ++i)
            office.add("TARINSP", {{"SURVEY", code8(10)},
                                   {"ASSET", QString::number(i)},
                                   {"COMMENTS", QString("a long remark %1 ").arg(i).repeated(12)}});
        tx.commit();
    }
    const Row survey = *office.table("TARSURV").seek(QString(tables::kSurveys.byCode), code8(10));
    // The writer is used directly because it takes the folder to write to, which lets the small
    // disk stand in for the usual staging folder.
    PackageWriter writer(*office.store, small.path());
    EXPECT_FALSE(writer.writeTables(PackageKind::Office, survey));
    // Only the start of the message is fixed: the cause and the folder in the system's own
    // notation.
    EXPECT_TRUE(writer.error().startsWith("The disk holding the folder " +
                                          QDir::toNativeSeparators(small.path()) + " is full"))
        << writer.error().toStdString();
#else
    GTEST_SKIP() << "mounts a small disk of the system's own kind";
#endif
}

// On a technician's workstation a missing technician leads to a message, then to the edit form,
// and only a saved form leads on to the question.
TEST_F(PackageWriterTest, ATechnicianMustBeNamedBeforeATechniciansPackage) {
    Workstation tech(false);
    tech.smallOffice();
    tech.add("TARTECH", {{"CODE", code8(7)}, {"FULLNAME", "Pat Field"}});
    tech.survey(code8(10), code8(1), code8(1), "D");

    // The edit form closes without a technician: nothing more happens.
    QStringList edited;
    SurveyScreenHooks quitting;
    // Returning false tells packageSurvey that the form was left without saving; the recorded code
    // shows which survey it was opened for, and that it was opened once.
    quitting.editSurvey = [&](const QString& code) {
        edited << code;
        return false;
    };
    tech.prompts.answer(Answer::Ok);
    EXPECT_FALSE(packageSurvey(*tech.ctx, code8(10), nullptr, quitting));
    EXPECT_EQ(edited, QStringList{code8(10)});
    ASSERT_EQ(tech.prompts.messages().size(), 1u);
    EXPECT_EQ(tech.prompts.messages()[0].text,
              "You need to specify a technician before packaging up a survey");
    EXPECT_EQ(tech.prompts.messages()[0].title, "Specify a Technician");
    EXPECT_FALSE(QFileInfo::exists(tech.stagingFolder()));

    // A technician chosen and saved there: the question follows and the package is made.
    SurveyScreenHooks saving;
    saving.editSurvey = [&](const QString&) {
        // The hook writes the technician to record 1, the only survey. The package below contains
        // it, so the survey is read again after the form closes.
        tech.table("TARSURV").replaceFields(1, {{"TECHNICIAN", code8(7)}});
        return true;
    };
    tech.prompts.clear();
    // Answers are used in order: Ok for the request to name a technician, Yes for the packaging
    // question.
    tech.prompts.answers({Answer::Ok, Answer::Yes});
    EXPECT_TRUE(packageSurvey(*tech.ctx, code8(10), nullptr, saving));
    EXPECT_EQ(tech.prompts.texts().at(1), "Package Up This Survey to Send to Office");
    EXPECT_EQ(column(packageTable(exported(tech, "REMOTE00000010.ZIP"), "EXPTSURV"), "TECHNICIAN"),
              QStringList{code8(7)});

    // Office mode packages a survey without a technician without asking for one.
    Workstation office(true);
    office.smallOffice();
    office.survey(code8(10), code8(1), code8(1));
    EXPECT_TRUE(package(office, code8(10)));
    EXPECT_EQ(office.prompts.texts().front(), "Package Up This Survey to Send to Technician");
}

// Adds nothing to PackageExchange, which supplies the office and tech workstations and the helpers
// that package and receive; it gives these tests a suite name of their own.
class PackageProgressTest : public PackageExchange {};

TEST_F(PackageProgressTest, PackagingAndReceivingShowTheirStepsWithCounts) {
    // Turns each progress report into text such as "Copying Files 1/18", so that step, count and
    // total are compared together.
    const auto reports = [](const Workstation& ws) {
        QStringList out;
        for (const ProgressShown& p : ws.prompts.progressShown())
            out << QStringLiteral("%1 %2/%3").arg(p.text).arg(p.done).arg(p.total);
        return out;
    };
    officePackage(code8(20));
    const QStringList packaging = reports(office);
    // Surveys 10 and 20, two inspections, contract, site, customer, organisation, three assets,
    // three event kinds, maker, supplier, type, technician: 18 records.
    EXPECT_EQ(packaging.filter("Copying Files").first(), "Copying Files 1/18");
    EXPECT_EQ(packaging.filter("Copying Files").last(), "Copying Files 18/18");
    // This step counts to 100 and not to the number of records.
    EXPECT_EQ(packaging.filter("Creating ZipPackage").last(), "Creating ZipPackage 100/100");
    // All the packaging steps share one progress window, which is taken down once.
    EXPECT_EQ(office.prompts.progressEnds(), 1);

    // Receiving takes the package just made by the office, so its totals follow from the same
    // records, for example 2 surveys and 3 assets.
    ASSERT_TRUE(receive(tech, code8(20)));
    const QStringList receiving = reports(tech);
    for (const char* step :
         {"Receiving Surveys 0/2", "Receiving Inspections 2/2", "Receiving Assets 0/3",
          "Receiving Assets 3/3", "Receiving Event Kinds 3/3", "Receiving Technicians 1/1"})
        EXPECT_TRUE(receiving.contains(step)) << step << " in " << receiving.join(", ").toStdString();
    EXPECT_EQ(tech.prompts.progressEnds(), 1);
}

}  // namespace
}  // namespace tarven::test
