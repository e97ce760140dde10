#pragma once
// The table store: the program's tables in one SQLite file, behind a narrow interface. No other
// part of the program writes SQL text; they describe tables with TableLayout (platform/Layout.h)
// and read and write records through Table.
//
// Files
//   The database container is `<data folder>/Tarven.DBC`; a store that has it open holds a shared
//   lock on the side file `Tarven.DBL` beside it for as long as it is open, so that exclusive use
//   (ExclusiveUse) can tell "another workstation has the database open". The work-table store is a
//   file of the workstation's own, `<temp folder>/Tarven.WRK`, with the same table interface.
//
// Tables
//   A table holds exactly its layout's fields in their order, plus two columns of the store's own
//   that no field list shows: the record number (append order; kept by pack, so record numbers
//   have gaps after a pack) and the deleted mark. Values are stored as the old store held them:
//   character fields blank-padded to their width (longer values are cut), dates as 8-digit
//   YYYYMMDD text (8 blanks for the empty date), logicals as 0/1, memos as text, pictures as
//   blobs; no value is ever NULL. Reads give back QString (padded), QDate (null when empty), bool,
//   QString and QByteArray.
//
//   A tag is an index on its key: the full-width values of its fields joined, a date as its
//   8-character text. Keys compare by character code (blank < digits < capitals < small letters).
//   The store names the index `<table>$<tag>`, so a tag named like a table never clashes with it;
//   callers use the tag names of the layout. The index holds the key followed by the record
//   number and the deleted mark, so that counts and seeks of live records are answered from the
//   index alone; an index of the key alone (made by earlier versions) reads the same, and
//   reindex or createTag rebuilds it in the new shape.
//
//   Every read hides records marked deleted unless the caller asks for them (Visibility).
//   Every read asks the engine for the key range it can return and no more: a seek or a
//   prefix scan is bounded above by the first key past its prefix inside the query, so a
//   visibility that skips most records (free slots) still reads only the keys of the prefix.
//
// Errors
//   Every failure throws StoreError, carrying a Kind and a readable message: a container that
//   is missing, cannot be opened or is damaged, a database in exclusive use elsewhere, a database
//   still busy after the busy timeout, a missing table, tag or field, a bad name or value. An
//   expected outcome is a return value instead: a seek that finds nothing (std::nullopt), and
//   exclusive use refused because another connection has the database open (ExclusiveUse::ok()).
//
// Transactions
//   Transaction is an RAII guard: commit() makes the writes stick; leaving the scope without it
//   (an early return, an exception) rolls them back. Guards nest: an inner guard is a savepoint
//   of the outer one. The outermost guard takes the write lock at once, so two workstations
//   issuing "highest code + 1" in transactions wait for each other instead of both reading the
//   same highest code. Operations that write several records (pack, zap, reindex, appendFrom)
//   run in a transaction of their own, nested in the caller's when there is one. A guard
//   (Transaction, ExclusiveUse) must not outlive the TableStore object it was made on.
//
// Threads
//   A TableStore and its Table handles belong to the thread that opened it (a Qt SQL rule).
//   Other threads open their own TableStore on the same file.

#include "platform/FileLock.h"
#include "platform/Layout.h"
#include "platform/StoreLocation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tarven {

class StoreError : public std::runtime_error {
public:
    enum class Kind {
        NoContainer,  // the container file does not exist (and was not to be created)
        CannotOpen,   // the file or its side file cannot be opened or created
        Damaged,      // the file is not a database, or its content is corrupt
        InUse,        // another connection holds the database for exclusive use
        Busy,         // another connection kept the database locked past the busy timeout
        NoTable,      // the store holds no table of that name
        NoTag,        // the table has no tag of that name
        NoField,      // the table has no field of that name
        NoRecord,     // no record with that record number
        BadName,      // a table, field or tag name that is not a plain identifier
        BadLayout,    // a layout the store cannot hold, or a table not made by the store
        BadValue,     // a value that does not fit its field, or a record of the wrong length
        Misuse,       // the store is closed, or exclusive use asked for inside a transaction
        Failed,       // any other failure of the database engine (disk full, read-only file...)
    };

    StoreError(Kind kind, const QString& message);
    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }

private:
    Kind kind_;
    QString message_;
};

// Which records a read sees.
enum class Visibility {
    Live,         // records not marked deleted (the default everywhere)
    All,          // live and deleted records
    DeletedOnly,  // records marked deleted only (free slots, recall)
};

// One record as read: its record number, its deleted mark and its values in field order
// (character fields padded, dates as QDate, logicals as bool, memos as QString, pictures as
// QByteArray).
struct Row {
    qint64 recno = 0;
    bool deleted = false;
    Record values;
    std::shared_ptr<const TableLayout> layout;  // the table's layout at the time of the read

