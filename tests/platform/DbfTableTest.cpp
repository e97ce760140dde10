// The package-table codec: round trips, the byte layout other readers rely on, an independent
// reader's view, and hostile files.

#include "common/TestSupport.h"
#include "platform/DbfTable.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <random>

using namespace tarven;
using tarven::test::readAll;
using tarven::test::TempFolder;
using tarven::test::writeAll;

namespace {

// Covers five field types, with Character twice in different widths. Date, Memo and Picture carry
// width 0 here because their size in the file doesn't come from the layout: they are stored as 8,
// 10 and 10 bytes. The byte offsets used further down depend on this field order, so a change here
// must be carried into the constants and the patched offsets.
TableLayout sampleLayout() {
    TableLayout t;
    t.name = QStringLiteral("EXPTTEST");
    t.fields = {
        {QStringLiteral("CODE"), FieldType::Character, 8},
        {QStringLiteral("STARTDT"), FieldType::Date, 0},
        {QStringLiteral("COMMENTS"), FieldType::Memo, 0},
        {QStringLiteral("LOGO"), FieldType::Picture, 0},
        {QStringLiteral("DESCRIP"), FieldType::Character, 30},
        {QStringLiteral("FLAG"), FieldType::Logical, 1},
    };
    return t;
}

// Gives 256 + 3 = 259 bytes. The three trailing NULs look just like block padding, so the picture
// comes back whole only if the reader goes by the stored length and doesn't trim zeros.
QByteArray allBytes() {
    QByteArray b;
    for (int i = 0; i < 256; ++i) b.append(char(i));
    b.append(QByteArray(3, '\0'));
    return b;
}

QString longMemo() {
    QString s;
    for (int i = 0; i < 4000; ++i) s += QStringLiteral("Line %1: caf\u00e9 \u20ac5\r\n").arg(i);
    return s;
}

// Values stand in layout order: CODE, STARTDT, COMMENTS, LOGO, DESCRIP, FLAG. Tests index into
// them by position, so r[2][4] is the third record's DESCRIP. The picture in the first record
// needs its explicit length of 16, since the literal contains NULs that would otherwise end it
// early.
std::vector<Record> sampleRecords() {
    return {
        {QStringLiteral("00001020"), QDate(2024, 2, 29), QStringLiteral("Site by the river\r\nGate 2"),
         QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), QStringLiteral("Caf\u00e9 \u20ac \u2014 \u00c6"),
         true},
        // Every value empty.
        {QStringLiteral("        "), QDate(), QString(), QByteArray(), QString(30, QLatin1Char(' ')), false},
        // A long memo, a picture of every byte value, text the code page lacks and text too long.
        {QStringLiteral("\u03a9BC\U0001F600DEFG"), QDate(1, 1, 1), longMemo(), allBytes(),
         QStringLiteral("This description is longer than thirty characters"), false},
    };
}

// The final argument also cuts text that is longer than the width, so the result has exactly the
// given number of characters either way.
QString padded(const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' '), true); }

// What the reader gives back for sampleRecords().
std::vector<Record> expectedRecords() {
    std::vector<Record> r = sampleRecords();
    r[0][4] = padded(r[0][4].toString(), 30);
    r[1][0] = QString(8, QLatin1Char(' '));
    r[2][0] = QStringLiteral("?BC?DEFG");
    r[2][4] = QStringLiteral("This description is longer tha");
    return r;
}

// The sample with a memo of a few blocks in place of the long one: small files for the tests
// that rewrite them thousands of times.
QString shortMemo() { return QString(300, QLatin1Char('m')) + QStringLiteral("\u00e9"); }
std::vector<Record> compactRecords() {
    // Only COMMENTS of the third record is replaced. The 259-byte picture stays, so the compact
    // sample still has memos and pictures in its memo file.
    std::vector<Record> r = sampleRecords();
    r[2][2] = shortMemo();
    return r;
}
// Has to make the same replacement as compactRecords(). The new memo has 301 characters that all
// exist in the code page, so it is expected back unchanged.
std::vector<Record> expectedCompact() {
    std::vector<Record> r = expectedRecords();
    r[2][2] = shortMemo();
    return r;
}

// The size checks come first because the loops index both sides. A failed ASSERT leaves only this
// helper, not the calling test, so statements after the call still run.
void expectSameRecords(const std::vector<Record>& got, const std::vector<Record>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 0; r < want.size(); ++r) {
        ASSERT_EQ(got[r].size(), want[r].size()) << "record " << r;
        for (size_t f = 0; f < want[r].size(); ++f) {
            // The type is compared apart from the value, so an empty date handed back as an empty
            // string is reported as a wrong type even where both would print as nothing.
            EXPECT_EQ(got[r][f].typeId(), want[r][f].typeId()) << "record " << r << " field " << f;
            EXPECT_EQ(got[r][f], want[r][f])
                << "record " << r << " field " << f << ": " << got[r][f].toString().left(60).toStdString();
        }
    }
}

// Goes from the highest byte down, so 03 00 00 00 gives 3. The cast to unsigned char matters where
// char is signed: a byte such as 0xFF would otherwise widen to a negative number and overwrite the
// bytes already gathered. The caller must make sure that four bytes exist from this offset.
quint32 le32(const QByteArray& b, int at) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}
// The shift binds tighter than the bitwise or, so the second byte becomes the high half: 44 00 in
// hex gives 68, the sample's record length.
quint32 le16(const QByteArray& b, int at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
// The memo file stores its numbers with the high byte first, unlike the table file. Bytes 00 00 02
// 00 give 512 here, while le32() would read them as 131072.
quint32 be32(const QByteArray& b, int at) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}
// Overwrites four bytes in place and never grows the array, so the patched file keeps its length
// and only the number in it is false.
void setLe32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void setLe16(QByteArray& b, int at, quint32 v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
// The first byte gets the value shifted right by 24 and the last one gets it unshifted, so 9 is
// stored as 00 00 00 09.
void setBe32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * (3 - i))) & 0xFF);
}

