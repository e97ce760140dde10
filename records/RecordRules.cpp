/*
 * Carries out the add, edit and delete steps for the forms, each driven by a rules structure.
 * Values are first brought to their stored form by normaliseValues, then the required test runs,
 * and only then is a transaction opened for the tests that depend on other records and for the
 * write. A refusal inside a transaction is kept in a local variable and shown after the
 * transaction has ended, because a message box waiting for the user would hold up other
 * workstations. Nothing is kept between calls, so each step looks its records up afresh.
 */
#include "records/RecordRules.h"

#include "platform/Prompts.h"
#include "shell/FieldText.h"

namespace tarven {

namespace {

// A field missing from the values gives an invalid QVariant, whose text is empty, so it counts as
// blank too. A number 0 becomes "0" and does not.
bool isBlank(const QVariant& v) { return trimBlanks(v.toString()).isEmpty(); }

// Whether a live record other than `self` holds the field's value on the rule's tag.
bool heldElsewhere(const Table& table, const UniqueRule& u, const QVariantMap& values, qint64 self = 0) {
    const QString key = table.makeKey(u.tag, {values.value(u.field)});
    const std::optional<Row> r = table.seek(u.tag, key);
    return r && r->recno != self;
}

// What a step decided, shown once its transaction has ended (no question while holding a lock).
struct Verdict {
    QString message;
    QString focusField;
};

void show(FormContext& ctx, const Verdict& v) {
    if (!v.message.isEmpty()) ctx.prompts.problem(v.message);
}

// The required test: a blank field is refused with the rule's message, the focus going to it.
bool refusedAsBlank(FormContext& ctx, const std::optional<RequiredRule>& rule, const QVariantMap& values,
                    SaveOutcome& out) {
    // No rule means nothing is refused. Otherwise `out` keeps its initial kind, Refused, so the
    // caller can return it as it is.
    if (!rule || !isBlank(values.value(rule->field))) return false;
    out.focusField = rule->field;
    show(ctx, {rule->message, out.focusField});
    return true;
}

}  // namespace

QString recordGoneMessage() {
    return QStringLiteral(
        "Sorry - this record no longer exists (it may have been deleted at another "
        "workstation), so the changes cannot be saved.");
}

QVariantMap normaliseValues(const TableLayout& layout, const QVariantMap& values) {
    QVariantMap out;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const FieldDef* f = layout.field(it.key());
        // The result is keyed by the layout's own spelling of the name, which is what the later
        // lookups by field use.
        if (!f) continue;
        // The cut must come before the padding, as leftJustified() does not shorten by default.
        // For a width of 6, "  AB " becomes "AB" and four blanks, and "ABCDEFGH" becomes "ABCDEF".
        if (f->type == FieldType::Character)
            out.insert(f->name, trimWhiteSpace(it.value().toString())
                                    .left(f->width)
                                    .leftJustified(f->width, QLatin1Char(' ')));
        else out.insert(f->name, it.value());
    }
    return out;
}

SaveOutcome addRecord(FormContext& ctx, const AddRules& rules, const QVariantMap& values) {
    Table table = ctx.store.table(rules.table);
    const QVariantMap v = normaliseValues(table.layout(), values);
    SaveOutcome out;
    if (refusedAsBlank(ctx, rules.required, v, out)) return out;

    std::optional<Verdict> refused;
    // Called only inside a transaction, by either branch below, so that no other workstation can
    // add the same value between the test and the append. The first rule broken decides the
    // message and the focus.
    auto checkUnique = [&]() -> std::optional<Verdict> {
        for (const UniqueRule& u : rules.unique)
            if (heldElsewhere(table, u, v)) return Verdict{u.message, u.field};
        return std::nullopt;
    };

    if (rules.generatedCode) {
        const IssueResult r =
            issueCode(ctx.store, table, rules.codeTag, rules.codeField, *rules.generatedCode,
                      [&](const QString&) -> std::variant<QVariantMap, Refusal> {
                          // The verdict is also stored in `refused`, because a Refusal carries
                          // only the text and the focus field would be lost.
                          refused = checkUnique();
                          if (refused) return Refusal{refused->message};
                          return v;
                      });
        out.code = r.code;
        // A full code range has no field of its own, so the focus goes to the required field, if
        // there is one. From here on it is treated like a uniqueness refusal, including the move
        // to the first row.
        if (r.outcome == IssueResult::Outcome::CodesExhausted)
            refused = Verdict{QStringLiteral("Sorry - there are no more codes to issue."),
                              rules.required ? rules.required->field : QString()};
        if (r.added()) {
            out.kind = SaveOutcome::Kind::Saved;
            out.recno = r.recno;
        }
    } else {
        // A typed code gets no test of its own here; it is checked for duplicates only if
        // rules.unique lists it.
        out.code = v.value(rules.codeField).toString();
        Transaction t(ctx.store);
        refused = checkUnique();
        if (!refused) {
            out.recno = table.appendByName(v);
            t.commit();
            out.kind = SaveOutcome::Kind::Saved;
        }
    }

    if (out.saved()) {
        out.current = out.recno;
        return out;
    }
    // Both branches have ended their transaction by now, so the message can wait for the user
    // without holding the lock.
    if (refused) {
        out.focusField = refused->focusField;
        if (!rules.firstRowTagOnRefusal.isEmpty()) {
            if (auto first = table.first(rules.firstRowTagOnRefusal)) out.current = first->recno;
        }
        show(ctx, *refused);
    }
    return out;
}

