#pragma once
// A database for the benchmarks that drive the program's own procedures and forms: a data folder
// with every permanent table, the work store of a temporary folder with TMPINSP as the main menu
// prepares it, the globals on both and the context the forms and procedures are handed.

#include "database/Schema.h"
#include "database/WorkTables.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "shell/OpenForms.h"

#include <QTemporaryDir>

#include <optional>

namespace tarven::bench {

struct Database {
    Database() {
        store.emplace(
            TableStore::open(StoreLocation::dataFolder(data.path() + "/"), TableStore::Create::IfMissing));
        for (const TableLayout& l : permanentTables()) store->createTable(l);
        globals.dataLocation = data.path() + "/";
        globals.tempDir = temp.path() + "/";
        globals.hqMode = true;
        worktables::prepareInspections(*store, globals.tempDir);
        work.emplace(TableStore::openWorkStore(globals.tempDir));
        ctx.emplace(FormContext{globals, prompts, *store, forms, &*work});
    }

    QTemporaryDir data, temp;
    Globals globals;
    ScriptedPrompts prompts;
    OpenForms forms;
    std::optional<TableStore> store;
    std::optional<TableStore> work;
    std::optional<FormContext> ctx;
};

}  // namespace tarven::bench
