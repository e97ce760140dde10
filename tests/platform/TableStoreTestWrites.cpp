// Writing records and changing structure in the table store: delete/recall, pack, zap,
// reindex, append by name, structure copies, added fields, tags and the catalogue.
#include "TableStoreTestSupport.h"

using namespace tarven;
using namespace tarven::test;

namespace {

// Checks record and structure changes of the table store on real files in a temporary folder.
// Googletest builds a fresh fixture for each test, so record numbers can be written out as
// constants: the first append into a new table gives 1. Most tests start from fiveInspections(),
// change the table through a Table handle, and read it back by record number, by tag or by a scan,
// since a write has to show in all three. Refused calls are checked by the kind of StoreError they
// throw.
class StoreWrites : public ::testing::Test {
protected:
    // Declared before the store on purpose: members are destroyed in reverse order, so the store
    // goes first and the folder it keeps its files in goes last.
    TempFolder folder;
    TableStore store =
        TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing);

    // Five inspections of two surveys; returns the table.
    Table fiveInspections() {
        // Records 1 to 3 get survey S1 and records 4 and 5 get S2, dated 1 to 5 January in record
        // order. ETYPE and FLAG are not named and so stay empty, which makes the INSP2 key of all
        // five the same. The tests count on these numbers and dates.
        Table t = store.createTable(inspLayout());
        Transaction tx(store);
        for (int i = 1; i <= 5; ++i)
            t.appendByName({{"SURVEY", i <= 3 ? "S1" : "S2"},
                            {"EVENTDT", QDate(2024, 1, i)},
                            {"EVENTTM", "12:00:00"},
                            {"COMMENTS", QString("note %1").arg(i)}});
        tx.commit();
        return t;
    }
};

// Keeps the order of the rows, so a comparison with a written-out list checks the scan order as
// well as the choice of records.
std::vector<qint64> recnos(const std::vector<Row>& rows) {
    std::vector<qint64> out;
    for (const Row& r : rows) out.push_back(r.recno);
    return out;
}

TEST_F(StoreWrites, DeletedRecordsAreHiddenUntilRecalledAndPackRemovesThemForGood) {
    Table t = fiveInspections();
    t.markDeleted(2);
    t.markDeleted(4);
    EXPECT_EQ(t.count(), 3);
    EXPECT_FALSE(t.get(2));
    ASSERT_TRUE(t.get(2, Visibility::All));
    EXPECT_TRUE(t.get(2, Visibility::All)->deleted);
    EXPECT_EQ(recnos(scanAll(t)), (std::vector<qint64>{1, 3, 5}));
    // A default scan gives live records only, and DeletedOnly gives the complement: 2 and 4 here
    // against 1, 3 and 5 above.
    ScanOptions deleted;
    deleted.visibility = Visibility::DeletedOnly;
    EXPECT_EQ(recnos(scanAll(t, deleted)), (std::vector<qint64>{2, 4}));
    // Deleted records keep their keys in the tags.
    EXPECT_EQ(t.seek("INSP2", "", Visibility::DeletedOnly)->recno, 2);

    // Recall takes away the mark alone. The memo of record 4 has to come back unchanged.
    t.recall(4);
    EXPECT_EQ(t.count(), 4);
    EXPECT_EQ(t.get(4)->text("COMMENTS"), "note 4");

    // Record 4 was recalled, so only record 2 still carries a mark and pack() reports one removal.
    EXPECT_EQ(t.pack(), 1);
    EXPECT_EQ(t.count(Visibility::All), 4);
    EXPECT_FALSE(t.get(2, Visibility::All));
    // Survivors keep their numbers; new records still come after them.
    EXPECT_EQ(recnos(scanAll(t)), (std::vector<qint64>{1, 3, 4, 5}));
    // The new number is 6, neither the freed 2 nor the new record count of 5: numbers held
    // elsewhere must not come to mean another record after a pack.
    EXPECT_EQ(t.append(emptyRecord(inspLayout())), 6);
    EXPECT_EQ(t.pack(), 0);

    // The pattern for refused calls in this file: ADD_FAILURE is reached only when nothing was
    // thrown, and the handler then checks the kind, which EXPECT_THROW cannot do.
    try {
        t.markDeleted(99);
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::NoRecord);
    }
}

