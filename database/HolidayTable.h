#pragma once
// The holiday table of the database as the working-day rule's calendar, and GETDATE for a caller
// that does not have it open.

#include "shell/DateProcs.h"

#include "platform/TableStore.h"

#include <QDate>
#include <map>
#include <set>

namespace tarven {

struct Globals;

// The holiday table TARHOL of the table store: one record per non-working date in HDATE, tag
// TARHOL on the date's 8-digit text. The holidays of a year are read once, with one scan of the
// tag over the year's keys, the first time a date of that year is asked for; toggling a date
// writes the table and the year's holidays alike. A record whose HDATE is empty is a free slot
// that the next added holiday reuses.
class StoredHolidayCalendar : public HolidayCalendar {
public:
    // `holidays` is TARHOL of an open store, which must outlive the calendar.
    explicit StoredHolidayCalendar(Table holidays);

    bool isHoliday(const QDate& date) const override;
    void addHoliday(const QDate& date) override;
    void removeHoliday(const QDate& date) override;

private:
    const std::set<QDate>& yearOf(int year) const;

    Table table_;
    mutable std::map<int, std::set<QDate>> years_;
};

// GETDATE for a caller that does not have TARHOL open: opens the database of DATALOCATION, takes
// the working-day rule from the globals with TARHOL as the holiday table, and closes the database
// again. Throws StoreError when the database or its TARHOL cannot be opened. While INHIBITHOLS
// is false the holidays are not consulted and the database is not opened at all.
QDate getDate(const Globals& g, const QDate& date, int n);

}  // namespace tarven
