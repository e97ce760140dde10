/*
 * Builds a modal dialog from a list of box definitions and puts add and edit behaviour on top of
 * it. Values pass between rows and boxes as maps keyed by field name, and the save steps hand
 * those maps to addRecord or editRecord. The SaveOutcome that comes back decides whether the
 * dialog closes, where the focus goes and, for an add, which record current() reports. The base
 * constructor must finish first, because the derived constructors fill boxes and insert buttons
 * into layouts it creates.
 */
#include "records/ui/RecordForm.h"

#include "platform/TableStore.h"
#include "records/CodeIssuer.h"
#include "shell/FieldText.h"
#include "shell/OpenForms.h"
#include "shell/ui/SpellCheck.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tarven {

// Stops at the shorter of the layout's fields and the row's values, so a row with 5 fields and 3
// values yields 3 entries. A row without a layout gives an empty map, which setValues() turns into
// empty boxes.
QVariantMap rowValues(const Row& row) {
    QVariantMap m;
    if (!row.layout) return m;
    for (size_t i = 0; i < row.layout->fields.size() && i < row.values.size(); ++i)
        m.insert(row.layout->fields[i].name, row.values[i]);
    return m;
}

RecordForm::RecordForm(FormContext& ctx, const QString& formName, const QString& caption,
                       const TableLayout& layout, const std::vector<BoxDef>& boxes, QWidget* parent)
    : QDialog(parent), ctx_(ctx), layout_(layout) {
    setObjectName(formName);
    setWindowTitle(caption);
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    form_ = new QFormLayout;
    outer->addLayout(form_);
    for (const BoxDef& d : boxes) {
        const FieldDef* f = layout_.field(d.field);
        // An explicit width wins, then the table field's width, then 30. For example, width 0 on a
        // field of width 8 gives 8, and on a name the layout lacks gives 30.
        const int width = d.width > 0 ? d.width : (f ? f->width : 30);
        QWidget* box = nullptr;
        auto* row = new QHBoxLayout;
        if (d.kind == BoxDef::Kind::Memo) {
            auto* memo = new MemoBox(d.field, this);
            box = memo;
            row->addWidget(memo);
            if (!d.spellCaption.isEmpty())
                row->addWidget(spellButton(memo, d.spellCaption, this), 0, Qt::AlignTop);
        } else {
            auto* entry = new EntryBox(d.field, d.entryKind, width, this);
            if (d.kind == BoxDef::Kind::ReadOnly) {
                entry->setReadOnly(true);
                entry->setFocusPolicy(Qt::NoFocus);
            }
            box = entry;
            row->addWidget(entry);
        }
        form_->addRow(labelFor(box, d.label, this), row);
        // Names are stored in upper case because box() and addButtonBeside() convert their
        // argument before comparing. The vector keeps form order, which fields() relies on; the
        // map only finds a field's row.
        boxes_.emplace_back(d.field.toUpper(), box);
        rows_[d.field.toUpper()] = row;
    }

    buttonRow_ = new QHBoxLayout;
    buttonRow_->addStretch(1);
    quit_ = new QuitButton(this);
    buttonRow_->addWidget(quit_);
    outer->addLayout(buttonRow_);
}

RecordForm::~RecordForm() = default;

QWidget* RecordForm::box(const QString& field) const {
    const QString f = field.toUpper();
    for (const auto& [name, w] : boxes_)
        if (name == f) return w;
    return nullptr;
}

// The cast gives nullptr both for a field without a box and for a box of the other type, so
// value() and setValue() can try one after the other.
EntryBox* RecordForm::entry(const QString& field) const { return qobject_cast<EntryBox*>(box(field)); }
MemoBox* RecordForm::memo(const QString& field) const { return qobject_cast<MemoBox*>(box(field)); }

QStringList RecordForm::fields() const {
    QStringList l;
    for (const auto& b : boxes_) l << b.first;
    return l;
}

QString RecordForm::value(const QString& field) const {
    if (auto* e = entry(field)) return e->value();
    if (auto* m = memo(field)) return m->value();
    return {};
}

QVariantMap RecordForm::values() const {
    QVariantMap m;
    for (const auto& b : boxes_) m.insert(b.first, value(b.first));
    return m;
}

