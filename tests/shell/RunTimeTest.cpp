#include "shell/Globals.h"
#include "shell/RunTime.h"

#include "ShellTestSupport.h"

#include <gtest/gtest.h>

using namespace tarven;

TEST(RunTime, DateTextIsBritishWithCentury) {
    EXPECT_EQ(dateText(QDate(2024, 12, 25)), "25/12/2024");
    EXPECT_EQ(dateText(QDate(2001, 1, 5)), "05/01/2001");
    EXPECT_EQ(dateText(QDate(1960, 2, 29)), "29/02/1960");
    // The empty date keeps the separators in their places.
    EXPECT_EQ(dateText(QDate()), "  /  /    ");
    EXPECT_EQ(dateText(QDate()).size(), 10);
}

TEST(RunTime, ReadDateTakesTwoAndFourDigitYears) {
    struct Case {
        const char* text;
        QDate expected;
    } cases[] = {
        {"25/12/2024", QDate(2024, 12, 25)},
        {"01/01/59", QDate(2059, 1, 1)},
        {"01/01/60", QDate(1960, 1, 1)},
        {"31/12/99", QDate(1999, 12, 31)},
        {"01/01/00", QDate(2000, 1, 1)},
        {"1/2/2024", QDate(2024, 2, 1)},
        {" 05/06/2007 ", QDate(2007, 6, 5)},
        {"29/02/2024", QDate(2024, 2, 29)},
        // No date: empty, blank, impossible or malformed texts.
        {"29/02/2023", QDate()},
        {"32/01/2024", QDate()},
        {"01/13/2024", QDate()},
        {"  /  /    ", QDate()},
        {"", QDate()},
        {"01/01/024", QDate()},
        {"2024-12-25", QDate()},
        {"12/25", QDate()},
    };
    for (const Case& c : cases) EXPECT_EQ(readDate(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Text written by dateText reads back as the same date.
    EXPECT_EQ(readDate(dateText(QDate(1999, 7, 4))), QDate(1999, 7, 4));
}

TEST(RunTime, F8TypesTheStartDate) {
    Globals g;
    g.startDate = QDate(2024, 3, 9);
    EXPECT_EQ(f8Text(g), "09/03/2024");
}

TEST(RunTime, TextEqualsComparesAsFarAsTheRightHandTextReaches) {
    struct Case {
        const char* left;
        const char* right;
        bool equal;
    } cases[] = {
        {"ABCD", "ABC", true},   {"ABC", "ABCD", false}, {"ABC", "ABC", true},
        {"ABC  ", "ABC", true},   // trailing blanks of a field on the left do not matter
        {"ABC", "ABC  ", false},  // but they do on the right
        {"ABC", "", true},       {"", "", true},         {"", "A", false},
        {"abc", "ABC", false},  // case counts
        {"XABC", "ABC", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textEquals(QString::fromLatin1(c.left), QString::fromLatin1(c.right)), c.equal)
            << '"' << c.left << "\" = \"" << c.right << '"';
}
