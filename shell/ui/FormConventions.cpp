// The conventions every form of the program follows, applied by one filter on the application as
// each form first shows (see installFormConventions in FormBlocks.h), and the fit of a form to its
// screen.
#include "shell/ui/FormBlocks.h"
#include "shell/ui/FormBlocksShared.h"

#include "shell/ui/EditMenu.h"
#include "shell/ui/ShortcutPopup.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMap>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <cstdlib>

#ifdef TARVEN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace tarven {

const char* const kFormScrollName = "tarvenFormScroll";

// The scroll area a form too large for its screen is wrapped in: a part of the form itself.
bool isFormScroll(const QObject* o) {
    return o && o->objectName() == QLatin1String(kFormScrollName) && qobject_cast<const QScrollArea*>(o);
}

// A part of a composite control (a spin box's editor, a combo box's, a grid's viewport).
bool insideComposite(const QWidget* w, const QWidget* form) {
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget()) {
        if (isFormScroll(p)) continue;
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QMenuBar*>(p))
            return true;
    }
    return false;
}

// The program's own forms (not the toolkit's message boxes, file and print dialogs).
bool isProgramForm(const QObject* o) {
    const auto* dialog = qobject_cast<const QDialog*>(o);
    return dialog && dialog->isWindow() &&
           QByteArray(dialog->metaObject()->className()).startsWith("tarven::");
}

namespace {

// A text box that shows a value and takes none: read with the screen reader's review keys, it is
// no stop for Tab (it would stand between the user and the buttons).
bool isReadOnlyBox(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(w)) return rich->isReadOnly();
    return false;
}

const char* const kTabStopBefore = "tarvenTabStop";

// Takes a read-only box out of the Tab order, and puts it back when it takes input again.
void placeReadOnlyBox(QWidget* w) {
    if (isReadOnlyBox(w)) {
        if (!(w->focusPolicy() & Qt::TabFocus)) return;
        w->setProperty(kTabStopBefore, int(w->focusPolicy()));
        w->setFocusPolicy(Qt::ClickFocus);
    } else if (const QVariant before = w->property(kTabStopBefore); before.isValid()) {
        w->setFocusPolicy(Qt::FocusPolicy(before.toInt()));
        w->setProperty(kTabStopBefore, QVariant());
    }
}

// The spoken name of a control: its accessible name, else its text.
QString spokenName(QWidget* w) {
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return spokenLabel(b->text());
    return {};
}

// Buttons that share a spoken name ("Pick", "Spellcheck", "Browse", "Clear") are named after
// what they act on: the box they were made for, else the nearest box to their left on their line.
void nameSharedButtons(QDialog* form) {
    QMap<QString, QList<QPushButton*>> byName;
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (b->isVisibleTo(form) && !spokenName(b).isEmpty()) byName[spokenName(b)] << b;
    QList<QWidget*> boxes;
    for (QWidget* w : form->findChildren<QWidget*>())
        if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w) ||
             qobject_cast<QAbstractItemView*>(w)) &&
            w->isVisibleTo(form) && !insideComposite(w, form))
            boxes << w;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        if (it.value().size() < 2) continue;
        for (QPushButton* b : it.value()) {
            QWidget* target = qobject_cast<QWidget*>(b->property("tarvenActsOn").value<QObject*>());
            if (!target) {
                const QRect br(b->mapTo(form, QPoint(0, 0)), b->size());
                int nearest = INT_MAX;
                for (QWidget* box : boxes) {
                    const QRect r(box->mapTo(form, QPoint(0, 0)), box->size());
                    const bool sameLine = r.top() <= br.center().y() && br.center().y() <= r.bottom();
                    const bool sameTop = qAbs(r.top() - br.top()) <= br.height() / 2;
                    if (!(sameLine || sameTop) || r.right() > br.left()) continue;
                    if (br.left() - r.right() < nearest) {
                        nearest = br.left() - r.right();
                        target = box;
                    }
                }
            }
            if (!target) continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(target);
            const QString what = iface ? iface->text(QAccessible::Name).trimmed() : QString();
            if (!what.isEmpty()) b->setAccessibleName(it.key() + QLatin1Char(' ') + what);
        }
    }
}

