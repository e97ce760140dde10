// The forms as a screen reader, an on-screen keyboard or a dictation tool sees them, where the
// toolkit's own view falls short.
#include "shell/ui/FormBlocks.h"
#include "shell/ui/FormBlocksShared.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

namespace tarven {

namespace {

// A drop-down list says its label as its name and its item as its value (the toolkit's own
// says the item for both on some desktops).
class LabelledComboAccessible : public QAccessibleWidget {
public:
    explicit LabelledComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override {
        const auto* box = static_cast<const QComboBox*>(widget());
        if (t == QAccessible::Name) {
            if (!box->accessibleName().isEmpty()) return box->accessibleName();
            for (const QLabel* label : box->window()->findChildren<QLabel*>())
                if (label->buddy() == box) return spokenLabel(label->text());
            return box->currentText();
        }
        if (t == QAccessible::Value) return box->currentText();
        return QAccessibleWidget::text(t);
    }
};

// An entry box as a screen reader, an on-screen keyboard or a dictation tool sees it: its text
// with the cursor and selection, and insert, replace, delete and set calls that pass the box's
// rules as typing does (the toolkit's own put the text in unchecked and cut it at the box's
// width without a word).
class EntryBoxAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit EntryBoxAccessible(EntryBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return shown();
        if (t == QAccessible::Name) {
            QString name = QAccessibleWidget::text(t);
            if (name.isEmpty()) name = box()->placeholderText();
            return name;
        }
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        if (!box()->isReadOnly()) box()->typeIn(0, int(box()->text().size()), text);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !box()->isReadOnly();
        s.readOnly = box()->isReadOnly();
        s.passwordEdit = box()->echoMode() != QLineEdit::Normal;
        s.selectableText = true;
        return s;
    }