    // A field's value by name (case-insensitive); throws StoreError(NoField) for an unknown name.
    const QVariant& value(const QString& field) const;
    QString text(const QString& field) const { return value(field).toString(); }
    QDate date(const QString& field) const { return value(field).toDate(); }
    bool logical(const QString& field) const { return value(field).toBool(); }
    QByteArray bytes(const QString& field) const { return value(field).toByteArray(); }
};

// One record of a scan as the store holds it, for copying records out in bulk without making a
// value of every field (Table::scanStored). Fields by position. Valid only during the visit
// that gets it.
class StoredRecord {
public:
    // How a field is held: Text (UTF-8; character, date and memo fields as the store writes
    // them), Integer (logicals), Bytes (pictures); Value for anything else (a table the store
    // did not fill itself), to be read through value().
    enum class Form { Text, Integer, Bytes, Value };

    virtual ~StoredRecord() = default;
    virtual int fieldCount() const = 0;
    virtual Form form(int field) const = 0;
    // Text: the stored UTF-8 bytes; Bytes: the bytes. Taking text() of a field may end the
    // view of its utf8(); take utf8() first.
    virtual QByteArrayView utf8(int field) const = 0;
    // Text: the text as a read gives it (a Row's QString), without a copy.
    virtual QStringView text(int field) const = 0;
    virtual qint64 integer(int field) const = 0;  // Integer
    // Any form: the value as a Row holds it.
    virtual QVariant value(int field) const = 0;
    // Every field's value().
    Record values() const;
};

// A place in an order, for keyset paging: "after this record". Take it from cursorAt().
struct Cursor {
    QString key;       // the record's key on the tag (unused in record-number order)
    qint64 recno = 0;  // the record's number
};

// What a scan or a page reads.
struct ScanOptions {
    QString tag;  // order by this tag; empty: record-number order
    Visibility visibility = Visibility::Live;
    QString from;              // tag order: start at the first key >= from
    bool whilePrefix = false;  // tag order: only keys that begin with `from`
    bool descending = false;   // the same records, last first
};

class TableStore;

// A handle on one table of a store. Cheap to copy; valid while its store is open (after the
// store closes, or the table is dropped or replaced, using it throws StoreError(Misuse/NoTable)).
class Table {
public:
    QString name() const;
    // The table's fields in their stored order and its tags, as the store holds them (not as
    // some layout says they should be: a table upgraded by addField has the new field last).
    // Widths read back for non-character fields: date 8, logical 1, memo and picture 0.
    TableLayout layout() const;
    int fieldIndex(const QString& field) const;  // -1 when missing
    bool hasField(const QString& field) const { return fieldIndex(field) >= 0; }
    bool hasTag(const QString& tag) const;

    // --- reads ---
    qint64 count(Visibility v = Visibility::Live) const;
    std::optional<Row> get(qint64 recno, Visibility v = Visibility::Live) const;
    // The first record (in tag order) whose key is >= key, when its key begins with `key`.
    // An empty key finds the first record of the tag.
    std::optional<Row> seek(const QString& tag, const QString& key, Visibility v = Visibility::Live) const;
    // The value of one field of the record that seek() would find, reading only that field and
    // the key: for look-ups that want one value of a large record (memos included).
    // Throws StoreError(NoField) for an unknown field.
    std::optional<QVariant> seekValue(const QString& tag, const QString& key, const QString& field,
                                      Visibility v = Visibility::Live) const;
    // The number of the record seek() finds, read without its values.
    std::optional<qint64> seekRecno(const QString& tag, const QString& key,
                                    Visibility v = Visibility::Live) const;
    // First and last record of an order (tag name, or empty for record-number order).
    std::optional<Row> first(const QString& tag = {}, Visibility v = Visibility::Live) const;
    std::optional<Row> last(const QString& tag = {}, Visibility v = Visibility::Live) const;
    // Calls visit for each record of the scan in order until it returns false; returns the
    // number of records visited. visit may use the store, writes included: the scan then goes
    // on from the visited record's place in the order. A write that moves a record ahead of
    // that place (a changed key on the scan's tag) makes the scan meet it again, so collect
    // record numbers first when the keys of the scan's own tag change. Do not change the
    // table's structure from inside a scan of it.
    qint64 scan(const ScanOptions& options, const std::function<bool(const Row&)>& visit) const;
    // The records of scan() in the same order, each in its stored form: for copying a table out
    // at the cost of its bytes. visit must not write to the table (reads of the store, this
    // table's included, are fine).
    qint64 scanStored(const ScanOptions& options,
                      const std::function<bool(const StoredRecord&)>& visit) const;
    // Up to `limit` records of the scan after `after` (from its start when none): keyset paging
    // for grid models over large tables.
    std::vector<Row> page(const ScanOptions& options, const std::optional<Cursor>& after, int limit) const;
    Cursor cursorAt(const QString& tag, const Row& row) const;
    // Records that come before `key` on the tag (the row index of a seek, for a grid).
    qint64 countBefore(const QString& tag, const QString& key, Visibility v = Visibility::Live) const;
    // The number of records a scan would visit, counted on the tag within the scan's key range.
    qint64 count(const ScanOptions& options) const;
    // The same, counting no further than `atMost`: what it costs is bounded by `atMost`, not by
    // the size of the range (a result of `atMost` means "at least that many").
    qint64 count(const ScanOptions& options, qint64 atMost) const;
    // The place of the record at `position` (0 = the first) in the scan's order, found on the tag
    // alone (no record is read): where a grid starts reading far into a range it has not
    // walked. None when the scan has no record there.
    std::optional<Cursor> placeAt(const ScanOptions& options, qint64 position) const;
    // The number of records of a scan that come before the record at `at` (in the scan's order,
    // descending included): the row index of that record, for a grid over the scan.
    qint64 countBefore(const ScanOptions& options, const Cursor& at) const;

