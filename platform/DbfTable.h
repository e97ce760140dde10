#pragma once
// Package tables: a stand-alone table file (.DBF) with its memo file (.FPT) in the widely read
// xBase layout (FoxPro 2 style), so that ordinary DBF readers open them.
//
// Files written here:
//  - DBF: version byte 0xF5 (with memo file) or 0x03 (without), the last-update date, record
//    count, header length, record length, code-page mark 0x03 (Windows-1252), one 32-byte
//    descriptor per field, the 0x0D end mark, then per record a deletion mark (' ' live) and the
//    fields at their fixed widths, and the 0x1A end-of-file mark. Character fields 'C' (blank
//    padded), dates 'D' (YYYYMMDD, eight blanks when empty), logicals 'L' ('T'/'F'), memos 'M'
//    and pictures 'P' (a 10-character block number, blanks when empty).
//  - FPT: a 512-byte header (next free block, block size 64, both big-endian), then one run of
//    blocks per non-empty memo: type (1 text, 0 picture), length, the bytes, padded to the block.
//
// Text is Windows-1252 throughout: a character that code page cannot hold is written as '?', so
// every character takes exactly one byte and a character field keeps its byte width. A text
// longer than its field is cut at the field's width.
//
// The reader trusts nothing in the files: every count, length and pointer is checked against the
// real file sizes, and a file that does not fit gives a readable error instead of a crash, a hang
// or a huge allocation. It also reads tables of other xBase writers, as far as they hold the five
// field kinds: any version byte, a longer header after the field list, padding after the fields
// of a record, no end-of-file mark, memo pointers as 10 digits or 4 binary bytes, dates of blanks
// or zeros as the empty date, logicals T/t/Y/y as true and F/f/N/n/blank/? as false. Code-page
// marks 0x00, 0x03 and 0x57 to 0x59 read as Windows-1252; in a file of any other code page ASCII
// reads as it is and every other byte as U+FFFD.

#include "platform/Layout.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace tarven {

class StoredRecord;

// Bounds of what the codec writes and reads, both ways:
//  - a DBF or FPT file is at most kDbfMaxFileBytes, the xBase format's own bound (its readers
//    address a file with signed 32-bit offsets); a package table of any table this program can
//    hold fits in it (a million inspections take 60 MB);
//  - a memo or picture is at most kDbfMaxMemoBytes: the longest memo the program writes is a
//    survey's scan text, which two upload files of the largest size (32 MiB) fill.
// DbfReader and DbfWriter go record by record and hold one record and at most one memo at a
// time, whatever the size of the table: that is the whole memory a package table costs.
// readDbfTable and writeDbfTable hold every record at once, for small tables; readDbfTable
// refuses a table of more than kDbfMaxCells values (records times fields).
inline constexpr qint64 kDbfMaxFileBytes = (qint64(1) << 31) - 1;
inline constexpr qint64 kDbfMaxMemoBytes = qint64(64) << 20;
inline constexpr qint64 kDbfMaxCells = qint64(1) << 23;
// The FPT block size the writer uses.
inline constexpr int kFptBlockSize = 64;

struct DbfResult {
    bool ok = true;
    QString error;  // readable, names the file; empty when ok
    explicit operator bool() const { return ok; }
    static DbfResult failure(QString text) { return {false, std::move(text)}; }
};

// A table as read from its files.
struct DbfTable {
    // name: the table file's base name as found ("EXPTSURV"); fields in stored order with their
    // stored names and types; width is the stored byte width of each field (character fields:
    // their width; dates 8, logicals 1, memo and picture pointers 10 or 4). No tags.
    TableLayout layout;
    // The live records in stored order, one value per field by position: QString (character,
    // full stored width; memo), QDate (null for the empty date), bool, QByteArray (picture).
    std::vector<Record> records;
    // Records marked deleted in the file; they are skipped.
    int deletedSkipped = 0;
};

// Writes a table record by record: open(), add() for each record, finish(). Until finish()
// succeeds the files of those names are left as they were (a writer dropped before it discards
// what it wrote). After a failure every later call returns it.
class DbfWriter {
public:
    DbfWriter();
    ~DbfWriter();
    DbfWriter(const DbfWriter&) = delete;
    DbfWriter& operator=(const DbfWriter&) = delete;

    // How the finished files are kept: lasting ones are on the disk before they take their
    // names; scratch ones (package members, gone once zipped) are not waited for.
    enum class Keep { Lasting, Scratch };
    DbfResult open(const QString& dbfPath, const TableLayout& layout, Keep keep = Keep::Lasting);
    DbfResult add(const Record& values);
    // A record as the table store holds it (Table::scanStored) of a table of this layout: the
    // same bytes as add() of the values a read of it gives.
    DbfResult add(const StoredRecord& values);
    DbfResult finish();
    qint64 count() const;  // records added

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Reads a table record by record. open() reads and checks the header, the field list and the
// memo file's header; next() gives the live records in stored order, each value checked as it
// is read. Text is cleaned of control characters: NUL and the other control bytes become
// blanks (in memos tab, carriage return and line feed stay).
class DbfReader {
public:
    DbfReader();
    ~DbfReader();
    DbfReader(const DbfReader&) = delete;
    DbfReader& operator=(const DbfReader&) = delete;

    DbfResult open(const QString& dbfPath);
    // The layout as stored (see DbfTable::layout).
    const TableLayout& layout() const;
    // The records the header states, those marked deleted included.
    qint64 recordCount() const;
    // The next live record; false at the end of the table or on a failure (status() says).
    bool next(Record& values);
    // The next live record in the form the table store holds it, to be appended without a value
    // made of every field (Table::append(const StoredRecord&)): text as UTF-8 of the text next()
    // gives, dates as their 8 characters (8 blanks for the empty date), logicals as 1 or 0,
    // pictures as bytes; value() of a field is what next() gives. The same checks as next().
    // Null at the end of the table or on a failure (status() says); valid until the next call.
    const StoredRecord* nextStored();
    const DbfResult& status() const;
    int deletedSkipped() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Writes `layout` and `records` as the table file `dbfPath` and, when the layout has a memo or
// picture field, the memo file beside it (dbfMemoPath). Replaces files of the same names; on
// failure leaves them as they were. Every record must hold one value per field; values are
// converted as QVariant does (toString, toDate, toBool, toByteArray).
// Field names: 1 to 10 ASCII letters, digits or '_' (written in upper case), unique; character
// widths 1 to 254; dates years 1 to 9999.
DbfResult writeDbfTable(const QString& dbfPath, const TableLayout& layout,
                        const std::vector<Record>& records);

// Reads the table file `dbfPath` (found case-insensitively in its folder) with its memo file
// when the table has memo or picture fields. The layout comes from the file's header.
DbfResult readDbfTable(const QString& dbfPath, DbfTable& table);

// The memo file that belongs to a table file: the same name with the extension ".FPT" (".fpt"
// when the table file's extension is in small letters).
QString dbfMemoPath(const QString& dbfPath);

// Windows-1252, the code page of package tables.
QByteArray encodeCp1252(QStringView text);  // one byte per character; '?' for what it lacks
QString decodeCp1252(const QByteArray& bytes);
// Whether every character of `text` is one that Windows-1252 holds (it travels unchanged).
bool fitsCp1252(const QString& text);

}  // namespace tarven
