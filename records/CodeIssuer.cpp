/*
 * Works out the next generated code of a table and appends the record that carries it. nextCode
 * picks the top record by the rule and passes its code through codeAfter, which reads it as a
 * number, adds 1 and writes it back at full width. An empty string means that no code is left, and
 * issueCode turns it into CodesExhausted. Call issueCode to add a record: nextCode alone takes no
 * lock, so its answer may be out of date by the time it is used.
 */
#include "records/CodeIssuer.h"

namespace tarven {

// For example "  0042X" gives 42, and "X42" gives 0.
qint64 codeNumber(const QString& code) {
    qsizetype i = 0;
    while (i < code.size() && code[i] == QLatin1Char(' ')) ++i;
    qint64 n = 0;
    // isDigit() also accepts the digits of other scripts, for which subtracting '0' would give
    // nonsense; the test against 128 keeps to ASCII.
    for (; i < code.size() && code[i].isDigit() && code[i].unicode() < 128; ++i) {
        n = n * 10 + (code[i].unicode() - '0');
        if (n > kLargestGeneratedCode * 10) break;  // far beyond any code; stop before overflow
    }
    return n;
}

QString formatCode(qint64 number) {
    if (number < 0 || number > kLargestGeneratedCode) return QString();
    return QString::number(number).rightJustified(kGeneratedCodeWidth, QLatin1Char('0'));
}

// "00000041" gives "00000042"; "99999999" gives 100000000, which formatCode turns into "".
QString codeAfter(const QString& code) { return formatCode(codeNumber(code) + 1); }

namespace {

// The highest key on `tag` made of 8 digits, found digit by digit with leading-character
// seeks (at most 80 seeks, whatever the size of the table); the record found, or none.
std::optional<Row> highestNumeric(const Table& table, const QString& tag) {
    QString prefix;
    std::optional<Row> found;
    for (int pos = 0; pos < kGeneratedCodeWidth; ++pos) {
        bool more = false;
        // Trying 9 first makes the first hit the highest digit at this place. With 00000042 on
        // top, the prefix grows through six zeros, then 4, then 2. When no digit extends the
        // prefix, the last record found stands.
        for (char d = '9'; d >= '0'; --d) {
            if (auto r = table.seek(tag, prefix + QLatin1Char(d))) {
                prefix += QLatin1Char(d);
                found = std::move(r);
                more = true;
                break;
            }
        }
        if (!more) break;
    }
    return found;
}

}  // namespace

QString nextCode(const Table& table, const QString& codeTag, CodeRule rule) {
    std::optional<Row> top;
    if (rule == CodeRule::HighestPlusOne) top = table.last(codeTag);
    else top = highestNumeric(table, codeTag);
    if (!top) return formatCode(1);
    const TableLayout layout = table.layout();
    const TagDef* t = layout.tag(codeTag);
    // The code is read from the tag's first field, with CODE as the fallback when the tag is
    // unknown or lists no fields.
    const QString field = t && !t->fields.isEmpty() ? t->fields.front() : QStringLiteral("CODE");
    return codeAfter(top->text(field));
}

IssueResult issueCode(TableStore& store, Table& table, const QString& codeTag, const QString& codeField,
                      CodeRule rule, const MakeRecord& make) {
    IssueResult result;
    Transaction t(store);  // takes the write lock: the next code cannot change under us
    result.code = nextCode(table, codeTag, rule);
    if (result.code.isEmpty()) {
        result.outcome = IssueResult::Outcome::CodesExhausted;
        return result;
    }
    // `make` runs while the write lock is held, so it must not wait for the user.
    auto made = make(result.code);
    if (auto* refusal = std::get_if<Refusal>(&made)) {
        result.outcome = IssueResult::Outcome::Refused;
        result.reason = refusal->reason;
        return result;
    }
    QVariantMap values = std::get<QVariantMap>(std::move(made));
    // Inserted last, so the issued code replaces any value `make` gave for that field.
    values.insert(codeField, result.code);
    result.recno = table.appendByName(values);
    t.commit();
    result.outcome = IssueResult::Outcome::Added;
    return result;
}

}  // namespace tarven
