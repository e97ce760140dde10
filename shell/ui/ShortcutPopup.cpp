/*
 * Puts a right-click menu on a control through an event filter object that lives as the control's
 * child. attachShortcutPopup() creates this hook, and finding it again among the children, by name
 * and type, is how the other functions tell that the popup is on. A context-menu event makes the
 * hook build a fresh ShortcutPopup, whose bars go to the edit actions or to spellCheckControl().
 * The control is held by guarded pointers, since it may be destroyed while a menu or dialog is
 * open.
 */
#include "shell/ui/ShortcutPopup.h"

#include "shell/ui/EditMenu.h"
#include "shell/ui/SpellCheck.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tarven {

namespace {

const char* const kHookName = "tarvenShortcutPopupHook";

// Opens the popup when the control, or the part of it that takes the mouse, asks for a
// context menu.
class PopupHook : public QObject {
public:
    explicit PopupHook(QWidget* control) : QObject(control), control_(control) {
        setObjectName(QLatin1String(kHookName));
        for (QObject* o : watched()) o->installEventFilter(this);
    }
    // When the control itself is being destroyed, its guarded pointer is already null by the time
    // its children are deleted, so watched() is empty and nothing is touched.
    ~PopupHook() override {
        for (QObject* o : watched()) o->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::ContextMenu || !control_) return false;
        auto* menu = new ShortcutPopup(control_);
        // deleteLater, not delete: the menu hides before the chosen bar's triggered signal is
        // delivered, and that signal still needs the menu.
        QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        menu->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
        // Consuming the event keeps the control's built-in context menu from opening as well.
        return true;
    }

private:
    QList<QObject*> watched() const {
        QList<QObject*> list;
        if (!control_) return list;
        list << control_.data();
        // A scroll area gets mouse events on its viewport and a spin box on its inner line edit,
        // while the menu key goes to the widget with the focus; hence more than one object is
        // watched.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control_.data())) list << area->viewport();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(control_.data()))
            if (auto* edit = spin->findChild<QLineEdit*>()) list << edit;
        return list;
    }

    QPointer<QWidget> control_;
};

PopupHook* hookOf(const QWidget* control) {
    if (!control) return nullptr;
    for (QObject* child : control->children())
        if (child->objectName() == QLatin1String(kHookName))
            if (auto* hook = dynamic_cast<PopupHook*>(child)) return hook;
    return nullptr;
}

}  // namespace

void attachShortcutPopup(QWidget* control) {
    if (!control || hookOf(control)) return;
    // An invalid QVariant removes the dynamic property, which undoes the mark left by an earlier
    // detachShortcutPopup().
    control->setProperty("tarvenNoPopup", QVariant());
    new PopupHook(control);
}

void detachShortcutPopup(QWidget* control) {
    if (!control) return;
    delete hookOf(control);
    // The forms' conventions give every text box the popup; this one stays without.
    control->setProperty("tarvenNoPopup", true);
}

bool hasShortcutPopup(const QWidget* control) { return hookOf(control) != nullptr; }

ShortcutPopup::ShortcutPopup(QWidget* control, QWidget* parent) : QMenu(parent), control_(control) {
    setObjectName(QStringLiteral("SHORTCUT"));
    auto bar = [this](const QString& text, EditAction action) {
        QAction* a = addAction(text);
        // Enabled once, at construction; the popup does not follow later changes of the control,
        // so a new one is built for each request.
        a->setEnabled(editActionApplies(control_, action));
        connect(a, &QAction::triggered, this, [this, action] {
            if (control_) performEditAction(control_, action);
        });
        return a;
    };
    selectAll_ = bar(QStringLiteral("&Select All"), EditAction::SelectAll);
    cut_ = bar(QStringLiteral("Cu&t"), EditAction::Cut);
    copy_ = bar(QStringLiteral("&Copy"), EditAction::Copy);
    paste_ = bar(QStringLiteral("&Paste"), EditAction::Paste);
    clear_ = bar(QStringLiteral("Cle&ar"), EditAction::Clear);
    spellcheck_ = addAction(QStringLiteral("Spell&check"));
    // The control is held by a guarded pointer: the check's dialog may outlive the popup.
    connect(spellcheck_, &QAction::triggered, this, [target = control_] {
        if (target) spellCheckControl(target);
    });
}

bool spellCheckControl(QWidget* control) {
    if (!control) return false;
    // Only a text control's value is checked: not a date or number box, nor a masked box,
    // whose characters must not be shown in the dialog.
    bool readOnly = false;
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        if (line->echoMode() != QLineEdit::Normal) return false;
        // The inner edit of a date or number box is a QLineEdit too, and is recognised by its
        // parent.
        if (qobject_cast<QAbstractSpinBox*>(line->parentWidget())) return false;
        readOnly = line->isReadOnly();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        readOnly = plain->isReadOnly();
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        readOnly = rich->isReadOnly();
    } else {
        return false;
    }
    if (!control->isEnabled() || readOnly) return false;
    return spellCheckBox(control,
                         QStringLiteral("Checking Spelling '") + control->objectName() + QStringLiteral("'"));
}

}  // namespace tarven
