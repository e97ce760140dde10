// The barcode scan import: real upload files in TEMPDIR imported into a real database, the
// reader's download program played by a small script that writes the upload file, and damaged
// uploads refused with the database as it was.

#include "surveys/ScanImportFixture.h"

#include <QFile>
#include <QFileInfo>

using namespace tarven;
using namespace tarven::test;
using namespace tarven::test::ops;

namespace {

// ---- the lines of an upload -------------------------------------------------------------------

struct UploadCase {
    const char* name;
    QByteArray text;
    QStringList live;  // ASSET|SITUATION|ETYPE|date|time, in record order
    // How many records CANCEL lines leave behind as deleted; zero for the cases that have no
    // effective CANCEL.
    qint64 cancelled = 0;
};

// Live records in record order (the stamps of these cases are one second apart or alike).
QStringList liveInRecordOrder(const TableStore& store) {
    QStringList out;
    // With the default options only live records are visited, so cancelled ones are missing here
    // and are counted separately.
    store.table("TARINSP").scan({}, [&](const Row& r) {
        const QDate d = r.date("EVENTDT");
        // An impossible date is stored empty and printed as nothing, which leaves two bars with no
        // text between them before the time.
        out << trimmed(r.text("ASSET")) + "|" + trimmed(r.text("SITUATION")) + "|" +
                   trimmed(r.text("ETYPE")) + "|" + (d.isValid() ? d.toString("yyyyMMdd") : QString()) + "|" +
                   trimmed(r.text("EVENTTM"));
        return true;
    });
    return out;
}

// The first 12 characters of a line are the stamp (yyMMddHHmmss) and the rest is the value:
// 240305101501SKITCHEN is 5 March 2024, 10:15:01, situation KITCHEN. A leading S means a
// situation, E an event, DONE and CANCEL end an asset, and other values are asset labels.
TEST_F(ScanImport, EachLineKindGivesTheRecordsOfTheReadersRules) {
    // DONE and CANCEL make no record of their own. In the second case the label and the situation
    // give two records and CANCEL deletes both, so nothing is live and two are cancelled.
    const std::vector<UploadCase> cases = {
        {"label, situation, event, DONE: three records for the asset",
         "240305101500A0001\r\n240305101501SKITCHEN\r\n240305101502E00000007\r\n240305101503DONE\r\n",
         {"A0001|||20240305|10:15:00", "A0001|KITCHEN||20240305|10:15:01",
          "A0001||00000007|20240305|10:15:02"}},
        {"label, situation, CANCEL: nothing of that asset stays",
         "240305101500A0001\r\n240305101501SKITCHEN\r\n240305101502CANCEL\r\n",
         {},
         2},
        {"CANCEL right after DONE removes nothing",
         "240305101500A0001\r\n240305101501DONE\r\n240305101502CANCEL\r\n",
         {"A0001|||20240305|10:15:00"}},
        {"a new label starts a new undo list; CANCEL removes only the last asset's records",
         "240305101500A0001\r\n240305101501SHALL\r\n240305101502B0002\r\n240305101503E00000001\r\n"
         "240305101504CANCEL\r\n",
         {"A0001|||20240305|10:15:00", "A0001|HALL||20240305|10:15:01"},
         2},
        {"an event card before any label is a remark on the survey; a situation card is dropped",
         "240305101500E00000003\r\n240305101501SHALL\r\n",
         {"||00000003|20240305|10:15:00", "|||20240305|10:15:01"}},
        {"after DONE a situation card has no asset to place",
         "240305101500A0001\r\n240305101501DONE\r\n240305101502SHALL\r\n",
         {"A0001|||20240305|10:15:00", "|||20240305|10:15:02"}},
        {"values beginning with S or E are never assets; lower case is an asset code",
         "240305101500SABC\r\n240305101501EXYZ\r\n240305101502sabc\r\n240305101503edone\r\n",
         {"|||20240305|10:15:00", "||XYZ|20240305|10:15:01", "sabc|||20240305|10:15:02",
          "edone|||20240305|10:15:03"}},
        {"long values are cut to their 8-character fields",
         "240305101500ABCDEFGHIJKL\r\n240305101501S123456789012\r\n240305101502EEVENTCODE99\r\n",
         {"ABCDEFGH|||20240305|10:15:00", "ABCDEFGH|12345678||20240305|10:15:01",
          "ABCDEFGH||EVENTCOD|20240305|10:15:02"}},
        {"year digits 24 are 2024; an impossible date is empty; the time is taken as it stands",
         "240229235959A1\r\n243201101500A2\r\n230229101500A3\r\n24XX01101500A4\r\n240101996099A5\r\n",
         {"A1|||20240229|23:59:59", "A2||||10:15:00", "A3||||10:15:00", "A4||||10:15:00",
          "A5|||20240101|99:60:99"}},
        {"blank lines are skipped; LF and CR line ends read like CR LF; a label still current at the end "
         "stays",
         "\r\n240305101500A1\n   \n240305101501SROOF\r240305101502DONE\r\n\r\n240305101503B2",
         {"A1|||20240305|10:15:00", "A1|ROOF||20240305|10:15:01", "B2|||20240305|10:15:03"}},
        {"a line shorter than its stamp gives an empty date and a blank asset; an empty value is a label",
         "2403\r\n240305101500\r\n240305101501SHALL\r\n",
         {"||||::", "|||20240305|10:15:00", "|||20240305|10:15:01"}},
    };
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the table, deleted records included, so the counts below belong to this case
        // alone.
        store.table("TARINSP").zap();
        // Reading the text and storing it are called one after the other here, without prompts or
        // files, so only the line rules are under test.
        const Upload u = readUpload(c.text);
        // A problem would mean that the upload is refused as a whole, and the outcome below would
        // say nothing about the lines.
        ASSERT_TRUE(u.problem.isEmpty()) << u.problem.toStdString();
        const ImportOutcome o = importUpload(store, kSurvey, u, kNow);
        EXPECT_EQ(o.kind, ImportOutcome::Kind::Imported);
        EXPECT_EQ(liveInRecordOrder(store), c.live);
        // Cancelled records remain in the table marked as deleted; they are not physically
        // removed.
        EXPECT_EQ(store.table("TARINSP").count(Visibility::DeletedOnly), c.cancelled);
        EXPECT_EQ(o.cancelled, c.cancelled);
        // Appended counts every record written, also those cancelled later. In the case with
        // labels A0001 and B0002 four are written, two stay live and two are cancelled.
        EXPECT_EQ(o.appended, qint64(c.live.size()) + c.cancelled);
        // Every record belongs to the survey, cancelled ones too (they are no free slots).
        store.table("TARINSP").scan({{}, Visibility::All}, [](const Row& r) {
            // Visibility::All brings the cancelled records into this check as well.
            EXPECT_EQ(r.text("SURVEY"), kSurvey);
            return true;
        });
    }
}

