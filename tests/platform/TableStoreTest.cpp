// Values, seeks and ordered reads of the table store, on real database files: what any engine
// under the store must pass. What the SQLite engine keeps on disk is in TableStoreSqliteTest.cpp.
#include "TableStoreTestSupport.h"

using namespace tarven;
using namespace tarven::test;

namespace {

// Runs the table store against a database file in a temporary folder, with a fresh folder and
// store for each test, so no test sees another's records. The tests create a table from a shared
// layout, append records, and check what comes back through get, seek, page, scan and count.
// Several expect literal record numbers, which rest on a new table numbering its records 1, 2, 3
// in the order of the appends; adding or moving an append shifts them. Refused input is checked by
// the kind of the StoreError thrown.
class StoreTest : public ::testing::Test {
protected:
    // Must stay declared before the store: members are built in this order and destroyed in
    // reverse, so the folder exists when the store opens and outlives it at the end.
    TempFolder folder;
    TableStore store =
        TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing);
};

// --- values ----------------------------------------------------------------------------------

TEST_F(StoreTest, CharacterValuesArePaddedAndCutToTheirWidth) {
    // The width counts UTF-16 units. The last text case is seven letters and a character of two
    // units, 9 in all; a cut at 8 would split the pair, so the whole character goes and a blank
    // fills its place. The date case shows that a date given to a character field becomes its
    // eight digits.
    struct Case {
        QVariant given;
        QString stored;
    } cases[] = {
        {QString("AB"), "AB      "},
        {QString("ABCDEFGH"), "ABCDEFGH"},
        {QString("ABCDEFGHIJK"), "ABCDEFGH"},
        {QString(), "        "},
        {QVariant(), "        "},
        {QString("  X"), "  X     "},                                              // leading blanks are kept
        {QString("ABCDEFG") + QString::fromUtf8("\xF0\x9F\x98\x80"), "ABCDEFG "},  // no half character
        {QDate(2024, 3, 9), "20240309"},
    };
    Table t = store.createTable(kindLayout());
    for (const Case& c : cases) {
        const qint64 n = t.append({c.given, QString(), false});
        EXPECT_EQ(t.get(n)->text("CODE"), c.stored) << c.given.toString().toStdString();
    }
}

TEST_F(StoreTest, EveryKindOfFieldKeepsItsValueAndNothingIsNull) {
    Table t = store.createTable(orgLayout());
    // The length is given because the bytes hold a NUL: without the 11 the array would end after 8
    // bytes, and the test would not show that a picture survives past a NUL.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
    const qint64 full = t.append({QString("P1"), QString("1 High St\nTown"), png, QDate(1999, 12, 31), true});
    const qint64 empty = t.append(emptyRecord(orgLayout()));
    // Null variants must read back just as the record from emptyRecord does: blanks to the full
    // width, an empty memo and picture, an invalid date and false.
    const qint64 nulls = t.append({QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});

    const Row a = *t.get(full);
    EXPECT_EQ(a.text("PROJECTNO"), "P1        ");
    EXPECT_EQ(a.text("ADDRESS"), "1 High St\nTown");
    EXPECT_EQ(a.bytes("LOGO"), png);
    EXPECT_EQ(a.date("STARTED"), QDate(1999, 12, 31));
    EXPECT_TRUE(a.logical("FLAG"));
    for (qint64 n : {empty, nulls}) {
        const Row e = *t.get(n);
        EXPECT_EQ(e.text("PROJECTNO"), QString(10, ' '));
        EXPECT_TRUE(e.text("ADDRESS").isEmpty());
        EXPECT_TRUE(e.bytes("LOGO").isEmpty());
        EXPECT_FALSE(e.date("STARTED").isValid());
        EXPECT_FALSE(e.logical("FLAG"));
    }
}

