#pragma once
// Date, working-day and time procedures of the shared library.
//
// Dates are written day/month/year with a four-digit year ("25/12/2024"); a null QDate is the
// empty date. Each function is named after the library procedure it implements (GETDATE is
// getDate, PREV_MONDAY is prevMonday, ...).

#include <QDate>
#include <QString>
#include <vector>

namespace tarven {

struct Globals;

// The holiday table: one entry per non-working date. The program's own calendar is the holiday
// table of the database (database/HolidayTable.h); MemoryHolidayCalendar holds one in memory.
class HolidayCalendar {
public:
    virtual ~HolidayCalendar() = default;
    virtual bool isHoliday(const QDate& date) const = 0;
    // Writes the date into an entry whose date is empty, or into a new entry when there is none.
    virtual void addHoliday(const QDate& date) = 0;
    // Empties the date of the entry holding it; the entry stays as a free slot.
    virtual void removeHoliday(const QDate& date) = 0;
};

// A holiday table in memory, with the same free-slot behaviour as the stored one.
class MemoryHolidayCalendar : public HolidayCalendar {
public:
    MemoryHolidayCalendar() = default;
    explicit MemoryHolidayCalendar(std::vector<QDate> dates) : slots_(std::move(dates)) {}

    bool isHoliday(const QDate& date) const override;
    void addHoliday(const QDate& date) override;
    void removeHoliday(const QDate& date) override;

    // Every entry in order, emptied ones as null dates.
    const std::vector<QDate>& entries() const { return slots_; }

private:
    std::vector<QDate> slots_;
};

// The working-day rule. A day is a working day unless the holiday table holds it (only while
// inhibitHols is true) or its upper-case three-letter English name (MON ... SUN) occurs in
// inhibitDays. getDate applies the day-name test only while inhibitHols is true; workDays
// applies it always.
struct WorkingDayRule {
    const HolidayCalendar* holidays = nullptr;  // none: no date is a holiday
    bool inhibitHols = true;                    // INHIBITHOLS
    QString inhibitDays;                        // INHIBITDAYS

    static WorkingDayRule fromGlobals(const Globals& g, const HolidayCalendar* holidays);

    bool isHoliday(const QDate& d) const { return inhibitHols && holidays && holidays->isHoliday(d); }
    bool isInhibitedDay(const QDate& d) const;
};

// The upper-case three-letter English name of the date's weekday ("MON" ... "SUN").
QString dayName(const QDate& date);

// The greatest number of days in a row that getDate passes over before it gives up: ten years.
inline constexpr int kMaxNonWorkingRun = 3660;

// GETDATE: the date n working days after the given date. An empty date gives the empty date;
// n of 0 or less gives the date itself. When no working day can be reached it gives the empty
// date instead of searching for ever: when inhibitDays names all seven days, or when more than
// kMaxNonWorkingRun days in a row are not working days.
QDate getDate(const QDate& date, int n, const WorkingDayRule& rule);

// WORKDAYS: the working days from the earlier date (counted) up to the later one (not counted);
// 0 when either date is empty.
int workDays(const QDate& a, const QDate& b, const WorkingDayRule& rule);

// LATEDAYS: when the issue date (today when empty) is later than the due date
// getDate(received, n), the working days between them right-aligned in 3 characters followed
// by " Days"; otherwise "". Without a due date (received empty, or none reachable) it is "".
QString lateDays(int n, const QDate& received, const QDate& issued, const WorkingDayRule& rule);

// TOGGLE: unless calendarLocked (CALENDARLCK), a holiday becomes a working day and any other
// date a holiday. The empty date is never toggled. Returns true.
bool toggle(HolidayCalendar& holidays, const QDate& date, bool calendarLocked);

// PREV_MONDAY: the date itself when a Monday, otherwise the latest Monday before it.
QDate prevMonday(const QDate& date);
// LAST_MONDAY: the Monday of the week before.
QDate lastMonday(const QDate& date = QDate::currentDate());
// PREV_MONTH: the first day of the date's month.
QDate prevMonth(const QDate& date = QDate::currentDate());
// LAST_MONTH: the first day of the month before.
QDate lastMonth(const QDate& date = QDate::currentDate());
// WEEKOFMONTH: day of the month divided by 7, whole part, plus 1 (1..5); 0 for the empty date.
int weekOfMonth(const QDate& date);

// BETWEENDATES: for a date, true when from and to (either may be empty = open) enclose it; for
// the empty date, blankAllowed, or when that is false, whether from and to are both empty.
bool betweenDates(const QDate& date, const QDate& from, const QDate& to, bool blankAllowed = true);

// The date as text, "25/12/2024"; the empty date as "  /  /    ".
QString dtoc(const QDate& date);
// ZDATE: "" for the empty date, otherwise the date as text.
QString zDate(const QDate& date);
// DTOCB: the date with a two-digit year, "25/12/24"; the empty date as "  /  /  ".
QString dtocb(const QDate& date);
// DTOL: "25 December 2024" (two-digit day, English month name, four-digit year), or
// `emptyText` for the empty date; cut or filled with blanks to exactly 17 characters.
QString dtol(const QDate& date, const QString& emptyText = QString());
// BTOD: reads day/month/year separated by "/" as a date, whatever the date setting. A two-digit
// year yy is 19yy for 60 to 99 and 20yy for 00 to 59. A text that is no date gives the empty
// date.
QDate btod(const QString& text);

// MINTOTIME: minutes as "hh:mm" (hours and minutes, two digits each). Meant for fewer than 100
// hours; more hours show all their digits, negative minutes a leading "-".
QString minToTime(int minutes);
// TIMETOMIN: the first two characters read as hours times 60 plus the last two read as minutes.
int timeToMin(const QString& time);

}  // namespace tarven
