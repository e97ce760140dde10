#include "platform/DbfTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <array>
#include <cstring>

namespace tarven {

namespace {

// ---------------------------------------------------------------------------------------------
// Windows-1252

// Code points of the bytes 0x80 to 0x9F; 0 where the code page has no character.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char encodeChar(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == c) return char(0x80 + i);
    return '?';
}

// Code-page marks (header byte 29) that mean Windows-1252; 0 is "not stated".
bool isCp1252Mark(unsigned char mark) {
    return mark == 0x00 || mark == 0x03 || mark == 0x57 || mark == 0x58 || mark == 0x59;
}

// Text of a file in another code page: ASCII as it is, every other byte the replacement mark.
QString decodeAsciiOnly(const char* p, qsizetype n) {
    QString s(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        s[i] = b < 0x80 ? QChar(b) : QChar(QChar::ReplacementCharacter);
    }
    return s;
}

QString decodeCp1252(const char* p, qsizetype n) {
    QString s(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        // The five bytes without a character keep their C1 control code point.
        s[i] = (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] != 0) ? QChar(kCp1252High[b - 0x80])
                                                                      : QChar(b);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Byte helpers

void putLe16(char* p, quint32 v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
void putLe32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
void putBe16(char* p, quint32 v) {
    p[0] = char((v >> 8) & 0xFF);
    p[1] = char(v & 0xFF);
}
void putBe32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * (3 - i))) & 0xFF);
}
quint32 le16(const char* p) {
    return quint32(static_cast<unsigned char>(p[0])) | quint32(static_cast<unsigned char>(p[1])) << 8;
}
quint32 le32(const char* p) {
    quint32 v = 0;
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
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr int kHeaderBytes = 32;
constexpr int kDescriptorBytes = 32;
constexpr int kFptHeaderBytes = 512;
constexpr int kMaxFields = 255;

// Finds `path`, or a file whose name differs from it only in letter case in the same folder.
QString findCaseInsensitive(const QString& path) {
    const QFileInfo fi(path);
    if (fi.exists()) return fi.filePath();
    const QDir dir = fi.dir();
    if (!dir.exists()) return {};
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n : names)
        if (n.compare(fi.fileName(), Qt::CaseInsensitive) == 0) return dir.filePath(n);
    return {};
}

// Reads a whole file within the codec's bound.
DbfResult readBounded(const QString& path, const QString& shown, QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return DbfResult::failure(QStringLiteral("%1: cannot be opened (%2).").arg(shown, f.errorString()));
    const qint64 size = f.size();
    if (size > kDbfMaxFileBytes)
        return DbfResult::failure(QStringLiteral("%1: the file is %2 bytes long, more than the %3 bytes "
                                                 "a package table may have.")
                                      .arg(shown)
                                      .arg(size)
                                      .arg(kDbfMaxFileBytes));
    bytes = f.read(size);
    if (bytes.size() != size)
        return DbfResult::failure(QStringLiteral("%1: cannot be read (%2).").arg(shown, f.errorString()));
    return {};
}

// ---------------------------------------------------------------------------------------------
// Writing

class MemoWriter {
public:
    explicit MemoWriter(QSaveFile& file) : file_(file) {}

    bool start() {
        QByteArray header(kFptHeaderBytes, '\0');
        return file_.write(header) == header.size();
    }

    // Appends one memo and returns its first block, or 0 for an empty value (nothing written).
    // Sets `error` when the file would outgrow the bound or a write fails.
    quint32 add(const QByteArray& data, quint32 type, QString& error) {
        if (data.isEmpty()) return 0;
        const qint64 blocks = (8 + qint64(data.size()) + kFptBlockSize - 1) / kFptBlockSize;
        const qint64 newSize = qint64(next_) * kFptBlockSize + blocks * kFptBlockSize;
        if (newSize > kDbfMaxFileBytes) {
            error = QStringLiteral("the memo file would grow beyond %1 bytes").arg(kDbfMaxFileBytes);
            return 0;
        }
        QByteArray block(blocks * kFptBlockSize, '\0');
        putBe32(block.data(), type);
        putBe32(block.data() + 4, quint32(data.size()));
        std::memcpy(block.data() + 8, data.constData(), size_t(data.size()));
        if (file_.write(block) != block.size()) {
            error = file_.errorString();
            return 0;
        }
        const quint32 first = next_;
        next_ += quint32(blocks);
        return first;
    }

    bool finish() {
        char head[8] = {};
        putBe32(head, next_);
        putBe16(head + 6, kFptBlockSize);
        if (!file_.seek(0)) return false;
        return file_.write(head, sizeof head) == qint64(sizeof head);
    }

private:
    QSaveFile& file_;
    quint32 next_ = kFptHeaderBytes / kFptBlockSize;
};

