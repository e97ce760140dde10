#pragma once
// The reference fixture (a data folder with the sixteen permanent tables and the context the
// forms are handed) and small helpers to drive the real forms offscreen.

#include "common/ui/FormTestSupport.h"
#include "reference/ReferenceFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace tarven::test {

// Replaces a box's text by typing, as a user does (the box upper-cases what is typed).
inline void typeInto(QLineEdit* box, const QString& text) {
    box->setFocus(Qt::TabFocusReason);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Runs `step` on the modal dialog of type T as soon as one is up (polling), so that a step
// meant for a form opened later in a chain does not fire too early. Gives up after `ms`.
template <class T>
void whenModal(std::function<void(T*)> step, int ms = 5000) {
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, step = std::move(step), ms] {
        T* w = activeModal<T>();
        if (!w && clock->elapsed() < ms) return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (w) {
            QApplication::processEvents();
            step(w);
        }
    });
    timer->start();
}

// The text shown on a button without the access-key markers.
inline QString caption(const QPushButton* b) {
    QString s = b->text();
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(QLatin1Char('&'));
    s.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return s;
}

}  // namespace tarven::test
