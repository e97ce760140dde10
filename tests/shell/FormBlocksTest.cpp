/*
 * The tests build the forms' boxes, buttons and menus as real Qt widgets, send them key and mouse
 * events and compare what they show with what they hand back. Tests that depend on focus call
 * showActive first and then move about with focus, because entering and leaving a box triggers its
 * colour and its normalising. A box has two readings: text() is what stands in it now, value() the
 * form a caller receives. The shortcut popup and the Edit menu work on such boxes through the
 * clipboard, which all tests share and which is therefore cleared before its state matters.
 */
#include "shell/EditMenu.h"
#include "shell/FormBlocks.h"
#include "shell/ShortcutPopup.h"

#include "common/TestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace tarven;

namespace {

// Shows `w` and waits until it is the active window, so that focus moves as it does for a user.
void showActive(QWidget* w) {
    // Activation is up to the window system and arrives as an event, so events are run for up to
    // two seconds. A window that does not become active is recorded as a failure, but the
    // assertion ends this helper only; the calling test goes on.
    w->show();
    w->activateWindow();
    QElapsedTimer t;
    t.start();
    while (QApplication::activeWindow() != w && t.elapsed() < 2000) QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), w);
}

// Serves effects that come later through a timer. The condition is asked once more after the time
// is up, so the result is its latest state and not merely whether the loop ran out.
bool waitUntil(const std::function<bool()>& done, int ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The reason given is the Tab key, on which a line edit selects its whole text. Tests that want to
// add to a text therefore move the cursor to the end first, or typing would replace it.
void focus(QWidget* w) {
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

// Each character goes as a key press of its own, carrying only the text and no key code, so rules
// that act during typing run once for each character. The widget needs no focus for this, as the
// event is sent to it directly.
void typeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// Sends both halves of the key stroke, since a widget may act on either. A key that the widget
// does not accept is passed on by Qt to its parents, which is how the surrounding dialog gets to
// see Enter and Escape.
void pressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

QString accessibleName(QWidget* w) {
    // Qt may have no accessible interface for a widget; the empty string then fails the comparison
    // in the test instead of crashing it.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QColor base(QWidget* w) { return w->palette().color(QPalette::Base); }

}  // namespace

// The three kinds differ in how they treat blanks and width. A generated code is trimmed, filled
// with zeros on the left and cut on the right, so "123456789" keeps its first eight digits. Text
// loses its outer blanks and is filled with blanks on the right: "  ACME LTD " is trimmed to eight
// characters and gets two blanks to make ten. Plain text is left alone.
TEST(EntryNormalisation, Table) {
    struct Case {
        EntryKind kind;
        int width;
        QString typed;
        QString value;
    };
    const Case cases[] = {
        {EntryKind::GeneratedCode, 8, "12", "00000012"},
        {EntryKind::GeneratedCode, 8, "  7 ", "00000007"},
        {EntryKind::GeneratedCode, 8, "00000012", "00000012"},
        {EntryKind::GeneratedCode, 8, "123456789", "12345678"},
        {EntryKind::GeneratedCode, 8, "", ""},       // no code typed: no code made up
        {EntryKind::GeneratedCode, 8, "    ", ""},
        {EntryKind::Text, 10, "  ACME LTD ", "ACME LTD  "},
        {EntryKind::Text, 10, "ACME", "ACME      "},
        {EntryKind::Text, 5, "ABCDEFGH", "ABCDE"},   // cut to the field width
        {EntryKind::Text, 8, "FLR 09", "FLR 09  "},  // inner blanks kept
        {EntryKind::Text, 4, "", "    "},
        {EntryKind::Plain, 20, " as typed ", " as typed "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normaliseEntry(c.kind, c.width, c.typed), c.value)
            << int(c.kind) << " '" << c.typed.toStdString() << "'";
}

// Typing upper-cases at once; leaving the box normalises what it shows and value() gives the
// normalised value even before the box was ever left.
TEST(EntryBox, UpperCasesAsTypedAndNormalisesOnLeaving) {
    QDialog form;
    auto* name = new EntryBox("CustomerName", EntryKind::Text, 12, &form);
    auto* code = new EntryBox("Code", EntryKind::GeneratedCode, 8, &form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(name);
    layout->addWidget(code);
    showActive(&form);

    EXPECT_EQ(name->maxLength(), 12);
    EXPECT_EQ(code->maxLength(), 8);
    focus(name);
    // The box still shows the leading blanks while it has the focus, whereas value() already trims
    // them and pads the remaining eight characters to twelve.
    typeText(name, "  acme ltd");
    EXPECT_EQ(name->text(), "  ACME LTD");
    EXPECT_EQ(name->value(), "ACME LTD    ");
    // Ten of the twelve places are taken, so the nine new characters cannot all fit. The test asks
    // only that the width is kept, not how many of them were let in.
    name->insert("xyzxyzxyz");  // beyond the width: refused by the box
    EXPECT_LE(name->text().size(), 12);
    name->setText("  acme ltd");
    EXPECT_EQ(name->text(), "  ACME LTD");  // set text is upper-cased too

    // Giving the other box the focus is what makes this one normalise its text; no call asks for
    // it.
    focus(code);
    EXPECT_EQ(name->text(), "ACME LTD    ");
    typeText(code, "42");
    focus(name);
    EXPECT_EQ(code->text(), "00000042");
    // Coming back to a padded box: the padding is out of the way so typing goes on at the end.
    EXPECT_EQ(name->text(), "ACME LTD");
    // Moves the cursor behind the text and drops the selection made on entering by Tab; otherwise
    // the "s" would replace the whole name. With the padding gone, the letter lands directly after
    // LTD. Left in place, the padding would have filled all twelve characters and no letter would
    // fit.
    name->end(false);
    typeText(name, "s");
    EXPECT_EQ(name->text(), "ACME LTDS");
    focus(code);
    EXPECT_EQ(name->text(), "ACME LTDS   ");

    // A value set by code is normalised at once, without waiting for the box to be left, even
    // though this box has the focus.
    code->setValue("7");
    EXPECT_EQ(code->text(), "00000007");
    name->setValue("  tea  ");
    EXPECT_EQ(name->value(), "TEA         ");

    // Switching the rule off also covers text set by code, not only typed text.
    name->setUpperCase(false);
    name->setText("MixEd");
    EXPECT_EQ(name->text(), "MixEd");
}

TEST(EntryBox, NarrowBoxShowsWhereItsPaddedTextBegins) {
    QDialog form;
    auto* wide = new EntryBox("Description", EntryKind::Text, 100, &form);
    auto* other = new EntryBox("Code", EntryKind::Text, 8, &form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(wide);
    layout->addWidget(other);
    // The box is far too narrow for 100 characters. With the cursor left at the end of the padded
    // text, it would scroll there and show nothing but blanks, so the cursor has to return to the
    // start.
    wide->setFixedWidth(120);
    showActive(&form);
    focus(other);

    wide->setValue("SHORT");
    EXPECT_EQ(wide->cursorPosition(), 0);  // set while not focused
    focus(wide);
    wide->end(false);
    typeText(wide, "ER");
    focus(other);  // leaving pads to 100 characters
    // SHORTER has seven characters, so 93 blanks follow it.
    EXPECT_EQ(wide->text().size(), 100);
    EXPECT_EQ(wide->cursorPosition(), 0);
}

TEST(EntryBox, YellowWhileFocusedWhiteAfter) {
    QDialog form;
    auto* box = new EntryBox("A", EntryKind::Text, 10, &form);
    auto* memo = new MemoBox("Comments", &form);
    auto* other = new QLineEdit(&form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(box);
    layout->addWidget(memo);
    layout->addWidget(other);
    showActive(&form);

    // The form may give its first box the focus when it is shown. Moving the focus to the plain
    // line edit first makes sure that both boxes start from their unfocused colour.
    focus(other);
    EXPECT_EQ(base(box), QColor(Qt::white));
    EXPECT_EQ(base(memo), QColor(Qt::white));
    focus(box);
    EXPECT_EQ(base(box), QColor(Qt::yellow));
    focus(memo);
    EXPECT_EQ(base(box), QColor(Qt::white));
    EXPECT_EQ(base(memo), QColor(Qt::yellow));
    EXPECT_EQ(base(memo->viewport()), QColor(Qt::yellow));  // the part that is painted
    focus(other);
    EXPECT_EQ(base(memo), QColor(Qt::white));
}

TEST(MemoBox, KeepsTextAsTyped) {
    MemoBox memo("Address");
    // The line break, the indented second line and the blank at the end must all survive, as a
    // memo has no width to be padded or cut to.
    memo.setValue("12 High Street\n  Little Town ");
    EXPECT_EQ(memo.value(), "12 High Street\n  Little Town ");
    typeText(&memo, "x");
    // The small letter stays small: a memo does not change typed text to upper case.
    EXPECT_TRUE(memo.value().contains('x'));
    // Tab leads to the next control instead of putting a tab character into the text.
    EXPECT_TRUE(memo.tabChangesFocus());
    EXPECT_TRUE(hasShortcutPopup(&memo));
}

TEST(MaskedBox, UpperCaseTwentyCharactersShownAsAsterisks) {
    MaskedBox box("Password");
    EXPECT_EQ(box.echoMode(), QLineEdit::Password);
    EXPECT_EQ(box.maxLength(), 20);
    // The echo character is asked of the box's own style with the box as argument, because Qt
    // takes it from the style and other widgets may use a different one.
    EXPECT_EQ(box.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &box), '*');
    // Eight characters including the blank at the end, which is not trimmed; the row of eight
    // asterisks below therefore counts it too.
    box.setText("abc 123 ");
    EXPECT_EQ(box.text(), "ABC 123 ");
    EXPECT_EQ(box.value(), "ABC 123 ");  // kept as typed
    EXPECT_TRUE(hasShortcutPopup(&box));
    // What the box shows hides the characters.
    EXPECT_EQ(box.displayText(), QString(8, '*'));
}

// The forms' other password boxes: their own echo character, letter-case rule and length.
TEST(MaskedBox, MaskingOptions) {
    // Masking lists the echo character, whether letters are turned to upper case, and the greatest
    // length. In the last row "abcdef" meets a length of four, so "abcd" is kept and four
    // asterisks are shown.
    const struct {
        Masking masking;
        const char* typed;
        const char* kept;
    } cases[] = {
        {{QLatin1Char('#'), false, 255}, "Pa55 word", "Pa55 word"},
        {{QLatin1Char('#'), true, 20}, "Pa55 word", "PA55 WORD"},
        {{QLatin1Char('*'), false, 4}, "abcdef", "abcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        MaskedBox box("Password", c.masking);
        EXPECT_EQ(box.echoMode(), QLineEdit::Password);
        EXPECT_EQ(box.maxLength(), c.masking.maxLength);
        EXPECT_EQ(box.upperCase(), c.masking.upperCase);
        EXPECT_EQ(box.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &box),
                  c.masking.echo.unicode());
        typeText(&box, c.typed);
        EXPECT_EQ(box.value(), c.kept);
        // The number of echo characters follows the text that was kept, not the text that was
        // typed.
        EXPECT_EQ(box.displayText(), QString(QString(c.kept).size(), c.masking.echo));
    }
}

TEST(FormLayout, LabelsNameTheirBoxes) {
    QDialog form;
    auto* rows = new QFormLayout(&form);
    auto* name = new EntryBox("CustomerName", EntryKind::Text, 40, &form);
    auto* memo = new MemoBox("Address", &form);
    // The helper ties the label to the box as its buddy, so the label's shortcut key would lead to
    // the box. The box's accessible name is checked separately, since a screen reader announces
    // that.
    QLabel* l1 = addLabelledRow(rows, "Customer Name", name);
    QLabel* l2 = addLabelledRow(rows, "Address", memo);
    EXPECT_EQ(l1->buddy(), name);
    EXPECT_EQ(l2->buddy(), memo);
    EXPECT_EQ(accessibleName(name), "Customer Name");
    EXPECT_EQ(accessibleName(memo), "Address");

    auto* quit = new QuitButton(&form);
    EXPECT_EQ(accessibleName(quit), "Quit");

    QLineEdit* line = messageLine("Enter the Data Location", &form);
    // The line only shows text: neither a click nor Tab can bring the focus to it, so it does not
    // interrupt the way from box to box.
    EXPECT_TRUE(line->isReadOnly());
    EXPECT_EQ(line->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(line->text(), "Enter the Data Location");
}

// Enter must never press a button: not from a box, not even from the focused button itself.
TEST(Buttons, EnterPressesNoButton) {
    // In a QDialog, Qt makes push buttons automatic defaults, so Enter in a box would press one of
    // them. The test covers the properties that prevent this and then the keys themselves.
    QDialog form;
    auto* box = new EntryBox("A", EntryKind::Text, 10, &form);
    QPushButton* save = makeButton("&Save", &form);
    QPushButton* del = makeButton("&Delete", &form);
    auto* quit = new QuitButton(&form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(box);
    layout->addLayout(buttonRow({save, del, quit}));
    // Only Save and Delete are counted. A press of Quit would show in another way, as it closes
    // the form, which is why the form must still be visible at the end.
    int pressed = 0;
    QObject::connect(save, &QPushButton::clicked, [&] { ++pressed; });
    QObject::connect(del, &QPushButton::clicked, [&] { ++pressed; });
    showActive(&form);

    // The cast gives the list a single element type, which the braces need because quit has a
    // class of its own.
    for (QPushButton* b : {save, del, static_cast<QPushButton*>(quit)}) {
        EXPECT_FALSE(b->autoDefault());
        EXPECT_FALSE(b->isDefault());
    }
    // The ampersand stays in the caption, so Alt and the letter still work as the keyboard way to
    // the button.
    EXPECT_EQ(save->text(), "&Save");

    focus(box);
    pressKey(box, Qt::Key_Return);
    pressKey(box, Qt::Key_Enter);
    // An automatic default button becomes the default as soon as it gets the focus, so the
    // property is looked at again in that state before the keys are tried.
    focus(del);
    EXPECT_FALSE(del->isDefault());
    pressKey(del, Qt::Key_Return);
    pressKey(del, Qt::Key_Enter);
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(form.isVisible());
}

TEST(Buttons, QuitAndEscapeCloseTheForm) {
    {
        QDialog form;
        auto* quit = new QuitButton(&form);
        showActive(&form);
        // A click takes effect before it returns, so the form can be examined straight away,
        // unlike after Escape in the second block.
        quit->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    {
        QDialog form;
        auto* box = new EntryBox("A", EntryKind::Text, 10, &form);
        auto* quit = new QuitButton(&form);
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(box);
        layout->addWidget(quit);
        int quitPressed = 0;
        QObject::connect(quit, &QPushButton::clicked, [&] { ++quitPressed; });
        showActive(&form);
        focus(box);
        pressKey(box, Qt::Key_Escape);  // Escape presses Quit (shown pressed for a moment)
        // The press ends only after a short delay, so the form is still open when the key event
        // returns and the test has to wait for it to close.
        EXPECT_TRUE(waitUntil([&] { return !form.isVisible(); }));
        // A QDialog closes on Escape by itself, with the same result. The count proves that the
        // key went through the button, so whatever is connected to Quit runs, and runs once.
        EXPECT_EQ(quitPressed, 1);
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
}

TEST(ShortcutPopup, BarsAndWhenTheyApply) {
    QDialog form;
    auto* box = new EntryBox("Name", EntryKind::Text, 20, &form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(box);
    showActive(&form);
    focus(box);
    // Whatever an earlier test or another program left on the clipboard would enable Paste and
    // upset the check for an empty one.
    QGuiApplication::clipboard()->clear();

    box->setText("HELLO WORLD");
    box->deselect();
    {
        // Each block builds a new popup after the box and the clipboard have been set up, so the
        // bars are judged by the state they found. No block relies on an open popup following
        // later changes.
        ShortcutPopup popup(box);
        QStringList texts;
        for (QAction* a : popup.actions()) texts << a->text();
        EXPECT_EQ(texts, (QStringList{"&Select All", "Cu&t", "&Copy", "&Paste", "Cle&ar",
                                      "Spell&check"}));
        EXPECT_TRUE(popup.selectAllBar()->isEnabled());
        EXPECT_FALSE(popup.cutBar()->isEnabled());    // no selection
        EXPECT_FALSE(popup.copyBar()->isEnabled());
        EXPECT_FALSE(popup.clearBar()->isEnabled());
        EXPECT_FALSE(popup.pasteBar()->isEnabled());  // nothing on the clipboard
        EXPECT_TRUE(popup.spellcheckBar()->isEnabled());
        popup.selectAllBar()->trigger();
        EXPECT_EQ(box->selectedText(), "HELLO WORLD");
    }
    // Six characters take in the blank after HELLO, so cutting leaves exactly "WORLD" and the
    // clipboard holds "HELLO " with its blank.
    box->setSelection(0, 6);
    {
        ShortcutPopup popup(box);
        EXPECT_TRUE(popup.cutBar()->isEnabled());
        EXPECT_TRUE(popup.copyBar()->isEnabled());
        EXPECT_TRUE(popup.clearBar()->isEnabled());
        popup.cutBar()->trigger();
        EXPECT_EQ(box->text(), "WORLD");
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "HELLO ");
    }
    {
        ShortcutPopup popup(box);
        EXPECT_TRUE(popup.pasteBar()->isEnabled());
        // Position 5 is the end of "WORLD", so the pasted text is added behind it and replaces
        // nothing.
        box->setCursorPosition(5);
        popup.pasteBar()->trigger();
        EXPECT_EQ(box->text(), "WORLDHELLO ");
    }
    // Marks "WORLD" in "WORLDHELLO ". The clipboard still holds "HELLO " from the cut, and the
    // check after clearing would notice if the removed word had replaced it.
    box->setSelection(0, 5);
    {
        ShortcutPopup popup(box);
        popup.clearBar()->trigger();  // removes without touching the clipboard
        EXPECT_EQ(box->text(), "HELLO ");
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "HELLO ");
    }
    // With everything selected and text on the clipboard, only the read-only state can be what
    // disables Cut, Clear and Paste. Copy changes nothing in the box and stays available.
    box->setReadOnly(true);
    box->selectAll();
    {
        ShortcutPopup popup(box);
        EXPECT_FALSE(popup.cutBar()->isEnabled());
        EXPECT_FALSE(popup.clearBar()->isEnabled());
        EXPECT_FALSE(popup.pasteBar()->isEnabled());
        EXPECT_TRUE(popup.copyBar()->isEnabled());
    }
    // A masked box gives nothing away through Cut or Copy.
    MaskedBox password("Password");
    password.setText("SECRET");
    // The selection is needed for the check to mean something: without one, Cut and Copy would be
    // disabled in an ordinary box too. Clear stays enabled because it removes the text without
    // revealing it.
    password.selectAll();
    ShortcutPopup masked(&password);
    EXPECT_FALSE(masked.cutBar()->isEnabled());
    EXPECT_FALSE(masked.copyBar()->isEnabled());
    EXPECT_TRUE(masked.clearBar()->isEnabled());
}

// Right-clicking a box (or a memo box's text area) opens the popup for that box; a box whose
// popup was taken off opens none.
TEST(ShortcutPopup, RightClickOpensItForTheBox) {
    QDialog form;
    auto* box = new EntryBox("Name", EntryKind::Text, 20, &form);
    auto* memo = new MemoBox("Comments", &form);
    auto* bare = new EntryBox("Folder", EntryKind::Plain, 255, &form);
    // Boxes get their popup when they are built, so one that should have none must have it taken
    // off afterwards.
    detachShortcutPopup(bare);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(box);
    layout->addWidget(memo);
    layout->addWidget(bare);
    showActive(&form);
    EXPECT_FALSE(hasShortcutPopup(bare));

    // Sends the event a right click causes and returns the box that the opened popup belongs to,
    // or null if no popup or one of another kind came up. The control is read before the popup is
    // closed, as a menu may delete itself on closing.
    auto rightClick = [](QWidget* target) -> QWidget* {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &e);
        QWidget* popup = QApplication::activePopupWidget();
        auto* menu = qobject_cast<ShortcutPopup*>(popup);
        QWidget* control = menu ? menu->control() : nullptr;
        if (popup) popup->close();
        QApplication::processEvents();
        return control;
    };
    EXPECT_EQ(rightClick(box), box);
    // A memo is a scroll area, so the mouse reaches its viewport and not the memo. The popup must
    // still name the memo, since that is what holds the text and the selection.
    EXPECT_EQ(rightClick(memo->viewport()), memo);
    // A line edit may bring up Qt's own menu here, which the lambda reports as null. Only a
    // shortcut popup for this box would make the check fail.
    EXPECT_NE(rightClick(bare), bare);
    EXPECT_EQ(qobject_cast<ShortcutPopup*>(QApplication::activePopupWidget()), nullptr);

    attachShortcutPopup(box);  // a second attach changes nothing
    EXPECT_EQ(rightClick(box), box);
}

TEST(EditMenu, PadBarsAndTheirState) {
    QMainWindow window;
    // This pad is there to be removed: installing the Edit menu clears the bar, and the count of
    // one below shows that File has gone.
    window.menuBar()->addMenu("&File");
    QMenu* pad = installEditMenu(window.menuBar());
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* box = new EntryBox("Name", EntryKind::Text, 20, central);
    auto* memo = new MemoBox("Comments", central);
    layout->addWidget(box);
    layout->addWidget(memo);
    window.setCentralWidget(central);
    showActive(&window);

    ASSERT_EQ(window.menuBar()->actions().size(), 1);  // the run time's pads are gone
    EXPECT_EQ(pad->title(), "&Edit");
    EXPECT_EQ(pad->menuAction()->statusTip(), "Edits text or current selection");
    struct Bar {
        QString text;
        QKeySequence keys;
        QString tip;
    };
    // The row without text or keys is the separator, fifth in the list and so at index 4 in the
    // loop. The order matters, as the bars are picked out by index afterwards.
    const Bar expected[] = {
        {"Cu&t", QKeySequence("Ctrl+X"), "Removes the selection and places it onto the Clipboard"},
        {"&Copy", QKeySequence("Ctrl+C"), "Copies the selection onto the Clipboard"},
        {"&Paste", QKeySequence("Ctrl+V"), "Pastes the contents of the Clipboard"},
        {"Cle&ar", QKeySequence(), "Removes the selection and does not place it onto the Clipboard"},
        {"", QKeySequence(), ""},
        {"Select A&ll", QKeySequence("Ctrl+A"), "Selects all text or items in the current window"},
    };
    const QList<QAction*> bars = pad->actions();
    // Must stop the test if the count is wrong, because the loop and the lines after it use fixed
    // indexes up to 5.
    ASSERT_EQ(bars.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bars[i]->isSeparator(), i == 4);
        EXPECT_EQ(bars[i]->text(), expected[i].text);
        EXPECT_EQ(bars[i]->shortcut(), expected[i].keys);
        EXPECT_EQ(bars[i]->statusTip(), expected[i].tip);
    }
    QAction* cut = bars[0];
    QAction* copy = bars[1];
    QAction* paste = bars[2];
    QAction* clear = bars[3];
    QAction* selectAll = bars[5];

    QGuiApplication::clipboard()->clear();
    // The bars work on the control that has the focus, so the box needs it before its selection
    // can have any effect on them.
    focus(box);
    box->setText("ONE TWO");
    box->deselect();
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_FALSE(paste->isEnabled());
    box->setSelection(0, 3);  // the selection changing updates the bars at once
    EXPECT_TRUE(cut->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(clear->isEnabled());
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ONE");
    EXPECT_TRUE(paste->isEnabled());  // and the clipboard changing

    // The bars follow the focus.
    memo->setPlainText("first line");
    // The memo has no selection, so Cut goes off although the box had one a moment ago. Leaving
    // the box also pads its text, which the later check of its value allows for.
    focus(memo);
    EXPECT_FALSE(cut->isEnabled());
    selectAll->trigger();
    EXPECT_EQ(memo->textCursor().selectedText(), "first line");
    EXPECT_TRUE(cut->isEnabled());
    clear->trigger();
    EXPECT_EQ(memo->toPlainText(), "");
    // Pasting brings back "ONE", copied from the box earlier, so Clear did not put "first line" on
    // the clipboard.
    paste->trigger();
    EXPECT_EQ(memo->toPlainText(), "ONE");
    // None of the commands given while the memo had the focus reached the box: it still holds its
    // seven characters, padded with thirteen blanks.
    EXPECT_EQ(box->value(), QString("ONE TWO").leftJustified(20));

    // Opening the pad brings the bars up to date too.
    box->setReadOnly(true);
    focus(box);
    box->selectAll();
    // The signal is sent by hand, so the update made on opening runs without a menu appearing and
    // taking over the input.
    emit pad->aboutToShow();
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_FALSE(paste->isEnabled());
}

TEST(FormBlocks, PrintPicturesExist) {
    // Qt hands back a null picture, not an error, when an image cannot be loaded, so a missing one
    // would otherwise show only as an empty place on a button.
    EXPECT_FALSE(printerPicture().isNull());
    EXPECT_FALSE(previewPicture().isNull());
}
