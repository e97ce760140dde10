// The zip layer: round trips, bare names, and hostile or damaged archives built byte by byte.

#include "common/TestSupport.h"
#include "platform/ZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tarven;
using tarven::test::readAll;
using tarven::test::TempFolder;
using tarven::test::writeAll;

namespace {

// Every file below `root`, as paths relative to it, sorted.
QStringList filesBelow(const QString& root) {
    QStringList out;
    // Hidden and system files are included so that a leftover with such a name still shows up in
    // the checks. Folders are not listed, only the files in them.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order, and the tests compare with fixed lists.
    out.sort();
    return out;
}

// The CRC-32 that zip uses, one bit at a time: it starts with all bits set and returns the
// complement, so empty data gives 0.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        // Without the cast, a byte such as 0x80 would be sign-extended where char is signed and
        // disturb the upper 24 bits.
        crc ^= static_cast<unsigned char>(ch);
        // The subtraction makes a mask from the lowest bit: 1 gives all ones and applies the
        // polynomial, 0 gives zero and leaves a plain shift.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Raw deflate data of `plain` (zlib's stream without its header, trailer and Qt's size prefix).
QByteArray deflateRaw(const QByteArray& plain) {
    // Six bytes come off the front and four off the end, so a 30-byte result leaves 20 bytes of
    // deflate data. Zip entries hold that bare stream.
    const QByteArray z = qCompress(plain, 9);
    return z.mid(4 + 2, z.size() - 4 - 2 - 4);
}

// One entry of an archive written by hand, so that names and sizes can lie.
struct RawEntry {
    QByteArray name;
    QByteArray plain;        // the content
    bool deflate = false;    // stored otherwise
    // Only the uncompressed size can be made to lie. The checksum and the packed size are still
    // worked out from the real content.
    qint64 statedSize = -1;  // the uncompressed size written in the headers; -1: the real one
};

// Zip fields are little-endian. The value is cut to its low 16 bits, so longer names or counts
// would wrap.
void le16(QByteArray& b, quint32 v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void le32(QByteArray& b, quint32 v) {
    // Lowest byte first: 0x04034b50 is written as 50 4B 03 04, the "PK" mark of a local header.
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// Builds the three parts of a zip file: local headers each followed by name and data, the central
// directory, and the end record. The directory grows in a buffer of its own during the loop
// because it has to follow the last entry. Names are written as given, with no check.
QByteArray buildZip(const std::vector<RawEntry>& entries) {
    QByteArray out, central;
    for (const RawEntry& e : entries) {
        const QByteArray data = e.deflate ? deflateRaw(e.plain) : e.plain;
        const quint32 size = e.statedSize < 0 ? quint32(e.plain.size()) : quint32(e.statedSize);
        const quint32 crc = crc32(e.plain);
        // Read before the local header is added, as the directory must point at the header's first
        // byte. A first entry named "A" with 200 stored bytes takes 30 + 1 + 200, so the second
        // one starts at 231.
        const quint32 offset = quint32(out.size());
        // These 26 bytes are the same in both headers, so a false size is stated in both alike.
        // With the signature they make up the 30 bytes of a local header, which the tests on
        // damaged data count on.
        auto common = [&](QByteArray& b) {
            le16(b, 20);                 // version needed
            le16(b, 0);                  // flags
            le16(b, e.deflate ? 8 : 0);  // method
            le16(b, 0);                  // time
            le16(b, 0x21);               // date: 1980-01-01
            le32(b, crc);
            le32(b, quint32(data.size()));
            le32(b, size);
            le16(b, quint32(e.name.size()));
            le16(b, 0);  // extra field
        };
        le32(out, 0x04034b50);
        common(out);
        out += e.name;
        out += data;

        le32(central, 0x02014b50);
        le16(central, 20);  // version made by
        common(central);
        le16(central, 0);  // comment
        le16(central, 0);  // disk
        le16(central, 0);  // internal attributes
        le32(central, 0);  // external attributes
        le32(central, offset);
        central += e.name;
    }
    // Taken before the directory is added, while the output still ends with the last entry's data.
    const quint32 cdOffset = quint32(out.size());
    out += central;
    // The end record, 22 bytes: disk numbers 0, the entry count twice (this disk and in total),
    // the directory's size and place, and no comment.
    le32(out, 0x06054b50);
    le16(out, 0);
    le16(out, 0);
    le16(out, quint32(entries.size()));
    le16(out, quint32(entries.size()));
    le32(out, quint32(central.size()));
    le32(out, cdOffset);
    le16(out, 0);
    return out;
}

// Repeatable bytes that hardly compress: the same seed gives the same data on each run. Unsigned
// arithmetic wraps by definition, and the top byte is used because the low bits of such a
// generator repeat after a short cycle.
QByteArray pattern(int n, int seed) {
    QByteArray b(n, '\0');
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 24);
    }
    return b;
}

}  // namespace

