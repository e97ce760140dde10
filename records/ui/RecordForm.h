#pragma once
// The add and edit forms of the registers and reference lists, built from a list of boxes:
// RecordForm lays out labelled boxes (entry boxes, read-only code boxes, memo boxes with an
// optional spell button) for the fields of one table, a row of buttons and the Quit button.
// AddRecordForm and EditRecordForm bind it to the rules of RecordRules.h: "Save & Continue" /
// "Save & Return" for an add, one save button for an edit.
//
// No form reads a shared current record: an add form is handed the row it starts from, an edit
// form the row it edits, and both say which record the list behind should highlight afterwards.

#include "records/RecordRules.h"
#include "shell/FormContext.h"
#include "shell/ui/FormBlocks.h"

#include <QDialog>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QFormLayout;
class QHBoxLayout;

namespace tarven {

struct BoxDef {
    enum class Kind {
        Entry,     // EntryBox: upper case, normalised on leaving
        ReadOnly,  // shown, not editable (codes)
        Memo,      // MemoBox: several lines, kept as typed
    };
    QString label;  // "Code", "Full Name" ...
    QString field;  // the table's field
    Kind kind = Kind::Entry;
    EntryKind entryKind = EntryKind::Text;
    int width = 0;              // 0: the field's width in the table layout
    QString spellCaption = {};  // memo boxes: a spell button beside the box with this caption
};

class RecordForm : public QDialog {
    Q_OBJECT
public:
    // `formName` is the dialog's object name ("ADDMANUFACTURER"); `layout` gives the widths.
    RecordForm(FormContext& ctx, const QString& formName, const QString& caption, const TableLayout& layout,
               const std::vector<BoxDef>& boxes, QWidget* parent);
    ~RecordForm() override;

    FormContext& context() const { return ctx_; }
    const TableLayout& tableLayout() const { return layout_; }

    // nullptr for a field without a box; a form with rows of its own answers for them too.
    virtual QWidget* box(const QString& field) const;
    EntryBox* entry(const QString& field) const;
    MemoBox* memo(const QString& field) const;
    QStringList fields() const;  // the fields with boxes, in form order

    // Box values by field (entry boxes normalised, memo boxes as typed).
    QVariantMap values() const;
    QString value(const QString& field) const;
    void setValue(const QString& field, const QString& value);
    // Fills the boxes from a record (fields without a box are ignored); an empty map empties them.
    void setValues(const QVariantMap& values);
    void setValues(const Row& row);
    // Empties every box but those named.
    void clearValues(const QStringList& keep = {});

    void focusField(const QString& field);

    // Adds a button to the bottom row, left of Quit, in the order added.
    QPushButton* addButton(const QString& caption, std::function<void()> action);
    // Adds a button on the row of a field's box ("Clear Entries" beside the name box).
    QPushButton* addButtonBeside(const QString& field, const QString& caption, std::function<void()> action);
    QPushButton* button(const QString& caption) const;  // by caption as given
    QuitButton* quitButton() const { return quit_; }

protected:
    // The rows of labelled boxes: a form with rows that BoxDef cannot describe inserts them here.
    QFormLayout* rows() const { return form_; }
    // The two ends of an add form's save buttons, around the form's own save step `save` (true:
    // stored): stay open for the next record with the focus on `focus`, or close (accepted).
    // Each returns whether stored.
    bool saveAndStay(const std::function<bool()>& save, const QString& focus);
    bool saveAndClose(const std::function<bool()>& save);

