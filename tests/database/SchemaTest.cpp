/*
 * Pins down the database schema by writing layouts out as text and comparing them with a table of
 * expected values kept in build order. Further tests check rules that span tables, look-up by
 * name, the forms of TARSITE, the seed records, copied layouts and the name constants. The tests
 * work on layouts and records in memory and open no store, so they do not depend on one another. A
 * change to the schema has to be repeated here, in kExpected and, for a new tag, in the members
 * passed to expectTableNames.
 */
#include "database/Schema.h"
#include "database/TableNames.h"

#include <QSet>
#include <gtest/gtest.h>
#include <type_traits>

using namespace tarven;

namespace {

// A layout's fields as "NAME C8 NAME D NAME L NAME M NAME P", its tags as "TAG=F1+F2 ...".
QString fieldsText(const TableLayout& l) {
    QStringList parts;
    for (const FieldDef& f : l.fields) {
        // Only Character shows its width, so a wrong width on another type goes unseen here. There
        // is no default: a field of a type not listed would drop out of the text and make the
        // comparison fail.
        switch (f.type) {
        case FieldType::Character: parts << f.name + " C" + QString::number(f.width); break;
        case FieldType::Date: parts << f.name + " D"; break;
        case FieldType::Logical: parts << f.name + " L"; break;
        case FieldType::Memo: parts << f.name + " M"; break;
        case FieldType::Picture: parts << f.name + " P"; break;
        }
    }
    return parts.join(' ');
}

// Keeps the tags in layout order, unlike tagKeys in the shared fixtures, which sorts them.
// Swapping two tags of a layout therefore fails a test.
QString tagsText(const TableLayout& l) {
    QStringList parts;
    for (const TagDef& t : l.tags) parts << t.name + "=" + t.fields.join('+');
    return parts.join(' ');
}

// One row per permanent table. The fields and tags must be spelt exactly as fieldsText and
// tagsText write them, with single spaces, because they are compared as whole strings.
struct Expected {
    const char* table;
    const char* label;
    const char* fields;
    const char* tags;
};

// Used for both TARSUPP and TARMKR, so a change to one of those layouts alone fails against this
// text.
const char* const kMakerFields =
    "CODE C8 DESCRIP C30 INVADDRESS M DELADDRESS M CONTACT C30 CONTPOS C30 TELNO C20 MOBNO C20 "
    "FAXNO C20 VATNO C12 EMAIL C50 COMMENTS M NRB L FLAG L";

// The tables in build order, with their box labels, fields and tags.
const Expected kExpected[] = {
    {"TARPJ", "General Details", "PROJECTNO C10 PROJTITLE C80 ADDRESS M LOGO P FLAG L", "TARPJ=PROJECTNO"},
    {"TARPM", "System Codes",
     "DESIGNATOR C1 CODE C2 MAPPEDTO C2 DESCRIP C30 DEFAULT L COMMENT M NOTES M FLAG L",
     "TARPM=DESIGNATOR+CODE"},
    {"TARPROJ", "Projects",
     "CODE C10 CONTACT C30 TELNO C30 DESCRIP C30 ADDRESS M STARTDATE D ENDDATE D COMMENTS M FLAG L",
     "TARPROJ1=CODE"},
    {"TARSUPP", "Suppliers", kMakerFields, "TARSUPP=CODE"},
    {"TARMKR", "Manufacturers", kMakerFields, "TARMKR=CODE"},
    {"TARTYPE", "Asset Types", "CODE C8 DESCRIP C30 FLAG L", "TARTYPE=CODE"},
    {"TARIV", "Asset Inventory",
     "CODE C8 SERIALNO C30 MAKER C8 SUPPLIER C8 ATYPE C8 SUPPPART C30 ORDERNO C30 PAYLOAD C30 "
     "FIRSTUSE D COMMENTS M STATUS C1 FLAG L",
     "TARIV1=CODE TARIV2=MAKER+CODE TARIV3=SUPPLIER+CODE TARIV4=ATYPE+CODE TARIV5=ORDERNO+CODE"},
    {"TARCUST", "Customers/Clients",
     "CODE C8 DESCRIP C30 CONTACT C30 ADDRESS M TELNO C30 FAXNO C30 EMAIL C30 COMMENTS M FLAG L",
     "TARCUST1=CODE TARCUST2=DESCRIP"},
    {"TARLOC", "Locations/Sites",
     "CODE C8 CONTRACT C8 DESCRIP C30 ADDRESS M CONTACT C30 TELNO C30 FAXNO C30 EMAIL C30 COMMENTS M FLAG L",
     "TARLOC1=CODE TARLOC2=CONTRACT+CODE TARLOC3=CONTRACT+DESCRIP"},
    {"TAREVENT", "Event/Activity Types",
     "CODE C8 ITEMNO C8 CATEGORY C30 DESCRIP C100 DESCRIP1 C100 MISSING L SCRAPPED L FLAG L",
     "TAREVENT1=ITEMNO TAREVENT2=CODE"},
    {"TARCONT", "Contracts", "CODE C8 CUSTOMER C8 CONTRACT C30 ADDRESS M COMMENTS M FLAG L",
     "TARCONT1=CODE TARCONT2=CONTRACT TARCONT3=CUSTOMER+CODE TARCONT4=CUSTOMER+CONTRACT"},
    {"TARHOL", "Calendar", "HDATE D", "TARHOL=HDATE"},
    {"TARSURV", "Surveys / Campaigns",
     "CODE C8 STARTDT D STARTTM C8 CONTRACT C8 PONUMBER C30 LOCATION C8 COMMENTS M SCANDATA M STATUS C1 "
     "TECHNICIAN C8 FLAG L",
     "TARSURV1=CODE TARSURV2=CONTRACT+CODE TARSURV3=CONTRACT+LOCATION+CODE TARSURV4=TECHNICIAN"},
    {"TARINSP", "Inspections",
     "SURVEY C8 ETYPE C8 ASSET C8 SITUATION C8 EVENTDT D EVENTTM C8 COMMENTS M FLAG L",
     "TARINSP1=SURVEY+EVENTDT+EVENTTM TARINSP2=ETYPE TARINSP3=ASSET+EVENTDT+EVENTTM TARINSP4=SITUATION"},
    {"TARTECH", "Technicians/Engineers", "CODE C8 FULLNAME C30 JOBTITLE C30 MOBNO C30 EMAIL C30 FLAG L",
     "TARTECH1=CODE TARTECH2=FULLNAME"},
    {"TARSITE", "Situations", "CODE C8 LOCATION C8 DESCRIP C30 FLAG L",
     "TARSITE01=CODE+LOCATION TARSITE02=LOCATION+CODE"},
};

}  // namespace

