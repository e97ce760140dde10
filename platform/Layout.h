#pragma once
// Table layouts: the fields of a table in order with their types and widths, and its index tags.
// The schema, the table store, the work tables and the package codec all describe tables this way.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace tarven {

enum class FieldType {
    Character,  // fixed width, blank padded; value: QString
    Date,       // calendar date; value: QDate (a null QDate is the empty date)
    Logical,    // value: bool
    Memo,       // text of any length; value: QString
    Picture,    // one picture object; value: QByteArray
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::Character;
    int width = 0;  // character fields: their width; other kinds: ignored
};

// An index tag. Its key is the named fields' full-width values joined without separators;
// a date field takes part as its 8-digit YYYYMMDD text (eight blanks for the empty date).
struct TagDef {
    QString name;
    QStringList fields;
};

struct TableLayout {
    QString name;
    std::vector<FieldDef> fields;
    std::vector<TagDef> tags;

    int fieldIndex(const QString& field) const {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name.compare(field, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    }
    const FieldDef* field(const QString& f) const {
        const int i = fieldIndex(f);
        return i < 0 ? nullptr : &fields[size_t(i)];
    }
    const TagDef* tag(const QString& t) const {
        for (const TagDef& d : tags)
            if (d.name.compare(t, Qt::CaseInsensitive) == 0) return &d;
        return nullptr;
    }
    bool hasMemo() const {
        for (const FieldDef& f : fields)
            if (f.type == FieldType::Memo || f.type == FieldType::Picture) return true;
        return false;
    }
};

// One record's values in field order.
using Record = std::vector<QVariant>;

// The empty value of a field: blanks, the empty date, false, an empty memo or picture.
inline QVariant emptyValue(const FieldDef& f) {
    switch (f.type) {
    case FieldType::Character: return QString(f.width, QLatin1Char(' '));
    case FieldType::Date: return QDate();
    case FieldType::Logical: return false;
    case FieldType::Memo: return QString();
    case FieldType::Picture: return QByteArray();
    }
    return {};
}

inline Record emptyRecord(const TableLayout& t) {
    Record r;
    r.reserve(t.fields.size());
    for (const FieldDef& f : t.fields) r.push_back(emptyValue(f));
    return r;
}

}  // namespace tarven
