/*
 * Finds the words of a text, walks through the unknown ones and writes the corrected text back to
 * a text box. spellCheckBox() reads the box and calls spellCheck(), which runs a SpellSession over
 * a copy of the text and opens a SpellDialog only when the session has stopped at a word. The
 * dialog's answers change the session's text and move it on through advance(). The caller's string
 * is assigned only once the walk is done, so a cancelled check leaves it as it was.
 */
#include "shell/ui/SpellCheck.h"

#include "platform/Prompts.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/MessageBoxPrompts.h"
#include "shell/ui/SpellDialog.h"

#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

namespace tarven {

namespace {

bool isApostrophe(QChar c) { return c == QLatin1Char('\'') || c == QChar(0x2019); }
// Marks count as word characters so that a letter followed by a combining accent stays in one
// word.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark() || isApostrophe(c); }

}  // namespace

// Takes each run of word characters, trims the apostrophes at its ends and drops it if a digit is
// left in it. For "'Don't' 2nd" the first run is 0..7, trimmed to start 1 and length 5 ("Don't");
// "2nd" is dropped. A `from` inside a run is treated as the beginning of a word, so callers pass
// the end of the word just dealt with.
std::vector<WordSpan> spellWords(const QString& text, int from) {
    std::vector<WordSpan> words;
    const int n = int(text.size());
    int i = qMax(0, from);
    while (i < n) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        int start = i;
        while (i < n && isWordChar(text[i])) ++i;
        int end = i;
        while (start < end && isApostrophe(text[start])) ++start;
        while (end > start && isApostrophe(text[end - 1])) --end;
        // Nothing but apostrophes, as when the walk resumes at the closing quote after a word.
        if (start == end) continue;
        bool hasDigit = false;
        for (int k = start; k < end && !hasDigit; ++k) hasDigit = text[k].isDigit();
        if (!hasDigit) words.push_back({start, end - start});
    }
    return words;
}

SpellSession::SpellSession(SpellChecker& checker, QString text) : checker_(checker), text_(std::move(text)) {
    advance(0);
}

// Leaves the session either stopped at an unknown word or done. Words under Change All are
// replaced on the way without stopping. After changeAll("the") on "teh cat teh" the walk resumes
// at 3, replaces the word at 8, goes on from 11 and ends with an empty span there. Words are
// matched exactly, so "Teh" would still be asked about.
void SpellSession::advance(int from) {
    int pos = from;
    for (;;) {
        const std::vector<WordSpan> words = spellWords(text_, pos);
        bool replaced = false;
        for (const WordSpan& w : words) {
            const QString word = text_.mid(w.start, w.length);
            if (ignored_.contains(word) || checker_.check(word)) continue;
            if (const auto it = changes_.constFind(word); it != changes_.constEnd()) {
                text_.replace(w.start, w.length, *it);
                // Resuming behind the replacement means it is not checked itself, so one that
                // contains the unknown word cannot loop for ever.
                pos = w.start + int(it->size());
                replaced = true;  // the text moved: split it into words again from here
                break;
            }
            current_ = w;
            done_ = false;
            return;
        }
        if (!replaced) break;
    }
    current_ = {int(text_.size()), 0};
    done_ = true;
}

QStringList SpellSession::suggestions() const { return done_ ? QStringList() : checker_.suggest(word()); }

void SpellSession::change(const QString& replacement) {
    if (done_) return;
    text_.replace(current_.start, current_.length, replacement);
    advance(current_.start + int(replacement.size()));
}

void SpellSession::changeAll(const QString& replacement) {
    if (done_) return;
    // Stored before change(), which overwrites the word that word() reads and then uses the map
    // for the rest of the text.
    changes_.insert(word(), replacement);
    change(replacement);
}

void SpellSession::ignore() {
    if (done_) return;
    advance(current_.start + current_.length);
}

void SpellSession::ignoreAll() {
    if (done_) return;
    ignored_.insert(word());
    ignore();
}

bool SpellSession::add() {
    if (done_) return false;
    const bool stored = checker_.addToUserDictionary(word());
    // The walk moves on even if storing failed; the word had to be read before this step.
    ignore();
    return stored;
}

bool spellCheck(QString& text, const QString& caption, QWidget* parent) {
    return spellCheck(text, caption, parent, SpellChecker::Paths::defaults());
}

bool spellCheck(QString& text, const QString& caption, QWidget* parent, const SpellChecker::Paths& paths) {
    SpellChecker checker(paths);
    if (!checker.isValid()) {
        MessageBoxPrompts prompts;
        prompts.setParent(parent);
        prompts.problem(checker.error());
        return false;
    }
    SpellSession session(checker, text);
    if (!session.done()) {
        SpellDialog dialog(session, caption, parent);
        // Acceptance alone is not enough: the session must also have reached the end of the text.
        if (dialog.exec() != QDialog::Accepted || !session.done()) return false;
    }
    text = session.text();
    return true;
}

namespace {

QString boxText(QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box)) return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(box)) return rich->toPlainText();
    return {};
}

void setBoxText(QWidget* box, const QString& text) {
    // The corrections pass the box's own rules, as typing would (an entry box's go through its
    // validator).
    if (auto* memo = qobject_cast<MemoBox*>(box)) memo->typeOver(text);
    else if (auto* line = qobject_cast<QLineEdit*>(box)) line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(box)) rich->setPlainText(text);
}

}  // namespace

bool spellCheckBox(QWidget* box, const QString& caption) {
    if (!box) return false;
    // The dialog runs its own event loop, in which the box may be destroyed; the guard is tested
    // before the box is used again.
    QPointer<QWidget> guard(box);
    const QString before = boxText(box);
    QString string = before;
    if (!spellCheck(string, caption, box->window())) return false;
    if (!guard || string == before) return false;
    setBoxText(box, string);
    box->setFocus(Qt::OtherFocusReason);
    return true;
}

QPushButton* spellButton(QWidget* box, const QString& caption, QWidget* parent) {
    QPushButton* button = makeButton(QString(), parent);
    button->setIcon(spellPicture());
    button->setIconSize(QSize(24, 24));
    button->setAccessibleName(QStringLiteral("Spellcheck"));
    button->setToolTip(QStringLiteral("Spellcheck"));
    QPointer<QWidget> target(box);
    QObject::connect(button, &QPushButton::clicked, button, [target, caption] {
        if (target) spellCheckBox(target, caption);
    });
    return button;
}

}  // namespace tarven
