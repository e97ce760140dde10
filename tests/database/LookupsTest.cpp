// The record look-ups on a real database.
#include "DatabaseTestSupport.h"
#include "database/Lookups.h"

#include <functional>

using namespace tarven;
using namespace tarven::test;

namespace {

// The value expected from a missed look-up on a Character field: n spaces for the field's full
// width, not an empty string.
QString blanks(int n) { return QString(n, ' '); }

// gtest builds a new fixture object for each test, so a test may zap or drop tables without
// touching the next one. Members are destroyed in reverse order, so the open store goes before the
// folder it lies in.
class LookupsTest : public ::testing::Test {
protected:
    TempFolder data;
    // Optional because it can only be opened once makeDatabase has created the tables, which
    // happens in SetUp and not at construction.
    std::optional<TableStore> store;

    void SetUp() override {
        // The store that makeDatabase uses is local to it and gone on return, before the fixture
        // opens its own. Passing false gives TARSITE its LOCATION field, which the situation rows
        // below need.
        makeDatabase(data.path(), QString("1.01"), false);
        store.emplace(TableStore::open(StoreLocation::dataFolder(data.path())));
        Transaction tx(*store);
        Table cust = store->table("TARCUST");
        cust.appendByName({{"CODE", "00000001"},
                           {"DESCRIP", "Acme Foods"},
                           {"ADDRESS", "1 High St\r\nTown"},
                           {"COMMENTS", "key holder"},
                           {"TELNO", "0101"},
                           {"FAXNO", "0102"},
                           {"EMAIL", "a@acme"}});
        // appendByName returns the record number, which markDeleted takes. The row stays in the
        // table as a deleted record, so the look-ups must pass over it and not merely fail to find
        // it.
        cust.markDeleted(cust.appendByName({{"CODE", "00000002"}, {"DESCRIP", "Gone Ltd"}}));
        cust.appendByName({{"CODE", "00000012"}, {"DESCRIP", "Twelve plc"}});
        Table cont = store->table("TARCONT");
        // The three contracts cover a live customer, the deleted customer 00000002, and customer
        // 00000099, which has no record at all.
        cont.appendByName({{"CODE", "00000005"}, {"CUSTOMER", "00000001"}, {"CONTRACT", "PEST-2024"}});
        cont.appendByName({{"CODE", "00000006"}, {"CUSTOMER", "00000002"}, {"CONTRACT", "OLD"}});
        cont.appendByName({{"CODE", "00000007"}, {"CUSTOMER", "00000099"}, {"CONTRACT", "ORPHAN"}});
        Table loc = store->table("TARLOC");
        loc.appendByName({{"CODE", "00000010"},
                          {"CONTRACT", "00000005"},
                          {"DESCRIP", "Depot"},
                          {"ADDRESS", "Dock Rd"},
                          {"COMMENTS", "ask at gate"}});
        Table tech = store->table("TARTECH");
        tech.appendByName({{"CODE", "00000003"}, {"FULLNAME", "Sam Hill"}, {"JOBTITLE", "Technician"}});
        Table ev = store->table("TAREVENT");
        ev.appendByName(
            {{"CODE", "00000004"}, {"ITEMNO", "1"}, {"DESCRIP", "Bait taken"}, {"DESCRIP1", "replaced"}});
        ev.appendByName(
            {{"CODE", "00000008"}, {"ITEMNO", "2"}, {"DESCRIP", "Destroyed"}, {"SCRAPPED", true}});
        Table site = store->table("TARSITE");
        // Two rows share the code KITCHEN. The one without a LOCATION is the general situation,
        // and the other applies only at site 00000010, so TARSITE01, keyed on CODE+LOCATION, tells
        // them apart.
        site.appendByName({{"CODE", "KITCHEN"}, {"DESCRIP", "Kitchen (general)"}});
        site.appendByName({{"CODE", "KITCHEN"}, {"LOCATION", "00000010"}, {"DESCRIP", "Depot kitchen"}});
        Table type = store->table("TARTYPE");
        type.appendByName({{"CODE", "TRAP"}, {"DESCRIP", "Rodent trap"}});
        Table iv = store->table("TARIV");
        iv.appendByName({{"CODE", "00000100"}, {"ATYPE", "TRAP"}});
        // No TARTYPE row has the code NONE, so the asset is found but the second step, from its
        // type to a description, misses.
        iv.appendByName({{"CODE", "00000101"}, {"ATYPE", "NONE"}});
        tx.commit();
    }
};

// Character fields come back padded to their width, hit or miss: 30 for names, 100 for event
// descriptions, 8 for a customer code. Memo fields come back unpadded, and empty on a miss. The
// scrapped flag is false on a miss.
TEST_F(LookupsTest, FindsByCodeAndGivesTheEmptyValueOtherwise) {
    const TableStore& s = *store;
    struct Case {
        const char* what;
        // Returning QVariant lets look-ups that give text and the one that gives a bool share one
        // table. The call is made in the loop at the end, not while the table is built.
        std::function<QVariant()> call;
        QVariant want;
    };
    // The seven-digit code 0000001 is the start of 00000012, so a seek that accepted a prefix
    // would wrongly give Twelve plc. The orphan contract still gives 00000099 as its customer
    // code, because that value is read from the contract and not checked against TARCUST.
    const Case cases[] = {
        {"customer name", [&] { return getCustNameByCode(s, "00000001"); },
         QString("Acme Foods").leftJustified(30)},
        {"customer address", [&] { return getCustAddrByCode(s, "00000001"); }, QString("1 High St\r\nTown")},
        {"customer comments", [&] { return getCustCommentsByCode(s, "00000001"); }, QString("key holder")},
        {"customer telephone", [&] { return getCustTelNoByCode(s, "00000001"); },
         QString("0101").leftJustified(30)},
        {"customer fax", [&] { return getCustFaxNoByCode(s, "00000001"); },
         QString("0102").leftJustified(30)},
        {"customer email", [&] { return getCustEmailByCode(s, "00000001"); },
         QString("a@acme").leftJustified(30)},
        {"missing customer", [&] { return getCustNameByCode(s, "00000077"); }, blanks(30)},
        {"deleted customer", [&] { return getCustNameByCode(s, "00000002"); }, blanks(30)},
        {"deleted customer's address", [&] { return getCustAddrByCode(s, "00000002"); }, QString()},
        {"empty code", [&] { return getCustNameByCode(s, "        "); }, blanks(30)},
        {"no code at all", [&] { return getCustNameByCode(s, ""); }, blanks(30)},
        {"a code is not a prefix", [&] { return getCustNameByCode(s, "0000001"); }, blanks(30)},
        {"short code as stored", [&] { return getCustNameByCode(s, "00000012"); },
         QString("Twelve plc").leftJustified(30)},
        {"contract's customer name", [&] { return getCustNameByContract(s, "00000005"); },
         QString("Acme Foods").leftJustified(30)},
        {"contract's deleted customer", [&] { return getCustNameByContract(s, "00000006"); }, blanks(30)},
        {"unknown contract's customer", [&] { return getCustNameByContract(s, "00000099"); }, blanks(30)},
        {"contract's customer code", [&] { return getCustCodeByContract(s, "00000005"); },
         QString("00000001")},
        {"orphan contract's customer code", [&] { return getCustCodeByContract(s, "00000007"); },
         QString("00000099")},
        {"unknown contract's customer code", [&] { return getCustCodeByContract(s, "12345678"); }, blanks(8)},
        {"contract number", [&] { return getContractByCode(s, "00000005"); },
         QString("PEST-2024").leftJustified(30)},
        {"contract's customer address", [&] { return getCustAddrByContract(s, "00000005"); },
         QString("1 High St\r\nTown")},
        {"site name", [&] { return getSiteNameByLocation(s, "00000010"); },
         QString("Depot").leftJustified(30)},
        {"site comments", [&] { return getSiteCommentsByLocation(s, "00000010"); }, QString("ask at gate")},
        {"site address", [&] { return getSiteAddrByLocation(s, "00000010"); }, QString("Dock Rd")},
        {"missing site comments", [&] { return getSiteCommentsByLocation(s, "00000011"); }, QString()},
        {"technician", [&] { return getTechNameByCode(s, "00000003"); },
         QString("Sam Hill").leftJustified(30)},
        {"technician full name", [&] { return getTechFullNameByCode(s, "00000003"); },
         QString("Sam Hill").leftJustified(30)},
        {"technician job title", [&] { return getTechJobTitleByCode(s, "00000003"); },
         QString("Technician").leftJustified(30)},
        {"no technician", [&] { return getTechNameByCode(s, blanks(8)); }, blanks(30)},
        {"event kind", [&] { return getEventDesc(s, "00000004"); }, QString("Bait taken").leftJustified(100)},
        {"event kind, second part", [&] { return getEventDesc1(s, "00000004"); },
         QString("replaced").leftJustified(100)},
        {"missing event kind", [&] { return getEventDesc(s, "00000009"); }, blanks(100)},
        {"scrapped", [&] { return eventScrapped(s, "00000008"); }, true},
        {"not scrapped", [&] { return eventScrapped(s, "00000004"); }, false},
        {"unknown event kind scrapped", [&] { return eventScrapped(s, "00000077"); }, false},
        {"situation at its site", [&] { return getSituationNameByCode(s, "KITCHEN", "00000010"); },
         QString("Depot kitchen").leftJustified(30)},
        {"situation, general fallback", [&] { return getSituationNameByCode(s, "KITCHEN", "00000011"); },
         QString("Kitchen (general)").leftJustified(30)},
        {"situation without a site", [&] { return getSituationNameByCode(s, "KITCHEN", ""); },
         QString("Kitchen (general)").leftJustified(30)},
        {"unknown situation", [&] { return getSituationNameByCode(s, "ROOF", "00000010"); }, blanks(30)},
        {"asset type", [&] { return getAssetTypeByCode(s, "TRAP"); },
         QString("Rodent trap").leftJustified(30)},
        {"asset's type", [&] { return getAssetTypeDescByAssetCode(s, "00000100"); },
         QString("Rodent trap").leftJustified(30)},
        {"asset of an unknown type", [&] { return getAssetTypeDescByAssetCode(s, "00000101"); }, blanks(30)},
        {"unknown asset's type", [&] { return getAssetTypeDescByAssetCode(s, "00000999"); }, blanks(30)},
    };
    // All cases share this one line, so the label is what identifies a failure. EXPECT lets the
    // remaining cases run after one has failed.
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.want) << c.what;
}

