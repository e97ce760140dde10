#include "shell/ui/EditMenu.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/ShortcutPopup.h"
#include "shell/ui/SpellCheck.h"

#include "common/ui/FormTestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace tarven;

// googletest finds PrintTo by argument-dependent lookup, so the overload has to sit in the
// namespace QString belongs to, which these macros open when Qt is built with one. The quotes make
// leading and padding blanks visible in a failure message.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using test::showActive;
using test::waitForKeyClicks;
using test::waitUntil;

void focus(QWidget* w) {
    // The Tab reason matters: a line edit that gains the focus this way selects its whole text, so
    // typing straight afterwards would replace it. Tests that want to add text call end(false)
    // first.
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

// Sends presses only, straight to the widget, so it also works on a box that was never shown. It
// walks over single UTF-16 units, so a character beyond the basic plane would arrive as two
// halves; typeKeys handles those.
void typeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// The events carry a key code and no text, for keys that act instead of typing, such as Escape.
void pressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Asks the accessibility interface, as a screen reader does, so a name that comes from a buddy
// label is found too. QWidget::accessibleName() would return just the property set on the widget.
// Qt owns the interface, so it isn't deleted here; a widget without one gives an empty string.
QString accessibleName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QColor base(QWidget* w) { return w->palette().color(QPalette::Base); }

// Types `text` one character at a time as key presses and releases carrying the character, as
// a keyboard (or xdotool) delivers them; characters beyond the basic plane go as one key.
void typeKeys(QWidget* w, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString c(text.at(i));
        // A surrogate pair is joined into one key's text, and the extra ++i keeps the loop from
        // sending the low half again: the two units of an emoji make one press and one release.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()) c += text.at(++i);
        // Key_unknown leaves the box nothing but the text to go by, so letters that have no key
        // code of their own take the same path as plain ones.
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, c, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, c, Qt::NoModifier);
    }
}

// Puts `text` on the clipboard and pastes it with Ctrl+V.
void pasteKeys(QWidget* w, const QString& text) {
    // The text stays on the clipboard afterwards, so later Paste bars in the same process see it.
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace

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
        {EntryKind::GeneratedCode, 8, "", ""},  // no code typed: no code made up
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
    // Ten characters are typed, two of them leading blanks. The box goes on showing them while it
    // has the focus, but value() already drops both and fills the remaining eight up to 12.
    typeText(name, "  acme ltd");
    EXPECT_EQ(name->text(), "  ACME LTD");
    EXPECT_EQ(name->value(), "ACME LTD    ");
    name->insert("xyzxyzxyz");  // beyond the width: refused by the box
    EXPECT_LE(name->text().size(), 12);
    // setText bypasses the normalising: the leading blanks stay until the focus leaves, and only
    // the letter case changes. setValue, used further down, normalises what it is given at once.
    name->setText("  acme ltd");
    EXPECT_EQ(name->text(), "  ACME LTD");  // set text is upper-cased too

    // Moving the focus to the other box is the step that writes the padded form into this one,
    // from 8 characters to 12.
    focus(code);
    EXPECT_EQ(name->text(), "ACME LTD    ");
    typeText(code, "42");
    focus(name);
    EXPECT_EQ(code->text(), "00000042");
    // Coming back to a padded box: the padding is out of the way so typing goes on at the end.
    EXPECT_EQ(name->text(), "ACME LTD");
    // Drops the selection that Tab focus makes and puts the cursor after the last letter. Without
    // it the "s" would replace the whole name.
    name->end(false);
    typeText(name, "s");
    EXPECT_EQ(name->text(), "ACME LTDS");
    focus(code);
    EXPECT_EQ(name->text(), "ACME LTDS   ");

    code->setValue("7");
    EXPECT_EQ(code->text(), "00000007");
    name->setValue("  tea  ");
    EXPECT_EQ(name->value(), "TEA         ");

    // With upper-casing switched off, text set from here on keeps its case.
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
    // Far too narrow for 100 characters, so the cursor position decides which part can be seen. A
    // cursor left after the padding would scroll the box to blanks.
    wide->setFixedWidth(120);
    showActive(&form);
    // Focus goes elsewhere first, so that the value is set on a box the user isn't in.
    focus(other);

    wide->setValue("SHORT");
    EXPECT_EQ(wide->cursorPosition(), 0);  // set while not focused
    focus(wide);
    // Coming back has taken the padding off, leaving "SHORT" selected. Going to the end makes the
    // typed letters extend it to "SHORTER".
    wide->end(false);
    typeText(wide, "ER");
    focus(other);  // leaving pads to 100 characters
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

    // Showing the form may already have given the focus to its first box, so the focus is moved to
    // a neutral line edit before the resting colour is read.
    focus(other);
    EXPECT_EQ(base(box), QColor(Qt::white));
    EXPECT_EQ(base(memo), QColor(Qt::white));
    focus(box);
    EXPECT_EQ(base(box), QColor(Qt::yellow));
    focus(memo);
    EXPECT_EQ(base(box), QColor(Qt::white));
    EXPECT_EQ(base(memo), QColor(Qt::yellow));
    // A text edit paints its background on the viewport, a child widget, so the memo's own palette
    // alone would not prove that the user sees yellow.
    EXPECT_EQ(base(memo->viewport()), QColor(Qt::yellow));  // the part that is painted
    focus(other);
    EXPECT_EQ(base(memo), QColor(Qt::white));
}