TEST(Schema, TablesInBuildOrderWithFieldsTagsAndLabels) {
    const auto& tables = permanentTables();
    // An ASSERT, because the loop indexes kExpected by the position in tables and would run past
    // its end if the schema had more.
    ASSERT_EQ(tables.size(), std::size(kExpected));
    for (size_t i = 0; i < tables.size(); ++i) {
        const Expected& e = kExpected[i];
        SCOPED_TRACE(e.table);
        // Rows are paired by position, so this checks the build order as well as the name.
        EXPECT_EQ(tables[i].name, QString(e.table));
        EXPECT_EQ(fieldsText(tables[i]), QString(e.fields));
        EXPECT_EQ(tagsText(tables[i]), QString(e.tags));
        EXPECT_EQ(buildLabel(e.table), QString(e.label));
        // Compares addresses: tableLayout must hand out the element of permanentTables itself, not
        // a copy of it.
        EXPECT_EQ(&tableLayout(e.table), &tables[i]);
    }
    EXPECT_EQ(permanentTableNames().join(','),
              "TARPJ,TARPM,TARPROJ,TARSUPP,TARMKR,TARTYPE,TARIV,TARCUST,TARLOC,TAREVENT,TARCONT,TARHOL,"
              "TARSURV,TARINSP,TARTECH,TARSITE");
}