    // An edit's last step once its rules have answered. Stored: `stored` runs (counting,
    // mirroring, refreshing) and the form closes (accepted). Refused: the focus goes to the box the
    // refusal names, else to `focus`, and the form stays open. The record gone: as `gone` says
    // (staying open is as for a refusal). Returns whether stored.
    enum class WhenGone { StayOpen, Close, Cancel };
    bool closeWhenSaved(const SaveOutcome& out, const QString& focus = {}, WhenGone gone = WhenGone::StayOpen,
                        const std::function<void()>& stored = {});

private:
    FormContext& ctx_;
    TableLayout layout_;
    QFormLayout* form_;
    std::vector<std::pair<QString, QWidget*>> boxes_;
    std::map<QString, QHBoxLayout*> rows_;
    std::vector<QPushButton*> buttons_;
    QHBoxLayout* buttonRow_;
    QuitButton* quit_;
};

// Values of a row by field name.
QVariantMap rowValues(const Row& row);

// ---- add form ---------------------------------------------------------------------------

class AddRecordForm;

struct AddFormSpec {
    QString formName;  // "ADDMANUFACTURER"
    QString caption;   // "Add Manufacturer"
    QString listForm;  // the list refreshed after "Save & Continue" when open ("MANUFACTURERS")
    std::vector<BoxDef> boxes;
    AddRules rules;
    QString focusField;  // the box with the focus at opening and after a save
    // The fields filled from the starting row (empty: every box but a generated code's).
    QStringList startFields = {};
    // At opening the current record moves to the first row of this tag ("" : it stays on the
    // starting row). The technicians' add form does so.
    QString firstRowTagAtOpening = {};
    // The box that takes the focus after a refusal that names none (empty: focusField).
    QString refusalFocusField = {};
    // After "Save & Continue" a generated code box shows the next code to be issued (otherwise
    // the code just stored).
    bool nextCodeAfterContinue = false;
    // Runs before each save on the box values, which it may add to: false refuses the save (the
    // check has said why and placed the focus).
    std::function<bool(AddRecordForm& form, QVariantMap& values)> beforeSave = {};
    // Runs once a record is stored, before the save button's own step: it may mirror the record
    // elsewhere and refresh lists itself, and returns the record the list behind should
    // highlight (none: what current() said before this save). Unset: the record stored.
    std::function<std::optional<qint64>(AddRecordForm& form, const SaveOutcome& out)> afterSave = {};
};

class AddRecordForm : public RecordForm {
    Q_OBJECT
public:
    // `start` is the row the boxes start from (the list's highlighted row; none on an empty list).
    AddRecordForm(FormContext& ctx, const AddFormSpec& desc, const std::optional<Row>& start,
                  QWidget* parent);

    const AddFormSpec& desc() const { return spec_; }
    // The record the list behind should highlight once the form closes: the last one stored, or
    // where a refusal or the opening moved it; none: leave the list's highlight as it was.
    std::optional<qint64> current() const { return current_; }
    int savedCount() const { return saved_; }

    // The two save buttons. Both return whether a record was stored.
    bool saveAndContinue();
    bool saveAndReturn();

    QPushButton* continueButton() const { return continue_; }
    QPushButton* returnButton() const { return return_; }

private:
    bool save();
    AddFormSpec spec_;
    std::optional<qint64> current_;
    int saved_ = 0;
    QPushButton* continue_;
    QPushButton* return_;
};

// ---- edit form --------------------------------------------------------------------------

struct EditFormSpec {
    QString formName;  // "EDITMANUFACTURER"
    QString caption;   // "Edit Manufacturer"
    std::vector<BoxDef> boxes;
    EditRules rules;
    QString saveCaption = QStringLiteral("Save");
    QString focusField;  // the box with the focus at opening
};

class EditRecordForm : public RecordForm {
    Q_OBJECT
public:
    // `record` is the row edited (none: the list was empty; the boxes start empty).
    EditRecordForm(FormContext& ctx, const EditFormSpec& desc, const std::optional<Row>& record,
                   QWidget* parent);

    const EditFormSpec& desc() const { return spec_; }
    bool wasSaved() const { return saved_; }
    // Saves and closes (accept) when stored; otherwise stays open. Returns whether stored.
    bool save();
    QPushButton* saveButton() const { return save_; }

private:
    EditFormSpec spec_;
    QVariantMap original_;
    bool saved_ = false;
    QPushButton* save_;
};

}  // namespace tarven
