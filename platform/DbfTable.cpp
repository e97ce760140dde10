/*
 * Reads and writes package tables: a .dbf file of fixed-length records and, where a layout has
 * memo or picture fields, a memo file beside it. DbfWriter lays down the header in open(), gathers
 * records in a buffer through add(), and fills in the record count and puts the files in place in
 * finish(). DbfReader checks the header against the file's real size in open(), then hands out
 * records one after another as values or in stored form. In both, the first failure is kept and
 * ends further work, so a caller must ask for the result after the last record. Text passes
 * between Unicode and Windows-1252 on the way.
 */
#include "platform/DbfTable.h"

#include "platform/NativePath.h"
#include "platform/TableStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace tarven {

namespace {

// ---------------------------------------------------------------------------------------------
// Windows-1252

// Code points of the bytes 0x80 to 0x9F; 0 where the code page has no character.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Encodes one code point. ASCII and 0xA0 to 0xFF keep their number; the rest is searched in the
// table, where the index gives the byte: U+20AC sits at index 0 and becomes 0x80. A code point
// without a byte becomes '?', and so do the C1 controls 0x80 to 0x9F.
char encodeChar(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == c) return char(0x80 + i);
    return '?';
}

// Code-page marks (header byte 29) that mean Windows-1252; 0 is "not stated".
bool isCp1252Mark(unsigned char mark) {
    // A mark outside this list makes the reader fall back to decodeAsciiOnly().
    return mark == 0x00 || mark == 0x03 || mark == 0x57 || mark == 0x58 || mark == 0x59;
}

// Text of a file in another code page: ASCII as it is, every other byte the replacement mark.
QString decodeAsciiOnly(const char* p, qsizetype n) {
    // Left uninitialized because the loop sets each of the n characters; one byte always gives one
    // character.
    QString s(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        s[i] = b < 0x80 ? QChar(b) : QChar(QChar::ReplacementCharacter);
    }
    return s;
}

// Gives one character a byte, so lengths and field widths carry over. Byte 0x80 becomes U+20AC
// through the table, while 0xE9 keeps its number as U+00E9.
QString decodeCp1252(const char* p, qsizetype n) {
    QString s(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        // The five bytes without a character keep their C1 control code point.
        s[i] =
            (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] != 0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Byte helpers

void putLe16(char* p, quint32 v) {
    // Low byte first, as the .dbf header wants: 0x0161 is stored as 61 01. Bits above the
    // sixteenth are dropped, so callers must keep the value within 65535.
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
void putLe32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
void putBe16(char* p, quint32 v) {
    // High byte first, the order the memo file uses: 0x0040 is stored as 00 40. Mixing up the two
    // families of helpers would yield files with absurd lengths.
    p[0] = char((v >> 8) & 0xFF);
    p[1] = char(v & 0xFF);
}
void putBe32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * (3 - i))) & 0xFF);
}
quint32 le16(const char* p) {
    // Goes through unsigned char because plain char may be signed; a byte such as 0xF0 would
    // otherwise be extended with one bits and spoil the sum.
    return quint32(static_cast<unsigned char>(p[0])) | quint32(static_cast<unsigned char>(p[1])) << 8;
}
quint32 le32(const char* p) {
    quint32 v = 0;
    // Starts from the highest byte, at index 3, and shifts it up as the lower ones join.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}
quint32 be16(const char* p) {
    return quint32(static_cast<unsigned char>(p[0])) << 8 | quint32(static_cast<unsigned char>(p[1]));
}
quint32 be32(const char* p) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

char typeLetter(FieldType t) {
    switch (t) {
    case FieldType::Character: return 'C';
    case FieldType::Date: return 'D';
    case FieldType::Logical: return 'L';
    case FieldType::Memo: return 'M';
    case FieldType::Picture: return 'P';
    }
    return '?';
}

// Bytes a field takes in a record this program writes. Memo and picture fields hold a
// ten-character block number, whatever f.width says. The reader does not use this, as it takes
// widths from the file.
int storedWidth(const FieldDef& f) {
    switch (f.type) {
    case FieldType::Character: return f.width;
    case FieldType::Date: return 8;
    case FieldType::Logical: return 1;
    case FieldType::Memo:
    case FieldType::Picture: return 10;
    }
    return 0;
}

bool isNameChar(char c) {
    // Compares against ASCII ranges directly, so the answer does not depend on the locale and
    // accented letters are refused.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr int kHeaderBytes = 32;
constexpr int kDescriptorBytes = 32;
constexpr int kFptHeaderBytes = 512;
constexpr int kMaxFields = 255;

// Finds `path`, or a file whose name differs from it only in letter case in the same folder.
QString findCaseInsensitive(const QString& path) {
    const QFileInfo fi(path);
    // An exact match wins over one that differs in case. Otherwise the first match in the folder's
    // listing is taken, and an empty string tells the caller there is none.
    if (fi.exists()) return fi.filePath();
    const QDir dir = fi.dir();
    if (!dir.exists()) return {};
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n : names)
        if (n.compare(fi.fileName(), Qt::CaseInsensitive) == 0) return dir.filePath(n);
    return {};
}

// ---------------------------------------------------------------------------------------------
// Writing

class MemoWriter {
public:
    // Only keeps the reference, so it may be built before the file is opened; start() needs it
    // open.
    explicit MemoWriter(QFileDevice& file) : file_(file) {}

    // Reserves the header as zeros. finish() comes back to fill it in, once the next free block is
    // known.
    bool start() {
        QByteArray header(kFptHeaderBytes, '\0');
        return file_.write(header) == header.size();
    }

    // Appends one memo and returns its first block, or 0 for an empty value (nothing written).
    // Sets `error` when the file would outgrow the bound or a write fails.
    quint32 add(const QByteArray& data, quint32 type, QString& error) {
        // Block 0 doubles as "no memo", so an empty text and a missing one look the same in the
        // table. Since failures also return 0, a caller has to look at `error` to tell them apart.
        if (data.isEmpty()) return 0;
        if (data.size() > kDbfMaxMemoBytes) {
            error = QStringLiteral("a memo of %1 bytes is longer than the %2 bytes a memo may have")
                        .arg(data.size())
                        .arg(kDbfMaxMemoBytes);
            return 0;
        }
        // Rounds up to whole blocks, counting the 8 bytes in front of the data. If a block had 64
        // bytes, 100 bytes of data would need (8 + 100 + 63) / 64 = 2 blocks.
        const qint64 blocks = (8 + qint64(data.size()) + kFptBlockSize - 1) / kFptBlockSize;
        const qint64 newSize = qint64(next_) * kFptBlockSize + blocks * kFptBlockSize;
        // Checked before anything is written, so that the file does not pass the bound even for a
        // moment.
        if (newSize > kDbfMaxFileBytes) {
            error = QStringLiteral("the memo file would grow beyond %1 bytes").arg(kDbfMaxFileBytes);
            return 0;
        }
        // Zero-filled to the block boundary, so the unused tail is defined and the next memo
        // starts exactly at next_. The layout is type, length, data, with both numbers high byte
        // first.
        QByteArray block(blocks * kFptBlockSize, '\0');
        putBe32(block.data(), type);
        putBe32(block.data() + 4, quint32(data.size()));
        std::memcpy(block.data() + 8, data.constData(), size_t(data.size()));
        if (file_.write(block) != block.size()) {
            error = file_.errorString();
            return 0;
        }
        // next_ moves on only after the write has succeeded.
        const quint32 first = next_;
        next_ += quint32(blocks);
        return first;
    }

    // Puts the next free block at byte 0 and the block size at byte 6, where memoHeader() looks
    // for it. Call it after the last add(), because it leaves the file position just behind these
    // 8 bytes.
    bool finish() {
        char head[8] = {};
        putBe32(head, next_);
        putBe16(head + 6, kFptBlockSize);
        if (!file_.seek(0)) return false;
        return file_.write(head, sizeof head) == qint64(sizeof head);
    }

private:
    QFileDevice& file_;
    // The next free block, counted from the start of the file and therefore starting behind the
    // header.
    quint32 next_ = kFptHeaderBytes / kFptBlockSize;
};

// Checks a layout before any file is made and works out the record length. recordLength is set
// only on success.
DbfResult checkLayout(const QString& shown, const TableLayout& layout, int& recordLength) {
    auto fail = [&](const QString& why) { return DbfResult::failure(shown + QStringLiteral(": ") + why); };
    if (layout.fields.empty()) return fail(QStringLiteral("a table needs at least one field."));
    if (layout.fields.size() > size_t(kMaxFields))
        return fail(QStringLiteral("a table may have at most %1 fields.").arg(kMaxFields));
    // One byte for the deletion mark in front of the fields. With a 20-wide character field, a
    // date and a memo the length becomes 1 + 20 + 8 + 10 = 39.
    qint64 length = 1;
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        const FieldDef& f = layout.fields[i];
        const QByteArray name = f.name.toLatin1();
        // At most 10 characters, because the descriptor has 11 bytes for the name and needs one
        // for the closing NUL. Converting to Latin-1 and back catches characters that would be
        // lost, and testing for emptiness first guards name[0].
        bool good = !f.name.isEmpty() && f.name.size() <= 10 && QString::fromLatin1(name) == f.name &&
                    !(name[0] >= '0' && name[0] <= '9');
        for (char c : name) good = good && isNameChar(c);
        if (!good) return fail(QStringLiteral("\"%1\" cannot be a field name.").arg(f.name));
        // Letter case is ignored because open() writes the names in upper case; "Name" and "NAME"
        // would become the same field.
        for (size_t j = 0; j < i; ++j)
            if (layout.fields[j].name.compare(f.name, Qt::CaseInsensitive) == 0)
                return fail(QStringLiteral("the field name %1 occurs twice.").arg(f.name));
        if (f.type == FieldType::Character && (f.width < 1 || f.width > 254))
            return fail(QStringLiteral("character field %1 has width %2; widths run from 1 to 254.")
                            .arg(f.name)
                            .arg(f.width));
        length += storedWidth(f);
    }
    if (length > 0xFFFF) return fail(QStringLiteral("the record is longer than 65535 bytes."));
    recordLength = int(length);
    return {};
}

