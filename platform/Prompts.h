#pragma once
// Every message box, question and transient wait window of the system goes through Prompts,
// so that forms and procedures can be driven by tests with a scripted stand-in.

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QWidget;

namespace tarven {

enum class Icon { None, Exclamation, Question, Information, Stop };
enum class Buttons { Ok, OkCancel, YesNo };
enum class Answer { Ok, Cancel, Yes, No };

struct Shown {
    enum class Kind { Message, Wait };
    Kind kind = Kind::Message;
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    Answer answer = Answer::Ok;
    int waitMs = 0;
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // A modal message box; returns the button pressed.
    virtual Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) = 0;
    // A transient wait window that disappears by itself after `ms` milliseconds.
    virtual void wait(const QString& text, int ms) = 0;

    // The forms' common shapes.
    void message(const QString& text, const QString& title, Icon icon = Icon::Exclamation) {
        ask(text, title, icon, Buttons::Ok);
    }
    void problem(const QString& text) { message(text, QStringLiteral("Problem")); }
    bool yesNo(const QString& text, const QString& title, Icon icon = Icon::Exclamation) {
        return ask(text, title, icon, Buttons::YesNo) == Answer::Yes;
    }

    // Parent for real dialogs; the scripted stand-in ignores it.
    void setParent(QWidget* parent) { parent_ = parent; }
    QWidget* parent() const { return parent_; }

private:
    QWidget* parent_ = nullptr;
};

// Shows real QMessageBoxes.
class MessageBoxPrompts : public Prompts {
public:
    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    void wait(const QString& text, int ms) override;
};

// Answers questions in order from a script and records everything shown. A question with no
// scripted answer left gets the "safe" answer (No, Cancel or Ok).
class ScriptedPrompts : public Prompts {
public:
    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    void wait(const QString& text, int ms) override;

    void answer(Answer a) { script_.push_back(a); }
    void answers(std::initializer_list<Answer> as) { script_.insert(script_.end(), as); }

    const std::vector<Shown>& shown() const { return shown_; }
    std::vector<Shown> messages() const;   // without wait windows
    QStringList texts() const;             // texts of the message boxes, in order
    const Shown* last() const;             // last message box, or nullptr
    void clear() { shown_.clear(); script_.clear(); }

private:
    std::deque<Answer> script_;
    std::vector<Shown> shown_;
};

}  // namespace tarven
