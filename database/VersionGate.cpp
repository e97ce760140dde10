/*
 * Decides whether the database structure matches the program, and keeps the version record up to
 * date. Version texts are split into digit strings and compared piece by piece, so no rounding can
 * make two versions look equal or different. updateStru ties this together: it reads the record,
 * closes the store, lets the form act, then reopens the store and judges the result. The first
 * check compares text and the last compares numbers, so "1.010" against "1.01" opens the form yet
 * still passes at the end.
 */
#include "database/VersionGate.h"

#include "database/Schema.h"
#include "database/TableNames.h"
#include "platform/TableStore.h"
#include "shell/ErrorHandlers.h"
#include "shell/Globals.h"

#include <QDir>

namespace tarven {

namespace {

// A decimal number as digit texts: no leading zeros in the whole part, no trailing zeros in the
// fraction, and zero never negative.
struct Decimal {
    bool negative = false;
    QString whole;     // "" for zero
    QString fraction;  // "" when none
};

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Walks one index over blanks, sign, whole digits and fraction, then normalises. " -01.50x"
// becomes negative, whole "1", fraction "5"; a text with no leading number leaves both parts
// empty, which is zero.
Decimal parseDecimal(const QString& text) {
    Decimal d;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        d.negative = text[i] == u'-';
        ++i;
    }
    const qsizetype wholeStart = i;
    while (i < n && isDigit(text[i])) ++i;
    QString whole = text.mid(wholeStart, i - wholeStart);
    QString fraction;
    if (i < n && text[i] == u'.') {
        const qsizetype fracStart = ++i;
        while (i < n && isDigit(text[i])) ++i;
        fraction = text.mid(fracStart, i - fracStart);
    }
    qsizetype lead = 0;
    while (lead < whole.size() && whole[lead] == u'0') ++lead;
    d.whole = whole.mid(lead);
    while (!fraction.isEmpty() && fraction.back() == u'0') fraction.chop(1);
    d.fraction = fraction;
    // Without this "-0.00" would sort below "0", because compareVersions looks at the signs before
    // the digits.
    if (d.whole.isEmpty() && d.fraction.isEmpty()) d.negative = false;
    return d;
}

// Compares the magnitudes.
int compareMagnitude(const Decimal& a, const Decimal& b) {
    // With leading zeros gone, the longer whole part is the larger number: "10" beats "9", which
    // text order would reverse.
    if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -1 : 1;
    if (const int c = a.whole.compare(b.whole); c != 0) return c < 0 ? -1 : 1;
    // Fractions without trailing zeros compare as texts padded with zeros, which plain text
    // comparison of digit strings gives ("5" < "51", "6" > "51").
    if (const int c = a.fraction.compare(b.fraction); c != 0) return c < 0 ? -1 : 1;
    return 0;
}

QString versionKey() { return QString::fromLatin1(schema::kVersionRecordKey); }

std::optional<Row> findVersionRecord(const Table& pm) {
    return pm.seek(tables::kSystemCodes.byCode, versionKey());
}

// The first ten characters, padded, as the gate compares them.
QString firstTen(const QString& s) { return s.left(10).leftJustified(10, u' '); }

}  // namespace

int compareVersions(const QString& a, const QString& b) {
    const Decimal x = parseDecimal(a);
    const Decimal y = parseDecimal(b);
    if (x.negative != y.negative) return x.negative ? -1 : 1;
    const int c = compareMagnitude(x, y);
    // For two negative numbers the larger magnitude is the smaller value, so the result is turned
    // round.
    return x.negative ? -c : c;
}

QString nextVersion(const QString& source) {
    const Decimal d = parseDecimal(source);
    // In hundredths; versions are small numbers, far below the range of qint64.
    const qint64 whole = d.whole.isEmpty() ? 0 : d.whole.left(15).toLongLong();
    // Padding on the right keeps the place value: "1.5" gives 50 hundredths, so the value is 150
    // and the result "1.51". "1.019" keeps only "01" and gives "1.02".
    const qint64 cents = d.fraction.left(2).leftJustified(2, u'0').toLongLong();
    qint64 value = (whole * 100 + cents) * (d.negative ? -1 : 1) + 1;
    const bool negative = value < 0;
    // The sign is taken off before dividing, since / and % on a negative value would put a minus
    // into both parts. "-0.50" becomes -49 and prints as "-0.49".
    if (negative) value = -value;
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(value / 100)
        .arg(value % 100, 2, 10, QLatin1Char('0'));
}

// A missing record gives nullopt, while a record with a blank DESCRIP gives an empty string;
// callers can tell the two apart.
std::optional<QString> readStoredVersion(const TableStore& store) {
    const Table pm = store.table(tables::kSystemCodes.name);
    const std::optional<Row> row = findVersionRecord(pm);
    if (!row) return std::nullopt;
    return row->text(QStringLiteral("DESCRIP")).trimmed();
}

bool updateStpm(TableStore& store, const QString& version) {
    Table pm = store.table(tables::kSystemCodes.name);
    // Covers both the append and the write of DESCRIP, so a new version record is committed
    // together with its version.
    Transaction tx(store);
    qint64 recno = 0;
    if (const std::optional<Row> row = findVersionRecord(pm)) {
        recno = row->recno;
    } else {
        recno = pm.appendByName(
            QVariantMap{{QStringLiteral("DESIGNATOR"), QString::fromLatin1(schema::kVersionDesignator)},
                        {QStringLiteral("CODE"), QString::fromLatin1(schema::kVersionCode)}});
    }
    pm.replaceFields(recno, QVariantMap{{QStringLiteral("DESCRIP"), version}});
    tx.commit();
    return true;
}

bool updateStru(const Globals& g, const StructureFormOpener& openForm) {
    const QString procedure = QStringLiteral("UPDATE_STRU");
    const QString open = QStringLiteral("OPEN DATABASE ") +
                         QDir::toNativeSeparators(TableStore::containerPath(g.dataLocation));
    const QString use = QStringLiteral("USE TARPM");
    std::optional<QString> stored;
    bool differs = false;
    {
        TableStore store = databaseStatement(open, procedure, [&] { return TableStore::open(g.database()); });
        databaseStatement(use, procedure, [&] {
            const Table pm = store.table(tables::kSystemCodes.name);
            const std::optional<Row> row = findVersionRecord(pm);
            if (row) stored = row->text(QStringLiteral("DESCRIP")).trimmed();
            // The missing-record test must stand first, because the right side dereferences row.
            differs = !row || firstTen(row->text(QStringLiteral("DESCRIP"))) != firstTen(g.version);
        });
    }  // closed: the form takes the database for itself
    if (differs && openForm) openForm(stored);

    // Opened afresh because the form may have changed the record; without a form the same record
    // is simply read again.
    TableStore store = databaseStatement(open, procedure, [&] { return TableStore::open(g.database()); });
    const std::optional<QString> after =
        databaseStatement(use, procedure, [&] { return readStoredVersion(store); });
    return after && sameVersion(g.version, *after);
}

}  // namespace tarven
