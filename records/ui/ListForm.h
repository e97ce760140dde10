#pragma once
// The list form of the registers and reference lists: a read-only grid over one table in a tag's
// order, a row of buttons and the Quit button. It registers itself in the context's OpenForms
// under its form name while it lives, so that an add form can refresh it. What the buttons do is
// given by whoever builds the form: open an add or edit form and refresh the grid on the record
// it left current, or delete the highlighted record under guards.

#include "records/RecordRules.h"
#include "records/ui/RecordGrid.h"
#include "shell/FormContext.h"
#include "shell/OpenForms.h"
#include "shell/ui/FormBlocks.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace tarven {

struct ListFormSpec {
    QString formName;  // "MANUFACTURERS": the object name and the OpenForms name
    QString caption;   // "Manufacturers"
    QString table;     // "TARMKR"
    QString tag;       // the grid's order
    std::vector<GridColumn> columns;
};

class ListForm : public QDialog {
    Q_OBJECT
public:
    ListForm(FormContext& ctx, const ListFormSpec& desc, QWidget* parent);
    ~ListForm() override;

    FormContext& context() const { return ctx_; }
    const ListFormSpec& desc() const { return spec_; }
    RecordGrid& grid() const { return *grid_; }

    // A button in the row (left to right in the order added, Quit last). `action` runs with the
    // form; afterwards the grid is refreshed, highlighting the record number the action returns
    // (none: the record highlighted before), and takes the focus.
    using Action = std::function<std::optional<qint64>(ListForm&)>;
    QPushButton* addButton(const QString& caption, Action action);
    // The "Delete" button: deleteHighlighted(guards).
    QPushButton* addDeleteButton(std::vector<DeleteGuard> guards,
                                 const QString& caption = QStringLiteral("Delete"));
    QPushButton* button(const QString& caption) const;
    QuitButton* quitButton() const { return quit_; }

    // Deletes the highlighted record under the guards (no question). When it is deleted, the row
    // above becomes the highlight, or the new first row when it was the first. Returns the
    // record to highlight (none when nothing was deleted).
    std::optional<qint64> deleteHighlighted(const std::vector<DeleteGuard>& guards);

    // Refreshes the grid and gives it the focus (RecordGrid::refresh).
    void refreshList(std::optional<qint64> highlight = std::nullopt);

private:
    FormContext& ctx_;
    ListFormSpec spec_;
    RecordGrid* grid_;
    QHBoxLayout* buttons_;
    QuitButton* quit_;
    std::vector<QPushButton*> added_;
    OpenForms::Registration registration_;
};

// The record a list's highlight names, read afresh from `table` for the add or edit form it opens
// (none: nothing highlighted, or the record is gone).
std::optional<Row> liveRow(const FormContext& ctx, const QString& table, std::optional<qint64> recno);

}  // namespace tarven
