#pragma once
// The spell-check call shared by the right-click popup and the spell buttons, and the walk
// through a text that the spelling dialog drives: the text goes in and comes back corrected, the
// caption names what is checked, and the result is true only when the check ran to its end.

#include "platform/SpellChecker.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class QPushButton;
class QWidget;

namespace tarven {

// The captions of the spell buttons.
inline QString spellCaptionComments() { return QStringLiteral("Checking Spelling in 'Comments'"); }
inline QString spellCaptionAddress() { return QStringLiteral("Checking Spelling in 'Address'"); }

// A word of a text: its start and length.
struct WordSpan {
    int start = 0;
    int length = 0;
    bool operator==(const WordSpan&) const = default;
};

// The words of `text` from position `from` on that are checked: runs of letters, with
// apostrophes inside a word kept ("don't", "O'Neill"). Hyphens and other punctuation divide
// words; a run holding a digit ("FLR09", "2nd") is not a word to check.
std::vector<WordSpan> spellWords(const QString& text, int from = 0);

// A walk through `text` word by word, stopping at each word the checker does not know. The
// session starts on the first such word; each answer moves it on to the next; done() at the end.
class SpellSession {
public:
    SpellSession(SpellChecker& checker, QString text);

    bool done() const { return done_; }
    const QString& text() const { return text_; }

    // The word stopped at, where it starts, and the checker's suggestions for it.
    QString word() const { return done_ ? QString() : text_.mid(current_.start, current_.length); }
    WordSpan span() const { return current_; }
    QStringList suggestions() const;

    void change(const QString& replacement);     // this occurrence
    void changeAll(const QString& replacement);  // this one and every later one
    void ignore();                               // this occurrence
    void ignoreAll();                            // every occurrence for the rest of the walk
    bool add();  // into the user dictionary (false when its file could not be written)

private:
    void advance(int from);

    SpellChecker& checker_;
    QString text_;
    WordSpan current_;
    bool done_ = false;
    QSet<QString> ignored_;
    QHash<QString, QString> changes_;
};

// The spell check of `text` with its dialog captioned `caption` (when not empty). Returns true
// when the check was completed, `text` then holding the corrected text; false when the user
// cancelled (text unchanged, whatever was corrected before) or the dictionary could not be
// loaded (a message says so). A text without unknown words completes at once without a dialog.
bool spellCheck(QString& text, const QString& caption, QWidget* parent);
bool spellCheck(QString& text, const QString& caption, QWidget* parent, const SpellChecker::Paths& paths);

// Checks the text of `box` (QLineEdit, QPlainTextEdit or QTextEdit) with `caption`; when the
// check is completed and the text changed, the box takes the corrected text and gets the focus.
// Returns true when the box changed.
bool spellCheckBox(QWidget* box, const QString& caption);

// The spell button beside a comments or address box: a picture button (accessible name
// "Spellcheck") that checks `box` with `caption`. Its enabled state is the caller's.
QPushButton* spellButton(QWidget* box, const QString& caption, QWidget* parent = nullptr);

}  // namespace tarven
