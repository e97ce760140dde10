/*
 * Counts working days, finds Mondays and month starts, and turns dates and minutes into text and
 * back. A null QDate travels through as the empty date, so it is tested for before a weekday or
 * month number is used as an array index. getDate and workDays walk day by day and put the
 * question "working day or not" to a WorkingDayRule; lateDays joins the two, the first giving the
 * due date and the second the days since. The rule holds its calendar by pointer, so the calendar
 * must outlive it.
 */
#include "shell/DateProcs.h"

#include "shell/RunTime.h"

#include "shell/Globals.h"

#include <QRegularExpression>
#include <algorithm>

namespace tarven {

namespace {

// Monday comes first because QDate::dayOfWeek() runs from 1 for Monday to 7 for Sunday; dayName
// indexes with that number less 1.
const char* const kDayNames[7] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// The leading number of a text, as the old VAL() read it: blanks skipped, an optional sign,
// then digits; 0 when there are none.
int leadingNumber(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long v = 0;
    // Reading stops once v has reached 100000000, so v is at most 999999999 and fits an int;
    // further digits are ignored.
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && v < 100000000)
        v = v * 10 + (text[i++].unicode() - u'0');
    return int(negative ? -v : v);
}

}  // namespace

bool MemoryHolidayCalendar::isHoliday(const QDate& date) const {
    // Freed slots are null dates, so without this test the empty date would match one and count as
    // a holiday.
    if (!date.isValid()) return false;
    return std::find(slots_.begin(), slots_.end(), date) != slots_.end();
}

void MemoryHolidayCalendar::addHoliday(const QDate& date) {
    if (!date.isValid()) return;
    // Duplicates are not looked for: a date added twice fills two entries and removeHoliday
    // empties only the first, so ask isHoliday beforehand, as toggle does.
    const auto freeSlot =
        std::find_if(slots_.begin(), slots_.end(), [](const QDate& d) { return !d.isValid(); });
    if (freeSlot != slots_.end()) *freeSlot = date;
    else slots_.push_back(date);
}

void MemoryHolidayCalendar::removeHoliday(const QDate& date) {
    if (!date.isValid()) return;
    const auto it = std::find(slots_.begin(), slots_.end(), date);
    if (it != slots_.end()) *it = QDate();
}

WorkingDayRule WorkingDayRule::fromGlobals(const Globals& g, const HolidayCalendar* holidays) {
    return WorkingDayRule{holidays, g.inhibitHols, g.inhibitDays};
}

bool WorkingDayRule::isInhibitedDay(const QDate& d) const {
    // The name is searched as a case-sensitive substring: "SATSUN" and "SAT,SUN" exclude the same
    // two days, "sat" excludes none.
    return d.isValid() && inhibitDays.contains(dayName(d));
}

QString dayName(const QDate& date) {
    if (!date.isValid()) return {};
    return QString::fromLatin1(kDayNames[date.dayOfWeek() - 1]);
}

QDate getDate(const QDate& date, int n, const WorkingDayRule& rule) {
    if (!date.isValid()) return {};
    if (n <= 0) return date;
    if (!rule.inhibitHols) return date.addDays(n);  // every day counts

    // When every weekday is excluded by name no working day exists at all.
    bool anyWorkingWeekday = false;
    for (const char* name : kDayNames)
        if (!rule.inhibitDays.contains(QLatin1String(name))) anyWorkingWeekday = true;
    if (!anyWorkingWeekday) return {};

    // The start day itself is not counted. With SAT and SUN excluded and no holidays, n = 1 from a
    // Friday passes over two days and stops on Monday.
    QDate d = date;
    int counted = 0;
    int nonWorkingRun = 0;
    while (counted < n) {
        d = d.addDays(1);
        if (!d.isValid()) return {};  // ran off the calendar
        if (!rule.isHoliday(d) && !rule.isInhibitedDay(d)) {
            ++counted;
            // Each working day resets the run, so the limit applies to a single gap and not to the
            // whole distance.
            nonWorkingRun = 0;
        } else if (++nonWorkingRun > kMaxNonWorkingRun) {
            return {};
        }
    }
    return d;
}