    // The text interface.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !box()->hasSelectedText()) return;
        *start = box()->selectionStart();
        *end = box()->selectionEnd();
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) box()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) box()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return int(box()->text().size()); }
    QRect characterRect(int offset) const override {
        const QString t = shown();
        const QFontMetrics fm = box()->fontMetrics();
        const QRect inside = box()->style()->subElementRect(QStyle::SE_LineEditContents, nullptr, box());
        const int x = inside.left() + fm.horizontalAdvance(t.left(offset));
        const int w = offset < t.size() ? fm.horizontalAdvance(t.at(offset)) : 1;
        const QRect r(x, inside.top() + (inside.height() - fm.height()) / 2, w, fm.height());
        return QRect(box()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return box()->cursorPositionAt(box()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

    // The editable text interface.
    void deleteText(int start, int end) override { typeIn(start, end, QString()); }
    void insertText(int offset, const QString& text) override { typeIn(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override { typeIn(start, end, text); }

private:
    EntryBox* box() const { return static_cast<EntryBox*>(widget()); }
    void typeIn(int start, int end, const QString& text) {
        if (!box()->isReadOnly()) box()->typeIn(start, end, text);
    }
    // What the box shows: a masked box's characters are not told.
    QString shown() const {
        if (box()->echoMode() == QLineEdit::Normal) return box()->text();
        return QString(box()->text().size(), QLatin1Char('*'));
    }
};

// A grid as a screen reader sees it, the toolkit's own with one change: a cell says it has the
// focus only while its grid has it. (The toolkit's cell says so whenever it is the grid's current
// cell, so that a grid below an open form would be a second focus beside the box being typed in.)
class CellWithoutStrayFocus : public QAccessibleInterface {
public:
    CellWithoutStrayFocus(QAbstractItemView* view, QAccessible::Id cell) : view_(view), cell_(cell) {}

    QAccessibleInterface* cell() const { return QAccessible::accessibleInterface(cell_); }
    bool isValid() const override { return view_ && cell() && cell()->isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return cell() ? cell()->window() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation r) const override {
        return cell() ? cell()->relations(r) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override { return cell() ? cell()->text(t) : QString(); }
    void setText(QAccessible::Text t, const QString& text) override {
        if (cell()) cell()->setText(t, text);
    }
    QRect rect() const override { return cell() ? cell()->rect() : QRect(); }
    QAccessible::Role role() const override { return cell() ? cell()->role() : QAccessible::NoRole; }
    QAccessible::State state() const override {
        QAccessible::State s = cell() ? cell()->state() : QAccessible::State();
        if (!view_ || !view_->hasFocus()) s.focused = false;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return cell() ? cell()->interface_cast(t) : nullptr;
    }

private:
    QPointer<QAbstractItemView> view_;
    QAccessible::Id cell_;
};

class GridWithoutStrayFocus : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    GridWithoutStrayFocus(QAbstractItemView* view, QAccessibleInterface* grid)
        : view_(view), grid_(QAccessible::uniqueId(grid)) {}
    ~GridWithoutStrayFocus() override {
        for (QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
        if (QAccessible::accessibleInterface(grid_)) QAccessible::deleteAccessibleInterface(grid_);
    }

    // The interface as the toolkit made it.
    QAccessibleInterface* grid() const { return QAccessible::accessibleInterface(grid_); }
    QAccessibleTableInterface* table() const { return grid() ? grid()->tableInterface() : nullptr; }
    // A cell of the toolkit's, as this grid shows it.
    QAccessibleInterface* shown(QAccessibleInterface* cell) const {
        if (!cell || cell->object()) return cell;  // (the headers' own objects pass as they are)
        const QAccessible::Id id = QAccessible::uniqueId(cell);
        if (const QAccessible::Id mine = cells_.value(id); mine && QAccessible::accessibleInterface(mine))
            return QAccessible::accessibleInterface(mine);
        auto* wrapped = new CellWithoutStrayFocus(view_, id);
        cells_.insert(id, QAccessible::registerAccessibleInterface(wrapped));
        return wrapped;
    }
    QAccessibleInterface* own(const QAccessibleInterface* wrapped) const {
        for (auto it = cells_.cbegin(); it != cells_.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == wrapped)
                return QAccessible::accessibleInterface(it.key());
        return const_cast<QAccessibleInterface*>(wrapped);
    }

    bool isValid() const override { return view_ && grid() && grid()->isValid(); }
    QObject* object() const override { return view_; }
    QWindow* window() const override { return grid() ? grid()->window() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation r) const override {
        return grid() ? grid()->relations(r) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* focusChild() const override {
        return view_ && view_->hasFocus() && grid() ? shown(grid()->focusChild()) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return grid() ? shown(grid()->childAt(x, y)) : nullptr;
    }
    QAccessibleInterface* parent() const override { return grid() ? grid()->parent() : nullptr; }
    QAccessibleInterface* child(int index) const override {
        return grid() ? shown(grid()->child(index)) : nullptr;
    }
    int childCount() const override { return grid() ? grid()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return grid() ? grid()->indexOfChild(own(child)) : -1;
    }
    QString text(QAccessible::Text t) const override { return grid() ? grid()->text(t) : QString(); }
    void setText(QAccessible::Text t, const QString& text) override {
        if (grid()) grid()->setText(t, text);
    }
    QRect rect() const override { return grid() ? grid()->rect() : QRect(); }
    QAccessible::Role role() const override { return grid() ? grid()->role() : QAccessible::Table; }
    QAccessible::State state() const override { return grid() ? grid()->state() : QAccessible::State(); }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return grid() ? grid()->interface_cast(t) : nullptr;
    }

    // The table interface: the toolkit's, with its cells as this grid shows them.
    QAccessibleInterface* caption() const override { return table() ? table()->caption() : nullptr; }
    QAccessibleInterface* summary() const override { return table() ? table()->summary() : nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return table() ? shown(table()->cellAt(row, column)) : nullptr;
    }
    int selectedCellCount() const override { return table() ? table()->selectedCellCount() : 0; }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        if (table())
            for (QAccessibleInterface* c : table()->selectedCells()) cells << shown(c);
        return cells;
    }
    QString columnDescription(int column) const override {
        return table() ? table()->columnDescription(column) : QString();
    }
    QString rowDescription(int row) const override {
        return table() ? table()->rowDescription(row) : QString();
    }
    int selectedColumnCount() const override { return table() ? table()->selectedColumnCount() : 0; }
    int selectedRowCount() const override { return table() ? table()->selectedRowCount() : 0; }
    int columnCount() const override { return table() ? table()->columnCount() : 0; }
    int rowCount() const override { return table() ? table()->rowCount() : 0; }
    QList<int> selectedColumns() const override {
        return table() ? table()->selectedColumns() : QList<int>();
    }
    QList<int> selectedRows() const override { return table() ? table()->selectedRows() : QList<int>(); }
    bool isColumnSelected(int column) const override { return table() && table()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return table() && table()->isRowSelected(row); }
    bool selectRow(int row) override { return table() && table()->selectRow(row); }
    bool selectColumn(int column) override { return table() && table()->selectColumn(column); }
    bool unselectRow(int row) override { return table() && table()->unselectRow(row); }
    bool unselectColumn(int column) override { return table() && table()->unselectColumn(column); }
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (table()) table()->modelChange(event);
        // The toolkit lets go of its cells on a change of the model: so do the wrappers of them.
        for (auto it = cells_.begin(); it != cells_.end();) {
            if (QAccessible::accessibleInterface(it.key())) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it.value());
            it = cells_.erase(it);
        }
    }

private:
    QPointer<QAbstractItemView> view_;
    QAccessible::Id grid_;
    mutable QHash<QAccessible::Id, QAccessible::Id> cells_;  // the toolkit's cell, its wrapper
};

// While the toolkit's own interface of a grid is made, the factory stands aside.
bool g_makingToolkitGrid = false;

QAccessibleInterface* gridWithoutStrayFocus(QObject* object) {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (!view || qobject_cast<QTreeView*>(view) || !isProgramForm(view->window())) return nullptr;
    if (!qobject_cast<QTableView*>(view) && !qobject_cast<QListView*>(view)) return nullptr;
    g_makingToolkitGrid = true;
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view);
    g_makingToolkitGrid = false;
    if (!grid || !grid->tableInterface()) return nullptr;
    return new GridWithoutStrayFocus(view, grid);
}

// The application as a screen reader walks it: its windows, and the right-click popup while it
// is open (the toolkit leaves popups out, so the popup could not be found from the top).
class ApplicationWithPopups : public QAccessibleApplication {
public:
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QObject*> all = children();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index))
                                                : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(children().indexOf(child->object())) : -1;
    }

