#pragma once
// A data folder with every permanent table, the work store of its temporary folder with TMPINSP
// prepared as the main menu prepares it, the context the survey forms are handed, and records
// for the survey tests.

#include "database/WorkTables.h"
#include "registers/RegisterData.h"

#include <QDate>

namespace tarven::test {

struct SurveysFixture : RegisterFixture {
    SurveysFixture() : work(prepared(store, db.tempPath())) { ctx.workStore = &work; }

    static TableStore prepared(const TableStore& data, const QString& temp) {
        worktables::prepareInspections(data, temp);
        return TableStore::openWorkStore(temp);
    }
    Table tmpinsp() const { return work.table(QStringLiteral("TMPINSP")); }

    TableStore work;
};

// A survey with its start, status and technician.
inline qint64 putSurvey(TableStore& s, const QString& code, const QString& cont, const QString& location,
                        const QVariantMap& more = {}) {
    return putWith(s, "TARSURV",
                   {{"CODE", code},
                    {"CONTRACT", cont},
                    {"LOCATION", location},
                    {"STARTDT", QDate(2024, 3, 1)},
                    {"STARTTM", "09:00:00"}},
                   more);
}

// An inspection record of a survey.
inline qint64 putInspection(TableStore& s, const QString& survey, const QString& asset, const QDate& date,
                            const QString& time, const QVariantMap& more = {}) {
    return putWith(s, "TARINSP", {{"SURVEY", survey}, {"ASSET", asset}, {"EVENTDT", date}, {"EVENTTM", time}},
                   more);
}

inline qint64 putEventKind(TableStore& s, const QString& code, const QString& description) {
    return put(s, "TAREVENT", {{"CODE", code}, {"ITEMNO", code}, {"DESCRIP", description}});
}

inline qint64 putTechnician(TableStore& s, const QString& code, const QString& name) {
    return put(s, "TARTECH", {{"CODE", code}, {"FULLNAME", name}});
}

}  // namespace tarven::test