// A written sample table in a temporary folder, with its raw bytes.
struct SampleFiles {
    // Must stay ahead of the two paths, because members are initialised in declaration order and
    // both paths are built from this folder.
    TempFolder dir;
    QString dbf = dir.file(QStringLiteral("EXPTTEST.DBF"));
    QString fpt = dir.file(QStringLiteral("EXPTTEST.FPT"));
    // The bytes as first written. put() leaves them alone, so a test can take a fresh copy for
    // each damaged variant.
    QByteArray dbfBytes, fptBytes;

    // Uses EXPECT and not ASSERT, since a fatal assertion returns a value-less result from the
    // function and can't be used in a constructor. After a failed write the test goes on with
    // whatever bytes could be read.
    explicit SampleFiles(const std::vector<Record>& records = sampleRecords()) {
        const DbfResult r = writeDbfTable(dbf, sampleLayout(), records);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        dbfBytes = readAll(dbf);
        fptBytes = readAll(fpt);
    }
    // Replaces both files on disk together, so damage left in one of them by an earlier variant
    // can't leak into the next.
    void put(const QByteArray& d, const QByteArray& f) {
        ASSERT_TRUE(writeAll(dbf, d));
        ASSERT_TRUE(writeAll(fpt, f));
    }
    // Only the table's path is passed. The reader has to find the memo file itself from that name.
    DbfResult read(DbfTable& t) const { return readDbfTable(dbf, t); }
};

// File header, six field descriptors of 32 bytes and the end mark: 32 + 192 + 1 = 225, which is
// also the offset of the first record.
constexpr int kSampleHeader = 32 + 6 * 32 + 1;
// The deletion mark followed by the six field widths, 68 bytes in all. Record n, counted from 0,
// therefore starts at 225 + 68 × n, so the third begins at 361.
constexpr int kSampleRecord = 1 + 8 + 8 + 10 + 10 + 30 + 1;
// Equals 17, counted from the deletion mark. In the first record the pointer thus lies at byte 225
// + 17 = 242 of the file.
constexpr int kMemoAt = 1 + 8 + 8;  // COMMENTS within a record
// Equals 27. The picture pointer is also 10 bytes wide, which puts DESCRIP at 37 and FLAG at 67,
// the last byte of the record.
constexpr int kLogoAt = kMemoAt + 10;

}  // namespace

TEST(DbfTable, RoundTripKeepsEveryFieldTypeAndValue) {
    SampleFiles files;
    DbfTable t;
    const DbfResult r = files.read(t);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(t.layout.name, "EXPTTEST");
    const TableLayout want = sampleLayout();
    ASSERT_EQ(t.layout.fields.size(), want.fields.size());
    for (size_t i = 0; i < want.fields.size(); ++i) {
        EXPECT_EQ(t.layout.fields[i].name, want.fields[i].name);
        EXPECT_EQ(t.layout.fields[i].type, want.fields[i].type);
        // Widths are compared for Character only, because the sample gives 0 for dates, memos and
        // pictures while the file has to hold their real widths.
        if (want.fields[i].type == FieldType::Character) {
            EXPECT_EQ(t.layout.fields[i].width, want.fields[i].width);
        }
    }
    EXPECT_EQ(t.deletedSkipped, 0);
    expectSameRecords(t.records, expectedRecords());
}

