/*
 * Compares stored and received records by the form they take in a package, and finds the slots and
 * key ranges where records lie. The comparisons all rest on encodeCp1252, so a text and its marked
 * copy count as the same.
 */
#include "surveys/PackageRecords.h"

#include "platform/DbfTable.h"

#include <QDate>

namespace tarven::receiving {

ScanOptions keyScan(const Table& table, const QString& tag, const QString& code) {
    ScanOptions o;
    o.tag = tag;
    o.from = table.makeKey(tag, {code});
    o.whilePrefix = true;
    return o;
}

std::optional<qint64> freeSlot(const Table& table, const QString& tag) {
    return table.seekRecno(tag, table.makeKey(tag, {QString()}), Visibility::DeletedOnly);
}

bool cameBackMarked(const QVariant& stored, const QVariant& received) {
    if (stored.typeId() != QMetaType::QString || received.typeId() != QMetaType::QString) return false;
    const QString s = stored.toString();
    const QString r = received.toString();
    // Stored "Łódź" and received "?ód?" encode alike, so this is true; a stored text that fits the
    // code page never counts as marked.
    return s != r && !fitsCp1252(s) && encodeCp1252(s) == encodeCp1252(r);
}

Record keepingStoredText(const Record& stored, const Record& received) {
    Record out = received;
    for (size_t i = 0; i < out.size() && i < stored.size(); ++i)
        if (cameBackMarked(stored[i], out[i])) out[i] = stored[i];
    return out;
}

QByteArray travellingKey(const Record& values) {
    QByteArray key;
    for (const QVariant& v : values) {
        QByteArray part;
        switch (v.typeId()) {
        case QMetaType::QDate: part = v.toDate().toString(Qt::ISODate).toLatin1(); break;
        case QMetaType::Bool: part = v.toBool() ? "T" : "F"; break;
        case QMetaType::QByteArray: part = v.toByteArray(); break;
        default: part = encodeCp1252(v.toString()); break;
        }
        // The length before each part keeps field borders apart: "AB", "C" gives "2:AB1:C", while
        // "A", "BC" gives "1:A2:BC".
        key += QByteArray::number(part.size()) + ':' + part;
    }
    return key;
}

bool holdsUntravelledText(const Record& values) {
    for (const QVariant& v : values)
        if (v.typeId() == QMetaType::QString && !fitsCp1252(v.toString())) return true;
    return false;
}

qint64 bytesOf(const Record& r) {
    qint64 n = 0;
    // Text counts two bytes per UTF-16 unit; numbers and dates count by their text form.
    for (const QVariant& v : r)
        n += v.typeId() == QMetaType::QByteArray ? v.toByteArray().size() : v.toString().size() * 2;
    return n;
}

}  // namespace tarven::receiving