TEST(Schema, StructuralRules) {
    // Declared outside the loop because a tag name must be unique across the whole schema, while a
    // field name, collected in fieldNames below, need only be unique within its table.
    QSet<QString> tagNames;
    for (const TableLayout& t : permanentTables()) {
        SCOPED_TRACE(t.name.toStdString());
        // Has to stop the test on failure, since back() below is not allowed on an empty list.
        ASSERT_FALSE(t.fields.empty());
        // TARHOL holds only HDATE and is the one table without FLAG. In the others FLAG is the
        // last field and Logical, so a new field has to go in before it.
        if (t.name == "TARHOL") {
            EXPECT_EQ(t.fieldIndex("FLAG"), -1);
        } else {
            EXPECT_EQ(t.fields.back().name, "FLAG");
            EXPECT_EQ(t.fields.back().type, FieldType::Logical);
        }
        QSet<QString> fieldNames;
        for (const FieldDef& f : t.fields) {
            EXPECT_FALSE(fieldNames.contains(f.name)) << f.name.toStdString();
            fieldNames.insert(f.name);
            if (f.type == FieldType::Character) {
                EXPECT_GT(f.width, 0);
            }
        }
        EXPECT_FALSE(t.tags.empty());
        for (const TagDef& tag : t.tags) {
            EXPECT_FALSE(tagNames.contains(tag.name)) << tag.name.toStdString();
            tagNames.insert(tag.name);
            ASSERT_FALSE(tag.fields.isEmpty());
            for (const QString& f : tag.fields) {
                // field() gives a null pointer for a name the layout lacks, so the ASSERT must
                // come before fd is used.
                const FieldDef* fd = t.field(f);
                ASSERT_NE(fd, nullptr) << tag.name.toStdString() << " names " << f.toStdString();
                // Tag keys are built from Character and Date fields only. A Logical, Memo or
                // Picture field in a tag fails here.
                EXPECT_TRUE(fd->type == FieldType::Character || fd->type == FieldType::Date);
            }
        }
    }
    // The key is DESIGNATOR followed by CODE, with widths 1 + 2 = 3, so "0-1" splits into "0" and
    // "-1".
    EXPECT_EQ(tableLayout("TARPM").tag("TARPM")->fields.size(), 2);
    // The version key "0-1" is exactly the width of DESIGNATOR+CODE.
    EXPECT_EQ(tableLayout("TARPM").field("DESIGNATOR")->width + tableLayout("TARPM").field("CODE")->width,
              int(strlen(schema::kVersionRecordKey)));
}

// Compares the two layouts with each other, in field order, and leaves out the tags, which must
// differ in name. The size is asserted first because one index serves both lists.
TEST(Schema, SuppliersAndManufacturersShareOneLayout) {
    const TableLayout& s = tableLayout("TARSUPP");
    const TableLayout& m = tableLayout("TARMKR");
    ASSERT_EQ(s.fields.size(), m.fields.size());
    for (size_t i = 0; i < s.fields.size(); ++i) {
        EXPECT_EQ(s.fields[i].name, m.fields[i].name);
        EXPECT_EQ(s.fields[i].type, m.fields[i].type);
        EXPECT_EQ(s.fields[i].width, m.fields[i].width);
    }
}

// The same address for both spellings shows that case is ignored and that one shared layout is
// returned. For an unknown name the three functions differ: findTableLayout gives null,
// tableLayout throws, and buildLabel gives an empty string.
TEST(Schema, LookupByNameIsCaseInsensitiveAndRefusesStrangers) {
    EXPECT_EQ(&tableLayout("tarcust"), &tableLayout("TARCUST"));
    EXPECT_EQ(findTableLayout("TMPINSP"), nullptr);
    EXPECT_THROW(tableLayout("SITE"), std::out_of_range);
    EXPECT_EQ(buildLabel("SITE"), QString());
}

// An upgraded TARSITE has LOCATION at the end, after FLAG, while a newly built one has it second.
// Both carry the same tags, but field positions differ between such databases, so TARSITE fields
// have to be found by name and not by index.
TEST(Schema, SituationsBeforeAndAfterTheUpgrade) {
    EXPECT_EQ(fieldsText(situationsLayoutV100()), "CODE C8 DESCRIP C30 FLAG L");
    EXPECT_EQ(tagsText(situationsLayoutV100()), "TARSITE=CODE");
    EXPECT_EQ(fieldsText(situationsLayoutUpgraded()), "CODE C8 DESCRIP C30 FLAG L LOCATION C8");
    EXPECT_EQ(tagsText(situationsLayoutUpgraded()), "TARSITE01=CODE+LOCATION TARSITE02=LOCATION+CODE");
    EXPECT_EQ(situationsLayoutV100().name, "TARSITE");
    EXPECT_EQ(situationsLayoutUpgraded().name, "TARSITE");
}