// Checks the raw bytes without going through the reader. A mistake made in the same way by writer
// and reader would pass a round trip but fail here.
TEST(DbfTable, FileLayoutIsTheCommonXBaseOne) {
    SampleFiles files;
    const QByteArray& d = files.dbfBytes;
    // 225 + 3 × 68 + 1 = 430 bytes; the last one is the end-of-file mark.
    ASSERT_EQ(d.size(), kSampleHeader + 3 * kSampleRecord + 1);
    EXPECT_EQ(static_cast<unsigned char>(d[0]), 0xF5);  // with memo file
    EXPECT_EQ(le32(d, 4), 3u);
    EXPECT_EQ(le16(d, 8), quint32(kSampleHeader));
    EXPECT_EQ(le16(d, 10), quint32(kSampleRecord));
    EXPECT_EQ(static_cast<unsigned char>(d[29]), 0x03);  // Windows-1252
    // A name takes 11 bytes filled up with NULs. The length is given explicitly because the
    // comparison would otherwise stop after CODE and miss garbage in the filler.
    EXPECT_EQ(d.mid(32, 11), QByteArray("CODE\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(d[32 + 11], 'C');
    EXPECT_EQ(d[32 + 16], char(8));
    // The sixth descriptor starts at 32 + 5 × 32 = 192, and the type letter is its byte 11.
    EXPECT_EQ(d[32 + 5 * 32 + 11], 'L');
    EXPECT_EQ(d[kSampleHeader - 1], char(0x0D));
    EXPECT_EQ(d[d.size() - 1], char(0x1A));

    // Every record starts with the live mark; text outside the code page takes one byte, so the
    // fields after it stay in place.
    const QByteArray rec0 = d.mid(kSampleHeader, kSampleRecord);
    const QByteArray rec2 = d.mid(kSampleHeader + 2 * kSampleRecord, kSampleRecord);
    EXPECT_EQ(rec0[0], ' ');
    EXPECT_EQ(rec0.mid(1, 8), "00001020");
    EXPECT_EQ(rec0.mid(9, 8), "20240229");
    // Offset 37 is DESCRIP. The four characters outside ASCII become the single bytes e9, 80, 97
    // and c6, and blanks fill the field to 30 bytes.
    EXPECT_EQ(rec0.mid(kLogoAt + 10, 30), QByteArray("Caf\xe9 \x80 \x97 \xc6").leftJustified(30, ' '));
    EXPECT_EQ(rec0.right(1), "T");
    EXPECT_EQ(rec2.mid(1, 8), "?BC?DEFG");
    EXPECT_EQ(rec2.mid(9, 8), "00010101");
    EXPECT_EQ(rec2.mid(kLogoAt + 10, 30), "This description is longer tha");
    EXPECT_EQ(rec2.right(1), "F");
    // Empty values: blanks for the character field, date and both memo pointers.
    const QByteArray rec1 = d.mid(kSampleHeader + kSampleRecord, kSampleRecord);
    // The 66 bytes between the deletion mark and FLAG: 8 + 8 + 10 + 10 + 30. An empty memo is a
    // blank pointer, not block number 0.
    EXPECT_EQ(rec1.mid(1, kSampleRecord - 2), QByteArray(kSampleRecord - 2, ' '));
    EXPECT_EQ(rec1.right(1), "F");

    // The memo file: header with the next free block and the block size, memos in blocks.
    const QByteArray& f = files.fptBytes;
    ASSERT_GE(f.size(), 512);
    EXPECT_EQ(static_cast<unsigned char>(f[6]) << 8 | static_cast<unsigned char>(f[7]), kFptBlockSize);
    // The next free block multiplied by the block size is exactly the file size, so the last memo
    // has to be padded to a full block.
    EXPECT_EQ(qint64(be32(f, 0)) * kFptBlockSize, f.size());
    // A pointer is the block number as decimal text, right-justified in 10 characters. Multiplied
    // by the block size it gives a byte offset, and the first memo comes directly after the
    // 512-byte header.
    const int block = rec0.mid(kMemoAt, 10).trimmed().toInt();
    EXPECT_EQ(rec0.mid(kMemoAt, 10), QByteArray::number(block).rightJustified(10, ' '));
    EXPECT_EQ(block * kFptBlockSize, 512);
    EXPECT_EQ(be32(f, 512), 1u);  // text
    // A memo block begins with its kind (4 bytes) and its length (4 bytes), followed by the data.
    // The length counts the 25 bytes of text alone, without these 8 bytes or the padding.
    EXPECT_EQ(be32(f, 516), quint32(strlen("Site by the river\r\nGate 2")));
    const int picture = rec0.mid(kLogoAt, 10).trimmed().toInt();
    EXPECT_EQ(be32(f, picture * kFptBlockSize), 0u);  // picture
}

TEST(DbfTable, ScratchAndLastingTablesAreTheSameFilesAndLeaveTheNamesAloneUntilFinished) {
    const SampleFiles lasting;  // written the lasting way
    for (const DbfWriter::Keep keep : {DbfWriter::Keep::Lasting, DbfWriter::Keep::Scratch}) {
        SCOPED_TRACE(int(keep));
        TempFolder dir;
        const QString dbf = dir.file(QStringLiteral("EXPTTEST.DBF"));
        const QString fpt = dir.file(QStringLiteral("EXPTTEST.FPT"));
        ASSERT_TRUE(writeAll(dbf, "earlier table"));
        ASSERT_TRUE(writeAll(fpt, "earlier memos"));
        // A link where the scratch file goes (a lasting table goes elsewhere) is replaced, never
        // written through.
        ASSERT_TRUE(writeAll(dir.file(QStringLiteral("victim")), "victim"));
        // Planted after the earlier files and before the writer opens, so the scratch writer meets
        // the link at the very name it wants to use.
        if (keep == DbfWriter::Keep::Scratch) {
            ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("victim")), dbf + QStringLiteral(".part")));
        }
        // QDir::System makes the listing include links whose target is gone, so a leftover of that
        // kind would also show up as an extra name.
        const auto names = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::System, QDir::Name); };
        {
            // Dropped before it is finished: the earlier files stay, and nothing of it is left.
            DbfWriter w;
            // The writer is destroyed at the end of this block without finish(). The checks after
            // the block rely on that destruction having removed its unfinished files.
            ASSERT_TRUE(w.open(dbf, sampleLayout(), keep).ok);
            for (const Record& r : sampleRecords()) ASSERT_TRUE(w.add(r).ok);
            EXPECT_EQ(readAll(dbf), "earlier table");
        }
        EXPECT_EQ(readAll(dbf), "earlier table");
        EXPECT_EQ(readAll(fpt), "earlier memos");
        EXPECT_EQ(readAll(dir.file(QStringLiteral("victim"))), "victim");
        EXPECT_EQ(names(), (QStringList{"EXPTTEST.DBF", "EXPTTEST.FPT", "victim"}));

        DbfWriter w;
        ASSERT_TRUE(w.open(dbf, sampleLayout(), keep).ok);
        for (const Record& r : sampleRecords()) ASSERT_TRUE(w.add(r).ok);
        // All records have been added, yet the old content is still under the final name. The new
        // table takes its place only in finish().
        EXPECT_EQ(readAll(dbf), "earlier table");
        const DbfResult done = w.finish();
        ASSERT_TRUE(done.ok) << done.error.toStdString();
        // Both ways of writing must give identical bytes; they may differ only in how the files
        // reach their names.
        EXPECT_EQ(readAll(dbf), lasting.dbfBytes);
        EXPECT_EQ(readAll(fpt), lasting.fptBytes);
        EXPECT_EQ(readAll(dir.file(QStringLiteral("victim"))), "victim");
        EXPECT_EQ(names(), (QStringList{"EXPTTEST.DBF", "EXPTTEST.FPT", "victim"}));
    }
}

