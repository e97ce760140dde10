#pragma once
// Generated codes: 8 digits with leading zeros, the highest code plus 1. Issuing a code and
// appending the record that carries it run in one transaction, so that two workstations adding
// at the same moment wait for each other and never get the same code.

#include "platform/TableStore.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <variant>

namespace tarven {

enum class CodeRule {
    // The last live record on the code tag, its code read as a number (its leading digits,
    // leading blanks skipped) plus 1. A table without live records, or a last code without
    // leading digits, gives 00000001. (Customers, contracts, technicians, surveys, assets.)
    HighestPlusOne,
    // The same over the generated codes only: the last live record whose key sorts at or below
    // "99999999" (digit codes sort before codes that begin with a letter), so that typed codes
    // sharing the table (general situations such as FLR 09) never disturb the sequence.
    HighestNumericPlusOne,
};

// The width of generated codes and the largest code they can hold.
inline constexpr int kGeneratedCodeWidth = 8;
inline constexpr qint64 kLargestGeneratedCode = 99999999;

// The number a code is read as: its leading digits after leading blanks (0 when none).
qint64 codeNumber(const QString& code);
// `number` written as 8 digits with leading zeros; "" when it does not fit in 8 digits.
QString formatCode(qint64 number);
// The code after `code` by the rule (codeNumber + 1); "" when it would need a ninth digit.
QString codeAfter(const QString& code);

// The next code of `table` on its code tag `codeTag` by `rule` (records marked deleted do not
// count, so the code of a deleted top record is issued again); "" when the highest code is
// 99999999 and no further code fits.
QString nextCode(const Table& table, const QString& codeTag, CodeRule rule = CodeRule::HighestPlusOne);

// Issues the next code and appends a record in one transaction of `store`:
//   1. works out the next code;
//   2. calls `make(code)`, which may run further checks inside the transaction (a unique-name
//      seek) and returns the field values of the record to append by name, or a refusal;
//   3. appends the record with the code in `codeField` and commits.
// A refusal, a full code range or a StoreError leave the table unchanged.
struct IssueResult {
    enum class Outcome { Added, Refused, CodesExhausted };
    Outcome outcome = Outcome::Refused;
    QString code;      // the code worked out (also when refused)
    qint64 recno = 0;  // the new record (Added)
    QString reason;    // Refused: what `make` said
    bool added() const { return outcome == Outcome::Added; }
};
struct Refusal {
    QString reason;
};
using MakeRecord = std::function<std::variant<QVariantMap, Refusal>(const QString& code)>;

IssueResult issueCode(TableStore& store, Table& table, const QString& codeTag, const QString& codeField,
                      CodeRule rule, const MakeRecord& make);

}  // namespace tarven
