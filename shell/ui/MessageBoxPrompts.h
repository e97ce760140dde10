#pragma once
// The prompts of the running program: real message boxes, wait windows and a progress window.

#include "platform/Prompts.h"

#include <QElapsedTimer>

class QProgressDialog;

namespace tarven {

// Shows real QMessageBoxes.
class MessageBoxPrompts : public Prompts {
public:
    MessageBoxPrompts();
    ~MessageBoxPrompts() override;
    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    void wait(const QString& text, int ms) override;
    void progress(const QString& text, qint64 done, qint64 total) override;
    void progressEnd() override;
    bool cancellableProgress(const QString& text, qint64 done, qint64 total) override;

private:
    void showProgress(const QString& text, qint64 done, qint64 total, bool cancellable);

    static constexpr int kCancellableAfterMs = 1000;
    QProgressDialog* progress_ = nullptr;
    QElapsedTimer held_;
    bool cancelPressed_ =
        false;  // Cancel (or Escape, or the close box) on the window up now  // since the first report of cancellable work not shown yet
};

}  // namespace tarven
