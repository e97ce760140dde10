/*
 * Checks the date routines, mostly through tables of cases run by one loop. The working-day
 * functions take a rule made of a holiday calendar, a holiday switch and a string of day names;
 * they are tried first with calendars in memory and then with the TARHOL table of a database built
 * for each test. The rule points to its calendar, so the calendar is declared first and must stay
 * alive while the rule is used. The remaining tests cover weeks and months, date ranges, dates as
 * text and minutes as times.
 */
#include "shell/DateProcs.h"
#include "shell/Globals.h"

#include "database/DatabaseBuild.h"
#include "database/DatabaseTestSupport.h"
#include "database/HolidayTable.h"

#include <gtest/gtest.h>

using namespace tarven;

namespace {

// Takes day, month, year, the order in which the dates are written in the texts below.
QDate d(int day, int month, int year) { return QDate(year, month, day); }

// Dates are compared as text so that a failure prints them readably. An empty date becomes blanks
// between slashes and so equals only another empty date.
std::string str(const QDate& date) { return dtoc(date).toStdString(); }

// 2024-12-16 is a Monday.
const QDate kMon = d(16, 12, 2024);

}  // namespace

TEST(WorkingDays, RuleFollowsTheGlobals) {
    Globals g;
    MemoryHolidayCalendar cal({d(25, 12, 2024)});
    WorkingDayRule rule = WorkingDayRule::fromGlobals(g, &cal);
    EXPECT_TRUE(rule.inhibitHols);
    EXPECT_TRUE(rule.inhibitDays.isEmpty());
    EXPECT_TRUE(rule.isHoliday(d(25, 12, 2024)));
    // With the switch off, 25/12 is no holiday although the calendar lists it. The day names are a
    // separate matter: Saturday 21/12 is still reported as inhibited.
    g.inhibitHols = false;
    g.inhibitDays = "SATSUN";
    rule = WorkingDayRule::fromGlobals(g, &cal);
    EXPECT_FALSE(rule.isHoliday(d(25, 12, 2024)));
    EXPECT_TRUE(rule.isInhibitedDay(d(21, 12, 2024)));
    // Names are three capital letters run together, as dayName() returns them: "SATSUN" covers SAT
    // and SUN but not MON.
    EXPECT_FALSE(rule.isInhibitedDay(kMon));
    EXPECT_EQ(dayName(kMon), "MON");
    EXPECT_EQ(dayName(d(22, 12, 2024)), "SUN");
}