// ---- the whole operation ------------------------------------------------------------------------

TEST_F(ScanImport, ImportsTheDownloadAndKeepsItsTextInFrontOfScanData) {
    // The DONE line makes no record but has to appear in SCANDATA, which keeps the text and not
    // only the scans that counted.
    const QByteArray first = "240305101500A0001\r\n240305101501DONE\r\n";
    run(first);
    // The order of the prompts is part of the check: the question, the wait for the download, then
    // the result.
    EXPECT_EQ(dl.texts(), (QStringList{kQuestion, kWaiting, "Import Completed"}));
    const Shown done = dl.messages().back();
    EXPECT_EQ(done.title, "Done");
    EXPECT_EQ(done.icon, Icon::Exclamation);
    EXPECT_EQ(dl.messages()[0].title, "Import");
    EXPECT_EQ(dl.messages()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(dl.messages()[0].icon, Icon::Exclamation);
    EXPECT_EQ(dl.messages()[1].title, "Waiting");
    EXPECT_EQ(dl.messages()[1].buttons, Buttons::YesNo);
    EXPECT_EQ(dl.messages()[1].icon, Icon::Exclamation);
    // The download program is started exactly once, and only through the recording layer.
    ASSERT_EQ(os.calls().size(), 1u);
    EXPECT_EQ(inspectionsOf(kSurvey), (QStringList{"A0001|||20240305|10:15:00"}));
    // A line with the time of the import goes in front of the text, which is kept as it was read.
    EXPECT_EQ(scanData(), "20240305 10:11:12\r\n" + QString::fromLatin1(first));
    EXPECT_TRUE(QFileInfo::exists(upload())) << "the upload stays in TEMPDIR after the import";

    // A second import the next day: its text comes first, both sets of records stay; the first
    // upload was moved aside under its dated name, not imported again.
    const QByteArray second = "240306080000B0002\r\n";
    // run() always uses the fixed clock, so the second import is put together by hand to give it a
    // later time.
    dl.clear();
    dl.answers({Answer::Yes, Answer::Yes});
    dl.whileWaiting = [this, second] { writeUpload(second); };
    FormContext c{g, dl, store, forms, &work};
    ScanImportServices s = services();
    const QDateTime later(QDate(2024, 3, 6), QTime(8, 30, 0));
    s.now = [later] { return later; };
    importScansWith(c, kSurvey, s, nullptr);
    EXPECT_EQ(inspectionsOf(kSurvey),
              (QStringList{"A0001|||20240305|10:15:00", "B0002|||20240306|08:00:00"}));
    // The newest text goes in front, so SCANDATA reads backwards in time: stamp and text of 6
    // March, then those of 5 March.
    EXPECT_EQ(scanData(), "20240306 08:30:00\r\n" + QString::fromLatin1(second) + "20240305 10:11:12\r\n" +
                              QString::fromLatin1(first));
    // The dated name comes from the clock of the second import, 2024-03-06 08:30:00, because the
    // old file is moved aside then and not when it was imported.
    EXPECT_EQ(readAll(g.tempDir + "BARACODAUPLOAD20240306083000.TXT"), first);
}

// Goes through a real process start and a real file, where the other tests only record the start.
TEST_F(ScanImport, TheStandInDownloadProgramIsStartedAndItsUploadImported) {
    // The stand-in for the reader's download program: a script that writes the upload file into
    // TEMPDIR (whole, by renaming), as the real one is set up to do.
    const QString program = g.tempDir + "Baracoda Manager";
    // The local variable hides the fixture's method of the same name, hence the explicit this.
    const QString upload = this->upload();
    const QByteArray scans = "240305101500A0009\r\n240305101501SBOILER\r\n240305101502E00000004\r\n";
    ASSERT_TRUE(writeStandInDownloadProgram(program, upload, scans));
    // A leftover from an earlier download: moved aside before the program runs, never imported.
    writeUpload("240101000000OLD00001\r\n");

    dl.answers({Answer::Yes, Answer::Yes});
    // The script runs in a process of its own, so the prompt is told which file to wait for;
    // whileWaiting would write the file itself.
    dl.awaitFile = upload;
    FormContext c{g, dl, store, forms, &work};
    // os is left unset here, unlike in services(), so no recording layer stands between the import
    // and the system.
    ScanImportServices s;  // the system's own services: the script really runs
    s.downloadProgram = program;
    s.now = [] { return kNow; };
    importScansWith(c, kSurvey, s, nullptr);

    EXPECT_EQ(dl.texts(), (QStringList{kQuestion, kWaiting, "Import Completed"}));
    // OLD00001 is not among the records although its file was in place when the import began.
    EXPECT_EQ(inspectionsOf(kSurvey),
              (QStringList{"A0009|||20240305|10:15:00", "A0009|BOILER||20240305|10:15:01",
                           "A0009||00000004|20240305|10:15:02"}));
    // The leftover is kept unchanged under the name made from kNow, 2024-03-05 10:11:12.
    EXPECT_EQ(readAll(g.tempDir + "BARACODAUPLOAD20240305101112.TXT"),
              QByteArray("240101000000OLD00001\r\n"));
}

TEST_F(ScanImport, TheDownloadProgramIsStartedAtItsFixedPathWithoutArguments) {
    // Only the end of the path is compared, in the system's own separators, so what comes before
    // "program files" is left open.
    EXPECT_TRUE(downloadProgramPath().endsWith(
        QDir::toNativeSeparators("program files/Baracoda Manager/Baracoda Manager.Exe")));
    // A program file where the import looks for it: started through the OS layer, no arguments.
    run(QByteArray(), {Answer::Yes, Answer::No});
    // The run above passes a null text and answers No while waiting, so nothing is imported; the
    // start of the program has already been recorded by then.
    ASSERT_EQ(os.calls().size(), 1u);
    EXPECT_EQ(os.calls()[0].kind, RecordingOs::Call::Kind::StartProgram);
    EXPECT_EQ(QFileInfo(os.calls()[0].target).fileName(), "Manager.Exe");
    EXPECT_TRUE(os.calls()[0].arguments.isEmpty());
}

// Failing to find the program is no reason to stop: the file may arrive some other way, so the
// wait and the import follow as usual.
TEST_F(ScanImport, AMissingDownloadProgramIsReportedAndTheImportGoesOn) {
    const QString missing = g.tempDir + "no such folder" + QDir::separator() + "Manager.Exe";
    // The middle Ok is for the extra message about the program, which comes between the question
    // and the wait.
    dl.answers({Answer::Yes, Answer::Ok, Answer::Yes});
    dl.whileWaiting = [this] { writeUpload("240305101500A0001\r\n"); };
    FormContext c{g, dl, store, forms, &work};
    ScanImportServices s;
    s.os = &os;
    s.downloadProgram = missing;
    s.now = [] { return kNow; };
    importScansWith(c, kSurvey, s, nullptr);
    EXPECT_EQ(dl.texts(), (QStringList{kQuestion, "Unable to locate the file specified:" + missing, kWaiting,
                                       "Import Completed"}));
    EXPECT_EQ(inspectionsOf(kSurvey).size(), 1);
}

// Goes through the points where an import can end early, and checks the last prompt and that the
// snapshot stays the same.
TEST_F(ScanImport, EndsWithoutWritingOnAClosedSurveyANoOrAMissingFile) {
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        bool closed;
        // True also in cases that are refused, so a file is on offer and its absence cannot be why
        // nothing is written.
        bool writeFile;
        QStringList texts;
        QString lastTitle;
    };
    const std::vector<Case> cases = {
        {"closed survey",
         {},
         true,
         true,
         {"This Survey Is Closed - no futher imports are allowed"},
         "Survey Closed"},
        {"No to the import question", {Answer::No}, false, true, {kQuestion}, "Import"},
        {"No while waiting: nothing read",
         {Answer::Yes, Answer::No},
         false,
         true,
         {kQuestion, kWaiting},
         "Waiting"},
        {"no upload file",
         {Answer::Yes, Answer::Yes},
         false,
         false,
         {kQuestion, kWaiting, "The Download File Has Not Been Found!"},
         "Problem"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dl.clear();
        // Removes the upload of the round before, which would otherwise be a leftover that the
        // import first moves aside.
        QFile::remove(upload());
        // Sets the status in both directions, so the closed state of the first case does not carry
        // over to the next.
        store.table("TARSURV").replaceFields(surveyRow(kSurvey)->recno, {{"STATUS", k.closed ? "D" : ""}});
        // Taken after the status is set, so that this change is not mistaken for one made by the
        // import.
        const QStringList state = snapshot();
        run(k.writeFile ? QByteArray("240305101500A0001\r\n") : QByteArray(), k.answers);
        EXPECT_EQ(dl.texts(), k.texts);
        EXPECT_EQ(dl.messages().back().title, k.lastTitle);
        EXPECT_EQ(snapshot(), state);
        if (k.closed) {
            // The recorded calls add up over the rounds and are not cleared, so this holds only
            // while the closed case comes before those that start the program.
            EXPECT_TRUE(os.calls().empty());
        }
    }
}

// These files are refused as a whole after the wait, and the reason takes the place of "Import
// Completed".
TEST_F(ScanImport, AnUploadThatIsNoReadersFileIsRefusedAndNothingIsWritten) {
    // A NUL ends an ordinary string, so the bytes sit in an array and are taken by size; the minus
    // one drops the terminator the compiler adds.
    static const char nul[] = "240305101500A0001\r\n240305101501S\0\0\0\r\n";
    const QByteArray withNul(nul, sizeof nul - 1);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString problem;
    };
    // The empty text is not a null one, so run() does write a file of zero bytes. A null text
    // would write no file and lead to the message about a missing one.
    const std::vector<Case> cases = {
        {"empty file", "", "The Download File holds no scans - nothing has been imported."},
        {"only blank lines", "\r\n   \r\n\n",
         "The Download File holds no scans - nothing has been imported."},
        {"an end-of-file mark before any scan",
         "\x1a"
         "240305101500A0001\r\n",
         "The Download File holds no scans - nothing has been imported."},
        {"NUL bytes", withNul,
         "The Download File is not a text file (it holds NUL bytes) - nothing has been imported."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dl.clear();
        // Taken anew in each round, so each refusal is compared with the state just before it.
        const QStringList state = snapshot();
        run(k.bytes);
        EXPECT_EQ(dl.texts().back(), k.problem);
        EXPECT_EQ(dl.messages().back().title, "Problem");
        EXPECT_EQ(snapshot(), state);
    }
}

// Real uploads as readers and their download programs leave them: a DOS end-of-file mark ends
// the file, line noise and tabs are left out of their line, and no line is refused. Every scan
// before the mark becomes its record, and SCANDATA keeps the text before the mark.
TEST_F(ScanImport, AnEndOfFileMarkEndsTheUploadAndNoLineIsRefused) {
    // The literal is split after the mark because a hex escape takes in all hex digits that
    // follow, and the 2 of the next stamp would become part of it.
    static const char afterMark[] =
        "240305101500A0001\r\n240305101501DONE\r\n\x1a\0\0\x1a"
        "240305101502B0002\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList records;
        QByteArray kept;  // the text SCANDATA keeps
    };
    // Records and kept text differ on purpose: control characters vanish from the stamp and value
    // but stay in SCANDATA, and 1000 X are cut to 8 in the record but kept in full in the text.
    const std::vector<Case> cases = {
        {"a mark after the last line",
         "240305101500A0001\r\n240305101501SHALL\r\n240305101502DONE\r\n\x1a",
         {"A0001|||20240305|10:15:00", "A0001|HALL||20240305|10:15:01"},
         "240305101500A0001\r\n240305101501SHALL\r\n240305101502DONE\r\n"},
        {"whatever follows the mark is not read, NUL padding included",
         QByteArray(afterMark, sizeof afterMark - 1),
         {"A0001|||20240305|10:15:00"},
         "240305101500A0001\r\n240305101501DONE\r\n"},
        {"a mark within the last line ends it there",
         "240305101500A0001\r\n240305101501SHA\x1aLL\r\n",
         {"A0001|||20240305|10:15:00", "A0001|HA||20240305|10:15:01"},
         "240305101500A0001\r\n240305101501SHA"},
        {"control characters are left out of the stamp and the value",
         "\x07"
         "240305101500A0001\r\n2403051015\x1b"
         "01S\tHALL\r\n240305101502E0000\x7f"
         "0004\x0c\r\n\x1b\x07\r\n",
         {"A0001|||20240305|10:15:00", "A0001|HALL||20240305|10:15:01", "A0001||00000004|20240305|10:15:02"},
         "\x07"
         "240305101500A0001\r\n2403051015\x1b"
         "01S\tHALL\r\n240305101502E0000\x7f"
         "0004\x0c\r\n\x1b\x07\r\n"},
        {"a line longer than any scan is still a scan",
         "240305101500" + QByteArray(1000, 'X') + "\r\n",
         {"XXXXXXXX|||20240305|10:15:00"},
         "240305101500" + QByteArray(1000, 'X') + "\r\n"},
        {"bytes that are not UTF-8 still read as text",
         "240305101500A\xe9\xff"
         "1\r\n",
         {QString::fromLatin1("A\xe9\xff"
                              "1") +
          "|||20240305|10:15:00"},
         "240305101500A\xe9\xff"
         "1\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dl.clear();
        store.table("TARINSP").zap();
        // Empties SCANDATA between rounds; each import puts its text in front of what is there,
        // and the check below expects this round's text alone.
        store.table("TARSURV").replaceFields(surveyRow(kSurvey)->recno, {{"SCANDATA", QString()}});
        run(k.bytes);
        EXPECT_EQ(dl.texts().back(), "Import Completed");
        EXPECT_EQ(inspectionsOf(kSurvey), k.records);
        // Counts deleted records too, so a record that was written and then cancelled would also
        // be noticed.
        EXPECT_EQ(store.table("TARINSP").count(Visibility::All), k.records.size())
            << "nothing more was written";
        // Latin-1 turns each byte into one character, so bytes such as E9 and FF that are not
        // valid UTF-8 can be compared one for one.
        EXPECT_EQ(scanData(), "20240305 10:11:12\r\n" + QString::fromLatin1(k.kept));
    }
}

// The scan lines are stored under a progress window with a count of lines, taken down before
// "Import Completed" is shown.
TEST_F(ScanImport, TheImportShowsItsProgressWithACountOfLines) {
    QByteArray scans;
    // Each round adds a label and a DONE, so the 500 rounds make 1000 lines but only 500 records.
    // That shows whether the progress counts lines or records.
    for (int i = 0; i < 500; ++i)
        scans += "240305101500A" + QByteArray::number(i) + "\r\n240305101501DONE\r\n";
    // Stays at -1 if "Import Completed" is never asked, which the final comparison with 1 then
    // catches.
    int endsBeforeDone = -1;
    // A local struct cannot use the variables of the function around it, so it is given a pointer
    // to the counter.
    struct CountingPrompts : DownloadPrompts {
        int* endsBeforeDone = nullptr;
        Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override {
            // Notes how many progress windows have ended before the prompt is passed on, which is
            // the moment the message would appear.
            if (text == "Import Completed") *endsBeforeDone = progressEnds();
            return DownloadPrompts::ask(text, title, icon, buttons);
        }
    };
    CountingPrompts p;
    p.endsBeforeDone = &endsBeforeDone;
    p.answers({Answer::Yes, Answer::Yes});
    p.whileWaiting = [this, scans] { writeUpload(scans); };
    // The context takes these prompts in place of the fixture's dl, which is why run() is not
    // used.
    FormContext c{g, p, store, forms, &work};
    importScansWith(c, kSurvey, services(), nullptr);
    EXPECT_EQ(p.texts().back(), "Import Completed");
    EXPECT_EQ(inspectionsOf(kSurvey).size(), 500);
    const std::vector<ProgressShown>& shown = p.progressShown();
    // Both ends of the list are read below, so at least a first and a last report must exist.
    ASSERT_GE(shown.size(), 2u);
    for (const ProgressShown& s : shown) {
        EXPECT_EQ(s.text, importStepText());
        EXPECT_EQ(s.total, 1000);
    }
    // The first report comes before any line is stored and the last after all of them: 0 of 1000,
    // then 1000 of 1000.
    EXPECT_EQ(shown.front().done, 0);
    EXPECT_EQ(shown.back().done, 1000);
    // One window had ended when the message came, and the next check shows that no further one
    // followed.
    EXPECT_EQ(endsBeforeDone, 1);
    EXPECT_EQ(p.progressEnds(), 1);
}

// The upload is read from its file piece by piece (a megabyte at a time): a line end, a letter
// of several bytes or the one byte that makes a file not UTF-8 may fall anywhere, and the
// import comes out as reading the whole file at once gives it.
TEST_F(ScanImport, AnUploadReadInPiecesImportsAsTheWholeFileReads) {
    // 1 << 20 is 1048576 bytes. The cases place their awkward bytes by this number, so it has to
    // match the size of the pieces the import reads.
    constexpr qsizetype piece = 1 << 20;
    // Scan lines up to exactly `size` bytes.
    const auto upTo = [](qsizetype size) {
        QByteArray out;
        // A full line is 22 bytes (12 for the stamp, 8 for the label, 2 for the line end), and 14
        // are held back for the closing line, which needs at least a stamp and a line end.
        for (int i = 0; size - out.size() >= 22 + 14; ++i)
            out += "240305101010A" + QByteArray::number(i).rightJustified(7, '0') + "\r\n";
        // Fills what is left with X. For a size of 2000 there are 90 full lines, 1980 bytes, and a
        // last line of 20 bytes with 6 X.
        out += "240305101010" + QByteArray(size - out.size() - 14, 'X') + "\r\n";
        return out;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        bool utf8;
    };
    // In the first case the stamp and Z take 13 bytes from piece - 14, so CR is the last byte of
    // the first piece and LF opens the second. In the second case C3 and A9, the two bytes of one
    // letter, are divided at the same place.
    const Case cases[] = {
        {"CR LF across two pieces", upTo(piece - 14) + "240305101010Z\r\n240305101011B0000001\r\n", true},
        {"a letter across two pieces", upTo(piece - 13) + "240305101010\xc3\xa9\r\n240305101011B0000001\r\n",
         true},
        {"a byte that is not UTF-8 after the first piece", upTo(piece + 100) + "240305101010\xe9T\r\n",
         false},
        {"an unfinished letter at the end", upTo(2000) + "240305101010A\xc3", false},
    };
    // The inspections are not cleared between the cases, so the expected list grows along with the
    // table.
    QStringList expected;  // every record imported so far, as inspectionsOf gives it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed for the last check of the round, because the new text goes in front of all that
        // was imported before.
        const QString before = scanData();
        dl.clear();
        run(c.bytes);
        ASSERT_EQ(dl.texts().back(), "Import Completed");
        // Reading all the bytes at once gives the result that the reading in pieces is measured
        // against.
        const Upload whole = readUpload(c.bytes);
        // The upload stays in its folder after the import, so it can still be checked here.
        const UploadCheck check = checkUploadFile(upload());
        EXPECT_EQ(check.utf8, c.utf8);
        EXPECT_EQ(check.scans, qint64(whole.lines.size()));
        // None of these files holds an end-of-file mark, so the content is as long as the file.
        EXPECT_EQ(check.contentBytes, c.bytes.size());
        // The code is cut to 8 characters as the ASSET field does. None of these values is a
        // situation or an event, so both fields stay empty.
        for (const ScanLine& l : whole.lines)
            expected << trimmed(l.code.left(8)) + "|||" + l.date.toString("yyyyMMdd") + "|" + l.time;
        QStringList got = inspectionsOf(kSurvey);
        // Both lists are sorted, so the comparison does not depend on the order in which the
        // records are listed.
        got.sort();
        expected.sort();
        // Compared as a truth value because one megabyte gives more than 47000 records; a failure
        // prints the two sizes and not the lists.
        EXPECT_TRUE(got == expected) << got.size() << " records, " << expected.size() << " expected";
        EXPECT_TRUE(scanData() == "20240305 10:11:12\r\n" + whole.text + before);
    }
}