TEST(ZipArchive, RoundTripKeepsOrderNamesAndBytes) {
    TempFolder src, out;
    // The contents cover binary data, a long run that compresses well, an empty file, and a NUL in
    // the middle, whose length of 8 must be given or the text would end at the NUL. The names are
    // not in sorted order, so sorting by the writer would show.
    const std::vector<std::pair<QString, QByteArray>> files = {
        {"EXPTSURV.DBF", pattern(5000, 1)},
        {"EXPTSURV.FPT", QByteArray(200000, 'x') + pattern(100, 2)},  // compresses
        {"EXPTTECH.DBF", QByteArray()},
        {"readme.txt", QByteArray("kept in small letters\n")},
        {"EXPTINSP.DBF", QByteArray("with\0NUL", 8)},
    };
    for (const auto& [name, bytes] : files) ASSERT_TRUE(writeAll(src.file(name), bytes));

    const QString zipPath = src.file("OFFICE00001020.ZIP");
    {
        ZipWriter w;
        ASSERT_TRUE(w.create(zipPath)) << w.error().toStdString();
        for (const auto& f : files) ASSERT_TRUE(w.addFile(src.file(f.first))) << w.error().toStdString();
        // close() completes the archive. It has to come before the reader opens the path.
        ASSERT_TRUE(w.close()) << w.error().toStdString();
    }
    ASSERT_TRUE(QFile::exists(zipPath));

    ZipReader r;
    ASSERT_TRUE(r.open(zipPath)) << r.error().toStdString();
    ASSERT_EQ(r.count(), int(files.size()));
    // Puts a file in the way of the first entry, so extraction also has to replace an existing
    // file in full.
    ASSERT_TRUE(writeAll(out.file("EXPTSURV.DBF"), "an older copy"));
    for (int i = 0; i < r.count(); ++i) {
        EXPECT_EQ(r.name(i), files[size_t(i)].first);
        QString written;
        ASSERT_TRUE(r.extract(i, out.path(), &written)) << r.error().toStdString();
        EXPECT_EQ(written, QDir(out.path()).filePath(files[size_t(i)].first));
        EXPECT_EQ(readAll(written), files[size_t(i)].second) << i;
    }
    // An index outside 0 to count() - 1 gives an empty name and a failed extract, not a crash. A
    // missing target folder is a failure too; it is not created.
    EXPECT_EQ(r.name(-1), QString());
    EXPECT_EQ(r.name(r.count()), QString());
    EXPECT_FALSE(r.extract(r.count(), out.path()));
    EXPECT_FALSE(r.extract(0, out.file("missing-folder")));
    r.close();
    EXPECT_EQ(r.count(), 0);

    // A standard zip reader sees the same names in the same order, and sound data.
    const QString python = QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                             : QStandardPaths::findExecutable("python3");
    // Skipped where no Python is installed. testzip() reads each entry and checks its checksum,
    // returning None when all are sound, so a fault ends the script with a nonzero exit code.
    if (!python.isEmpty()) {
        QProcess p;
        p.start(python, {"-c",
                         "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                         "assert z.testzip() is None; print('|'.join(z.namelist()))",
                         zipPath});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.readAllStandardOutput().trimmed(),
                  "EXPTSURV.DBF|EXPTSURV.FPT|EXPTTECH.DBF|readme.txt|EXPTINSP.DBF");
    }
}