TEST_F(StoreTest, DatesAcceptDateTextAndRefuseOtherText) {
    Table t = store.createTable(inspLayout());
    const qint64 n = t.appendByName({{"EVENTDT", QString("20240229")}});
    EXPECT_EQ(t.get(n)->date("EVENTDT"), QDate(2024, 2, 29));
    EXPECT_FALSE(t.get(t.appendByName({{"EVENTDT", QString("        ")}}))->date("EVENTDT").isValid());
    // Three ways to be wrong: a real day in another notation, the right eight digits for a day
    // that 2023 does not have, and no date at all. Shape alone is therefore not enough to be
    // accepted.
    for (const char* bad : {"2024-02-29", "20230229", "yesterday"}) {
        try {
            t.appendByName({{"EVENTDT", QString(bad)}});
            // Reached only when the append did not throw. It records the failure and lets the loop
            // go on to the next text.
            ADD_FAILURE() << bad;
        } catch (const StoreError& e) {
            EXPECT_EQ(e.kind(), StoreError::Kind::BadValue) << bad;
        }
    }
    // The good date and the blank one. The three refused appends must leave no record behind.
    EXPECT_EQ(t.count(), 2);
}

TEST_F(StoreTest, RecordOfTheWrongLengthOrUnknownFieldIsRefused) {
    Table t = store.createTable(kindLayout());
    try {
        // One value for a layout of three fields: a short record is refused, not filled up with
        // empty values.
        t.append({QString("A")});
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::BadValue);
    }
    try {
        t.appendByName({{"NOSUCH", 1}});
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::NoField);
        EXPECT_TRUE(e.message().contains("NOSUCH"));
    }
    EXPECT_EQ(t.count(), 0);
}

// --- seeks -----------------------------------------------------------------------------------

TEST_F(StoreTest, SeekFindsTheFirstLiveKeyThatBeginsWithTheValue) {
    Table t = store.createTable(kindLayout());
    for (const char* code : {"00000010", "00000002", "00000001", "00000005", "ABC", "A0000001", "00000002"})
        t.append({QString(code), QString("for ") + code, false});
    // Looked up before the record is marked, since a live seek no longer finds it afterwards. This
    // is record 4.
    const qint64 deleted = t.seek("KINDS", "00000005")->recno;
    t.markDeleted(deleted);

    struct Case {
        const char* value;
        Visibility vis;
        // Record numbers here start at 1, so 0 can stand for no match. As an example, "0000000" is
        // seven zeros: it skips 00000010, which has only six, and the lowest key that fits is
        // 00000001, appended third. "AB" likewise passes over A0000001 and meets ABC, record 5.
        qint64 recno;  // 0: not found
    } cases[] = {
        {"0000000", Visibility::Live, 3},     // shorter value: first key beginning with it
        {"00000002", Visibility::Live, 2},    // exact, duplicates: the first in record order
        {"00000002  ", Visibility::Live, 0},  // longer than any key beginning with it
        {"00000003", Visibility::Live, 0},    // the next key does not begin with it
        {"00000005", Visibility::Live, 0},    // deleted: hidden
        {"00000005", Visibility::All, 4},
        {"00000005", Visibility::DeletedOnly, 4},
        {"00000001", Visibility::DeletedOnly, 0},
        {"ZZZ", Visibility::Live, 0},  // past the end
        {"", Visibility::Live, 3},     // empty value: the first key
        {"AB", Visibility::Live, 5},
        {"a", Visibility::Live, 0},  // small letters sort after capitals
        {"ABC     ", Visibility::Live, 5},
    };
    for (const Case& c : cases) {
        const auto r = t.seek("kinds", c.value, c.vis);  // tag names are not case-sensitive
        EXPECT_EQ(r ? r->recno : 0, c.recno) << '"' << c.value << '"';
    }
    // The live keys below 00000010 are 00000001 and 00000002 twice, which makes 3. Counting
    // deleted records adds 00000005, which makes 4.
    EXPECT_EQ(t.countBefore("KINDS", "00000010"), 3);
    EXPECT_EQ(t.countBefore("KINDS", "00000010", Visibility::All), 4);
}

TEST_F(StoreTest, UnknownTagOrTableGivesAClearError) {
    Table t = store.createTable(kindLayout());
    try {
        t.seek("NOTAG", "X");
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::NoTag);
        EXPECT_TRUE(e.message().contains("NOTAG"));
    }
    try {
        store.table("NOTABLE");
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::NoTable);
    }
    EXPECT_FALSE(store.hasTable("NOTABLE"));
    // A name that could not be a table's is answered with false, not with an exception, and the
    // KINDS table is still there on the next line.
    EXPECT_FALSE(store.hasTable("bad name; DROP TABLE KINDS"));
    EXPECT_TRUE(store.hasTable("kinds"));
}

