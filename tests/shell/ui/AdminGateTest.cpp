#include "platform/Prompts.h"
#include "shell/DayCode.h"
#include "shell/ui/AdminGateForm.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/ShortcutPopup.h"

#include "common/ui/FormTestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tarven;

namespace {

// A table for the tests; the installation's own table comes from its settings.
const QString kTable = QStringLiteral(
    "3141592653"    // Monday
    "2718281828"    // Tuesday
    "1414213562"    // Wednesday
    "1732050807"    // Thursday
    "0577215664"    // Friday
    "1618033988"    // Saturday
    "0000000000");  // Sunday

bool isDayCode(const QString& code) {
    if (code.isEmpty() || code.size() > 12 || code[0] == '0') return false;
    for (QChar c : code)
        if (!c.isDigit()) return false;
    return true;
}

}  // namespace

// The code depends only on the table and the date, so every copy gives the same code: these
// values are fixed, and a change to the arithmetic would lock technicians out of the office's
// codes.
TEST(DayCode, FixedValuesForFixedDates) {
    struct Case {
        QDate date;
        QString code;
    };
    const Case cases[] = {
        {QDate(2024, 1, 1), "227148360978"},    // Monday, first day of a year
        {QDate(2023, 12, 31), "164022996237"},  // Sunday (an all-zero segment), last day of a year
        {QDate(2024, 2, 29), "501374427635"},   // Thursday, leap day
        {QDate(2024, 3, 1), "917938759966"},    // Friday
        {QDate(2025, 6, 17), "381003307569"},   // Tuesday
        {QDate(2025, 6, 18), "67004812775"},    // Wednesday
        {QDate(2025, 6, 21), "392591088955"},   // Saturday
        {QDate(1999, 12, 31), "31836564431"},   // Friday
        {QDate(2000, 1, 1), "715446824175"},    // Saturday
    };
    for (const Case& c : cases) {
        const QString code = getDayCode(kTable, c.date);
        EXPECT_TRUE(isDayCode(code)) << code.toStdString();
        EXPECT_EQ(code, c.code) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(getDayCode(kTable, c.date), code);  // stable
    }
    EXPECT_NE(getDayCode(kTable, QDate(2023, 12, 31)), getDayCode(kTable, QDate(2024, 1, 1)));
}

TEST(DayCode, WeekdaySegmentAndRange) {
    // Changing Monday's segment changes Monday's code only.
    QString changed = kTable;
    changed[0] = '9';
    const QDate monday(2024, 1, 1), tuesday(2024, 1, 2);
    EXPECT_NE(getDayCode(changed, monday), getDayCode(kTable, monday));
    EXPECT_EQ(getDayCode(changed, tuesday), getDayCode(kTable, tuesday));

    // Every day of several years, and the largest segments and dates, stay within 12 digits.
    const QString nines(70, '9');
    for (QDate d(2020, 1, 1); d <= QDate(2031, 12, 31); d = d.addDays(1)) {
        ASSERT_TRUE(isDayCode(getDayCode(kTable, d))) << d.toString(Qt::ISODate).toStdString();
        ASSERT_TRUE(isDayCode(getDayCode(nines, d)));
    }
    EXPECT_TRUE(isDayCode(getDayCode(nines, QDate(9999, 12, 31))));
    EXPECT_TRUE(isDayCode(getDayCode(QString(70, '0'), QDate(1, 1, 1))));
}

TEST(DayCode, NoCodeWithoutAProperTable) {
    const QDate d(2024, 1, 1);
    EXPECT_EQ(getDayCode(kTable.left(69), d), "");
    EXPECT_EQ(getDayCode(kTable + "1", d), "");
    EXPECT_EQ(getDayCode("", d), "");
    QString letters = kTable;
    letters[30] = 'A';
    EXPECT_EQ(getDayCode(letters, d), "");
    QString blank = kTable;
    blank[69] = ' ';
    EXPECT_EQ(getDayCode(blank, d), "");
    EXPECT_EQ(getDayCode(kTable, QDate()), "");
}

TEST(AdminGate, FormLooksAsSpecified) {
    ScriptedPrompts prompts;
    AdminGateForm form(kTable, prompts, [] { return QDate(2024, 1, 1); });
    EXPECT_EQ(form.windowTitle(), "Administrator Password");
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    QStringList labels;
    for (QLabel* l : form.findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains("Administrator Password"));
    EXPECT_TRUE(labels.contains("Password"));
    EXPECT_TRUE(
        labels.contains("You will need to enter the correct Administrator Password in order to continue with "
                        "this function. To do so, type in the password above and click on the 'Ok' button."));
    MaskedBox* box = form.passwordBox();
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(box->maxLength(), 20);
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(hasShortcutPopup(box));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), "Password");
    EXPECT_EQ(form.okButton()->text(), "&Ok");
    EXPECT_FALSE(form.okButton()->autoDefault());
    EXPECT_EQ(form.focusWidget(), box);
}

