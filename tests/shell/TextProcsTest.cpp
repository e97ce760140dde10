/*
 * Pins down the text procedures by exact results: small one-string helpers, splitting memo text
 * into lines, trimming a memo's end, and coding quotes and line breaks as marks such as %/Q% and
 * back. The procedures are called directly on literals, with no store or form behind them. In the
 * coding test the encoded memo is passed on to both the plain and the HTML decoder, so a change to
 * the marks affects all three.
 */
#include "shell/TextProcs.h"

#include <gtest/gtest.h>

using namespace tarven;

TEST(TextProcs, SmallTextProcedures) {
    struct Case {
        QString (*fn)(const QString&);
        const char* name;
        const char *in, *out;
    };
    // justPast raises the last character by one code, so Z becomes [ and a blank becomes an
    // exclamation mark. yes_ returns its text unchanged only when it starts with a capital Y; no_
    // turns the same test round.
    const Case cases[] = {
        {justPast, "JUST_PAST", "ABC", "ABD"},
        {justPast, "JUST_PAST one", "A", "B"},
        {justPast, "JUST_PAST Z", "AZ", "A["},
        {justPast, "JUST_PAST blank", "00001 ", "00001!"},
        {justPast, "JUST_PAST empty", "", ""},
        {q, "Q", "ABC", "\"ABC\""},
        {q, "Q empty", "", "\"\""},
        {backwards, "BACKWARDS", "ABC D", "D CBA"},
        {backwards, "BACKWARDS empty", "", ""},
        {yes_, "YES_ Y", "Y", "Y"},
        {yes_, "YES_ Yes", "Yes", "Yes"},
        {yes_, "YES_ lower", "yes", "N"},
        {yes_, "YES_ N", "No", "N"},
        {yes_, "YES_ empty", "", "N"},
        {no_, "NO_ Y", "Yes", "N"},
        {no_, "NO_ N", "N", "Y"},
        {no_, "NO_ lower", "y", "Y"},
        {no_, "NO_ empty", "", "Y"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.in), QString(c.out)) << c.name;
    // JUST_PAST sorts just after the text, so a seek on it passes every key that begins with it.
    EXPECT_GT(justPast("00001020"), QString("00001020ZZZ"));
}

TEST(TextProcs, MemoLinesWrapAt280) {
    EXPECT_EQ(memoLines(""), QStringList());
    EXPECT_EQ(memoLines("a\r\nb\rc\nd"), QStringList({"a", "b", "c", "d"}));
    // A final line break closes its line and does not open another; only a second break adds an
    // empty line.
    EXPECT_EQ(memoLines("a\r\n"), QStringList({"a"}));
    EXPECT_EQ(memoLines("a\r\n\r\n"), QStringList({"a", ""}));

    const QString word(100, 'w');
    const QString longLine = word + ' ' + word + ' ' + word + ' ' + word;  // 403 characters
    const QStringList wrapped = memoLines(longLine);
    ASSERT_EQ(wrapped.size(), 2);
    // Two words and a blank take 201 characters and a third would make 302, over the 280 allowed,
    // so the line breaks at the blank, which is dropped.
    EXPECT_EQ(wrapped[0], word + ' ' + word);
    EXPECT_EQ(wrapped[1], word + ' ' + word);

    // Without a blank to break at, the text is cut hard: 280, 280 and 40.
    const QStringList cut = memoLines(QString(600, 'x'));
    ASSERT_EQ(cut.size(), 3);
    EXPECT_EQ(cut[0].size(), 280);
    EXPECT_EQ(cut[2].size(), 40);

    // The blank is character 281 and is lost at the break, so no empty second line follows.
    EXPECT_EQ(memoLines(QString(280, 'x') + ' '), QStringList({QString(280, 'x')}));
    EXPECT_EQ(memoLines("ab cd", 3), QStringList({"ab", "cd"}));
}

TEST(TextProcs, MemoTrim) {
    struct Case {
        const char *in, *out;
    };
    // Blank lines go from the end only, those at the start stay, and each line kept ends in CR LF.
    // Coded breaks are decoded too, in capitals or small letters.
    const Case cases[] = {
        {"line 1\r\nline 2\r\n\r\n  \r\n", "line 1\r\nline 2\r\n"},
        {"line 1\nline 2", "line 1\r\nline 2\r\n"},
        {"\r\n\r\nafter blanks", "\r\n\r\nafter blanks\r\n"},
        {"", ""},
        {"   \r\n\r\n", ""},
        {"a%/C%%/N%b%/c%%/n%", "a\r\nb\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(memoTrim(c.in), QString(c.out)) << c.in;
}

TEST(TextProcs, EncodeAndDecode) {
    const QString memo = "It's \"ok\"\r\nline 2\r\n\r\n";
    const QString encoded = encodeText(memo);
    EXPECT_EQ(encoded, "It%/L%s %/Q%ok%/Q%%/C%%/N%line 2%/C%%/N%");
    EXPECT_FALSE(encoded.contains('\r') || encoded.contains('\n') || encoded.contains('\'') ||
                 encoded.contains('"'));
    // Not quite the memo that went in: encoding dropped the blank line at its end.
    EXPECT_EQ(uncodeText(encoded), "It's \"ok\"\r\nline 2\r\n");
    EXPECT_EQ(uncodeText("%/c%%/n%%/l%%/q%"), "\r\n'\"");
    // Only complete marks are decoded; a lone percent sign stays as typed.
    EXPECT_EQ(uncodeText("100%/25 %"), "100%/25 %");
    EXPECT_EQ(encodeText(""), "");

    // Here the case of a mark matters: %/C% becomes <BR>, while %/c% stays a bare carriage return.
    EXPECT_EQ(htmlCodeText("a\r\nb%/C%c%/c%d%/N%e%/l%%/Q%"), "a<BR>\nb<BR>c\rd\ne'\"");
    EXPECT_EQ(htmlCodeText(encoded), "It's \"ok\"<BR>\nline 2<BR>\n");
}