TEST_F(StoreWrites, FreeSlotsAreFoundOnTheTagAndReusedInPlace) {
    Table t = fiveInspections();
    // Deleting survey S1 makes its inspections free slots: key blanked, then marked deleted.
    Transaction tx(store);
    // The scan only gathers numbers and the writes follow it. SURVEY is the first field of INSP1,
    // so blanking it inside the callback would move records within the very tag being walked.
    std::vector<qint64> freed;
    ScanOptions s1;
    s1.tag = "INSP1";
    s1.from = t.makeKey("INSP1", {QString("S1")});
    // The scan starts at the key and ends at the first one that no longer begins with it. The key
    // covers SURVEY alone, so the three S1 records match whatever their date and time.
    s1.whilePrefix = true;
    t.scan(s1, [&](const Row& r) {
        freed.push_back(r.recno);
        return true;
    });
    for (qint64 n : freed) {
        t.replaceFields(n, {{"SURVEY", ""}});
        t.markDeleted(n);
    }
    tx.commit();
    EXPECT_EQ(freed, (std::vector<qint64>{1, 2, 3}));

    // A record deleted with its key kept is not a free slot.
    t.markDeleted(5);
    // The key of a blank SURVEY, shared by the three freed records. Record 5 is deleted too but
    // still has its S2 key, so this seek passes it by.
    const QString blank = t.makeKey("INSP1", {QString()});
    const auto slot = t.seek("INSP1", blank, Visibility::DeletedOnly);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->recno, 1);  // free slots in their old date order
    // A Record goes by position, in the order of the layout: SURVEY, ETYPE, EVENTDT, EVENTTM,
    // COMMENTS, FLAG.
    Record incoming = {QString("S9"),       QString("E1"),  QDate(2025, 5, 5),
                       QString("08:00:00"), QString("new"), true};
    // The slot keeps its number while all six fields change. The recall is needed as well, because
    // get(1) with its default visibility would not return a record still marked deleted.
    t.replace(slot->recno, incoming);
    t.recall(slot->recno);
    const Row reused = *t.get(1);
    EXPECT_EQ(reused.text("SURVEY"), "S9      ");
    EXPECT_EQ(reused.text("COMMENTS"), "new");
    EXPECT_TRUE(reused.logical("FLAG"));
    // Record 1 has left the blank keys, so the next slot by date is 2. Live now are 1 and 4; 2, 3
    // and 5 stay deleted, and no sixth record was added.
    EXPECT_EQ(t.seek("INSP1", blank, Visibility::DeletedOnly)->recno, 2);
    EXPECT_EQ(t.count(), 2);
    EXPECT_EQ(t.count(Visibility::All), 5);
}

// Every record of a table, deleted ones included, with its mark.
std::vector<std::pair<bool, Record>> everything(const Table& t) {
    // Record numbers are left out, so two tables compare equal when marks, values and scan order
    // agree.
    std::vector<std::pair<bool, Record>> out;
    ScanOptions all;
    all.visibility = Visibility::All;
    t.scan(all, [&](const Row& r) {
        out.emplace_back(r.deleted, r.values);
        return true;
    });
    return out;
}

