#pragma once
// Small layouts and helpers shared by the table-store tests.

#include "common/TestSupport.h"
#include "platform/TableStore.h"

#include <gtest/gtest.h>

namespace tarven::test {

// Inspections-like: a three-field tag with a date in it, a memo, a logical.
inline TableLayout inspLayout(const QString& name = QStringLiteral("INSP")) {
    TableLayout t;
    t.name = name;
    t.fields = {{"SURVEY", FieldType::Character, 8}, {"ETYPE", FieldType::Character, 8},
                {"EVENTDT", FieldType::Date, 8},     {"EVENTTM", FieldType::Character, 8},
                {"COMMENTS", FieldType::Memo, 0},    {"FLAG", FieldType::Logical, 1}};
    t.tags = {{name + "1", {"SURVEY", "EVENTDT", "EVENTTM"}}, {name + "2", {"ETYPE"}}};
    return t;
}

// Codes and names, with a tag named like the table and a field named like an SQL keyword.
inline TableLayout kindLayout(const QString& name = QStringLiteral("KINDS")) {
    TableLayout t;
    t.name = name;
    t.fields = {{"CODE", FieldType::Character, 8},
                {"DESCRIP", FieldType::Character, 30},
                {"DEFAULT", FieldType::Logical, 1}};
    t.tags = {{name, {"CODE"}}};
    return t;
}

// Organisation-like: memo and picture fields.
inline TableLayout orgLayout() {
    TableLayout t;
    t.name = "ORG";
    t.fields = {{"PROJECTNO", FieldType::Character, 10},
                {"ADDRESS", FieldType::Memo, 0},
                {"LOGO", FieldType::Picture, 0},
                {"STARTED", FieldType::Date, 8},
                {"FLAG", FieldType::Logical, 1}};
    t.tags = {{"ORG", {"PROJECTNO"}}};
    return t;
}

inline QStringList texts(const std::vector<Row>& rows, const QString& field) {
    QStringList out;
    for (const Row& r : rows) out << r.text(field);
    return out;
}

inline std::vector<Row> scanAll(const Table& t, const ScanOptions& o = {}) {
    std::vector<Row> rows;
    t.scan(o, [&](const Row& r) {
        rows.push_back(r);
        return true;
    });
    return rows;
}

}  // namespace tarven::test