    // The key of a record on a tag, and a key (or leading part of one) made from the values of
    // the tag's first fields, each stored as its field holds it (padded to full width).
    QString keyOf(const QString& tag, const Record& values) const;
    QString makeKey(const QString& tag, const std::vector<QVariant>& leadingValues) const;

    // --- writes ---
    // Appends by position: a Record with one value per field, in field order. Returns the new
    // record's number.
    qint64 append(const Record& values);
    // Appends a record in its stored form, fields by position (DbfReader::nextStored, or
    // scanStored of a table of the same fields): the same record as append() of its value()s,
    // where each Text is the UTF-8 of its value's text, bound as it is given where it already
    // has its field's form (a character field's full width, a date's 8 characters).
    qint64 append(const StoredRecord& values);
    // Appends by field name (case-insensitive); fields not named get their empty value.
    // An unknown name throws StoreError(NoField).
    qint64 appendByName(const QVariantMap& values);
    // Appends a record of another layout by field name: fields this table lacks are left out.
    qint64 appendByName(const TableLayout& from, const Record& values);
    // Appends every live record of `source` (this store or another) by field name, in record
    // order, as one step. Returns the number appended.
    qint64 appendFrom(const Table& source);
    // Overwrites every field (by position), or the named fields, of a record. The deleted mark
    // is not touched.
    void replace(qint64 recno, const Record& values);
    void replaceFields(qint64 recno, const QVariantMap& values);
    // Fills a free slot: the record (marked deleted or not) takes `values`, by position, and is
    // no longer marked deleted, in one write.
    void reuse(qint64 recno, const Record& values);
    void reuse(qint64 recno, const StoredRecord& values);
    // One statement over every record a scan of `options` would visit (its tag's key range
    // and visibility; the order does not matter): overwrites the named fields, or marks the
    // records deleted. Return how many records were written.
    qint64 replaceFieldsIn(const ScanOptions& options, const QVariantMap& values);
    qint64 markDeletedIn(const ScanOptions& options);
    // Overwrites the memo field `field` of a record with the text whose UTF-8 bytes are `utf8`,
    // handed to the engine as they are: a long text (an upload's) then costs its bytes once more,
    // not a QString of it and the engine's own copy besides.
    void replaceMemo(qint64 recno, const QString& field, const QByteArray& utf8);
    void markDeleted(qint64 recno);
    void recall(qint64 recno);
    // One statement over every record of the visibility: sets a logical field to `value` where
    // it differs, or inverts it everywhere. Return how many records changed.
    // Throws StoreError(NoField) for an unknown field, BadValue for one that is not logical.
    qint64 setLogical(const QString& field, bool value, Visibility v = Visibility::Live);
    qint64 invertLogical(const QString& field, Visibility v = Visibility::Live);
    qint64 pack();   // removes the records marked deleted for good; returns how many
    void zap();      // removes every record, deleted or not
    void reindex();  // rebuilds every tag from its key

    // --- structure ---
    void addField(const FieldDef& field);  // at the end; existing records get its empty value
    void createTag(const TagDef& tag);     // builds the tag anew, replacing one of that name
    bool dropTag(const QString& tag);      // false when there was none

    struct State;

private:
    friend class TableStore;
    explicit Table(std::shared_ptr<State> s) : s_(std::move(s)) {}
    std::shared_ptr<State> s_;
};

// One object of the container's catalogue (the engine's own list of tables and indexes).
struct CatalogueEntry {
    QString objectType;  // "TABLE" or "INDEX"
    QString objectName;  // a table's name; for an index, its tag name
    QString tableName;   // the table the object belongs to
};

class TableStore {
public:
    enum class Create { No, IfMissing };

    static QString containerFileName();  // "Tarven.DBC"
    static QString sideFileName();       // "Tarven.DBL"
    static QString workFileName();       // "Tarven.WRK"
    static QString containerPath(const QString& dataFolder);
    static bool containerExists(const QString& dataFolder);

