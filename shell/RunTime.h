#pragma once
// The run-time rules every form shares: British dates with century, the F8 date text, and the
// text comparison that compares only as far as the right-hand text reaches.

#include <QDate>
#include <QString>

namespace tarven {

struct Globals;

// Blank date text: what an empty date reads as in an entry box and in any text built from it
// (day, month and year positions blank, the separators kept), 10 characters.
inline constexpr const char* blankDateText = "  /  /    ";

// "25/12/2024"; an empty (null or invalid) date gives blankDateText.
QString dateText(const QDate& date);

// Reads "dd/mm/yyyy" or "dd/mm/yy" (one- or two-digit day and month are accepted; blanks round
// the text are ignored). A two-digit year yy is 19yy for 60 to 99 and 20yy for 00 to 59. A blank
// date text, an empty text or one that is no valid date gives a null QDate.
QDate readDate(const QString& text);

// The text the F8 key types: the date on which the program started.
QString f8Text(const Globals& g);

// Equality as the program's texts compare: true when `left` begins with `right` (so "ABCD"
// equals "ABC" and anything equals ""), false when `left` is shorter or differs. Case counts.
bool textEquals(const QString& left, const QString& right);

}  // namespace tarven
