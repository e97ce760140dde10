/*
 * Builds the list of inspection event kinds and the form that adds or edits one. The list's
 * buttons open the form modally or call the rules directly, and return the record number to
 * highlight, or none to leave the highlight alone. The form gathers its boxes into a value map,
 * hands it to addEventKind or editEventKind, and closes, stays open or returns the focus according
 * to the outcome. After each append it also refreshes the open list by its form name.
 */
#include "reference/ui/EventKindForms.h"

#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "records/RecordRules.h"
#include "reference/ui/SituationForms.h"
#include "reports/EventKindsReport.h"
#include "reports/ui/ReportPrinter.h"
#include "shell/FieldText.h"
#include "shell/ui/FormBlocks.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace tarven {

using namespace eventkindfields;

namespace {

// Used both to create the list and to refresh it after an append; the two must name the same form.
const QString kListForm = QStringLiteral("INSPECTIONEVENTS");

// Shows a logical column ("Y" or empty) as a read-only tick box.
class TickDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The model gives "Y" for true and empty text for false, so any text means ticked. The
        // text is then cleared, or the letter would be drawn beside the box.
        const bool ticked = !option->text.isEmpty();
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = ticked ? Qt::Checked : Qt::Unchecked;
        option->text.clear();
    }
};

// A new kind gets the highest item number, so the last row in item order is the one just added. An
// empty table gives no record.
std::optional<qint64> lastKind(const FormContext& ctx) {
    const std::optional<Row> last =
        ctx.store.table(tables::kEventKinds.name).last(tables::kEventKinds.byItem);
    if (!last) return std::nullopt;
    return last->recno;
}

// Keeps the moved kind in view with up to three rows above it.
void showRowsAbove(RecordGrid& grid) {
    // A negative row means that nothing is highlighted.
    const int row = grid.highlightedRow();
    if (row < 0) return;
    const StoreTableModel& m = grid.records();
    // For row 10, row 7 goes to the top; for row 1 the limit gives row 0. The second scroll
    // matters when the grid is too low to show four rows.
    grid.scrollTo(m.index(std::max(0, row - 3), 0), QAbstractItemView::PositionAtTop);
    grid.scrollTo(m.index(row, 0), QAbstractItemView::EnsureVisible);
}

}  // namespace

// ---- the add and edit forms -------------------------------------------------------------------

EventKindForm::EventKindForm(FormContext& ctx, bool edit, const std::optional<Row>& kind, QWidget* parent)
    : RecordForm(ctx, edit ? QStringLiteral("EDITINSPECTIONEVENT") : QStringLiteral("ADDINSPECTIONEVENT"),
                 edit ? QStringLiteral("Edit Inspection Event") : QStringLiteral("Add Inspection Event"),
                 ctx.store.table(tables::kEventKinds.name).layout(),
                 {{QStringLiteral("Code"), kCode, BoxDef::Kind::ReadOnly},
                  {QStringLiteral("Item No"), kItemNo, BoxDef::Kind::ReadOnly},
                  {QStringLiteral("Category"), kCategory},
                  {QStringLiteral("Description"), kDescrip},
                  {QString(), kDescrip1}},
                 parent),
      edit_(edit) {
    // Room for most of a description line.
    for (const QString& f : {kDescrip, kDescrip1})
        entry(f)->setMinimumWidth(entry(f)->fontMetrics().averageCharWidth() * 70);
    // The second description line has no label of its own.
    entry(kDescrip1)->setAccessibleName(QStringLiteral("Description (second line)"));
    // The two tick boxes are not among the box definitions given to RecordForm, so this class
    // fills and reads them itself.
    missing_ = new QCheckBox(QStringLiteral("Missing"), this);
    missing_->setObjectName(kMissing);
    scrapped_ = new QCheckBox(QStringLiteral("Scrapped"), this);
    scrapped_->setObjectName(kScrapped);
    rows()->addRow(QString(), missing_);
    rows()->addRow(QString(), scrapped_);

    // Applies to the add form too: a new kind starts as a copy of the highlighted one, ticks
    // included. On an empty list the boxes stay blank.
    if (kind) {
        setValues(*kind);
        missing_->setChecked(kind->logical(kMissing));
        scrapped_->setChecked(kind->logical(kScrapped));
    }
    // Only the buttons of the current mode are made; the pointers to the others stay null.
    if (edit_) {
        save_ = addButton(QStringLiteral("Save"), [this] { saveEdit(); });
    } else {
        const EventKindNumbers next = nextEventKindNumbers(ctx.store);
        // Must come after setValues(), which would otherwise leave the copied kind's code and item
        // number in the boxes.
        setValue(kCode, next.code);
        setValue(kItemNo, next.itemNo);
        continue_ = addButton(QStringLiteral("Save & Continue"), [this] { saveAndContinue(); });
        return_ = addButton(QStringLiteral("Save & Return"), [this] { saveAndReturn(); });
    }
    focusField(kCategory);
}

// Adds the two ticks to the values of the text boxes. Both saving paths use it, so a further
// control outside RecordForm's boxes has to be added here.
QVariantMap EventKindForm::boxValues() const {
    QVariantMap v = values();
    v.insert(kMissing, missing_->isChecked());
    v.insert(kScrapped, scrapped_->isChecked());
    return v;
}

