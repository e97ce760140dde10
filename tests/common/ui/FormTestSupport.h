#pragma once
// Helpers for the tests of forms: a watchdog that closes any modal dialog left open, so that a
// failed assertion never hangs a run, and the modal dialog showing now.

#include "common/TestSupport.h"

#include <QApplication>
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

}  // namespace tarven::test
