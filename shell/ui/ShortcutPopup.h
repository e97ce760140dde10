#pragma once
// SHORTCUT, the right-click popup of text boxes, edit boxes and grid cells: Select All, Cut, Copy,
// Paste, Clear and Spellcheck. The first five act on the clicked control and are enabled as in
// the menu bar's Edit pad; Spellcheck is always enabled and does nothing when the control is not
// an enabled, writable text control.

#include <QMenu>
#include <QPointer>

class QAction;

namespace tarven {

// Gives `control` the popup on right-click (and on the keyboard's menu key). Works for
// QLineEdit, QPlainTextEdit, QTextEdit and QAbstractSpinBox (date boxes: edit bars only); grid
// delegates call it on the cell editors they create. Calling it twice is harmless.
void attachShortcutPopup(QWidget* control);
// Takes the popup off again (the control then shows no popup at all).
void detachShortcutPopup(QWidget* control);
// Whether `control` has the popup.
bool hasShortcutPopup(const QWidget* control);

class ShortcutPopup : public QMenu {
    Q_OBJECT
public:
    // The popup for `control`, with the bars enabled for its present state.
    explicit ShortcutPopup(QWidget* control, QWidget* parent = nullptr);

    QWidget* control() const { return control_; }
    QAction* selectAllBar() const { return selectAll_; }
    QAction* cutBar() const { return cut_; }
    QAction* copyBar() const { return copy_; }
    QAction* pasteBar() const { return paste_; }
    QAction* clearBar() const { return clear_; }
    QAction* spellcheckBar() const { return spellcheck_; }

private:
    QPointer<QWidget> control_;
    QAction* selectAll_;
    QAction* cut_;
    QAction* copy_;
    QAction* paste_;
    QAction* clear_;
    QAction* spellcheck_;
};

// The popup's spell check of `control`: only a text control (not a date or number box, not a
// masked box) that is enabled and not read-only is checked, with the caption
// "Checking Spelling '" + its object name + "'". When the check is completed and the text came
// back changed, the control takes it and gets the focus. Returns true when the control changed.
bool spellCheckControl(QWidget* control);

}  // namespace tarven
