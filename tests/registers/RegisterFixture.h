#pragma once
// A data folder with a real database container holding every permanent table, and a temporary
// folder for the work store, for the register and menu tests.

#include "common/TestSupport.h"
#include "database/Schema.h"
#include "platform/TableStore.h"

#include <QVariantMap>
#include <gtest/gtest.h>

namespace tarven::test {

class DataFolder {
public:
    DataFolder() {
        TableStore s = TableStore::openContainer(data_.path(), TableStore::Create::IfMissing);
        for (const TableLayout& t : permanentTables()) s.createTable(t);
    }
    QString dataPath() const { return data_.path(); }
    QString tempPath() const { return temp_.path(); }
    TableStore open() const { return TableStore::openContainer(data_.path()); }

private:
    TempFolder data_;
    TempFolder temp_;
};

// Appends a record by field name to a table of `store`; returns its record number.
inline qint64 put(TableStore& store, const QString& table, const QVariantMap& values) {
    return store.table(table).appendByName(values);
}

// The live values of `field` in the order of `tag` (record order when empty), trailing blanks
// removed.
inline QStringList column(const Table& t, const QString& field, const QString& tag = {}) {
    QStringList out;
    t.scan({tag}, [&](const Row& r) {
        QString v = r.text(field);
        while (v.endsWith(u' ')) v.chop(1);
        out << v;
        return true;
    });
    return out;
}

}  // namespace tarven::test