TEST(MemoBox, KeepsTextAsTyped) {
    MemoBox memo("Address");
    // The line break, the indent of the second line and the trailing blank all survive; the
    // padding and trimming of entry boxes don't apply to a memo.
    memo.setValue("12 High Street\n  Little Town ");
    EXPECT_EQ(memo.value(), "12 High Street\n  Little Town ");
    typeText(&memo, "x");
    EXPECT_TRUE(memo.value().contains('x'));
    EXPECT_TRUE(memo.tabChangesFocus());
    EXPECT_TRUE(hasShortcutPopup(&memo));
}

TEST(MaskedBox, UpperCaseTwentyCharactersShownAsAsterisks) {
    MaskedBox box("Password");
    EXPECT_EQ(box.echoMode(), QLineEdit::Password);
    EXPECT_EQ(box.maxLength(), 20);
    // The echo character belongs to the style in Qt, so the box is passed along with the question;
    // other line edits may get a different answer.
    EXPECT_EQ(box.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &box), '*');
    box.setText("abc 123 ");
    EXPECT_EQ(box.text(), "ABC 123 ");
    EXPECT_EQ(box.value(), "ABC 123 ");  // kept as typed
    EXPECT_TRUE(hasShortcutPopup(&box));
    // What the box shows hides the characters.
    EXPECT_EQ(box.displayText(), QString(8, '*'));
}

// The forms' other password boxes: their own echo character, letter-case rule and length.
TEST(MaskedBox, MaskingOptions) {
    const struct {
        Masking masking;
        const char* typed;
        const char* kept;
    } cases[] = {
        {{QLatin1Char('#'), false, 255}, "Pa55 word", "Pa55 word"},
        {{QLatin1Char('#'), true, 20}, "Pa55 word", "PA55 WORD"},
        {{QLatin1Char('*'), false, 4}, "abcdef", "abcd"},
    };
    // Here the text arrives key by key, not through setText, so the case rule and the length limit
    // are tried on typing. With a limit of 4, "abcdef" stops at "abcd" and the box shows four echo
    // characters, not six.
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
        EXPECT_EQ(box.displayText(), QString(QString(c.kept).size(), c.masking.echo));
    }
}

TEST(FormLayout, LabelsNameTheirBoxes) {
    QDialog form;
    auto* rows = new QFormLayout(&form);
    auto* name = new EntryBox("CustomerName", EntryKind::Text, 40, &form);
    auto* memo = new MemoBox("Address", &form);
    QLabel* l1 = addLabelledRow(rows, "Customer Name", name);
    QLabel* l2 = addLabelledRow(rows, "Address", memo);
    // The buddy link is what gives a box its spoken name, and it also lets a label's mnemonic move
    // the focus to the box.
    EXPECT_EQ(l1->buddy(), name);
    EXPECT_EQ(l2->buddy(), memo);
    EXPECT_EQ(accessibleName(name), "Customer Name");
    EXPECT_EQ(accessibleName(memo), "Address");

    auto* quit = new QuitButton(&form);
    EXPECT_EQ(accessibleName(quit), "Quit");

    QLineEdit* line = messageLine("Enter the Data Location", &form);
    EXPECT_TRUE(line->isReadOnly());
    // Without a focus policy the line is left out of the Tab order, so it reads as a message and
    // not as a box to fill in.
    EXPECT_EQ(line->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(line->text(), "Enter the Data Location");
}

// Enter in a box presses no button; Enter (either Enter key) on a focused button presses it.
TEST(Buttons, EnterPressesOnlyTheFocusedButton) {
    QDialog form;
    auto* box = new EntryBox("A", EntryKind::Text, 10, &form);
    QPushButton* save = makeButton("&Save", &form);
    QPushButton* del = makeButton("&Delete", &form);
    auto* quit = new QuitButton(&form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(box);
    layout->addLayout(buttonRow({save, del, quit}));
    int saves = 0;
    int deletes = 0;
    QObject::connect(save, &QPushButton::clicked, [&] { ++saves; });
    QObject::connect(del, &QPushButton::clicked, [&] { ++deletes; });
    showActive(&form);

    for (QPushButton* b : {save, del, static_cast<QPushButton*>(quit)}) {
        EXPECT_FALSE(b->autoDefault());
        EXPECT_FALSE(b->isDefault());
    }
    EXPECT_EQ(save->text(), "&Save");

    focus(box);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    waitForKeyClicks(&form);
    EXPECT_EQ(saves + deletes, 0);
    focus(del);
    QTest::keyClick(del, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return deletes == 1; }));
    QTest::keyClick(del, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(waitUntil([&] { return deletes == 2; }));
    QTest::keyClick(del, Qt::Key_Return, Qt::ControlModifier);  // not a plain Enter
    waitForKeyClicks(&form);
    EXPECT_EQ(deletes, 2);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(form.isVisible());
    focus(quit);
    QTest::keyClick(quit, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !form.isVisible(); }));
}