TEST(ZipArchive, WriterStoresOnlyBareNames) {
    TempFolder dir;
    ASSERT_TRUE(writeAll(dir.file("A.DBF"), "a"));
    ZipWriter w;
    ASSERT_TRUE(w.create(dir.file("P.ZIP")));
    // Names with a separator of either kind, a drive letter or a parent folder are refused when
    // writing, so the archive cannot hold a name that leads out of its target.
    for (const char* bad : {"dir/A.DBF", "..", "C:A.DBF", "\\A.DBF", ""}) {
        EXPECT_FALSE(w.addFile(dir.file("A.DBF"), QString::fromLatin1(bad))) << bad;
        EXPECT_FALSE(w.error().isEmpty());
    }
    EXPECT_FALSE(w.addFile(dir.file("MISSING.DBF")));
    EXPECT_TRUE(w.error().contains("MISSING.DBF"));
    // The refused calls before this must not spoil the writer: it still takes a good file, stores
    // it under the given name, and the archive ends up with that one entry.
    ASSERT_TRUE(w.addFile(dir.file("A.DBF"), "RENAMED.DBF"));
    ASSERT_TRUE(w.close());
    ZipReader r;
    ASSERT_TRUE(r.open(dir.file("P.ZIP")));
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(r.name(0), "RENAMED.DBF");
}

TEST(ZipArchive, WriterNotClosedLeavesNoArchive) {
    TempFolder dir;
    ASSERT_TRUE(writeAll(dir.file("A.DBF"), "a"));
    {
        // The inner block destroys the writer without close(), as an early return in a caller
        // would. Nothing may then stand under the archive's name, or a half-written one could be
        // taken for complete.
        ZipWriter w;
        ASSERT_TRUE(w.create(dir.file("P.ZIP")));
        ASSERT_TRUE(w.addFile(dir.file("A.DBF")));
    }
    EXPECT_FALSE(QFile::exists(dir.file("P.ZIP")));
}

TEST(ZipArchive, EntriesWithPathsAreNeverExtracted) {
    // The target lies three folders deep, so that every escape tried here would land inside
    // the temporary folder, where the check below finds it.
    TempFolder base;
    ASSERT_TRUE(QDir(base.path()).mkpath("one/two/target/sub"));
    const QString target = base.file("one/two/target");
    // An absolute path, but one inside the temporary folder, so that even a successful escape is
    // found by the check and does no harm elsewhere.
    const QByteArray absolute = QDir(base.path()).absoluteFilePath("ABS").toUtf8();
    const std::vector<QByteArray> hostile = {
        "../x",      "../../x", "../../../x", absolute, "/" + absolute,
        "C:\\x",     "C:x",     "dir/x",      "sub/x",  "..\\x",
        "a/../../x", "..",      ".",          "dir/",   "sub\\..\\..\\x",
    };
    std::vector<RawEntry> entries;
    for (const QByteArray& n : hostile) entries.push_back({n, "hostile " + n});
    // The good entry comes last, which shows that the refusals before it leave the reader usable.
    entries.push_back({"EXPTSURV.DBF", "good"});
    const QString zipPath = base.file("SURVEY.ZIP");
    ASSERT_TRUE(writeAll(zipPath, buildZip(entries)));

    ZipReader r;
    ASSERT_TRUE(r.open(zipPath)) << r.error().toStdString();
    ASSERT_EQ(r.count(), int(entries.size()));
    for (int i = 0; i < r.count(); ++i) {
        const bool good = r.name(i) == "EXPTSURV.DBF";
        EXPECT_EQ(r.extract(i, target), good) << r.name(i).toStdString();
        if (!good) {
            // The hostile entries were added first and in order, so the archive index is also the
            // index into this list.
            EXPECT_EQ(r.name(i).toUtf8(), hostile[size_t(i)]);  // names reported as stored
            EXPECT_TRUE(r.error().contains("is not a bare file name")) << r.error().toStdString();
        }
    }
    r.close();
    // Looks at the whole temporary folder, not just the target, so a file written one, two or
    // three levels up would be listed. Capitals sort before small letters.
    EXPECT_EQ(filesBelow(base.path()), QStringList({"SURVEY.ZIP", "one/two/target/EXPTSURV.DBF"}));
    EXPECT_EQ(readAll(target + "/EXPTSURV.DBF"), "good");
}

