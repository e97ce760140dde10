#pragma once
// Small layouts and helpers shared by the table-store tests.

#include "common/TestSupport.h"
#include "platform/TableStore.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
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

// A plain Qt SQL connection on a store's file, to look at what is really stored.
class RawConnection {
public:
    explicit RawConnection(const QString& path)
        : name_(QUuid::createUuid().toString()) {
        auto db = QSqlDatabase::addDatabase("QSQLITE", name_);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawConnection() {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // The rows of a query as "a|b|c" strings.
    QStringList rows(const QString& sql) {
        QStringList out;
        QSqlQuery q(QSqlDatabase::database(name_));
        if (!q.exec(sql)) return {"ERROR " + sql};
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i) cols << q.value(i).toString();
            out << cols.join('|');
        }
        return out;
    }
    bool exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_));
        return q.exec(sql);
    }

private:
    QString name_;
};

}  // namespace tarven::test
