#pragma once
// The listing and extraction of packages: what an archive entry must begin as to be extracted,
// and the current folder kept while zip steps run.

#include "shell/Globals.h"

#include <QByteArray>
#include <QDir>
#include <QString>

namespace tarven::receiving {

// Sets the current folder back to the data folder when it goes (after every zip step).
class DataFolderAgain {
public:
    explicit DataFolderAgain(const Globals& g) : g_(g) {}
    ~DataFolderAgain() {
        if (!g_.dataLocation.isEmpty()) QDir::setCurrent(g_.dataLocation);
    }
    DataFolderAgain(const DataFolderAgain&) = delete;
    DataFolderAgain& operator=(const DataFolderAgain&) = delete;

private:
    const Globals& g_;
};

// How much of an entry is read to judge what it is: a table file's fixed header.
constexpr qint64 kTableHeadBytes = 32;

// A size for a message: bytes, kilobytes or megabytes.
QString sizeText(qint64 bytes);

// Why the entry `entry` (upper case, ".DBF" or ".FPT") is not the table file or memo file its
// name says, judged from its first bytes and stated size; "" when it can be one.
QString notATableFile(const QString& entry, const QByteArray& head, qint64 size);

// The records a table file of `size` bytes whose header begins `head` can hold: the count its
// header states, at most as many as its size has room for.
qint64 statedRecords(const QByteArray& head, qint64 size);

}  // namespace tarven::receiving