TEST_F(LookupsTest, AFewAssetTypes) {
    Table type = store->table("TARTYPE");
    // Removes the fixture's TRAP row, so the first check sees a table with no records.
    type.zap();
    EXPECT_EQ(getAFewAssetTypes(*store), "Traps and the like - but you need to set some up!");
    // A type with a code but no description must count as no type, so the text for an empty table
    // is still expected. The row is then marked deleted and must not show up in the later lists.
    const qint64 blank = type.appendByName({{"CODE", "A"}});
    EXPECT_EQ(getAFewAssetTypes(*store), "Traps and the like - but you need to set some up!");
    type.markDeleted(blank);
    // The codes go in out of order. The result has them in code order and stops after four, so
    // type E is left out.
    for (const char* c : {"E", "C", "A", "D", "B"})
        type.appendByName({{"CODE", c}, {"DESCRIP", QString("type %1").arg(c)}});
    EXPECT_EQ(getAFewAssetTypes(*store), "type A, type B, type C, type D");
    // This overload takes a location, and must see the rows just appended while the fixture's own
    // store is still open on the same folder.
    EXPECT_EQ(getAFewAssetTypes(StoreLocation::dataFolder(data.path())),
              "type A, type B, type C, type D");  // opens its own
    EXPECT_EQ(capitalisedWords(getAFewAssetTypes(*store)), "Type A, Type B, Type C, Type D");
    EXPECT_EQ(capitalisedWords(noAssetTypesText()), "Traps And The Like - But You Need To Set Some Up!");
    // Letters after the first of a word are lowered, a hyphen does not start a new word
    // (Bait-box), and the runs of spaces are kept as they are.
    EXPECT_EQ(capitalisedWords("  rODENT  bait-BOX "), "  Rodent  Bait-box ");
}

