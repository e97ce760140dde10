/*
 * Answers code questions by seeking on the table's code tag, reading the store afresh on each call
 * and keeping no state between calls.
 */
#include "reference/CodeLookup.h"

#include "shell/FieldText.h"

namespace tarven {

bool codeHeld(const TableStore& store, const CodeTable& t, const QString& code) {
    return store.table(t.table).seek(t.codeTag, code).has_value();
}

bool addCodeIfMissing(TableStore& store, const CodeTable& t, const QString& code) {
    Table table = store.table(t.table);
    // Opened before the seek, so the check and the append belong together; the early return leaves
    // before anything was written.
    Transaction tr(store);
    if (table.seek(t.codeTag, code)) return false;
    table.appendByName(QVariantMap{{t.codeField, code}});
    tr.commit();
    return true;
}

QString codeDescription(const TableStore& store, const CodeTable& t, const QString& code) {
    if (trimBlanks(code).isEmpty()) return {};
    const std::optional<Row> r = store.table(t.table).seek(t.codeTag, code);
    return r ? trimBlanks(r->text(t.descriptionField)) : QString();
}

}  // namespace tarven