TEST(Schema, SeedsAndVersionRecord) {
    // The two versions differ on purpose here: the seeded version record checked below carries
    // "1.00", not the current "1.01".
    EXPECT_EQ(QString(schema::kNewDatabaseVersion), "1.00");
    EXPECT_EQ(QString(schema::kCurrentStructureVersion), "1.01");

    const auto pj = seedRecords("TARPJ");
    ASSERT_EQ(pj.size(), 1u);
    const TableLayout& pjl = tableLayout("TARPJ");
    // A record holds one value per field in layout order, so with the sizes equal the fixed
    // indexes below are in range: 0 is PROJECTNO, 2 ADDRESS, 3 LOGO and 4 FLAG.
    ASSERT_EQ(pj[0].size(), pjl.fields.size());
    // Even a blank Character value is filled to its width, here 10, whereas the memo and the
    // picture are really empty.
    EXPECT_EQ(pj[0][0].toString(), QString(10, ' '));
    EXPECT_TRUE(pj[0][2].toString().isEmpty());
    EXPECT_TRUE(pj[0][3].toByteArray().isEmpty());
    EXPECT_FALSE(pj[0][4].toBool());

    const auto pm = seedRecords("TARPM");
    ASSERT_EQ(pm.size(), 1u);
    const TableLayout& pml = tableLayout("TARPM");
    ASSERT_EQ(pm[0].size(), pml.fields.size());
    EXPECT_EQ(pm[0][size_t(pml.fieldIndex("DESIGNATOR"))].toString(), "0");
    EXPECT_EQ(pm[0][size_t(pml.fieldIndex("CODE"))].toString(), "-1");
    EXPECT_EQ(pm[0][size_t(pml.fieldIndex("DESCRIP"))].toString().trimmed(), "1.00");
    // The version is stored padded, "1.00" and 26 spaces, which is why readers such as
    // storedVersion trim it.
    EXPECT_EQ(pm[0][size_t(pml.fieldIndex("DESCRIP"))].toString().size(), 30);
    // Values 0 and 1 joined must give the key by which the version record is sought: "0" + "-1" =
    // "0-1".
    EXPECT_EQ(pm[0][0].toString() + pm[0][1].toString(), QString(schema::kVersionRecordKey));

    EXPECT_EQ(versionRecord("1.01")[size_t(pml.fieldIndex("DESCRIP"))].toString().trimmed(), "1.01");

    // Only TARPJ and TARPM start with a record. TARHOL has none either; the constants below name a
    // file for it, DEFAULTS/TARHOL.DBF, the one writeHolidaySeed writes in the fixtures.
    for (const QString& name : permanentTableNames()) {
        if (name != "TARPJ" && name != "TARPM") {
            EXPECT_TRUE(seedRecords(name).empty()) << name.toStdString();
        }
    }
    EXPECT_EQ(QString(schema::kHolidaySeedFolder), "DEFAULTS");
    EXPECT_EQ(QString(schema::kHolidaySeedFile), "TARHOL.DBF");
}

TEST(Schema, CopiedLayoutKeepsFieldsAndAddsItsOwnAtTheEnd) {
    const TableLayout& insp = tableLayout("TARINSP");
    // Fields are copied in order and the extra ones follow, but tags are not inherited: TARINSP
    // has four, and the copy has only the one passed in.
    const TableLayout work =
        copyLayout(insp, "TMPINSP", {{"DESCRIP", FieldType::Character, 30}}, {{"TMPINSP", {"ASSET"}}});
    EXPECT_EQ(work.name, "TMPINSP");
    EXPECT_EQ(fieldsText(work), fieldsText(insp) + " DESCRIP C30");
    EXPECT_EQ(tagsText(work), "TMPINSP=ASSET");

    // With nothing extra passed, the copy has the same fields and no tags at all.
    const TableLayout package = copyLayout(tableLayout("TARTYPE"), "EXPTTYPE");
    EXPECT_EQ(fieldsText(package), "CODE C8 DESCRIP C30 FLAG L");
    EXPECT_TRUE(package.tags.empty());
}

namespace {

using tables::Name;

// Checks one table's constant against the schema: its name is a layout's name as spelt there,
// and its tags are exactly that layout's tags. Every member of the constant is to be passed
// (the size check fails to compile when a tag is added to the header and not here).
template <class T, class... Tags>
void expectLayoutNames(QStringList& checked, const T& names, const TableLayout& layout, Tags... tags) {
    static_assert((std::is_same_v<Tags, Name T::*> && ...), "tags are members of the constant");
    // Counts by size: a constant holds one Name for the table and one for each tag, so Assets with
    // five tags must be six Names large. This holds only while such a struct contains nothing but
    // Name members.
    static_assert(sizeof(T) == sizeof(Name) * (1 + sizeof...(Tags)), "every tag of the constant is checked");
    SCOPED_TRACE(QString(names.name).toStdString());
    checked << names.name;
    EXPECT_EQ(layout.name, QString(names.name));
    // Both lists are sorted before comparing, so the members may be passed in any order. Passing
    // one member twice in place of another gets past the size check but fails here.
    QStringList expected;
    for (const TagDef& t : layout.tags) expected << t.name;
    QStringList named;
    (named << ... << QString(names.*tags));
    named.sort();
    expected.sort();
    EXPECT_EQ(named, expected);
}

template <class T, class... Tags>
void expectTableNames(QStringList& checked, const T& names, Tags... tags) {
    // Finding a layout does not prove the spelling, so expectLayoutNames compares the name again.
    // The ASSERT leaves only this helper, not the calling test; the name is then missing from
    // checked, and the test's last comparison fails too.
    const TableLayout* layout = findTableLayout(names.name);
    ASSERT_NE(layout, nullptr) << QString(names.name).toStdString() << " is no table of the schema";
    expectLayoutNames(checked, names, *layout, tags...);
}

}  // namespace