DbfResult checkLayout(const QString& shown, const TableLayout& layout, size_t recordCount,
                      int& recordLength) {
    auto fail = [&](const QString& why) { return DbfResult::failure(shown + QStringLiteral(": ") + why); };
    if (layout.fields.empty()) return fail(QStringLiteral("a table needs at least one field."));
    if (layout.fields.size() > size_t(kMaxFields))
        return fail(QStringLiteral("a table may have at most %1 fields.").arg(kMaxFields));
    if (qint64(recordCount) * qint64(layout.fields.size()) > kDbfMaxCells)
        return fail(QStringLiteral("more than %1 values to write.").arg(kDbfMaxCells));
    qint64 length = 1;
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        const FieldDef& f = layout.fields[i];
        const QByteArray name = f.name.toLatin1();
        bool good = !f.name.isEmpty() && f.name.size() <= 10 && QString::fromLatin1(name) == f.name &&
                    !(name[0] >= '0' && name[0] <= '9');
        for (char c : name) good = good && isNameChar(c);
        if (!good) return fail(QStringLiteral("\"%1\" cannot be a field name.").arg(f.name));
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

}  // namespace

QByteArray encodeCp1252(const QString& text) {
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

QString dbfMemoPath(const QString& dbfPath) {
    const QFileInfo fi(dbfPath);
    const QString suffix = fi.suffix();
    const bool small = !suffix.isEmpty() && suffix == suffix.toLower() && suffix != suffix.toUpper();
    const QString ext = small ? QStringLiteral("fpt") : QStringLiteral("FPT");
    const QString base = suffix.isEmpty() ? fi.fileName() : fi.completeBaseName();
    return fi.dir().filePath(base + QLatin1Char('.') + ext);
}

DbfResult writeDbfTable(const QString& dbfPath, const TableLayout& layout,
                        const std::vector<Record>& records) {
    const QString shown = QFileInfo(dbfPath).fileName();
    auto fail = [&](const QString& why) { return DbfResult::failure(shown + QStringLiteral(": ") + why); };

    int recordLength = 0;
    if (DbfResult r = checkLayout(shown, layout, records.size(), recordLength); !r) return r;
    const qint64 headerLength = kHeaderBytes + kDescriptorBytes * qint64(layout.fields.size()) + 1;
    const qint64 dbfSize = headerLength + qint64(records.size()) * recordLength + 1;
    if (dbfSize > kDbfMaxFileBytes)
        return fail(QStringLiteral("the table file would grow beyond %1 bytes.").arg(kDbfMaxFileBytes));

    const bool memo = layout.hasMemo();
    QSaveFile dbf(dbfPath);
    if (!dbf.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot be created (%1).").arg(dbf.errorString()));
    const QString fptPath = dbfMemoPath(dbfPath);
    QSaveFile fpt(fptPath);
    MemoWriter memos(fpt);
    if (memo) {
        if (!fpt.open(QIODevice::WriteOnly) || !memos.start())
            return fail(QStringLiteral("the memo file %1 cannot be created (%2).")
                            .arg(QFileInfo(fptPath).fileName(), fpt.errorString()));
    }

    // Header and field descriptors.
    QByteArray header(headerLength, '\0');
    char* h = header.data();
    const QDate today = QDate::currentDate();
    h[0] = char(memo ? 0xF5 : 0x03);
    h[1] = char(qBound(0, today.year() - 1900, 255));
    h[2] = char(today.month());
    h[3] = char(today.day());
    putLe32(h + 4, quint32(records.size()));
    putLe16(h + 8, quint32(headerLength));
    putLe16(h + 10, quint32(recordLength));
    h[29] = 0x03;  // Windows-1252
    quint32 displacement = 1;
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        const FieldDef& f = layout.fields[i];
        char* d = h + kHeaderBytes + kDescriptorBytes * i;
        const QByteArray name = f.name.toUpper().toLatin1();
        std::memcpy(d, name.constData(), size_t(name.size()));
        d[11] = typeLetter(f.type);
        putLe32(d + 12, displacement);
        d[16] = char(storedWidth(f));
        displacement += quint32(storedWidth(f));
    }
    h[headerLength - 1] = 0x0D;
    if (dbf.write(header) != header.size())
        return fail(QStringLiteral("cannot be written (%1).").arg(dbf.errorString()));

    // Records.
    QByteArray rec(recordLength, ' ');
    for (size_t r = 0; r < records.size(); ++r) {
        const Record& values = records[r];
        if (values.size() != layout.fields.size())
            return fail(QStringLiteral("record %1 holds %2 values for %3 fields.")
                            .arg(r + 1)
                            .arg(values.size())
                            .arg(layout.fields.size()));
        rec.fill(' ');
        char* p = rec.data() + 1;
        for (size_t i = 0; i < layout.fields.size(); ++i) {
            const FieldDef& f = layout.fields[i];
            const QVariant& v = values[i];
            switch (f.type) {
            case FieldType::Character: {
                const QByteArray text = encodeCp1252(v.toString());
                std::memcpy(p, text.constData(), size_t(qMin<qsizetype>(text.size(), f.width)));
                break;
            }
            case FieldType::Date: {
                const QDate d = v.toDate();
                if (d.isValid()) {
                    if (d.year() < 1 || d.year() > 9999)
                        return fail(QStringLiteral("record %1, field %2: the year %3 cannot be stored.")
                                        .arg(r + 1)
                                        .arg(f.name)
                                        .arg(d.year()));
                    const QByteArray text = d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
                    std::memcpy(p, text.constData(), 8);
                }
                break;
            }
            case FieldType::Logical: *p = v.toBool() ? 'T' : 'F'; break;
            case FieldType::Memo:
            case FieldType::Picture: {
                const bool picture = f.type == FieldType::Picture;
                const QByteArray data = picture ? v.toByteArray() : encodeCp1252(v.toString());
                QString error;
                const quint32 block = memos.add(data, picture ? 0 : 1, error);
                if (!error.isEmpty())
                    return fail(QStringLiteral("record %1, field %2: %3.").arg(r + 1).arg(f.name, error));
                if (block != 0) {
                    const QByteArray text = QByteArray::number(block).rightJustified(10, ' ');
                    std::memcpy(p, text.constData(), 10);
                }
                break;
            }
            }
            p += storedWidth(f);
        }
        if (dbf.write(rec) != rec.size())
            return fail(QStringLiteral("cannot be written (%1).").arg(dbf.errorString()));
    }
    if (!dbf.putChar(0x1A)) return fail(QStringLiteral("cannot be written (%1).").arg(dbf.errorString()));

    if (memo) {
        if (!memos.finish() || !fpt.commit())
            return fail(QStringLiteral("the memo file %1 cannot be written (%2).")
                            .arg(QFileInfo(fptPath).fileName(), fpt.errorString()));
    }
    if (!dbf.commit()) return fail(QStringLiteral("cannot be written (%1).").arg(dbf.errorString()));
    return {};
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

struct StoredField {
    FieldDef def;
    int offset = 0;  // within the record, after the deletion mark
    int width = 0;
};

class Reader {
public:
    Reader(QString shown, const QByteArray& dbf) : shown_(std::move(shown)), dbf_(dbf) {}

    DbfResult fail(const QString& why) const { return DbfResult::failure(shown_ + QStringLiteral(": ") + why); }

    DbfResult header(const QString& dbfPath, DbfTable& table) {
        const qint64 size = dbf_.size();
        if (size < kHeaderBytes + 1)
            return fail(QStringLiteral("the file is %1 bytes long, too short for a table header.").arg(size));
        const char* h = dbf_.constData();
        recordCount_ = le32(h + 4);
        headerLength_ = le16(h + 8);
        recordLength_ = le16(h + 10);
        cp1252_ = isCp1252Mark(static_cast<unsigned char>(h[29]));
        if (headerLength_ > size)
            return fail(QStringLiteral("the header claims %1 bytes, but the file has only %2.")
                            .arg(headerLength_)
                            .arg(size));
        if (headerLength_ < kHeaderBytes + 1)
            return fail(QStringLiteral("the header length %1 is too small.").arg(headerLength_));

        // Field descriptors up to the end mark, all inside the stated header.
        qint64 pos = kHeaderBytes;
        int offset = 0;
        while (true) {
            if (pos >= headerLength_)
                return fail(QStringLiteral("the field list has no end mark within the header."));
            if (h[pos] == 0x0D) break;
            if (pos + kDescriptorBytes > headerLength_ - 1)
                return fail(QStringLiteral("the field list runs past the end of the header."));
            if (fields_.size() >= size_t(kMaxFields))
                return fail(QStringLiteral("more than %1 fields.").arg(kMaxFields));
            StoredField sf;
            if (DbfResult r = descriptor(h + pos, sf); !r) return r;
            for (const StoredField& other : fields_)
                if (other.def.name.compare(sf.def.name, Qt::CaseInsensitive) == 0)
                    return fail(QStringLiteral("the field name %1 occurs twice.").arg(sf.def.name));
            sf.offset = offset;
            offset += sf.width;
            fields_.push_back(sf);
            pos += kDescriptorBytes;
        }
        if (fields_.empty()) return fail(QStringLiteral("the table has no fields."));
        if (qint64(offset) + 1 > recordLength_)
            return fail(QStringLiteral("the record length %1 is shorter than its fields (%2 bytes).")
                            .arg(recordLength_)
                            .arg(offset + 1));
        const qint64 needed = headerLength_ + qint64(recordCount_) * recordLength_;
        if (needed > size)
            return fail(QStringLiteral("the header claims %1 records of %2 bytes, but the file holds "
                                       "only %3 bytes of records.")
                            .arg(recordCount_)
                            .arg(recordLength_)
                            .arg(size - headerLength_));
        if (qint64(recordCount_) * qint64(fields_.size()) > kDbfMaxCells)
            return fail(QStringLiteral("more than %1 values to read.").arg(kDbfMaxCells));

        table.layout = TableLayout{};
        table.layout.name = QFileInfo(dbfPath).completeBaseName();
        for (const StoredField& sf : fields_) table.layout.fields.push_back(sf.def);
        return {};
    }

    bool needsMemo() const { return hasMemoField(); }

    void setMemo(QByteArray fpt, QString shownFpt) {
        fpt_ = std::move(fpt);
        shownFpt_ = std::move(shownFpt);
    }

    DbfResult memoHeader() {
        if (fpt_.size() < kFptHeaderBytes)
            return DbfResult::failure(QStringLiteral("%1: the file is %2 bytes long, too short for a memo "
                                                     "file header.")
                                          .arg(shownFpt_)
                                          .arg(fpt_.size()));
        blockSize_ = be16(fpt_.constData() + 6);
        if (blockSize_ == 0)
            return DbfResult::failure(QStringLiteral("%1: the memo block size is 0.").arg(shownFpt_));
        return {};
    }

    DbfResult records(DbfTable& table) {
        table.records.clear();
        table.deletedSkipped = 0;
        table.records.reserve(recordCount_);
        const char* base = dbf_.constData() + headerLength_;
        for (quint32 r = 0; r < recordCount_; ++r) {
            const char* rec = base + qint64(r) * recordLength_;
            if (rec[0] == '*') {
                ++table.deletedSkipped;
                continue;
            }
            if (rec[0] != ' ')
                return fail(QStringLiteral("record %1 has an unknown deletion mark.").arg(r + 1));
            Record values;
            values.reserve(fields_.size());
            for (const StoredField& sf : fields_) {
                QVariant v;
                if (DbfResult res = value(r, sf, rec + 1 + sf.offset, v); !res) return res;
                values.push_back(std::move(v));
            }
            table.records.push_back(std::move(values));
        }
        return {};
    }

private:
    bool hasMemoField() const {
        for (const StoredField& sf : fields_)
            if (sf.def.type == FieldType::Memo || sf.def.type == FieldType::Picture) return true;
        return false;
    }

    DbfResult descriptor(const char* d, StoredField& sf) const {
        const int number = int(fields_.size()) + 1;
        int n = 0;
        while (n < 11 && d[n] != '\0') ++n;
        bool good = n > 0;
        for (int i = 0; i < n; ++i) good = good && isNameChar(d[i]);
        if (!good) return fail(QStringLiteral("field %1 has an unreadable name.").arg(number));
        sf.def.name = QString::fromLatin1(d, n);
        const char type = d[11];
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
            const QString shownType = code >= 0x20 && code < 0x7F ? QStringLiteral("'%1'").arg(QChar(code))
                                                                  : QStringLiteral("0x%1").arg(code, 2, 16, QLatin1Char('0'));
            return fail(QStringLiteral("field %1 has the type %2, which this program does not read.")
                            .arg(sf.def.name, shownType));
        }
        }
        sf.def.width = width;
        sf.width = width;
        return {};
    }

    QString text(const char* p, qsizetype n) const { return cp1252_ ? decodeCp1252(p, n) : decodeAsciiOnly(p, n); }

    DbfResult value(quint32 r, const StoredField& sf, const char* p, QVariant& out) {
        auto bad = [&](const QString& why) {
            return fail(QStringLiteral("record %1, field %2: %3.").arg(r + 1).arg(sf.def.name, why));
        };
        switch (sf.def.type) {
        case FieldType::Character: out = text(p, sf.width); return {};
        case FieldType::Date: {
            bool blank = true;
            for (int i = 0; i < 8; ++i) blank = blank && (p[i] == ' ' || p[i] == '0' || p[i] == '\0');
            if (blank) {
                out = QDate();
                return {};
            }
            int digits[8];
            for (int i = 0; i < 8; ++i) {
                if (p[i] < '0' || p[i] > '9') return bad(QStringLiteral("not a date"));
                digits[i] = p[i] - '0';
            }
            const int y = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
            const int m = digits[4] * 10 + digits[5];
            const int d = digits[6] * 10 + digits[7];
            const QDate date(y, m, d);
            if (y < 1 || !date.isValid()) return bad(QStringLiteral("not a date"));
            out = date;
            return {};
        }
        case FieldType::Logical:
            switch (*p) {
            case 'T': case 't': case 'Y': case 'y': out = true; return {};
            case 'F': case 'f': case 'N': case 'n': case ' ': case '?': out = false; return {};
            default: return bad(QStringLiteral("not a logical value"));
            }
        case FieldType::Memo:
        case FieldType::Picture: {
            quint64 block = 0;
            if (sf.width == 4) {
                block = le32(p);
            } else {
                int i = 0;
                while (i < sf.width && (p[i] == ' ' || p[i] == '\0')) ++i;
                for (; i < sf.width && p[i] >= '0' && p[i] <= '9'; ++i) block = block * 10 + quint64(p[i] - '0');
                while (i < sf.width && (p[i] == ' ' || p[i] == '\0')) ++i;
                if (i != sf.width) return bad(QStringLiteral("the memo block number is not a number"));
            }
            const bool picture = sf.def.type == FieldType::Picture;
            if (block == 0) {
                out = picture ? QVariant(QByteArray()) : QVariant(QString());
                return {};
            }
            const qint64 start = qint64(block) * blockSize_;  // both below 2^34 and 2^16
            if (start < kFptHeaderBytes)
                return bad(QStringLiteral("the memo block %1 lies in the memo file's header").arg(block));
            if (start + 8 > fpt_.size())
                return bad(QStringLiteral("the memo block %1 lies past the end of %2").arg(block).arg(shownFpt_));
            const char* m = fpt_.constData() + start;
            const qint64 length = be32(m + 4);
            if (length > fpt_.size() - start - 8)
                return bad(QStringLiteral("the memo of %1 bytes runs past the end of %2").arg(length).arg(shownFpt_));
            // Every memo has blocks of its own: more memo bytes than the memo file holds means
            // records share blocks, which a sound file never does.
            memoBytes_ += length;
            if (memoBytes_ > fpt_.size())
                return bad(QStringLiteral("the memos claim more bytes than %1 holds").arg(shownFpt_));
            if (picture)
                out = QByteArray(m + 8, length);
            else
                out = text(m + 8, length);
            return {};
        }
        }
        return {};
    }

    QString shown_;
    const QByteArray& dbf_;
    QByteArray fpt_;
    QString shownFpt_;
    std::vector<StoredField> fields_;
    quint32 recordCount_ = 0;
    qint64 headerLength_ = 0;
    qint64 recordLength_ = 0;
    qint64 blockSize_ = 0;
    qint64 memoBytes_ = 0;
    bool cp1252_ = true;
};

}  // namespace

