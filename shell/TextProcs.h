#pragma once
// Text procedures of the shared library, each named after the procedure it implements
// (JUST_PAST is justPast, ENCODETEXT is encodeText, ...).

#include <QString>
#include <QStringList>

namespace tarven {

// The width at which line-by-line memo operations wrap a longer line.
inline constexpr int kMemoLineWidth = 280;

// A memo's lines as line-by-line operations see them: split at CR LF, CR or LF; a line longer
// than `width` is wrapped at its last blank within the width (the blank is dropped), or cut at
// the width when it has none.
QStringList memoLines(const QString& text, int width = kMemoLineWidth);

// JUST_PAST: the text with its last character replaced by the next one of the character set
// ("ABC" gives "ABD"); "" stays "".
QString justPast(const QString& text);
// Q: the text in double quotes.
QString q(const QString& text);
// BACKWARDS: the characters in reverse order.
QString backwards(const QString& text);
// YES_: the text unchanged when it begins with "Y", otherwise "N".
QString yes_(const QString& text);
// NO_: "N" when the text begins with "Y", otherwise "Y".
QString no_(const QString& text);

// ENCODETEXT: memoTrim, then CR, LF, apostrophe and double quote become "%/C%", "%/N%", "%/L%"
// and "%/Q%": one line that can stand inside quotes.
QString encodeText(const QString& text);
// UNCODETEXT: the markers of encodeText, upper or lower case, back to their characters.
QString uncodeText(const QString& text);
// HTMLCODETEXT: CR and "%/C%" become "<BR>"; the other markers and the lower-case ones are
// decoded as by uncodeText (so "%/c%" becomes CR, not a tag).
QString htmlCodeText(const QString& text);
// MEMOTRIM: uncodeText, then the memo's lines without the trailing empty (or blank) ones, each
// ended with CR LF; "" when no line holds anything.
QString memoTrim(const QString& text);

}  // namespace tarven