TEST(Buttons, QuitAndEscapeCloseTheForm) {
    {
        QDialog form;
        auto* quit = new QuitButton(&form);
        showActive(&form);
        // click() acts before it returns, so the form's state can be read straight away, unlike
        // the Escape case below, which has to wait.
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
        EXPECT_TRUE(waitUntil([&] { return !form.isVisible(); }));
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
    QGuiApplication::clipboard()->clear();

    box->setText("HELLO WORLD");
    box->deselect();
    {
        ShortcutPopup popup(box);
        QStringList texts;
        for (QAction* a : popup.actions()) texts << a->text();
        EXPECT_EQ(texts, (QStringList{"&Select All", "Cu&t", "&Copy", "&Paste", "Cle&ar", "Spell&check"}));
        EXPECT_TRUE(popup.selectAllBar()->isEnabled());
        EXPECT_FALSE(popup.cutBar()->isEnabled());  // no selection
        EXPECT_FALSE(popup.copyBar()->isEnabled());
        EXPECT_FALSE(popup.clearBar()->isEnabled());
        EXPECT_FALSE(popup.pasteBar()->isEnabled());  // nothing on the clipboard
        EXPECT_TRUE(popup.spellcheckBar()->isEnabled());
        popup.selectAllBar()->trigger();
        EXPECT_EQ(box->selectedText(), "HELLO WORLD");
    }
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
        box->setCursorPosition(5);
        popup.pasteBar()->trigger();
        EXPECT_EQ(box->text(), "WORLDHELLO ");
    }
    box->setSelection(0, 5);
    {
        ShortcutPopup popup(box);
        popup.clearBar()->trigger();  // removes without touching the clipboard
        EXPECT_EQ(box->text(), "HELLO ");
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "HELLO ");
    }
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
    detachShortcutPopup(bare);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(box);
    layout->addWidget(memo);
    layout->addWidget(bare);
    showActive(&form);
    EXPECT_FALSE(hasShortcutPopup(bare));

    // Returns the box the opened popup belongs to, or null when no popup or some other menu came
    // up. The menu opens without blocking, so it can be looked at right after sendEvent. The
    // control is read before the popup is closed, because the pointer may not be good afterwards,
    // and whatever popup came up is closed so that the next right click starts afresh.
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
    // Mouse events over a memo reach its viewport, yet the popup must name the memo itself, since
    // that is what Cut and Paste work on.
    EXPECT_EQ(rightClick(memo->viewport()), memo);
    EXPECT_NE(rightClick(bare), bare);
    EXPECT_EQ(qobject_cast<ShortcutPopup*>(QApplication::activePopupWidget()), nullptr);

    attachShortcutPopup(box);  // a second attach changes nothing
    EXPECT_EQ(rightClick(box), box);
}

TEST(EditMenu, PadBarsAndTheirState) {
    QMainWindow window;
    window.menuBar()->addMenu("&File");
    // The menu bar is given a File pad beforehand to show that installing replaces what is there
    // instead of adding to it.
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
    // In display order. The entry with empty texts stands for the separator, which keeps the
    // indexes in step with the menu's action list.
    const Bar expected[] = {
        {"Cu&t", QKeySequence("Ctrl+X"), "Removes the selection and places it onto the Clipboard"},
        {"&Copy", QKeySequence("Ctrl+C"), "Copies the selection onto the Clipboard"},
        {"&Paste", QKeySequence("Ctrl+V"), "Pastes the contents of the Clipboard"},
        {"Cle&ar", QKeySequence(), "Removes the selection and does not place it onto the Clipboard"},
        {"", QKeySequence(), ""},
        {"Select A&ll", QKeySequence("Ctrl+A"), "Selects all text or items in the current window"},
    };
    const QList<QAction*> bars = pad->actions();
    // Stops the test on a wrong count, because the loop and the picks below index up to 5.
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

    // Paste has to start switched off, so that the copy below can be seen switching it on without
    // the menu being opened.
    QGuiApplication::clipboard()->clear();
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
    focus(memo);
    EXPECT_FALSE(cut->isEnabled());
    // Triggering a bar leaves the focus where it is, so the action works on the memo and not on
    // the box used before.
    selectAll->trigger();
    EXPECT_EQ(memo->textCursor().selectedText(), "first line");
    EXPECT_TRUE(cut->isEnabled());
    // Clear doesn't touch the clipboard, so the paste that follows still brings the "ONE" copied
    // from the box.
    clear->trigger();
    EXPECT_EQ(memo->toPlainText(), "");
    paste->trigger();
    EXPECT_EQ(memo->toPlainText(), "ONE");
    // The box kept its seven characters through all the memo edits; value() pads them to the width
    // of 20.
    EXPECT_EQ(box->value(), QString("ONE TWO").leftJustified(20));

    // Opening the pad brings the bars up to date too.
    box->setReadOnly(true);
    focus(box);
    box->selectAll();
    // Emitting the signal by hand runs what opening the menu would run, without a popup that takes
    // over the input.
    emit pad->aboutToShow();
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    // The clipboard still holds text, so it is the read-only box alone that switches Paste off.
    EXPECT_FALSE(paste->isEnabled());
}

