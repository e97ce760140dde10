#pragma once
// The store side of the look-up-or-add code boxes (makers, suppliers, asset types) as plain logic
// (no widgets): whether a code is held, adding one that is not, and the description shown beside
// the box.

#include "platform/TableStore.h"

#include <QString>

namespace tarven {

// Which table a look-up-or-add box reads and writes.
struct CodeTable {
    QString table;    // "TARMKR"
    QString codeTag;  // "TARMKR"
    QString codeField = QStringLiteral("CODE");
    QString descriptionField = QStringLiteral("DESCRIP");
};

// Whether a live row of the table has `code` on its code tag.
bool codeHeld(const TableStore& store, const CodeTable& t, const QString& code);

// Appends a row with only the code set, unless a live row has it by now (another workstation may
// have added it meanwhile): the seek and the append in one transaction. Returns whether it added.
bool addCodeIfMissing(TableStore& store, const CodeTable& t, const QString& code);

// The description of `code`, trimmed ("" when the code is blank or not held).
QString codeDescription(const TableStore& store, const CodeTable& t, const QString& code);

}  // namespace tarven