// Room a window manager's frame takes around a form (title bar and borders).
QSize frameAllowance(const QWidget* form) {
    if (form->isVisible() && form->frameGeometry().size() != form->size())
        return form->frameGeometry().size() - form->size();
    const int title = form->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, form);
    return {12, qMax(title, 24) + 12};
}

// Wraps what `form` shows, all but its menu bar, in a scroll area.
void wrapInScrollArea(QWidget* form) {
    QLayout* layout = form->layout();
    if (!layout || form->findChild<QScrollArea*>(QLatin1String(kFormScrollName), Qt::FindDirectChildrenOnly))
        return;
    QWidget* bar = layout->menuBar();
    if (bar) layout->setMenuBar(nullptr);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("tarvenFormContent"));
    content->setLayout(layout);  // takes the layout, and the widgets in it, from the form
    auto* area = new QScrollArea(form);
    area->setObjectName(QLatin1String(kFormScrollName));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidget(content);
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (bar) outer->setMenuBar(bar);
    outer->addWidget(area);
    // The focused control is scrolled into view however it got the focus.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        if (now && area->widget() && area->widget()->isAncestorOf(now)) area->ensureWidgetVisible(now, 8, 8);
    });
    // And the control the form opens on, once the form is laid out.
    QTimer::singleShot(0, area, [area] {
        QWidget* now = area->window()->focusWidget();
        if (now && area->widget() && area->widget()->isAncestorOf(now)) area->ensureWidgetVisible(now, 8, 8);
    });
}

}  // namespace

void fitToScreen(QWidget* form, const QRect& available) {
    if (!form || available.isEmpty()) return;
    const QSize room = available.size() - frameAllowance(form);
    if (QLayout* layout = form->layout()) layout->activate();
    QSize least = form->minimumSize().expandedTo(form->minimumSizeHint());
    QSize wanted = form->size();
    if (least.width() > room.width() || least.height() > room.height()) {
        wrapInScrollArea(form);
        if (QLayout* layout = form->layout()) layout->activate();
        // As much of the content as the screen has room for (a first showing held the form to a
        // part of the screen).
        if (auto* area =
                form->findChild<QScrollArea*>(QLatin1String(kFormScrollName), Qt::FindDirectChildrenOnly);
            area && area->widget()) {
            const int bars = form->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
            const QLayout* outer = form->layout();
            const int menu = outer && outer->menuBar() ? outer->menuBar()->sizeHint().height() : 0;
            wanted = wanted.expandedTo(area->widget()->sizeHint() + QSize(bars + 2, bars + 2 + menu));
        }
    }
    // What cannot shrink now scrolls: the form may be as small as the screen.
    if (form->minimumWidth() > room.width() || form->minimumHeight() > room.height())
        form->setMinimumSize(qMin(form->minimumWidth(), room.width()),
                             qMin(form->minimumHeight(), room.height()));
    if (form->maximumWidth() < form->minimumWidth() || form->maximumHeight() < form->minimumHeight())
        form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize size = wanted.boundedTo(room).expandedTo(form->minimumSize());
    if (size != form->size()) form->resize(size);
    // Inside the screen, frame and all.
    const QSize outer = size + frameAllowance(form);
    QPoint at = form->pos();
    at.setX(qBound(available.left(), at.x(), qMax(available.left(), available.right() + 1 - outer.width())));
    at.setY(qBound(available.top(), at.y(), qMax(available.top(), available.bottom() + 1 - outer.height())));
    if (at != form->pos()) form->move(at);
}

