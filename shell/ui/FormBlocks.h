#pragma once
// The blocks every form is built from, so that all forms look and behave alike:
// - EntryBox: a single-line box that upper-cases its input as typed, is yellow while it has the
//   focus and white otherwise, normalises its value on leaving and carries the right-click popup;
// - MemoBox: a several-line box kept as typed, yellow while focused, with the popup;
//   both keep only what survey packages can carry (see keepTyped) and say so when they leave a
//   character out;
// - makeButton / QuitButton / buttonRow: push buttons that Enter presses only when they have the
//   focus (Enter in a box presses none);
// - messageLine, heading, addLabelledRow: the read-only message line and label + box rows.
// Every box is the buddy of its label, so that the label's text is the box's accessible name.
// The boxes and buttons are in FormBlocks.cpp; beside it, what every form shares without building
// it: FormConventions.cpp (the filter applied to each form, the fit to the screen), FormTabOrder.cpp,
// FormKeys.cpp (F8, Enter on a button), FormAccessibility.cpp (the screen reader's view) and
// FormPictures.cpp (the drawn pictures).

#include "shell/EntryText.h"

#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include <initializer_list>

class QBoxLayout;
class QCoreApplication;
class QDialog;
class QFormLayout;
class QHBoxLayout;
class QInputMethodEvent;
class QKeyEvent;
class QLabel;
class QMimeData;

namespace tarven {

class Prompts;

// The rules a box applies to what is typed or pasted into it.
struct TypingRules {
    bool upperCase = true;   // letters become capitals ("ß" becomes "SS")
    bool singleLine = true;  // a line break (CR LF counts as one), tab or other white space
                             // becomes a blank; a several-line box keeps line breaks and tabs
    bool codePage = true;    // only characters of the package code page (Windows-1252), after
                             // upper-casing, are kept; settings boxes (folders, passwords) keep
                             // any character
};

// What a box keeps of a typed or pasted text.
struct KeptText {
    QString text;              // what is kept, in the order typed
    QStringList refused;       // characters left out: not in the code page, or control codes
    QStringList refusedUpper;  // characters left out: their capital is not in the code page
    bool cut = false;          // characters left out because the box had no room for them
    bool changed = false;      // text differs from what was typed
    bool anyLeftOut() const { return !refused.isEmpty() || !refusedUpper.isEmpty() || cut; }
};

// Applies `rules` to `typed` character by character. `room` is the most characters the result
// may have (-1: no limit): a character whose kept form does not fit is left out with every one
// after it (a capital that turns into two letters is never split).
KeptText keepTyped(const QString& typed, const TypingRules& rules, int room = -1);

// The plain words that tell the user what `kept` left out ("" when nothing). `width` is the
// box's width (for the "full" case, 0: none); a masked box does not show the characters.
QString leftOutNotice(const KeptText& kept, int width, bool masked = false);

class LeftOutNotice;

class EntryBox : public QLineEdit {
    Q_OBJECT
public:
    // `name` becomes the object name (the spell-check caption names the box by it); `width` is
    // the field width and the most characters the box takes (GeneratedCode: 8).
    EntryBox(const QString& name, EntryKind kind, int width, QWidget* parent = nullptr);

    EntryKind kind() const { return kind_; }
    int fieldWidth() const { return maxLength(); }

    // The normalised value, whether or not the box has been left yet.
    QString value() const { return normaliseEntry(kind_, fieldWidth(), text()); }
    // Shows `v`, upper-cased (when the box upper-cases) and normalised.
    void setValue(const QString& v);

    // Upper-casing as typed is on by default; folder boxes switch it off where the file system
    // tells upper and lower case apart.
    void setUpperCase(bool on);
    bool upperCase() const { return upperCase_; }
    TypingRules typingRules() const;

    // Puts `typed` in place of the characters from `start` to `end` as typing would: through
    // the box's rules, saying what they leave out (a screen reader's or on-screen keyboard's
    // insert and set calls come this way).
    void typeIn(int start, int end, const QString& typed);

signals:
    // What was left out of one typing or pasting attempt, in the words shown beside the box.
    void leftOut(const QString& notice);

protected:
    // Entering a Text box takes its padding blanks off (so typing can go on at its end) and
    // leaving it puts them back: both emit textChanged, so forms that watch for edits use
    // textEdited.
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;

private:
    friend class EntryValidator;
    // The validator's step: applies the typing rules to what changed since the box last showed.
    void keep(QString& input, int& pos);

    EntryKind kind_;
    bool upperCase_ = true;
    bool setting_ = false;  // inside setValue: the program's own value, only upper-cased
    QString shown_;         // the text as the box last showed it
    LeftOutNotice* notice_ = nullptr;
};

// How a password box shows and takes its characters.
struct Masking {
    QChar echo = QLatin1Char('*');  // shown for every character
    bool upperCase = true;          // upper-cases what is typed
    int maxLength = 20;             // the most characters the box takes
};

// A password box: every character shown as the masking's echo character, kept as typed (no
// normalisation). By default (the administrator gate's) upper case, at most 20 characters,
// shown as "*".
class MaskedBox : public EntryBox {
    Q_OBJECT
public:
    static constexpr int kMaxLength = Masking{}.maxLength;
    explicit MaskedBox(const QString& name, QWidget* parent = nullptr);
    MaskedBox(const QString& name, const Masking& masking, QWidget* parent = nullptr);
};

// A several-line box (addresses, comments): kept as typed, yellow while focused, with the popup.
// Tab moves to the next box instead of typing a tab.
class MemoBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MemoBox(const QString& name, QWidget* parent = nullptr);

