// The asset register's rules: the proposed code, runs of consecutive codes, ticks, the delete
// behind its guard and the inspection history, against a real database container.

#include "AssetTestSupport.h"

#include "surveys/ScanImport.h"

using namespace tarven;
using namespace tarven::test;

namespace {

class AssetRules : public AssetFixture {
protected:
    // The values are picked to show how a run treats them: the serial number has blanks around it
    // that must go, and the comments have a line break that must stay. The type is a parameter so
    // that a refused run can pass a blank one.
    QVariantMap details(const QString& type = "TRAP") const {
        return {{"SERIALNO", "  sn-1 "},
                {"MAKER", "ACME"},
                {"SUPPLIER", "SUPP"},
                {"ORDERNO", "PO 7"},
                {"ATYPE", type},
                {"PAYLOAD", "Kitchen"},
                {"COMMENTS", "first line\r\nsecond"}};
    }
};

TEST_F(AssetRules, ProposedCode) {
    struct Case {
        const char* name;
        std::vector<QString> live;
        std::vector<QString> deleted;
        QString proposal;
    };
    // The highest live code decides: of 7, 41 and 3 it is 41, which gives 00000042. A0000001 sorts
    // above 00000041 but is no number to add one to, so the proposal starts again at 00000001.
    // After 99999999 the next number would need nine digits, so the proposal is empty.
    const Case cases[] = {
        {"empty register", {}, {}, "00000001"},
        {"highest plus one", {"00000007", "00000041", "00000003"}, {}, "00000042"},
        {"a deleted top code does not count", {"00000005"}, {"00000090"}, "00000006"},
        {"a highest code that begins with a letter", {"00000041", "A0000001"}, {}, "00000001"},
        {"no ninth digit", {"99999999"}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty register, since one leftover code could be the highest and
        // change the proposal.
        table("TARIV").zap();
        for (const QString& code : c.live) asset(code);
        for (const QString& code : c.deleted) table("TARIV").markDeleted(asset(code));
        EXPECT_EQ(proposedAssetCode(table("TARIV")), c.proposal);
    }
}

TEST_F(AssetRules, RunsOfCodes) {
    struct Case {
        const char* name;
        std::vector<QString> existing;
        QString start;
        int units;
        QStringList added;  // codes added, in order
        QString text;
        QString title;
        QString next;
    };
    // In the first case five units from 00000010 cover the codes 10 to 14. Code 12 is taken and
    // passed over, so four assets are added and the next code is 15. The run does not go on to 15
    // to make up the number. Zero or negative units still count as a run that ran: nothing is
    // added and the next code is the starting one. After 000000A1, which is no number, counting
    // begins at 00000001.
    const Case cases[] = {
        {"a code in use is passed over",
         {"00000012"},
         "00000010",
         5,
         {"00000010", "00000011", "00000013", "00000014"},
         "Only able to add 4 before existing numbers were encountered",
         "Problem",
         "00000015"},
        {"all free",
         {},
         "00000010",
         3,
         {"00000010", "00000011", "00000012"},
         "Added All 3 Items!",
         "Done",
         "00000013"},
        {"no units", {}, "00000010", 0, {}, "Added All 0 Items!", "Done", "00000010"},
        {"negative units", {}, "00000010", -4, {}, "Added All 0 Items!", "Done", "00000010"},
        {"a typed code that is no number",
         {},
         "A1",
         2,
         {"000000A1", "00000001"},
         "Added All 2 Items!",
         "Done",
         "00000002"},
        {"up to the last code",
         {},
         "99999998",
         2,
         {"99999998", "99999999"},
         "Added All 2 Items!",
         "Done",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table("TARIV").zap();
        prompts.clear();
        // The serial number OLD marks the assets that were there before, so a run that wrote over
        // one of them would show in the last check of the loop.
        for (const QString& code : c.existing) asset(code, {{"SERIALNO", "OLD"}});
        const AssetRunOutcome out = addAssetRun(*ctx, c.start, c.units, details());
        ASSERT_TRUE(out.ran());
        EXPECT_EQ(out.added, int(c.added.size()));
        EXPECT_EQ(out.nextCode, c.next);
        ASSERT_NE(prompts.last(), nullptr);
        EXPECT_EQ(prompts.last()->text, c.text);
        EXPECT_EQ(prompts.last()->title, c.title);
        // A run reports once for all its units, not once for each code.
        EXPECT_EQ(prompts.messages().size(), 1u);
        QStringList newCodes;
        // The record numbers come back in the order of adding, so the codes read through them can
        // be compared with the expected list as it stands.
        for (qint64 recno : out.recnos) newCodes << trimmed(table("TARIV").get(recno)->text("CODE"));
        EXPECT_EQ(newCodes, c.added);
        // The asset already there keeps its details.
        for (const QString& code : c.existing) EXPECT_EQ(trimmed(assetRow(code)->text("SERIALNO")), "OLD");
    }
}

TEST_F(AssetRules, EveryAssetOfARunGetsTheDetailsAndStartsTicked) {
    // The start is typed as 20 and padded to 00000020 before it is used, so both codes below have
    // eight digits.
    const AssetRunOutcome out = addAssetRun(*ctx, "20", 2, details());
    ASSERT_EQ(out.added, 2);
    for (const QString& code : {QString("00000020"), QString("00000021")}) {
        SCOPED_TRACE(code.toStdString());
        const std::optional<Row> r = assetRow(code);
        ASSERT_TRUE(r);
        // Text fields come back at their full stored width, so the expected values here carry
        // their trailing blanks: 30 characters for the serial number, order number and payload, 8
        // for the maker, supplier and type.
        EXPECT_EQ(r->text("SERIALNO"), QString("sn-1").leftJustified(30));  // trimmed, padded
        EXPECT_EQ(r->text("MAKER"), "ACME    ");
        EXPECT_EQ(r->text("SUPPLIER"), "SUPP    ");
        EXPECT_EQ(r->text("ORDERNO"), QString("PO 7").leftJustified(30));
        EXPECT_EQ(r->text("PAYLOAD"), QString("Kitchen").leftJustified(30));
        EXPECT_EQ(r->text("ATYPE"), "TRAP    ");
        EXPECT_EQ(r->text("COMMENTS"), "first line\r\nsecond");  // memo as typed
        EXPECT_TRUE(r->logical("FLAG"));
        // A single blank is the code of the status OK. The fields that follow were not among the
        // details and stay blank, the date as an invalid one.
        EXPECT_EQ(r->text("STATUS"), " ");
        EXPECT_EQ(r->text("SUPPPART"), QString(30, ' '));
        EXPECT_FALSE(r->date("FIRSTUSE").isValid());
    }
}

// The rule for adding an asset and the reader of scanned lines each decide what a code means, and
// they have to agree. An asset code that the reader takes for a card could be stored and labelled
// but never scanned as that asset.
TEST(AssetCodes, ScanBackRulesAgreeWithTheScanImportsLineReader) {
    // Codes as the add form stores them (8 characters, padded on the left with zeros).
    const QStringList accepted{"00000001", "000000S1", "0000DONE", "00CANCEL", "A-1.B 2C",
                               "D0NE0001", "CANCE001", "ZZZZZZZZ", "00000 01", "XS000001"};
    const QStringList cards{"S0000001", "SITE0001", "E0000001", "EVENT001",
                            "DONE0001", "DONE    ", "CANCEL01", "CANCEL  "};
    for (const QString& code : accepted) {
        EXPECT_EQ(unscannableCodeText(code), "") << code.toStdString();
        // The same twelve digits stand before each code, so only the code itself can decide the
        // kind of line. It must come back whole, including a blank inside it.
        const ScanLine line = readScanLine("241216093000" + code);
        EXPECT_EQ(line.kind, ScanKind::Asset) << code.toStdString();
        EXPECT_EQ(line.code, code);
    }
    for (const QString& code : cards) {
        EXPECT_NE(unscannableCodeText(code), "") << code.toStdString();
        EXPECT_NE(readScanLine("241216093000" + code).kind, ScanKind::Asset) << code.toStdString();
    }
    // These fail on a character and not on how they begin: small and accented letters are refused
    // along with the signs. Only the add rule is asked here, not the line reader.
    for (const QString& code : QStringList{"0000000#", "000000_1", "0000000a", "0000\u00c91", "000$0001",
                                           "000/0001", "000%0001", "0000*001"})
        EXPECT_NE(unscannableCodeText(code), "") << code.toStdString();
}

TEST_F(AssetRules, RefusedRunsAddNothing) {
    // One live asset and one deleted asset stay in place through all the cases: code 10 provides
    // the clash, and code 30 is used after the loop.
    asset(10);
    table("TARIV").markDeleted(asset(30));
    struct Case {
        const char* name;
        QString start;
        int units;
        QString type;
        QString text;
        QString focus;
    };
    // A starting code already in use refuses the whole run, whereas a used code further on is only
    // passed over. Three units from 99999998 would need 99999998, 99999999 and a ninth digit, so
    // not even the first two are added. A type of blanks counts as no type. The messages quote the
    // code after padding: AB#1 appears as 0000AB#1.
    const Case cases[] = {
        {"no type", "00000020", 1, "   ", "Sorry - you must complete a Type to add a new asset.", "ATYPE"},
        {"starting code in use", "00000010", 3, "TRAP",
         "Sorry - you must complete a unique code to add a new asset.", "CODE"},
        {"no code at all", "", 1, "TRAP", "Sorry - you must complete a unique code to add a new asset.",
         "CODE"},
        {"a run past 99999999", "99999998", 3, "TRAP",
         "Sorry - there are not 3 codes of 8 digits from 99999998 on, so no asset was added.", "CODE"},
        // Codes whose label would never scan back as the asset.
        {"a character no barcode carries", "AB#1", 2, "TRAP",
         "Sorry - the code [0000AB#1] holds \"#\", which its barcode label cannot carry so that it scans "
         "back. "
         "Use only the letters A to Z, the digits 0 to 9, blanks, \"-\" and \".\".",
         "CODE"},
        {"an extended-set shift character", "A+B", 1, "TRAP",
         "Sorry - the code [00000A+B] holds \"+\", which its barcode label cannot carry so that it scans "
         "back. "
         "Use only the letters A to Z, the digits 0 to 9, blanks, \"-\" and \".\".",
         "CODE"},
        {"read as a situation card", "S0000001", 1, "TRAP",
         "Sorry - the code [S0000001] begins with \"S\": its label would be read as a situation card when "
         "scanned, never as the asset.",
         "CODE"},
        {"read as an event card, in a run", "E1234567", 5, "TRAP",
         "Sorry - the code [E1234567] begins with \"E\": its label would be read as an event card when "
         "scanned, never as the asset.",
         "CODE"},
        {"read as an end card", "DONE0001", 1, "TRAP",
         "Sorry - the code [DONE0001] begins with \"DONE\": its label would be read as the card that ends an "
         "asset when scanned, never as the asset.",
         "CODE"},
        {"read as a cancel card", "CANCEL01", 1, "TRAP",
         "Sorry - the code [CANCEL01] begins with \"CANCEL\": its label would be read as the card that "
         "cancels "
         "an asset when scanned, never as the asset.",
         "CODE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        const AssetRunOutcome out = addAssetRun(*ctx, c.start, c.units, details(c.type));
        EXPECT_FALSE(out.ran());
        EXPECT_EQ(out.added, 0);
        EXPECT_EQ(out.focusField, c.focus);
        EXPECT_EQ(prompts.texts(), QStringList{c.text});
        EXPECT_EQ(prompts.last()->title, "Problem");
        EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
        // The register is not emptied between the cases, so this check also proves that each
        // refusal left nothing behind for the next case.
        EXPECT_EQ(codes(), QStringList{"00000010"});
    }
    // The code of a deleted asset is free again.
    EXPECT_TRUE(addAssetRun(*ctx, "30", 1, details()).ran());
    EXPECT_EQ(codes(), (QStringList{"00000010", "00000030"}));
}

TEST_F(AssetRules, ARunBlockedByAnotherWorkstationAddsNothingAndSaysNoSuccess) {
    // Another workstation holds the write lock for the whole run: the run fails as one step.
    TableStore impatient =
        TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::No, 100);
    // The run gets a context of its own built on the second store, so that it meets the lock from
    // outside. The prompts are the fixture's own, which is why the check for messages below can
    // see what the run would have said.
    FormContext quick{globals, prompts, impatient, openForms};
    TableStore other = TableStore::open(StoreLocation::dataFolder(folder.path()));
    // The lock lasts from here to the commit, so the run has to be tried in between.
    Transaction holding(other);
    other.table("TARIV").appendByName({{"CODE", "00000099"}});
    EXPECT_THROW(addAssetRun(quick, "10", 5, details()), StoreError);
    EXPECT_TRUE(prompts.texts().isEmpty());  // neither "Added All" nor "Only able to add"
    holding.commit();
    // Only the row of the workstation holding the lock is there. None of the five codes from
    // 00000010 on was stored, not even the first.
    EXPECT_EQ(codes(), QStringList{"00000099"});
}

TEST_F(AssetRules, StatusesAndCaptions) {
    // The loop below reads four entries by index, so a list of another length must end the test
    // here.
    ASSERT_EQ(assetStatuses().size(), 4u);
    const char* expected[][2] = {{" ", "OK"}, {"S", "Scrapped"}, {"M", "Missing"}, {"D", "Damaged"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(assetStatuses()[i].code, expected[i][0]);
        EXPECT_EQ(assetStatuses()[i].caption, expected[i][1]);
        EXPECT_EQ(assetStatusCaption(expected[i][0]), expected[i][1]);
    }
    // An empty code is read like the blank one, as OK. A code that is not in the list has an empty
    // caption, not OK.
    EXPECT_EQ(assetStatusCaption(""), "OK");
    EXPECT_EQ(assetStatusCaption("X"), "");
}

TEST_F(AssetRules, Ticks) {
    // The assets go in from 10 down to 1, so record numbers run against the codes: code 10 is
    // record 1 and code 3 is record 8. A list in code order can then not be mistaken for one in
    // record order.
    for (int n = 10; n >= 1; --n) asset(n, {{"FLAG", n == 2 || n == 5 || n == 9}});
    table("TARIV").markDeleted(asset(11, {{"FLAG", true}}));
    EXPECT_EQ(ticked(), (QStringList{"00000002", "00000005", "00000009"}));

    // The switch turns over each live asset and returns how many it changed: all ten, of which
    // three lose their tick and seven gain one. Clearing then counts only those seven.
    EXPECT_EQ(switchAssetTicks(*store), 10);
    EXPECT_EQ(ticked(), (QStringList{"00000001", "00000003", "00000004", "00000006", "00000007", "00000008",
                                     "00000010"}));
    EXPECT_EQ(clearAssetTicks(*store), 7);
    EXPECT_TRUE(ticked().isEmpty());
    // The deleted asset has record number 11 as well as code 11. It has to be asked for with
    // Visibility::All, because a plain get() passes over deleted rows.
    EXPECT_TRUE(table("TARIV").get(11, Visibility::All)->logical("FLAG"));  // deleted rows untouched

    const qint64 three = assetRow("00000003")->recno;
    EXPECT_TRUE(setAssetPick(*store, three, true));
    EXPECT_EQ(ticked(), QStringList{"00000003"});
    EXPECT_FALSE(setAssetPick(*store, 11, true));  // gone
}

TEST_F(AssetRules, DeleteBehindItsGuardAndTheGate) {
    struct Case {
        const char* name;
        bool liveInspection;
        bool deletedInspection;
        bool gateSays;
        AssetDeleteOutcome outcome;
        bool gateAsked;
        QStringList texts;
    };
    // Inspections are looked at before the gate. An inspected asset is refused with a message and
    // the gate is never asked, while a refusal at the gate itself brings no message. Deleted
    // inspections do not protect an asset.
    const Case cases[] = {
        {"never inspected, gate passed", false, false, true, AssetDeleteOutcome::Deleted, true, {}},
        {"never inspected, gate refused", false, false, false, AssetDeleteOutcome::GateRefused, true, {}},
        {"inspected",
         true,
         false,
         true,
         AssetDeleteOutcome::HasInspections,
         false,
         {"Unable to delete - Inspections Exist!"}},
        {"only deleted inspections", false, true, true, AssetDeleteOutcome::Deleted, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table("TARIV").zap();
        table("TARINSP").zap();
        prompts.clear();
        const qint64 recno = asset(5);
        asset(50);  // a code that begins like it is another asset
        // Asset 50 has a live inspection in each case, so a guard that did not keep to the asset's
        // own code would wrongly refuse to delete asset 5.
        inspection(code8(50), QDate(2024, 1, 2), "10:00:00");
        if (c.liveInspection) inspection(code8(5), QDate(2024, 1, 2), "10:00:00");
        if (c.deletedInspection)
            table("TARINSP").markDeleted(inspection(code8(5), QDate(2024, 1, 3), "11:00:00"));
        bool asked = false;
        // The comma first notes that the gate was asked and then returns the answer of this case,
        // so being asked and being passed can be checked apart.
        EXPECT_EQ(deleteAsset(*ctx, recno, [&] { return asked = true, c.gateSays; }), c.outcome);
        EXPECT_EQ(asked, c.gateAsked);
        EXPECT_EQ(prompts.texts(), c.texts);
        EXPECT_EQ(assetRow(code8(5)).has_value(), c.outcome != AssetDeleteOutcome::Deleted);
        EXPECT_TRUE(assetRow(code8(50)).has_value());
    }
}

TEST_F(AssetRules, AnInspectionArrivingWhileTheGateIsOpenStopsTheDelete) {
    const qint64 recno = asset(5);
    // The asset has no inspection when the delete begins, so the gate is reached, and the gate
    // itself adds one before it says yes. The delete is refused only because the inspections are
    // looked at again after the gate; without that second look the new inspection would be left
    // without its asset.
    const auto gate = [&] {
        inspection(code8(5), QDate(2024, 5, 6), "09:00:00");  // a package received meanwhile
        return true;
    };
    EXPECT_EQ(deleteAsset(*ctx, recno, gate), AssetDeleteOutcome::HasInspections);
    EXPECT_EQ(prompts.texts(), QStringList{"Unable to delete - Inspections Exist!"});
    EXPECT_TRUE(assetRow(code8(5)));
    // A record number that does not exist gives an outcome of its own, even with a gate that would
    // agree.
    EXPECT_EQ(deleteAsset(*ctx, 999, [] { return true; }), AssetDeleteOutcome::NoRecord);
}

TEST_F(AssetRules, HistoryOfOneAsset) {
    // SEEN is the one event kind with a description. GONE, used further down, has no row here, so
    // its history line ends after the time, just like a line without any kind.
    add("TAREVENT", {{"CODE", "SEEN"}, {"DESCRIP", "Seen and checked"}});
    asset(7);
    asset(70);
    // The inspections are entered out of date order, so the newest first order below cannot come
    // from the order of entry.
    inspection(code8(7), QDate(2024, 3, 1), "08:00:00", "SEEN", "older");
    inspection(code8(7), QDate(2024, 3, 2), "09:30:00", "", "newer, no event kind");
    inspection(code8(7), QDate(2023, 12, 31), "23:59:59", "GONE", "unknown event kind");
    inspection(code8(70), QDate(2024, 4, 1), "10:00:00", "SEEN", "another asset");
    table("TARINSP").markDeleted(inspection(code8(7), QDate(2025, 1, 1), "00:00:01", "SEEN", "deleted"));
    // Left over from another asset: replaced.
    work->table("TMPINSP").appendByName({{"ASSET", "STALE"}});

    // Four inspections were entered for asset 7 and one of them is deleted, which leaves three.
    // Asset 70 and the STALE row must not be counted.
    EXPECT_EQ(loadAssetHistory(*store, *work, code8(7)), 3);
    QStringList lines, comments;
    for (const Row& r : worktables::inspectionsNewestFirst(work->table("TMPINSP"))) {
        lines << historyLine(*store, r);
        comments << r.text("COMMENTS");
    }
    EXPECT_EQ(lines, (QStringList{"02/03/2024 at 09:30:00 ", "01/03/2024 at 08:00:00 Seen and checked",
                                  "31/12/2023 at 23:59:59 "}));
    EXPECT_EQ(comments, (QStringList{"newer, no event kind", "older", "unknown event kind"}));

    // An asset without inspections still empties the work table, so the history of the asset shown
    // before does not stay behind.
    EXPECT_EQ(loadAssetHistory(*store, *work, code8(8)), 0);
    EXPECT_EQ(work->table("TMPINSP").count(), 0);
}

TEST_F(AssetRules, CommentsOfTheFirstInspectionAtThatMoment) {
    asset(7);
    // Two inspections share the asset, date and time, so those three cannot tell them apart. The
    // one entered first supplies the comments.
    inspection(code8(7), QDate(2024, 3, 1), "08:00:00", "", "first");
    inspection(code8(7), QDate(2024, 3, 1), "08:00:00", "", "second at the same moment");
    table("TARINSP").markDeleted(inspection(code8(7), QDate(2024, 3, 2), "08:00:00", "", "deleted"));
    EXPECT_EQ(inspectionComments(*store, code8(7), QDate(2024, 3, 1), "08:00:00"), "first");
    // A deleted inspection gives the same empty text as an asset that has no inspection at all.
    EXPECT_EQ(inspectionComments(*store, code8(7), QDate(2024, 3, 2), "08:00:00"), "");
    EXPECT_EQ(inspectionComments(*store, code8(8), QDate(2024, 3, 1), "08:00:00"), "");
}

}  // namespace
