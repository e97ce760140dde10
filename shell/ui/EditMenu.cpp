#include "shell/ui/EditMenu.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <array>

namespace tarven {

namespace {

// The text part of a control, whatever kind of text control it is.
struct TextTarget {
    // At most one of the four pointers is set; all null means the control takes no edit actions.
    QLineEdit* line = nullptr;
    QPlainTextEdit* plain = nullptr;
    QTextEdit* rich = nullptr;
    QAbstractItemView* view = nullptr;
    bool readOnly = false;
};

TextTarget resolve(const QWidget* control) {
    TextTarget t;
    QWidget* w = const_cast<QWidget*>(control);
    if (!w) return t;
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        t.line = combo->lineEdit();
        t.readOnly = !combo->isEditable();
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
        t.line = spin->findChild<QLineEdit*>();
        t.readOnly = spin->isReadOnly();
    } else if ((t.line = qobject_cast<QLineEdit*>(w))) {
        t.readOnly = t.line->isReadOnly();
    } else if ((t.plain = qobject_cast<QPlainTextEdit*>(w))) {
        t.readOnly = t.plain->isReadOnly();
    } else if ((t.rich = qobject_cast<QTextEdit*>(w))) {
        t.readOnly = t.rich->isReadOnly();
    } else if ((t.view = qobject_cast<QAbstractItemView*>(w))) {
        t.readOnly = true;
    }
    return t;
}

bool clipboardHasText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Empty text counts as none, so Paste is not offered when it would insert nothing.
    return data && data->hasText() && !data->text().isEmpty();
}

}  // namespace

bool editActionApplies(const QWidget* control, EditAction action) {
    const TextTarget t = resolve(control);
    if (!control || !control->isEnabled()) return false;
    bool hasSelection = false;
    bool hasText = false;
    bool masked = false;
    if (t.line) {
        hasSelection = t.line->hasSelectedText();
        hasText = !t.line->text().isEmpty();
        masked = t.line->echoMode() != QLineEdit::Normal;
    } else if (t.plain) {
        hasSelection = t.plain->textCursor().hasSelection();
        hasText = !t.plain->document()->isEmpty();
    } else if (t.rich) {
        hasSelection = t.rich->textCursor().hasSelection();
        hasText = !t.rich->document()->isEmpty();
    } else if (t.view) {
        if (action != EditAction::SelectAll) return false;
        const auto mode = t.view->selectionMode();
        return t.view->model() && t.view->model()->rowCount(t.view->rootIndex()) > 0 &&
               (mode == QAbstractItemView::ExtendedSelection || mode == QAbstractItemView::MultiSelection);
    } else {
        return false;
    }
    switch (action) {
    case EditAction::SelectAll: return hasText;
    case EditAction::Cut: return hasSelection && !t.readOnly && !masked;
    case EditAction::Copy: return hasSelection && !masked;
    case EditAction::Clear: return hasSelection && !t.readOnly;
    case EditAction::Paste: return !t.readOnly && clipboardHasText();
    }
    return false;
}

void performEditAction(QWidget* control, EditAction action) {
    // The check is repeated here, so a caller need not ask first, and the code below can rely on a
    // usable target.
    if (!editActionApplies(control, action)) return;
    const TextTarget t = resolve(control);
    // Only SelectAll gets this far for a view, so the action needs no further test.
    if (t.view) {
        t.view->selectAll();
        return;
    }
    // The spin box's own selectAll leaves out its prefix and suffix, which selecting in the inner
    // line edit would include.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control); spin && action == EditAction::SelectAll) {
        spin->selectAll();
        return;
    }
    if (t.line) {
        switch (action) {
        case EditAction::SelectAll: t.line->selectAll(); break;
        case EditAction::Cut: t.line->cut(); break;
        case EditAction::Copy: t.line->copy(); break;
        case EditAction::Paste: t.line->paste(); break;
        case EditAction::Clear: t.line->del(); break;  // with a selection: removes just it
        }
        return;
    }
    // QPlainTextEdit and QTextEdit offer these methods under the same names but share no base
    // class that declares them, hence the generic lambda.
    auto apply = [action](auto* edit) {
        switch (action) {
        case EditAction::SelectAll: edit->selectAll(); break;
        case EditAction::Cut: edit->cut(); break;
        case EditAction::Copy: edit->copy(); break;
        case EditAction::Paste: edit->paste(); break;
        case EditAction::Clear: {
            // textCursor returns a copy: removing through it edits the document, and setting it
            // back moves the visible cursor to match.
            QTextCursor c = edit->textCursor();
            c.removeSelectedText();
            edit->setTextCursor(c);
            break;
        }
        }
    };
    if (t.plain) apply(t.plain);
    else if (t.rich) apply(t.rich);
}

