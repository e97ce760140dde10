// The online update against a real loopback web server (Python's http.server serving a
// temporary folder): the information page, the update zip built in the test and signed with a
// key pair made in the test, the hand-off files, and the real updater program taking the file
// that the update left.
#include "setup/OnlineUpdateFixture.h"

#include <QRegularExpression>

namespace tarven {
namespace {

using namespace test;

// A key fills the first 8 characters of a line, the 9th is skipped, and the value starts at the
// 10th. That is why "SUBVER :" needs its blank: with it, all three keys have the same length.
TEST(InformationPage, KeysValuesAndLines) {
    struct Case {
        const char* what;
        QString page;
        UpdateInfo expected;
    };
    // The first 280 characters make up one line and the rest starts the next. VERSION then stands
    // at the beginning of a line and is read as a key, although the page has no line break there.
    const QString longLine = QString(280, QLatin1Char('x')) + "VERSION: 9.99";
    // In the third case "VERSION:=1.1 " loses the "=" but keeps its last blank, and a lone CR ends
    // the line. In the fourth, the final "VERSION:" has no value and still replaces 2.0, leaving
    // an empty text. In the 255-character case the line has 9 + 270 = 279 characters, so the limit
    // on the value does the cutting, not the limit on the line.
    const Case cases[] = {
        {"plain keys", "PRODUCT: Tarven\r\nVERSION: 1.01\r\nSUBVER : B", {"Tarven", "1.01", "B"}},
        {"small letters, LF ends", "product: Tarven\nversion: 1.1\nsubver : a\n", {"Tarven", "1.1", "a"}},
        {"9th character skipped whatever it is, nothing trimmed",
         "VERSION:=1.1 \rSUBVER :  Z",
         {"", "1.1 ", " Z"}},
        {"later lines replace earlier ones", "VERSION: 1.0\r\nVERSION: 2.0\r\nVERSION:", {"", "", ""}},
        {"key without its blank before the colon", "SUBVER: C\r\n", {"", "", ""}},
        {"a line over 280 counts as several", longLine, {"", "9.99", ""}},
        {"value at most 255 characters",
         "PRODUCT: " + QString(270, QLatin1Char('p')),
         {QString(255, QLatin1Char('p')), "", ""}},
        {"keys inside a line are not keys", "<p>VERSION: 3.0</p>", {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UpdateInfo info = readInformationPage(c.page);
        EXPECT_EQ(info.product, c.expected.product);
        EXPECT_EQ(info.version, c.expected.version);
        EXPECT_EQ(info.subVer, c.expected.subVer);
    }
}

// The results fit a comparison of version and sub-version joined into one text, not of numbers.
// "1.1A" beats "1.01B" at the third character, and "1.001Z" loses at the fourth. "1.01 D" also
// loses, because its blank sorts before the "B" of "1.01B".
TEST(InformationPage, OfferIsATextComparison) {
    struct Case {
        UpdateInfo info;
        UpdateOffer offer;
        const char* zip;
    };
    // The page's product only has to begin with the program's name, in the same letter case:
    // "Tarven Pro" passes, "TARVEN" and "Tar" do not. A blank product counts as no information at
    // all. The zip name is built from the program's own name, drops the dots of the version and
    // keeps its blanks.
    const Case cases[] = {
        {{"Tarven", "1.01", "B"}, UpdateOffer::UpToDate, "Tarven101B.zip"},
        {{"Tarven", "1.01", "D"}, UpdateOffer::Offered, "Tarven101D.zip"},
        {{"Tarven", "1.1", "A"}, UpdateOffer::Offered, "Tarven11A.zip"},
        {{"Tarven", "1.001", "Z"}, UpdateOffer::UpToDate, "Tarven1001Z.zip"},
        {{"Tarven", "1.01 ", "D"}, UpdateOffer::UpToDate, "Tarven101 D.zip"},
        {{"Tarven", "1.1 ", "A"}, UpdateOffer::Offered, "Tarven11 A.zip"},
        {{"Tarven", "1.01", "b"}, UpdateOffer::Offered, "Tarven101b.zip"},
        {{"Tarven Pro", "1.02", "A"}, UpdateOffer::Offered, "Tarven102A.zip"},
        {{"TARVEN", "9.99", "Z"}, UpdateOffer::WrongProduct, "Tarven999Z.zip"},
        {{"Tar", "9.99", "Z"}, UpdateOffer::WrongProduct, "Tarven999Z.zip"},
        {{"", "9.99", "Z"}, UpdateOffer::NoInformation, "Tarven999Z.zip"},
        {{"   ", "9.99", "Z"}, UpdateOffer::NoInformation, "Tarven999Z.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.info.product + "|" + c.info.version + "|" + c.info.subVer).toStdString());
        // The program's own version is passed padded with blanks. The padding must not take part
        // in the comparison, or "1.01 D" would sort after it and be offered.
        EXPECT_EQ(updateOffer(c.info, "Tarven", "1.01      ", "B"), c.offer);
        EXPECT_EQ(updateZipName("Tarven", c.info), QString::fromLatin1(c.zip));
    }
    // Fully encoded output is compared because the default form of a URL may show the %20 as a
    // plain blank.
    EXPECT_EQ(updateResourceUrl("http://h/", "shdata/", "Tarven11 A.zip").toString(QUrl::FullyEncoded),
              "http://h/shdata/Tarven11%20A.zip");
    // A name from the page stays one file name under the folder.
    EXPECT_EQ(updateResourceUrl("http://h/", "shdata/", "../x?y#z").path(QUrl::FullyEncoded),
              "/shdata/..%2Fx%3Fy%23z");
}

// No zip is ever put on the server here, so an accepted offer ends as Failed after the request,
// which shows that the right name was asked for without installing anything.
TEST_F(OnlineUpdateTest, PagesFromTheServer) {
    struct Case {
        const char* what;
        QByteArray page;
        Answer answer;
        UpdateEnd end;
        QString firstText;  // the first message, before the page text
        QString firstTitle;
        QString zipAsked;  // the request for the zip, "" = none
    };
    // The expected requests end in a blank, the one that follows the path in an HTTP request line.
    // The whole file name has to match, not just its beginning.
    const Case cases[] = {
        {"up to date", page("Tarven", "1.01", "B"), Answer::Yes, UpdateEnd::UpToDate,
         "No Update found:", "System up-to-date", ""},
        {"sub-version D offered", page("Tarven", "1.01", "D"), Answer::Yes, UpdateEnd::Failed,
         "There is an Update available (in Zip format).\r\nVersion :1.01 - D\r\nDo you want to install it",
         "Download Update", "GET /shdata/Tarven101D.zip "},
        {"1.1 A offered, declined", page("Tarven", "1.1", "A"), Answer::No, UpdateEnd::Declined,
         "There is an Update available (in Zip format).\r\nVersion :1.1 - A\r\nDo you want to install it",
         "Download Update", ""},
        {"1.001 Z not offered", page("Tarven", "1.001", "Z"), Answer::Yes, UpdateEnd::UpToDate,
         "No Update found:", "System up-to-date", ""},
        {"small-letter keys", "product: Tarven\nversion: 1.01\nsubver : D\n", Answer::Yes, UpdateEnd::Failed,
         "There is an Update available (in Zip format).\r\nVersion :1.01 - D\r\nDo you want to install it",
         "Download Update", "GET /shdata/Tarven101D.zip "},
        {"blank after the version", page("Tarven", "1.1 ", "A"), Answer::Yes, UpdateEnd::Failed,
         "There is an Update available (in Zip format).\r\nVersion :1.1  - A\r\nDo you want to install it",
         "Download Update", "GET /shdata/Tarven11%20A.zip "},
        {"no product", "VERSION: 9.99\r\nSUBVER : Z\r\n", Answer::Yes, UpdateEnd::NoInformation,
         "No Update Information found:", "Problem?", ""},
        {"wrong product", page("Other", "9.99", "Z"), Answer::Yes, UpdateEnd::WrongProduct,
         "Update for WRONG PRODUCT found:", "Problem", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        servePage(c.page);
        // The server's log keeps growing through the cases, so a case that must not ask for a zip
        // is judged by the count before and after its own run.
        const int requestsBefore = int(server.requestLog().count("GET /shdata/"));
        EXPECT_EQ(runUpdate({c.answer}), c.end);
        const auto shown = prompts.messages();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0].icon, Icon::Exclamation);
        EXPECT_EQ(shown[0].title, c.firstTitle);
        // These three ends are decided by the page alone. They show one message, made of a
        // heading, a line break and the page's text, and never ask a question.
        if (c.end == UpdateEnd::UpToDate || c.end == UpdateEnd::NoInformation ||
            c.end == UpdateEnd::WrongProduct) {
            // The message shows the page as it came.
            EXPECT_EQ(shown[0].text, c.firstText + crlf + QString::fromUtf8(c.page));
            EXPECT_EQ(shown.size(), 1u);
        } else {
            EXPECT_EQ(shown[0].text, c.firstText);
            EXPECT_EQ(shown[0].buttons, Buttons::YesNo);
        }
        const QString log = server.requestLog();
        if (!c.zipAsked.isEmpty()) {
            EXPECT_TRUE(log.contains(c.zipAsked)) << log.toStdString();
            // No zip there: the request's error and the zip's name.
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_TRUE(shown[1].text.startsWith("Error:" + crlf));
            // Only the fixed wording around the network error is compared, since the error text
            // itself comes from the request.
            EXPECT_TRUE(
                shown[1].text.contains(crlf + "Problem encountered while trying to download file:" + crlf));
            EXPECT_EQ(shown[1].title, "Problem");
        } else {
            EXPECT_EQ(int(log.count("GET /shdata/")), requestsBefore);
        }
        // The expected folder is spelled out instead of read from the globals, so a change made
        // during an earlier case would show up too.
        expectNothingChanged(root.path() + "updates" + QDir::separator());
    }
}

// When the page cannot be fetched, the error text takes the page's place. It appears once as the
// request's own error and again under the heading for missing information.
TEST_F(OnlineUpdateTest, FailedPageRequestShowsTheErrorTwice) {
    for (const bool noAddress : {false, true}) {
        SCOPED_TRACE(noAddress ? "no server address set" : "nothing listening");
        const test::ClosedLoopbackPort nobody;
        // The publisher key stays valid and only the address changes, so the failure can come from
        // nothing but the request.
        writeInstallSettings(keys.publicKey, noAddress
                                                 ? QString()
                                                 : QStringLiteral("http://127.0.0.1:%1/").arg(nobody.port()));
        EXPECT_EQ(runUpdate(), UpdateEnd::NoInformation);
        const auto shown = prompts.messages();
        ASSERT_EQ(shown.size(), 2u);
        ASSERT_TRUE(shown[0].text.startsWith("Error:" + crlf));
        // "Error:" and the CR LF after it take 8 characters, so what is left is the bare error.
        // The assertion above makes sure that this prefix is there.
        const QString error = shown[0].text.mid(8);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(shown[0].title, "Problem");
        EXPECT_EQ(shown[1].text, "No Update Information found:" + crlf + error);
        EXPECT_EQ(shown[1].title, "Problem?");
        expectNothingChanged(root.path() + "updates" + QDir::separator());
    }
}

// The full path of a good update: page, question, download, signature check, copy to the update
// folder, hand-off files, updater start and program end. The last step runs the real updater on
// what was left behind.
TEST_F(OnlineUpdateTest, SignedUpdateIsHandedToTheUpdater) {
    servePage(page("Tarven", "1.01", "D"));
    serveSignedZip(kNewProgram, keys.secretKey);
    // A download left from an earlier check is replaced.
    ASSERT_TRUE(writeAll(g.tempDir + "Tarven.zip", "old zip"));
    ASSERT_TRUE(writeAll(g.tempDir + programName(), "old program"));

    std::vector<QString> started;
    // All callbacks write into one list, so their order is checked as well as their texts.
    UpdateView view;
    view.showDownloadPanel = [&] { started.push_back("panel"); };
    view.setMessage = [&](const QString& m) { started.push_back("message:" + m); };
    prompts.answers({Answer::Yes});
    // Built by hand because runUpdate() passes no view. That is also why the answer is scripted
    // here.
    OnlineUpdate update(g, prompts, install, seams, view);
    ASSERT_EQ(update.run(), UpdateEnd::HandedOver) << prompts.texts().join("|").toStdString();
    // The final empty message clears the waiting text.
    EXPECT_EQ(started, (std::vector<QString>{"panel", "message:Downloading, please wait...", "message:"}));

    // The verified file and its signature in the update folder, which was created for them.
    const QString updates = root.path() + "updates" + QDir::separator();
    EXPECT_EQ(readAll(updates + programName()), kNewProgram);
    EXPECT_TRUE(test::acceptedAsNewer(updates + programName(), keys.publicKey));
    // The verified program is copied to the update folder, not moved, and the extracted one has
    // replaced the old file in the temporary folder.
    EXPECT_EQ(readAll(g.tempDir + programName()), kNewProgram);
    EXPECT_NE(readAll(g.tempDir + "Tarven.zip"), QByteArray("old zip"));
    // The hand-off file, the settings file with the update folder in line 2, the updater started
    // with an argument list (none), and the program ended.
    EXPECT_EQ(readAll(g.whereAmI + "Tarven.PAR"), g.docLocation.toUtf8());
    const QStringList lines = iniLines();
    // An assertion, because the next line reads the list by index.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[1], updates);
    // The recording system only notes the request to start the updater; nothing runs until
    // runRealUpdater() is called further down.
    ASSERT_EQ(os.calls().size(), 1u);
    EXPECT_EQ(os.calls()[0].kind, RecordingOs::Call::Kind::StartProgram);
    EXPECT_EQ(os.calls()[0].target, updaterFile());
    EXPECT_TRUE(os.calls()[0].arguments.isEmpty());
    EXPECT_EQ(os.calls()[0].workingDir, g.whereAmI);
    // The end of the program is a counter in the test bench, so the test goes on after it.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(prompts.messages().size(), 1u);  // the question alone

    // The real updater takes the file that was left for it.
    EXPECT_EQ(runRealUpdater(), 0);
    // Exit code 0 alone would not show which program is in place, so the file's bytes are compared
    // with the new release.
    EXPECT_EQ(readAll(programFile()), kNewProgram);
}

// The zip holds the same good program in every case and only the proof of its origin varies. All
// the cases must end alike: the refusal message, nothing installed, and no program file left in
// the temporary folder.
TEST_F(OnlineUpdateTest, ProgramFileWithoutAValidSignatureIsNotUsed) {
    // A properly made key pair, so its signature is sound in itself and fails only because the
    // installation names another publisher.
    const signature::KeyPair stranger = signature::generateKeyPair();
    struct Case {
        const char* what;
        QByteArray signingKey;        // "" = no signature in the zip
        QByteArray signedBytes;       // what the signature covers
        bool publisherKnown = true;   // the installation names a publisher key
        bool staleSignature = false;  // an earlier download's valid pair lies in the temp folder
    };
    // Without an installed publisher key even a correct signature must be refused; a missing key
    // does not switch the check off.
    const Case cases[] = {
        {"unsigned", {}, {}},
        {"signed by someone else", stranger.secretKey, kNewProgram},
        {"signature of other bytes", keys.secretKey, "the program before tampering"},
        {"no publisher key installed", keys.secretKey, kNewProgram, false},
        {"unsigned, with an earlier signed download left over", {}, {}, true, true},
    };
    servePage(page("Tarven", "1.01", "D"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeInstallSettings(c.publisherKnown ? keys.publicKey : QByteArray(), server.baseUrl());
        if (!c.publisherKnown) {
            EXPECT_TRUE(install.publisherKey.isEmpty());
        }
        // The zip's program file, and a signature that does not fit it.
        TempFolder staging;
        ASSERT_TRUE(writeAll(staging.file(programName()), kNewProgram));
        ZipWriter zip;
        ASSERT_TRUE(zip.create(web.path() + "shdata" + QDir::separator() + "Tarven101D.zip"));
        ASSERT_TRUE(zip.addFile(staging.file(programName())));
        if (!c.signingKey.isEmpty()) {
            ASSERT_TRUE(
                writeAll(staging.file(signatureName()), test::signedAsRelease(c.signedBytes, c.signingKey)));
            ASSERT_TRUE(zip.addFile(staging.file(signatureName())));
        }
        ASSERT_TRUE(zip.close());
        // The leftover signature covers exactly the bytes of the unsigned program in the zip. If
        // it survived until the check, the new download would pass with it, so old files have to
        // be gone before the zip is unpacked.
        if (c.staleSignature) {
            ASSERT_TRUE(writeAll(g.tempDir + programName(), kNewProgram));
            ASSERT_TRUE(
                writeAll(g.tempDir + signatureName(), test::signedAsRelease(kNewProgram, keys.secretKey)));
        }

        const QString before = g.updateFolder;
        EXPECT_EQ(runUpdate(), UpdateEnd::Failed);
        ASSERT_NE(prompts.last(), nullptr);
        EXPECT_EQ(prompts.last()->text, kNotVerified);
        EXPECT_EQ(prompts.last()->title, "Problem");
        EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
        expectNothingChanged(before);
        // The refused program is deleted from the temporary folder, also where an earlier copy lay
        // there before the run.
        EXPECT_FALSE(QFileInfo::exists(g.tempDir + programName()));
    }
}

TEST_F(OnlineUpdateTest, ZipWithoutAProgramFileAtItsTop) {
    servePage(page("Tarven", "1.01", "D"));
    // A valid signature goes with the misplaced programs, so they are refused for their place in
    // the zip and not for their origin.
    const QByteArray sig = test::signedAsRelease(kNewProgram, keys.secretKey);
    const QString zipPath = web.path() + "shdata" + QDir::separator() + "Tarven101D.zip";
    struct Case {
        const char* what;
        std::vector<std::pair<QByteArray, QByteArray>> entries;  // empty = not a zip at all
        QStringList messages;
    };
    const QByteArray name = programName().toUtf8();
    // The update takes a program file only from the top of the zip. An archive that cannot be
    // opened gives two messages, first its own and then the general one about the executable.
    const Case cases[] = {
        {"program in a sub-folder",
         {{"sub/" + name, kNewProgram}, {"sub/" + name + ".sig", sig}},
         {"Unable to extract system executable successfully"}},
        {"program reached through ..",
         {{"../" + name, kNewProgram}, {"../" + name + ".sig", sig}},
         {"Unable to extract system executable successfully"}},
        {"no program file", {{"readme.txt", "hello"}}, {"Unable to extract system executable successfully"}},
        {"not a zip", {}, {"Unable to open ZIP file", "Unable to extract system executable successfully"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.entries.empty()) ASSERT_TRUE(writeAll(zipPath, "this is no zip archive"));
        else ASSERT_TRUE(writeRawZip(zipPath, c.entries));
        const QString before = g.updateFolder;
        EXPECT_EQ(runUpdate(), UpdateEnd::Failed);
        QStringList texts = prompts.texts();
        // What remains are the failure messages, which are compared as a complete list.
        texts.removeFirst();  // the question
        EXPECT_EQ(texts, c.messages);
        expectNothingChanged(before);
        EXPECT_FALSE(QFileInfo::exists(g.tempDir + programName()));
        EXPECT_FALSE(QFileInfo::exists(root.path() + "sub"));
        // The temporary folder lies directly under root, so this is where an entry named "../"
        // plus the program name would land if its path were followed.
        EXPECT_FALSE(QFileInfo::exists(root.path() + programName()));
    }
}

// The entries are in capitals and the signature comes before the program. Both must still be
// found, and written under the program's usual spelling.
TEST_F(OnlineUpdateTest, NamesInAnotherCaseAreTakenUnderTheNamesTheUpdaterLooksFor) {
    servePage(page("Tarven", "1.01", "D"));
    const QByteArray upper = programName().toUpper().toUtf8();
    ASSERT_TRUE(writeRawZip(web.path() + "shdata" + QDir::separator() + "Tarven101D.zip",
                            {{"readme.txt", "x"},
                             {upper + ".SIG", test::signedAsRelease(kNewProgram, keys.secretKey)},
                             {upper, kNewProgram}}));
    ASSERT_EQ(runUpdate(), UpdateEnd::HandedOver) << prompts.texts().join("|").toStdString();
    const QString updates = root.path() + "updates" + QDir::separator();
    // The check looks for the usual names, so on a file system that tells cases apart it fails if
    // the capitals from the zip are kept.
    EXPECT_TRUE(test::acceptedAsNewer(updates + programName(), keys.publicKey));
}

// Three updates in a row with a changing setting: an empty one becomes "TEMPDIR", "TEMPDIR"
// becomes the incoming folder, and three blanks become "TEMPDIR" followed by those blanks.
TEST_F(OnlineUpdateTest, EmptyUpdateFolderLeavesTheFileInTempThenIncoming) {
    servePage(page("Tarven", "1.01", "D"));
    serveSignedZip(kNewProgram, keys.secretKey);

    g.updateFolder = QString();
    ASSERT_EQ(runUpdate(), UpdateEnd::HandedOver) << prompts.texts().join("|").toStdString();
    EXPECT_EQ(g.updateFolder, "TEMPDIR");
    // value(1) gives an empty text when there is no second line, so a short settings file fails
    // the comparison instead of ending the test with a bad index.
    EXPECT_EQ(iniLines().value(1), "TEMPDIR");
    // The file stays in the temporary folder with its signature beside it.
    EXPECT_TRUE(test::acceptedAsNewer(g.tempDir + programName(), keys.publicKey));
    EXPECT_FALSE(QFileInfo::exists(g.incoming));
    EXPECT_EQ(os.calls().size(), 1u);

    // The next update replaces the marker by the incoming folder.
    ASSERT_EQ(runUpdate(), UpdateEnd::HandedOver) << prompts.texts().join("|").toStdString();
    EXPECT_EQ(g.updateFolder, g.incoming);
    EXPECT_EQ(iniLines().value(1), g.incoming);
    EXPECT_TRUE(test::acceptedAsNewer(g.incoming + programName(), keys.publicKey));
    // runUpdate() clears the prompts but neither the recorded calls nor the end counter, so both
    // add up over the runs.
    EXPECT_EQ(os.calls().size(), 2u);
    EXPECT_EQ(ended, 2);

    // Blanks in an empty setting follow the marker.
    g.updateFolder = QStringLiteral("   ");
    ASSERT_EQ(runUpdate(), UpdateEnd::HandedOver);
    // The marker is put in front of the old setting, whose blanks are kept.
    EXPECT_EQ(g.updateFolder, "TEMPDIR   ");
}

TEST_F(OnlineUpdateTest, MissingUpdaterIsReportedAndTheProgramStillEnds) {
    servePage(page("Tarven", "1.01", "D"));
    serveSignedZip(kNewProgram, keys.secretKey);
    ASSERT_TRUE(QFile::remove(updaterFile()));
    // The update still counts as handed over: its files are written by then, and the missing
    // updater only adds a message before the program ends.
    ASSERT_EQ(runUpdate(), UpdateEnd::HandedOver);
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->text, "Unable to locate the file specified:" + updaterFile());
    EXPECT_EQ(prompts.last()->title, "Problem");
    EXPECT_TRUE(os.calls().empty());
    EXPECT_EQ(ended, 1);
}

TEST_F(OnlineUpdateTest, UpdateFolderThatCannotBeMadeChangesNothing) {
    servePage(page("Tarven", "1.01", "D"));
    serveSignedZip(kNewProgram, keys.secretKey);
    // A file stands where the update folder should be made.
    ASSERT_TRUE(writeAll(root.file("blocked"), "a file"));
    // Since "blocked" is a file, no folder can be made under it. The verified program then has
    // nowhere to go, and the message names the folder as it was set.
    g.updateFolder = root.file("blocked") + QDir::separator() + "updates" + QDir::separator();
    const QString before = g.updateFolder;
    EXPECT_EQ(runUpdate(), UpdateEnd::Failed);
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->text,
              "Unable to copy the system executable into the update folder:" + crlf + before);
    expectNothingChanged(before);
}

TEST_F(OnlineUpdateTest, AHandOffFileThatCannotBeWrittenStartsNoUpdaterAndSaysSo) {
    // A folder stands where the hand-off file is written, so the updater would have nothing to do.
    const QString par = g.whereAmI + "Tarven.PAR";
    // A folder with the name of the hand-off file makes opening that file for writing fail,
    // whatever rights the user has.
    ASSERT_TRUE(QDir().mkpath(par));
    // The update folder as set, and empty (where the updater is told to look in the temporary folder).
    for (const QString& folder : {g.updateFolder, QString()}) {
        SCOPED_TRACE(folder.toStdString());
        servePage(page("Tarven", "1.01", "D"));
        serveSignedZip(kNewProgram, keys.secretKey);
        // The loop's list holds copies of the texts, so folder keeps its value while the run works
        // on the global. On the second pass the empty setting must come back empty and not stay as
        // "TEMPDIR".
        g.updateFolder = folder;
        const QByteArray settings = readAll(g.iniFile);
        prompts.clear();
        EXPECT_EQ(runUpdate(), UpdateEnd::Failed);
        ASSERT_NE(prompts.last(), nullptr);
        EXPECT_EQ(prompts.last()->text, "Unable to write the update's hand-off file:" + crlf + par);
        EXPECT_EQ(prompts.last()->title, "Problem");
        EXPECT_TRUE(os.calls().empty());
        // With no hand-off file the program must not end, as no updater would be at work to
        // replace it.
        EXPECT_EQ(ended, 0);
        // The program goes on as it was: the update folder and the settings file unchanged.
        EXPECT_EQ(g.updateFolder, folder);
        EXPECT_EQ(readAll(g.iniFile), settings);
        EXPECT_TRUE(QFileInfo(par).isDir());
    }
}

// ---- the publisher's command ---------------------------------------------------------------------

// TarvenPublish run with `args`: its exit code and what it printed.
struct Published {
    // Stays at -1 when the command does not start, does not finish in time or crashes, which keeps
    // those apart from the exit codes the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};
Published publish(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TARVEN_PUBLISH), args);
    Published r;
    if (!p.waitForFinished(60000)) return r;
    // The exit code has a meaning only after a normal exit.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Trimming drops the line end, so a printed line can be compared as a whole.
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    r.err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return r;
}

// Repeats the update with everything on the publisher's side made by the real command. The
// installation then trusts the key from the command's key file, so releases here have to be signed
// with that file and not with the base class's own pair.
class PublishedUpdateTest : public OnlineUpdateTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the folders, the server and its address are used
        // below.
        OnlineUpdateTest::SetUp();
        keyFile = publisher.file("publisher.key");
        const Published made = publish({"keygen", keyFile});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        // The line for TarvenInstall.ini, pasted as printed.
        ASSERT_TRUE(QRegularExpression("^PublicKey=[0-9a-f]{64}$").match(made.out).hasMatch())
            << made.out.toStdString();
        // The printed text already holds the whole PublicKey entry, so it goes in unchanged. Its
        // 64 hex digits stand for 32 bytes.
        const QByteArray ini =
            "[Update]\n" + made.out.toUtf8() + "\nBaseUrl=" + server.baseUrl().toUtf8() + "\n";
        ASSERT_TRUE(writeAll(g.whereAmI + installSettingsFileName, ini));
        install = readInstallSettings(g.whereAmI);
        ASSERT_EQ(install.publisherKey.size(), signature::publicKeyBytes);
        // The name differs from the program's on purpose of the tests below: the zip command has
        // to store the file under the name the update looks for.
        builtProgram = publisher.file("build-output");
        ASSERT_TRUE(writeAll(builtProgram, kNewProgram));
        servePage(page("Tarven", "1.01", "D"));
    }
    QString shdata() const { return web.path() + "shdata" + QDir::separator(); }