void RecordForm::setValue(const QString& field, const QString& v) {
    if (auto* e = entry(field)) e->setValue(v);
    else if (auto* m = memo(field)) m->setValue(v);
}

// A box whose field is missing from the map is emptied, not left alone, because `v` starts empty
// for each box. Keys match in any case; if two differ only in case, the later one in map order
// wins.
void RecordForm::setValues(const QVariantMap& values) {
    for (const auto& b : boxes_) {
        QString v;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (it.key().compare(b.first, Qt::CaseInsensitive) == 0) v = it.value().toString();
        setValue(b.first, v);
    }
}

void RecordForm::setValues(const Row& row) { setValues(rowValues(row)); }

void RecordForm::clearValues(const QStringList& keep) {
    for (const auto& b : boxes_)
        if (!keep.contains(b.first, Qt::CaseInsensitive)) setValue(b.first, QString());
}

void RecordForm::focusField(const QString& field) {
    if (QWidget* w = box(field)) w->setFocus(Qt::OtherFocusReason);
}

// Inserting at Quit's current index keeps the order of the calls: the stretch is at 0 and Quit at
// 1, so the first button takes 1, Quit moves to 2, and the second button takes 2. `action` must be
// set, since calling an empty std::function throws.
QPushButton* RecordForm::addButton(const QString& caption, std::function<void()> action) {
    QPushButton* b = makeButton(literalCaption(caption), this);
    b->setAccessibleName(caption);
    // button() searches by this property, so lookups don't depend on what literalCaption() does to
    // the displayed text.
    b->setProperty("tarvenCaption", caption);
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    buttonRow_->insertWidget(buttonRow_->indexOf(quit_), b);
    buttons_.push_back(b);
    return b;
}

QPushButton* RecordForm::addButtonBeside(const QString& field, const QString& caption,
                                         std::function<void()> action) {
    QPushButton* b = makeButton(literalCaption(caption), this);
    b->setAccessibleName(caption);
    b->setProperty("tarvenCaption", caption);
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    // A field without a box has no row here, so its button joins the bottom row instead.
    if (auto it = rows_.find(field.toUpper()); it != rows_.end()) it->second->addWidget(b);
    else buttonRow_->insertWidget(buttonRow_->indexOf(quit_), b);
    buttons_.push_back(b);
    return b;
}

bool RecordForm::saveAndStay(const std::function<bool()>& save, const QString& focus) {
    if (!save()) return false;
    focusField(focus);
    return true;
}

bool RecordForm::saveAndClose(const std::function<bool()>& save) {
    if (!save()) return false;
    accept();
    return true;
}

// `stored` runs before accept(), while the form is still open. A vanished record returns false
// even when `gone` closes the form, so the result tells whether data was stored, not whether the
// dialog is still there.
bool RecordForm::closeWhenSaved(const SaveOutcome& out, const QString& focus, WhenGone gone,
                                const std::function<void()>& stored) {
    if (out.saved()) {
        if (stored) stored();
        accept();
        return true;
    }
    if (out.kind == SaveOutcome::Kind::RecordGone && gone != WhenGone::StayOpen) {
        if (gone == WhenGone::Close) accept();
        else reject();
        return false;
    }
    // With both names empty the focus stays where it is.
    const QString to = out.focusField.isEmpty() ? focus : out.focusField;
    if (!to.isEmpty()) focusField(to);
    return false;
}

QPushButton* RecordForm::button(const QString& caption) const {
    for (QPushButton* b : buttons_)
        if (b->property("tarvenCaption").toString() == caption) return b;
    return nullptr;
}

// ---- add form ---------------------------------------------------------------------------

