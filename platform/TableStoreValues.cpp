// The table store: names, and values as fields store them.
#include "platform/TableStorePrivate.h"

#include <QRegularExpression>

#include <cstring>

namespace tarven {

namespace storeimpl {

// --- names ---------------------------------------------------------------------------------

bool validName(const QString& n) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,62}$"));
    return re.match(n).hasMatch();
}

// The second argument is the kind of thing named, such as table, field or tag, and serves only the
// message.
void requireName(const QString& n, const QString& what) {
    if (!validName(n))
        throw StoreError(Kind::BadName, QStringLiteral("\"%1\" is not a valid %2 name").arg(n, what));
}

// --- value rules ---------------------------------------------------------------------------

// An empty text that is not a null QString: the driver binds a null QString as NULL.
QString emptyText() { return QStringLiteral(""); }

// The same 8 blanks that dateChars() writes for an invalid date, so the empty date has a single
// stored form.
QString blankDate() { return QString(8, u' '); }

// Widths count UTF-16 units, and the result is exactly that long. "AB" at width 5 gets 3 blanks;
// "ABCDE" at width 3 is cut to "ABC" without an error.
QString padText(const QString& s, int width) {
    if (s.size() == width) return s;
    if (s.size() > width) {
        qsizetype cut = width;
        if (cut > 0 && s.at(cut - 1).isHighSurrogate()) --cut;  // never split a character
        // When the cut backs off, a blank fills the gap: "AB" and one character beyond the BMP are
        // 4 units, so at width 3 the cut falls to 2 and the result is "AB" and 1 blank.
        return s.left(cut) + QString(width - cut, u' ');
    }
    return s + QString(width - s.size(), u' ');
}

// The 8 characters a date stores: YYYYMMDD, or 8 blanks for the empty date.
void dateChars(const QDate& d, char (&buf)[8]) {
    if (!d.isValid()) {
        std::memset(buf, ' ', 8);
        return;
    }
    const int y = d.year();
    // The stored form has four digits for the year, so a year outside 1 to 9999 is refused rather
    // than mangled.
    if (y < 1 || y > 9999)
        throw StoreError(Kind::BadValue,
                         QStringLiteral("The date %1 cannot be stored").arg(d.toString(Qt::ISODate)));
    // 7 March 2024 gives 20240307, written from the last digit back. The loop fills all 8 places,
    // so the year 33 is stored as 0033 and the texts sort in date order.
    int v = y * 10000 + d.month() * 100 + d.day();
    for (int i = 7; i >= 0; --i, v /= 10) buf[i] = char('0' + v % 10);
}

QString dateText(const QDate& d) {
    char buf[8];
    dateChars(d, buf);
    return QString::fromLatin1(buf, 8);
}

// The date of a stored date's 8 characters; null when they are not the digits of a real day.
template <class Text>
QDate dateFromDigits(const Text& s) {
    // The length is tested first, which also keeps v within an int: 8 digits give 99999999 at
    // most.
    if (s.size() != 8) return {};
    int v = 0;
    for (const auto ch : s) {
        const int c = int(QChar(ch).unicode());
        if (c < '0' || c > '9') return {};
        v = v * 10 + (c - '0');
    }
    // 20240230 splits into 2024, 2 and 30, which is no real day, and gives a null date.
    const QDate d(v / 10000, v / 100 % 100, v % 100);
    return d.isValid() ? d : QDate();
}