// Collects the bits of all bytes with OR: a single byte from 0x80 up sets the top bit of the
// result. Empty input counts as ASCII.
bool isAscii(QByteArrayView bytes) {
    unsigned char any = 0;
    for (const char c : bytes) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Writes `text` into a field of `width` bytes (already blank), cut at the width.
void encodeInto(char* p, int width, QStringView text) {
    // n counts bytes written and i the UTF-16 units read; they part only at a surrogate pair,
    // which takes two units and one byte. A text shorter than the width leaves the blanks behind
    // it untouched.
    int n = 0;
    for (qsizetype i = 0; i < text.size() && n < width; ++i, ++n) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            p[n] = char(c.unicode());
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            p[n] = '?';  // one character beyond the basic plane
            ++i;
        } else {
            // A surrogate without its partner also comes here and becomes '?'.
            p[n] = encodeChar(c.unicode());
        }
    }
}

}  // namespace

// Encodes a text of free length, as memos need, with the same replacement rules as encodeInto()
// but no cut. A character outside the code page costs one '?' and never fails.
QByteArray encodeCp1252(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append('?');  // one character beyond the basic plane
            ++i;
            continue;
        }
        out.append(encodeChar(c.unicode()));
    }
    return out;
}

QString decodeCp1252(const QByteArray& bytes) { return decodeCp1252(bytes.constData(), bytes.size()); }

// Tells whether encoding would keep the text. A real '?' is skipped first, because encodeChar()
// uses that same byte to say it found nothing.
bool fitsCp1252(const QString& text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('?')) continue;
        if (c.isSurrogate() || encodeChar(c.unicode()) == '?') return false;
    }
    return true;
}

QString dbfMemoPath(const QString& dbfPath) {
    const QFileInfo fi(dbfPath);
    const QString suffix = fi.suffix();
    // True only for a suffix with letters, all of them small; comparing with toUpper() rules out
    // one such as "001", which equals both of its forms. So "orders.dbf" gives "orders.fpt", while
    // "ORDERS.DBF" and "Orders.Dbf" get "FPT".
    const bool small = !suffix.isEmpty() && suffix == suffix.toLower() && suffix != suffix.toUpper();
    const QString ext = small ? QStringLiteral("fpt") : QStringLiteral("FPT");
    // Only the last suffix is replaced: "a.b.dbf" becomes "a.b.fpt". A name without one keeps its
    // whole file name and gains ".FPT".
    const QString base = suffix.isEmpty() ? fi.fileName() : fi.completeBaseName();
    return fi.dir().filePath(base + QLatin1Char('.') + ext);
}

// ---------------------------------------------------------------------------------------------
// DbfWriter

