#pragma once
// The database schema: the sixteen permanent tables with their fields in order, their index
// tags and the records a new database starts with. This is the one place the layouts are
// written down; the build, the upgrade, the work tables and the package tables all take their
// layouts from here.

#include "platform/Layout.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace tarven::schema {

// Structure versions. A new database is built at the first; the upgrade brings it to the second,
// which is the structure this program works with.
inline constexpr char kNewDatabaseVersion[] = "1.00";
inline constexpr char kCurrentStructureVersion[] = "1.01";

// The structure version record of TARPM: DESIGNATOR "0", CODE "-1", the version in DESCRIP.
// It is found by seeking kVersionRecordKey on tag TARPM.
inline constexpr char kVersionDesignator[] = "0";
inline constexpr char kVersionCode[] = "-1";
inline constexpr char kVersionRecordKey[] = "0-1";

// The holiday seed: when the folder DEFAULTS beside the program holds TARHOL.DBF, a new TARHOL
// receives every record of it, fields taken by name; without it TARHOL starts empty.
inline constexpr char kHolidaySeedFolder[] = "DEFAULTS";
inline constexpr char kHolidaySeedFile[] = "TARHOL.DBF";

}  // namespace tarven::schema

namespace tarven {

// The sixteen permanent tables, in the order the build creates, packs and reindexes them:
// TARPJ, TARPM, TARPROJ, TARSUPP, TARMKR, TARTYPE, TARIV, TARCUST, TARLOC, TAREVENT, TARCONT,
// TARHOL, TARSURV, TARINSP, TARTECH, TARSITE. TARSITE is in its current shape (LOCATION second).
const std::vector<TableLayout>& permanentTables();

// The layout of the permanent table of that name (case-insensitive). Throws std::out_of_range
// for a name that is no permanent table; use findTableLayout where the name may be foreign.
const TableLayout& tableLayout(const QString& name);
const TableLayout* findTableLayout(const QString& name);

// The table names in build order.
QStringList permanentTableNames();

// The label of a table's box on the build form ("General Details" for TARPJ, ...); "" for a
// name that is no permanent table.
QString buildLabel(const QString& tableName);

// TARSITE as structure version "1.00" has it: CODE, DESCRIP, FLAG with the single tag TARSITE
// on CODE.
const TableLayout& situationsLayoutV100();
// TARSITE after the upgrade from "1.00": the old fields with LOCATION added at the end, and the
// tags TARSITE01 and TARSITE02 in place of TARSITE.
const TableLayout& situationsLayoutUpgraded();

// The records a new table receives: one empty record for TARPJ, the version record with
// DESCRIP "1.00" for TARPM, none for the others (TARHOL's seed comes from the DEFAULTS folder,
// see kHolidaySeedFile).
std::vector<Record> seedRecords(const QString& tableName);

// A TARPM record holding the given structure version (DESIGNATOR "0", CODE "-1").
Record versionRecord(const QString& version);

// A work or package table: the base layout's fields unchanged and in order, then `extraFields`
// at the end, under a new name and with the given tags (a copied structure takes none of the
// base table's tags).
TableLayout copyLayout(const TableLayout& base, const QString& newName,
                       std::vector<FieldDef> extraFields = {}, std::vector<TagDef> tags = {});

}  // namespace tarven
