/*
 * Checks the spelling code from the bottom up: splitting text into words, asking the dictionary,
 * walking the unknown words in a session, then the dialog, popup and button that a form uses. The
 * session tests answer one unknown word at a time and compare the resulting text. The tests that
 * open a modal window queue a callback with test::later() first, because the call under test does
 * not return until that window closes. The callback plays the user, and the expectations after the
 * call look at what it recorded and at the text left behind.
 */
#include "platform/SpellChecker.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/ShortcutPopup.h"
#include "shell/ui/SpellCheck.h"
#include "shell/ui/SpellDialog.h"

#include "common/ui/FormTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tarven;

namespace {

SpellChecker::Paths paths(const QString& userDictionary) {
    SpellChecker::Paths p;
    p.aff = QStringLiteral("/usr/share/hunspell/en_GB.aff");
    p.dic = QStringLiteral("/usr/share/hunspell/en_GB.dic");
    p.userDictionary = userDictionary;
    return p;
}

// Turns the spans back into text, so a test can compare words instead of offsets.
QStringList wordsOf(const QString& text) {
    QStringList out;
    for (const WordSpan& w : spellWords(text)) out << text.mid(w.start, w.length);
    return out;
}

// Gives each test its own checker with the system en_GB dictionary and a user dictionary in a
// temporary folder, so words added by one test are unknown to the next. A machine without that
// dictionary fails these tests; they are not skipped.
class SpellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo::exists("/usr/share/hunspell/en_GB.dic"));
        checker = std::make_unique<SpellChecker>(paths(dir.file("user.dic")));
        ASSERT_TRUE(checker->isValid()) << checker->error().toStdString();
    }

    // Declared before the checker, so it is destroyed after it and the folder outlives the object
    // that uses it.
    test::TempFolder dir;
    std::unique_ptr<SpellChecker> checker;
};

// The popup and the spell buttons use the default dictionaries; the user dictionary then lives
// in the test configuration folder, not the real user's.
class SpellPopupTest : public ::testing::Test {
protected:
    void SetUp() override { QStandardPaths::setTestModeEnabled(true); }
    // Test mode is a setting of the whole process, so it has to be switched off again for the
    // tests that follow.
    void TearDown() override { QStandardPaths::setTestModeEnabled(false); }
    test::ModalWatchdog watchdog;
};

using test::showActive;

}  // namespace

TEST(SpellWords, PunctuationApostrophesAndNumbers) {
    EXPECT_EQ(wordsOf("Don't stop, O'Neill's van."), (QStringList{"Don't", "stop", "O'Neill's", "van"}));
    // An apostrophe, straight or curly, belongs to a word only between letters; quotes at either
    // end are stripped.
    EXPECT_EQ(wordsOf("it\u2019s 'quoted' words''"), (QStringList{"it\u2019s", "quoted", "words"}));
    EXPECT_EQ(wordsOf("co-operate/re-use"), (QStringList{"co", "operate", "re", "use"}));
    // A token with a digit in it is dropped whole: "2nd" does not leave "nd" behind.
    EXPECT_EQ(wordsOf("FLR09 2nd 12:30 visit 3"), (QStringList{"visit"}));
    EXPECT_EQ(wordsOf("caf\u00e9 na\u00efve"), (QStringList{"caf\u00e9", "na\u00efve"}));
    EXPECT_EQ(wordsOf(" ' -- ... "), QStringList{});
    // The second argument is where the scan starts, but spans still count from the start of the
    // text: "cd" is at 3, not 0.
    const auto spans = spellWords("ab cd ef", 3);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0], (WordSpan{3, 2}));
}

TEST_F(SpellTest, CheckerKnowsBritishSpellingAndUpperCase) {
    EXPECT_TRUE(checker->check("colour"));
    EXPECT_TRUE(checker->check("organisation"));
    EXPECT_TRUE(checker->check("COLOUR"));  // entry boxes hold capitals
    EXPECT_TRUE(checker->check("can't"));
    EXPECT_FALSE(checker->check("recieve"));
    EXPECT_TRUE(checker->suggest("recieve").contains("receive"));
    // Suggestions follow the capitals of the word asked about, so they can go straight into an
    // upper case box.
    EXPECT_TRUE(checker->suggest("RECIEVE").contains("RECEIVE"));
}