// Entries tried one after another on the open form: refusals keep it open with the entry as
// typed; the exact code, blanks around it allowed, is accepted.
TEST(AdminGate, AcceptsOnlyTheExactCodeOfToday) {
    test::ModalWatchdog watchdog;
    const QDate today(2024, 2, 29);
    const QString code = getDayCode(kTable, today);
    ScriptedPrompts prompts;
    QStringList refusedWhileOpen;
    test::later([&] {
        auto* form = test::activeModal<AdminGateForm>();
        ASSERT_NE(form, nullptr);
        const QString wrong[] = {"",
                                 "   ",
                                 code + "1",
                                 code + " 1",
                                 code.left(code.size() - 1),
                                 getDayCode(kTable, today.addDays(1)),
                                 getDayCode(kTable, today.addDays(7)),
                                 "0" + code};
        for (const QString& entry : wrong) {
            form->passwordBox()->setText(entry);
            form->ok();
            if (form->isVisible() && form->passwordBox()->text() == entry && !form->okFlag())
                refusedWhileOpen << entry;
        }
        form->passwordBox()->setText("  " + code + "  ");
        form->ok();
    });
    EXPECT_TRUE(runAdminGate(kTable, prompts, nullptr, [&] { return today; }));
    EXPECT_EQ(refusedWhileOpen.size(), 8);
    ASSERT_EQ(prompts.messages().size(), 8u);
    for (const Shown& s : prompts.messages()) {
        EXPECT_EQ(s.text, "Correct Password not entered");
        EXPECT_EQ(s.title, "Problem");
        EXPECT_EQ(s.icon, Icon::Exclamation);
        EXPECT_EQ(s.buttons, Buttons::Ok);
    }
}

TEST(AdminGate, QuitAfterARefusalRefuses) {
    test::ModalWatchdog watchdog;
    const QDate today(2024, 1, 1);
    ScriptedPrompts prompts;
    test::later([&] {
        auto* form = test::activeModal<AdminGateForm>();
        ASSERT_NE(form, nullptr);
        form->passwordBox()->setText("12345");
        form->ok();
        form->quitButton()->click();
    });
    EXPECT_FALSE(runAdminGate(kTable, prompts, nullptr, [&] { return today; }));
    EXPECT_EQ(prompts.texts(), QStringList{"Correct Password not entered"});

    // Escape is Quit, even with the right code typed.
    test::later([&] {
        auto* form = test::activeModal<AdminGateForm>();
        ASSERT_NE(form, nullptr);
        form->passwordBox()->setText(getDayCode(kTable, today));
        form->reject();
    });
    EXPECT_FALSE(runAdminGate(kTable, prompts, nullptr, [&] { return today; }));
}

// The code is worked out at each press: an entry typed before midnight and confirmed after it
// is compared with the new day's code.
TEST(AdminGate, CodeIsComputedAtEachPress) {
    test::ModalWatchdog watchdog;
    ScriptedPrompts prompts;
    QDate today(2024, 12, 31);
    const QString newYearsCode = getDayCode(kTable, QDate(2025, 1, 1));
    test::later([&] {
        auto* form = test::activeModal<AdminGateForm>();
        ASSERT_NE(form, nullptr);
        form->passwordBox()->setText(newYearsCode);
        form->ok();  // still the 31st: refused
        today = QDate(2025, 1, 1);
        form->ok();
    });
    EXPECT_TRUE(runAdminGate(kTable, prompts, nullptr, [&] { return today; }));
    EXPECT_EQ(prompts.messages().size(), 1u);
}

// Without a proper table there is no code, and nothing opens the gate, not even an empty entry.
TEST(AdminGate, NoTableRefusesEverything) {
    test::ModalWatchdog watchdog;
    ScriptedPrompts prompts;
    test::later([&] {
        auto* form = test::activeModal<AdminGateForm>();
        ASSERT_NE(form, nullptr);
        form->passwordBox()->setText("");
        form->ok();
        form->passwordBox()->setText("0");
        form->ok();
        form->reject();
    });
    EXPECT_FALSE(runAdminGate("123", prompts, nullptr, [] { return QDate(2024, 1, 1); }));
    EXPECT_EQ(prompts.messages().size(), 2u);
}