// The reverse of dateText(): 8 blanks fail the digit test and read as a null date.
QDate dateFromText(const QString& s) { return dateFromDigits(QStringView(s)); }

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// The value a field stores for what a caller gives.
QVariant toStored(const FieldDef& f, const QVariant& v) {
    switch (f.type) {
    case FieldType::Character: {
        // A date enters a character field as its 8 stored characters, not in a display form; at
        // width 10 two blanks follow.
        if (v.typeId() == QMetaType::QDate) return padText(dateText(v.toDate()), f.width);
        return padText(v.toString(), f.width);
    }
    case FieldType::Date: {
        switch (v.typeId()) {
        case QMetaType::UnknownType: return blankDate();
        case QMetaType::QDate: return dateText(v.toDate());
        case QMetaType::QDateTime: return dateText(v.toDateTime().date());
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            const QString s = v.toString();
            // Blank text is the empty date. Other text must be exactly the 8 digits of a real day:
            // "20240307" is stored unchanged, while "2024-03-07" and "20240230" end in the throw
            // below.
            if (s.trimmed().isEmpty()) return blankDate();
            if (const QDate d = dateFromText(s); d.isValid()) return s;
            break;
        }
        // Numbers and other types are not read as dates and reach the throw.
        default: break;
        }
        throw StoreError(Kind::BadValue,
                         QStringLiteral("\"%1\" is not a date for the field %2").arg(v.toString(), f.name));
    }
    case FieldType::Logical: {
        if (isText(v)) {
            const QString s = v.toString().trimmed();
            // Only the first character after trimming counts: " yes" and "1" give 1, "on" and an
            // empty text give 0.
            return int(!s.isEmpty() && QStringLiteral("TtYy1").contains(s.at(0)));
        }
        return int(v.toBool());
    }
    case FieldType::Memo: {
        QString s = v.toString();
        // Memos are neither padded nor cut, only kept from being stored as NULL.
        return s.isNull() ? emptyText() : s;
    }
    case FieldType::Picture: {
        QByteArray b = v.toByteArray();
        return b.isNull() ? QByteArray("", 0) : b;
    }
    }
    return {};
}

// The value a caller reads for what a field stores.
QVariant fromStored(const FieldDef& f, QVariant v) {
    switch (f.type) {
    case FieldType::Character:
    // Character values come back with their padding; nothing is trimmed here.
    case FieldType::Memo: return isText(v) ? std::move(v) : QVariant(v.toString());
    case FieldType::Date:
        return dateFromText(isText(v) ? *static_cast<const QString*>(v.constData()) : v.toString());
    case FieldType::Logical: return v.toLongLong() != 0;
    case FieldType::Picture:
        return v.typeId() == QMetaType::QByteArray ? std::move(v) : QVariant(v.toByteArray());
    }
    return v;
}

// Binds what toStored() would return, but skips the intermediate value for the usual types. The
// two must stay in step: keyPart() builds keys with toStored(), and they have to equal what is
// written here.
void bindStored(WriteStatement& w, int i, const FieldDef& f, const QVariant& v) {
    switch (f.type) {
    case FieldType::Character:
        // padText() of the text, bound as it is cut and padded.
        if (isText(v)) {
            const QString& s = *static_cast<const QString*>(v.constData());
            // At width 10, "ABC" is bound as it stands, with 7 blanks to follow.
            if (s.size() <= f.width) return w.text(i, s, f.width - s.size());
            qsizetype cut = f.width;
            if (cut > 0 && s.at(cut - 1).isHighSurrogate()) --cut;
            return w.text(i, QStringView(s).left(cut), f.width - cut);
        }
        break;
    case FieldType::Date:
        if (v.typeId() == QMetaType::QDate) {
            char buf[8];
            dateChars(*static_cast<const QDate*>(v.constData()), buf);
            return w.utf8(i, QByteArrayView(buf, 8));
        }
        break;
    case FieldType::Memo:
        if (isText(v)) return w.text(i, *static_cast<const QString*>(v.constData()));
        break;
    case FieldType::Picture:
        if (v.typeId() == QMetaType::QByteArray)
            return w.bytes(i, *static_cast<const QByteArray*>(v.constData()));
        break;
    case FieldType::Logical: break;
    }
    // What has not returned above, such as a date given to a character field or any logical value,
    // follows the general rules and their errors.
    w.value(i, toStored(f, v));
}

// The number of UTF-16 code units of valid UTF-8: a QString's size() of it.
qsizetype utf16Size(QByteArrayView utf8) {
    qsizetype n = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        // Every byte that is not a continuation byte starts a character. A two-byte character
        // counts 1; a four-byte one counts 1 here and 1 more on the next line.
        n += (b & 0xC0) != 0x80;
        n += b >= 0xF0;  // a character beyond the BMP takes two
    }
    return n;
}