// The size alone decides, and the refusal comes after the wait, when the file has appeared.
TEST_F(ScanImport, AHugeUploadIsRefusedUnread) {
    dl.answers({Answer::Yes, Answer::Yes});
    dl.whileWaiting = [this] {
        QFile f(upload());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit, the smallest size that has to be refused.
        ASSERT_TRUE(f.resize(kMaxUploadBytes + 1));  // sparse: nothing is written to disk
    };
    const QStringList state = snapshot();
    FormContext c{g, dl, store, forms, &work};
    importScansWith(c, kSurvey, services(), nullptr);
    // Only the start of the message is compared, which leaves its ending free.
    EXPECT_TRUE(
        dl.texts().back().startsWith("The Download File is too large to be a barcode reader's upload"));
    EXPECT_EQ(snapshot(), state);
}

// The survey is open when the import starts and changes during the wait, so its state has to be
// checked again once the user answers.
TEST_F(ScanImport, ASurveyDeletedOrClosedWhileWaitingGetsNothing) {
    // Kept by number, because the record has to be found again after it was deleted.
    const qint64 recno = surveyRow(kSurvey)->recno;
    Table surveys = store.table("TARSURV");
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted" : "closed");
        dl.clear();
        dl.answers({Answer::Yes, Answer::Yes});
        // Runs while the waiting prompt is up, so the first question has been answered and an
        // upload with a valid scan is there.
        dl.whileWaiting = [&, deleted] {
            writeUpload("240305101500A0001\r\n");
            if (deleted) surveys.markDeleted(recno);
            else surveys.replaceFields(recno, {{"STATUS", "D"}});
        };
        FormContext c{g, dl, store, forms, &work};
        importScansWith(c, kSurvey, services(), nullptr);
        EXPECT_EQ(store.table("TARINSP").count(Visibility::All), 0);
        EXPECT_EQ(dl.texts().back(), deleted
                                         ? QString("The survey no longer exists (it may have been deleted at "
                                                   "another workstation) - nothing has been imported.")
                                         : QString("This Survey Is Closed - no futher imports are allowed"));
        // Visibility::All is needed to reach the record in the deleted round; the result is
        // dereferenced directly.
        EXPECT_TRUE(surveys.get(recno, Visibility::All)->text("SCANDATA").isEmpty());
        // Undoes the deletion, as the next line undoes the closing, so the second round starts
        // with a live and open survey.
        surveys.recall(recno);
        surveys.replaceFields(recno, {{"STATUS", ""}});
    }
}