// The shared step of both add buttons. False means that nothing was appended, and the typed values
// stay in the form.
bool EventKindForm::add() {
    FormContext& ctx = context();
    const EventKindSave save = addEventKind(ctx, boxValues());
    if (!save.outcome.saved()) {
        focusField(kCategory);
        return false;
    }
    // Shows the numbers really issued, which can differ from those previewed when the form opened.
    setValue(kItemNo, save.itemNo);
    setValue(kCode, save.outcome.code);
    ++saved_;
    // The list is still open behind this modal form, so it is refreshed here on the new record
    // rather than after closing.
    ctx.openForms.refresh(kListForm, save.outcome.recno);
    return true;
}

bool EventKindForm::saveAndContinue() {
    return saveAndStay([this] { return add(); }, kCategory);
}

bool EventKindForm::saveAndReturn() {
    return saveAndClose([this] { return add(); });
}

bool EventKindForm::saveEdit() {
    // No kind to write (the list was empty, or it is gone): the form closes all the same.
    const SaveOutcome out = editEventKind(context(), value(kCode), boxValues());
    // The code comes from the read-only box. It is blank if the form was opened on an empty list,
    // and the outcome is then RecordGone, which closes the form.
    return closeWhenSaved(out, kCategory, WhenGone::Close, [this] { ++saved_; });
}

// ---- the list ---------------------------------------------------------------------------------

std::unique_ptr<ListForm> makeEventKindsList(FormContext& ctx, QWidget* parent, ShowLayout show) {
    // The order matters: the column numbers used below for the ticks (2 and 3) and for the
    // stretched description (1) refer to it.
    std::vector<GridColumn> columns{
        {QStringLiteral("Category"), kCategory},
        {QStringLiteral("Description"), QString(), eventKindDescription},
        {QStringLiteral("Missing"), kMissing},
        {QStringLiteral("Scrap"), kScrapped},
    };
    auto form = std::make_unique<ListForm>(
        ctx,
        ListFormSpec{kListForm, QStringLiteral("Inspection Events"), tables::kEventKinds.name,
                     tables::kEventKinds.byItem, std::move(columns)},
        parent);
    RecordGrid& grid = form->grid();
    // The tick columns as narrow as their headings; the description takes the room left.
    for (int c : {2, 3}) {
        // The view does not take ownership of a delegate, so the grid is made its parent and
        // deletes it.
        grid.setItemDelegateForColumn(c, new TickDelegate(&grid));
        grid.horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    // Otherwise the last tick column would take up the spare width meant for the description.
    grid.horizontalHeader()->setStretchLastSection(false);
    grid.horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    form->addButton(QStringLiteral("Add Event"), [](ListForm& f) {
        EventKindForm add(f.context(), false, f.grid().highlighted(), &f);
        // Declared after the form, so it is destroyed first and does not outlive the window it was
        // given.
        PromptsParent pp(f.context().prompts, &add);
        add.exec();
        // Read after the form has closed, so it covers several kinds added in a row through "Save
        // & Continue".
        return lastKind(f.context());
    });
    form->addButton(QStringLiteral("Edit Event"), [](ListForm& f) -> std::optional<qint64> {
        EventKindForm edit(f.context(), true, f.grid().highlighted(), &f);
        PromptsParent pp(f.context().prompts, &edit);
        edit.exec();
        return std::nullopt;  // the edited kind stays highlighted
    });
    // The guard names the inspections table, so a kind that inspections still use is kept.
    form->addDeleteButton(eventKindDeleteGuards());
    for (const bool up : {true, false}) {
        QPushButton* b = form->addButton(up ? QStringLiteral("Move Up") : QStringLiteral("Move Down"),
                                         [up](ListForm& f) -> std::optional<qint64> {
                                             // No highlight means an empty result, and nothing is
                                             // moved.
                                             const std::optional<qint64> kind = f.grid().highlightedRecno();
                                             if (kind) moveEventKind(f.context().store, *kind, up);
                                             // A move rewrites item numbers but not record
                                             // numbers, so the same record number still finds the
                                             // kind at its new place.
                                             return kind;
                                         });
        b->setText(QString());
        b->setIcon(b->style()->standardIcon(up ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
        // The caption has just been emptied, so the tool tip is taken from the accessible name.
        b->setToolTip(b->accessibleName());
        // Qt runs slots in the order they were connected, so this one follows those connected
        // before it. Only moving down needs it, to keep the rows above in sight.
        if (!up) QObject::connect(b, &QPushButton::clicked, &grid, [&grid] { showRowsAbove(grid); });
    }
    QPushButton* print =
        form->addButton(QStringLiteral("Print"), [show](ListForm& f) -> std::optional<qint64> {
            const auto report = eventKindsReport(f.context().store.table(tables::kEventKinds.name));
            // A caller can pass its own way to show the report; an empty function falls back to
            // the preview window.
            if (show) show(*report);
            else previewLayout(f.context().globals, f.context().prompts, *report, &f);
            return std::nullopt;
        });
    print->setIcon(printerPicture());
    return form;
}

void openInspectionEvents(FormContext& ctx, QWidget* parent) {
    auto form = makeEventKindsList(ctx, parent);
    // Prompts raised while the list is open get the list as parent; `pp` is destroyed before
    // `form`.
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
}

}  // namespace tarven