AddRecordForm::AddRecordForm(FormContext& ctx, const AddFormSpec& desc, const std::optional<Row>& start,
                             QWidget* parent)
    : RecordForm(ctx, desc.formName, desc.caption, ctx.store.table(desc.rules.table).layout(), desc.boxes,
                 parent),
      spec_(desc) {
    const Table table = ctx.store.table(spec_.rules.table);
    const bool generated = spec_.rules.generatedCode.has_value();
    if (start) {
        const QVariantMap v = rowValues(*start);
        for (const QString& f : fields()) {
            // A generated code is never copied from the starting row; the box gets a fresh code
            // below.
            if (generated && f.compare(spec_.rules.codeField, Qt::CaseInsensitive) == 0) continue;
            if (!spec_.startFields.isEmpty() && !spec_.startFields.contains(f, Qt::CaseInsensitive)) continue;
            // rowValues() keys the map by the layout's spelling and QVariantMap lookups are
            // case-sensitive, so the value is fetched through `fd->name` rather than the
            // upper-case `f`.
            const FieldDef* fd = tableLayout().field(f);
            if (fd) setValue(f, v.value(fd->name).toString());
        }
    }
    if (generated)
        setValue(spec_.rules.codeField, nextCode(table, spec_.rules.codeTag, *spec_.rules.generatedCode));
    if (!spec_.firstRowTagAtOpening.isEmpty()) {
        if (auto first = table.first(spec_.firstRowTagAtOpening)) current_ = first->recno;
    }
    continue_ = addButton(QStringLiteral("Save & Continue"), [this] { saveAndContinue(); });
    return_ = addButton(QStringLiteral("Save & Return"), [this] { saveAndReturn(); });
    focusField(spec_.focusField);
}

// Works on a copy of the box values, so what beforeSave adds to `v` reaches addRecord without
// having to appear in a box.
bool AddRecordForm::save() {
    QVariantMap v = values();
    if (spec_.beforeSave && !spec_.beforeSave(*this, v)) return false;
    const SaveOutcome out = addRecord(context(), spec_.rules, v);
    // Done before the outcome is tested, so the box shows the code addRecord reports, even with a
    // refusal, in place of the one displayed at opening.
    if (spec_.rules.generatedCode && !out.code.isEmpty()) setValue(spec_.rules.codeField, out.code);
    if (!out.saved()) {
        if (out.current) current_ = out.current;
        const QString refusalFocus =
            spec_.refusalFocusField.isEmpty() ? spec_.focusField : spec_.refusalFocusField;
        focusField(out.focusField.isEmpty() ? refusalFocus : out.focusField);
        return false;
    }
    ++saved_;
    // When afterSave is set, its answer alone counts: returning none keeps the earlier `current_`,
    // and `out.current` is not used.
    if (spec_.afterSave) {
        if (const std::optional<qint64> c = spec_.afterSave(*this, out)) current_ = c;
    } else if (out.current) {
        current_ = out.current;
    }
    return true;
}

// The next code is asked for after the record is stored, and the focus is placed last, once the
// list has been refreshed. Apart from the code, this step leaves the boxes as they are, so the
// next record starts from the values just saved.
bool AddRecordForm::saveAndContinue() {
    return saveAndStay(
        [this] {
            if (!save()) return false;
            if (!spec_.listForm.isEmpty()) context().openForms.refresh(spec_.listForm, current_);
            if (spec_.nextCodeAfterContinue && spec_.rules.generatedCode)
                setValue(spec_.rules.codeField, nextCode(context().store.table(spec_.rules.table),
                                                         spec_.rules.codeTag, *spec_.rules.generatedCode));
            return true;
        },
        spec_.focusField);
}

bool AddRecordForm::saveAndReturn() {
    return saveAndClose([this] { return save(); });
}

// ---- edit form --------------------------------------------------------------------------

EditRecordForm::EditRecordForm(FormContext& ctx, const EditFormSpec& desc, const std::optional<Row>& record,
                               QWidget* parent)
    : RecordForm(ctx, desc.formName, desc.caption, ctx.store.table(desc.rules.table).layout(), desc.boxes,
                 parent),
      spec_(desc) {
    if (record) setValues(*record);
    // Read back from the boxes rather than from the row, so that these values have passed through
    // the same boxes as the ones save() sends beside them.
    original_ = values();
    save_ = addButton(spec_.saveCaption, [this] { save(); });
    focusField(spec_.focusField);
}

// `original_` is not updated after a refusal, so a second attempt still sends the values from
// opening. A refusal that names no field leaves the focus alone, and a vanished record keeps the
// form open.
bool EditRecordForm::save() {
    const SaveOutcome out =
        editRecord(context(), spec_.rules, value(spec_.rules.codeField), original_, values());
    return closeWhenSaved(out, {}, WhenGone::StayOpen, [this] { saved_ = true; });
}

}  // namespace tarven
