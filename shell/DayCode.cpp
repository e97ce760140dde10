#include "shell/DayCode.h"

#include <cstdint>

namespace tarven {

// The code is computed in 64-bit unsigned integers:
//   s = the 10-digit segment of the date's day of the week, read as a number (< 10^10)
//   d = the date as the number yyyymmdd (< 10^8)
//   p = 999 999 999 989, the largest prime below 10^12
//   x = (s + d * 1 000 003) mod p
//   x = (x * 48 271 + d) mod p
//   x = (x * 69 621 + s mod 65 521) mod p
//   code = x + 1, written in decimal
// Every intermediate value stays below 2^63 (x < 10^12, times < 7 * 10^4), so nothing overflows,
// and the code lies between 1 and 10^12 - 11: at most 12 digits and never a leading zero.
QString getDayCode(const QString& table, QDate date) {
    if (table.size() != 70 || !date.isValid()) return {};
    for (QChar c : table)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};

    const int weekday = date.dayOfWeek();  // 1 = Monday ... 7 = Sunday
    std::uint64_t s = 0;
    for (int i = 0; i < 10; ++i) s = s * 10 + std::uint64_t(table[(weekday - 1) * 10 + i].unicode() - '0');
    if (date.year() < 1 || date.year() > 9999) return {};
    const std::uint64_t d =
        std::uint64_t(date.year()) * 10000 + std::uint64_t(date.month()) * 100 + std::uint64_t(date.day());

    constexpr std::uint64_t p = 999'999'999'989ULL;
    std::uint64_t x = (s + d * 1'000'003ULL) % p;
    x = (x * 48'271ULL + d) % p;
    x = (x * 69'621ULL + s % 65'521ULL) % p;
    return QString::number(x + 1);
}

}  // namespace tarven
