#pragma once
// Fixtures shared by the database tests: databases of either structure version in a temporary
// data folder, whole-database snapshots to prove "nothing changed", and the holiday seed file.

#include "common/TestSupport.h"
#include "database/Schema.h"
#include "platform/DbfTable.h"
#include "platform/TableStore.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tarven::test {

// A database as a given structure version holds it: every permanent table (TARSITE as "1.00"
// has it when `oldSituations`), and the version record with `version` unless nullopt.
inline void makeDatabase(const QString& folder, const std::optional<QString>& version, bool oldSituations) {
    TableStore store = TableStore::open(StoreLocation::dataFolder(folder), TableStore::Create::IfMissing);
    Transaction tx(store);
    for (const TableLayout& layout : permanentTables()) {
        if (layout.name == QLatin1String("TARSITE") && oldSituations)
            store.createTable(situationsLayoutV100());
        else store.createTable(layout);
    }
    if (version) store.table("TARPM").append(versionRecord(*version));
    tx.commit();
}

// Every table of the store: its fields and tags, then each record (deleted ones too) with its
// values, in record order.
inline QStringList snapshot(const QString& folder) {
    QStringList out;
    TableStore store = TableStore::open(StoreLocation::dataFolder(folder));
    for (const QString& name : store.tableNames()) {
        Table t = store.table(name);
        const TableLayout l = t.layout();
        QStringList fields, tags;
        for (const FieldDef& f : l.fields)
            fields << QString("%1:%2:%3").arg(f.name).arg(int(f.type)).arg(f.width);
        for (const TagDef& g : l.tags) tags << g.name + "=" + g.fields.join("+");
        out << name + " [" + fields.join(",") + "] {" + tags.join(",") + "}";
        ScanOptions all;
        all.visibility = Visibility::All;
        t.scan(all, [&](const Row& r) {
            QStringList values;
            for (const QVariant& v : r.values) values << v.toString();
            out << QString("  %1%2 %3").arg(r.recno).arg(r.deleted ? "*" : "").arg(values.join("|"));
            return true;
        });
    }
    return out;
}

inline QStringList fieldNames(const Table& t) {
    QStringList out;
    for (const FieldDef& f : t.layout().fields) out << f.name;
    return out;
}

inline QStringList tagNames(const Table& t) {
    QStringList out;
    for (const TagDef& g : t.layout().tags) out << g.name;
    return out;
}

inline QStringList tagKeys(const Table& t) {
    QStringList out;
    for (const TagDef& g : t.layout().tags) out << g.name + "=" + g.fields.join("+");
    out.sort();
    return out;
}

inline QStringList tagKeys(const TableLayout& l) {
    QStringList out;
    for (const TagDef& g : l.tags) out << g.name + "=" + g.fields.join("+");
    out.sort();
    return out;
}

// DEFAULTS/TARHOL.DBF in the program folder: the dates in the order given, with a further field
// of the seed's own that TARHOL does not have.
inline void writeHolidaySeed(const QString& programFolder, const std::vector<QDate>& dates) {
    ASSERT_TRUE(QDir().mkpath(programFolder + "DEFAULTS"));
    TableLayout l;
    l.name = "TARHOL";
    l.fields = {{"NOTE", FieldType::Character, 20}, {"HDATE", FieldType::Date, 8}};
    std::vector<Record> records;
    for (const QDate& d : dates) records.push_back({QString("holiday"), d});
    const DbfResult r = writeDbfTable(programFolder + "DEFAULTS/TARHOL.DBF", l, records);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

inline QString storedVersion(const QString& folder) {
    TableStore store = TableStore::open(StoreLocation::dataFolder(folder));
    const auto row = store.table("TARPM").seek("TARPM", "0-1");
    return row ? row->text("DESCRIP").trimmed() : QString("<missing>");
}

}  // namespace tarven::test