TEST_F(LookupsTest, LookUpsInsideAGridsPagingDisturbNothing) {
    // A grid pages through the contracts in code order and looks up each row's customer, and the
    // contract table itself, between pages.
    Table cont = store->table("TARCONT");
    {
        // The inner scope ends the transaction before paging starts. The loop adds 1200 contracts,
        // 100 to 1299, half of them for each of the two live customers.
        Transaction tx(*store);
        for (int i = 100; i < 1300; ++i)
            cont.appendByName({{"CODE", QString::number(i).rightJustified(8, '0')},
                               {"CUSTOMER", i % 2 ? "00000001" : "00000012"}});
        tx.commit();
    }
    ScanOptions byCode;
    byCode.tag = "TARCONT1";
    QStringList codes, names;
    // Empty for the first page, which therefore starts at the beginning of the tag.
    std::optional<Cursor> after;
    for (;;) {
        const std::vector<Row> page = cont.page(byCode, after, 25);
        for (const Row& r : page) {
            codes << r.text("CODE");
            names << getCustNameByCode(*store, r.text("CUSTOMER")).trimmed();
            // These two read TARCONT, the very table being paged, and their results are dropped.
            // What matters is that the next page still carries on from the right row.
            getCustNameByContract(*store, "00000005");
            getContractByCode(*store, "00000999");
        }
        // A short page is the last one: 1203 rows make 48 full pages and one of 3. The test must
        // come before page.back(), which is not allowed on an empty page.
        if (page.size() < 25) break;
        after = cont.cursorAt("TARCONT1", page.back());
    }
    // 1200 rows plus the fixture's three. The count is needed beside the order check, since a list
    // with rows skipped or repeated could still be sorted.
    ASSERT_EQ(codes.size(), 1203);
    QStringList sorted = codes;
    // The codes are zero-filled to eight digits, so text order is also number order.
    sorted.sort();
    EXPECT_EQ(codes, sorted);
    // 600 odd contracts plus the fixture's 00000005. Contracts 00000006 and 00000007 point to a
    // deleted and an absent customer, so their names trim to nothing and count for neither.
    EXPECT_EQ(names.count("Acme Foods"), 601);
    EXPECT_EQ(names.count("Twelve plc"), 600);
}

TEST_F(LookupsTest, AMissingTableIsAnError) {
    // A missing record gives blanks, but a missing table must throw, so that a damaged database is
    // not taken for one without the technician.
    store->dropTable("TARTECH");
    EXPECT_THROW(getTechNameByCode(*store, "00000003"), StoreError);
    EXPECT_EQ(getTechNameByCode(*store, ""), blanks(30));  // an empty code is never sought
}

}  // namespace