TEST(DbfTable, TableWithoutMemoFieldsHasNoMemoFile) {
    TempFolder dir;
    TableLayout t;
    t.name = QStringLiteral("EXPTTYPE");
    t.fields = {{QStringLiteral("CODE"), FieldType::Character, 8},
                {QStringLiteral("DESCRIP"), FieldType::Character, 30},
                {QStringLiteral("FLAG"), FieldType::Logical, 1}};
    ASSERT_TRUE(writeDbfTable(dir.file("EXPTTYPE.DBF"), t, {}).ok);
    EXPECT_FALSE(QFile::exists(dir.file("EXPTTYPE.FPT")));
    const QByteArray d = readAll(dir.file("EXPTTYPE.DBF"));
    EXPECT_EQ(d[0], char(0x03));
    EXPECT_EQ(le32(d, 4), 0u);
    DbfTable read;
    ASSERT_TRUE(readDbfTable(dir.file("EXPTTYPE.DBF"), read).ok);
    EXPECT_TRUE(read.records.empty());
    EXPECT_EQ(read.layout.fields.size(), 3u);

    // A table with memo fields and no memo in any record still gets its memo file.
    ASSERT_TRUE(writeDbfTable(dir.file("EXPTTEST.DBF"), sampleLayout(), {}).ok);
    // Exactly the header and no blocks. The reader insists on a memo file for a table with memo
    // fields, so the writer must create one even when there is nothing to store.
    EXPECT_EQ(readAll(dir.file("EXPTTEST.FPT")).size(), 512);
    ASSERT_TRUE(readDbfTable(dir.file("EXPTTEST.DBF"), read).ok);
}

TEST(DbfTable, ReaderSkipsRecordsMarkedDeleted) {
    SampleFiles files;
    QByteArray d = files.dbfBytes;
    // The first byte of the first record, offset 225. The record count in the header stays 3, as a
    // deleted record still takes up its place in the file.
    d[kSampleHeader] = '*';
    files.put(d, files.fptBytes);
    DbfTable t;
    ASSERT_TRUE(files.read(t).ok);
    EXPECT_EQ(t.deletedSkipped, 1);
    std::vector<Record> want = expectedRecords();
    want.erase(want.begin());
    expectSameRecords(t.records, want);
}

TEST(DbfTable, ReadsATableOfUnknownLayoutFromOtherWriters) {
    // A holiday table as a dBase III writer leaves it: no field displacements, no code page, no
    // end-of-file mark, the file name in small letters.
    TempFolder dir;
    QByteArray d(32, '\0');
    d[0] = 0x03;
    setLe32(d, 4, 3);
    // One field descriptor, so the header has 65 bytes. The record length below is 9: the deletion
    // mark and 8 digits of date.
    setLe16(d, 8, 32 + 32 + 1);
    setLe16(d, 10, 9);
    QByteArray field(32, '\0');
    field.replace(0, 5, "HDATE");
    field[11] = 'D';
    field[16] = 8;
    d += field;
    d += '\r';
    // Three records of 9 bytes. The first two start with a blank and are live; the third starts
    // with an asterisk and must be counted as skipped, not returned.
    d += " 20251225 20251226*20250101";
    ASSERT_TRUE(writeAll(dir.file("tarhol.dbf"), d));

    DbfTable t;
    // Asks for the name in capitals while the file on disk has small letters. The layout name is
    // expected as the file is really called, not as it was asked for.
    const DbfResult r = readDbfTable(dir.file("TARHOL.DBF"), t);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(t.layout.name, "tarhol");
    ASSERT_EQ(t.layout.fields.size(), 1u);
    EXPECT_EQ(t.layout.fields[0].name, "HDATE");
    EXPECT_EQ(t.layout.fields[0].type, FieldType::Date);
    expectSameRecords(t.records, {{QDate(2025, 12, 25)}, {QDate(2025, 12, 26)}});
    EXPECT_EQ(t.deletedSkipped, 1);

    // A later writer's table: a longer header after the field list and 4-byte binary memo
    // pointers, with the memo file in small letters.
    QByteArray v(32, '\0');
    v[0] = 0x30;
    setLe32(v, 4, 2);
    // The 263 extra bytes follow the field list's end mark, so records start at 328. A reader that
    // started right after the end mark would take this filler for records.
    setLe16(v, 8, 32 + 32 + 1 + 263);
    setLe16(v, 10, 5);
    v[29] = 0x03;
    QByteArray memo(32, '\0');
    memo.replace(0, 5, "NOTES");
    memo[11] = 'M';
    // A memo field 4 wide holds a binary pointer with the low byte first, in contrast to the
    // 10-digit text of the writer's own tables.
    memo[16] = 4;
    v += memo;
    v += '\r';
    v += QByteArray(263, '\0');
    v += ' ';
    // Block 8 at 64 bytes a block is offset 512, the first block after the memo file's header. The
    // second record's pointer is zero, which has to read as an empty memo.
    v += QByteArray("\x08\0\0\0", 4);
    v += ' ';
    v += QByteArray(4, '\0');
    QByteArray f(512, '\0');
    // The header takes up blocks 0 to 7 and the one memo block 8, so the next free block is 9. The
    // block size of 64 goes in the low byte of the big-endian pair at bytes 6 and 7.
    setBe32(f, 0, 9);
    f[7] = 64;
    QByteArray block(64, '\0');
    setBe32(block, 0, 1);
    setBe32(block, 4, 6);
    block.replace(8, 6, "na\xefve!");
    f += block;
    ASSERT_TRUE(writeAll(dir.file("NOTES.DBF"), v));
    ASSERT_TRUE(writeAll(dir.file("notes.fpt"), f));
    ASSERT_TRUE(readDbfTable(dir.file("NOTES.DBF"), t).ok);
    expectSameRecords(t.records, {{QStringLiteral("na\u00efve!")}, {QString()}});
}

TEST(DbfTable, OtherCodePagesReadAsciiAndMarkTheRest) {
    SampleFiles files;
    QByteArray d = files.dbfBytes;
    // Only the code page byte changes; the text bytes stay as Windows-1252. Bytes above ASCII then
    // have no agreed meaning, so each comes back as the replacement character instead of a guessed
    // letter, and plain ASCII such as the code is unaffected.
    d[29] = char(0x64);  // an eastern European DOS code page
    files.put(d, files.fptBytes);
    DbfTable t;
    ASSERT_TRUE(files.read(t).ok);
    EXPECT_EQ(t.records[0][4].toString().left(8), QStringLiteral("Caf\ufffd \ufffd \ufffd"));
    EXPECT_EQ(t.records[0][0].toString(), "00001020");
}

