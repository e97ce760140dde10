#include "database/Schema.h"

#include <stdexcept>

namespace tarven {

namespace {

FieldDef chr(const char* name, int width) { return {QString::fromLatin1(name), FieldType::Character, width}; }
FieldDef date(const char* name) { return {QString::fromLatin1(name), FieldType::Date, 0}; }
FieldDef logical(const char* name) { return {QString::fromLatin1(name), FieldType::Logical, 1}; }
FieldDef memo(const char* name) { return {QString::fromLatin1(name), FieldType::Memo, 0}; }
FieldDef picture(const char* name) { return {QString::fromLatin1(name), FieldType::Picture, 0}; }

TagDef tag(const char* name, std::initializer_list<const char*> fields) {
    TagDef t{QString::fromLatin1(name), {}};
    for (const char* f : fields) t.fields << QString::fromLatin1(f);
    return t;
}

struct Table {
    TableLayout layout;
    QString label;
};

// Suppliers and manufacturers share one layout under two names.
std::vector<FieldDef> makerFields() {
    return {chr("CODE", 8),     chr("DESCRIP", 30), memo("INVADDRESS"), memo("DELADDRESS"),
            chr("CONTACT", 30), chr("CONTPOS", 30), chr("TELNO", 20),       chr("MOBNO", 20),
            chr("FAXNO", 20),   chr("VATNO", 12),   chr("EMAIL", 50),       memo("COMMENTS"),
            logical("NRB"),     logical("FLAG")};
}

std::vector<Table> buildTables() {
    std::vector<Table> t;
    auto add = [&t](const char* name, const char* label, std::vector<FieldDef> fields,
                    std::vector<TagDef> tags) {
        t.push_back({TableLayout{QString::fromLatin1(name), std::move(fields), std::move(tags)},
                     QString::fromLatin1(label)});
    };

    add("TARPJ", "General Details",
        {chr("PROJECTNO", 10), chr("PROJTITLE", 80), memo("ADDRESS"), picture("LOGO"), logical("FLAG")},
        {tag("TARPJ", {"PROJECTNO"})});

    add("TARPM", "System Codes",
        {chr("DESIGNATOR", 1), chr("CODE", 2), chr("MAPPEDTO", 2), chr("DESCRIP", 30),
         logical("DEFAULT"), memo("COMMENT"), memo("NOTES"), logical("FLAG")},
        {tag("TARPM", {"DESIGNATOR", "CODE"})});

    add("TARPROJ", "Projects",
        {chr("CODE", 10), chr("CONTACT", 30), chr("TELNO", 30), chr("DESCRIP", 30), memo("ADDRESS"),
         date("STARTDATE"), date("ENDDATE"), memo("COMMENTS"), logical("FLAG")},
        {tag("TARPROJ1", {"CODE"})});

    add("TARSUPP", "Suppliers", makerFields(), {tag("TARSUPP", {"CODE"})});
    add("TARMKR", "Manufacturers", makerFields(), {tag("TARMKR", {"CODE"})});

    add("TARTYPE", "Asset Types", {chr("CODE", 8), chr("DESCRIP", 30), logical("FLAG")},
        {tag("TARTYPE", {"CODE"})});

    add("TARIV", "Asset Inventory",
        {chr("CODE", 8), chr("SERIALNO", 30), chr("MAKER", 8), chr("SUPPLIER", 8), chr("ATYPE", 8),
         chr("SUPPPART", 30), chr("ORDERNO", 30), chr("PAYLOAD", 30), date("FIRSTUSE"),
         memo("COMMENTS"), chr("STATUS", 1), logical("FLAG")},
        {tag("TARIV1", {"CODE"}), tag("TARIV2", {"MAKER", "CODE"}), tag("TARIV3", {"SUPPLIER", "CODE"}),
         tag("TARIV4", {"ATYPE", "CODE"}), tag("TARIV5", {"ORDERNO", "CODE"})});

    add("TARCUST", "Customers/Clients",
        {chr("CODE", 8), chr("DESCRIP", 30), chr("CONTACT", 30), memo("ADDRESS"), chr("TELNO", 30),
         chr("FAXNO", 30), chr("EMAIL", 30), memo("COMMENTS"), logical("FLAG")},
        {tag("TARCUST1", {"CODE"}), tag("TARCUST2", {"DESCRIP"})});

    add("TARLOC", "Locations/Sites",
        {chr("CODE", 8), chr("CONTRACT", 8), chr("DESCRIP", 30), memo("ADDRESS"), chr("CONTACT", 30),
         chr("TELNO", 30), chr("FAXNO", 30), chr("EMAIL", 30), memo("COMMENTS"), logical("FLAG")},
        {tag("TARLOC1", {"CODE"}), tag("TARLOC2", {"CONTRACT", "CODE"}),
         tag("TARLOC3", {"CONTRACT", "DESCRIP"})});

    add("TAREVENT", "Event/Activity Types",
        {chr("CODE", 8), chr("ITEMNO", 8), chr("CATEGORY", 30), chr("DESCRIP", 100), chr("DESCRIP1", 100),
         logical("MISSING"), logical("SCRAPPED"), logical("FLAG")},
        {tag("TAREVENT1", {"ITEMNO"}), tag("TAREVENT2", {"CODE"})});

    add("TARCONT", "Contracts",
        {chr("CODE", 8), chr("CUSTOMER", 8), chr("CONTRACT", 30), memo("ADDRESS"), memo("COMMENTS"),
         logical("FLAG")},
        {tag("TARCONT1", {"CODE"}), tag("TARCONT2", {"CONTRACT"}), tag("TARCONT3", {"CUSTOMER", "CODE"}),
         tag("TARCONT4", {"CUSTOMER", "CONTRACT"})});

    // The only table without FLAG. Its key is DTOS(HDATE): the date as 8-digit text.
    add("TARHOL", "Calendar", {date("HDATE")}, {tag("TARHOL", {"HDATE"})});

    add("TARSURV", "Surveys / Campaigns",
        {chr("CODE", 8), date("STARTDT"), chr("STARTTM", 8), chr("CONTRACT", 8), chr("PONUMBER", 30),
         chr("LOCATION", 8), memo("COMMENTS"), memo("SCANDATA"), chr("STATUS", 1), chr("TECHNICIAN", 8),
         logical("FLAG")},
        {tag("TARSURV1", {"CODE"}), tag("TARSURV2", {"CONTRACT", "CODE"}),
         tag("TARSURV3", {"CONTRACT", "LOCATION", "CODE"}), tag("TARSURV4", {"TECHNICIAN"})});

    // SURVEY+DTOS(EVENTDT)+EVENTTM and ASSET+DTOS(EVENTDT)+EVENTTM.
    add("TARINSP", "Inspections",
        {chr("SURVEY", 8), chr("ETYPE", 8), chr("ASSET", 8), chr("SITUATION", 8), date("EVENTDT"),
         chr("EVENTTM", 8), memo("COMMENTS"), logical("FLAG")},
        {tag("TARINSP1", {"SURVEY", "EVENTDT", "EVENTTM"}), tag("TARINSP2", {"ETYPE"}),
         tag("TARINSP3", {"ASSET", "EVENTDT", "EVENTTM"}), tag("TARINSP4", {"SITUATION"})});

    add("TARTECH", "Technicians/Engineers",
        {chr("CODE", 8), chr("FULLNAME", 30), chr("JOBTITLE", 30), chr("MOBNO", 30), chr("EMAIL", 30),
         logical("FLAG")},
        {tag("TARTECH1", {"CODE"}), tag("TARTECH2", {"FULLNAME"})});

    add("TARSITE", "Situations", {chr("CODE", 8), chr("LOCATION", 8), chr("DESCRIP", 30), logical("FLAG")},
        {tag("TARSITE01", {"CODE", "LOCATION"}), tag("TARSITE02", {"LOCATION", "CODE"})});

    return t;
}

const std::vector<Table>& tables() {
    static const std::vector<Table> t = buildTables();
    return t;
}

const Table* findTable(const QString& name) {
    for (const Table& t : tables())
        if (t.layout.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

QString padded(const char* text, int width) {
    return QString::fromLatin1(text).leftJustified(width, QLatin1Char(' '), true);
}

}  // namespace

const std::vector<TableLayout>& permanentTables() {
    static const std::vector<TableLayout> layouts = [] {
        std::vector<TableLayout> l;
        for (const Table& t : tables()) l.push_back(t.layout);
        return l;
    }();
    return layouts;
}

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

const TableLayout& situationsLayoutV100() {
    static const TableLayout l = [] {
        const TableLayout& now = tableLayout(QStringLiteral("TARSITE"));
        TableLayout old{now.name, {}, {tag("TARSITE", {"CODE"})}};
        for (const FieldDef& f : now.fields)
            if (f.name != QLatin1String("LOCATION")) old.fields.push_back(f);
        return old;
    }();
    return l;
}

const TableLayout& situationsLayoutUpgraded() {
    static const TableLayout l = [] {
        const TableLayout& now = tableLayout(QStringLiteral("TARSITE"));
        TableLayout up = situationsLayoutV100();
        up.fields.push_back(*now.field(QStringLiteral("LOCATION")));
        up.tags = now.tags;
        return up;
    }();
    return l;
}

Record versionRecord(const QString& version) {
    const TableLayout& pm = tableLayout(QStringLiteral("TARPM"));
    Record r = emptyRecord(pm);
    r[size_t(pm.fieldIndex(QStringLiteral("DESIGNATOR")))] = padded(schema::kVersionDesignator, 1);
    r[size_t(pm.fieldIndex(QStringLiteral("CODE")))] = padded(schema::kVersionCode, 2);
    r[size_t(pm.fieldIndex(QStringLiteral("DESCRIP")))] =
        version.leftJustified(pm.field(QStringLiteral("DESCRIP"))->width, QLatin1Char(' '), true);
    return r;
}

std::vector<Record> seedRecords(const QString& tableName) {
    if (tableName.compare(QLatin1String("TARPJ"), Qt::CaseInsensitive) == 0)
        return {emptyRecord(tableLayout(tableName))};
    if (tableName.compare(QLatin1String("TARPM"), Qt::CaseInsensitive) == 0)
        return {versionRecord(QString::fromLatin1(schema::kNewDatabaseVersion))};
    return {};
}

TableLayout copyLayout(const TableLayout& base, const QString& newName, std::vector<FieldDef> extraFields,
                       std::vector<TagDef> tags) {
    TableLayout l{newName, base.fields, std::move(tags)};
    for (FieldDef& f : extraFields) l.fields.push_back(std::move(f));
    return l;
}

}  // namespace tarven