TEST(FormBlocks, PrintPicturesExist) {
    // A picture that could not be loaded is null and would leave its button blank.
    EXPECT_FALSE(printerPicture().isNull());
    EXPECT_FALSE(previewPicture().isNull());
}

// Spell buttons are pictures (with their name for a screen reader), never a text.
TEST(FormBlocks, SpellButtonsArePictures) {
    MemoBox memo("Comments");
    // The button gets no parent, so the unique_ptr is its sole owner and deletes it.
    std::unique_ptr<QPushButton> button(spellButton(&memo, "Checking Spelling in 'Comments'", nullptr));
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_FALSE(button->icon().isNull());
    // An icon can be non-null and still have nothing to draw, so an actual 24 by 24 picture is
    // asked for.
    EXPECT_FALSE(button->icon().pixmap(24, 24).isNull());
    EXPECT_EQ(button->accessibleName(), "Spellcheck");
}

// What the typing rules keep, character by character: capitals, the package code page (after
// upper-casing), white space in single-line boxes, room.
TEST(TypingRules, WhatIsKeptOfATypedText) {
    const TypingRules entry{true, true, true};
    const TypingRules memo{false, false, true};
    const TypingRules settings{false, true, false};
    const struct {
        const char* what;
        TypingRules rules;
        int room;
        QString typed;
        QString kept;
        QStringList refused;
        QStringList refusedUpper;
        bool cut;
    } cases[] = {
        {"sharp s", entry, -1, u"Hauptstraße 12"_qs, "HAUPTSTRASSE 12", {}, {}, false},
        {"ligature", entry, -1, u"ﬁsh"_qs, "FISH", {}, {}, false},
        {"accents", entry, -1, u"café ÿ"_qs, u"CAFÉ Ÿ"_qs, {}, {}, false},
        {"not in the code page", entry, -1, u"PO-Ł7"_qs, "PO-7", {u"Ł"_qs}, {}, false},
        {"capital not in it", entry, -1, u"µm"_qs, "M", {}, {u"µ"_qs}, false},
        {"far east and signs", entry, -1, u"東京 ✓"_qs, " ", {u"東"_qs, u"京"_qs, u"✓"_qs}, {}, false},
        {"beyond the basic plane", entry, -1, u"A😀B"_qs, "AB", {u"😀"_qs}, {}, false},
        {"line break and tab",
         entry,
         -1,
         "pasted co\nsecond line\tx",
         "PASTED CO SECOND LINE X",
         {},
         {},
         false},
        {"CR LF is one break", entry, -1, "a\r\nb", "A B", {}, {}, false},
        {"no-break space", entry, -1, u"a\u00A0b"_qs, "A B", {}, {}, false},
        {"control code",
         entry,
         -1,
         "a\x01"
         "b",
         "AB",
         {"\x01"},
         {},
         false},
        {"room: sharp s whole or not at all", entry, 1, u"ß"_qs, "", {}, {}, true},
        {"room: the rest goes", entry, 3, "abcdef", "ABC", {}, {}, true},
        {"memo keeps lines and case",
         memo,
         -1,
         "Line one\r\nline\ttwo",
         "Line one\nline\ttwo",
         {},
         {},
         false},
        {"memo keeps the code page",
         memo,
         -1,
         u"Łódź depot — 東京 ✓"_qs,
         u"ód depot —  "_qs,
         {u"Ł"_qs, u"ź"_qs, u"東"_qs, u"京"_qs, u"✓"_qs},
         {},
         false},
        {"settings keep any letter", settings, -1, u"C:\\Łódź\\"_qs, u"C:\\Łódź\\"_qs, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KeptText kept = keepTyped(c.typed, c.rules, c.room);
        EXPECT_EQ(kept.text, c.kept);
        EXPECT_EQ(kept.refused, c.refused);
        EXPECT_EQ(kept.refusedUpper, c.refusedUpper);
        EXPECT_EQ(kept.cut, c.cut);
        EXPECT_EQ(kept.anyLeftOut(), !c.refused.isEmpty() || !c.refusedUpper.isEmpty() || c.cut);
    }
    KeptText masked;
    masked.refused << u"Ł"_qs;
    EXPECT_FALSE(leftOutNotice(masked, 20, true).contains(u"Ł"_qs));  // a password gives nothing away
    EXPECT_TRUE(leftOutNotice(masked, 20, false).contains(u"Ł"_qs));
}

// Typed into real boxes with key events: the text comes out in order and in capitals, what the
// box shows is what it stores, and every attempt that loses a character says so once.
TEST(EntryBox, TypedTextComesOutInOrderAndNothingIsLostUnseen) {
    const struct {
        const char* what;
        EntryKind kind;
        int width;
        QString typed;
        QString shown;  // while the box has the focus
        int notices;    // attempts that told the user something was left out
    } cases[] = {
        {"street", EntryKind::Text, 30, u"Hauptstraße 12"_qs, "HAUPTSTRASSE 12", 0},
        {"name", EntryKind::Text, 30, u"Großmann"_qs, "GROSSMANN", 0},
        {"full after sharp s", EntryKind::Text, 8, u"GROSSEß1"_qs, "GROSSESS", 1},
        {"sharp s without room", EntryKind::Text, 8, u"GROSSESß"_qs, "GROSSES", 1},
        {"ligature", EntryKind::Text, 10, u"ﬁsh ﬂat"_qs, "FISH FLAT", 0},
        {"Polish letter", EntryKind::Text, 20, u"PO-Ł7"_qs, "PO-7", 1},
        {"capital outside", EntryKind::Text, 20, u"5µm"_qs, "5M", 1},
        {"two refused", EntryKind::Text, 20, u"Łódź"_qs, u"ÓD"_qs, 2},
        {"settings box", EntryKind::Plain, 20, u"Łódź"_qs, u"ŁÓDŹ"_qs, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog form;
        auto* box = new EntryBox("Street", c.kind, c.width, &form);
        auto* other = new EntryBox("Other", EntryKind::Text, 10, &form);
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(box);
        layout->addWidget(other);
        showActive(&form);
        QSignalSpy notices(box, &EntryBox::leftOut);
        focus(box);
        typeKeys(box, c.typed);
        EXPECT_EQ(box->text(), c.shown);
        EXPECT_EQ(notices.count(), c.notices);
        focus(other);
        EXPECT_EQ(box->value(), normaliseEntry(c.kind, c.width, c.shown));
    }
}

TEST(EntryBox, TypingInTheMiddleKeepsTheCursorAfterWhatItTyped) {
    QDialog form;
    auto* box = new EntryBox("Name", EntryKind::Text, 30, &form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(box);
    showActive(&form);
    focus(box);
    typeKeys(box, "Grmann 12");
    // Nine characters were typed, so seven steps left put the cursor at position 2, between the R
    // and the M.
    for (int i = 0; i < 7; ++i) QTest::keyClick(box, Qt::Key_Left);
    typeKeys(box, u"oß"_qs);
    EXPECT_EQ(box->text(), "GROSSMANN 12");
    // One place for "O" and two for "SS" take the cursor from 2 to 5. Counting keys instead of
    // inserted characters would leave it at 4, and the dash would split the double S.
    EXPECT_EQ(box->cursorPosition(), 5);
    typeKeys(box, "-");
    EXPECT_EQ(box->text(), "GROSS-MANN 12");
    // Undo takes the typing back, capitals and all.
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    // Checks the dash alone, since one undo step may take back more than the last key.
    EXPECT_FALSE(box->text().contains('-'));
}

// Pasted with Ctrl+V and through the right-click popup: a line break or tab is a blank, leading
// white space goes on leaving, and one notice per paste names everything it left out.
TEST(EntryBox, PastedTextKeepsToOneLineAndTheCodePage) {
    const struct {
        const char* what;
        int width;
        QString pasted;
        QString shown;
        QString value;
        bool notice;
    } cases[] = {
        {"line break", 30, "Pasted Co\nSecond Line", "PASTED CO SECOND LINE", "PASTED CO SECOND LINE", false},
        {"CR LF", 30, "Pasted Co\r\nSecond Line\r\n", "PASTED CO SECOND LINE ", "PASTED CO SECOND LINE",
         false},
        {"leading tab", 10, "\tSmith", " SMITH", "SMITH", false},
        {"several refused", 30, u"Łódź depot — 東京 ✓"_qs, u"ÓD DEPOT —  "_qs, u"ÓD DEPOT —"_qs, true},
        {"too long", 8, "abcdefghijk", "ABCDEFGH", "ABCDEFGH", true},
        {"too long after upper-casing", 8, u"straßeXY"_qs, "STRASSEX", "STRASSEX", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool popup : {false, true}) {
            QDialog form;
            auto* box = new EntryBox("Name", EntryKind::Text, c.width, &form);
            auto* other = new EntryBox("Other", EntryKind::Text, 10, &form);
            auto* layout = new QVBoxLayout(&form);
            layout->addWidget(box);
            layout->addWidget(other);
            showActive(&form);
            QSignalSpy notices(box, &EntryBox::leftOut);
            focus(box);
            if (popup) {
                QGuiApplication::clipboard()->setText(c.pasted);
                ShortcutPopup menu(box);
                menu.pasteBar()->trigger();
                QApplication::processEvents();
            } else {
                pasteKeys(box, c.pasted);
            }
            EXPECT_EQ(box->text(), c.shown) << (popup ? "popup" : "Ctrl+V");
            EXPECT_EQ(notices.count(), c.notice ? 1 : 0) << (popup ? "popup" : "Ctrl+V");
            focus(other);
            EXPECT_EQ(box->value(), c.value.leftJustified(c.width));
        }
    }
}

// A value the program sets is shown as stored (in capitals), never cut short without a word.
TEST(EntryBox, TheProgramsOwnValueIsNotFiltered) {
    EntryBox box("Name", EntryKind::Text, 20);
    QSignalSpy notices(&box, &EntryBox::leftOut);
    // The first letter would be refused if typed. Set by the program it is kept, upper-cased and
    // padded to 20, with no notice.
    box.setValue(u"Łukasz"_qs);
    EXPECT_EQ(box.value(), u"ŁUKASZ"_qs.leftJustified(20));
    EXPECT_EQ(notices.count(), 0);
}

// A memo box alone on a shown, active form.
static MemoBox* shownMemo(QDialog& form) {
    auto* memo = new MemoBox("Comments", &form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(memo);
    showActive(&form);
    return memo;
}

// Memo boxes: typed and pasted text keeps its lines and letters, but only what the code page
// holds; each attempt that leaves something out says so once.
TEST(MemoBox, KeepsOnlyWhatPackagesCarry) {
    QDialog form;
    MemoBox* memo = shownMemo(form);
    QSignalSpy notices(memo, &MemoBox::leftOut);
    focus(memo);
    typeKeys(memo, u"Łódź — ok"_qs);
    EXPECT_EQ(memo->value(), u"ód — ok"_qs);
    // The spy is not reset in this test, so the counts add up: two refused keys here, then one for
    // the paste and one for the popup's paste.
    EXPECT_EQ(notices.count(), 2);
    memo->clear();
    pasteKeys(memo, u"Depot 東京 ✓\r\nSecond\tline"_qs);
    // The two blanks are those on either side of the dropped far-eastern letters; CR LF has become
    // a single line feed and the tab stays.
    EXPECT_EQ(memo->value(), "Depot  \nSecond\tline");
    EXPECT_EQ(notices.count(), 3);
    // Guards the next line, which reads the first argument of the last signal and needs a
    // non-empty list.
    ASSERT_FALSE(notices.back().isEmpty());
    const QString words = notices.back().front().toString();
    EXPECT_TRUE(words.contains(u"東"_qs) && words.contains(u"✓"_qs)) << words.toStdString();
    // The popup's Paste passes the same rules; its notice shows once the popup has gone.
    memo->clear();
    QGuiApplication::clipboard()->setText(u"x€yŁ"_qs);
    ShortcutPopup popup(memo);
    popup.pasteBar()->trigger();
    QApplication::processEvents();
    EXPECT_EQ(memo->value(), u"x€y"_qs);
    EXPECT_EQ(notices.count(), 4);
}

// A text put over the whole memo (the spell check's corrections) passes the same rules, with one
// notice, and can be undone.
TEST(MemoBox, TextTypedOverTheWholeBoxKeepsToTheCodePage) {
    QDialog form;
    MemoBox* memo = shownMemo(form);
    QSignalSpy notices(memo, &MemoBox::leftOut);
    memo->setValue("Lodz depot");
    memo->typeOver(u"Łódź depot"_qs);
    QApplication::processEvents();
    EXPECT_EQ(memo->value(), u"ód depot"_qs);
    EXPECT_EQ(notices.count(), 1);
    // A single undo brings the old text back, so the replacement has to be made as one editing
    // step.
    memo->undo();
    EXPECT_EQ(memo->value(), "Lodz depot");
}

// F8 types the date the program started into the focused box, through the box's rules.
TEST(FormBlocks, F8TypesTheStartDate) {
    // Installed on the application object and not on a box, so the key works in whichever box has
    // the focus.
    installF8Text(qApp, "09/03/2024");
    QDialog form;
    auto* box = new EntryBox("Date", EntryKind::Text, 20, &form);
    auto* memo = new MemoBox("Comments", &form);
    auto* shown = new EntryBox("Shown", EntryKind::Text, 20, &form);
    shown->setReadOnly(true);
    auto* narrow = new EntryBox("Narrow", EntryKind::Text, 5, &form);
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(memo), static_cast<QWidget*>(shown),
                       static_cast<QWidget*>(narrow)})
        layout->addWidget(w);
    showActive(&form);
    focus(box);
    typeKeys(box, "on ");
    QTest::keyClick(box, Qt::Key_F8);
    EXPECT_EQ(box->text(), "ON 09/03/2024");
    focus(memo);
    QTest::keyClick(memo, Qt::Key_F8);
    EXPECT_EQ(memo->value(), "09/03/2024");
    focus(shown);
    QTest::keyClick(shown, Qt::Key_F8);
    // A read-only box must stay as it was, even though the key reaches it.
    EXPECT_EQ(shown->text(), "");
    QSignalSpy notices(narrow, &EntryBox::leftOut);
    focus(narrow);
    QTest::keyClick(narrow, Qt::Key_F8);
    // The ten-character date is cut to the five places of the box, and the whole insertion gives
    // one notice, like a paste.
    EXPECT_EQ(narrow->text(), "09/03");
    EXPECT_EQ(notices.count(), 1);
}

// A box shows its whole field: 30 capitals in a 30-wide box (Add Manufacturer's Description),
// 8 digits in a code box; a very wide field shows 40 and scrolls.
TEST(EntryBox, WideEnoughForItsField) {
    const struct {
        EntryKind kind;
        int width;
        QString text;
    } cases[] = {
        {EntryKind::Text, 30, "ACME TRAPS AND PEST CONTROL LT"},
        {EntryKind::GeneratedCode, 8, "00000012"},
        {EntryKind::Text, 100, QString("WIDGETS AND SONS OF GREATER LONDON LTD").left(40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QDialog form;
        auto* rows = new QFormLayout(&form);
        auto* box = new EntryBox("Description", c.kind, c.width, &form);
        addLabelledRow(rows, "Description", box);
        // The form is shown before measuring, since the layout gives the box its final width only
        // then.
        showActive(&form);
        box->setValue(c.text);
        // Takes the frame on both sides and a further 4 pixels off the box's width to get the
        // space left for text. The text is measured in the box's own font, so the check holds for
        // whatever font and style the test machine uses.
        const int room = box->width() - 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
        EXPECT_LE(box->fontMetrics().horizontalAdvance(c.text), room);
    }
}

// The Edit pad from the keyboard: Alt+E after Ctrl+A finds the selection (Cut and Copy enabled),
// and one Escape goes straight back to the box with what was typed (a second would close the form).
TEST(EditMenu, FromTheKeyboardFindsTheSelectionAndEscapeGoesBackToTheBox) {
    QDialog form;
    auto* box = new EntryBox("Name", EntryKind::Text, 20, &form);
    auto* memo = new MemoBox("Comments", &form);
    auto* layout = new QVBoxLayout(&form);
    auto* bar = new QMenuBar(&form);
    QMenu* pad = installEditMenu(bar);
    layout->setMenuBar(bar);
    layout->addWidget(box);
    layout->addWidget(memo);
    showActive(&form);
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(memo)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        focus(w);
        typeKeys(w, "Typed text");
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_E, Qt::AltModifier);
        ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == pad; }));
        const QList<QAction*> bars = pad->actions();
        EXPECT_TRUE(bars[0]->isEnabled());  // Cut
        EXPECT_TRUE(bars[1]->isEnabled());  // Copy
        QTest::keyClick(pad, Qt::Key_Escape);
        // (The form's own focus: the test platform gives the window no activation back.)
        waitUntil([&] { return !QApplication::activePopupWidget() && form.focusWidget() == w; });
        ASSERT_EQ(form.focusWidget(), w)
            << (form.focusWidget() ? form.focusWidget()->metaObject()->className() : "none");
        showActive(&form);
        EXPECT_TRUE(form.isVisible());
    }
    EXPECT_EQ(box->value().trimmed(), "TYPED TEXT");
    EXPECT_EQ(memo->value(), "Typed text");
}