namespace {

// A table file being written; until commit() the file of its name stays as it was. A lasting
// table goes through QSaveFile, on the disk before it takes the name. A scratch table is written
// as "<name>.part" beside it (made anew, never through a link) and renamed over the name at the
// end, without waiting for the disk; dropped before that, it is removed.
class OutputFile {
public:
    // Exactly one of saved_ and scratch_ is set here and stays set; the other methods choose their
    // path by testing saved_.
    OutputFile(const QString& path, DbfWriter::Keep keep) : path_(path) {
        if (keep == DbfWriter::Keep::Lasting) saved_.emplace(path);
        else scratch_.emplace(path + QStringLiteral(".part"));
    }
    // A QSaveFile that was not committed throws its temporary file away by itself, so only the
    // scratch file has to be removed by hand.
    ~OutputFile() {
        if (scratch_ && !committed_) {
            scratch_->close();
            scratch_->remove();
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open() {
        if (saved_) return saved_->open(QIODevice::WriteOnly);
        // Clears a leftover of an earlier run; NewOnly then refuses to open a file that still
        // exists under that name.
        QFile::remove(scratch_->fileName());
        return scratch_->open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    QFileDevice& file() { return saved_ ? static_cast<QFileDevice&>(*saved_) : *scratch_; }
    // A failed rename is not recorded in the QFile, so its message is kept apart and takes
    // precedence.
    QString errorString() const {
        if (!error_.isEmpty()) return error_;
        return saved_ ? saved_->errorString() : scratch_->errorString();
    }
    // Makes a later commit() of a lasting file fail. A scratch file needs nothing here, since the
    // destructor removes it as long as it was not committed.
    void cancel() {
        if (saved_) saved_->cancelWriting();
    }
    bool commit() {
        if (saved_) return saved_->commit();
        // Flushed separately because close() reports no error; data that cannot be written must
        // stop the rename.
        if (!scratch_->flush()) return false;
        scratch_->close();
        std::error_code ec;
        // Replaces an existing file of that name, which QFile::rename() would refuse to do. The
        // error_code form reports failure without throwing.
        std::filesystem::rename(nativepath::fsPath(scratch_->fileName()), nativepath::fsPath(path_), ec);
        if (ec) {
            error_ = QString::fromStdString(ec.message());
            return false;
        }
        // From here the destructor leaves the file alone.
        committed_ = true;
        return true;
    }

private:
    QString path_;
    std::optional<QSaveFile> saved_;
    std::optional<QFile> scratch_;
    QString error_;
    bool committed_ = false;
};

}  // namespace

// The state of one table from open() to finish(). `rec` is the record being composed, `buffer` the
// finished ones not yet written, and `count` includes those in the buffer.
struct DbfWriter::Impl {
    QString shown;
    QString fptPath;
    TableLayout layout;
    // Includes the deletion mark, as the header states it.
    int recordLength = 0;
    qint64 headerLength = 0;
    quint32 count = 0;
    bool memo = false;
    std::unique_ptr<OutputFile> dbf;
    std::unique_ptr<OutputFile> fpt;
    // Refers to the file inside `fpt`, so it can be used only while `fpt` exists.
    std::unique_ptr<MemoWriter> memos;
    QByteArray rec;
    QByteArray buffer;  // records waiting to be written
    DbfResult failed;   // the first failure; every later call returns it

    // Records the failure and cancels both files, so a broken table does not replace the one
    // already there. The file name without its folder leads the message.
    DbfResult fail(const QString& why) {
        failed = DbfResult::failure(shown + QStringLiteral(": ") + why);
        if (dbf) dbf->cancel();
        if (fpt) fpt->cancel();
        return failed;
    }
    DbfResult flush() {
        // Also called with an empty buffer, in which case nothing is written and it succeeds.
        if (!buffer.isEmpty() && dbf->file().write(buffer) != buffer.size())
            return fail(QStringLiteral("cannot be written (%1).").arg(dbf->errorString()));
        buffer.clear();
        return {};
    }

    // A record: begin() checks that one more fits and blanks the record, put() and putMemo()
    // write its fields, end() adds it to the table.
    DbfResult begin() {
        if (!failed) return failed;
        // Counts the record about to be added and the one end mark that finish() appends, so the
        // finished file still keeps within the bound.
        if (headerLength + (qint64(count) + 1) * recordLength + 1 > kDbfMaxFileBytes)
            return fail(QStringLiteral("the table file would grow beyond %1 bytes.").arg(kDbfMaxFileBytes));
        // Blanks serve as the defaults: the first byte marks the record as not deleted, and a
        // field left unwritten reads as empty text, no date or no memo.
        rec.fill(' ');
        return {};
    }
    DbfResult end() {
        buffer.append(rec);
        ++count;
        // Writing in runs of about 256 KB saves a write call for each record. finish() writes what
        // remains.
        if (buffer.size() >= 256 * 1024) return flush();
        return {};
    }
    // A field of `f`'s type from a value, converted as QVariant does, at `p`.
    DbfResult put(const FieldDef& f, const QVariant& v, char* p) {
        switch (f.type) {
        case FieldType::Character:
            // Reads the string in place, sparing a copy for the usual case; other kinds of value
            // are converted first.
            if (v.typeId() == QMetaType::QString)
                encodeInto(p, f.width, *static_cast<const QString*>(v.constData()));
            else encodeInto(p, f.width, v.toString());
            break;
        case FieldType::Date: {
            const QDate date = v.toDate();
            // A null or invalid date writes nothing, and the eight blanks from begin() stand for
            // it.
            if (date.isValid()) {
                int y = 0, m = 0, dd = 0;
                date.getDate(&y, &m, &dd);
                // The field has four digits for the year, so anything outside 1 to 9999 ends the
                // table with a message.
                if (y < 1 || y > 9999)
                    return fail(QStringLiteral("record %1, field %2: the year %3 cannot be stored.")
                                    .arg(count + 1)
                                    .arg(f.name)
                                    .arg(y));
                // Fills the year from its last digit: 2024 sets p[3] to '4', then '2', '0' and
                // '2'. A short year gets leading zeros, so the year 33 is stored as "0033".
                for (int k = 3; k >= 0; --k, y /= 10) p[k] = char('0' + y % 10);
                p[4] = char('0' + m / 10);
                p[5] = char('0' + m % 10);
                p[6] = char('0' + dd / 10);
                p[7] = char('0' + dd % 10);
            }
            break;
        }
        case FieldType::Logical: *p = v.toBool() ? 'T' : 'F'; break;
        case FieldType::Memo: return putMemo(f, encodeCp1252(v.toString()), p);
        case FieldType::Picture: return putMemo(f, v.toByteArray(), p);
        }
        return {};
    }
    // A memo or picture's bytes into the memo file, its block number at `p`.
    DbfResult putMemo(const FieldDef& f, const QByteArray& data, char* p) {
        QString error;
        const quint32 block = memos->add(data, f.type == FieldType::Picture ? 0 : 1, error);
        // Tested before the block number, because add() returns 0 both for an empty value and for
        // a failure. count + 1 names the record being composed, which is not counted yet.
        if (!error.isEmpty())
            return fail(QStringLiteral("record %1, field %2: %3.").arg(count + 1).arg(f.name, error));
        if (block != 0) {
            // Written as decimal text to the right of the field: block 8 becomes nine blanks and
            // an "8". A 32-bit number has at most ten digits, so it fits. For an empty value the
            // field stays blank.
            const QByteArray text = QByteArray::number(block).rightJustified(10, ' ');
            std::memcpy(p, text.constData(), 10);
        }
        return {};
    }
};

DbfWriter::DbfWriter() = default;
DbfWriter::~DbfWriter() = default;  // a table not finished is discarded

DbfResult DbfWriter::open(const QString& dbfPath, const TableLayout& layout, Keep keep) {
    // Starts from fresh state; a table still being written by this object is discarded.
    d_ = std::make_unique<Impl>();
    Impl& d = *d_;
    d.shown = QFileInfo(dbfPath).fileName();
    d.layout = layout;
    if (DbfResult r = checkLayout(d.shown, layout, d.recordLength); !r) return d.failed = r;
    // The fixed part, one descriptor a field and the end mark: three fields give 32 + 96 + 1 = 129
    // bytes.
    d.headerLength = kHeaderBytes + kDescriptorBytes * qint64(layout.fields.size()) + 1;
    d.memo = layout.hasMemo();
    d.dbf = std::make_unique<OutputFile>(dbfPath, keep);
    if (!d.dbf->open()) return d.fail(QStringLiteral("cannot be created (%1).").arg(d.dbf->errorString()));
    if (d.memo) {
        d.fptPath = dbfMemoPath(dbfPath);
        d.fpt = std::make_unique<OutputFile>(d.fptPath, keep);
        d.memos = std::make_unique<MemoWriter>(d.fpt->file());
        if (!d.fpt->open() || !d.memos->start())
            return d.fail(QStringLiteral("the memo file %1 cannot be created (%2).")
                              .arg(QFileInfo(d.fptPath).fileName(), d.fpt->errorString()));
    }

    // Header and field descriptors; the record count is put in by finish().
    QByteArray header(d.headerLength, '\0');
    char* h = header.data();
    const QDate today = QDate::currentDate();
    // The first byte tells whether the table has a memo file.
    h[0] = char(d.memo ? 0xF5 : 0x03);
    // Years since 1900 in one byte: 2024 is stored as 124. A clock outside 1900 to 2155 is clamped
    // instead of wrapping round.
    h[1] = char(qBound(0, today.year() - 1900, 255));
    h[2] = char(today.month());
    h[3] = char(today.day());
    putLe16(h + 8, quint32(d.headerLength));
    putLe16(h + 10, quint32(d.recordLength));
    h[29] = 0x03;  // Windows-1252
    // Where each field starts in the record, 1 being the byte behind the deletion mark. Fields of
    // 20 and 8 bytes start at 1 and 21, and a third would start at 29.
    quint32 displacement = 1;
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        const FieldDef& f = layout.fields[i];
        char* fd = h + kHeaderBytes + kDescriptorBytes * i;
        const QByteArray name = f.name.toUpper().toLatin1();
        // checkLayout() allows at most 10 characters, so the eleventh byte stays NUL and ends the
        // name.
        std::memcpy(fd, name.constData(), size_t(name.size()));
        fd[11] = typeLetter(f.type);
        putLe32(fd + 12, displacement);
        fd[16] = char(storedWidth(f));
        displacement += quint32(storedWidth(f));
    }
    // The end mark, in the last header byte, at which the reader stops looking for descriptors.
    h[d.headerLength - 1] = 0x0D;
    if (d.dbf->file().write(header) != header.size())
        return d.fail(QStringLiteral("cannot be written (%1).").arg(d.dbf->errorString()));
    d.rec = QByteArray(d.recordLength, ' ');
    return {};
}

DbfResult DbfWriter::add(const Record& values) {
    if (!d_) return DbfResult::failure(QStringLiteral("No table is being written."));
    Impl& d = *d_;
    const auto& fields = d.layout.fields;
    // Comes before the count check, so that a later mistake cannot replace the first failure.
    if (!d.failed) return d.failed;
    // Values are matched to fields by position, so a differing count ends the table instead of
    // shifting the columns.
    if (values.size() != fields.size())
        return d.fail(QStringLiteral("record %1 holds %2 values for %3 fields.")
                          .arg(d.count + 1)
                          .arg(values.size())
                          .arg(fields.size()));
    if (DbfResult r = d.begin(); !r) return r;
    // Skips the deletion mark; p then moves by storedWidth(), the same widths the descriptors
    // state.
    char* p = d.rec.data() + 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (DbfResult r = d.put(fields[i], values[i], p); !r) return r;
        p += storedWidth(fields[i]);
    }
    return d.end();
}

// The same bytes as add() of the values a read gives, taken from the stored text where it is
// plain ASCII (one byte a character in both): no value is made.
DbfResult DbfWriter::add(const StoredRecord& values) {
    // Field i of the record goes into field i of the layout, so both must list the fields in the
    // same order.
    if (!d_) return DbfResult::failure(QStringLiteral("No table is being written."));
    Impl& d = *d_;
    if (DbfResult r = d.begin(); !r) return r;
    const auto& fields = d.layout.fields;
    char* p = d.rec.data() + 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef& f = fields[i];
        const int k = int(i);
        DbfResult r;
        switch (values.form(k)) {
        case StoredRecord::Form::Value: r = d.put(f, values.value(k), p); break;
        // An integer is taken as a logical: zero is 'F', any other number 'T'.
        case StoredRecord::Form::Integer: *p = values.integer(k) != 0 ? 'T' : 'F'; break;
        case StoredRecord::Form::Bytes: {
            const QByteArrayView bytes = values.utf8(k);
            // fromRawData() wraps the record's bytes without copying; they need to last only until
            // putMemo() returns, as it writes them straight away.
            r = d.putMemo(f, QByteArray::fromRawData(bytes.data(), bytes.size()), p);
            break;
        }
        case StoredRecord::Form::Text: {
            const QByteArrayView bytes = values.utf8(k);
            // ASCII bytes are the same in UTF-8 and Windows-1252, so they can be copied as they
            // are. With anything else, byte and character counts differ and the text has to be
            // decoded and encoded.
            const bool ascii = isAscii(bytes);
            switch (f.type) {
            case FieldType::Character:
                if (ascii) std::memcpy(p, bytes.data(), size_t(std::min<qsizetype>(bytes.size(), f.width)));
                else encodeInto(p, f.width, values.text(k));
                break;
            case FieldType::Date:
                if (bytes.size() == 8 && ascii) {
                    const char* t = bytes.data();
                    // Gathers the eight digits in one number and splits it again: 20240315 gives
                    // the year 2024, month 3 and day 15. The loop stops at the first character
                    // that is not a digit, and the field then stays blank.
                    int v = 0;
                    bool digits = true;
                    for (int j = 0; j < 8 && digits; ++j) {
                        digits = t[j] >= '0' && t[j] <= '9';
                        v = v * 10 + (t[j] - '0');
                    }
                    // A date as the store reads it: eight digits of a real day; else empty.
                    if (digits && QDate(v / 10000, v / 100 % 100, v % 100).isValid()) std::memcpy(p, t, 8);
                }
                break;
            case FieldType::Memo:
                r = d.putMemo(f,
                              ascii ? QByteArray::fromRawData(bytes.data(), bytes.size())
                                    : encodeCp1252(values.text(k)),
                              p);
                break;
            // Text held for a logical or picture field is converted by way of its value, as the
            // other add() does.
            default: r = d.put(f, values.value(k), p); break;
            }
            break;
        }
        }
        if (!r) return r;
        p += storedWidth(f);
    }
    return d.end();
}