TEST_F(StoreWrites, WritesOverAKeyRangeMatchTheSameWritesRecordByRecord) {
    // Two tables of the same records: one written a record at a time, the other over the key
    // range in one statement. Codes that share a first letter, one past the end of the range, a
    // live record with a blank code already, a deleted record of the code, and text beyond ASCII.
    const std::vector<std::pair<QString, bool>> records = {
        {"S1", false}, {"S10", false}, {"S1", true},  {"", false},    {"S1", false},
        {"S2", false}, {"Ś1", false},  {"S1", false}, {"S0~", false}, {"", true}};
    // The layout names its tags after the table, giving A1 and B1. Both tables then get the same
    // ten records, numbered 1 to 10 in list order.
    Table byRecord = store.createTable(inspLayout("A"));
    Table byRange = store.createTable(inspLayout("B"));
    for (Table* t : {&byRecord, &byRange}) {
        int i = 0;
        for (const auto& [code, deleted] : records) {
            // Dates run backwards, from 27 March for record 1 to 18 March for record 10, so
            // records of one code stand in the tag in the reverse of their number order. Braced
            // lists are evaluated left to right, so the ++i in the date comes before the i in the
            // memo, and the note number equals the record number.
            const qint64 n = t->appendByName({{"SURVEY", code},
                                              {"EVENTDT", QDate(2024, 3, 28 - ++i)},
                                              {"EVENTTM", "10:00:00"},
                                              {"COMMENTS", QString("note %1 ż").arg(i)}});
            if (deleted) t->markDeleted(n);
        }
    }
    // Builds the same key range for either table by taking the tag name from the table. Without a
    // third argument it covers live records only.
    const auto scanOf = [](const Table& t, const QString& code, Visibility v = Visibility::Live) {
        ScanOptions o;
        o.tag = t.name() + "1";
        o.from = t.makeKey(o.tag, {code});
        o.whilePrefix = true;
        o.visibility = v;
        return o;
    };
    // The cases build on each other, as neither table is reset. The first blanks 1, 5 and 8, then
    // marks those and the already blank 4. The next two take 7 and 6. S1 with All then reaches the
    // deleted record 3, which leaves no live blank to mark, and S9 matches nothing, so both counts
    // must be 0.
    const struct {
        QString blanked;  // the code whose records lose it
        Visibility v;
    } cases[] = {{"S1", Visibility::Live},
                 {"Ś1", Visibility::Live},
                 {"S2", Visibility::All},
                 {"S1", Visibility::All},
                 {"S9", Visibility::Live}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blanked.toStdString());
        std::vector<qint64> chosen;
        byRecord.scan(scanOf(byRecord, c.blanked, c.v), [&](const Row& r) {
            chosen.push_back(r.recno);
            return true;
        });
        for (const qint64 n : chosen) byRecord.replaceFields(n, {{"SURVEY", QString()}});
        // Taken before the list is cleared, since the second pass below uses the same list for the
        // records it marks.
        const qint64 blankedByRecord = qint64(chosen.size());
        chosen.clear();
        // Picks up every live record with a blank code, not just those blanked a moment ago;
        // record 4 comes in this way in the first case.
        byRecord.scan(scanOf(byRecord, QString()), [&](const Row& r) {
            chosen.push_back(r.recno);
            return true;
        });
        for (const qint64 n : chosen) byRecord.markDeleted(n);

        // The range calls return how many records they changed, which has to equal the number the
        // single writes went through.
        EXPECT_EQ(byRange.replaceFieldsIn(scanOf(byRange, c.blanked, c.v), {{"SURVEY", QString()}}),
                  blankedByRecord);
        EXPECT_EQ(byRange.markDeletedIn(scanOf(byRange, QString())), qint64(chosen.size()));
        // Compared after each case, so that a difference is reported under the code that caused
        // it.
        EXPECT_EQ(everything(byRange), everything(byRecord));
    }
    // The codes past the ranges stay, and so does nothing else.
    QStringList left;
    // S10 begins with the letters S1 but survives, because the key is padded to the field width
    // and "S1" followed by blanks is no prefix of "S10". S0~ sorts just before S1 and is left
    // alone too.
    byRange.scan({}, [&](const Row& r) {
        left << r.text("SURVEY").trimmed();
        return true;
    });
    EXPECT_EQ(left, (QStringList{"S10", "S0~"}));
    // Ten records less the two left above: six marked in the loop and records 3 and 10, which were
    // deleted from the start.
    EXPECT_EQ(byRange.count(Visibility::DeletedOnly), 8);
}

