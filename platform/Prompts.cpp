/*
 * Throttles progress reports on their way to the prompts, swaps the dialogs' parent for a scope,
 * and plays scripted answers in place of real windows. ProgressSteps turns a cancel reported by
 * the prompts into a lasting stop for its caller. ScriptedPrompts takes answers from the front of
 * a queue and keeps boxes and waits in one list, progress reports in another.
 */
#include "platform/Prompts.h"

namespace tarven {

bool ProgressSteps::step(const QString& text, qint64 done, qint64 total) {
    if (cancelled_) return false;
    const bool newStep = !shown_ || text != text_;
    // With total 0 only a count of 0 is an edge, so step(text) with its default counts is not
    // throttled.
    const bool edge = done == 0 || (total > 0 && done >= total);
    // After a report at 0 ms, counts at 40 and 90 ms return here unseen; the timer restarts only
    // when a report is shown.
    if (!newStep && !edge && since_.isValid() && since_.elapsed() < 100) return true;
    text_ = text;
    shown_ = true;
    since_.start();
    if (cancel_ == Cancel::No) {
        prompts_.progress(text, done, total);
        return true;
    }
    cancelled_ = prompts_.cancellableProgress(text, done, total);
    return !cancelled_;
}

PromptsParent::PromptsParent(Prompts& prompts, QWidget* form)
    : prompts_(prompts), previous_(prompts.parent()) {
    prompts_.setParent(form);
}

PromptsParent::~PromptsParent() { prompts_.setParent(previous_); }

Answer ScriptedPrompts::ask(const QString& text, const QString& title, Icon icon, Buttons buttons) {
    Answer a;
    if (!script_.empty()) {
        a = script_.front();
        script_.pop_front();
    } else {
        a = buttons == Buttons::YesNo      ? Answer::No
            : buttons == Buttons::OkCancel ? Answer::Cancel
                                           : Answer::Ok;
    }
    Shown s;
    s.kind = Shown::Kind::Message;
    s.text = text;
    s.title = title;
    s.icon = icon;
    s.buttons = buttons;
    s.answer = a;
    shown_.push_back(s);
    return a;
}

void ScriptedPrompts::wait(const QString& text, int ms) {
    Shown s;
    s.kind = Shown::Kind::Wait;
    s.text = text;
    s.waitMs = ms;
    shown_.push_back(s);
}

void ScriptedPrompts::progress(const QString& text, qint64 done, qint64 total) {
    progress_.push_back({text, done, total});
}

bool ScriptedPrompts::cancellableProgress(const QString& text, qint64 done, qint64 total) {
    progress(text, done, total);
    ++cancellableReports_;
    return cancelAt_ > 0 && cancellableReports_ >= cancelAt_;
}

void ScriptedPrompts::progressEnd() {
    ++progressEnds_;
    // Disarms only once the cancel has fired; a window closed earlier leaves the running count for
    // the next one.
    if (cancelAt_ > 0 && cancellableReports_ >= cancelAt_) {
        cancelAt_ = 0;
        cancellableReports_ = 0;
    }
}

std::vector<Shown> ScriptedPrompts::messages() const {
    std::vector<Shown> out;
    for (const Shown& s : shown_)
        if (s.kind == Shown::Kind::Message) out.push_back(s);
    return out;
}

QStringList ScriptedPrompts::texts() const {
    QStringList out;
    for (const Shown& s : shown_)
        if (s.kind == Shown::Kind::Message) out << s.text;
    return out;
}

const Shown* ScriptedPrompts::last() const {
    // The pointer leads into shown_, so recording another entry or calling clear() may invalidate
    // it.
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
        if (it->kind == Shown::Kind::Message) return &*it;
    return nullptr;
}

}  // namespace tarven