// Includes records that still wait in the buffer; 0 when nothing was opened.
qint64 DbfWriter::count() const { return d_ ? d_->count : 0; }

// Completes the table in a fixed order: last records and end mark, record count, memo file, table
// file. A writer destroyed without this call leaves the files of that name as they were.
DbfResult DbfWriter::finish() {
    if (!d_) return DbfResult::failure(QStringLiteral("No table is being written."));
    Impl& d = *d_;
    if (!d.failed) return d.failed;
    // The end mark behind the last record, for which begin() kept one byte free.
    d.buffer += char(0x1A);
    if (DbfResult r = d.flush(); !r) return r;
    char count[4];
    putLe32(count, d.count);
    // Byte 4 of the header was left at zero by open(). The seek comes after the flush, since the
    // buffered records must go to the end of the file first.
    if (!d.dbf->file().seek(4) || d.dbf->file().write(count, 4) != 4)
        return d.fail(QStringLiteral("cannot be written (%1).").arg(d.dbf->errorString()));
    // The memo file is put in place first, so a failure there keeps the new table from taking its
    // name. The new records would otherwise point into a memo file that does not match them.
    if (d.memo && (!d.memos->finish() || !d.fpt->commit()))
        return d.fail(QStringLiteral("the memo file %1 cannot be written (%2).")
                          .arg(QFileInfo(d.fptPath).fileName(), d.fpt->errorString()));
    if (!d.dbf->commit()) return d.fail(QStringLiteral("cannot be written (%1).").arg(d.dbf->errorString()));
    d.dbf.reset();
    d.fpt.reset();
    return {};
}

