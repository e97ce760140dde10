// What the SQLite engine keeps on disk under the table store: column types, full-width text,
// the shape of the tag indexes, the journal, and tables the store did not make. The rest of the
// store's tests hold for any engine.
#include "TableStoreTestSupport.h"
#include "platform/DbfTable.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

using namespace tarven;
using namespace tarven::test;

namespace {

// A plain Qt SQL connection on a store's file, to look at what is really stored.
class RawConnection {
public:
    explicit RawConnection(const QString& path) : name_(QUuid::createUuid().toString()) {
        auto db = QSqlDatabase::addDatabase("QSQLITE", name_);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawConnection() {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // The rows of a query as "a|b|c" strings.
    QStringList rows(const QString& sql) {
        QStringList out;
        QSqlQuery q(QSqlDatabase::database(name_));
        if (!q.exec(sql)) return {"ERROR " + sql};
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i) cols << q.value(i).toString();
            out << cols.join('|');
        }
        return out;
    }
    bool exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_));
        return q.exec(sql);
    }

private:
    QString name_;
};

// The folder is declared before the store: it exists when the store opens its file and is removed
// only after the store is destroyed.
class SqliteStore : public ::testing::Test {
protected:
    TempFolder folder;
    TableStore store =
        TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing);
};

// Everything a caller can read through the tags, for every visibility.
QStringList readsThroughTags(const Table& t) {
    QStringList out;
    for (Visibility v : {Visibility::Live, Visibility::All, Visibility::DeletedOnly}) {
        for (const QString& key :
             {QString(), QString("00000003"), QString("0000004"), QString("00000099"), QString("zz")}) {
            const auto r = t.seek("KINDS", key, v);
            out << QString("seek %1 %2 -> %3").arg(int(v)).arg(key).arg(r ? r->recno : -1);
            out << QString("before %1 %2 -> %3").arg(int(v)).arg(key).arg(t.countBefore("KINDS", key, v));
        }
        const auto s = t.seek("INSP1", "S1", v);
        out << QString("seek3 %1 -> %2").arg(int(v)).arg(s ? s->recno : -1);
        out << QString("before3 %1 -> %2").arg(int(v)).arg(t.countBefore("INSP1", "S1      20240102", v));
        for (const QString& tag : {QString("KINDS"), QString("INSP1")}) {
            ScanOptions o{tag, v, {}, false};
            QStringList recnos;
            std::optional<Cursor> after;
            for (;;) {
                const auto page = t.page(o, after, 3);
                if (page.empty()) break;
                for (const Row& r : page) recnos << QString::number(r.recno);
                after = t.cursorAt(tag, page.back());
            }
            out << tag + " " + recnos.join(',');
            const auto f = t.first(tag, v), l = t.last(tag, v);
            out << QString("ends %1 %2").arg(f ? f->recno : -1).arg(l ? l->recno : -1);
        }
    }
    return out;
}

