#pragma once
// A data folder with a real database container holding every permanent table, and a temporary
// folder for the work store, for the register and menu tests.

#include "common/TestSupport.h"
#include "database/Schema.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "shell/OpenForms.h"

#include <QVariantMap>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// Readable texts in the assertions' messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tarven::test {

class DataFolder {
public:
    DataFolder() {
        TableStore s =
            TableStore::open(StoreLocation::dataFolder(data_.path()), TableStore::Create::IfMissing);
        for (const TableLayout& t : permanentTables()) s.createTable(t);
    }
    QString dataPath() const { return data_.path(); }
    QString tempPath() const { return temp_.path(); }
    TableStore open() const { return TableStore::open(StoreLocation::dataFolder(data_.path())); }

private:
    TempFolder data_;
    TempFolder temp_;
};

// A database, the globals on it, scripted prompts and the context the register forms are handed.
struct RegisterFixture {
    RegisterFixture() : store(db.open()), ctx{g, prompts, store, forms} {
        g.dataLocation = db.dataPath();
        g.tempDir = db.tempPath();
        g.hqMode = true;
    }
    Table table(const QString& name) const { return store.table(name); }

    DataFolder db;
    Globals g;
    ScriptedPrompts prompts;
    TableStore store;
    OpenForms forms;
    FormContext ctx;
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

// The live record of `table` whose `field` (trailing blanks removed) is `value`.
inline std::optional<Row> find(const Table& t, const QString& field, const QString& value) {
    std::optional<Row> found;
    t.scan({}, [&](const Row& r) {
        QString v = r.text(field);
        while (v.endsWith(u' ')) v.chop(1);
        if (v == value) found = r;
        return !found;
    });
    return found;
}

inline QString trimmed(const QString& s) {
    QString v = s;
    while (v.endsWith(u' ')) v.chop(1);
    return v;
}

}  // namespace tarven::test