TEST_F(StoreWrites, ReusingAFreeSlotWritesItAndTakesItsMarkAwayInOneStep) {
    Table t = fiveInspections();
    Table twin = store.createTable(inspLayout("TWIN"));
    // Appending in number order gives the twin the same numbers, so one slot number serves for
    // both tables.
    for (int i = 1; i <= 5; ++i) twin.append(t.get(i)->values);
    for (Table* x : {&t, &twin}) {
        // Empty options cover the live records of the whole table. Blanking must come first: once
        // marked, the records would be outside this default range. Afterwards all five are free
        // slots.
        x->replaceFieldsIn({}, {{"SURVEY", QString()}});
        x->markDeletedIn({});
    }
    const QString blank = t.makeKey("INSP1", {QString()});
    // The record number alone, as seek() finds it; none where seek() finds none.
    for (const auto& [tag, key, v] : std::vector<std::tuple<QString, QString, Visibility>>{
             {"INSP1", blank, Visibility::DeletedOnly},
             {"INSP1", blank, Visibility::Live},
             {"INSP2", QString(), Visibility::DeletedOnly},
             {"INSP1", t.makeKey("INSP1", {QString("S2")}), Visibility::All}}) {
        // Two of the four lookups find nothing: no blank record is live, and no S2 key is left
        // after the blanking, even with deleted records included. The seek result decides what
        // seekRecno() must give, including the empty optional.
        const auto row = t.seek(tag, key, v);
        EXPECT_EQ(t.seekRecno(tag, key, v), row ? std::optional<qint64>(row->recno) : std::nullopt);
    }
    // This is record 1, the free slot with the earliest date.
    const qint64 slot = *t.seekRecno("INSP1", blank, Visibility::DeletedOnly);
    const Record incoming = {QString("S9"),       QString("E1"),    QDate(2025, 5, 5),
                             QString("08:00:00"), QString("neu ü"), true};
    t.reuse(slot, incoming);
    // The same from a record in its stored form.
    Table source = store.createTable(inspLayout("SRC"));
    // A table of one record, so the callback runs once and hands the twin the same values in
    // stored form instead of as a Record. Both forms of reuse() have to end in the same table.
    source.append(incoming);
    source.scanStored({}, [&](const StoredRecord& r) {
        twin.reuse(slot, r);
        return true;
    });
    EXPECT_EQ(everything(t), everything(twin));
    const Row reused = *t.get(slot);
    EXPECT_FALSE(reused.deleted);
    EXPECT_EQ(reused.text("COMMENTS"), "neu ü");
    EXPECT_EQ(t.count(), 1);
    // The reused record must have left the blank keys, or the next caller would be given the same
    // slot and overwrite it.
    EXPECT_NE(t.seekRecno("INSP1", blank, Visibility::DeletedOnly), slot);
    try {
        t.reuse(99, incoming);
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::NoRecord);
    }
}

TEST_F(StoreWrites, ZapEmptiesAndReindexKeepsEverySeekWorking) {
    Table t = fiveInspections();
    t.reindex();
    // Record 4 is the earlier of the two S2 inspections, so this checks the order within a key as
    // well as the find.
    EXPECT_EQ(t.seek("INSP1", t.makeKey("INSP1", {QString("S2")}))->recno, 4);
    EXPECT_EQ(t.layout().tags.size(), 2u);

    // One record is marked first so that zap() has to remove deleted and live records alike.
    t.markDeleted(1);
    t.zap();
    EXPECT_EQ(t.count(Visibility::All), 0);
    EXPECT_FALSE(t.first());
    // Unlike pack(), after which the next number went on from the highest used.
    EXPECT_EQ(t.append(emptyRecord(inspLayout())), 1);  // numbering starts again
}

