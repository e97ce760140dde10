#pragma once
// The names of the tables and their index tags, spelled once. The permanent tables' layouts in
// Schema.cpp are built from these names, the screens and procedures open and seek with them,
// and a misspelt constant does not compile. Each permanent table has one constant holding its
// name and its tags, the tags named after what they order by (the key fields in comments).
//
// A Name converts to a QString that refers to the static text without copying it.

#include <QString>

#include <cstddef>

namespace tarven::tables {

class Name {
public:
    template <std::size_t N>
    consteval Name(const char16_t (&text)[N]) : text_(text), size_(qsizetype(N) - 1) {}

    operator QString() const { return QString::fromRawData(reinterpret_cast<const QChar*>(text_), size_); }

private:
    const char16_t* text_;
    qsizetype size_;
};

// The sixteen permanent tables.

struct Organisation {  // General Details
    Name name = u"TARPJ";
    Name byNumber = u"TARPJ";  // PROJECTNO
};
struct SystemCodes {
    Name name = u"TARPM";
    Name byCode = u"TARPM";  // DESIGNATOR + CODE
};
struct Projects {
    Name name = u"TARPROJ";
    Name byCode = u"TARPROJ1";  // CODE
};
struct Suppliers {
    Name name = u"TARSUPP";
    Name byCode = u"TARSUPP";  // CODE
};
struct Manufacturers {
    Name name = u"TARMKR";
    Name byCode = u"TARMKR";  // CODE
};
struct AssetTypes {
    Name name = u"TARTYPE";
    Name byCode = u"TARTYPE";  // CODE
};
struct Assets {
    Name name = u"TARIV";
    Name byCode = u"TARIV1";      // CODE
    Name byMaker = u"TARIV2";     // MAKER + CODE
    Name bySupplier = u"TARIV3";  // SUPPLIER + CODE
    Name byType = u"TARIV4";      // ATYPE + CODE
    Name byOrder = u"TARIV5";     // ORDERNO + CODE
};
struct Customers {
    Name name = u"TARCUST";
    Name byCode = u"TARCUST1";  // CODE
    Name byName = u"TARCUST2";  // DESCRIP
};
struct Sites {  // Locations/Sites
    Name name = u"TARLOC";
    Name byCode = u"TARLOC1";      // CODE
    Name byContract = u"TARLOC2";  // CONTRACT + CODE
    Name byName = u"TARLOC3";      // CONTRACT + DESCRIP
};
struct EventKinds {  // Event/Activity Types
    Name name = u"TAREVENT";
    Name byItem = u"TAREVENT1";  // ITEMNO
    Name byCode = u"TAREVENT2";  // CODE
};
struct Contracts {
    Name name = u"TARCONT";
    Name byCode = u"TARCONT1";            // CODE
    Name byNumber = u"TARCONT2";          // CONTRACT
    Name byCustomer = u"TARCONT3";        // CUSTOMER + CODE
    Name byCustomerNumber = u"TARCONT4";  // CUSTOMER + CONTRACT
};
struct Holidays {  // Calendar
    Name name = u"TARHOL";
    Name byDate = u"TARHOL";  // DTOS(HDATE)
};
struct Surveys {
    Name name = u"TARSURV";
    Name byCode = u"TARSURV1";        // CODE
    Name byContract = u"TARSURV2";    // CONTRACT + CODE
    Name bySite = u"TARSURV3";        // CONTRACT + LOCATION + CODE
    Name byTechnician = u"TARSURV4";  // TECHNICIAN
};
struct Inspections {
    Name name = u"TARINSP";
    Name bySurvey = u"TARINSP1";     // SURVEY + DTOS(EVENTDT) + EVENTTM
    Name byEventKind = u"TARINSP2";  // ETYPE
    Name byAsset = u"TARINSP3";      // ASSET + DTOS(EVENTDT) + EVENTTM
    Name bySituation = u"TARINSP4";  // SITUATION
};
struct Technicians {
    Name name = u"TARTECH";
    Name byCode = u"TARTECH1";  // CODE
    Name byName = u"TARTECH2";  // FULLNAME
};
struct Situations {
    Name name = u"TARSITE";
    Name byCode = u"TARSITE01";    // CODE + LOCATION
    Name bySite = u"TARSITE02";    // LOCATION + CODE
    Name byCodeV100 = u"TARSITE";  // CODE: the one tag of structure version "1.00"
};

inline constexpr Organisation kOrganisation{};
inline constexpr SystemCodes kSystemCodes{};
inline constexpr Projects kProjects{};
inline constexpr Suppliers kSuppliers{};
inline constexpr Manufacturers kManufacturers{};
inline constexpr AssetTypes kAssetTypes{};
inline constexpr Assets kAssets{};
inline constexpr Customers kCustomers{};
inline constexpr Sites kSites{};
inline constexpr EventKinds kEventKinds{};
inline constexpr Contracts kContracts{};
inline constexpr Holidays kHolidays{};
inline constexpr Surveys kSurveys{};
inline constexpr Inspections kInspections{};
inline constexpr Technicians kTechnicians{};
inline constexpr Situations kSituations{};

// The work tables in the workstation's work store in TEMPDIR; each has one tag named like it.
struct WorkTable {
    Name name;
    Name tag;
};
inline constexpr WorkTable kInspectionsWork{u"TMPINSP", u"TMPINSP"};   // the inspections screens' copy
inline constexpr WorkTable kSitesWork{u"TMPLOC", u"TMPLOC"};           // the contracts screen's sites
inline constexpr WorkTable kSituationsWork{u"TMPSITE", u"TMPSITE"};    // the situations screen's list
inline constexpr WorkTable kSurveyCandidates{u"TMPSURV", u"TMPSURV"};  // the packages waiting to be received
inline constexpr WorkTable kInspectionReport{u"TMPINSP2", u"TMPINSP2"};  // survey report and what is left
inline constexpr WorkTable kAssetLabels{u"TMPIV", u"TMPIV"};             // asset labels to print
inline constexpr WorkTable kSituationLabels{u"TMPSITE2", u"TMPSITE2"};   // situation labels to print

// The member tables of a survey package, each the copy of one permanent table, and the files
// each travels as in the zip.
struct Member {
    Name name;
    Name dbf;
    Name fpt;
};
inline constexpr Member kSurveysMember{u"EXPTSURV", u"EXPTSURV.DBF", u"EXPTSURV.FPT"};
inline constexpr Member kInspectionsMember{u"EXPTINSP", u"EXPTINSP.DBF", u"EXPTINSP.FPT"};
inline constexpr Member kContractsMember{u"EXPTCONT", u"EXPTCONT.DBF", u"EXPTCONT.FPT"};
inline constexpr Member kSitesMember{u"EXPTLOC", u"EXPTLOC.DBF", u"EXPTLOC.FPT"};
inline constexpr Member kCustomersMember{u"EXPTCUST", u"EXPTCUST.DBF", u"EXPTCUST.FPT"};
inline constexpr Member kOrganisationMember{u"EXPTPJ", u"EXPTPJ.DBF", u"EXPTPJ.FPT"};
inline constexpr Member kAssetsMember{u"EXPTIV", u"EXPTIV.DBF", u"EXPTIV.FPT"};
inline constexpr Member kSituationsMember{u"EXPTSITE", u"EXPTSITE.DBF", u"EXPTSITE.FPT"};
inline constexpr Member kEventKindsMember{u"EXPTEVENT", u"EXPTEVENT.DBF", u"EXPTEVENT.FPT"};
inline constexpr Member kManufacturersMember{u"EXPTMKR", u"EXPTMKR.DBF", u"EXPTMKR.FPT"};
inline constexpr Member kSuppliersMember{u"EXPTSUPP", u"EXPTSUPP.DBF", u"EXPTSUPP.FPT"};
inline constexpr Member kAssetTypesMember{u"EXPTTYPE", u"EXPTTYPE.DBF", u"EXPTTYPE.FPT"};
inline constexpr Member kTechniciansMember{u"EXPTTECH", u"EXPTTECH.DBF", u"EXPTTECH.FPT"};

}  // namespace tarven::tables
