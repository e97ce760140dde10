/*
 * Lets the user choose one row of a table and hands back its code. The opening step picks the
 * grid's order and finds the record of the current value before the grid is shown. Button and grid
 * signals both lead to select(), which stores the code and closes the form, and runPickList()
 * wraps the whole exchange in one blocking call.
 */
#include "records/ui/PickList.h"

#include "platform/Prompts.h"
#include "shell/FieldText.h"

#include <algorithm>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace tarven {

PickOpening seekOpening(const Table& table, const QString& displayTag, const QString& seekTag,
                        const QString& current) {
    PickOpening o{displayTag, std::nullopt};
    const QString code = withoutTrailingBlanks(current);
    if (code.isEmpty()) return o;
    // The code is found whole: padded to its field's width, "CHAR" does not find CHARLIE.
    const QString tag = seekTag.isEmpty() ? displayTag : seekTag;
    // The seek may run on a different tag from the one displayed; a record number identifies the
    // row in either order.
    if (auto r = table.seek(tag, table.makeKey(tag, {code}))) o.highlight = r->recno;
    return o;
}

int fittingWidth(const QTableView& grid, int least) {
    int columns = 0;
    for (int c = 0; c < grid.model()->columnCount(); ++c) columns += grid.columnWidth(c);
    // The frame, the vertical scroll bar and the form's margins.
    const int around = 2 * grid.frameWidth() + grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 40;
    int most = 1600;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        most = screen->availableGeometry().width() - 40;
    // The upper bound is raised to `least` because std::clamp needs low <= high. On a screen 500
    // wide, most is 460, and with least 560 the width is 560.
    return std::clamp(columns + around, least, std::max(least, most));
}

PickListForm::PickListForm(FormContext& ctx, const PickListSpec& desc, const QString& current,
                           QWidget* parent)
    : QDialog(parent), ctx_(ctx), spec_(desc) {
    setObjectName(spec_.formName);
    setWindowTitle(spec_.caption);
    setModal(true);

    const Table table = ctx_.store.table(spec_.table);
    const PickOpening opening = spec_.opening ? spec_.opening(table, current)
                                              : seekOpening(table, spec_.displayTag, spec_.seekTag, current);
    // An opening may leave its tag empty to keep the spec's usual order.
    grid_ = new RecordGrid(table, opening.displayTag.isEmpty() ? spec_.displayTag : opening.displayTag,
                           spec_.columns, this);
    grid_->setObjectName(spec_.formName + QStringLiteral("GRID"));
    grid_->setAccessibleName(spec_.caption);
    if (spec_.rowEnabled) grid_->records().setRowEnabled(spec_.rowEnabled);
    if (opening.highlight) grid_->highlightRecno(*opening.highlight);

    select_ = makeButton(QStringLiteral("&Select"), this);
    select_->setAccessibleName(QStringLiteral("Select"));
    quit_ = new QuitButton(this);
    auto* row = new QHBoxLayout;
    row->addWidget(select_);
    if (!spec_.addCaption.isEmpty() && spec_.add) {
        add_ = makeButton(literalCaption(spec_.addCaption), this);
        add_->setAccessibleName(spec_.addCaption);
        row->addWidget(add_);
        connect(add_, &QPushButton::clicked, this, [this] { runAdd(); });
    }
    row->addStretch(1);
    row->addWidget(quit_);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(grid_, 1);
    outer->addLayout(row);
    resize(fittingWidth(*grid_, 560), 400);

    connect(select_, &QPushButton::clicked, this, [this] { select(); });
    connect(grid_, &RecordGrid::chosen, this, [this] { select(); });
    connect(grid_, &RecordGrid::highlightChanged, this, [this] { updateSelect(); });
    // The opening highlight was set before highlightChanged was connected, so the button's first
    // state has to be worked out here.
    updateSelect();
    grid_->setFocus(Qt::OtherFocusReason);
}

// Without a predicate the button stays enabled, even over an empty list, where select() closes the
// form with no code.
void PickListForm::updateSelect() {
    if (!spec_.rowEnabled) return;
    const int row = grid_->highlightedRow();
    select_->setEnabled(row >= 0 && grid_->records().rowEnabled(row));
}

// The predicate is tested again because the grid's chosen signal gets here without the button.
// With a predicate, a refused row or an empty list leaves the form open. The code is stored with
// its trailing blanks; an all-blank one counts as none.
bool PickListForm::select() {
    const std::optional<Row> r = grid_->highlighted();
    if (spec_.rowEnabled && (!r || !spec_.rowEnabled(*r))) return false;
    // An empty list: "Select" hands back nothing, as Quit does.
    if (r && !withoutTrailingBlanks(r->text(spec_.codeField)).isEmpty()) chosen_ = r->text(spec_.codeField);
    else chosen_.reset();
    accept();
    return true;
}

void PickListForm::runAdd() {
    const std::optional<qint64> h = spec_.add(ctx_, this);
    grid_->refresh(h);
    updateSelect();
}

// nullopt means either that the form was quit or that Select found no code; callers cannot tell
// the two apart. `pp` is declared after the form it points to, so it is destroyed first.
std::optional<QString> runPickList(FormContext& ctx, const PickListSpec& desc, const QString& current,
                                   QWidget* parent) {
    PickListForm form(ctx, desc, current, parent);
    PromptsParent pp(ctx.prompts, &form);
    form.exec();
    return form.result() == QDialog::Accepted ? form.chosen() : std::nullopt;
}

}  // namespace tarven