    // Opens (or creates) the database at `location` (the container of its data folder) and holds
    // the side-file lock. The one way to open a database: every caller names it by its location.
    // Throws StoreError: NoContainer, CannotOpen, Damaged, InUse (exclusive use elsewhere).
    static TableStore open(const StoreLocation& location, Create create = Create::No,
                           int busyTimeoutMs = 10000);
    // Opens (or creates) the workstation's own work-table store in a temporary folder.
    static TableStore openWorkStore(const QString& tempFolder, int busyTimeoutMs = 10000);

    TableStore(TableStore&&) noexcept;
    TableStore& operator=(TableStore&&) noexcept;
    ~TableStore();

    QString path() const;
    bool isOpen() const;
    void close();

    QStringList tableNames() const;  // in creation order
    bool hasTable(const QString& name) const;
    Table table(const QString& name) const;  // throws StoreError(NoTable)

    enum class IfExists { Fail, Replace };
    // Creates a table with the layout's fields and tags.
    Table createTable(const TableLayout& layout, IfExists ifExists = IfExists::Fail);
    // Creates `name` in this store with the fields of `source` (of any store) in their stored
    // order, followed by `extraFields`, and with `tags` (the source's tags are not copied).
    // Replaces a table of that name.
    Table copyStructure(const Table& source, const QString& name,
                        const std::vector<FieldDef>& extraFields = {}, const std::vector<TagDef>& tags = {});
    bool dropTable(const QString& name);  // false when there was none

    // A table whose content is made only when it is wanted (a work table that mirrors what a
    // screen shows): the next table(name) on this store runs `fill` first, once. A later call
    // replaces the fill and an empty one cancels it; createTable, copyStructure and dropTable
    // of that name cancel it too. Handles taken before are not affected: take the table anew.
    // When the fill throws, it stays pending and the error goes to the caller of table().
    void fillOnUse(const QString& name, std::function<void()> fill);
    // Runs the pending fill of `name` now, when there is one.
    void fillNow(const QString& name);

    // The catalogue: every table and tag of the store, in creation order.
    std::vector<CatalogueEntry> catalogue() const;
    // Packs the catalogue: rewrites the file without free pages. Not inside a transaction.
    void compact();
    // Checks every page of the file (it reads the whole file once): "" when the database is
    // sound, else what is damaged, in the engine's words (the first few findings).
    QString damage();

    int transactionDepth() const;

    struct Impl;

private:
    friend class Transaction;
    friend class ExclusiveUse;
    friend class Table;
    explicit TableStore(std::unique_ptr<Impl> impl);
    static TableStore openFile(const QString& path, const QString& sidePath, Create create,
                               int busyTimeoutMs);
    std::unique_ptr<Impl> d_;
};

// Commit explicitly; a guard left without commit() rolls its writes back. Nested guards are
// savepoints inside the outer transaction. Throws StoreError(Busy) when another connection
// keeps the write lock past the busy timeout.
class Transaction {
public:
    explicit Transaction(TableStore& store);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    friend class Table;
    friend class TableStore;
    explicit Transaction(TableStore::Impl* d);
    TableStore::Impl* d_;
    int level_ = 0;
    bool done_ = false;
};

// Exclusive use of the database: build, pack, upgrade, the refills of a receive. Turns the side
// file's shared lock exclusive in place (FileLock::tryConvert). While another store (this process
// or another) holds exclusive use, it waits for it up to a few seconds; two stores asking at the
// same instant give way to each other by turns (each gives up its shared lock for moments) so
// that one goes first. When another store has the database open and stays (or the wait runs
// out), ok() is false and failure() says why, the store has the database open as before, and
// nothing else happens. Otherwise
// an exclusive transaction runs until commit() or the end of the scope (roll back), and the
// lock is held until the end of the scope; compact() may run after commit(). On the work store
// (no side file) only the exclusive transaction is taken.
// Asking for it inside a transaction throws StoreError(Misuse).
class ExclusiveUse {
public:
    explicit ExclusiveUse(TableStore& store);
    ~ExclusiveUse();
    ExclusiveUse(const ExclusiveUse&) = delete;
    ExclusiveUse& operator=(const ExclusiveUse&) = delete;

    bool ok() const { return ok_; }
    const QString& failure() const { return failure_; }
    // Refused because another store has the database (open, or locked past the busy timeout);
    // false for every other failure (a file that cannot be written, a damaged one...).
    bool inUse() const { return inUse_; }
    void commit();

private:
    void release();
    TableStore::Impl* d_;
    bool ok_ = false;
    bool inTransaction_ = false;
    bool lockTaken_ = false;
    bool inUse_ = false;
    QString failure_;
};

}  // namespace tarven