SaveOutcome editRecord(FormContext& ctx, const EditRules& rules, const QString& code,
                       const QVariantMap& original, const QVariantMap& values) {
    Table table = ctx.store.table(rules.table);
    const TableLayout layout = table.layout();
    const QVariantMap v = normaliseValues(layout, values);
    // The original values are normalised as well, so that a box differing only in outer blanks
    // counts as unchanged: "Ann" and "Ann " are both padded to the same text.
    const QVariantMap was = normaliseValues(layout, original);
    SaveOutcome out;
    out.code = code;
    if (!rules.blankCodeMessage.isEmpty() && trimBlanks(code).isEmpty()) {
        show(ctx, {rules.blankCodeMessage, {}});
        return out;
    }
    if (refusedAsBlank(ctx, rules.required, v, out)) return out;

    std::optional<Verdict> refused;
    bool gone = false;
    {
        Transaction t(ctx.store);
        std::optional<Row> self;
        // With a blank code `self` stays empty and nothing is sought. That ends as a missing
        // record further down, unless a uniqueness rule refuses first.
        if (!trimBlanks(code).isEmpty())
            self = table.seek(rules.codeTag, table.makeKey(rules.codeTag, {code}));
        for (const UniqueRule& u : rules.unique) {
            // This lets a record that already shares its value with another be edited in its other
            // fields.
            if (v.value(u.field) == was.value(u.field)) continue;  // an unchanged value is not tested
            if (heldElsewhere(table, u, v, self ? self->recno : 0)) {
                refused = Verdict{u.message, u.field};
                break;
            }
        }
        // A uniqueness refusal wins over a missing record: if both apply, only the refusal is
        // reported.
        if (!refused) {
            if (!self) {
                gone = true;
            } else {
                QVariantMap write;
                for (const QString& f : rules.fields) {
                    const FieldDef* fd = layout.field(f);
                    // Fields that the layout does not know or the form did not supply are left
                    // out, so they are not overwritten with empty values.
                    if (fd && v.contains(fd->name)) write.insert(fd->name, v.value(fd->name));
                }
                table.replaceFields(self->recno, write);
                t.commit();
                out.kind = SaveOutcome::Kind::Saved;
                out.recno = self->recno;
                out.current = self->recno;
            }
        }
    }
    if (refused) {
        out.focusField = refused->focusField;
        show(ctx, *refused);
    } else if (gone) {
        out.kind = SaveOutcome::Kind::RecordGone;
        // A blank code: the list was empty, so there was no record to lose; nothing is said.
        if (!trimBlanks(code).isEmpty()) show(ctx, {recordGoneMessage(), {}});
    }
    return out;
}

DeleteOutcome deleteRecord(FormContext& ctx, const QString& tableName, qint64 recno,
                           const std::vector<DeleteGuard>& guards) {
    Table table = ctx.store.table(tableName);
    QString refusal;
    {
        Transaction t(ctx.store);
        // The record is read again under the lock, as another workstation may have deleted it
        // since the list was shown.
        const std::optional<Row> row = table.get(recno);
        if (!row) return DeleteOutcome::NoRecord;
        for (const DeleteGuard& g : guards) {
            // The guards run in the same transaction as the delete, so no referring record can be
            // added between the seek and markDeleted(). The first guard that finds one ends the
            // search, and its message is the one shown.
            const Table other = ctx.store.table(g.table);
            if (other.seek(g.tag, other.makeKey(g.tag, {row->value(g.keyField)}))) {
                refusal = g.message;
                break;
            }
        }
        if (refusal.isEmpty()) {
            table.markDeleted(recno);
            t.commit();
            return DeleteOutcome::Deleted;
        }
    }
    // Reached only after a guard's refusal, with the transaction's block already left; the other
    // outcomes return from inside it.
    ctx.prompts.problem(refusal);
    return DeleteOutcome::Refused;
}

}  // namespace tarven