// --- ordered reads ---------------------------------------------------------------------------

TEST_F(StoreTest, MultiFieldDateTagOrdersByDateWithTheEmptyDateFirst) {
    Table t = store.createTable(inspLayout());
    struct In {
        const char* survey;
        QDate date;
        const char* time;
    } in[] = {
        {"S1", QDate(2024, 1, 2), "09:00:00"}, {"S2", QDate(2020, 1, 1), "00:00:00"},
        {"S1", QDate(), "10:00:00"},           {"S1", QDate(2023, 12, 31), "23:59:59"},
        {"S1", QDate(2024, 1, 2), "08:30:00"}, {"S10", QDate(2000, 1, 1), "00:00:00"},
        {"S1", QDate(2024, 1, 2), "08:30:00"},
    };
    for (const In& i : in) t.appendByName({{"SURVEY", i.survey}, {"EVENTDT", i.date}, {"EVENTTM", i.time}});

    ScanOptions o;
    o.tag = "INSP1";
    // The key is padded to the field's width, and that keeps survey S10 out: "S10     " begins
    // with "S1" but not with "S1" and a blank.
    o.from = t.makeKey("INSP1", {QString("S1")});
    EXPECT_EQ(o.from, "S1      ");
    o.whilePrefix = true;
    const auto rows = scanAll(t, o);
    std::vector<qint64> order;
    for (const Row& r : rows) order.push_back(r.recno);
    // Record 3 leads because its empty date is blanks, which sort before digits. Record 4 has the
    // 2023 date. Records 5 and 7 share the whole key, down to 08:30:00, so the record number
    // decides, and record 1 follows with 09:00:00 on the same day.
    EXPECT_EQ(order, (std::vector<qint64>{3, 4, 5, 7, 1}));

    // A key made from a survey and a date finds that day's first record.
    const auto day = t.seek("INSP1", t.makeKey("INSP1", {QString("S1"), QDate(2024, 1, 2)}));
    // The key held only two of the tag's three fields, so it is a prefix: it matches records 5, 7
    // and 1, and the seek gives the first in tag order.
    ASSERT_TRUE(day);
    EXPECT_EQ(day->recno, 5);
    // The full key is the three fields end to end with no separator, 8 characters each. The fixed
    // widths are what keep one field from running into the next.
    EXPECT_EQ(t.keyOf("INSP1", day->values), "S1      2024010208:30:00");
    EXPECT_EQ(t.last("INSP1")->text("SURVEY"), "S2      ");
    EXPECT_EQ(t.first("INSP1")->recno, 3);
}