TEST_F(SqliteStore, TextIsStoredAtFullWidthAndNoValueIsNull) {
    Table kinds = store.createTable(kindLayout());
    for (const QVariant& v : {QVariant(QString("AB")), QVariant(QString("ABCDEFGHIJ")), QVariant(),
                              QVariant(QString("ABCDEFG") + QString::fromUtf8("\xF0\x9F\x98\x80"))})
        kinds.append({v, QString(), false});
    Table t = store.createTable(orgLayout());
    const QByteArray png("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
    t.append({QString("P1"), QString("1 High St\nTown"), png, QDate(1999, 12, 31), true});
    t.append(emptyRecord(orgLayout()));
    t.append({QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});

    RawConnection raw(store.path());
    EXPECT_EQ(raw.rows("SELECT DISTINCT length(CODE) FROM KINDS"), QStringList{"8"});
    EXPECT_EQ(raw.rows("SELECT typeof(PROJECTNO), typeof(ADDRESS), typeof(LOGO), typeof(STARTED), "
                       "typeof(FLAG), STARTED, FLAG FROM ORG ORDER BY _RECNO"),
              (QStringList{"text|text|blob|text|integer|19991231|1", "text|text|blob|text|integer|        |0",
                           "text|text|blob|text|integer|        |0"}));
}

// A package table read in its stored form (DbfReader::nextStored) and appended as it is stores
// the same rows, byte for byte and type for type, as its records read as values and appended:
// text beyond ASCII, the five bytes the code page leaves undefined, control bytes and NULs,
// dates of blanks, zeros and NULs, logicals of every spelling, memos with line ends, an empty
// memo with a block of its own, pictures of every byte value, and a table of another code page;
// into tables of the package's widths and into tables whose fields are narrower and wider.
TEST_F(SqliteStore, PackageRecordsAppendedInTheirStoredFormStoreTheSameBytesAsTheirValues) {
    TableLayout pkg;
    pkg.name = "EXPTAWK";
    pkg.fields = {{"CODE", FieldType::Character, 8}, {"NAME", FieldType::Character, 12},
                  {"DAY", FieldType::Date, 8},       {"NOTES", FieldType::Memo, 0},
                  {"LOGO", FieldType::Picture, 0},   {"FLAG", FieldType::Logical, 1}};
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i) everyByte.append(char(i));
    const std::vector<Record> records = {
        {"A1", QString::fromUtf8("Café € — Æ"), QDate(2024, 2, 29), "line\r\n\ttab",
         QByteArray("\x89PNG\0\x01", 6), true},
        {"", "", QDate(), QString(), QByteArray(), false},
        {QString::fromLatin1("\0\x01"
                             "A\x1b\x7f",
                             5),
         QString::fromUtf8("ÿþ ½ ßñ"), QDate(1, 1, 1),
         QString::fromLatin1("a\0b\x1a", 4) + QString::fromUtf8("ü€"), QByteArray(300, '\0'), false},
        {"B", QString(12, ' '), QDate(9999, 12, 31), QString(5000, 'm'), everyByte, true},
        {"C", "x", QDate(2000, 1, 1), "", QByteArray(), false},
        {"D", "y", QDate(2000, 1, 1), "z", QByteArray(), false},
    };
    const QString dbf = folder.file("EXPTAWK.DBF");
    ASSERT_TRUE(writeDbfTable(dbf, pkg, records).ok);
    QByteArray d = readAll(dbf), f = readAll(dbfMemoPath(dbf));
    // What no writer of ours makes, put in by hand.
    constexpr int header = 32 + 6 * 32 + 1, length = 1 + 8 + 12 + 8 + 10 + 10 + 1;
    const auto at = [&](int record, int offset) { return header + record * length + 1 + offset; };
    d.replace(at(4, 0), 8, "\x81\x8D\x8F\x90\x9D\xA0\x80\x9F");
    d.replace(at(4, 20), 8, "00000000");
    d.replace(at(5, 20), 8, QByteArray("\0\0\0\0    ", 8));
    d.replace(at(5, 8), 12, QByteArray("\x85\x00\x0A\x0D\x09\xFF\xAD\xBF\x7F\x1F x", 12));
    const char flags[] = {'t', ' ', 'N', 'Y', 'y', '?'};
    for (int r = 0; r < 6; ++r) d[at(r, 48)] = flags[r];
    // Record 5's memo: a block of no bytes.
    const qsizetype block = f.size() / kFptBlockSize;
    QByteArray empty(kFptBlockSize, '\0');
    empty[3] = 1;
    f += empty;
    d.replace(at(5, 28), 10, QByteArray::number(block).rightJustified(10, ' '));

    TableLayout other = pkg;
    other.fields[0].width = 6;
    other.fields[1].width = 20;
    RawConnection raw(store.path());
    const auto stored = [&](const QString& table) {
        return raw.rows(
            "SELECT _RECNO, _DELETED, typeof(CODE) || ':' || hex(CODE), typeof(NAME) || ':' || "
            "hex(NAME), typeof(DAY) || ':' || hex(DAY), typeof(NOTES) || ':' || hex(NOTES), "
            "typeof(LOGO) || ':' || hex(LOGO), typeof(FLAG) || ':' || FLAG FROM " +
            table + " ORDER BY _RECNO");
    };
    int n = 0;
    for (const char mark : {char(0x03), char(0x64)}) {
        d[29] = mark;
        ASSERT_TRUE(writeAll(dbf, d));
        ASSERT_TRUE(writeAll(dbfMemoPath(dbf), f));
        for (TableLayout layout : {pkg, other}) {
            SCOPED_TRACE(QString("code page %1, CODE %2 wide")
                             .arg(int(mark))
                             .arg(layout.fields[0].width)
                             .toStdString());
            layout.name = QString("BYVALUE%1").arg(n);
            Table byValue = store.createTable(layout);
            layout.name = QString("BYSTORED%1").arg(n);
            Table byStored = store.createTable(layout);
            DbfReader values, forms;
            ASSERT_TRUE(values.open(dbf).ok);
            ASSERT_TRUE(forms.open(dbf).ok);
            Record rec;
            int read = 0;
            while (values.next(rec)) {
                const StoredRecord* s = forms.nextStored();
                ASSERT_NE(s, nullptr) << forms.status().error.toStdString();
                // value() of each field is what next() gives.
                const Record again = s->values();
                ASSERT_EQ(again.size(), rec.size());
                for (size_t i = 0; i < rec.size(); ++i) {
                    EXPECT_EQ(again[i].typeId(), rec[i].typeId()) << read << ' ' << i;
                    EXPECT_EQ(again[i], rec[i]) << read << ' ' << i;
                }
                byValue.append(rec);
                byStored.append(*s);
                ++read;
            }
            ASSERT_TRUE(values.status().ok) << values.status().error.toStdString();
            EXPECT_EQ(forms.nextStored(), nullptr);
            EXPECT_TRUE(forms.status().ok);
            EXPECT_EQ(read, 6);
            const QStringList want = stored(QString("BYVALUE%1").arg(n));
            EXPECT_EQ(want.size(), 6);
            EXPECT_EQ(stored(QString("BYSTORED%1").arg(n)), want);
            ++n;
        }
    }
    // What the rows hold, as the store stores every value: the undefined bytes and the control
    // bytes as blanks (in another code page every byte beyond ASCII the replacement mark), the
    // empty date of zeros and of NULs as blanks, no value NULL, logicals 0 and 1.
    EXPECT_EQ(stored("BYSTORED0").at(4),
              "5|0|text:2020202020C2A0E282ACC5B8|text:782020202020202020202020|text:2020202020202020|"
              "text:|blob:|integer:1")
        << stored("BYSTORED0").at(4).toStdString();
    EXPECT_EQ(stored("BYSTORED0").at(5).section('|', 3, 3), "text:E280A620202020C3BFC2ADC2BF20202078");
    EXPECT_EQ(stored("BYSTORED0").at(5).section('|', 5), "text:|blob:|integer:0");
    EXPECT_EQ(stored("BYSTORED2").at(4).section('|', 2, 2), "text:" + QString("EFBFBD").repeated(8));
}

