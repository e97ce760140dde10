// The keys every form shares: F8 types the start date, Enter presses the focused button.
#include "shell/ui/FormBlocks.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QTextEdit>

namespace tarven {

namespace {

// F8: the start date typed into the focused box.
class F8Text : public QObject {
public:
    F8Text(QObject* parent, QString text) : QObject(parent), text_(std::move(text)) {
        setObjectName(QStringLiteral("tarvenF8Text"));
    }
    void setText(const QString& text) { text_ = text; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_F8 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w != QApplication::focusWidget() || !takesText(w)) return false;
        // The date goes in as typed characters, through the box's own rules.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text_);
        QApplication::sendEvent(w, &typed);
        return true;
    }

private:
    static bool takesText(QWidget* w) {
        if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isReadOnly() && line->isEnabled();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly() && plain->isEnabled();
        if (auto* rich = qobject_cast<QTextEdit*>(w)) return !rich->isReadOnly() && rich->isEnabled();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return !spin->isReadOnly() && spin->isEnabled();
        return false;
    }

    QString text_;
};

// Enter on a focused push button presses it, as Space does.
class EnterPresses : public QObject {
public:
    explicit EnterPresses(QPushButton* button) : QObject(button) {
        setObjectName(QStringLiteral("tarvenEnterPresses"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->isEnabled() || !button->hasFocus()) return false;
        if (!key->isAutoRepeat()) button->animateClick();
        return true;
    }
};

}  // namespace

void installF8Text(QCoreApplication* app, const QString& text) {
    if (auto* existing =
            app->findChild<F8Text*>(QStringLiteral("tarvenF8Text"), Qt::FindDirectChildrenOnly)) {
        existing->setText(text);
        return;
    }
    app->installEventFilter(new F8Text(app, text));
}

void pressOnEnter(QPushButton* button) {
    if (!button ||
        button->findChild<EnterPresses*>(QStringLiteral("tarvenEnterPresses"), Qt::FindDirectChildrenOnly))
        return;
    button->installEventFilter(new EnterPresses(button));
}

}  // namespace tarven