DbfResult writeDbfTable(const QString& dbfPath, const TableLayout& layout,
                        const std::vector<Record>& records) {
    // Returning early destroys the writer, which discards the unfinished files.
    DbfWriter w;
    if (DbfResult r = w.open(dbfPath, layout); !r) return r;
    for (const Record& rec : records)
        if (DbfResult r = w.add(rec); !r) return r;
    return w.finish();
}

// ---------------------------------------------------------------------------------------------
// DbfReader

namespace {

// A field as the file describes it. Its position in a record is 1 + offset, and `width` may be 4
// for a memo, where this program itself writes 10.
struct StoredField {
    FieldDef def;
    int offset = 0;  // within the record, after the deletion mark
    int width = 0;
};

// Text of a package table's field, cleaned: control characters (NUL among them) never enter
// the database as text; in a character field each becomes a blank, in a memo each but tab,
// carriage return and line feed does.
void cleanControls(QString& s, bool memo) {
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        // Lets printable characters pass: the controls below 0x20, 0x7F and the range 0x80 to 0x9F
        // go on to be replaced. Each is exchanged for a blank and not removed, so the length stays
        // the same.
        if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) continue;
        if (memo && (u == '\t' || u == '\r' || u == '\n')) continue;
        c = QLatin1Char(' ');
    }
}

}  // namespace

