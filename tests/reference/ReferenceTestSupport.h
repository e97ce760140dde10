#pragma once
// A data folder with the sixteen permanent tables, the context the forms are handed, and small
// helpers to drive the real forms offscreen.

#include "common/ui/FormTestSupport.h"
#include "database/Schema.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "shell/OpenForms.h"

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

inline QString trimmed(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && s[e - 1] == QLatin1Char(' ')) --e;
    return s.left(e);
}

class FormsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.valid());
        store.emplace(
            TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing));
        for (const TableLayout& l : permanentTables()) store->createTable(l);
        ctx = std::make_unique<FormContext>(FormContext{globals, prompts, *store, openForms});
    }

    Table table(const QString& name) const { return store->table(name); }

    qint64 add(const QString& tableName, const QVariantMap& values) {
        return store->table(tableName).appendByName(values);
    }

    // The live values of `field` in `tag` order, trailing blanks removed.
    QStringList live(const QString& tableName, const QString& tag, const QString& field) const {
        QStringList out;
        ScanOptions o;
        o.tag = tag;
        store->table(tableName).scan(o, [&](const Row& r) {
            out << trimmed(r.text(field));
            return true;
        });
        return out;
    }

    std::optional<Row> find(const QString& tableName, const QString& tag, const QString& key) const {
        const Table t = store->table(tableName);
        return t.seek(tag, t.makeKey(tag, {key}));
    }

    TempFolder folder;
    Globals globals;
    ScriptedPrompts prompts;
    OpenForms openForms;
    std::optional<TableStore> store;
    std::unique_ptr<FormContext> ctx;
};

inline bool waitUntil(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Shows a form and waits until it is the active window, so focus moves as it does for a user.
inline void showActive(QWidget* w) {
    w->show();
    w->activateWindow();
    waitUntil([w] { return QApplication::activeWindow() == w; });
}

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
