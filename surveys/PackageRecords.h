#pragma once
// Records as a receive handles them: how a record travels through a package (its travelling
// form, text the package code page could not carry) and how received records land in a table
// (free slots first).

#include "platform/TableStore.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tarven::receiving {

inline const QString kCode = QStringLiteral("CODE");

// The scan of the records whose key on `tag` begins with `code`.
ScanOptions keyScan(const Table& table, const QString& tag, const QString& code);

// The number of a free slot: the first record marked deleted with a blank key on `tag`.
std::optional<qint64> freeSlot(const Table& table, const QString& tag);

// Puts records into the free slots of a tag (records marked deleted with a blank key), first to
// last on the tag, and appends them when none is left. Filling a slot never frees one, so once
// the tag has none left every further record is appended without looking again.
class SlotFiller {
public:
    SlotFiller(Table& table, QString tag) : table_(table), tag_(std::move(tag)) {}
    void put(const Record& values) { place(values); }
    void put(const StoredRecord& values) { place(values); }

private:
    template <class Values>
    void place(const Values& values) {
        if (!exhausted_) {
            if (const std::optional<qint64> slot = freeSlot(table_, tag_)) {
                table_.reuse(*slot, values);
                return;
            }
            exhausted_ = true;
        }
        table_.append(values);
    }

    Table& table_;
    QString tag_;
    bool exhausted_ = false;
};

// Text that came back through a package: a package table holds Windows-1252 only, so a
// character the code page lacks travels as "?". A received text that is exactly the stored
// text's travelling form is the stored text come back, and never replaces it.
bool cameBackMarked(const QVariant& stored, const QVariant& received);

// The received record with every text that came back marked taken from the stored record.
Record keepingStoredText(const Record& stored, const Record& received);

// A record as it travels: every value in its package form, so that a stored record and the same
// record come back through a package have one key.
QByteArray travellingKey(const Record& values);

// A bag of records by the hash of their travelling form: add() them, seal(), then take() one
// of a kind at a time. Eight bytes and a little more a record, whatever the records hold, and a
// take costs a search however many records share a form.
class HashBag {
public:
    void add(const QByteArray& key) { hashes_.push_back(qHash(key, size_t(0))); }
    void seal() {
        std::sort(hashes_.begin(), hashes_.end());
        taken_.assign(hashes_.size(), 0);
    }
    // Takes one record of that travelling form; false when none is left.
    bool take(const QByteArray& key) {
        const size_t h = qHash(key, size_t(0));
        const auto first = std::lower_bound(hashes_.begin(), hashes_.end(), h);
        if (first == hashes_.end() || *first != h) return false;
        const auto last = std::upper_bound(first, hashes_.end(), h);
        size_t& taken = taken_[size_t(first - hashes_.begin())];  // counted at the run's start
        if (taken >= size_t(last - first)) return false;
        ++taken;
        return true;
    }

private:
    std::vector<size_t> hashes_;
    std::vector<size_t> taken_;
};

// Whether a record holds text the package code page cannot carry.
bool holdsUntravelledText(const Record& values);

// The bytes of text and pictures a record holds.
qint64 bytesOf(const Record& r);

}  // namespace tarven::receiving
