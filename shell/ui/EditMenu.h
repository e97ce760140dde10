#pragma once
// The menu bar's single Edit pad and the standard edit actions that it and the right-click popup
// perform on a text control.

class QMenu;
class QMenuBar;
class QWidget;

namespace tarven {

// Replaces the menu bar's pads by the Edit pad (Cut, Copy, Paste, Clear, Select All), whose bars
// act on the control that has the focus. Returns the pad's menu.
QMenu* installEditMenu(QMenuBar* bar);

enum class EditAction { SelectAll, Cut, Copy, Paste, Clear };

// Whether `action` applies to `control` now: Cut and Clear need a selection in a writable
// control, Copy a selection that may be shown, Paste text on the clipboard and a writable
// control, Select All a text control or a list. Controls of other kinds: false.
bool editActionApplies(const QWidget* control, EditAction action);
// Performs the platform's standard `action` on `control` (nothing when it does not apply).
void performEditAction(QWidget* control, EditAction action);

}  // namespace tarven