TEST(ZipArchive, ArchivesBeyondTheLimitsAreRefused) {
    TempFolder dir;
    struct Case {
        const char* what;
        std::vector<RawEntry> entries;
        ZipLimits limits;
        const char* message;
    };
    // Each case below breaks one limit alone: 1001 bytes against 1000; two entries of 800, each
    // allowed but 1600 together against 1500; four entries against three; and an archive with 200
    // stored bytes against 100.
    ZipLimits small;
    small.maxEntryBytes = 1000;
    small.maxTotalBytes = 1500;
    small.maxEntries = 3;
    ZipLimits tinyArchive;
    tinyArchive.maxArchiveBytes = 100;
    const std::vector<Case> cases = {
        {"entry too large",
         {{"A", QByteArray(1001, 'a'), true}},
         small,
         "an entry would unpack to more than"},
        {"total too large",
         {{"A", QByteArray(800, 'a'), true}, {"B", QByteArray(800, 'b'), true}},
         small,
         "the archive would unpack to more than"},
        {"too many entries", {{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}}, small, "more than 3 entries"},
        {"archive file too large", {{"A", QByteArray(200, 'a')}}, tinyArchive, "the archive is larger than"},
        // Default limits: a small archive whose headers claim nearly 4 GiB unpacked.
        {"claimed 4 GiB",
         {{"BOMB.DBF", QByteArray(1000, '\0'), true, 0xFFFFFFF0}},
         ZipLimits{},
         "an entry would unpack to more than 512 MB"},
    };
    for (const Case& c : cases) {
        const QString path = dir.file("BIG.ZIP");
        ASSERT_TRUE(writeAll(path, buildZip(c.entries)));
        ZipReader r(c.limits);
        // The refusal comes from open(), on the sizes the headers state, before anything is
        // unpacked. The reader must then look closed and empty.
        EXPECT_FALSE(r.open(path)) << c.what;
        EXPECT_TRUE(r.error().contains(QLatin1String(c.message)))
            << c.what << ": " << r.error().toStdString();
        EXPECT_TRUE(r.error().startsWith("BIG.ZIP: ")) << c.what;
        EXPECT_FALSE(r.isOpen());
        EXPECT_EQ(r.count(), 0);
    }
    // Within the limits the same kind of archive opens.
    ASSERT_TRUE(writeAll(dir.file("OK.ZIP"), buildZip({{"A", QByteArray(1000, 'a'), true}})));
    // An entry of exactly 1000 bytes is accepted, so the limit itself is still allowed.
    ZipReader r(small);
    EXPECT_TRUE(r.open(dir.file("OK.ZIP"))) << r.error().toStdString();
}