    QString value() const { return toPlainText(); }
    void setValue(const QString& v);
    // Replaces the whole text as the user would (the spell check's corrections): through the
    // box's rules, saying what they leave out, and undoable.
    void typeOver(const QString& text);

signals:
    void leftOut(const QString& notice);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool event(QEvent* e) override;

private:
    // Any text that reaches the box some other way (a screen reader's insert and set calls)
    // passes the same rules once it is in.
    void keepInserted(int position, int added);

    LeftOutNotice* notice_ = nullptr;
    bool setting_ = false;  // the program's own value, or the rules' own correction
};

// What every form of the program shares without building it itself, applied by one filter on
// the application (installed at start-up, and by the tests' main) to each of the program's own
// forms as it first shows:
// - the Edit pad in a menu bar of the form's own, so that mouse and Alt+E reach it while the
//   form (modal over the main window and its menu bar) is up; it acts on the focused box;
// - the right-click popup on every text box, read-only ones included (a box whose popup was
//   taken off with detachShortcutPopup stays without);
// - read-only boxes out of the Tab order, and the Tab order in reading order (readingOrder);
// - buttons that share a caption named after the box each acts on ("Spellcheck Address");
// - the size: a form never larger than the screen it opens on (fitToScreen);
// - no close box where the form asks for none (offerNoCloseButton);
// - Shift+F10 opening the right-click popup, as the Menu key does;
// - for screen readers, drop-down lists named after their labels and the open popup in the tree.
void installFormConventions(QCoreApplication* app);
// Whether installFormConventions has been called on `app`.
bool formConventionsInstalled(const QCoreApplication* app);

// The widgets of `form` that Tab visits, in reading order: line by line from the top, left to
// right within a line (widgets whose tops lie within half the smaller height of each other share
// a line); the boxes, lists and grids first, then the push buttons in the same order. Only
// visible widgets that take the Tab key count; the parts of composite controls (a date box's
// editor, a grid's viewport) do not.
QList<QWidget*> readingOrder(QWidget* form);
// Sets the Tab order of `form` to readingOrder(form).
void setReadingTabOrder(QWidget* form);

// Fits `form` into `available` (the screen's free area) with room for the window's frame: it
// shrinks to it, and what cannot shrink scrolls (the form's content goes into a scroll area);
// the form is moved to lie inside it.
void fitToScreen(QWidget* form, const QRect& available);

// Leaves the close box off `window`'s frame (the menus that end only through Quit).
void offerNoCloseButton(QWidget* window);

// After a message about one box: the focus goes to the box (its text selected, ready to be typed
// over), not back to the button that showed the message.
void focusBox(QWidget* box);

// The F8 key types `text` (the date the program started) into whichever box has the focus, as
// if it had been typed there. Installed once on the application at start-up.
void installF8Text(QCoreApplication* app, const QString& text);

// The focus colours of entry and memo boxes.
QColor focusedBoxColour();    // yellow
QColor unfocusedBoxColour();  // white
// Sets a box's background colour (its palette's Base).
void setBoxColour(QWidget* box, const QColor& c);

// A push button with `text` ("&Ok": the letter after & is the access key) that is never the
// default button: Enter (either Enter key) presses it only while it has the focus, as Space does.
QPushButton* makeButton(const QString& text, QWidget* parent = nullptr);

// The Quit picture button: accessible name "Quit", answers the Escape key, and closes `form`
// (reject) when pressed. A form whose Quit must do more does it in its reject().
class QuitButton : public QPushButton {
    Q_OBJECT
public:
    explicit QuitButton(QDialog* form);
};

// Makes Enter (and the keypad's Enter) press `button` while it has the focus (makeButton and
// QuitButton do this already).
void pressOnEnter(QPushButton* button);

// A row of buttons (left to right, with a stretch before them when `alignRight`).
QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons, bool alignRight = true);

// The read-only message line at the top of a form.
QLineEdit* messageLine(const QString& text, QWidget* parent = nullptr);

// A heading label in a larger bold font.
QLabel* heading(const QString& text, QWidget* parent = nullptr);

// Adds the row "label: box" to `form`; the label is the box's buddy. Returns the label.
QLabel* addLabelledRow(QFormLayout* form, const QString& label, QWidget* box);

// Creates a label for `box` (its buddy) for layouts other than a form layout.
QLabel* labelFor(QWidget* box, const QString& label, QWidget* parent = nullptr);

// The pictures of the print buttons: "Print" and "Print List" carry the printer, "Print Labels"
// the preview.
QIcon printerPicture();
QIcon previewPicture();
// The picture of the spell buttons: "abc" with a tick under it.
QIcon spellPicture();

}  // namespace tarven