// A table copied out in its stored form (scanStored into a package table) visits the records
// of scan() in the same order and writes the same table file, byte for byte, as their values:
// text beyond ASCII and beyond the code page, characters beyond the basic plane, control
// bytes, empty, impossible and extreme dates, memos over many blocks, pictures, and values of
// other kinds than the store writes (put in through the engine's own SQL).
TEST_F(SqliteStore, StoredRecordsVisitInScanOrderAndWriteTheSameTableFileAsValues) {
    TableLayout layout;
    layout.name = "COPY";
    layout.fields = {{"CODE", FieldType::Character, 8}, {"NAME", FieldType::Character, 6},
                     {"DAY", FieldType::Date, 8},       {"NOTES", FieldType::Memo, 0},
                     {"LOGO", FieldType::Picture, 0},   {"FLAG", FieldType::Logical, 1}};
    layout.tags = {{"COPY1", {"CODE", "DAY"}}};
    Table t = store.createTable(layout);
    const QString wide = QString::fromUtf8("\xF0\x9F\x98\x80");
    const std::vector<Record> records = {
        {"A1", "Plain", QDate(2024, 1, 2), "Short note", QByteArray("\x89PNG\0\x01", 6), true},
        {"A1", QString::fromUtf8("Café€"), QDate(), QString(300, 'm'), QByteArray(), false},
        {"A2", QString::fromUtf8("Łódź"), QDate(1, 1, 1), QString::fromUtf8("Ünï — “quotes” ") + wide,
         QByteArray(), true},
        {QString::fromUtf8("É1"), wide + "ab" + wide, QDate(9999, 12, 31), "tab\there\r\nnext",
         QByteArray(1000, '\0'), false},
        {"A2", QString::fromLatin1("a\0b", 3) + QChar(0x1F) + QChar(0x81), QDate(2024, 2, 29), QString(),
         QByteArray("x"), true},
        {"B", "", QDate(), "", QByteArray(), false},
    };
    for (const Record& r : records) t.append(r);
    t.markDeleted(3);
    {
        RawConnection raw(store.path());
        ASSERT_TRUE(
            raw.exec("INSERT INTO COPY (CODE, NAME, DAY, NOTES, LOGO, FLAG) VALUES "
                     "('C1      ', X'41C342', X'3230323430313035', X'6E6F7465', 'text logo', 'yes'), "
                     "('C2      ', 'Short ', '20240231', 'memo', 7, 2.5), "
                     "('C3      ', 'Dashed', '2024-1-5', '', X'', 0)"));
    }
    t = store.table("COPY");

    const auto write = [&](const QString& file, const ScanOptions& o, bool stored) {
        TableLayout l = t.layout();
        l.name = "EXPTCOPY";
        l.tags.clear();
        DbfWriter w;
        ASSERT_TRUE(w.open(folder.file(file), l).ok);
        if (stored) t.scanStored(o, [&](const StoredRecord& r) { return w.add(r).ok; });
        else t.scan(o, [&](const Row& r) { return w.add(r.values).ok; });
        ASSERT_TRUE(w.finish().ok);
    };
    const std::vector<ScanOptions> scans = {
        {},
        {"COPY1", Visibility::Live, {}, false, false},
        {"COPY1", Visibility::All, "A1", true, false},
        {"COPY1", Visibility::Live, "A1      2024", true, false},
        {"COPY1", Visibility::DeletedOnly, "A", true, false},
        {"COPY1", Visibility::Live, "A", true, true},
        {"COPY1", Visibility::All, QString::fromUtf8("É"), true, false},
        {"COPY1", Visibility::Live, "C", false, true},
        {"COPY1", Visibility::Live, "Z", true, false},
    };
    for (size_t i = 0; i < scans.size(); ++i) {
        SCOPED_TRACE(i);
        write("VALUES.DBF", scans[i], false);
        write("STORED.DBF", scans[i], true);
        const QByteArray dbf = readAll(folder.file("VALUES.DBF"));
        EXPECT_FALSE(dbf.isEmpty());
        EXPECT_EQ(readAll(folder.file("STORED.DBF")), dbf);
        EXPECT_EQ(readAll(folder.file("STORED.FPT")), readAll(folder.file("VALUES.FPT")));
        // The same records in the same order, and the same values through value().
        QStringList byValue, byStored;
        t.scan(scans[i], [&](const Row& r) {
            QStringList v;
            for (const QVariant& x : r.values) v << x.toString();
            byValue << v.join('|');
            return true;
        });
        t.scanStored(scans[i], [&](const StoredRecord& r) {
            QStringList v;
            for (int f = 0; f < int(layout.fields.size()); ++f) v << r.value(f).toString();
            byStored << v.join('|');
            return true;
        });
        EXPECT_EQ(byStored, byValue);
        EXPECT_GE(byValue.size(), i == 8 ? 0 : 1);
    }
    // A visitor that stops ends the scan there.
    int seen = 0;
    EXPECT_EQ(t.scanStored({}, [&](const StoredRecord&) { return ++seen < 2; }), 2);
}