TEST_F(StoreTest, PagesFollowTheOrderAcrossDuplicateKeysAndDeletedRecords) {
    Table t = store.createTable(kindLayout());
    {
        Transaction tx(store);
        // 97 is prime and does not divide 7919, so the codes run through all 97 values in every 97
        // records and each code comes 13 or 14 times. One record in ten is marked deleted, 130 of
        // 1300, which leaves the 1170 live ones counted below.
        for (int i = 0; i < 1300; ++i) {
            // Many duplicates so that page ends fall inside runs of one key.
            const qint64 n = t.append(
                {QString::number((i * 7919) % 97).rightJustified(8, '0'), QString::number(i), false});
            if (i % 10 == 3) t.markDeleted(n);
        }
        tx.commit();
    }
    EXPECT_EQ(t.count(), 1170);
    EXPECT_EQ(t.count(Visibility::All), 1300);
    EXPECT_EQ(t.count(Visibility::DeletedOnly), 130);

    for (const QString& tag : {QString(), QString("KINDS")}) {
        ScanOptions o;
        o.tag = tag;
        const auto all = scanAll(t, o);  // reads in pages of its own
        ASSERT_EQ(all.size(), 1170u);
        for (size_t i = 1; i < all.size(); ++i) {
            const QString a = t.cursorAt(tag, all[i - 1]).key, b = t.cursorAt(tag, all[i]).key;
            // Keys may repeat but never fall, and within one key the record numbers must rise.
            // That second rule makes the order total, so a page can resume at an exact place.
            ASSERT_TRUE(a < b || (a == b && all[i - 1].recno < all[i].recno)) << i;
            ASSERT_FALSE(all[i].deleted);
        }
        // A grid fetching 100 rows at a time meets the same rows.
        std::vector<Row> paged;
        // No cursor means the start of the order. After that the cursor comes from the last row
        // received, so the next page goes on behind that very record, even in the middle of a run
        // of equal codes. The 1170 rows make 11 full pages and one of 70, and the empty page after
        // them ends the loop.
        std::optional<Cursor> after;
        for (;;) {
            auto page = t.page(o, after, 100);
            if (page.empty()) break;
            after = t.cursorAt(tag, page.back());
            paged.insert(paged.end(), page.begin(), page.end());
        }
        ASSERT_EQ(paged.size(), all.size());
        for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(paged[i].recno, all[i].recno);
    }

    // Paging through the records of one key, a few at a time, stops at the key's end.
    ScanOptions one;
    one.tag = "KINDS";
    one.from = "00000042";
    one.whilePrefix = true;
    std::vector<qint64> expected, got;
    // The expected records are picked by hand from a scan without a tag, so the reference does not
    // depend on the KINDS order being tested.
    for (const Row& r : scanAll(t))
        if (r.text("CODE") == "00000042") expected.push_back(r.recno);
    // More than 6 matches make sure that pages of 4 need a cursor at least once; with fewer the
    // loop could end on its first page.
    ASSERT_GT(expected.size(), 6u);
    for (std::optional<Cursor> after;;) {
        const auto page = t.page(one, after, 4);
        for (const Row& r : page) got.push_back(r.recno);
        // A short page is the last one. The test comes before back(), because when the matches are
        // a multiple of 4 the final page is empty and has no last row.
        if (page.size() < 4) break;
        after = t.cursorAt("KINDS", page.back());
    }
    EXPECT_EQ(got, expected);

    // A visitor that stops early, and a scan that starts from a key.
    ScanOptions from;
    from.tag = "KINDS";
    from.from = "00000050";
    int seen = 0;
    // The count includes the record on which the visitor said stop: the fifth call returns false,
    // and the scan reports 5.
    EXPECT_EQ(t.scan(from,
                     [&](const Row& r) {
                         EXPECT_GE(r.text("CODE"), QString("00000050"));
                         return ++seen < 5;
                     }),
              5);
}

TEST_F(StoreTest, WritesFromInsideAScanAreSafe) {
    Table t = store.createTable(kindLayout());
    Transaction tx(store);
    for (int i = 0; i < 1200; ++i) t.append({QString::number(i), QString(), false});
    // The visitor changes the record it stands on and hides every odd one from live reads. The
    // scan must still visit 1200 records, neither skipping nor repeating any, and 600 stay live.
    const qint64 visited = t.scan({}, [&](const Row& r) {
        t.replaceFields(r.recno, {{"DESCRIP", "seen"}});
        if (r.recno % 2) t.markDeleted(r.recno);
        return true;
    });
    tx.commit();
    EXPECT_EQ(visited, 1200);
    EXPECT_EQ(t.count(), 600);
    // The last live record is number 1200: its number is even, so it was not marked, and it shows
    // that the writes reached the end of the scan.
    EXPECT_EQ(t.last()->text("DESCRIP").trimmed(), "seen");

    // A scan of the same table with the same statement inside the visitor, and a visitor that
    // throws: the outer scan still meets every record once, in order, and leaves nothing running.
    ScanOptions byCode;
    byCode.tag = "KINDS";
    std::vector<qint64> outer;
    t.scan(byCode, [&](const Row& r) {
        outer.push_back(r.recno);
        int inner = 0;
        // Stops at its third record each time, so an inner scan is begun and left unfinished for
        // every record of the outer one.
        t.scan(byCode, [&](const Row&) { return ++inner < 3; });
        return true;
    });
    // Read again with no scan nested inside, as the order the outer scan should have met.
    std::vector<qint64> plain;
    for (const Row& r : scanAll(t, byCode)) plain.push_back(r.recno);
    EXPECT_EQ(outer, plain);
    EXPECT_THROW(t.scan(byCode, [](const Row&) -> bool { throw std::runtime_error("visitor failed"); }),
                 std::runtime_error);
    // Has to follow the throw directly: it is the step that would show a scan left open by the
    // exception.
    EXPECT_NO_THROW(store.compact());
}

}  // namespace