TEST_F(SpellTest, CorrectTextNeedsNoAnswer) {
    SpellSession s(*checker, "It's the customer's 3rd visit; they can't wait (again)!");
    // The session looks for the first unknown word when it is constructed, so it can be done
    // before any answer is given.
    EXPECT_TRUE(s.done());
    EXPECT_EQ(s.text(), "It's the customer's 3rd visit; they can't wait (again)!");
}

TEST_F(SpellTest, ChangeAndChangeAll) {
    SpellSession s(*checker, "Teh pump is gren. Teh valve is gren, teh end.");
    ASSERT_FALSE(s.done());
    EXPECT_EQ(s.word(), "Teh");
    EXPECT_EQ(s.span(), (WordSpan{0, 3}));
    EXPECT_TRUE(s.suggestions().contains("The"));
    s.changeAll("The");  // every later "Teh" changes without a stop; "teh" is another word
    EXPECT_EQ(s.word(), "gren");
    s.change("green");  // this one only
    EXPECT_EQ(s.word(), "gren");
    // Offsets refer to the corrected text. "gren" became "green", one letter longer, so this word
    // starts at 32 and not at 31 as in the original.
    EXPECT_EQ(s.span().start, int(QString("The pump is green. The valve is ").size()));
    s.change("grey");
    EXPECT_EQ(s.word(), "teh");
    s.change("the");
    EXPECT_TRUE(s.done());
    EXPECT_EQ(s.text(), "The pump is green. The valve is grey, the end.");
}

TEST_F(SpellTest, IgnoreAndIgnoreAll) {
    SpellSession s(*checker, "Zorb and zorb; Qwib, Zorb, Qwib.");
    EXPECT_EQ(s.word(), "Zorb");
    s.ignore();  // once: the next "Zorb" stops again
    EXPECT_EQ(s.word(), "zorb");
    // Matches the exact case: ignoring "zorb" still leaves the later "Zorb" to stop at.
    s.ignoreAll();
    EXPECT_EQ(s.word(), "Qwib");
    s.ignoreAll();
    EXPECT_EQ(s.word(), "Zorb");
    EXPECT_EQ(s.span().start, 21);
    s.ignoreAll();
    EXPECT_TRUE(s.done());
    EXPECT_EQ(s.text(), "Zorb and zorb; Qwib, Zorb, Qwib.");
}

// A replacement that is itself unknown, or that holds the word, is not checked again.
TEST_F(SpellTest, ReplacementIsNotCheckedAgain) {
    SpellSession s(*checker, "wrok wrok");
    // The walk goes on after the inserted text. Each of the two words becomes two, giving four;
    // checking the replacement again would find "wrok" each time and never end.
    s.changeAll("wrok wrok");
    EXPECT_TRUE(s.done());
    EXPECT_EQ(s.text(), "wrok wrok wrok wrok");
}

TEST_F(SpellTest, AddKeepsTheWordInTheUserDictionary) {
    const QString word = QStringLiteral("Tarvenite");
    {
        SpellSession s(*checker, "A Tarvenite pump and a Tarvenite valve.");
        EXPECT_EQ(s.word(), word);
        EXPECT_TRUE(s.add());
        EXPECT_TRUE(s.done());  // the second one is known now
    }
    // The word is already in the file while the checker is still alive, one word to a line.
    EXPECT_EQ(test::readAll(dir.file("user.dic")), QByteArray("Tarvenite\n"));
    // A second checker on the same file shows that the word is read back from disk, and that
    // adding another appends to the file.
    SpellChecker again(paths(dir.file("user.dic")));
    EXPECT_TRUE(again.check(word));
    EXPECT_TRUE(again.addToUserDictionary("Zorbex"));
    EXPECT_EQ(test::readAll(dir.file("user.dic")), QByteArray("Tarvenite\nZorbex\n"));

    // A user dictionary in a folder that does not exist yet: the folder is made.
    SpellChecker nested(paths(dir.file("sub/folder/user.dic")));
    EXPECT_TRUE(nested.addToUserDictionary(word));
    EXPECT_TRUE(SpellChecker(paths(dir.file("sub/folder/user.dic"))).check(word));
}