TEST(WorkingDays, GetDate) {
    struct Case {
        const char* what;
        QDate from;
        int n;
        std::vector<QDate> holidays;
        bool inhibitHols;
        const char* inhibitDays;
        QDate expected;
    };
    const QDate fri = d(20, 12, 2024);
    // Counting starts on the day after the given date. With holidays on 21 and 23, three days from
    // Friday 20 are 22, 24 and 25. With the weekend and the holidays 23 and 25 left out, two days
    // are 24 and 26. For n of 0 or below the date itself comes back, even if it is a holiday or an
    // inhibited day.
    const Case cases[] = {
        {"start-up rule: weekends count", fri, 1, {}, true, "", d(21, 12, 2024)},
        {"holidays skipped", fri, 3, {d(21, 12, 2024), d(23, 12, 2024)}, true, "", d(25, 12, 2024)},
        {"day names skipped", fri, 1, {}, true, "SATSUN", d(23, 12, 2024)},
        {"names and holidays", fri, 2, {d(23, 12, 2024), d(25, 12, 2024)}, true, "SATSUN", d(26, 12, 2024)},
        {"INHIBITHOLS off: every day counts", fri, 2, {d(21, 12, 2024)}, false, "SATSUN", d(22, 12, 2024)},
        {"n of 0 is the date", fri, 0, {d(20, 12, 2024)}, true, "FRI", fri},
        {"negative n is the date", fri, -5, {}, true, "", fri},
        {"empty date", QDate(), 3, {}, true, "", QDate()},
        {"no weekday works", fri, 1, {}, true, "MONTUEWEDTHUFRISATSUN", QDate()},
        {"across a year end", d(30, 12, 2024), 3, {d(1, 1, 2025)}, true, "", d(3, 1, 2025)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryHolidayCalendar cal(c.holidays);
        const WorkingDayRule rule{&cal, c.inhibitHols, QString::fromLatin1(c.inhibitDays)};
        EXPECT_EQ(str(getDate(c.from, c.n, rule)), str(c.expected));
    }
}

TEST(WorkingDays, GetDateGivesUpOnAnEndlessHolidayRunButNotOnALongOne) {
    std::vector<QDate> days;
    // Each of the days after Monday is a holiday, for longer than the search will go on. The
    // search must end with an empty date and not run on.
    for (int i = 1; i <= kMaxNonWorkingRun + 10; ++i) days.push_back(kMon.addDays(i));
    MemoryHolidayCalendar endless(days);
    EXPECT_FALSE(getDate(kMon, 1, WorkingDayRule{&endless, true, {}}).isValid());

    // One holiday fewer than the limit: days 1 to kMaxNonWorkingRun - 1 are taken, so the next one
    // is the answer and must still be found. Together the two halves guard the limit from both
    // sides.
    days.resize(size_t(kMaxNonWorkingRun - 1));
    MemoryHolidayCalendar longRun(days);
    EXPECT_EQ(str(getDate(kMon, 1, WorkingDayRule{&longRun, true, {}})),
              str(kMon.addDays(kMaxNonWorkingRun)));
}

TEST(WorkingDays, WorkDays) {
    struct Case {
        const char* what;
        QDate a, b;
        std::vector<QDate> holidays;
        bool inhibitHols;
        const char* inhibitDays;
        int expected;
    };
    const QDate nextMon = kMon.addDays(7);
    // The range holds the earlier date but not the later one, whichever is passed first. Monday to
    // Monday is 7 days, 5 without the weekend and 4 with a holiday on Wednesday as well. A holiday
    // on the second Monday changes nothing.
    const Case cases[] = {
        {"whole week, start-up rule", kMon, nextMon, {}, true, "", 7},
        {"later date not counted", kMon, kMon.addDays(1), {}, true, "", 1},
        {"same date", kMon, kMon, {}, true, "", 0},
        {"either order", nextMon, kMon, {}, true, "SATSUN", 5},
        {"holiday skipped", kMon, nextMon, {kMon.addDays(2)}, true, "SATSUN", 4},
        {"holiday on the later date is not in the range", kMon, nextMon, {nextMon}, true, "", 7},
        {"holidays ignored without INHIBITHOLS, names still apply",
         kMon,
         nextMon,
         {kMon.addDays(2)},
         false,
         "SATSUN",
         5},
        {"empty first date", QDate(), nextMon, {}, true, "", 0},
        {"empty second date", kMon, QDate(), {}, true, "", 0},
        {"every day inhibited", kMon, nextMon, {}, true, "MONTUEWEDTHUFRISATSUN", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryHolidayCalendar cal(c.holidays);
        EXPECT_EQ(workDays(c.a, c.b, WorkingDayRule{&cal, c.inhibitHols, QString::fromLatin1(c.inhibitDays)}),
                  c.expected);
    }
}

TEST(WorkingDays, LateDays) {
    MemoryHolidayCalendar cal;
    // The weekend is inhibited and the calendar is empty, so the counts below depend on day names
    // alone.
    const WorkingDayRule rule{&cal, true, QStringLiteral("SATSUN")};
    // Received Monday, due two working days later on Wednesday.
    EXPECT_EQ(lateDays(2, kMon, kMon.addDays(2), rule), "");
    // Issued on Tuesday, a day early. workDays() accepts its dates in either order and would give
    // 1 here, so lateDays() has to tell early from late by itself.
    EXPECT_EQ(lateDays(2, kMon, kMon.addDays(1), rule), "");
    EXPECT_EQ(lateDays(2, kMon, kMon.addDays(4), rule), "  2 Days");
    // From the due Wednesday 18 to Wednesday 25, which is not counted: 18, 19, 20, 23 and 24 make
    // five. The number is padded to three characters.
    EXPECT_EQ(lateDays(2, kMon, kMon.addDays(9), rule), "  5 Days");
    // Issued empty: today.
    const QDate due = getDate(kMon, 2, rule);
    EXPECT_EQ(lateDays(2, kMon, QDate(), rule),
              QStringLiteral("%1 Days").arg(workDays(due, QDate::currentDate(), rule), 3));
    // No due date: never late.
    EXPECT_EQ(lateDays(2, QDate(), kMon, rule), "");
    // With all seven names inhibited getDate() finds no due date, and the order counts as not
    // late.
    const WorkingDayRule never{&cal, true, QStringLiteral("MONTUEWEDTHUFRISATSUN")};
    EXPECT_EQ(lateDays(2, kMon, kMon.addDays(30), never), "");
    // More than 999 days keeps every digit.
    EXPECT_EQ(lateDays(0, d(1, 1, 2000), d(1, 1, 2010), WorkingDayRule{&cal, true, {}}), "3653 Days");
}

TEST(WorkingDays, ToggleReusesEmptiedEntriesAndHonoursTheLock) {
    MemoryHolidayCalendar cal;
    const QDate xmas = d(25, 12, 2024), boxing = d(26, 12, 2024);
    EXPECT_TRUE(toggle(cal, xmas, false));
    EXPECT_TRUE(cal.isHoliday(xmas));
    EXPECT_TRUE(toggle(cal, boxing, false));
    // A second toggle takes the holiday off again. Its entry is emptied in place, so the list
    // still has two entries.
    EXPECT_TRUE(toggle(cal, xmas, false));
    EXPECT_FALSE(cal.isHoliday(xmas));
    ASSERT_EQ(cal.entries().size(), 2u);
    EXPECT_FALSE(cal.entries()[0].isValid());  // emptied, kept as a free slot

    const QDate newYear = d(1, 1, 2025);
    // The new date goes into the emptied first entry, so the list does not grow as holidays are
    // taken off and put on.
    EXPECT_TRUE(toggle(cal, newYear, false));
    ASSERT_EQ(cal.entries().size(), 2u);
    EXPECT_EQ(cal.entries()[0], newYear);

    // True comes back although nothing changed, so the result does not say whether the date was
    // switched. The lock holds both ways: a holiday is not removed here, and none is added below.
    EXPECT_TRUE(toggle(cal, boxing, true));  // locked: no change
    EXPECT_TRUE(cal.isHoliday(boxing));
    EXPECT_TRUE(toggle(cal, xmas, true));
    EXPECT_FALSE(cal.isHoliday(xmas));

    // Free slots hold empty dates, so an empty date must be neither stored nor matched as a
    // holiday.
    EXPECT_TRUE(toggle(cal, QDate(), false));  // the empty date is no holiday
    EXPECT_EQ(cal.entries().size(), 2u);
    EXPECT_FALSE(cal.isHoliday(QDate()));
}

namespace {

// A database built the way the program builds one, with TARHOL seeded from DEFAULTS/TARHOL.DBF
// beside the program.
class HolidayTable : public ::testing::Test {
protected:
    // The seed has to be in place before the build runs, since TARHOL is filled from it.
    void SetUp() override {
        // Out of order in the seed, two years, and a record with an empty date (a free slot).
        test::writeHolidaySeed(program.path(), {d(1, 1, 2025), d(25, 12, 2024), QDate(), d(23, 12, 2024),
                                                d(26, 12, 2024), d(31, 12, 2024)});
        // A fatal failure here makes the framework skip the test body, so no test runs on a
        // half-built database.
        ASSERT_EQ(DatabaseBuild(data.path(), program.path()).run(), BuildOutcome::Done);
        g.dataLocation = data.path();
    }
    // The dates TARHOL holds in record order, empty ones as "-".
    QStringList stored() const {
        // Opens the store anew and so reads what was really written. The test that uses this
        // closes its own store first.
        TableStore store = TableStore::open(StoreLocation::dataFolder(data.path()));
        QStringList out;
        // Returning true keeps the scan going, so free slots and later records are all listed.
        store.table("TARHOL").scan({}, [&](const Row& r) {
            out << (r.date("HDATE").isValid() ? r.date("HDATE").toString(Qt::ISODate) : QString("-"));
            return true;
        });
        return out;
    }

    test::TempFolder program, data;
    Globals g;
};

}  // namespace

TEST_F(HolidayTable, GetDateOpensTheDataFoldersCalendarAndFollowsTheGlobals) {
    struct Case {
        const char* what;
        QDate from;
        int n;
        bool inhibitHols;
        const char* inhibitDays;
        QDate expected;
    };
    const QDate fri = d(20, 12, 2024);
    // TARHOL has 23, 25, 26 and 31 December and 1 January. Four days from Friday 20 are 21, 22, 24
    // and 27; with eight, the count goes on over 28, 29 and 30 to 2 January. With the weekend
    // inhibited, three days are 24, 27 and 30.
    const Case cases[] = {
        {"start-up values: weekends count, the seeded dates do not", fri, 4, true, "", d(27, 12, 2024)},
        {"into the next year's holidays", fri, 8, true, "", d(2, 1, 2025)},
        {"day names as well", fri, 3, true, "SATSUN", d(30, 12, 2024)},
        {"INHIBITHOLS off: neither holidays nor day names", fri, 4, false, "SATSUN", d(24, 12, 2024)},
        {"n of 0", d(25, 12, 2024), 0, true, "", d(25, 12, 2024)},
        {"the empty date", QDate(), 3, true, "", QDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This form of getDate() takes no rule but reads the globals at each call, so they are set
        // anew for each case.
        g.inhibitHols = c.inhibitHols;
        g.inhibitDays = QString::fromLatin1(c.inhibitDays);
        EXPECT_EQ(str(getDate(g, c.from, c.n)), str(c.expected));
    }
    // It closed the database again: exclusive use is free.
    TableStore store = TableStore::open(StoreLocation::dataFolder(data.path()));
    // Exclusive use would be refused if one of the calls above had left the database open.
    ExclusiveUse exclusive(store);
    EXPECT_TRUE(exclusive.ok()) << exclusive.failure().toStdString();
}

TEST_F(HolidayTable, WorkDaysAndLateDaysOnTheOpenTable) {
    TableStore store = TableStore::open(StoreLocation::dataFolder(data.path()));
    // Reads through a table of this store, which therefore stays open for the whole test.
    const StoredHolidayCalendar cal(store.table("TARHOL"));
    EXPECT_TRUE(cal.isHoliday(d(25, 12, 2024)));
    EXPECT_TRUE(cal.isHoliday(d(1, 1, 2025)));
    EXPECT_FALSE(cal.isHoliday(d(24, 12, 2024)));
    EXPECT_FALSE(cal.isHoliday(QDate()));  // the free slot is no holiday

    const WorkingDayRule startup = WorkingDayRule::fromGlobals(g, &cal);
    // 20/12/2024 to 06/01/2025: 17 days, five of them in TARHOL.
    EXPECT_EQ(workDays(d(20, 12, 2024), d(6, 1, 2025), startup), 12);
    // The same range with its dates swapped gives the same count.
    EXPECT_EQ(workDays(d(6, 1, 2025), d(20, 12, 2024), startup), 12);
    // WORKDAYS applies the day names even while INHIBITHOLS is false (the holidays then count).
    g.inhibitHols = false;
    // The 17 days include three weekends, six days in all, and the holidays count as work days: 17
    // - 6 = 11.
    g.inhibitDays = "SATSUN";
    EXPECT_EQ(workDays(d(20, 12, 2024), d(6, 1, 2025), WorkingDayRule::fromGlobals(g, &cal)), 11);
    g.inhibitHols = true;
    // The rule is made again after the globals have changed. The five holidays all fall on
    // weekdays, so none is taken off twice: 17 - 6 - 5 = 6, namely 20, 24, 27 and 30 December and
    // 2 and 3 January.
    const WorkingDayRule weekdays = WorkingDayRule::fromGlobals(g, &cal);
    EXPECT_EQ(workDays(d(20, 12, 2024), d(6, 1, 2025), weekdays), 6);

    // Received Friday 20/12, due 3 working days later (23, 25 and 26 are holidays, the weekend
    // is inhibited): 24, 27, 30 -> due Monday 30/12.
    EXPECT_EQ(str(getDate(d(20, 12, 2024), 3, weekdays)), str(d(30, 12, 2024)));
    // Issued on the due date itself is still in time.
    EXPECT_EQ(lateDays(3, d(20, 12, 2024), d(30, 12, 2024), weekdays), "");
    // Issued Monday 06/01/2025: 30/12, 02/01 and 03/01 lie between (31/12 and 01/01 are holidays).
    EXPECT_EQ(lateDays(3, d(20, 12, 2024), d(6, 1, 2025), weekdays), "  3 Days");
}

TEST_F(HolidayTable, ToggleWritesTheTableReusingFreeSlots) {
    {
        // The inner block closes the store before stored() opens the database again.
        TableStore store = TableStore::open(StoreLocation::dataFolder(data.path()));
        StoredHolidayCalendar cal(store.table("TARHOL"));
        ASSERT_FALSE(cal.isHoliday(d(24, 12, 2024)));      // the year is read before the writes
        EXPECT_TRUE(toggle(cal, d(24, 12, 2024), false));  // into the seeded free slot
        EXPECT_TRUE(cal.isHoliday(d(24, 12, 2024)));
        EXPECT_TRUE(toggle(cal, d(25, 12, 2024), false));  // emptied, kept as a slot
        EXPECT_FALSE(cal.isHoliday(d(25, 12, 2024)));
        EXPECT_TRUE(toggle(cal, d(2, 1, 2025), false));  // into the slot just emptied
        EXPECT_TRUE(toggle(cal, d(3, 1, 2025), false));  // no slot left: a new record
        EXPECT_TRUE(toggle(cal, d(1, 1, 2025), true));   // locked: nothing changes
        EXPECT_TRUE(cal.isHoliday(d(1, 1, 2025)));
    }
    // By record: 1 is locked and unchanged, 2 was 25/12 and now holds 02/01, 3 was the free slot
    // and holds 24/12, 4 to 6 are as seeded, and 7 is the appended 03/01. Record order is not date
    // order, so a calendar must not rely on it.
    EXPECT_EQ(stored(), (QStringList{"2025-01-01", "2025-01-02", "2024-12-24", "2024-12-23", "2024-12-26",
                                     "2024-12-31", "2025-01-03"}));
    // A calendar opened afterwards reads what was written.
    g.inhibitDays = "SATSUN";
    // 1 to 3 January are now holidays and 4 and 5 are a weekend, so the two working days are
    // Monday 6 and Tuesday 7.
    EXPECT_EQ(str(getDate(g, d(31, 12, 2024), 2)), str(d(7, 1, 2025)));
}

TEST_F(HolidayTable, AMissingDatabaseIsAStoreErrorUnlessTheHolidaysAreOff) {
    // The folder exists but contains no database.
    test::TempFolder empty;
    g.dataLocation = empty.path();
    EXPECT_THROW(getDate(g, d(20, 12, 2024), 2), StoreError);
    // With the switch off neither holidays nor day names matter, so the date is found without a
    // database: 21, then 22.
    g.inhibitHols = false;
    EXPECT_EQ(str(getDate(g, d(20, 12, 2024), 2)), str(d(22, 12, 2024)));
}

TEST(DateProcs, WeeksAndMonths) {
    struct Case {
        QDate (*fn)(const QDate&);
        const char* name;
        QDate in, out;
    };
    // Mind the names. prevMonday gives the Monday of the date's own week, which is the date itself
    // on a Monday; lastMonday gives the one a week before that. For Sunday 22/12 they are 16/12
    // and 9/12. In the same way prevMonth is the first of the date's own month and lastMonth the
    // first of the month before.
    const Case cases[] = {
        {prevMonday, "PREV_MONDAY Monday", kMon, kMon},
        {prevMonday, "PREV_MONDAY Sunday", d(22, 12, 2024), kMon},
        {prevMonday, "PREV_MONDAY Tuesday", d(17, 12, 2024), kMon},
        {prevMonday, "PREV_MONDAY across a year", d(1, 1, 2025), d(30, 12, 2024)},
        {prevMonday, "PREV_MONDAY empty", QDate(), QDate()},
        {lastMonday, "LAST_MONDAY Monday", kMon, d(9, 12, 2024)},
        {lastMonday, "LAST_MONDAY Sunday", d(22, 12, 2024), d(9, 12, 2024)},
        {lastMonday, "LAST_MONDAY empty", QDate(), QDate()},
        {prevMonth, "PREV_MONTH", d(25, 12, 2024), d(1, 12, 2024)},
        {prevMonth, "PREV_MONTH first", d(1, 3, 2024), d(1, 3, 2024)},
        {lastMonth, "LAST_MONTH", d(25, 12, 2024), d(1, 11, 2024)},
        {lastMonth, "LAST_MONTH January", d(15, 1, 2025), d(1, 12, 2024)},
        {lastMonth, "LAST_MONTH first of March", d(1, 3, 2024), d(1, 2, 2024)},
        {lastMonth, "LAST_MONTH empty", QDate(), QDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(str(c.fn(c.in)), str(c.out));
    }
    // Called without a date, the functions start from today.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(lastMonday(), lastMonday(today));
    EXPECT_EQ(prevMonth(), QDate(today.year(), today.month(), 1));
    // One day back from the first of this month falls in the month before, whatever its length,
    // also in January.
    EXPECT_EQ(lastMonth(), prevMonth(prevMonth(today).addDays(-1)));
}

TEST(DateProcs, WeekOfMonth) {
    for (int day = 1; day <= 31; ++day) {
        // The same as day / 7 + 1 in whole numbers, so the first week has six days and the later
        // ones seven: 6 gives 1, 7 gives 2 and 28 gives 5. The weekday plays no part.
        const int expected = day <= 6 ? 1 : day <= 13 ? 2 : day <= 20 ? 3 : day <= 27 ? 4 : 5;
        EXPECT_EQ(weekOfMonth(d(day, 12, 2024)), expected) << "day " << day;
    }
    // 0 lies outside the range of real weeks, 1 to 5, and so marks an empty date.
    EXPECT_EQ(weekOfMonth(QDate()), 0);
}

TEST(DateProcs, BetweenDates) {
    const QDate from = d(1, 12, 2024), to = d(31, 12, 2024), in = d(15, 12, 2024);
    struct Case {
        QDate date, from, to;
        bool blankAllowed;
        bool expected;
    };
    // Both ends belong to the range, and an empty end leaves that side open. The flag decides for
    // an empty date once at least one end is given; with both ends empty the answer is true
    // whatever the flag.
    const Case cases[] = {
        {in, from, to, true, true},
        {from, from, to, true, true},
        {to, from, to, true, true},
        {d(30, 11, 2024), from, to, true, false},
        {d(1, 1, 2025), from, to, true, false},
        {d(1, 1, 1900), QDate(), to, true, true},
        {d(1, 1, 2100), from, QDate(), true, true},
        {d(1, 1, 2100), QDate(), QDate(), false, true},
        {QDate(), from, to, true, true},
        {QDate(), from, to, false, false},
        {QDate(), from, QDate(), false, false},
        {QDate(), QDate(), QDate(), false, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The cases have no names, so a failure is identified by its index, counted from 0.
        EXPECT_EQ(betweenDates(c.date, c.from, c.to, c.blankAllowed), c.expected) << "case " << i;
    }
    EXPECT_TRUE(betweenDates(QDate(), from, to));  // the flag defaults to true
}

TEST(DateProcs, DatesAsText) {
    struct Case {
        QDate date;
        const char *dtoc, *zdate, *dtocb, *dtol;
    };
    // dtoc and dtocb keep their width for an empty date by leaving blanks between the slashes,
    // while zDate gives an empty text. dtol pads to 17 characters, the length of its longest date,
    // as in "09 September 2024".
    const Case cases[] = {
        {d(25, 12, 2024), "25/12/2024", "25/12/2024", "25/12/24", "25 December 2024 "},
        {d(9, 9, 2024), "09/09/2024", "09/09/2024", "09/09/24", "09 September 2024"},
        {d(1, 5, 1999), "01/05/1999", "01/05/1999", "01/05/99", "01 May 1999      "},
        {d(3, 1, 2000), "03/01/2000", "03/01/2000", "03/01/00", "03 January 2000  "},
        {QDate(), "  /  /    ", "", "  /  /  ", "                 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dtoc);
        EXPECT_EQ(dtoc(c.date), c.dtoc);
        EXPECT_EQ(zDate(c.date), c.zdate);
        EXPECT_EQ(dtocb(c.date), c.dtocb);
        EXPECT_EQ(dtol(c.date), c.dtol);
        EXPECT_EQ(dtol(c.date).size(), 17);
    }
    // The text given for an empty date is fitted to the same 17 characters, padded if shorter and
    // cut if longer, so columns stay aligned.
    EXPECT_EQ(dtol(QDate(), "Not given"), "Not given        ");
    EXPECT_EQ(dtol(QDate(), "A text far longer than seventeen"), "A text far longer");
}

TEST(DateProcs, Btod) {
    struct Case {
        const char* text;
        QDate expected;
    };
    // Two-digit years up to 59 belong to the 2000s and from 60 on to the 1900s. Outer spaces and
    // one-digit days and months are accepted. Days that do not exist, three-digit years, other
    // separators and the blank form written by dtoc all give an empty date.
    const Case cases[] = {
        {"25/12/2024", d(25, 12, 2024)}, {"01/02/2024", d(1, 2, 2024)},  // day first, not month
        {" 5/6/2024 ", d(5, 6, 2024)},   {"29/02/2024", d(29, 2, 2024)},
        {"01/01/59", d(1, 1, 2059)},     {"01/01/60", d(1, 1, 1960)},
        {"31/12/99", d(31, 12, 1999)},   {"01/01/00", d(1, 1, 2000)},
        {"29/02/2023", QDate()},         {"31/13/2024", QDate()},
        {"2024-12-25", QDate()},         {"12/2024", QDate()},
        {"25/12/202", QDate()},          {"", QDate()},
        {"  /  /    ", QDate()},
    };
    for (const Case& c : cases) EXPECT_EQ(str(btod(c.text)), str(c.expected)) << c.text;
    // Text from dtoc() reads back as the same date, because its four-digit year needs no guess at
    // the century.
    EXPECT_EQ(btod(dtoc(d(7, 8, 2031))), d(7, 8, 2031));
}

TEST(DateProcs, MinutesAndTimes) {
    struct Case {
        int minutes;
        const char* time;
    };
    // Hours have at least two digits and are not wrapped at a day: 6000 / 60 gives "100:00". A
    // minus sign stands once, in front: -61 is one hour and one minute below zero.
    const Case cases[] = {{0, "00:00"},    {59, "00:59"},    {61, "01:01"},  {600, "10:00"},
                          {5999, "99:59"}, {6000, "100:00"}, {-61, "-01:01"}};
    for (const Case& c : cases) EXPECT_EQ(minToTime(c.minutes), c.time) << c.minutes;
    // The smallest int has no positive counterpart, so simply changing its sign would overflow.
    // The check asks just for some text.
    EXPECT_FALSE(minToTime(std::numeric_limits<int>::min()).isEmpty());

    struct Back {
        const char* time;
        int minutes;
    };
    // Hours times 60 plus minutes: "08:30" is 8 * 60 + 30 = 510. Without a colon the last two
    // digits are the minutes, so "1030" is 630. Text without digits counts as 0, which cannot be
    // told from midnight.
    const Back backs[] = {{"08:30", 510}, {"23:59", 1439}, {"00:00", 0}, {"8:30", 510},
                          {"", 0},        {"ab:cd", 0},    {"1030", 630}};
    for (const Back& b : backs) EXPECT_EQ(timeToMin(b.time), b.minutes) << b.time;
    // Times within one day survive the trip to text and back, including both sides of a full hour.
    for (int m : {0, 1, 59, 60, 61, 754, 1439}) EXPECT_EQ(timeToMin(minToTime(m)), m);
}