// Hands a stored value on unconverted when it already has the form that the field stores.
// Everything else is read with value() and goes through the overload above.
void bindStored(WriteStatement& w, int i, const FieldDef& f, const StoredRecord& r) {
    switch (r.form(i)) {
    case StoredRecord::Form::Text: {
        const QByteArrayView u = r.utf8(i);
        if (f.type == FieldType::Memo) return w.utf8(i, u);
        // Only the exact width passes, since shorter or longer text still has to be padded or cut.
        if (f.type == FieldType::Character && utf16Size(u) == f.width) return w.utf8(i, u);
        // A blank date fails this test and takes the general way.
        if (f.type == FieldType::Date && dateFromDigits(u).isValid()) return w.utf8(i, u);
        break;
    }
    case StoredRecord::Form::Integer:
        if (f.type == FieldType::Logical) return w.integer(i, r.integer(i) != 0);
        break;
    case StoredRecord::Form::Bytes:
        if (f.type == FieldType::Picture) {
            const QByteArrayView b = r.utf8(i);
            // fromRawData() points at the record's own bytes without copying them, so r must stay
            // alive while the array is in use.
            return w.bytes(i, QByteArray::fromRawData(b.data(), b.size()));
        }
        break;
    case StoredRecord::Form::Value: break;
    }
    bindStored(w, i, f, r.value(i));
}

// A value searched for gets the same padding as a stored one, so the two compare equal.
QString keyPart(const FieldDef& f, const QVariant& v) { return toStored(f, v).toString(); }

QString visibilityCondition(Visibility v) {
    switch (v) {
    case Visibility::Live: return quoted(kDeleted) + QStringLiteral(" = 0");
    case Visibility::DeletedOnly: return quoted(kDeleted) + QStringLiteral(" = 1");
    // An empty condition, which where() leaves out.
    case Visibility::All: return {};
    }
    return {};
}

// " WHERE a AND b" from the conditions that are not empty.
QString where(std::initializer_list<QString> conditions) {
    QString out;
    for (const QString& c : conditions) {
        if (c.isEmpty()) continue;
        // The first condition kept gets WHERE, even if empty ones came before it: "", a and b give
        // " WHERE a AND b". With none kept the result is empty.
        out += out.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
        out += c;
    }
    return out;
}

QString spName(int level) { return QStringLiteral("tarven_sp%1").arg(level); }

// createTable(), addField() and createTag() call this before any SQL runs. It throws at the first
// broken rule, so later ones go unreported.
void validateLayout(const TableLayout& t) {
    requireName(t.name, QStringLiteral("table"));
    if (t.fields.empty() || t.fields.size() > 1000)
        throw StoreError(Kind::BadLayout,
                         QStringLiteral("The table %1 has %2 fields").arg(t.name).arg(t.fields.size()));
    QStringList seen;
    for (const FieldDef& f : t.fields) {
        requireName(f.name, QStringLiteral("field"));
        // Case is ignored because SQLite takes NAME and name for the same column.
        if (seen.contains(f.name, Qt::CaseInsensitive))
            throw StoreError(Kind::BadLayout,
                             QStringLiteral("The table %1 names the field %2 twice").arg(t.name, f.name));
        seen << f.name;
        // Only character fields use the width when a value is stored, so it is not checked for
        // other types.
        if (f.type == FieldType::Character && (f.width < 1 || f.width > 4000))
            throw StoreError(Kind::BadLayout, QStringLiteral("The character field %1 of %2 has the "
                                                             "width %3")
                                                  .arg(f.name, t.name)
                                                  .arg(f.width));
    }
    QStringList tags;
    for (const TagDef& g : t.tags) {
        requireName(g.name, QStringLiteral("tag"));
        if (tags.contains(g.name, Qt::CaseInsensitive))
            throw StoreError(Kind::BadLayout,
                             QStringLiteral("The table %1 names the tag %2 twice").arg(t.name, g.name));
        tags << g.name;
        if (g.fields.isEmpty())
            throw StoreError(Kind::BadLayout, QStringLiteral("The tag %1 has no key").arg(g.name));
        for (const QString& k : g.fields) {
            const FieldDef* f = t.field(k);
            if (!f)
                throw StoreError(Kind::NoField, QStringLiteral("The tag %1 names the field %2, "
                                                               "which %3 does not have")
                                                    .arg(g.name, k, t.name));
            // Character values are padded to their width and dates take 8 characters, so each part
            // of a joined key starts at a fixed place. With widths 3 and 2 the second part starts
            // after 3 characters, whatever the first holds; a memo of varying length would shift
            // it.
            if (f->type != FieldType::Character && f->type != FieldType::Date)
                throw StoreError(Kind::BadLayout,
                                 QStringLiteral("The tag %1 cannot take the field %2 into its key: "
                                                "only character and date fields can")
                                     .arg(g.name, k));
        }
    }
}

}  // namespace storeimpl

Record StoredRecord::values() const {
    Record out;
    const int n = fieldCount();
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) out.push_back(value(i));
    return out;
}

}  // namespace tarven
