#pragma once
// The administrator code of the day: derived from the date and the installation's day-code
// table, so every workstation shows the same code all day and a new one after midnight.

#include <QDate>
#include <QString>

namespace tarven {

// The day code for `date`: decimal digits, at most 12, without leading zeros or blanks.
// `table` is the installation's 70-digit day-code table (seven 10-digit segments, Monday's
// first). A table that is not exactly 70 digits, or an invalid date, gives "" (no code).
QString getDayCode(const QString& table, QDate date);

}  // namespace tarven