TEST(DbfTable, WriterRefusesLayoutsAndValuesItCannotStore) {
    struct Case {
        const char* what;
        std::vector<FieldDef> fields;
        std::vector<Record> records;
        const char* message;
    };
    // Put in front of a second field where a case needs two: for the duplicate name, which differs
    // only in case, and for the record with too few values.
    const FieldDef code{QStringLiteral("CODE"), FieldType::Character, 8};
    const std::vector<Case> cases = {
        {"no fields", {}, {}, "at least one field"},
        {"blank in name", {{QStringLiteral("A B"), FieldType::Logical, 1}}, {}, "cannot be a field name"},
        {"name too long",
         {{QStringLiteral("ELEVENCHARS"), FieldType::Logical, 1}},
         {},
         "cannot be a field name"},
        {"name not ASCII",
         {{QStringLiteral("CAF\u00c9"), FieldType::Logical, 1}},
         {},
         "cannot be a field name"},
        {"same name twice", {code, {QStringLiteral("code"), FieldType::Date, 0}}, {}, "occurs twice"},
        {"width 0", {{QStringLiteral("X"), FieldType::Character, 0}}, {}, "width 0"},
        {"width 255", {{QStringLiteral("X"), FieldType::Character, 255}}, {}, "width 255"},
        {"too few values",
         {code, {QStringLiteral("FLAG"), FieldType::Logical, 1}},
         {{QStringLiteral("A")}},
         "record 1 holds 1 values for 2 fields"},
        {"year 10000", {{QStringLiteral("D"), FieldType::Date, 0}}, {{QDate(10000, 1, 1)}}, "year 10000"},
    };
    TempFolder dir;
    const QString path = dir.file("EXPTBAD.DBF");
    // Gives the target some content first, so that a refusal which had already touched the file
    // would be noticed.
    ASSERT_TRUE(writeAll(path, "previous content"));
    for (const Case& c : cases) {
        // The layout gets no name here, so the file name expected at the start of the message has
        // to come from the path.
        TableLayout t;
        t.fields = c.fields;
        const DbfResult r = writeDbfTable(path, t, c.records);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.message))) << c.what << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.startsWith(QLatin1String("EXPTBAD.DBF: "))) << c.what;
        EXPECT_EQ(readAll(path), "previous content") << c.what;
    }
}

TEST(DbfTable, MemosBeyondTheBoundAreRefusedAndControlBytesNeverReadAsText) {
    TableLayout t;
    t.name = QStringLiteral("EXPTNOTE");
    t.fields = {{QStringLiteral("CODE"), FieldType::Character, 8},
                {QStringLiteral("NOTE"), FieldType::Memo, 0}};
    TempFolder dir;
    const QString path = dir.file("EXPTNOTE.DBF");

    // A memo of a byte more than the bound is not written, and the files stay as they were.
    ASSERT_TRUE(writeAll(path, "previous content"));
    // One byte over the bound of 67108864. The characters are plain ASCII, so the number of
    // characters equals the number of bytes stored.
    const DbfResult big =
        writeDbfTable(path, t, {{QStringLiteral("A"), QString(kDbfMaxMemoBytes + 1, QLatin1Char('x'))}});
    EXPECT_FALSE(big.ok);
    EXPECT_TRUE(big.error.contains(QLatin1String("longer than the 67108864 bytes a memo may have")))
        << big.error.toStdString();
    EXPECT_EQ(readAll(path), "previous content");
    // A memo of exactly the bound is accepted, which fixes the limit as inclusive.
    ASSERT_TRUE(
        writeDbfTable(path, t, {{QStringLiteral("A"), QString(kDbfMaxMemoBytes, QLatin1Char('x'))}}).ok);

    // NUL and the other control bytes read as blanks; a memo keeps its tabs and line ends.
    ASSERT_TRUE(writeDbfTable(path, t,
                              {{QString::fromLatin1("\0\x01"
                                                    "A\x1b\x7f",
                                                    5),
                                QString::fromLatin1("a\r\n\tb\0c\x1a", 8)}})
                    .ok);
    DbfTable read;
    ASSERT_TRUE(readDbfTable(path, read).ok);
    ASSERT_EQ(read.records.size(), 1u);
    // The five characters written are NUL, 0x01, A, 0x1B and 0x7F. Four turn into blanks and three
    // more blanks fill the field to 8, so the A keeps its place.
    EXPECT_EQ(read.records[0][0].toString(), "  A     ");
    // Eight characters in and eight out: the NUL and the final 0x1A become blanks, while CR, LF
    // and tab stay. The text after the NUL must not be lost.
    EXPECT_EQ(read.records[0][1].toString(), "a\r\n\tb c ");
}

// --------------------------------------------------------------------------------------------
// An independent reader's view