// Text put into a box through the accessibility interface (on-screen keyboards, dictation) keeps
// to the same rules as typing, with the same notice: nothing outside the code page is stored,
// and nothing beyond the box's width is lost without a word.
TEST(Accessibility, InsertAndSetTextKeepTheTypingRules) {
    enum class Call { Insert, Replace, SetValue, Delete };
    const struct {
        const char* what;
        bool memo;
        int width;
        QString before;
        Call call;
        int start, end;
        QString text;
        QString after;
        int notices;
    } cases[] = {
        {"memo insert", true, 0, "Depot", Call::Insert, 5, 5, u" Łódź ✓"_qs, u"Depot ód "_qs, 1},
        {"memo replace", true, 0, "Lodz depot", Call::Replace, 0, 4, u"Łódź"_qs, u"ód depot"_qs, 1},
        {"memo set", true, 0, "Old", Call::SetValue, 0, 0, u"Łódź ✓"_qs, u"ód "_qs, 1},
        {"memo line breaks kept", true, 0, "", Call::Insert, 0, 0, "one\r\ntwo", "one\ntwo", 0},
        {"entry insert", false, 20, "", Call::Insert, 0, 0, u"Łódź ✓"_qs, u"ÓD "_qs, 1},
        {"entry replace", false, 20, "LODZ", Call::Replace, 0, 4, u"Łódź"_qs, u"ÓD"_qs, 1},
        {"entry set", false, 20, "OLD", Call::SetValue, 0, 0, u"Łódź ✓"_qs, u"ÓD "_qs, 1},
        {"entry past its width", false, 8, "ABCDEF", Call::Insert, 6, 6, "ghijk", "ABCDEFGH", 1},
        {"entry set past its width", false, 8, "", Call::SetValue, 0, 0, "abcdefghijkl", "ABCDEFGH", 1},
        {"entry plain text", false, 20, "", Call::Insert, 0, 0, "depot 12", "DEPOT 12", 0},
        {"entry delete", false, 20, "DEPOT 12", Call::Delete, 5, 8, "", "DEPOT", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog form;
        auto* layout = new QVBoxLayout(&form);
        QWidget* w = nullptr;
        if (c.memo) w = new MemoBox("Comments", &form);
        else w = new EntryBox("Name", EntryKind::Text, c.width, &form);
        layout->addWidget(w);
        showActive(&form);
        focus(w);
        auto value = [&] {
            return c.memo ? static_cast<MemoBox*>(w)->value() : static_cast<EntryBox*>(w)->text();
        };
        if (c.memo) static_cast<MemoBox*>(w)->setValue(c.before);
        else static_cast<EntryBox*>(w)->setValue(c.before);
        QSignalSpy notices(w, SIGNAL(leftOut(QString)));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(iface);
        QAccessibleEditableTextInterface* edit = iface->editableTextInterface();
        ASSERT_TRUE(edit);
        switch (c.call) {
        case Call::Insert: edit->insertText(c.start, c.text); break;
        case Call::Replace: edit->replaceText(c.start, c.end, c.text); break;
        case Call::Delete: edit->deleteText(c.start, c.end); break;
        case Call::SetValue: iface->setText(QAccessible::Value, c.text); break;
        }
        QApplication::processEvents();
        EXPECT_EQ(value(), c.after);
        EXPECT_EQ(notices.count(), c.notices);
        if (c.notices > 0) {
            auto* label = w->findChild<QLabel*>("LeftOutNotice");
            ASSERT_TRUE(label);
            EXPECT_TRUE(label->isVisible());
        }
        // The screen reader reads back what the box holds.
        EXPECT_EQ(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
                  c.memo ? c.after : value());
    }
}

// Shift+F10 opens a box's right-click popup as the Menu key does, drop-down lists have it too,
// and while it is open a screen reader finds it from the top of the program.
TEST(ShortcutPopup, ShiftF10OpensItAndAScreenReaderFindsIt) {
    QDialog form;
    auto* layout = new QVBoxLayout(&form);
    auto* box = new EntryBox("Name", EntryKind::Text, 20, &form);
    auto* list = new QComboBox(&form);
    list->addItems({"FIRST CUSTOMER", "SECOND CUSTOMER"});
    attachShortcutPopup(list);
    layout->addWidget(box);
    layout->addWidget(list);
    showActive(&form);
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(list)}) {
        SCOPED_TRACE(w->metaObject()->className());
        focus(w);
        ASSERT_EQ(QApplication::focusWidget(), w);
        QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(
            waitUntil([] { return qobject_cast<ShortcutPopup*>(QApplication::activePopupWidget()); }));
        auto* popup = qobject_cast<ShortcutPopup*>(QApplication::activePopupWidget());
        EXPECT_EQ(popup->control(), w);
        QAccessibleInterface* top = QAccessible::queryAccessibleInterface(qApp);
        ASSERT_TRUE(top);
        bool found = false;
        for (int i = 0; i < top->childCount(); ++i)
            if (QAccessibleInterface* child = top->child(i); child && child->object() == popup) {
                found = true;
                EXPECT_EQ(top->indexOfChild(child), i);
                EXPECT_EQ(child->role(), QAccessible::PopupMenu);
            }
        EXPECT_TRUE(found);
        QTest::keyClick(popup, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
        showActive(&form);
    }
}