TEST(Schema, EveryTableAndTagNameIsThatOfTheSchema) {
    using namespace tables;
    // Collects the table names in the order of the calls below. They must stay in build order,
    // because the list is compared with permanentTableNames at the end.
    QStringList checked;
    expectTableNames(checked, kOrganisation, &Organisation::byNumber);
    expectTableNames(checked, kSystemCodes, &SystemCodes::byCode);
    expectTableNames(checked, kProjects, &Projects::byCode);
    expectTableNames(checked, kSuppliers, &Suppliers::byCode);
    expectTableNames(checked, kManufacturers, &Manufacturers::byCode);
    expectTableNames(checked, kAssetTypes, &AssetTypes::byCode);
    expectTableNames(checked, kAssets, &Assets::byCode, &Assets::byMaker, &Assets::bySupplier,
                     &Assets::byType, &Assets::byOrder);
    expectTableNames(checked, kCustomers, &Customers::byCode, &Customers::byName);
    expectTableNames(checked, kSites, &Sites::byCode, &Sites::byContract, &Sites::byName);
    expectTableNames(checked, kEventKinds, &EventKinds::byItem, &EventKinds::byCode);
    expectTableNames(checked, kContracts, &Contracts::byCode, &Contracts::byNumber, &Contracts::byCustomer,
                     &Contracts::byCustomerNumber);
    expectTableNames(checked, kHolidays, &Holidays::byDate);
    expectTableNames(checked, kSurveys, &Surveys::byCode, &Surveys::byContract, &Surveys::bySite,
                     &Surveys::byTechnician);
    expectTableNames(checked, kInspections, &Inspections::bySurvey, &Inspections::byEventKind,
                     &Inspections::byAsset, &Inspections::bySituation);
    expectTableNames(checked, kTechnicians, &Technicians::byCode, &Technicians::byName);

    // TARSITE has its two tags, and the one tag that structure version "1.00" had.
    TableLayout situations = tableLayout("TARSITE");
    // situations is a copy, so the shared layout is left alone. With the old tag added it has
    // TARSITE01, TARSITE02 and TARSITE, matching the three tag members of kSituations.
    for (const TagDef& t : situationsLayoutV100().tags) situations.tags.push_back(t);
    // Called directly because expectTableNames would fetch the schema's own layout, which has only
    // two of the three tags.
    expectLayoutNames(checked, kSituations, situations, &Situations::byCode, &Situations::bySite,
                      &Situations::byCodeV100);
    EXPECT_EQ(checked, permanentTableNames());  // every table, in build order
}

TEST(Schema, NoTwoTablesShareANameAndEveryMemberTravelsAsItsOwnFiles) {
    using namespace tables;
    // Starts with the 16 permanent tables. The loops add 7 work tables and 13 members, and all 36
    // names must differ.
    QStringList names = permanentTableNames();
    for (const WorkTable& w : {kInspectionsWork, kSitesWork, kSituationsWork, kSurveyCandidates,
                               kInspectionReport, kAssetLabels, kSituationLabels}) {
        // A work table has a single tag named after the table itself, like TMPINSP in the copied
        // layout above.
        EXPECT_EQ(QString(w.tag), QString(w.name));
        names << w.name;
    }
    for (const Member& m :
         {kSurveysMember, kInspectionsMember, kContractsMember, kSitesMember, kCustomersMember,
          kOrganisationMember, kAssetsMember, kSituationsMember, kEventKindsMember, kManufacturersMember,
          kSuppliersMember, kAssetTypesMember, kTechniciansMember}) {
        // The file names must be the member's own name plus the extension, so members with
        // different names cannot share a file.
        EXPECT_EQ(QString(m.dbf), QString(m.name) + ".DBF");
        EXPECT_EQ(QString(m.fpt), QString(m.name) + ".FPT");
        names << m.name;
    }
    // A set drops duplicates, so its size falls below the list's as soon as two names are equal.
    // The comparison is case-sensitive, and the joined list is printed on failure to show the
    // clash.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size())
        << names.join(' ').toStdString();
}
