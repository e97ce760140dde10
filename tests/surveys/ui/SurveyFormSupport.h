#pragma once
// The survey fixture with the register forms' helpers, and a script that answers the modal forms
// of a run in order.

#include "records/ui/PickList.h"
#include "registers/ui/RegisterFormSupport.h"
#include "surveys/SurveysFixture.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

namespace tarven::test {

// Answers the modal forms of a run in order: each step waits until the active modal form has its
// object name ("PICKCUSTOMER", "ADMNSIGN") and then acts on it. A step runs from an event of its
// own, so a step that opens a further modal form does not hold the script up.
class ModalScript {
public:
    using Step = std::function<void(QDialog*)>;
    ModalScript() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    ModalScript& on(const QString& formName, Step step) {
        steps_.push_back({formName, std::move(step)});
        return *this;
    }
    // Closes the form (Quit / Escape).
    ModalScript& quit(const QString& formName) {
        return on(formName, [](QDialog* d) { d->reject(); });
    }
    bool done() const { return steps_.empty() && !running_; }
    int left() const { return int(steps_.size()); }

private:
    void poll() {
        if (steps_.empty() || running_) return;
        QWidget* w = QApplication::activeModalWidget();
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || d->objectName() != steps_.front().name) return;
        Step step = std::move(steps_.front().step);
        steps_.pop_front();
        running_ = true;
        QTimer::singleShot(0, &timer_, [this, form = QPointer<QDialog>(d), step = std::move(step)] {
            running_ = false;
            if (form) step(form);
        });
    }
    struct Entry {
        QString name;
        Step step;
    };
    QTimer timer_;
    std::deque<Entry> steps_;
    bool running_ = false;
};

// A pick-list step of a script: highlights the row of `code` and chooses it.
inline ModalScript::Step pickStep(const QString& code) {
    return [code](QDialog* d) {
        auto* pick = qobject_cast<PickListForm*>(d);
        ASSERT_NE(pick, nullptr);
        RecordGrid& grid = pick->grid();
        for (int r = 0; r < grid.records().rowCount(); ++r)
            if (grid.records().rowAt(r)->text("CODE") == code) grid.highlightRow(r);
        EXPECT_TRUE(pick->select()) << code.toStdString();
    };
}

}  // namespace tarven::test