namespace {

// Prefers the system interpreter, since a distribution's Python packages are installed for that
// one and the first python3 on the PATH may be another without them. The result is empty if
// neither is found, and the caller skips the test.
QString debianPython() {
    if (QFile::exists(QStringLiteral("/usr/bin/python3"))) return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

}  // namespace

TEST(DbfTable, OrdinaryDbfReaderOpensThePackageTable) {
    const QString python = debianPython();
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import dbfread")});
    // A process that could not be started also makes waitForFinished() return false, so that case
    // ends in a skip and not in a failure.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-dbfread is not installed";

    SampleFiles files;
    // Prints the table as one JSON object. Bytes are wrapped as hex because JSON has no binary
    // type, and dates become ISO text. Strict decoding makes a byte outside the code page raise an
    // error, which the exit code check then reports.
    const char* script = R"(
import sys, json, dbfread
t = dbfread.DBF(sys.argv[1], char_decode_errors='strict')
out = {'encoding': t.encoding,
       'fields': [[f.name, f.type, f.length] for f in t.fields],
       'records': []}
for rec in t:
    row = []
    for v in rec.values():
        if isinstance(v, bytes): row.append({'hex': v.hex()})
        elif v is None or isinstance(v, (bool, str)): row.append(v)
        else: row.append(v.isoformat())
    out['records'].append(row)
print(json.dumps(out))
)";
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), files.dbf});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject out = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    EXPECT_EQ(out["encoding"].toString(), "cp1252");

    const QJsonArray fields = out["fields"].toArray();
    // Here the widths are the ones stored in the file, so the date shows 8 and both memo pointers
    // 10 where the sample layout says 0.
    const QStringList want = {"CODE C 8",  "STARTDT D 8",  "COMMENTS M 10",
                              "LOGO P 10", "DESCRIP C 30", "FLAG L 1"};
    ASSERT_EQ(fields.size(), want.size());
    for (int i = 0; i < fields.size(); ++i) {
        const QJsonArray f = fields[i].toArray();
        EXPECT_EQ(QStringLiteral("%1 %2 %3").arg(f[0].toString(), f[1].toString()).arg(f[2].toInt()),
                  want[i]);
    }

    // The other reader trims character fields and gives None for empty dates and memos.
    const std::vector<Record> expected = expectedRecords();
    const QJsonArray records = out["records"].toArray();
    ASSERT_EQ(records.size(), 3);
    for (int r = 0; r < 3; ++r) {
        const QJsonArray row = records[r].toArray();
        const Record& e = expected[size_t(r)];
        EXPECT_EQ(row[0].toString(), e[0].toString().trimmed()) << r;
        const QDate date = e[1].toDate();
        // None arrives as a JSON null, and toString() turns that into an empty string, the same as
        // expected for an empty date.
        EXPECT_EQ(row[1].toString(), date.isNull() ? QString() : date.toString(Qt::ISODate)) << r;
        EXPECT_EQ(row[2].toString(), e[2].toString()) << r;
        // For the empty picture the value is null, so the object and its hex text are empty and
        // the decoded bytes compare equal to the empty array.
        EXPECT_EQ(QByteArray::fromHex(row[3].toObject()["hex"].toString().toLatin1()), e[3].toByteArray())
            << r;
        EXPECT_EQ(row[4].toString(), e[4].toString().trimmed()) << r;
        EXPECT_EQ(row[5].toBool(), e[5].toBool()) << r;
    }
}

// --------------------------------------------------------------------------------------------
// Hostile files

TEST(DbfTable, TruncatedTableFileAtEveryLengthGivesAnErrorOrTheWholeTable) {
    // Both files are rewritten for each of the 430 lengths tried, which is why the compact sample
    // is used.
    SampleFiles files(compactRecords());
    const QByteArray full = files.dbfBytes;
    // 225 + 3 × 68 = 429. Any shorter file lacks part of the header or of a record the header
    // promises, so it must fail; only length 429 reaches the success branch.
    const qsizetype recordsEnd = kSampleHeader + 3 * kSampleRecord;
    for (qsizetype n = 0; n < full.size(); ++n) {
        files.put(full.left(n), files.fptBytes);
        DbfTable t;
        const DbfResult r = files.read(t);
        if (n < recordsEnd) {
            EXPECT_FALSE(r.ok) << "length " << n;
            EXPECT_TRUE(r.error.startsWith(QLatin1String("EXPTTEST.DBF: "))) << r.error.toStdString();
        } else {
            // Only the end-of-file mark is missing: every record is there.
            ASSERT_TRUE(r.ok) << "length " << n << ": " << r.error.toStdString();
            expectSameRecords(t.records, expectedCompact());
        }
    }
}

TEST(DbfTable, TruncatedMemoFileAtEveryLengthGivesAnErrorOrTheWholeTable) {
    SampleFiles files(compactRecords());
    const QByteArray full = files.fptBytes;
    // Where the last memo's bytes end; the rest is padding of its last block.
    qsizetype dataEnd = 0;
    for (int r = 0; r < 3; ++r)
        for (int at : {kMemoAt, kLogoAt}) {
            // A blank pointer stands for an empty value and has no block, so it is passed over
            // when looking for the end of the data.
            const QByteArray ptr = files.dbfBytes.mid(kSampleHeader + r * kSampleRecord + at, 10).trimmed();
            if (ptr.isEmpty()) continue;
            const qsizetype start = ptr.toLongLong() * kFptBlockSize;
            // The 8 bytes are the block's kind and length. Taking the maximum makes the result
            // independent of the order in which the writer placed the memos.
            dataEnd = qMax(dataEnd, start + 8 + qsizetype(be32(full, int(start) + 4)));
        }
    // Makes sure that a memo was found at all. With dataEnd left at 0, every truncated length
    // would be expected to succeed.
    ASSERT_GT(dataEnd, 512);
    for (qsizetype n = 0; n < full.size(); ++n) {
        files.put(files.dbfBytes, full.left(n));
        DbfTable t;
        const DbfResult r = files.read(t);
        // A cut within the last memo's data or anything before it must be refused; a cut that
        // removes only padding loses nothing, so all values are expected back.
        if (n < dataEnd) {
            EXPECT_FALSE(r.ok) << "length " << n;
            EXPECT_TRUE(r.error.contains(QLatin1String("EXPTTEST.FPT"))) << r.error.toStdString();
        } else {
            ASSERT_TRUE(r.ok) << "length " << n << ": " << r.error.toStdString();
            expectSameRecords(t.records, expectedCompact());
        }
    }
}