namespace {

// Keeps the pad's bars enabled as they apply to the focused control: on opening the pad, when
// the focus moves, when the focused control's selection changes and when the clipboard does.
class EditPad : public QObject {
public:
    EditPad(QMenu* menu, QMenuBar* bar) : QObject(menu), bar_(bar) {
        struct Bar {
            EditAction action;
            const char* text;
            QKeySequence keys;
            const char* tip;
        };
        const Bar bars[] = {
            {EditAction::Cut, "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X),
             "Removes the selection and places it onto the Clipboard"},
            {EditAction::Copy, "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C),
             "Copies the selection onto the Clipboard"},
            {EditAction::Paste, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V),
             "Pastes the contents of the Clipboard"},
            {EditAction::Clear, "Cle&ar", QKeySequence(),
             "Removes the selection and does not place it onto the Clipboard"},
            {EditAction::SelectAll, "Select A&ll", QKeySequence(Qt::CTRL | Qt::Key_A),
             "Selects all text or items in the current window"},
        };
        size_t i = 0;
        for (const Bar& b : bars) {
            if (b.action == EditAction::SelectAll) menu->addSeparator();
            QAction* a = menu->addAction(QString::fromUtf8(b.text));
            a->setShortcut(b.keys);
            a->setStatusTip(QString::fromUtf8(b.tip));
            const EditAction action = b.action;
            connect(a, &QAction::triggered, this, [this, action] { performEditAction(target_, action); });
            actions_[i++] = {action, a};
        }
        connect(menu, &QMenu::aboutToShow, this, &EditPad::refresh);
        // Escape closes the pad and goes straight back to the box, not to the menu bar (where a
        // second Escape would be needed, and a third would close the form).
        connect(menu, &QMenu::aboutToHide, this, [this] {
            QTimer::singleShot(0, this, [this] {
                if (bar_ && bar_->hasFocus() && target_ && target_->isVisible())
                    target_->setFocus(Qt::MenuBarFocusReason);
            });
        });
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { track(now); });
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &EditPad::refresh);
        track(QApplication::focusWidget());
    }

    // A disabled action also ignores its shortcut, so the states must be right even while the menu
    // is closed.
    void refresh() {
        for (auto& [action, bar] : actions_) bar->setEnabled(editActionApplies(target_, action));
    }

private:
    void track(QWidget* now) {
        // Opening the pad from the keyboard gives the menu bar the focus for a moment: the pad
        // still acts on the control the user was in.
        if (qobject_cast<QMenuBar*>(now) || qobject_cast<QMenu*>(now)) return;
        target_ = now;
        // Drops the previous control's signals, so that only the current one causes refreshes. On
        // the first call both handles are empty and this does nothing.
        disconnect(selection_);
        disconnect(text_);
        const TextTarget t = resolve(now);
        if (t.line) {
            selection_ = connect(t.line, &QLineEdit::selectionChanged, this, &EditPad::refresh);
            // Typing can change whether there is any text, on which Select All depends, without
            // changing a selection.
            text_ = connect(t.line, &QLineEdit::textChanged, this, &EditPad::refresh);
        } else if (t.plain) {
            selection_ = connect(t.plain, &QPlainTextEdit::selectionChanged, this, &EditPad::refresh);
            text_ = connect(t.plain, &QPlainTextEdit::textChanged, this, &EditPad::refresh);
        } else if (t.rich) {
            selection_ = connect(t.rich, &QTextEdit::selectionChanged, this, &EditPad::refresh);
            text_ = connect(t.rich, &QTextEdit::textChanged, this, &EditPad::refresh);
        }
        refresh();
    }

    std::array<std::pair<EditAction, QAction*>, 5> actions_{};
    QPointer<QMenuBar> bar_;
    // Becomes null when the control is deleted; editActionApplies then answers false for every
    // action.
    QPointer<QWidget> target_;
    QMetaObject::Connection selection_;
    QMetaObject::Connection text_;
};

}  // namespace

namespace {

// Going to the menu bar (Alt+E) is not leaving the box: its selection stays, so that the pad's
// Cut and Copy find it. The toolkit's boxes drop their selection on any other leaving.
class SelectionKeeper : public QObject {
public:
    explicit SelectionKeeper(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("tarvenSelectionKeeper"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::FocusOut) return false;
        auto* focus = static_cast<QFocusEvent*>(e);
        if (focus->reason() != Qt::MenuBarFocusReason) return false;
        if (!qobject_cast<QLineEdit*>(watched) && !qobject_cast<QPlainTextEdit*>(watched) &&
            !qobject_cast<QTextEdit*>(watched))
            return false;
        QFocusEvent asPopup(QEvent::FocusOut, Qt::PopupFocusReason);
        QCoreApplication::sendEvent(watched, &asPopup);
        return true;
    }
};

void keepSelectionsForTheMenuBar() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app ||
        app->findChild<SelectionKeeper*>(QStringLiteral("tarvenSelectionKeeper"), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new SelectionKeeper(app));
}

}  // namespace

QMenu* installEditMenu(QMenuBar* bar) {
    bar->clear();
    QMenu* menu = bar->addMenu(QStringLiteral("&Edit"));
    menu->menuAction()->setStatusTip(QStringLiteral("Edits text or current selection"));
    new EditPad(menu, bar);
    keepSelectionsForTheMenuBar();
    return menu;
}

}  // namespace tarven