// Text of a package table as UTF-8, decoded and cleaned as decodeCp1252 (or decodeAsciiOnly)
// and cleanControls make it, into `out` (its first `length` bytes).
void cleanUtf8(const char* p, qsizetype n, bool cp1252, bool memo, std::vector<char>& out,
               qsizetype& length) {
    // One byte grows to at most three in UTF-8, as 0x80 does by way of U+20AC. The extra byte
    // keeps the buffer from being empty when n is 0. It only grows and is reused from record to
    // record, so `length` and not its size tells how much is text.
    if (out.size() < size_t(n) * 3 + 1) out.resize(size_t(n) * 3 + 1);
    char* o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        // Printable ASCII, the common case, is copied without a look at the code page. 0x7F is
        // left out here so that it gets cleaned below.
        if (b >= 0x20 && b < 0x7F) {
            *o++ = char(b);
            continue;
        }
        char16_t c = b;
        if (b >= 0x80)
            c = !cp1252                             ? char16_t(QChar::ReplacementCharacter)
                : b < 0xA0 && kCp1252High[b - 0x80] ? kCp1252High[b - 0x80]
                                                    : b;
        // Applied to the decoded character and not to the byte: 0x80 is a control as a code point,
        // but as a Windows-1252 byte it has become U+20AC and stays.
        if ((c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) &&
            !(memo && (c == '\t' || c == '\r' || c == '\n')))
            c = u' ';
        // Encodes in one, two or three bytes: U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
        // Longer forms are not needed, since one byte of the file never yields more than a 16-bit
        // code point.
        if (c < 0x80) {
            *o++ = char(c);
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    length = qsizetype(o - out.data());
}

// A record of a package table in the table store's stored form (DbfReader::nextStored): text
// as UTF-8, dates as their 8 characters, logicals as 1 or 0, pictures as bytes.
class TableRecord final : public StoredRecord {
public:
    // One field's storage, kept from record to record so that `bytes` need not be allocated anew.
    // Which members count depends on `type`; the others may still hold an earlier record's data.
    struct Field {
        FieldType type = FieldType::Character;
        std::vector<char> bytes;  // text: UTF-8; date: 8 characters
        qsizetype length = 0;
        bool none = false;  // a memo or picture without a memo
        qint64 integer = 0;
        QByteArray picture;
        mutable QString text;  // made when asked for
        mutable bool textMade = false;
    };
    std::vector<Field> fields;

    int fieldCount() const override { return int(fields.size()); }
    // Dates are handed out as text, the form in which DbfWriter::add() can check and copy their
    // eight characters.
    Form form(int f) const override {
        switch (fields[size_t(f)].type) {
        case FieldType::Logical: return Form::Integer;
        case FieldType::Picture: return Form::Bytes;
        default: return Form::Text;
        }
    }
    // The view points into this record's own storage, so it holds only until the next record is
    // read into it.
    QByteArrayView utf8(int f) const override {
        const Field& x = fields[size_t(f)];
        if (x.type == FieldType::Picture) return x.picture;
        return QByteArrayView(x.bytes.data(), x.length);
    }
    QStringView text(int f) const override {
        const Field& x = fields[size_t(f)];
        // Converted at the first request and then kept; DbfReader::Impl::stored() clears the flag
        // when it loads another record.
        if (!x.textMade) {
            x.text = QString::fromUtf8(x.bytes.data(), x.length);
            x.textMade = true;
        }
        return x.text;
    }
    qint64 integer(int f) const override { return fields[size_t(f)].integer; }
    // The value DbfReader::next() gives.
    QVariant value(int f) const override {
        const Field& x = fields[size_t(f)];
        switch (x.type) {
        case FieldType::Character: return text(f).toString();
        // Keeps a missing memo apart from an empty one: the first is a null string.
        case FieldType::Memo: return x.none ? QString() : text(f).toString();
        case FieldType::Date: {
            const char* t = x.bytes.data();
            // Looking at one character is enough, because stored() puts in either eight checked
            // digits or eight blanks.
            if (t[0] == ' ') return QDate();
            int v = 0;
            for (int i = 0; i < 8; ++i) v = v * 10 + (t[i] - '0');
            return QDate(v / 10000, v / 100 % 100, v % 100);
        }
        case FieldType::Logical: return x.integer != 0;
        case FieldType::Picture: return x.none ? QByteArray() : x.picture;
        }
        return {};
    }
};

// The state of one open table. header() and memoHeader() set the sizes that the later bounds
// checks rely on, and nextRecord() moves through the file.
struct DbfReader::Impl {
    QString shown;
    QString shownFpt;
    QFile dbf;
    QFile fpt;
    qint64 fptSize = 0;
    std::vector<StoredField> fields;
    TableLayout layout;
    quint32 recordCount = 0;
    qint64 headerLength = 0;
    qint64 recordLength = 0;
    // Taken from the memo file's own header; other programs may use a different size than the
    // writer here.
    qint64 blockSize = 0;
    // Sum of the memo lengths read so far, over the whole table; memoOf() compares it with the
    // file's size.
    qint64 memoBytes = 0;
    bool cp1252 = true;
    quint32 position = 0;  // records read so far, deleted ones included
    int deleted = 0;
    QByteArray chunk;    // records read ahead
    qint64 chunkAt = 0;  // the first record of the chunk
    quint32 chunkCount = 0;
    // Keeps the first failure while reading; once it is set, nextRecord() hands out nothing more.
    DbfResult status;

    DbfResult fail(const QString& why) {
        return status = DbfResult::failure(shown + QStringLiteral(": ") + why);
    }
    DbfResult failFpt(const QString& why) {
        return status = DbfResult::failure(shownFpt + QStringLiteral(": ") + why);
    }

    // Reads one 32-byte descriptor into `sf`, leaving the offset to header(). The widths are
    // checked here so that the value readers can rely on 8 bytes for a date, 1 for a logical and 4
    // or 10 for a memo.
    DbfResult descriptor(const char* d, StoredField& sf) {
        const int number = int(fields.size()) + 1;
        int n = 0;
        while (n < 11 && d[n] != '\0') ++n;
        bool good = n > 0;
        for (int i = 0; i < n; ++i) good = good && isNameChar(d[i]);
        if (!good) return fail(QStringLiteral("field %1 has an unreadable name.").arg(number));
        sf.def.name = QString::fromLatin1(d, n);
        const char type = d[11];
        // Read as unsigned, since a width above 127 would come out negative from a signed char.
        const int width = static_cast<unsigned char>(d[16]);
        auto badWidth = [&] {
            return fail(QStringLiteral("field %1 of type '%2' has the width %3.")
                            .arg(sf.def.name, QChar::fromLatin1(type))
                            .arg(width));
        };
        switch (type) {
        case 'C':
            sf.def.type = FieldType::Character;
            if (width < 1) return badWidth();
            break;
        case 'D':
            sf.def.type = FieldType::Date;
            if (width != 8) return badWidth();
            break;
        case 'L':
            sf.def.type = FieldType::Logical;
            if (width != 1) return badWidth();
            break;
        case 'M':
        case 'P':
            sf.def.type = type == 'M' ? FieldType::Memo : FieldType::Picture;
            if (width != 10 && width != 4) return badWidth();
            break;
        default: {
            const auto code = static_cast<unsigned char>(type);
            // An unreadable type code is shown in hexadecimal, so that a zero byte appears as 0x00
            // in the message and not as an invisible character.
            const QString shownType = code >= 0x20 && code < 0x7F
                                          ? QStringLiteral("'%1'").arg(QChar(code))
                                          : QStringLiteral("0x%1").arg(code, 2, 16, QLatin1Char('0'));
            return fail(QStringLiteral("field %1 has the type %2, which this program does not read.")
                            .arg(sf.def.name, shownType));
        }
        }
        sf.def.width = width;
        sf.width = width;
        return {};
    }

    // Reads the header and holds each number in it against the real file size before it is used.
    // After success all records lie inside the file, and the record length is at least 2, so
    // nextRecord() can divide by it.
    DbfResult header(const QString& path) {
        const qint64 size = dbf.size();
        if (size > kDbfMaxFileBytes)
            return fail(QStringLiteral("the file is %1 bytes long, more than the %2 bytes a package table "
                                       "may have.")
                            .arg(size)
                            .arg(kDbfMaxFileBytes));
        if (size < kHeaderBytes + 1)
            return fail(QStringLiteral("the file is %1 bytes long, too short for a table header.").arg(size));
        QByteArray head = dbf.read(kHeaderBytes);
        if (head.size() != kHeaderBytes)
            return fail(QStringLiteral("cannot be read (%1).").arg(dbf.errorString()));
        const char* h = head.constData();
        recordCount = le32(h + 4);
        headerLength = le16(h + 8);
        recordLength = le16(h + 10);
        cp1252 = isCp1252Mark(static_cast<unsigned char>(h[29]));
        // Comes before the descriptors are read, so the read below never asks for more than the
        // file has.
        if (headerLength > size)
            return fail(QStringLiteral("the header claims %1 bytes, but the file has only %2.")
                            .arg(headerLength)
                            .arg(size));
        if (headerLength < kHeaderBytes + 1)
            return fail(QStringLiteral("the header length %1 is too small.").arg(headerLength));
        head += dbf.read(headerLength - kHeaderBytes);
        if (head.size() != headerLength)
            return fail(QStringLiteral("cannot be read (%1).").arg(dbf.errorString()));
        // Appending may have moved the array, which would leave the old pointer dangling.
        h = head.constData();

        // Field descriptors up to the end mark, all inside the stated header.
        qint64 pos = kHeaderBytes;
        int offset = 0;
        while (true) {
            // Tested before h[pos] is looked at, which keeps the search for the end mark inside
            // the header.
            if (pos >= headerLength)
                return fail(QStringLiteral("the field list has no end mark within the header."));
            if (h[pos] == 0x0D) break;
            // A descriptor must leave at least one byte for the end mark. With a header of 97
            // bytes, descriptors at 32 and 64 fit, and the mark has to stand at 96.
            if (pos + kDescriptorBytes > headerLength - 1)
                return fail(QStringLiteral("the field list runs past the end of the header."));
            if (fields.size() >= size_t(kMaxFields))
                return fail(QStringLiteral("more than %1 fields.").arg(kMaxFields));
            StoredField sf;
            if (DbfResult r = descriptor(h + pos, sf); !r) return r;
            for (const StoredField& other : fields)
                if (other.def.name.compare(sf.def.name, Qt::CaseInsensitive) == 0)
                    return fail(QStringLiteral("the field name %1 occurs twice.").arg(sf.def.name));
            sf.offset = offset;
            offset += sf.width;
            fields.push_back(sf);
            pos += kDescriptorBytes;
        }
        if (fields.empty()) return fail(QStringLiteral("the table has no fields."));
        // Only a record too short for its fields is refused; in a longer one the bytes behind the
        // last field are ignored.
        if (qint64(offset) + 1 > recordLength)
            return fail(QStringLiteral("the record length %1 is shorter than its fields (%2 bytes).")
                            .arg(recordLength)
                            .arg(offset + 1));
        // Worked out in 64 bits, as a 32-bit count times a 16-bit length can exceed 32 bits. The
        // file may be longer than this, for instance by an end mark.
        const qint64 needed = headerLength + qint64(recordCount) * recordLength;
        if (needed > size)
            return fail(QStringLiteral("the header claims %1 records of %2 bytes, but the file holds "
                                       "only %3 bytes of records.")
                            .arg(recordCount)
                            .arg(recordLength)
                            .arg(size - headerLength));
        layout = TableLayout{};
        layout.name = QFileInfo(path).completeBaseName();
        for (const StoredField& sf : fields) layout.fields.push_back(sf.def);
        return {};
    }

    // Must run before the first memo is read: memoOf() needs both the file size and the block
    // size.
    DbfResult memoHeader() {
        fptSize = fpt.size();
        if (fptSize > kDbfMaxFileBytes)
            return failFpt(QStringLiteral("the file is %1 bytes long, more than the %2 bytes a package table "
                                          "may have.")
                               .arg(fptSize)
                               .arg(kDbfMaxFileBytes));
        if (fptSize < kFptHeaderBytes)
            return failFpt(
                QStringLiteral("the file is %1 bytes long, too short for a memo file header.").arg(fptSize));
        const QByteArray head = fpt.read(8);
        if (head.size() != 8) return failFpt(QStringLiteral("cannot be read (%1).").arg(fpt.errorString()));
        blockSize = be16(head.constData() + 6);
        // With a size of 0, each block number would point at the start of the file.
        if (blockSize == 0) return failFpt(QStringLiteral("the memo block size is 0."));
        return {};
    }

    QString text(const char* p, qsizetype n) const {
        return cp1252 ? decodeCp1252(p, n) : decodeAsciiOnly(p, n);
    }

    // Makes the value of one field, `p` pointing at its first byte. A false result has already
    // been stored in `status`, so next() can simply stop.
    DbfResult value(quint32 r, const StoredField& sf, const char* p, QVariant& out) {
        switch (sf.def.type) {
        case FieldType::Character: {
            // The full width is kept, with the blanks that fill the field at its end.
            QString s = text(p, sf.width);
            cleanControls(s, false);
            out = s;
            return {};
        }
        case FieldType::Date: {
            QDate date;
            if (DbfResult d = dateOf(r, sf, p, date); !d) return d;
            out = date;
            return {};
        }
        case FieldType::Logical: {
            bool on = false;
            if (DbfResult l = logicalOf(r, sf, p, on); !l) return l;
            out = on;
            return {};
        }
        case FieldType::Memo:
        case FieldType::Picture: {
            QByteArray data;
            if (DbfResult m = memoOf(r, sf, p, data); !m) return m;
            if (sf.def.type == FieldType::Picture) {
                out = data;
            } else if (data.isNull()) {
                out = QString();
            } else {
                QString s = text(data.constData(), data.size());
                cleanControls(s, true);
                out = s;
            }
            return {};
        }
        }
        return {};
    }

    DbfResult bad(quint32 r, const StoredField& sf, const QString& why) {
        // r counts from 0, but messages number records from 1.
        return fail(QStringLiteral("record %1, field %2: %3.").arg(r + 1).arg(sf.def.name, why));
    }

    // A date field: the null date for blanks or zeros.
    DbfResult dateOf(quint32 r, const StoredField& sf, const char* p, QDate& out) {
        bool blank = true;
        // Any mix of blanks, zeros and NULs counts as no date, so "00000000" is accepted as empty
        // and not reported as a wrong one.
        for (int i = 0; i < 8; ++i) blank = blank && (p[i] == ' ' || p[i] == '0' || p[i] == '\0');
        if (blank) {
            out = QDate();
            return {};
        }
        int digits[8];
        for (int i = 0; i < 8; ++i) {
            if (p[i] < '0' || p[i] > '9') return bad(r, sf, QStringLiteral("not a date"));
            digits[i] = p[i] - '0';
        }
        const int y = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
        const int m = digits[4] * 10 + digits[5];
        const int dd = digits[6] * 10 + digits[7];
        const QDate date(y, m, dd);
        // The extra test on the year is for a text such as "00000315", which is not blank but
        // names no year.
        if (y < 1 || !date.isValid()) return bad(r, sf, QStringLiteral("not a date"));
        out = date;
        return {};
    }

    DbfResult logicalOf(quint32 r, const StoredField& sf, const char* p, bool& out) {
        switch (*p) {
        case 'T':
        case 't':
        case 'Y':
        case 'y': out = true; return {};
        case 'F':
        case 'f':
        case 'N':
        case 'n':
        // A blank or '?' stands for a value never filled in and reads as false.
        case ' ':
        case '?': out = false; return {};
        default: return bad(r, sf, QStringLiteral("not a logical value"));
        }
    }

    // The bytes of a memo or picture field's memo; a null array for none.
    DbfResult memoOf(quint32 r, const StoredField& sf, const char* p, QByteArray& out) {
        const auto bad = [&](const QString& why) { return this->bad(r, sf, why); };
        out = QByteArray();
        {
            quint64 block = 0;
            // Four-byte fields hold the block number in binary, low byte first; ten-byte fields
            // hold it as text.
            if (sf.width == 4) {
                block = le32(p);
            } else {
                int i = 0;
                while (i < sf.width && (p[i] == ' ' || p[i] == '\0')) ++i;
                // The number may have blanks or NULs on either side, but none within it. Stopping
                // short of the width means some other character is in the way. A field of nothing
                // but blanks gives 0, which is no memo.
                for (; i < sf.width && p[i] >= '0' && p[i] <= '9'; ++i)
                    block = block * 10 + quint64(p[i] - '0');
                while (i < sf.width && (p[i] == ' ' || p[i] == '\0')) ++i;
                if (i != sf.width) return bad(QStringLiteral("the memo block number is not a number"));
            }
            if (block == 0) return {};
            const qint64 start = qint64(block) * blockSize;  // both below 2^34 and 2^16
            if (start < kFptHeaderBytes)
                return bad(QStringLiteral("the memo block %1 lies in the memo file's header").arg(block));
            // The 8 bytes in front of the data must lie inside the file before they are read.
            if (start + 8 > fptSize)
                return bad(
                    QStringLiteral("the memo block %1 lies past the end of %2").arg(block).arg(shownFpt));
            if (!fpt.seek(start)) return bad(QStringLiteral("%1 cannot be read").arg(shownFpt));
            const QByteArray head = fpt.read(8);
            if (head.size() != 8) return bad(QStringLiteral("%1 cannot be read").arg(shownFpt));
            const qint64 length = be32(head.constData() + 4);
            // Compares with what is left behind those 8 bytes, so the claimed length is known to
            // exist before any memory is taken for it.
            if (length > fptSize - start - 8)
                return bad(
                    QStringLiteral("the memo of %1 bytes runs past the end of %2").arg(length).arg(shownFpt));
            if (length > kDbfMaxMemoBytes)
                return bad(QStringLiteral("the memo of %1 bytes is longer than the %2 bytes a memo may have")
                               .arg(length)
                               .arg(kDbfMaxMemoBytes));
            // Every memo has blocks of its own: more memo bytes than the memo file holds means
            // records share blocks, which a sound file never does.
            memoBytes += length;
            if (memoBytes > fptSize)
                return bad(QStringLiteral("the memos claim more bytes than %1 holds").arg(shownFpt));
            QByteArray data = fpt.read(length);
            if (data.size() != length) return bad(QStringLiteral("%1 cannot be read").arg(shownFpt));
            // Null is kept for "no memo", so a memo of length 0 is turned into an array that is
            // empty but not null.
            out = data.isNull() ? QByteArray("", 0) : std::move(data);
            return {};
        }
    }

    // The stored form of a record's fields (nextStored).
    DbfResult stored(quint32 r, const char* rec);
    // One record, filled anew by each nextStored() call, so its buffers are reused; the pointer
    // handed out refers to it.
    TableRecord storedRecord;

    // The next record of the table (deleted ones skipped), or null at the end or on a failure;
    // `r` is its number from 0.
    const char* nextRecord(quint32& r);
};

const char* DbfReader::Impl::nextRecord(quint32& r) {
    // After a failure no further record is given out, and status() still tells the first reason.
    if (!status) return nullptr;
    while (position < recordCount) {
        r = position;
        if (qint64(r) >= chunkAt + chunkCount) {
            // Read ahead a run of records, about 256 KB.
            const quint32 run = quint32(qBound<qint64>(1, (256 * 1024) / recordLength, recordCount - r));
            // Reads on from the current position without a seek. That works because open() leaves
            // the file at the first record and memos are read through the other file.
            chunk = dbf.read(qint64(run) * recordLength);
            if (chunk.size() != qint64(run) * recordLength) {
                fail(QStringLiteral("cannot be read (%1).").arg(dbf.errorString()));
                return nullptr;
            }
            chunkAt = r;
            chunkCount = run;
        }
        // Points into the chunk, so it is good only until a later call reads the next run.
        const char* rec = chunk.constData() + (qint64(r) - chunkAt) * recordLength;
        // Advanced before the mark is looked at, so that a deleted record is passed over and not
        // met again.
        ++position;
        if (rec[0] == '*') {
            ++deleted;
            continue;
        }
        // Anything but a blank or '*' suggests that the records do not lie where the header says,
        // so reading stops instead of passing on shifted data.
        if (rec[0] != ' ') {
            fail(QStringLiteral("record %1 has an unknown deletion mark.").arg(r + 1));
            return nullptr;
        }
        return rec;
    }
    return nullptr;
}

// Brings a record into stored form with the same checks as value(), but without making a QVariant
// for each field.
DbfResult DbfReader::Impl::stored(quint32 r, const char* rec) {
    storedRecord.fields.resize(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const StoredField& sf = fields[i];
        const char* p = rec + 1 + sf.offset;
        TableRecord::Field& out = storedRecord.fields[i];
        out.type = sf.def.type;
        // Both flags must be reset, or the text and the missing-memo state of the previous record
        // would show through.
        out.textMade = false;
        out.none = false;
        switch (sf.def.type) {
        case FieldType::Character: cleanUtf8(p, sf.width, cp1252, false, out.bytes, out.length); break;
        case FieldType::Date: {
            QDate date;
            if (DbfResult d = dateOf(r, sf, p, date); !d) return d;
            out.bytes.resize(8);
            // dateOf() has checked the eight characters, so they are copied as they stand. An
            // empty date may be zeros or NULs in the file and is brought to blanks, which
            // TableRecord::value() tests for.
            if (date.isValid()) std::memcpy(out.bytes.data(), p, 8);
            else std::memset(out.bytes.data(), ' ', 8);
            out.length = 8;
            break;
        }
        case FieldType::Logical: {
            bool on = false;
            if (DbfResult l = logicalOf(r, sf, p, on); !l) return l;
            out.integer = on;
            break;
        }
        case FieldType::Memo:
        case FieldType::Picture: {
            QByteArray data;
            if (DbfResult m = memoOf(r, sf, p, data); !m) return m;
            // Asked before `data` is moved away below.
            out.none = data.isNull();
            if (sf.def.type == FieldType::Picture) out.picture = std::move(data);
            else cleanUtf8(data.constData(), data.size(), cp1252, true, out.bytes, out.length);
            break;
        }
        }
    }
    return {};
}

DbfReader::DbfReader() = default;
DbfReader::~DbfReader() = default;

// Opens the table, and its memo file if the layout needs one, and leaves the table at its first
// record. Each failure is also kept in `status`, so next() called after a failed open gives no
// record.
DbfResult DbfReader::open(const QString& dbfPath) {
    d_ = std::make_unique<Impl>();
    Impl& d = *d_;
    const QString found = findCaseInsensitive(dbfPath);
    if (found.isEmpty())
        return d.status = DbfResult::failure(
                   QStringLiteral("%1: the table file is missing.").arg(QFileInfo(dbfPath).fileName()));
    // Set first, because fail() puts this name in front of its messages. It is the name found on
    // disk, whose letter case may differ from the one asked for.
    d.shown = QFileInfo(found).fileName();
    d.dbf.setFileName(found);
    if (!d.dbf.open(QIODevice::ReadOnly))
        return d.fail(QStringLiteral("cannot be opened (%1).").arg(d.dbf.errorString()));
    if (DbfResult r = d.header(found); !r) return r;
    // The memo file is looked for only when a field needs it, so a plain table opens without one.
    // Its name is derived from the table file found, and again letter case may differ.
    if (d.layout.hasMemo()) {
        const QString fptPath = findCaseInsensitive(dbfMemoPath(found));
        if (fptPath.isEmpty())
            return d.fail(
                QStringLiteral("the memo file %1 is missing.").arg(QFileInfo(dbfMemoPath(found)).fileName()));
        d.shownFpt = QFileInfo(fptPath).fileName();
        d.fpt.setFileName(fptPath);
        if (!d.fpt.open(QIODevice::ReadOnly))
            return d.failFpt(QStringLiteral("cannot be opened (%1).").arg(d.fpt.errorString()));
        if (DbfResult r = d.memoHeader(); !r) return r;
    }
    if (!d.dbf.seek(d.headerLength))
        return d.fail(QStringLiteral("cannot be read (%1).").arg(d.dbf.errorString()));
    return {};
}

const TableLayout& DbfReader::layout() const {
    static const TableLayout none;
    return d_ ? d_->layout : none;
}

// The header's count, deleted records included, so next() may give fewer.
qint64 DbfReader::recordCount() const { return d_ ? d_->recordCount : 0; }
int DbfReader::deletedSkipped() const { return d_ ? d_->deleted : 0; }
// The way to tell the end of the table from a failure, since next() and nextStored() stop alike
// for both.
const DbfResult& DbfReader::status() const {
    static const DbfResult none = DbfResult::failure(QStringLiteral("No table is open."));
    return d_ ? d_->status : none;
}

bool DbfReader::next(Record& values) {
    if (!d_) return false;
    Impl& d = *d_;
    quint32 r = 0;
    const char* rec = d.nextRecord(r);
    if (!rec) return false;
    values.clear();
    values.reserve(d.fields.size());
    for (const StoredField& sf : d.fields) {
        QVariant v;
        // On a failure `values` is left with the fields converted so far, and must not be used.
        if (!d.value(r, sf, rec + 1 + sf.offset, v)) return false;
        values.push_back(std::move(v));
    }
    return true;
}

// The record belongs to the reader and is overwritten by the next call; a caller that wants to
// keep it has to copy what it needs.
const StoredRecord* DbfReader::nextStored() {
    if (!d_) return nullptr;
    Impl& d = *d_;
    quint32 r = 0;
    const char* rec = d.nextRecord(r);
    if (!rec || !d.stored(r, rec)) return nullptr;
    return &d.storedRecord;
}

DbfResult readDbfTable(const QString& dbfPath, DbfTable& table) {
    // Emptied at the start and filled only at the very end, so a failure leaves an empty table and
    // never a partial one.
    table = DbfTable{};
    DbfReader reader;
    if (DbfResult r = reader.open(dbfPath); !r) return r;
    // Limits the memory before any of it is reserved. Multiplied in 64 bits: 1,000,000 records of
    // 50 fields count as 50,000,000 values.
    if (reader.recordCount() * qint64(reader.layout().fields.size()) > kDbfMaxCells)
        return DbfResult::failure(QStringLiteral("%1: more than %2 values to read.")
                                      .arg(QFileInfo(findCaseInsensitive(dbfPath)).fileName())
                                      .arg(kDbfMaxCells));
    DbfTable result;
    result.layout = reader.layout();
    result.records.reserve(size_t(reader.recordCount()));
    Record rec;
    while (reader.next(rec)) result.records.push_back(std::move(rec));
    // The loop above ends in the same way for the last record and for a failure, so the status
    // decides whether the result counts.
    if (!reader.status()) return reader.status();
    result.deletedSkipped = reader.deletedSkipped();
    table = std::move(result);
    return {};
}

}  // namespace tarven