TEST_F(StoreWrites, ReplaceWritesWholeRecordsOrNamedFieldsOnly) {
    Table t = fiveInspections();
    // Field names match without regard to case. The fields not named keep their values, as the
    // survey and date checks below show.
    t.replaceFields(3, {{"comments", "changed"}, {"FLAG", true}});
    Row r = *t.get(3);
    EXPECT_EQ(r.text("COMMENTS"), "changed");
    EXPECT_TRUE(r.logical("FLAG"));
    EXPECT_EQ(r.text("SURVEY"), "S1      ");
    EXPECT_EQ(r.date("EVENTDT"), QDate(2024, 1, 3));

    t.replace(3, emptyRecord(inspLayout()));
    r = *t.get(3);
    EXPECT_EQ(r.text("SURVEY"), QString(8, ' '));
    EXPECT_TRUE(r.text("COMMENTS").isEmpty());
    // The tags follow the new values.
    EXPECT_EQ(t.first("INSP1")->recno, 3);
}

TEST_F(StoreWrites, AppendByNameFillsTheFieldsItDoesNotName) {
    Table kinds = store.createTable(kindLayout());
    // Character fields come back padded to their width, the one not named as 30 blanks.
    const qint64 n = kinds.appendByName({{"code", "K1"}, {"DEFAULT", true}});
    const Row r = *kinds.get(n);
    EXPECT_EQ(r.text("CODE"), "K1      ");
    EXPECT_EQ(r.text("DESCRIP"), QString(30, ' '));
    EXPECT_TRUE(r.logical("DEFAULT"));

    // Records of another table, by field name: shared fields are taken, others left out,
    // deleted source records are not taken, widths follow the target.
    TableLayout other;
    // Differs from KINDS in each way that matters: another field order, wider fields, a memo KINDS
    // has no place for, and no DEFAULT field.
    other.name = "OTHER";
    other.fields = {{"DESCRIP", FieldType::Character, 40},
                    {"EXTRA", FieldType::Memo, 0},
                    {"CODE", FieldType::Character, 12}};
    Table src = store.createTable(other);
    src.append(
        {QString("A long description that does not fit in thirty"), QString("memo"), QString("K2-TOO-LONG")});
    src.append({QString("gone"), QString(), QString("K3")});
    src.append({QString("Third"), QString(), QString("K4")});
    src.markDeleted(2);
    // Three records less the deleted K3. "K2-TOO-LONG" fits the source's 12 characters and is cut
    // to 8 on the way in; the description is cut to 30.
    EXPECT_EQ(kinds.appendFrom(src), 2);
    const auto rows = scanAll(kinds);
    EXPECT_EQ(texts(rows, "CODE"), (QStringList{"K1      ", "K2-TOO-L", "K4      "}));
    EXPECT_EQ(rows[1].text("DESCRIP"), "A long description that does n");

    // A table appended to itself takes its records once.
    EXPECT_EQ(kinds.appendFrom(kinds), 3);
    EXPECT_EQ(kinds.count(), 6);
}

TEST_F(StoreWrites, StructureCopyIntoTheWorkStoreAddsFieldsAtTheEnd) {
    Table insp = fiveInspections();
    TempFolder temp;
    TableStore work = TableStore::openWorkStore(temp.path());
    EXPECT_TRUE(QFileInfo::exists(temp.file("Tarven.WRK")));
    // The new table takes the six fields of the source in their order, then the two extra ones.
    // Its tags are those given here, not the source's, and no records come along.
    Table tmp = work.copyStructure(insp, "TMPINSP",
                                   {{"CONTNAME", FieldType::Character, 30}, {"LOCADDR", FieldType::Memo, 0}},
                                   {{"TMPINSP", {"SURVEY"}}});
    QStringList names;
    for (const FieldDef& f : tmp.layout().fields) names << f.name;
    EXPECT_EQ(names, (QStringList{"SURVEY", "ETYPE", "EVENTDT", "EVENTTM", "COMMENTS", "FLAG", "CONTNAME",
                                  "LOCADDR"}));
    EXPECT_EQ(tmp.count(), 0);

    // Copy by position from the permanent table, extra fields by name.
    Transaction tx(work);
    // The scan reads one store while the appends go to the other, and the transaction belongs to
    // the store being written.
    insp.scan({}, [&](const Row& r) {
        // Works on a copy of the values. The two pushed values must follow the order of the extra
        // fields, CONTNAME then LOCADDR, as append() goes by position.
        Record rec = r.values;
        rec.push_back(QString("contract"));
        rec.push_back(QString("addr"));
        tmp.append(rec);
        return true;
    });
    tx.commit();
    EXPECT_EQ(tmp.count(), 5);
    EXPECT_EQ(tmp.seek("TMPINSP", "S2")->text("CONTNAME"), QString("contract").leftJustified(30));

    // Made anew: the old rows are gone.
    tmp = work.copyStructure(insp, "TMPINSP");
    EXPECT_EQ(tmp.count(), 0);
    EXPECT_EQ(work.tableNames(), QStringList{"TMPINSP"});
}