TEST_F(SpellTest, MissingDictionaryIsReported) {
    SpellChecker::Paths p = paths(dir.file("user.dic"));
    p.dic = dir.file("nowhere.dic");
    SpellChecker broken(p);
    EXPECT_FALSE(broken.isValid());
    EXPECT_TRUE(broken.error().contains("nowhere.dic"));
    // Without a dictionary even a correct word is refused, so isValid() has to be asked before a
    // false here can be taken as a misspelling.
    EXPECT_FALSE(broken.check("colour"));

    test::ModalWatchdog watchdog;
    QString shown;
    test::later([&] {
        if (auto* box = test::activeModal<QMessageBox>()) {
            shown = box->text();
            box->close();
        }
    });
    QString text = "recieve";
    // A checker that cannot load gives the same result as a cancelled check, false with the text
    // untouched, plus a message naming the file.
    EXPECT_FALSE(spellCheck(text, "Checking Spelling in 'Comments'", nullptr, p));
    EXPECT_EQ(text, "recieve");
    EXPECT_TRUE(shown.contains("nowhere.dic"));
}

// The dialog: caption, the word in its context, the suggestions, and the two ends of the walk.
TEST_F(SpellTest, DialogCompletesOrCancels) {
    test::ModalWatchdog watchdog;
    const SpellChecker::Paths p = paths(dir.file("user.dic"));
    {
        QString caption, context, changeTo;
        QStringList suggestions;
        test::later([&] {
            auto* d = test::activeModal<SpellDialog>();
            // A failed ASSERT inside the lambda leaves only the lambda; the test body carries on
            // after it.
            ASSERT_NE(d, nullptr);
            caption = d->windowTitle();
            context = d->contextView()->toPlainText();
            changeTo = d->changeToBox()->text();
            for (int i = 0; i < d->suggestionList()->count(); ++i)
                suggestions << d->suggestionList()->item(i)->text();
            // Uses what the change-to box holds, which starts as the first suggestion.
            d->changeAll();  // "recieve" -> first suggestion, both times
            // "pumpp" is still unanswered, so the same dialog must remain open.
            ASSERT_EQ(test::activeModal<SpellDialog>(), d);
            d->changeToBox()->setText("pump");
            d->change();  // "pumpp": the last unknown word, so the check completes
        });
        QString text = "We recieve the pumpp and recieve it.";
        EXPECT_TRUE(spellCheck(text, "Checking Spelling in 'Comments'", nullptr, p));
        EXPECT_EQ(caption, "Checking Spelling in 'Comments'");
        EXPECT_EQ(context, "We recieve the pumpp and recieve it.");
        EXPECT_TRUE(suggestions.contains("receive"));
        EXPECT_EQ(changeTo, suggestions.value(0));
        EXPECT_EQ(text, "We " + changeTo + " the pump and " + changeTo + " it.");
    }
    {
        test::later([&] {
            auto* d = test::activeModal<SpellDialog>();
            ASSERT_NE(d, nullptr);
            d->changeToBox()->setText("receive");
            d->change();
            // "recieve" has been answered by now, but cancelling drops that correction too: the
            // caller's text is written only when the check completes.
            d->reject();  // Cancel
        });
        QString text = "We recieve the pumpp.";
        EXPECT_FALSE(spellCheck(text, "Checking", nullptr, p));
        EXPECT_EQ(text, "We recieve the pumpp.");
    }
    {
        QString text = "Nothing wrong here.";
        EXPECT_TRUE(spellCheck(text, "Checking", nullptr, p));  // no dialog at all
        EXPECT_EQ(text, "Nothing wrong here.");
    }
}