TEST(StoreFiles, TheJournalSuitsASharedFolderAndAForeignTableIsRefused) {
    TempFolder folder;
    TableStore s = TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing);
    {
        RawConnection raw(s.path());
        ASSERT_TRUE(raw.exec("CREATE TABLE FOREIGN1 (A TEXT, B INTEGER)"));
        // SQLite's WAL mode needs memory shared by the processes using the file, which a network
        // folder cannot give. The mode is recorded in the file, so this second connection would
        // see it if the store had turned it on.
        EXPECT_EQ(raw.rows("PRAGMA journal_mode"), QStringList{"delete"});
    }
    // The foreign table is listed by name all the same; only taking it as a table fails.
    EXPECT_EQ(s.tableNames(), QStringList{"FOREIGN1"});
    try {
        s.table("FOREIGN1");
        ADD_FAILURE() << "a table the store did not make was taken";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), StoreError::Kind::BadLayout);
    }
}

}  // namespace

TEST_F(SqliteStore, TagIndexesOfTheEarlierShapeReadTheSameAndReindexRebuildsThem) {
    TableLayout layout = kindLayout();
    layout.fields.push_back({"SURVEY", FieldType::Character, 8});
    layout.fields.push_back({"EVENTDT", FieldType::Date, 8});
    layout.tags.push_back({"INSP1", {"SURVEY", "EVENTDT"}});
    Table t = store.createTable(layout);
    for (int i = 0; i < 40; ++i) {
        const qint64 n = t.append({QString::number(i % 7).rightJustified(8, '0'), QString::number(i), false,
                                   QString("S%1").arg(i % 3), QDate(2024, 1, 1 + i % 5)});
        if (i % 4 == 1) t.markDeleted(n);
    }
    const QStringList expected = readsThroughTags(t);
    ASSERT_GT(expected.size(), 40);
    const QString path = store.path();

    // The index carries the record number and the deleted mark, so that a count of live
    // records is answered from the index alone.
    {
        RawConnection raw(path);
        const QStringList sql = raw.rows("SELECT sql FROM sqlite_master WHERE name = 'KINDS$KINDS'");
        ASSERT_EQ(sql.size(), 1);
        EXPECT_TRUE(sql[0].contains("\"_RECNO\", \"_DELETED\"")) << sql[0].toStdString();
        const QStringList plan = raw.rows(
            "EXPLAIN QUERY PLAN SELECT COUNT(*) FROM \"KINDS\" WHERE \"_DELETED\" = 0 "
            "AND (\"CODE\") < '00000004'");
        EXPECT_TRUE(plan.join(' ').contains("COVERING INDEX")) << plan.join(' ').toStdString();
    }

    // An earlier store made indexes of the key alone.
    store.close();
    {
        RawConnection raw(path);
        ASSERT_TRUE(raw.exec("DROP INDEX \"KINDS$KINDS\""));
        ASSERT_TRUE(raw.exec("DROP INDEX \"KINDS$INSP1\""));
        ASSERT_TRUE(raw.exec("CREATE INDEX \"KINDS$KINDS\" ON \"KINDS\" (\"CODE\")"));
        ASSERT_TRUE(raw.exec("CREATE INDEX \"KINDS$INSP1\" ON \"KINDS\" (\"SURVEY\" || \"EVENTDT\")"));
    }
    store = TableStore::open(StoreLocation::dataFolder(folder.path()));
    Table old = store.table("KINDS");
    EXPECT_TRUE(old.hasTag("KINDS"));
    EXPECT_TRUE(old.hasTag("INSP1"));
    EXPECT_EQ(old.layout().tag("INSP1")->fields, QStringList({"SURVEY", "EVENTDT"}));
    EXPECT_EQ(readsThroughTags(old), expected);

    old.reindex();
    EXPECT_EQ(readsThroughTags(old), expected);
    old.createTag({"INSP1", {"SURVEY", "EVENTDT"}});
    EXPECT_EQ(readsThroughTags(old), expected);
    store.close();
    RawConnection raw(path);
    for (const QString& index : {QString("KINDS$KINDS"), QString("KINDS$INSP1")}) {
        const QStringList sql = raw.rows("SELECT sql FROM sqlite_master WHERE name = '" + index + "'");
        ASSERT_EQ(sql.size(), 1);
        EXPECT_TRUE(sql[0].contains("\"_RECNO\", \"_DELETED\"")) << sql[0].toStdString();
    }
}

namespace {

// The pragma of the store's own connection (a pragma of this kind belongs to one connection).
QString storeConnectionPragma(const TableStore& store, const QString& pragma) {
    for (const QString& name : QSqlDatabase::connectionNames()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!name.startsWith(QStringLiteral("tarven-store-")) || db.databaseName() != store.path()) continue;
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA ") + pragma) && q.next()) return q.value(0).toString();
    }
    return QStringLiteral("no connection");
}

}  // namespace

TEST(StoreFiles, OnlyTheWorkStoreCommitsWithoutWaitingForTheDisk) {
    TempFolder folder;
    TableStore data =
        TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing);
    TableStore work = TableStore::openWorkStore(folder.path());
    EXPECT_EQ(storeConnectionPragma(data, QStringLiteral("synchronous")), QStringLiteral("2"));  // full
    EXPECT_EQ(storeConnectionPragma(work, QStringLiteral("synchronous")), QStringLiteral("0"));  // off
    EXPECT_EQ(storeConnectionPragma(work, QStringLiteral("journal_mode")), QStringLiteral("delete"));
}
