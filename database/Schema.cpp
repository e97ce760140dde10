/*
 * Builds the list of permanent tables once, in memory, and derives the other layouts and the
 * starting records from it. buildTables writes the definitions, schemaTables keeps them with their
 * labels, and permanentTables keeps a copy of the bare layouts for the look-ups by name. The older
 * and upgraded situation layouts are computed from the current one, and the seed records are
 * filled by field name against these layouts. Everything shared is a function-local static, so it
 * is built at first use and stays unchanged at a fixed address afterwards.
 */
#include "database/Schema.h"

#include "database/TableNames.h"

#include <stdexcept>

namespace tarven {

namespace {

// Character fields alone take their width from the caller; the helpers below fix it at 1 for a
// logical and 0 for dates, memos and pictures.
FieldDef chr(const char* name, int width) { return {QString::fromLatin1(name), FieldType::Character, width}; }
FieldDef date(const char* name) { return {QString::fromLatin1(name), FieldType::Date, 0}; }
FieldDef logical(const char* name) { return {QString::fromLatin1(name), FieldType::Logical, 1}; }
FieldDef memo(const char* name) { return {QString::fromLatin1(name), FieldType::Memo, 0}; }
FieldDef picture(const char* name) { return {QString::fromLatin1(name), FieldType::Picture, 0}; }

// The order of the names is the order of the key's parts: {"CONTRACT", "CODE"} sorts by contract
// first and by code within one contract.
TagDef tag(const QString& name, std::initializer_list<const char*> fields) {
    TagDef t{name, {}};
    for (const char* f : fields) t.fields << QString::fromLatin1(f);
    return t;
}

// Keeps a layout and its form label in one entry, so a table cannot be added to the list without a
// label argument.
struct Table {
    TableLayout layout;
    QString label;
};

// Suppliers and manufacturers share one layout under two names.
std::vector<FieldDef> makerFields() {
    return {chr("CODE", 8),     chr("DESCRIP", 30), memo("INVADDRESS"), memo("DELADDRESS"),
            chr("CONTACT", 30), chr("CONTPOS", 30), chr("TELNO", 20),   chr("MOBNO", 20),
            chr("FAXNO", 20),   chr("VATNO", 12),   chr("EMAIL", 50),   memo("COMMENTS"),
            logical("NRB"),     logical("FLAG")};
}

// The order of the add calls becomes the order of permanentTables and permanentTableNames, so
// moving a call changes the sequence callers work through. The order of fields within a call fixes
// their positions in a record.
std::vector<Table> buildTables() {
    std::vector<Table> t;
    auto add = [&t](const QString& name, const char* label, std::vector<FieldDef> fields,
                    std::vector<TagDef> tags) {
        t.push_back({TableLayout{name, std::move(fields), std::move(tags)}, QString::fromLatin1(label)});
    };

    add(tables::kOrganisation.name, "General Details",
        {chr("PROJECTNO", 10), chr("PROJTITLE", 80), memo("ADDRESS"), picture("LOGO"), logical("FLAG")},
        {tag(tables::kOrganisation.byNumber, {"PROJECTNO"})});

    // The widths matter to the version look-up: DESIGNATOR of 1 and CODE of 2 put "0" and "-1"
    // side by side as the key "0-1", which is kVersionRecordKey. Widening either field would
    // change that key.
    add(tables::kSystemCodes.name, "System Codes",
        {chr("DESIGNATOR", 1), chr("CODE", 2), chr("MAPPEDTO", 2), chr("DESCRIP", 30), logical("DEFAULT"),
         memo("COMMENT"), memo("NOTES"), logical("FLAG")},
        {tag(tables::kSystemCodes.byCode, {"DESIGNATOR", "CODE"})});

    add(tables::kProjects.name, "Projects",
        {chr("CODE", 10), chr("CONTACT", 30), chr("TELNO", 30), chr("DESCRIP", 30), memo("ADDRESS"),
         date("STARTDATE"), date("ENDDATE"), memo("COMMENTS"), logical("FLAG")},
        {tag(tables::kProjects.byCode, {"CODE"})});

    add(tables::kSuppliers.name, "Suppliers", makerFields(), {tag(tables::kSuppliers.byCode, {"CODE"})});
    add(tables::kManufacturers.name, "Manufacturers", makerFields(),
        {tag(tables::kManufacturers.byCode, {"CODE"})});

    add(tables::kAssetTypes.name, "Asset Types", {chr("CODE", 8), chr("DESCRIP", 30), logical("FLAG")},
        {tag(tables::kAssetTypes.byCode, {"CODE"})});

    // MAKER, SUPPLIER and ATYPE are 8 wide like the CODE of the tables they refer to. Ending the
    // other tags in CODE keeps assets with the same maker, supplier, type or order number in code
    // order.
    add(tables::kAssets.name, "Asset Inventory",
        {chr("CODE", 8), chr("SERIALNO", 30), chr("MAKER", 8), chr("SUPPLIER", 8), chr("ATYPE", 8),
         chr("SUPPPART", 30), chr("ORDERNO", 30), chr("PAYLOAD", 30), date("FIRSTUSE"), memo("COMMENTS"),
         chr("STATUS", 1), logical("FLAG")},
        {tag(tables::kAssets.byCode, {"CODE"}), tag(tables::kAssets.byMaker, {"MAKER", "CODE"}),
         tag(tables::kAssets.bySupplier, {"SUPPLIER", "CODE"}),
         tag(tables::kAssets.byType, {"ATYPE", "CODE"}), tag(tables::kAssets.byOrder, {"ORDERNO", "CODE"})});

    add(tables::kCustomers.name, "Customers/Clients",
        {chr("CODE", 8), chr("DESCRIP", 30), chr("CONTACT", 30), memo("ADDRESS"), chr("TELNO", 30),
         chr("FAXNO", 30), chr("EMAIL", 30), memo("COMMENTS"), logical("FLAG")},
        {tag(tables::kCustomers.byCode, {"CODE"}), tag(tables::kCustomers.byName, {"DESCRIP"})});

    add(tables::kSites.name, "Locations/Sites",
        {chr("CODE", 8), chr("CONTRACT", 8), chr("DESCRIP", 30), memo("ADDRESS"), chr("CONTACT", 30),
         chr("TELNO", 30), chr("FAXNO", 30), chr("EMAIL", 30), memo("COMMENTS"), logical("FLAG")},
        {tag(tables::kSites.byCode, {"CODE"}), tag(tables::kSites.byContract, {"CONTRACT", "CODE"}),
         tag(tables::kSites.byName, {"CONTRACT", "DESCRIP"})});

    add(tables::kEventKinds.name, "Event/Activity Types",
        {chr("CODE", 8), chr("ITEMNO", 8), chr("CATEGORY", 30), chr("DESCRIP", 100), chr("DESCRIP1", 100),
         logical("MISSING"), logical("SCRAPPED"), logical("FLAG")},
        {tag(tables::kEventKinds.byItem, {"ITEMNO"}), tag(tables::kEventKinds.byCode, {"CODE"})});

    // CONTRACT here is 30 characters wide, while the field of the same name in the site and survey
    // tables is 8 wide, the width of CODE here. The two are not interchangeable as look-up keys.
    add(tables::kContracts.name, "Contracts",
        {chr("CODE", 8), chr("CUSTOMER", 8), chr("CONTRACT", 30), memo("ADDRESS"), memo("COMMENTS"),
         logical("FLAG")},
        {tag(tables::kContracts.byCode, {"CODE"}), tag(tables::kContracts.byNumber, {"CONTRACT"}),
         tag(tables::kContracts.byCustomer, {"CUSTOMER", "CODE"}),
         tag(tables::kContracts.byCustomerNumber, {"CUSTOMER", "CONTRACT"})});

    // The only table without FLAG. Its key is DTOS(HDATE): the date as 8-digit text.
    add(tables::kHolidays.name, "Calendar", {date("HDATE")}, {tag(tables::kHolidays.byDate, {"HDATE"})});

    // The tag on contract, location and code groups the surveys of one site under a 16-character
    // prefix, 8 for the contract and 8 for the location. The technician tag has no second part, so
    // its key alone sets no order among one technician's surveys.
    add(tables::kSurveys.name, "Surveys / Campaigns",
        {chr("CODE", 8), date("STARTDT"), chr("STARTTM", 8), chr("CONTRACT", 8), chr("PONUMBER", 30),
         chr("LOCATION", 8), memo("COMMENTS"), memo("SCANDATA"), chr("STATUS", 1), chr("TECHNICIAN", 8),
         logical("FLAG")},
        {tag(tables::kSurveys.byCode, {"CODE"}), tag(tables::kSurveys.byContract, {"CONTRACT", "CODE"}),
         tag(tables::kSurveys.bySite, {"CONTRACT", "LOCATION", "CODE"}),
         tag(tables::kSurveys.byTechnician, {"TECHNICIAN"})});

    // SURVEY+DTOS(EVENTDT)+EVENTTM and ASSET+DTOS(EVENTDT)+EVENTTM.
    add(tables::kInspections.name, "Inspections",
        {chr("SURVEY", 8), chr("ETYPE", 8), chr("ASSET", 8), chr("SITUATION", 8), date("EVENTDT"),
         chr("EVENTTM", 8), memo("COMMENTS"), logical("FLAG")},
        {tag(tables::kInspections.bySurvey, {"SURVEY", "EVENTDT", "EVENTTM"}),
         tag(tables::kInspections.byEventKind, {"ETYPE"}),
         tag(tables::kInspections.byAsset, {"ASSET", "EVENTDT", "EVENTTM"}),
         tag(tables::kInspections.bySituation, {"SITUATION"})});

    add(tables::kTechnicians.name, "Technicians/Engineers",
        {chr("CODE", 8), chr("FULLNAME", 30), chr("JOBTITLE", 30), chr("MOBNO", 30), chr("EMAIL", 30),
         logical("FLAG")},
        {tag(tables::kTechnicians.byCode, {"CODE"}), tag(tables::kTechnicians.byName, {"FULLNAME"})});

    // CODE comes before LOCATION in the first tag, so the general situation, whose location is
    // blank, shares its 8-character prefix with the site-specific ones of that code. The second
    // tag turns the parts round to list the situations of one site.
    add(tables::kSituations.name, "Situations",
        {chr("CODE", 8), chr("LOCATION", 8), chr("DESCRIP", 30), logical("FLAG")},
        {tag(tables::kSituations.byCode, {"CODE", "LOCATION"}),
         tag(tables::kSituations.bySite, {"LOCATION", "CODE"})});

    return t;
}

// findTable returns pointers into this vector, which is why it must not be changed after it is
// built.
const std::vector<Table>& schemaTables() {
    static const std::vector<Table> t = buildTables();
    return t;
}

const Table* findTable(const QString& name) {
    for (const Table& t : schemaTables())
        if (t.layout.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// The last argument makes leftJustified cut text that is too long, so the result has exactly the
// given width.
QString padded(const char* text, int width) {
    return QString::fromLatin1(text).leftJustified(width, QLatin1Char(' '), true);
}

}  // namespace

// Copies the layouts out of schemaTables once, without the labels. References and pointers into
// the result stay valid while the program runs.
const std::vector<TableLayout>& permanentTables() {
    static const std::vector<TableLayout> layouts = [] {
        std::vector<TableLayout> l;
        for (const Table& t : schemaTables()) l.push_back(t.layout);
        return l;
    }();
    return layouts;
}

// The pointer belongs to the static list, so the caller must not delete it; nullptr means that no
// name matched in any letter case.
const TableLayout* findTableLayout(const QString& name) {
    for (const TableLayout& l : permanentTables())
        if (l.name.compare(name, Qt::CaseInsensitive) == 0) return &l;
    return nullptr;
}

const TableLayout& tableLayout(const QString& name) {
    if (const TableLayout* l = findTableLayout(name)) return *l;
    throw std::out_of_range("no permanent table named " + name.toStdString());
}

QStringList permanentTableNames() {
    QStringList names;
    for (const TableLayout& l : permanentTables()) names << l.name;
    return names;
}

QString buildLabel(const QString& tableName) {
    const Table* t = findTable(tableName);
    return t ? t->label : QString();
}

// Derived by leaving LOCATION out of the current fields, which gives CODE, DESCRIP, FLAG. A change
// to one of those three in buildTables therefore carries over into this layout as well.
const TableLayout& situationsLayoutV100() {
    static const TableLayout l = [] {
        const TableLayout& now = tableLayout(tables::kSituations.name);
        TableLayout old{now.name, {}, {tag(tables::kSituations.byCodeV100, {"CODE"})}};
        for (const FieldDef& f : now.fields)
            if (f.name != QLatin1String("LOCATION")) old.fields.push_back(f);
        return old;
    }();
    return l;
}

// The field order ends as CODE, DESCRIP, FLAG, LOCATION, whereas the current layout has LOCATION
// second. Code that serves both shapes has to find fields by name, not by position.
const TableLayout& situationsLayoutUpgraded() {
    static const TableLayout l = [] {
        const TableLayout& now = tableLayout(tables::kSituations.name);
        TableLayout up = situationsLayoutV100();
        // The dereference relies on the current layout having LOCATION; the copied definition
        // keeps its width of 8.
        up.fields.push_back(*now.field(QStringLiteral("LOCATION")));
        up.tags = now.tags;
        return up;
    }();
    return l;
}

// Starts from an empty record, so the fields not set here keep their empty values. Positions come
// from the field names, which must exist in the layout.
Record versionRecord(const QString& version) {
    const TableLayout& pm = tableLayout(tables::kSystemCodes.name);
    Record r = emptyRecord(pm);
    r[size_t(pm.fieldIndex(QStringLiteral("DESIGNATOR")))] = padded(schema::kVersionDesignator, 1);
    r[size_t(pm.fieldIndex(QStringLiteral("CODE")))] = padded(schema::kVersionCode, 2);
    // The version is fitted to the width of DESCRIP: "1.01" becomes those four characters and 26
    // blanks. A reader has to allow for the blanks when comparing.
    r[size_t(pm.fieldIndex(QStringLiteral("DESCRIP")))] =
        version.leftJustified(pm.field(QStringLiteral("DESCRIP"))->width, QLatin1Char(' '), true);
    return r;
}

std::vector<Record> seedRecords(const QString& tableName) {
    if (tableName.compare(tables::kOrganisation.name, Qt::CaseInsensitive) == 0)
        return {emptyRecord(tableLayout(tableName))};
    // The seed carries the version a new database is built at, not the current one, so that the
    // upgrade finds a step to run from it.
    if (tableName.compare(tables::kSystemCodes.name, Qt::CaseInsensitive) == 0)
        return {versionRecord(QString::fromLatin1(schema::kNewDatabaseVersion))};
    return {};
}

// Base fields keep their positions and the extra ones follow, so values of a base record line up
// with the first fields of the copy. Both vectors are taken by value and moved from, leaving the
// base untouched.
TableLayout copyLayout(const TableLayout& base, const QString& newName, std::vector<FieldDef> extraFields,
                       std::vector<TagDef> tags) {
    TableLayout l{newName, base.fields, std::move(tags)};
    for (FieldDef& f : extraFields) l.fields.push_back(std::move(f));
    return l;
}

}  // namespace tarven
