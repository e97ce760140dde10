/*
 * Each helper appends one record to a fixed table through put and returns its record number. The
 * customer, contract and site helpers also take a map of further fields, which putWith merges in
 * first. The helpers do not check that a customer, contract or location code they are given
 * exists, so a test can store a reference to nothing.
 */
#pragma once
// Records for the register tests: customers, contracts, sites, surveys and situations.

#include "registers/RegisterFixture.h"

namespace tarven::test {

// Appends `values` with `more` added to them.
inline qint64 putWith(TableStore& s, const QString& table, QVariantMap values, const QVariantMap& more) {
    // QVariantMap::insert replaces a key that is already there, so `more` wins over the helper's
    // own fields: a DESCRIP in it takes the place of the name.
    for (auto it = more.cbegin(); it != more.cend(); ++it) values.insert(it.key(), it.value());
    return put(s, table, values);
}

inline qint64 customer(TableStore& s, const QString& code, const QString& name,
                       const QVariantMap& more = {}) {
    return putWith(s, "TARCUST", {{"CODE", code}, {"DESCRIP", name}}, more);
}

inline qint64 contract(TableStore& s, const QString& code, const QString& cust, const QString& number,
                       const QVariantMap& more = {}) {
    return putWith(s, "TARCONT", {{"CODE", code}, {"CUSTOMER", cust}, {"CONTRACT", number}}, more);
}

inline qint64 site(TableStore& s, const QString& code, const QString& cont, const QString& name,
                   const QVariantMap& more = {}) {
    return putWith(s, "TARLOC", {{"CODE", code}, {"CONTRACT", cont}, {"DESCRIP", name}}, more);
}

inline qint64 survey(TableStore& s, const QString& code, const QString& cont, const QString& location) {
    return put(s, "TARSURV", {{"CODE", code}, {"CONTRACT", cont}, {"LOCATION", location}});
}

inline qint64 situation(TableStore& s, const QString& code, const QString& location) {
    return put(s, "TARSITE", {{"CODE", code}, {"LOCATION", location}, {"DESCRIP", "Place " + code}});
}

}  // namespace tarven::test