private:
    QList<QObject*> children() const {
        QList<QObject*> all;
        const int windows = QAccessibleApplication::childCount();
        for (int i = 0; i < windows; ++i)
            if (QAccessibleInterface* w = QAccessibleApplication::child(i)) all << w->object();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowType() != Qt::Popup || !w->isVisible() || !qobject_cast<QMenu*>(w)) continue;
            QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(w);
            QAccessibleInterface* parent = menu ? menu->parent() : nullptr;
            if (parent && parent->object() == qApp && !all.contains(w)) all << w;
        }
        return all;
    }
};

QAccessibleInterface* formsAccessibleFactory(const QString& className, QObject* object) {
    if (g_makingToolkitGrid) return nullptr;
    if (QAccessibleInterface* grid = gridWithoutStrayFocus(object)) return grid;
    if (object == qApp && className == QLatin1String(qApp->metaObject()->className()))
        return new ApplicationWithPopups;
    if (auto* entry = qobject_cast<EntryBox*>(object)) return new EntryBoxAccessible(entry);
    if (className != QLatin1String("QComboBox")) return nullptr;
    auto* box = qobject_cast<QComboBox*>(object);
    if (!box || (box->accessibleName().isEmpty() && !isProgramForm(box->window()))) return nullptr;
    return new LabelledComboAccessible(box);
}

}  // namespace

void installFormsAccessibility() { QAccessible::installFactory(formsAccessibleFactory); }

}  // namespace tarven