int workDays(const QDate& a, const QDate& b, const WorkingDayRule& rule) {
    if (!a.isValid() || !b.isValid()) return 0;
    const QDate from = std::min(a, b);
    const QDate to = std::max(a, b);
    int count = 0;
    // With SAT and SUN excluded and no holidays, Friday to the next Monday gives 1, the Friday.
    // Equal dates give 0.
    for (QDate d = from; d < to; d = d.addDays(1))
        if (!rule.isHoliday(d) && !rule.isInhibitedDay(d)) ++count;
    return count;
}

// Example without holidays, SAT and SUN excluded: received Monday 1 January 2024 with n = 5 is due
// on Monday 8 January; issued on Wednesday 10 January, the 8th and 9th count and the text is "  2
// Days".
QString lateDays(int n, const QDate& received, const QDate& issued, const WorkingDayRule& rule) {
    const QDate due = getDate(received, n, rule);
    if (!due.isValid()) return {};
    const QDate when = issued.isValid() ? issued : QDate::currentDate();
    if (when <= due) return {};
    return QStringLiteral("%1 Days").arg(workDays(due, when, rule), 3);
}

bool toggle(HolidayCalendar& holidays, const QDate& date, bool calendarLocked) {
    if (calendarLocked || !date.isValid()) return true;
    if (holidays.isHoliday(date)) holidays.removeHoliday(date);
    else holidays.addHoliday(date);
    return true;
}

QDate prevMonday(const QDate& date) {
    if (!date.isValid()) return {};
    // Monday moves by 1 - 1 = 0 days, Sunday by 1 - 7 = -6.
    return date.addDays(1 - date.dayOfWeek());
}

QDate lastMonday(const QDate& date) {
    if (!date.isValid()) return {};
    // The day before this week's Monday is a Sunday of the week wanted: Wednesday 10 January 2024
    // goes to the 8th, the 7th, then the 1st.
    return prevMonday(prevMonday(date).addDays(-1));
}

QDate prevMonth(const QDate& date) {
    if (!date.isValid()) return {};
    return QDate(date.year(), date.month(), 1);
}

QDate lastMonth(const QDate& date) {
    if (!date.isValid()) return {};
    // Going through the last day of the month before spares a special case for January.
    return prevMonth(prevMonth(date).addDays(-1));
}

int weekOfMonth(const QDate& date) {
    if (!date.isValid()) return 0;
    // Weekdays play no part: days 1 to 6 give 1, day 7 already gives 2, days 28 to 31 give 5.
    return date.day() / 7 + 1;
}

bool betweenDates(const QDate& date, const QDate& from, const QDate& to, bool blankAllowed) {
    if (!date.isValid()) return blankAllowed || (!from.isValid() && !to.isValid());
    return (!from.isValid() || from <= date) && (!to.isValid() || to >= date);
}

QString dtoc(const QDate& date) { return dateText(date); }

QString zDate(const QDate& date) { return date.isValid() ? dtoc(date) : QString(); }

QString dtocb(const QDate& date) {
    if (!date.isValid()) return QStringLiteral("  /  /  ");
    // The remainder of a negative year is negative in C++, so 100 is added before the second
    // remainder to keep two plain digits.
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(((date.year() % 100) + 100) % 100, 2, 10, QLatin1Char('0'));
}

QString dtol(const QDate& date, const QString& emptyText) {
    QString text = emptyText;
    if (date.isValid())
        text = QStringLiteral("%1 %2 %3")
                   .arg(date.day(), 2, 10, QLatin1Char('0'))
                   .arg(QLatin1String(kMonthNames[date.month() - 1]))
                   .arg(date.year(), 4, 10, QLatin1Char('0'));
    // 17 characters are just enough for the longest month name, as in "25 September 2024".
    return text.leftJustified(17, QLatin1Char(' '), true);
}

QDate btod(const QString& text) { return readDate(text); }

QString minToTime(int minutes) {
    // Widened before the sign is changed, since the smallest int has no positive counterpart. The
    // sign is written apart, so -75 gives "-01:15".
    const qint64 m = minutes < 0 ? -qint64(minutes) : qint64(minutes);
    return (minutes < 0 ? QStringLiteral("-") : QString()) +
           QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

// The separator is not examined: "1:30" is read as "1:" and "30", and gives 90.
int timeToMin(const QString& time) { return leadingNumber(time.left(2)) * 60 + leadingNumber(time.right(2)); }

}  // namespace tarven
