#pragma once
// Every message box, question and transient wait window of the system goes through Prompts,
// so that forms and procedures can be driven by tests with a scripted stand-in.

#include <QElapsedTimer>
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

    // Long work the user waits for (a receive, a package, pack and reindex, a scan import): a
    // window with the step's text and a count, painted again on every call so that it never
    // looks hung. `total` 0 means the count is not known. progressEnd() takes it down. Callers
    // normally go through ProgressSteps, which throttles the calls and always ends the window.
    virtual void progress(const QString& text, qint64 done, qint64 total) {
        (void)text;
        (void)done;
        (void)total;
    }
    virtual void progressEnd() {}
    // The same window with a Cancel button, for work the user may stop; it comes up only once
    // the work has taken a second, so that a quick run does not flash a window. True once the
    // user has pressed Cancel (or closed the window) since the window went up.
    virtual bool cancellableProgress(const QString& text, qint64 done, qint64 total) {
        progress(text, done, total);
        return false;
    }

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

// The progress of one piece of long work. Each step() with a new text, the first and the last
// count of a step (done == total) always reach the prompts; counts in between at most every
// 100 ms. The window is taken down when the object goes, however the work ends.
//
// Work the user may stop is cancellable: its window carries Cancel, and step() answers false
// once the user pressed it.
class ProgressSteps {
public:
    enum class Cancel { No, Offered };
    explicit ProgressSteps(Prompts& prompts, Cancel cancel = Cancel::No)
        : prompts_(prompts), cancel_(cancel) {}
    ~ProgressSteps() {
        if (shown_) prompts_.progressEnd();
    }
    ProgressSteps(const ProgressSteps&) = delete;
    ProgressSteps& operator=(const ProgressSteps&) = delete;

    // False when the user cancelled (never for work that is not cancellable).
    bool step(const QString& text, qint64 done = 0, qint64 total = 0);
    bool cancelled() const { return cancelled_; }

private:
    Prompts& prompts_;
    Cancel cancel_;
    QString text_;
    QElapsedTimer since_;
    bool shown_ = false;
    bool cancelled_ = false;
};

// Makes `form` the parent of the prompts' real message boxes while it lives.
class PromptsParent {
public:
    PromptsParent(Prompts& prompts, QWidget* form);
    ~PromptsParent();
    PromptsParent(const PromptsParent&) = delete;
    PromptsParent& operator=(const PromptsParent&) = delete;

private:
    Prompts& prompts_;
    QWidget* previous_;
};

// One progress report as the scripted prompts recorded it.
struct ProgressShown {
    QString text;
    qint64 done = 0;
    qint64 total = 0;
};

// Answers questions in order from a script and records everything shown. A question with no
// scripted answer left gets the "safe" answer (No, Cancel or Ok).
class ScriptedPrompts : public Prompts {
public:
    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    void wait(const QString& text, int ms) override;
    void progress(const QString& text, qint64 done, qint64 total) override;
    void progressEnd() override;
    // Cancellable reports are recorded the same way. Armed with cancelProgressAt(n), Cancel is
    // pressed at the n-th cancellable report from then on (from 1, whatever window it is in) and
    // stays pressed until that window is taken down; later windows run to their end.
    bool cancellableProgress(const QString& text, qint64 done, qint64 total) override;
    void cancelProgressAt(int report) { cancelAt_ = report; }

    void answer(Answer a) { script_.push_back(a); }
    void answers(std::initializer_list<Answer> as) { script_.insert(script_.end(), as); }

    const std::vector<Shown>& shown() const { return shown_; }
    std::vector<Shown> messages() const;  // without wait windows
    QStringList texts() const;            // texts of the message boxes, in order
    const Shown* last() const;            // last message box, or nullptr
    void clear() {
        shown_.clear();
        script_.clear();
        progress_.clear();
        progressEnds_ = 0;
        cancelAt_ = 0;
        cancellableReports_ = 0;
    }

    // The progress reports, in order, and how often a progress window was taken down.
    const std::vector<ProgressShown>& progressShown() const { return progress_; }
    int progressEnds() const { return progressEnds_; }

private:
    std::deque<Answer> script_;
    std::vector<Shown> shown_;
    std::vector<ProgressShown> progress_;
    int progressEnds_ = 0;
    int cancelAt_ = 0;
    int cancellableReports_ = 0;
};

}  // namespace tarven
