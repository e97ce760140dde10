#pragma once
// Records for the register tests: customers, contracts, sites, surveys and situations.

#include "registers/RegisterFixture.h"

namespace tarven::test {

inline qint64 customer(TableStore& s, const QString& code, const QString& name, const QVariantMap& more = {}) {
    QVariantMap v = more;
    v.insert("CODE", code);
    v.insert("DESCRIP", name);
    return put(s, "TARCUST", v);
}

inline qint64 contract(TableStore& s, const QString& code, const QString& cust, const QString& number,
                       const QVariantMap& more = {}) {
    QVariantMap v = more;
    v.insert("CODE", code);
    v.insert("CUSTOMER", cust);
    v.insert("CONTRACT", number);
    return put(s, "TARCONT", v);
}

inline qint64 site(TableStore& s, const QString& code, const QString& cont, const QString& name,
                   const QVariantMap& more = {}) {
    QVariantMap v = more;
    v.insert("CODE", code);
    v.insert("CONTRACT", cont);
    v.insert("DESCRIP", name);
    return put(s, "TARLOC", v);
}

inline qint64 survey(TableStore& s, const QString& code, const QString& cont, const QString& location) {
    return put(s, "TARSURV", {{"CODE", code}, {"CONTRACT", cont}, {"LOCATION", location}});
}

inline qint64 situation(TableStore& s, const QString& code, const QString& location) {
    return put(s, "TARSITE", {{"CODE", code}, {"LOCATION", location}, {"DESCRIP", "Place " + code}});
}

}  // namespace tarven::test