TEST(ZipArchive, EntryLyingAboutItsSizeLeavesNothingBehind) {
    TempFolder dir, out;
    // Claims 10 bytes and unpacks to a megabyte.
    ASSERT_TRUE(
        writeAll(dir.file("LIE.ZIP"), buildZip({{"EXPTSURV.DBF", QByteArray(1 << 20, 'z'), true, 10}})));
    ZipReader r;
    // open() has only the stated 10 bytes to go by and accepts the archive. The real length of
    // 1,048,576 bytes shows during extraction, which has to stop there.
    ASSERT_TRUE(r.open(dir.file("LIE.ZIP"))) << r.error().toStdString();
    EXPECT_FALSE(r.extract(0, out.path()));
    EXPECT_TRUE(r.error().contains("unpacks to more than its stated 10 bytes")) << r.error().toStdString();
    // A partly written file would show here, under the entry's name or a temporary one.
    EXPECT_EQ(filesBelow(out.path()), QStringList());
}

TEST(ZipArchive, DamagedArchivesGiveClearErrors) {
    TempFolder dir, out;
    const QByteArray good =
        buildZip({{"EXPTSURV.DBF", pattern(3000, 7), true}, {"EXPTSURV.FPT", pattern(500, 8)}});
    const QString path = dir.file("SURVEY.ZIP");

    // One reader serves the whole test, so each failed open() must leave it fit for the next.
    ZipReader r;
    EXPECT_FALSE(r.open(dir.file("NONE.ZIP")));
    EXPECT_EQ(r.error(), "NONE.ZIP: the archive is missing.");

    // Not an archive, an empty file, and archives cut short.
    for (const QByteArray& bytes :
         {pattern(4000, 3), QByteArray(), good.left(good.size() - 10), good.left(good.size() / 2)}) {
        // Taking off 10 bytes breaks the 22-byte end record; taking off half loses the whole
        // directory.
        ASSERT_TRUE(writeAll(path, bytes));
        EXPECT_FALSE(r.open(path));
        EXPECT_TRUE(r.error().startsWith("SURVEY.ZIP: not a readable zip archive"))
            << r.error().toStdString();
    }

    // Damaged data inside an entry: the archive opens, the entry does not extract, and the file
    // of that name keeps its old content.
    QByteArray hurt = good;
    // The local header has 30 bytes and the name 12, so this is byte 100 of the packed data. XOR
    // with a nonzero value is sure to change the byte.
    const int dataAt = 30 + 12 + 100;  // inside the first entry's deflated data
    hurt[dataAt] = char(hurt[dataAt] ^ 0x55);
    ASSERT_TRUE(writeAll(path, hurt));
    ASSERT_TRUE(writeAll(out.file("EXPTSURV.DBF"), "old"));
    ASSERT_TRUE(r.open(path)) << r.error().toStdString();
    EXPECT_FALSE(r.extract(0, out.path()));
    EXPECT_TRUE(r.error().contains("EXPTSURV.DBF")) << r.error().toStdString();
    EXPECT_EQ(readAll(out.file("EXPTSURV.DBF")), "old");
    // The second entry was not touched and must still extract after the failure of the first.
    EXPECT_TRUE(r.extract(1, out.path())) << r.error().toStdString();
    // Also shows that the failed extraction left no temporary file beside the two.
    EXPECT_EQ(filesBelow(out.path()), QStringList({"EXPTSURV.DBF", "EXPTSURV.FPT"}));

    // A stored entry with a wrong checksum.
    QByteArray stored = buildZip({{"EXPTSURV.FPT", pattern(500, 8)}});
    // One bit flipped in the middle of stored data. The length stays right and there is no packed
    // stream to break, so the checksum alone can show the damage.
    stored[30 + 12 + 250] = char(stored[30 + 12 + 250] ^ 1);
    ASSERT_TRUE(writeAll(path, stored));
    ASSERT_TRUE(r.open(path));
    // The earlier extraction left a good file of this name. It has to go, or the last check could
    // not tell it from a newly written one.
    QFile::remove(out.file("EXPTSURV.FPT"));
    EXPECT_FALSE(r.extract(0, out.path()));
    EXPECT_FALSE(QFile::exists(out.file("EXPTSURV.FPT")));
}