TEST(DbfTable, LyingHeadersAndPointersGiveClearErrors) {
    using Patch = std::function<void(QByteArray & dbf, QByteArray & fpt)>;
    // 225 + 17 = byte 242 of the table file.
    const int memo0 = kSampleHeader + kMemoAt;  // the first record's memo pointer
    // Writes exactly 10 bytes over 10, so the records behind the pointer don't move and the
    // pointer is the only thing wrong.
    auto pointer = [](QByteArray& d, int at, const QByteArray& text) {
        d.replace(at, 10, text.rightJustified(10, ' '));
    };
    struct Case {
        const char* what;
        Patch patch;
        const char* message;
    };
    // Each case damages one thing and names a part of the message it must give, which shows that
    // the intended check caught it. For example, a claim of 4 records needs 225 + 4 × 68 = 497
    // bytes, but the file has only 430.
    const std::vector<Case> cases = {
        {"huge record count", [](QByteArray& d, QByteArray&) { setLe32(d, 4, 0xFFFFFFFF); },
         "claims 4294967295 records"},
        {"one record too many", [](QByteArray& d, QByteArray&) { setLe32(d, 4, 4); }, "claims 4 records"},
        {"header longer than the file", [](QByteArray& d, QByteArray&) { setLe16(d, 8, 0xFFFF); },
         "header claims 65535 bytes"},
        {"header length too small", [](QByteArray& d, QByteArray&) { setLe16(d, 8, 10); },
         "header length 10 is too small"},
        {"header cuts the field list", [](QByteArray& d, QByteArray&) { setLe16(d, 8, 32 + 2 * 32); },
         "field list"},
        {"no end mark", [](QByteArray& d, QByteArray&) { d[kSampleHeader - 1] = 'X'; }, "field list"},
        {"record length 0", [](QByteArray& d, QByteArray&) { setLe16(d, 10, 0); }, "record length 0"},
        {"record length short", [](QByteArray& d, QByteArray&) { setLe16(d, 10, kSampleRecord - 1); },
         "shorter than its fields"},
        {"record length huge", [](QByteArray& d, QByteArray&) { setLe16(d, 10, 0xFFFF); },
         "records of 65535 bytes"},
        {"no fields", [](QByteArray& d, QByteArray&) { d[32] = 0x0D; }, "no fields"},
        {"width 0", [](QByteArray& d, QByteArray&) { d[32 + 16] = 0; }, "width 0"},
        {"date width 7", [](QByteArray& d, QByteArray&) { d[32 + 32 + 16] = 7; }, "type 'D' has the width 7"},
        {"logical width 2", [](QByteArray& d, QByteArray&) { d[32 + 5 * 32 + 16] = 2; },
         "type 'L' has the width 2"},
        {"numeric field", [](QByteArray& d, QByteArray&) { d[32 + 11] = 'N'; },
         "type 'N', which this program does not read"},
        {"binary type", [](QByteArray& d, QByteArray&) { d[32 + 11] = char(0xE9); }, "type 0xe9"},
        {"unreadable name", [](QByteArray& d, QByteArray&) { d[32] = char(0xFF); },
         "field 1 has an unreadable name"},
        {"empty name", [](QByteArray& d, QByteArray&) { d[32] = 0; }, "field 1 has an unreadable name"},
        {"same name twice",
         [](QByteArray& d, QByteArray&) { d.replace(64, 8, QByteArray("CODE\0\0\0\0", 8)); },
         "CODE occurs twice"},
        {"unknown deletion mark", [](QByteArray& d, QByteArray&) { d[kSampleHeader + kSampleRecord] = 'X'; },
         "record 2 has an unknown deletion mark"},
        {"bad date", [](QByteArray& d, QByteArray&) { d.replace(kSampleHeader + 9, 8, "2024AB01"); },
         "record 1, field STARTDT: not a date"},
        {"impossible date", [](QByteArray& d, QByteArray&) { d.replace(kSampleHeader + 9, 8, "20231332"); },
         "not a date"},
        {"bad logical", [](QByteArray& d, QByteArray&) { d[kSampleHeader + kSampleRecord - 1] = 'X'; },
         "not a logical value"},
        {"memo pointer past the end", [&](QByteArray& d, QByteArray&) { pointer(d, memo0, "9999999999"); },
         "past the end of EXPTTEST.FPT"},
        {"memo pointer in the header", [&](QByteArray& d, QByteArray&) { pointer(d, memo0, "1"); },
         "lies in the memo file's header"},
        {"memo pointer not a number", [&](QByteArray& d, QByteArray&) { pointer(d, memo0, "12x4"); },
         "not a number"},
        {"memo pointer with a sign", [&](QByteArray& d, QByteArray&) { pointer(d, memo0, "-8"); },
         "not a number"},
        {"memo length huge", [](QByteArray&, QByteArray& f) { setBe32(f, 516, 0xFFFFFFFF); },
         "memo of 4294967295 bytes runs past the end"},
        {"memo block size 0",
         [](QByteArray&, QByteArray& f) {
             f[6] = 0;
             f[7] = 0;
         },
         "EXPTTEST.FPT: the memo block size is 0"},
        {"memo file header cut", [](QByteArray&, QByteArray& f) { f.truncate(100); },
         "too short for a memo file header"},
        {"memo blocks shared by records",
         [&](QByteArray& d, QByteArray&) {
             // All three records point at the long memo of the third.
             const QByteArray third = d.mid(kSampleHeader + 2 * kSampleRecord + kMemoAt, 10);
             // Each pointer is valid taken alone, so only a running total can catch this. Three
             // readings of the 78890-byte memo come to 236670 bytes, far more than a file that
             // holds it once. Without such a total, a small file could make the reader build up a
             // huge amount of text.
             for (int r = 0; r < 3; ++r) d.replace(kSampleHeader + r * kSampleRecord + kMemoAt, 10, third);
         },
         "memos claim more bytes than EXPTTEST.FPT holds"},
    };
    SampleFiles files;
    for (const Case& c : cases) {
        // Starts again from the undamaged bytes, so the patches don't add up from case to case.
        QByteArray d = files.dbfBytes, f = files.fptBytes;
        c.patch(d, f);
        files.put(d, f);
        DbfTable t;
        const DbfResult r = files.read(t);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.message))) << c.what << ": " << r.error.toStdString();
        // A late error, such as one in the second record, must not leave the records read before
        // it in the result.
        EXPECT_TRUE(t.records.empty()) << c.what;
    }
}

