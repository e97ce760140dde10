#pragma once
// The rules of the add, edit and delete steps that the register and reference-list forms share,
// as plain logic over the store (no widgets): the form hands in the values of its boxes by field
// name and shows what comes back. Refusals are shown here, through the context's prompts, as an
// exclamation box titled "Problem" with the rule's own text.
//
// Every seek-then-write runs in one transaction: the uniqueness seek and the append, the code
// issue and the append, the find-again-by-code and the rewrite, the delete guard's seek and the
// delete. Another workstation's write therefore lands wholly before or wholly after the step.

#include "records/CodeIssuer.h"
#include "shell/FormContext.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace tarven {

// A field that must not be blank: `message` when it is, the focus going to the field.
struct RequiredRule {
    QString field;
    QString message;
};

// A field whose whole stored value (trimmed and padded to its width) must not be held by a live
// record: sought on `tag`, whose key begins with the field. A name that merely begins like a
// stored one is therefore a different name.
struct UniqueRule {
    QString field;
    QString tag;
    QString message;
};

struct AddRules {
    QString table;
    QString codeField = QStringLiteral("CODE");
    QString codeTag;                        // the tag on the code
    std::optional<CodeRule> generatedCode;  // set: the code is issued; none: it is typed
    std::optional<RequiredRule> required;   // tested first
    std::vector<UniqueRule> unique;         // tested in order, inside the append's transaction
    // After a uniqueness refusal the caller's current record moves to the first row in this tag's
    // order (the old forms' "GO TOP"); empty: it stays.
    QString firstRowTagOnRefusal;
};

struct EditRules {
    QString table;
    QString codeField = QStringLiteral("CODE");
    QString codeTag;
    QString blankCodeMessage;  // shown when the code is blank ("": no such test)
    std::optional<RequiredRule> required;
    std::vector<UniqueRule> unique;  // tested only for a field changed since opening
    QStringList fields;              // the fields the edit writes (the code never changes)
};

// The text shown when an edit is saved but its record is no longer there (deleted at another
// workstation). Nothing is written.
QString recordGoneMessage();

struct SaveOutcome {
    enum class Kind { Saved, Refused, RecordGone };
    Kind kind = Kind::Refused;
    QString code;        // the record's code (an add with a generated code: the code worked out)
    qint64 recno = 0;    // Saved: the record written
    QString focusField;  // Refused: the box that takes the focus
    // The record that the list behind should highlight now, when the step moved it (a saved add:
    // the new record; a uniqueness refusal with firstRowTagOnRefusal: that first row).
    std::optional<qint64> current;
    bool saved() const { return kind == Kind::Saved; }
};

// Saves a new record from `values` (field name -> value; character values are trimmed of
// blanks at both ends and padded): the required test, then in one transaction the code (issued
// or typed), the uniqueness tests and the append. Shows the refusal.
SaveOutcome addRecord(FormContext& ctx, const AddRules& rules, const QVariantMap& values);

// Saves the edit of the record with `code`: the blank-code test, the required test, the
// uniqueness tests of the fields that differ from `original`, then in one transaction the
// record is found again by its code (live records only) and its `fields` rewritten. A record
// that is gone writes nothing, shows recordGoneMessage() and gives RecordGone; with a blank code
// (the list was empty: there never was a record) it gives RecordGone without a message.
SaveOutcome editRecord(FormContext& ctx, const EditRules& rules, const QString& code,
                       const QVariantMap& original, const QVariantMap& values);

// What still refers to a record: its `keyField` value sought on `tag` of `table` (leading
// characters, live records only); when found, the delete is refused with `message`.
struct DeleteGuard {
    QString table;
    QString tag;
    QString message;
    QString keyField = QStringLiteral("CODE");
};

enum class DeleteOutcome { Deleted, Refused, NoRecord };

// Deletes (marks deleted) the live record `recno` of `table` unless a guard finds a record that
// refers to it, in which case the guard's message is shown and nothing changes. No question is
// asked. NoRecord when there is no such live record (an empty list): nothing happens.
DeleteOutcome deleteRecord(FormContext& ctx, const QString& table, qint64 recno,
                           const std::vector<DeleteGuard>& guards);

// Character values trimmed of blanks at both ends and padded to their field's width; other
// values as given. Fields not in the layout are left out.
QVariantMap normaliseValues(const TableLayout& layout, const QVariantMap& values);

}  // namespace tarven