// --- one field by seek -----------------------------------------------------------------------

TEST_F(StoreTest, SeekValueGivesTheFieldOfTheRecordASeekFinds) {
    Table t = store.createTable(inspLayout());
    const struct {
        const char* survey;
        const char* etype;
        QDate date;
        const char* memo;
        bool flag;
    } records[] = {
        {"S2", "FIT", QDate(2024, 3, 1), "second survey", true},
        {"S1", "CHECK", QDate(2024, 3, 2), "a long memo\nof two lines", false},
        {"S1", "CHECK", QDate(), "", true},
        {"S1", "FIT", QDate(2024, 3, 2), "same key, later record", true},
        {"S3", "GONE", QDate(2024, 1, 1), "deleted", true},
    };
    for (const auto& r : records)
        t.append({QString(r.survey), QString(r.etype), r.date, QString("10:00"), QString(r.memo), r.flag});
    // Number 5 is the GONE record, by its place in the list above; a record inserted before it
    // would move the mark.
    t.markDeleted(5);

    const struct {
        const char* tag;
        const char* key;
        Visibility vis;
    } cases[] = {
        {"INSP1", "S1", Visibility::Live},
        {"INSP1", "S1      20240302", Visibility::Live},  // duplicate keys: the first in record order
        {"INSP1", "S1      2024030", Visibility::Live},
        {"INSP1", "S1      20240303", Visibility::Live},  // nothing begins with it
        {"INSP1", "S3", Visibility::Live},                // deleted: hidden
        {"INSP1", "S3", Visibility::All},
        {"INSP1", "S3", Visibility::DeletedOnly},
        {"INSP1",
         "S2      20240301"
         "10:00   x",
         Visibility::Live},  // longer than the key
        {"INSP1", "", Visibility::Live},
        {"insp2", "FIT", Visibility::Live},
        {"INSP2", "G", Visibility::All},
        {"INSP2", "Z", Visibility::All},
    };
    for (const auto& c : cases) {
        // The whole-record seek is the reference: for the same tag, key and visibility, seekValue
        // must find a value exactly when a record is found, and the value must be that record's.
        const std::optional<Row> row = t.seek(c.tag, c.key, c.vis);
        for (const char* field : {"COMMENTS", "EVENTDT", "FLAG", "survey", "EVENTTM"}) {
            const std::optional<QVariant> value = t.seekValue(c.tag, c.key, field, c.vis);
            // Must be an ASSERT, as the lines below dereference the value once the row is known to
            // exist.
            ASSERT_EQ(value.has_value(), row.has_value()) << c.tag << " \"" << c.key << "\" " << field;
            if (row) {
                EXPECT_EQ(*value, row->value(field)) << c.tag << " \"" << c.key << "\" " << field;
                // Compared apart from the value because QVariant equality can hold between number
                // types: a logical returned as the integer 1 would equal true.
                EXPECT_EQ(value->typeId(), row->value(field).typeId()) << field;
            }
        }
    }
    // S1 leads to record 3, whose memo is empty. The result still holds a value, an empty one,
    // which differs from finding no record.
    EXPECT_EQ(t.seekValue("INSP1", "S1", "COMMENTS")->toString(), "");  // the empty date sorts first
    // Records 2 and 4 have the same survey, date and time, so the lower number wins and its memo
    // is returned.
    EXPECT_EQ(t.seekValue("INSP1", "S1      20240302", "COMMENTS")->toString(), "a long memo\nof two lines");

    const auto kindOf = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const StoreError& e) {
            return e.kind();
        }
        // Reached when nothing was thrown. Failed is neither of the kinds expected below, so a
        // call that wrongly succeeds fails the comparison.
        return StoreError::Kind::Failed;
    };
    EXPECT_EQ(kindOf([&] { t.seekValue("INSP1", "S1", "NOSUCH"); }), StoreError::Kind::NoField);
    EXPECT_EQ(kindOf([&] { t.seekValue("NOSUCH", "S1", "FLAG"); }), StoreError::Kind::NoTag);
}