// If the earlier upload cannot be moved, it could be taken for the new one, so the import ends
// before the download program starts.
TEST_F(ScanImport, AnUploadThatCannotBeMovedAsideStopsTheImport) {
    writeUpload("240101000000OLD\r\n");
    // The dated name and its numbered forms are taken by folders, so the leftover cannot go there.
    const QString dated = uploadArchiveName(kNow);
    // The folder has another one inside it, so it is not empty and keeps the name occupied.
    ASSERT_TRUE(QDir().mkpath(g.tempDir + dated + "/x"));
    // chopped(4) removes ".TXT", which gives names such as the dated one followed by _2.TXT, up to
    // _9.TXT.
    for (int n = 2; n <= 9; ++n)
        ASSERT_TRUE(QDir().mkpath(g.tempDir + dated.chopped(4) + "_" + QString::number(n) + ".TXT/x"));
    const QStringList state = snapshot();
    dl.answers({Answer::Yes, Answer::Yes});
    FormContext c{g, dl, store, forms, &work};
    importScansWith(c, kSurvey, services(), nullptr);
    EXPECT_TRUE(dl.texts().back().startsWith("The earlier Download File could not be moved aside"));
    // Just the question and the message about the file: the waiting prompt was not reached.
    EXPECT_EQ(dl.texts().size(), 2);
    EXPECT_TRUE(os.calls().empty());
    EXPECT_EQ(snapshot(), state);
}

}  // namespace