TEST_F(StoreWrites, AddedFieldGoesLastAndExistingRecordsGetItsEmptyValue) {
    TableLayout old;
    old.name = "SITES";
    old.fields = {{"CODE", FieldType::Character, 8},
                  {"DESCRIP", FieldType::Character, 30},
                  {"FLAG", FieldType::Logical, 1}};
    old.tags = {{"SITES", {"CODE"}}};
    Table t = store.createTable(old);
    t.append({QString("G1"), QString("General"), false});

    // Dropping a tag that is not there gives false and no exception.
    EXPECT_TRUE(t.dropTag("SITES"));
    EXPECT_FALSE(t.dropTag("SITES"));
    // The fields have to exist before the tags below can name LOCATION.
    t.addField({"LOCATION", FieldType::Character, 8});
    t.addField({"SEEN", FieldType::Date, 8});
    t.createTag({"SITES01", {"CODE", "LOCATION"}});
    t.createTag({"SITES02", {"LOCATION", "CODE"}});

    const Row r = *t.get(1);
    EXPECT_EQ(r.values.size(), 5u);
    EXPECT_EQ(r.text("LOCATION"), QString(8, ' '));
    EXPECT_FALSE(r.date("SEEN").isValid());
    EXPECT_EQ(t.fieldIndex("LOCATION"), 3);
    t.appendByName({{"CODE", "S1"}, {"LOCATION", "L1"}});
    // G1 was there before the field was added, so its LOCATION is blank and sorts ahead of "L1".
    EXPECT_EQ(t.first("SITES02")->text("CODE"), "G1      ");  // general ones first
    EXPECT_EQ(t.seek("SITES02", "L1")->text("CODE"), "S1      ");

    try {
        t.addField({"CODE", FieldType::Character, 8});
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::BadLayout);
    }
    // A logical field cannot be part of a tag, and the refusal is BadLayout, as for a field name
    // already taken.
    try {
        t.createTag({"BYFLAG", {"FLAG"}});
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::BadLayout);
    }

    // What another connection reads back is the stored structure, new field last.
    store.close();
    // Opened without IfMissing, so it has to find the tables already stored, and the layout comes
    // from disk, not from the handle used above.
    TableStore again = TableStore::open(StoreLocation::dataFolder(folder.path()));
    const TableLayout back = again.table("sites").layout();
    EXPECT_EQ(back.name, "SITES");
    ASSERT_EQ(back.fields.size(), 5u);
    EXPECT_EQ(back.fields[3].name, "LOCATION");
    EXPECT_EQ(back.fields[3].width, 8);
    EXPECT_EQ(back.fields[4].type, FieldType::Date);
    // The dropped SITES must not come back on reopening; the two new tags stand in the order they
    // were made.
    ASSERT_EQ(back.tags.size(), 2u);
    EXPECT_EQ(back.tags[0].name, "SITES01");
    EXPECT_EQ(back.tags[0].fields, (QStringList{"CODE", "LOCATION"}));
}