DbfResult readDbfTable(const QString& dbfPath, DbfTable& table) {
    table = DbfTable{};
    const QString found = findCaseInsensitive(dbfPath);
    if (found.isEmpty())
        return DbfResult::failure(QStringLiteral("%1: the table file is missing.").arg(QFileInfo(dbfPath).fileName()));
    const QString shown = QFileInfo(found).fileName();
    QByteArray dbf;
    if (DbfResult r = readBounded(found, shown, dbf); !r) return r;

    Reader reader(shown, dbf);
    DbfTable result;
    if (DbfResult r = reader.header(found, result); !r) return r;
    if (reader.needsMemo()) {
        const QString fptPath = findCaseInsensitive(dbfMemoPath(found));
        if (fptPath.isEmpty())
            return DbfResult::failure(QStringLiteral("%1: the memo file %2 is missing.")
                                          .arg(shown, QFileInfo(dbfMemoPath(found)).fileName()));
        const QString shownFpt = QFileInfo(fptPath).fileName();
        QByteArray fpt;
        if (DbfResult r = readBounded(fptPath, shownFpt, fpt); !r) return r;
        reader.setMemo(std::move(fpt), shownFpt);
        if (DbfResult r = reader.memoHeader(); !r) return r;
    }
    if (DbfResult r = reader.records(result); !r) return r;
    table = std::move(result);
    return {};
}

}  // namespace tarven
