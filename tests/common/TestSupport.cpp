#include "common/TestSupport.h"

#include <QFile>

namespace tarven::test {

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

void later(std::function<void()> step, int ms) { QTimer::singleShot(ms, std::move(step)); }

ModalWatchdog::ModalWatchdog(int ms) {
    timer_.setInterval(ms);
    QObject::connect(&timer_, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    timer_.start();
}

ModalWatchdog::~ModalWatchdog() { timer_.stop(); }

}  // namespace tarven::test
