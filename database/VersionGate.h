#pragma once
// The database version gate and the version record.
//
// The database records the version of its structure in the version record of TARPM (DESIGNATOR
// "0", CODE "-1", the version as text in DESCRIP). At every start updateStru() compares it with
// the program's VERSION and, when they differ, opens the structure form, which upgrades an older
// database or explains that the program is older than the database. Versions are compared as
// decimal numbers: a text reads as the decimal number at its start ("1.010" is 1.01, "1.01x" is
// 1.01), and a text that does not start with a number reads as 0. Never as floating point, never
// as text.

#include <QString>
#include <functional>
#include <optional>

namespace tarven {

struct Globals;
class TableStore;

// -1, 0 or 1 as the decimal number at the start of `a` is less than, equal to or greater than
// that of `b`. Leading blanks and a sign are allowed; digits, an optional point and digits make
// the number; anything after it is passed over. Any number of digits is compared exactly.
int compareVersions(const QString& a, const QString& b);
inline bool sameVersion(const QString& a, const QString& b) { return compareVersions(a, b) == 0; }

// The version one upgrade step leads to from `source`: its value plus 0.01, written with two
// decimals and no blanks ("1.00" gives "1.01", "0.99" gives "1.00"). Digits beyond the second
// decimal are dropped first.
QString nextVersion(const QString& source);

// The trimmed DESCRIP of the version record; nullopt when the record is missing. Throws
// StoreError when TARPM is missing or cannot be read.
std::optional<QString> readStoredVersion(const TableStore& store);

// UPDATE_STPM: writes `version` into the version record, appending the record first when it is
// missing (a blank record with DESIGNATOR "0" and CODE "-1"). Runs in a transaction of its own,
// nested in the caller's when there is one. Returns true.
bool updateStpm(TableStore& store, const QString& version);

// The structure form as the gate opens it, handed the stored version (nullopt: no record). It
// must leave no store of its own open on the database when it returns.
using StructureFormOpener = std::function<void(const std::optional<QString>& stored)>;

// UPDATE_STRU: reads the version record of the database in g.dataLocation; when it is missing, or
// its first ten characters differ as text from the ten of g.version, closes the database and
// calls `openForm`. Then reads the record again: true only when it exists and its value equals
// that of g.version. Shows no message of its own. A container or TARPM that cannot be opened
// throws RunTimeError (errDatabase) naming the statement, UPDATE_STRU and the line, for the
// global handler's fatal message.
bool updateStru(const Globals& g, const StructureFormOpener& openForm);

}  // namespace tarven