// Spellcheck from the popup leaves alone what it must not check, without any message.
TEST_F(SpellPopupTest, OnlyEnabledWritableTextControls) {
    QDialog form;
    auto* readOnly = new EntryBox("ReadOnlyBox", EntryKind::Text, 30, &form);
    readOnly->setText("RECIEVE");
    readOnly->setReadOnly(true);
    auto* disabled = new MemoBox("DisabledBox", &form);
    disabled->setPlainText("recieve");
    disabled->setEnabled(false);
    auto* date = new QDateEdit(QDate(2024, 2, 29), &form);
    date->setObjectName("DateBox");
    attachShortcutPopup(date);
    auto* masked = new MaskedBox("Password", &form);
    masked->setText("RECIEVE");
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w : std::initializer_list<QWidget*>{readOnly, disabled, date, masked}) layout->addWidget(w);
    showActive(&form);

    for (QWidget* w : std::initializer_list<QWidget*>{readOnly, disabled, date, masked}) {
        bool opened = false;
        test::later([&] {
            // The form itself does not count, only a window opened on top of it.
            if (QWidget* m = QApplication::activeModalWidget(); m && m != &form) {
                opened = true;
                m->close();
            }
        });
        ShortcutPopup popup(w);
        EXPECT_TRUE(popup.spellcheckBar()->isEnabled());  // always enabled; does nothing here
        popup.spellcheckBar()->trigger();
        // With no modal loop to run it, the queued callback needs this call. It must run within
        // this pass, since it holds a reference to the local flag.
        QApplication::processEvents();
        EXPECT_FALSE(opened) << w->objectName().toStdString();
    }
    EXPECT_EQ(readOnly->text(), "RECIEVE");
    EXPECT_EQ(disabled->toPlainText(), "recieve");
    EXPECT_EQ(masked->text(), "RECIEVE");
    // The date box has the edit bars all the same.
    ShortcutPopup popup(date);
    EXPECT_TRUE(popup.selectAllBar()->isEnabled());
}

TEST_F(SpellPopupTest, CancelledCheckLeavesTheBoxCompletedCheckReplacesIt) {
    QDialog form;
    auto* name = new EntryBox("SiteName", EntryKind::Text, 40, &form);
    auto* other = new QLineEdit(&form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(name);
    layout->addWidget(other);
    showActive(&form);
    name->setValue("MAIN RECIEVING BAY PUMPP");
    // Focus starts elsewhere, so the last expectation holds only if the check moves it to the
    // checked box.
    other->setFocus();

    QString caption;
    test::later([&] {
        auto* d = test::activeModal<SpellDialog>();
        ASSERT_NE(d, nullptr);
        caption = d->windowTitle();
        d->changeToBox()->setText("RECEIVING");
        d->change();  // corrected, then cancelled
        d->reject();
    });
    EXPECT_FALSE(spellCheckControl(name));
    EXPECT_EQ(caption, "Checking Spelling 'SiteName'");
    // The value comes back padded to the box's length: 24 characters of text and 16 spaces.
    EXPECT_EQ(name->value(), QString("MAIN RECIEVING BAY PUMPP").leftJustified(40));

    test::later([&] {
        auto* d = test::activeModal<SpellDialog>();
        ASSERT_NE(d, nullptr);
        d->changeToBox()->setText("RECEIVING");
        d->change();
        // Each change() takes the box's text for the current word and moves on, so the second
        // answer can only be typed after the first is given.
        d->changeToBox()->setText("PUMP");
        d->change();
    });
    ShortcutPopup popup(name);
    popup.spellcheckBar()->trigger();
    EXPECT_EQ(name->value(), QString("MAIN RECEIVING BAY PUMP").leftJustified(40));
    // Asks the form which child holds its focus, which works even when the window is not the
    // active one.
    EXPECT_EQ(form.focusWidget(), name);  // the box has the form's focus
}

TEST_F(SpellPopupTest, SpellButtonChecksItsBoxWithItsCaption) {
    QDialog form;
    auto* comments = new MemoBox("Comments", &form);
    QPushButton* button = spellButton(comments, spellCaptionComments(), &form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(comments);
    layout->addWidget(button);
    showActive(&form);
    comments->setPlainText("Leaking valve, replaced seel.\nCheck again next visit.");
    // The popup leaves a read-only box alone, while this button still corrects it.
    comments->setReadOnly(true);  // the button does not look at this

    EXPECT_EQ(spellCaptionAddress(), "Checking Spelling in 'Address'");
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the form
    // could then start a spelling check.
    EXPECT_FALSE(button->autoDefault());
    EXPECT_EQ(button->accessibleName(), "Spellcheck");
    QString caption;
    test::later([&] {
        auto* d = test::activeModal<SpellDialog>();
        ASSERT_NE(d, nullptr);
        caption = d->windowTitle();
        d->changeToBox()->setText("seal");
        d->change();
    });
    button->click();
    EXPECT_EQ(caption, "Checking Spelling in 'Comments'");
    EXPECT_EQ(comments->toPlainText(), "Leaking valve, replaced seal.\nCheck again next visit.");
}
