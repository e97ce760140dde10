/*
 * Answers whether a date is a holiday from a per-year cache in front of the stored table, and
 * counts working days with that answer. Look-ups fill the cache through yearOf; adding and
 * removing write the table first and then adjust the cached year, so both stay in step. The free
 * getDate builds a short-lived calendar over a store it opens itself.
 */
#include "database/HolidayTable.h"

#include "database/TableNames.h"
#include "shell/Globals.h"

namespace tarven {

namespace {

const QString kHolidayDate = QStringLiteral("HDATE");

}  // namespace

StoredHolidayCalendar::StoredHolidayCalendar(Table holidays) : table_(std::move(holidays)) {}

const std::set<QDate>& StoredHolidayCalendar::yearOf(int year) const {
    const auto found = years_.find(year);
    if (found != years_.end()) return found->second;
    std::set<QDate>& dates = years_[year];
    ScanOptions scan;
    scan.tag = tables::kHolidays.byDate;
    // Four digits with leading zeros match the start of the 8-digit key: 2024 gives "2024", the
    // prefix of "20240101" to "20241231".
    scan.from = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    scan.whilePrefix = true;
    table_.scan(scan, [&](const Row& r) {
        const QDate d = r.date(kHolidayDate);
        if (d.isValid()) dates.insert(d);
        return true;
    });
    return dates;
}

bool StoredHolidayCalendar::isHoliday(const QDate& date) const {
    if (!date.isValid()) return false;
    return yearOf(date.year()).count(date) > 0;
}

void StoredHolidayCalendar::addHoliday(const QDate& date) {
    // The isHoliday call also loads the whole year; without it the insert below could start a set
    // with one date that yearOf would take as complete.
    if (!date.isValid() || isHoliday(date)) return;
    // A free slot sorts first on the tag: its key is the empty date's blanks.
    const QString blankKey = table_.makeKey(tables::kHolidays.byDate, {QDate()});
    if (const std::optional<Row> slot = table_.seek(tables::kHolidays.byDate, blankKey))
        table_.replaceFields(slot->recno, {{kHolidayDate, date}});
    else table_.appendByName({{kHolidayDate, date}});
    years_[date.year()].insert(date);
}

void StoredHolidayCalendar::removeHoliday(const QDate& date) {
    if (!date.isValid()) return;
    const QString key = table_.makeKey(tables::kHolidays.byDate, {date});
    // Every record of that date becomes a free slot, so that the date is no holiday afterwards.
    std::vector<qint64> recnos;
    ScanOptions scan;
    scan.tag = tables::kHolidays.byDate;
    scan.from = key;
    scan.whilePrefix = true;
    // Blanking HDATE changes the key this scan walks along, so the record numbers are gathered
    // first.
    table_.scan(scan, [&](const Row& r) {
        recnos.push_back(r.recno);
        return true;
    });
    for (const qint64 recno : recnos) table_.replaceFields(recno, {{kHolidayDate, QDate()}});
    // A year not yet loaded needs no change, as its first look-up reads the table.
    const auto year = years_.find(date.year());
    if (year != years_.end()) year->second.erase(date);
}

QDate getDate(const Globals& g, const QDate& date, int n) {
    if (!date.isValid() || n <= 0 || !g.inhibitHols)
        return getDate(date, n, WorkingDayRule::fromGlobals(g, nullptr));
    TableStore store = TableStore::open(g.database());
    const StoredHolidayCalendar holidays(store.table(tables::kHolidays.name));
    const QDate result = getDate(date, n, WorkingDayRule::fromGlobals(g, &holidays));
    store.close();
    return result;
}

}  // namespace tarven
