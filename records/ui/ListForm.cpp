/*
 * Builds a modal dialog around one record grid and a row of buttons whose actions come from the
 * caller. A click runs its action first, then refreshes the grid on the record number the action
 * returns. Other forms reach the same refresh through the callback registered under the form's
 * name.
 */
#include "records/ui/ListForm.h"

#include "shell/FieldText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarven {

ListForm::ListForm(FormContext& ctx, const ListFormSpec& desc, QWidget* parent)
    : QDialog(parent), ctx_(ctx), spec_(desc) {
    setObjectName(spec_.formName);
    setWindowTitle(spec_.caption);
    setModal(true);
    grid_ = new RecordGrid(ctx_.store.table(spec_.table), spec_.tag, spec_.columns, this);
    grid_->setObjectName(spec_.formName + QStringLiteral("GRID"));
    grid_->setAccessibleName(spec_.caption);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(grid_, 1);
    buttons_ = new QHBoxLayout;
    quit_ = new QuitButton(this);
    buttons_->addStretch(1);
    buttons_->addWidget(quit_);
    outer->addLayout(buttons_);
    resize(640, 420);
    // The callback holds a bare pointer to this form. registration_ is the last member declared,
    // so it is destroyed before the others.
    registration_ =
        ctx_.openForms.add(spec_.formName, this, [this](std::optional<qint64> h) { refreshList(h); });
    grid_->setFocus(Qt::OtherFocusReason);
}

ListForm::~ListForm() = default;

QPushButton* ListForm::addButton(const QString& caption, Action action) {
    QPushButton* b = makeButton(literalCaption(caption), this);
    b->setAccessibleName(caption);
    // button() looks up this property, because the button's text has been through literalCaption()
    // and may differ from the caption.
    b->setProperty("tarvenCaption", caption);
    connect(b, &QPushButton::clicked, this, [this, action = std::move(action)] {
        const std::optional<qint64> h = action(*this);
        refreshList(h);
    });
    // The stretch sits just before Quit, so index minus one lands after the buttons added earlier:
    // the first goes in at 0, the second at 1.
    buttons_->insertWidget(buttons_->indexOf(quit_) - 1, b);  // before the stretch and Quit
    added_.push_back(b);
    return b;
}

QPushButton* ListForm::addDeleteButton(std::vector<DeleteGuard> guards, const QString& caption) {
    return addButton(caption,
                     [guards = std::move(guards)](ListForm& f) { return f.deleteHighlighted(guards); });
}

QPushButton* ListForm::button(const QString& caption) const {
    for (QPushButton* b : added_)
        if (b->property("tarvenCaption").toString() == caption) return b;
    return nullptr;
}

// The neighbour is read before the delete, and handed back by record number, because positions
// shift once the row is gone. From row 3 it is row 2, from row 0 it is row 1; a sole row has none.
std::optional<qint64> ListForm::deleteHighlighted(const std::vector<DeleteGuard>& guards) {
    const int row = grid_->highlightedRow();
    const std::optional<Row> target = grid_->highlighted();
    if (!target) return std::nullopt;
    // The row above takes the highlight; the first row's successor becomes the new first row.
    std::optional<Row> next = row > 0 ? grid_->records().rowAt(row - 1) : grid_->records().rowAt(row + 1);
    if (deleteRecord(ctx_, spec_.table, target->recno, guards) != DeleteOutcome::Deleted) return std::nullopt;
    if (!next) return std::nullopt;
    return next->recno;
}

void ListForm::refreshList(std::optional<qint64> highlight) { grid_->refresh(highlight); }

std::optional<Row> liveRow(const FormContext& ctx, const QString& table, std::optional<qint64> recno) {
    if (!recno) return std::nullopt;
    return ctx.store.table(table).get(*recno);
}

}  // namespace tarven