    TempFolder publisher;
    QString keyFile;
    QString builtProgram;
};

TEST_F(PublishedUpdateTest, KeyFileIsTheOwnersAloneAndNeverOverwritten) {
    const QFileDevice::Permissions perms = QFileInfo(keyFile).permissions();
    EXPECT_TRUE(perms.testFlag(QFileDevice::ReadOwner));
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                          QFileDevice::WriteOther));
    const QByteArray key = readAll(keyFile);
    // A second keygen on the same path must fail and leave the key alone, since a replaced key
    // would no longer fit the installations that hold the old public key.
    const Published again = publish({"keygen", keyFile});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("never overwritten")) << again.err.toStdString();
    EXPECT_EQ(readAll(keyFile), key);
    // The public key can be printed again from the key file.
    const Published shown = publish({"publickey", keyFile});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out, "PublicKey=" + install.publisherKey.toHex());
    // Wrong use: the usage text; a damaged key file or a value that cannot stand in a release:
    // a message, and nothing is written.
    EXPECT_EQ(publish({"sign", keyFile}).exitCode, 2);
    ASSERT_TRUE(writeAll(publisher.file("bad.key"), "not a key"));
    const Published badKey = publish({"zip", publisher.file("bad.key"), builtProgram, "1.01", "D", shdata()});
    EXPECT_EQ(badKey.exitCode, 1);
    EXPECT_TRUE(badKey.err.contains("is not a publisher key file")) << badKey.err.toStdString();
    // An empty sub-version is refused before any signature file is written.
    EXPECT_EQ(publish({"sign", keyFile, builtProgram, "1.01", ""}).exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(builtProgram + ".sig"));
    // SetUp puts the page in the web folder itself, so shdata holds nothing unless the refused zip
    // command left something.
    EXPECT_TRUE(QDir(shdata()).isEmpty());
}