namespace {

// Opens the focused control's right-click popup at its text cursor, as the Menu key does.
void openContextMenuByKey(QWidget* w) {
    QPoint pos = w->rect().center();
    const QRect cursor = w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (cursor.isValid() && w->rect().contains(cursor.center())) pos = cursor.center();
    QContextMenuEvent e(QContextMenuEvent::Keyboard, pos, w->mapToGlobal(pos));
    QApplication::sendEvent(w, &e);
}

class FormConventions : public QObject {
public:
    explicit FormConventions(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("tarvenFormConventions"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress: return contextMenuKey(watched, static_cast<QKeyEvent*>(e));
        case QEvent::ReadOnlyChange: readOnlyChanged(watched); return false;
        case QEvent::Polish:
        case QEvent::Show: break;
        default: return false;
        }
        if (!isProgramForm(watched)) return false;
        auto* form = static_cast<QDialog*>(watched);
        if (e->type() == QEvent::Polish) {
            addEditPad(form);
            return false;
        }
        if (!form->property("tarvenConventions").toBool()) {
            form->setProperty("tarvenConventions", true);
            nameFromLabels(form);
            attachPopups(form);
            for (QWidget* w : form->findChildren<QWidget*>()) placeReadOnlyBox(w);
            nameSharedButtons(form);
            setReadingTabOrder(form);
            if (!(form->windowFlags() & Qt::WindowCloseButtonHint) &&
                (form->windowFlags() & Qt::CustomizeWindowHint))
                offerNoCloseButton(form);
        }
        // A maximised form (the print preview) already fills its screen: resizing it would undo that.
        if (form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return false;
        if (QScreen* screen = form->screen()) fitToScreen(form, screen->availableGeometry());
        return false;
    }

private:
    // Shift+F10 opens the right-click popup, as the Menu key does.
    static bool contextMenuKey(QObject* watched, QKeyEvent* key) {
        if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w != QApplication::focusWidget()) return false;
        openContextMenuByKey(w);
        return true;
    }

    static void readOnlyChanged(QObject* watched) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !isProgramForm(w->window()) || !w->window()->property("tarvenConventions").toBool()) return;
        placeReadOnlyBox(w);
        setReadingTabOrder(w->window());
    }

    static void addEditPad(QDialog* form) {
        QLayout* layout = form->layout();
        if (!layout || layout->menuBar()) return;
        // A window of a fixed size (the progress window) has no boxes to edit and no room.
        if (form->minimumSize() == form->maximumSize()) return;
        auto* bar = new QMenuBar(form);
        bar->setObjectName(QStringLiteral("EditPadBar"));
        installEditMenu(bar);
        layout->setMenuBar(bar);
    }

    // Every box whose label was made without labelFor carries the label's text as its name.
    static void nameFromLabels(QDialog* form) {
        for (QLabel* label : form->findChildren<QLabel*>()) {
            QWidget* box = label->buddy();
            if (!box) continue;
            nameAfterLabel(box, label->text());
            if (QWidget* proxy = box->focusProxy()) nameAfterLabel(proxy, label->text());
        }
    }

    static void attachPopups(QDialog* form) {
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (w->property("tarvenNoPopup").toBool() || insideComposite(w, form)) continue;
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                qobject_cast<QComboBox*>(w))
                attachShortcutPopup(w);
        }
    }
};

}  // namespace

void installFormConventions(QCoreApplication* app) {
    if (formConventionsInstalled(app)) return;
    app->installEventFilter(new FormConventions(app));
    installFormsAccessibility();
}

bool formConventionsInstalled(const QCoreApplication* app) {
    return app &&
           app->findChild<QObject*>(QStringLiteral("tarvenFormConventions"), Qt::FindDirectChildrenOnly);
}

void offerNoCloseButton(QWidget* window) {
#ifdef TARVEN_HAVE_XCB
    // An X11 window manager draws the buttons the window's Motif hints allow; the toolkit allows
    // every function when a window asks for none of the buttons, close included. Some window
    // managers draw a close box on any title bar whatever the hints say: the window is framed by
    // a border alone (the form shows its own caption), and closing is not among its functions.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    xcb_connection_t* c = x11->connection();
    if (!c) return;
    static const QByteArray name("_MOTIF_WM_HINTS");
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!reply) return;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    enum : uint32_t { Functions = 1, Decorations = 2 };
    enum : uint32_t { Resize = 2, Move = 4 };
    enum : uint32_t { Border = 2 };
    const uint32_t hints[5] = {Functions | Decorations, Resize | Move, Border, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom, atom, 32, 5, hints);
    xcb_flush(c);
#else
    // Elsewhere the toolkit leaves the close box off a window that does not ask for it.
    (void)window;
#endif
}

}  // namespace tarven
