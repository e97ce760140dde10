/*
 * Closes the active modal widget at each timer tick, so a dialog's nested event loop ends
 * unattended.
 */
#include "common/ui/FormTestSupport.h"

namespace tarven::test {

ModalWatchdog::ModalWatchdog(int ms) {
    timer_.setInterval(ms);
    QObject::connect(&timer_, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    timer_.start();
}

ModalWatchdog::~ModalWatchdog() { timer_.stop(); }

}  // namespace tarven::test
