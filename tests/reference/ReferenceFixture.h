/*
 * Every test runs on a new fixture object with its own folder, store and context. SetUp opens the
 * store in the folder, creates the permanent tables and then builds the context around that store,
 * so the helpers work only once it has run. Tests put rows in with add and read them back through
 * live, find or table.
 */
#pragma once
// A data folder with the sixteen permanent tables and the context the reference and register
// rules are handed, without any form.

#include "common/TestSupport.h"
#include "database/Schema.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "shell/OpenForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tarven::test {

// Only blanks at the end go, so a leading blank still shows in a comparison: "  AB  " gives "
// AB".
inline QString trimmed(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && s[e - 1] == QLatin1Char(' ')) --e;
    return s.left(e);
}

class FormsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test uses an empty store.
        ASSERT_TRUE(folder.valid());
        store.emplace(
            TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing));
        for (const TableLayout& l : permanentTables()) store->createTable(l);
        ctx = std::make_unique<FormContext>(FormContext{globals, prompts, *store, openForms});
    }

    Table table(const QString& name) const { return store->table(name); }

    qint64 add(const QString& tableName, const QVariantMap& values) {
        return store->table(tableName).appendByName(values);
    }

    // The live values of `field` in `tag` order, trailing blanks removed.
    QStringList live(const QString& tableName, const QString& tag, const QString& field) const {
        QStringList out;
        ScanOptions o;
        o.tag = tag;
        store->table(tableName).scan(o, [&](const Row& r) {
            out << trimmed(r.text(field));
            return true;
        });
        return out;
    }

    std::optional<Row> find(const QString& tableName, const QString& tag, const QString& key) const {
        const Table t = store->table(tableName);
        return t.seek(tag, t.makeKey(tag, {key}));
    }

    // Members are destroyed in reverse order: the context before the store it was built from, and
    // the store before its folder.
    TempFolder folder;
    Globals globals;
    ScriptedPrompts prompts;
    OpenForms openForms;
    std::optional<TableStore> store;
    std::unique_ptr<FormContext> ctx;
};

}  // namespace tarven::test