TEST(DbfTable, MissingAndOversizedFilesAreRefused) {
    SampleFiles files;
    DbfTable t;
    QFile::remove(files.fpt);
    DbfResult r = files.read(t);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "EXPTTEST.DBF: the memo file EXPTTEST.FPT is missing.");

    r = readDbfTable(files.dir.file("NOSUCH.DBF"), t);
    EXPECT_EQ(r.error, "NOSUCH.DBF: the table file is missing.");

    // More values than the bound, in a file that really holds that many records: refused before
    // any record is taken in.
    {
        QByteArray d(32, '\0');
        d[0] = 0x03;
        // With a single field per record, the number of values equals the number of records:
        // 8388609, one over the bound.
        const quint32 count = quint32(kDbfMaxCells) + 1;
        setLe32(d, 4, count);
        setLe16(d, 8, 32 + 32 + 1);
        setLe16(d, 10, 2);
        QByteArray field(32, '\0');
        field.replace(0, 4, "FLAG");
        field[11] = 'L';
        field[16] = 1;
        d += field;
        d += '\r';
        ASSERT_TRUE(writeAll(files.dir.file("MANY.DBF"), d));
        QFile many(files.dir.file("MANY.DBF"));
        ASSERT_TRUE(many.open(QIODevice::ReadWrite));
        // Extends the file by 2 bytes for each record, 16777218 in all, so the claimed count is
        // true. The refusal then has to come from the bound on values and not from records running
        // past the end of the file.
        ASSERT_TRUE(many.resize(d.size() + 2 * qint64(count)));
        many.close();
        r = readDbfTable(files.dir.file("MANY.DBF"), t);
        EXPECT_EQ(r.error, "MANY.DBF: more than 8388608 values to read.");
    }

    // A table file beyond the bound is refused before it is read (a sparse file: no disk used).
    QFile big(files.dbf);
    ASSERT_TRUE(big.open(QIODevice::ReadWrite));
    ASSERT_TRUE(big.resize(kDbfMaxFileBytes + 1));
    big.close();
    // The memo file was removed at the start of this test and is still missing, yet the size is
    // what gets reported: it is checked before the memo file is looked for.
    r = files.read(t);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("more than the 2147483647 bytes"))) << r.error.toStdString();
}

TEST(DbfTable, RandomMutationsGiveAnErrorOrATableNeverACrash) {
    SampleFiles files(compactRecords());
    // The fixed seed repeats the same mutations on each run of a build, so a round number in a
    // failure message is enough to find the case again.
    std::mt19937 rng(20240229);
    // Gives 0 to n - 1. n must be above zero, because the remainder of a division by 0 is
    // undefined.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const quint32 extremes[] = {0, 1, 0x7F, 0xFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF};
    int clean = 0, refused = 0;
    for (int round = 0; round < 4000; ++round) {
        // Damage is limited to at most four edits on a fresh copy. If it piled up over the rounds,
        // soon nearly every file would be refused at the first check.
        QByteArray d = files.dbfBytes, f = files.fptBytes;
        const int edits = 1 + pick(4);
        for (int e = 0; e < edits; ++e) {
            // About one edit in three goes to the memo file, the others to the table.
            QByteArray& b = pick(3) == 0 ? f : d;
            // An earlier edit of this round may have cut the array to nothing, and then there is
            // no position to pick.
            if (b.isEmpty()) continue;
            // Most edits land in the headers and the memo pointers, where lies do harm.
            const int limit =
                &b == &d ? (pick(2) ? kSampleHeader : int(b.size())) : (pick(2) ? 600 : int(b.size()));
            // Half of the edits stay within the first 225 bytes of the table, or the first 600 of
            // the memo file, which covers its 512-byte header and the start of the first memo. The
            // limit is lowered to the current size because the array may have been cut.
            const int at = pick(qMin(limit, int(b.size())));
            switch (pick(6)) {
            case 0: b[at] = char(rng()); break;
            case 1: b[at] = char(b[at] ^ char(1 << pick(8))); break;
            case 2: b.truncate(pick(int(b.size()) + 1)); break;
            case 3: b.append(QByteArray(pick(200), char(rng()))); break;
            case 4:
                // Four bytes are written, so the edit is dropped when fewer remain from this
                // position.
                if (at + 4 <= b.size()) setLe32(b, at, extremes[pick(8)]);
                break;
            // The 14 characters are ones that mean something in these files: digits, blank, the
            // deletion mark, the end of the field list and the end-of-file mark. They get past
            // simple checks more often than random bytes do.
            case 5: b[at] = "0123456789 *\r\x1a"[pick(14)]; break;
            }
        }
        files.put(d, f);
        DbfTable t;
        const DbfResult r = files.read(t);
        if (r.ok) {
            ++clean;
            // A record takes at least the byte of its deletion mark, so a table can't have more
            // records than its file has bytes. More would mean that a false count had been
            // believed.
            EXPECT_LE(qsizetype(t.records.size()), d.size()) << "round " << round;
            for (const Record& rec : t.records)
                ASSERT_EQ(rec.size(), t.layout.fields.size()) << "round " << round;
        } else {
            ++refused;
            // Stops at the first refusal without a message, since the user would then be told
            // nothing about why the file was rejected.
            ASSERT_FALSE(r.error.isEmpty()) << "round " << round;
            EXPECT_TRUE(t.records.empty()) << "round " << round;
        }
    }
    // The mutations reach both outcomes.
    EXPECT_GT(clean, 100);
    // Guards the test itself: if nearly all 4000 rounds ended the same way, the checks in the
    // other branch would hardly ever run.
    EXPECT_GT(refused, 100);
}