TEST_F(StoreWrites, CatalogueListsTablesAndTagsNamedLikeTables) {
    store.createTable(kindLayout("TARTYPE"));  // tag TARTYPE on table TARTYPE
    TableLayout other = kindLayout("TARMKR");
    other.tags.push_back({"TARTYPE", {"DESCRIP"}});  // a tag named like another table
    store.createTable(other);
    store.createTable(inspLayout("TARINSP"));
    // Tables come in the order they were created: by name, TARINSP would be first.
    EXPECT_EQ(store.tableNames(), (QStringList{"TARTYPE", "TARMKR", "TARINSP"}));

    QStringList entries;
    for (const CatalogueEntry& e : store.catalogue())
        entries << e.objectType + " " + e.objectName + " " + e.tableName;
    // Each table is followed by its own tags. TARTYPE appears as a table and as a tag of two
    // tables, so the table name is needed to tell the entries apart.
    EXPECT_EQ(entries, (QStringList{"TABLE TARTYPE TARTYPE", "INDEX TARTYPE TARTYPE", "TABLE TARMKR TARMKR",
                                    "INDEX TARMKR TARMKR", "INDEX TARTYPE TARMKR", "TABLE TARINSP TARINSP",
                                    "INDEX TARINSP1 TARINSP", "INDEX TARINSP2 TARINSP"}));
    Table mkr = store.table("TARMKR");
    mkr.append({QString("M1"), QString("Zed"), false});
    mkr.append({QString("M2"), QString("Acme"), false});
    // TARMKR's own TARTYPE tag sorts by DESCRIP and puts Acme first. A mix-up with the CODE tag of
    // the same name would give M1.
    EXPECT_EQ(mkr.first("TARTYPE")->text("CODE"), "M2      ");

    EXPECT_TRUE(store.dropTable("TARMKR"));
    EXPECT_FALSE(store.dropTable("TARMKR"));
    // The handle outlives its table, and using it must give NoTable.
    try {
        mkr.count();
        ADD_FAILURE();
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::NoTable);
    }
    store.compact();
    EXPECT_EQ(store.tableNames(), (QStringList{"TARTYPE", "TARINSP"}));
}

TEST_F(StoreWrites, NamesThatAreNotPlainIdentifiersAreRefused) {
    // The names cover an empty one, a leading digit, a space, quotes with SQL text, a leading
    // underscore, a dollar sign and a letter beyond ASCII. Each is tried as a table name and then
    // as a field name.
    for (const char* bad : {"", "1ABC", "A B", "X\"; DROP TABLE Y; --", "_RECNO", "A$B", "ÄBC"}) {
        TableLayout t = kindLayout();
        t.name = bad;
        try {
            store.createTable(t);
            ADD_FAILURE() << bad;
        } catch (const StoreError& e) {
            EXPECT_EQ(e.kind(), StoreError::Kind::BadName) << bad;
        }
        TableLayout f = kindLayout();
        f.fields[1].name = bad;
        // With no tags, the field name is the one thing left to refuse.
        f.tags.clear();
        EXPECT_THROW(store.createTable(f), StoreError) << bad;
    }
    TableLayout dup = kindLayout();
    // "code" clashes with CODE, as names are compared without regard to case.
    dup.fields.push_back({"code", FieldType::Memo, 0});
    EXPECT_THROW(store.createTable(dup), StoreError);
    // A refused layout must leave nothing in the catalogue, not even a half-made table.
    EXPECT_TRUE(store.tableNames().isEmpty());
    store.createTable(kindLayout());
    EXPECT_THROW(store.createTable(kindLayout()), StoreError);  // exists already
}

TEST_F(StoreWrites, ValuesWithQuotesAndSqlTextAreStoredAsGiven) {
    Table t = store.createTable(kindLayout());
    // Exactly 30 characters, the full width of DESCRIP; a longer text would be cut and the
    // comparison would fail for the wrong reason.
    const QString nasty = "O'Brien\"; DROP TABLE KINDS; --";
    const qint64 n = t.appendByName({{"CODE", "Q'1"}, {"DESCRIP", nasty}});
    EXPECT_EQ(t.get(n)->text("DESCRIP").trimmed(), nasty);
    // The quote has to survive in a key too, not only in a stored value.
    EXPECT_EQ(t.seek("KINDS", "Q'1")->recno, n);
    EXPECT_TRUE(store.hasTable("KINDS"));
}

}  // namespace
