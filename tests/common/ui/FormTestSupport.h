#pragma once
// Helpers for the tests of forms: a watchdog that closes any modal dialog left open, so that a
// failed assertion never hangs a run, and the modal dialog showing now.

#include "common/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tarven::test {

// Closes whatever modal widget is up every `ms` milliseconds after `ms`, until destroyed.
class ModalWatchdog {
public:
    explicit ModalWatchdog(int ms = 10000);
    ~ModalWatchdog();

private:
    QTimer timer_;
};

// The active modal dialog of type T, or nullptr.
template <class T>
T* activeModal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// Shows a form and waits until it is the active window, so focus moves as it does for a user.
inline void showActive(QWidget* w) {
    w->show();
    w->activateWindow();
    waitUntil([w] { return QApplication::activeWindow() == w; });
}

// Waits until a click started on `form` by a key has landed. An access key, a shortcut or the
// Enter key on a button presses it the way a click does: the button is held down for a moment,
// then clicks. Returns at once when no button of the form is down, as then nothing will click.
inline void waitForKeyClicks(QWidget* form) {
    QApplication::processEvents();  // the key's own handling, which may press a button
    const QPointer<QWidget> f(form);
    waitUntil([f] {
        if (!f) return true;  // the click closed and deleted it
        for (const QAbstractButton* b : f->findChildren<QAbstractButton*>())
            if (b->isDown()) return false;
        return true;
    });
}

}  // namespace tarven::test