// A form larger than the screen it opens on shrinks to it, and scrolls: Tab brings every
// control into sight.
TEST(FormLayout, AFormLargerThanTheScreenScrolls) {
    QDialog form;
    auto* layout = new QVBoxLayout(&form);
    auto* first = new EntryBox("First", EntryKind::Text, 20, &form);
    auto* big = new QWidget(&form);
    big->setMinimumSize(900, 700);
    auto* last = new EntryBox("Last", EntryKind::Text, 20, &form);
    QPushButton* quit = makeButton("Done", &form);
    layout->addWidget(first);
    layout->addWidget(big);
    layout->addWidget(last);
    layout->addWidget(quit);
    form.resize(1000, 800);
    const QRect screen(0, 0, 512, 384);
    fitToScreen(&form, screen);
    showActive(&form);
    EXPECT_LE(form.width(), screen.width());
    EXPECT_LE(form.height(), screen.height());
    auto* area = form.findChild<QScrollArea*>("tarvenFormScroll");
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->isAncestorOf(quit));
    focus(first);
    QTest::keyClick(first, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), quit);
    const QRect seen(quit->mapTo(area->viewport(), QPoint(0, 0)), quit->size());
    // (The button spans the form's width, wider than the screen: its line is in sight.)
    const QRect view = area->viewport()->rect();
    EXPECT_TRUE(view.top() <= seen.top() && seen.bottom() <= view.bottom() && view.intersects(seen))
        << seen.x() << "," << seen.y();
    // A form that fits is left as it is.
    QDialog small;
    auto* smallLayout = new QVBoxLayout(&small);
    smallLayout->addWidget(new EntryBox("Only", EntryKind::Text, 10, &small));
    small.resize(200, 100);
    fitToScreen(&small, screen);
    EXPECT_EQ(small.size(), QSize(200, 100));
    EXPECT_FALSE(small.findChild<QScrollArea*>("tarvenFormScroll"));
}

// A box whose form gives it a rule of its own (No. of Units: a number of at most three digits)
// says so when it is full, as any box does; a character the rule refuses is left to the rule.
TEST(EntryBox, ABoxWithARuleOfItsOwnSaysWhenItIsFull) {
    const struct {
        const char* what;
        QString typed;
        QString shown;
        int notices;
    } cases[] = {
        {"fourth digit", "1234", "123", 1},
        {"fourth digit after a minus", "-1234", "-123", 1},
        {"a letter", "12a", "12", 0},
        {"room left", "12", "12", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog form;
        auto* units = new EntryBox("UNITS", EntryKind::Plain, 4, &form);
        units->setValidator(new QRegularExpressionValidator(QRegularExpression("-?[0-9]{0,3}"), units));
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(units);
        showActive(&form);
        QSignalSpy notices(units, &EntryBox::leftOut);
        focus(units);
        typeKeys(units, c.typed);
        QApplication::processEvents();
        EXPECT_EQ(units->text(), c.shown);
        EXPECT_EQ(notices.count(), c.notices);
    }
}