TEST_F(PublishedUpdateTest, UpdateZipMadeByTheCommandIsAcceptedAndTakenByTheUpdater) {
    const Published zipped = publish({"zip", keyFile, builtProgram, "1.01", "D", shdata()});
    ASSERT_EQ(zipped.exitCode, 0) << zipped.err.toStdString();
    // The command drops the dot of 1.01 and adds D, which gives the very name the update works out
    // from the page.
    EXPECT_EQ(zipped.out, shdata() + "Tarven101D.zip");

    ASSERT_EQ(runUpdate(), UpdateEnd::HandedOver) << prompts.texts().join("|").toStdString();
    const QString updates = root.path() + "updates" + QDir::separator();
    EXPECT_EQ(readAll(updates + programName()), kNewProgram);
    ASSERT_EQ(os.calls().size(), 1u);
    EXPECT_EQ(os.calls()[0].target, updaterFile());
    EXPECT_EQ(ended, 1);

    // The real updater, started as the program starts it, replaces the program file.
    EXPECT_EQ(runRealUpdater(), 0);
    EXPECT_EQ(readAll(programFile()), kNewProgram);
}

// Three ways to bring in a wrong program: bytes changed after signing, an older release under a
// newer name, and that older release placed straight into the update folder. A genuine signature
// on an old version must not be enough.
TEST_F(PublishedUpdateTest, AFileChangedAfterSigningOrAnOlderSignedReleaseIsRefused) {
    // Signed by the command, then changed: a zip of the changed file with the signature.
    const Published signedFile = publish({"sign", keyFile, builtProgram, "1.01", "D"});
    ASSERT_EQ(signedFile.exitCode, 0) << signedFile.err.toStdString();
    EXPECT_EQ(signedFile.out, builtProgram + ".sig");
    ASSERT_TRUE(writeAll(builtProgram, kNewProgram + "# changed after signing\n"));
    {
        ZipWriter zip;
        ASSERT_TRUE(zip.create(shdata() + "Tarven101D.zip"));
        // The second argument is the name inside the zip. Without it the entries would carry the
        // build file's name and the run would stop before the signature check.
        ASSERT_TRUE(zip.addFile(builtProgram, programName()));
        ASSERT_TRUE(zip.addFile(builtProgram + ".sig", signatureName()));
        ASSERT_TRUE(zip.close());
    }
    const QString before = g.updateFolder;
    EXPECT_EQ(runUpdate(), UpdateEnd::Failed);
    ASSERT_NE(prompts.last(), nullptr);
    EXPECT_EQ(prompts.last()->text, kNotVerified);
    expectNothingChanged(before);

    // An older release, properly signed, served under the newer release's name.
    const QByteArray older = "#!/bin/sh\nexit 0\n# the program at 1.01A\n";
    ASSERT_TRUE(writeAll(builtProgram, older));
    ASSERT_EQ(publish({"zip", keyFile, builtProgram, "1.01", "A", shdata()}).exitCode, 0);
    // QFile::rename does not replace an existing file, so the zip from the first part has to go
    // first.
    QFile::remove(shdata() + "Tarven101D.zip");
    ASSERT_TRUE(QFile::rename(shdata() + "Tarven101A.zip", shdata() + "Tarven101D.zip"));
    EXPECT_EQ(runUpdate(), UpdateEnd::Failed);
    ASSERT_NE(prompts.last(), nullptr);
    // The page and the zip's name both say D, but the version in the message is A: it comes from
    // the signed release, not from what the server claims.
    EXPECT_EQ(prompts.last()->text,
              "The downloaded update is signed as version 1.01 - A, which is not newer than this "
              "program (version 1.01 - B). It has not been installed.");
    EXPECT_EQ(prompts.last()->title, "Problem");
    expectNothingChanged(before);
    EXPECT_FALSE(QFileInfo::exists(g.tempDir + programName()));

    // The same older release left in the update folder with a fresh file time: start-up does not
    // hand it over, and the updater, started anyway, leaves the program as it is.
    ASSERT_TRUE(QDir().mkpath(g.updateFolder));
    ASSERT_TRUE(writeAll(g.updateFolder + programName(), older));
    ASSERT_EQ(publish({"sign", keyFile, g.updateFolder + programName(), "1.01", "A"}).exitCode, 0);
    QFile waiting(g.updateFolder + programName());
    // setFileTime works only on an open file.
    ASSERT_TRUE(waiting.open(QIODevice::ReadWrite));
    // One day later than the program, so by file time alone the older release would look like the
    // newer one.
    ASSERT_TRUE(waiting.setFileTime(QFileInfo(programFile()).lastModified().addDays(1),
                                    QFileDevice::FileModificationTime));
    waiting.close();
    UpdateRefusal refused;
    // An empty result means nothing is handed over, and the reason is left in refused for the
    // message below.
    EXPECT_EQ(pendingUpdate(g, install.publisherKey, &refused), std::nullopt);
    EXPECT_EQ(refused.check, signature::ReleaseCheck::NotNewer);
    EXPECT_TRUE(refusedUpdateMessage(g, refused)
                    .contains("but it is signed as version 1.01 - A, which is not newer than this program "
                              "(version 1.01 - B)."))
        << refusedUpdateMessage(g, refused).toStdString();
    // Signed as 1.01 D instead, the same file is handed over.
    ASSERT_EQ(publish({"sign", keyFile, g.updateFolder + programName(), "1.01", "D"}).exitCode, 0);
    // The program's bytes are the same as before and only the signed version has changed, so the
    // decision rests on the signature.
    EXPECT_EQ(pendingUpdate(g, install.publisherKey), std::optional<QString>(g.updateFolder + programName()));
    // Signed as A again, because the updater is now to meet the older release itself.
    ASSERT_EQ(publish({"sign", keyFile, g.updateFolder + programName(), "1.01", "A"}).exitCode, 0);

    updateIniFile(g, seams.settings);  // line 2 names the update folder, as the hand-off leaves it
    // runRealUpdater() gives -1 when the updater cannot be copied or does not finish, so 5 is the
    // updater's own exit code for leaving the program alone.
    EXPECT_EQ(runRealUpdater(), 5);
    EXPECT_EQ(readAll(programFile()), QByteArray("the program at 1.01B"));
}

}  // namespace
}  // namespace tarven
