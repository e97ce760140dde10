#pragma once
// The pick list: a small modal form that shows the records of one table in a read-only grid and
// hands back the code of the record the user chooses.
//
// The protocol, for every pick list and every caller:
//   - In: the code currently in the caller's box ("" when empty). The list positions on it (by
//     default: a seek of the whole code on `seekTag`; found: that record is highlighted; empty,
//     not found or only the beginning of a stored code: the first row of the display order).
//   - Out: runPickList returns the `codeField` value of the highlighted row (full width, e.g.
//     8 characters) after "Select" or a double-click; std::nullopt after Quit or Escape, and
//     also after "Select" on an empty list (an all-blank code, which every caller treats as
//     nothing chosen). protocolCode() turns the answer into the old protocol variable's value.
//   - A limited list (rowEnabled set) shows every row but lets only the enabled ones be chosen:
//     the others are grey, "Select" is disabled while one of them is highlighted and a
//     double-click on one does nothing.
//   - An add button (when given) opens the register's add form over the list; when it closes
//     the grid is refreshed in the list's own order, highlighting the record the add form left
//     current, and takes the focus. The list stays open for the user's choice.
//   - The list shows no message of its own and changes no record.

#include "records/ui/RecordGrid.h"
#include "shell/FormContext.h"
#include "shell/ui/FormBlocks.h"

#include <QDialog>

#include <functional>
#include <optional>

namespace tarven {

// Where a pick list opens: its display order and the record to highlight (none: the first row).
struct PickOpening {
    QString displayTag;
    std::optional<qint64> highlight;
};

struct PickListSpec {
    QString formName;    // "PICKMAKER"
    QString caption;     // "Manufacturers"
    QString table;       // "TARMKR"
    QString displayTag;  // the display order
    std::vector<GridColumn> columns;
    QString codeField = QStringLiteral("CODE");
    QString seekTag = {};  // the default opening seeks the code here ("" : displayTag)
    // A member's own opening rule (the technicians' list changes its order; the contract and
    // site lists seek with the limiting code); overrides the default seek.
    std::function<PickOpening(const Table& table, const QString& current)> opening = {};
    // Limited lists: which rows may be chosen. Not set: every row.
    std::function<bool(const Row&)> rowEnabled = {};
    // The add button's caption and action (none when the caption is empty). The action opens the
    // add form over `pickList` and returns the record to highlight afterwards.
    QString addCaption = {};
    std::function<std::optional<qint64>(FormContext& ctx, QWidget* pickList)> add = {};
};

// The default opening: a seek of the whole of `current` (trailing blanks removed; empty: no
// seek) on `seekTag`, shown in `displayTag` order.
PickOpening seekOpening(const Table& table, const QString& displayTag, const QString& seekTag,
                        const QString& current);

class PickListForm : public QDialog {
    Q_OBJECT
public:
    PickListForm(FormContext& ctx, const PickListSpec& desc, const QString& current, QWidget* parent);

    RecordGrid& grid() const { return *grid_; }
    QPushButton* selectButton() const { return select_; }
    QPushButton* addButton() const { return add_; }  // nullptr without an add button
    QuitButton* quitButton() const { return quit_; }

    // The answer after the form closed (see the protocol above).
    const std::optional<QString>& chosen() const { return chosen_; }

    // "Select": takes the highlighted row's code and closes, when that row may be chosen.
    // Returns whether it closed.
    bool select();

private:
    void updateSelect();
    void runAdd();

    FormContext& ctx_;
    PickListSpec spec_;
    RecordGrid* grid_;
    QPushButton* select_;
    QPushButton* add_ = nullptr;
    QuitButton* quit_;
    std::optional<QString> chosen_;
};

// A form width that shows every column of `grid` without a horizontal scroll bar (at least
// `least`, at most the screen's width).
int fittingWidth(const QTableView& grid, int least);

// Opens the pick list modally over `parent` and returns its answer.
std::optional<QString> runPickList(FormContext& ctx, const PickListSpec& desc, const QString& current,
                                   QWidget* parent);

// The value the old protocol variable would hold: the chosen code, or "".
inline QString protocolCode(const std::optional<QString>& answer) { return answer.value_or(QString()); }

}  // namespace tarven
