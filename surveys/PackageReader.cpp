/*
 * Works out the fixed facts the reading steps rest on: the survey code in a package file name, the
 * members a listing extracts, the extra candidate fields and the paths in the globals' folders.
 * Nothing here opens a file or the database.
 */
#include "surveys/PackageReader.h"

#include "database/TableNames.h"
#include "shell/Globals.h"

namespace tarven {

std::optional<QString> surveyCodeOfPackage(const QString& fileName) {
    // "OFFICE00001234.ZIP" gives "00001234"; a name too short gives fewer than 8 characters and is
    // turned away by the size test.
    const QString code = fileName.mid(6, 8);
    if (code.size() != 8) return std::nullopt;
    // Only ASCII digits pass, where QChar::isDigit would also accept those of other scripts.
    for (const QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return code;
}

const QStringList& listingEntries(PackageKind kind) {
    static const QStringList office = {tables::kSurveysMember.dbf,   tables::kSurveysMember.fpt,
                                       tables::kContractsMember.dbf, tables::kContractsMember.fpt,
                                       tables::kCustomersMember.dbf, tables::kCustomersMember.fpt,
                                       tables::kSitesMember.dbf,     tables::kSitesMember.fpt};
    static const QStringList technician = {tables::kSurveysMember.dbf, tables::kSurveysMember.fpt,
                                           tables::kInspectionsMember.dbf, tables::kInspectionsMember.fpt};
    return kind == PackageKind::Office ? office : technician;
}

std::vector<FieldDef> candidateExtraFields() {
    return {{"CONTNAME", FieldType::Character, 30},
            {"CUSTDESC", FieldType::Character, 30},
            {"LOCDESC", FieldType::Character, 30},
            {"LOCADDR", FieldType::Memo, 0},
            {"LOCCONT", FieldType::Character, 30}};
}

PackageReader::PackageReader(TableStore& store, const Globals& globals, PackageKind kind)
    : store_(store), g_(globals), kind_(kind) {}

// Folder and name are joined as they are, so the globals' folders must end in a separator.
QString PackageReader::importPath(const QString& fileName) const { return g_.newSurveyDir + fileName; }
QString PackageReader::readingCopyPath() const { return g_.tempDir + QLatin1String(kReadingCopyName); }
QString PackageReader::memberPath(const QString& entry) const { return g_.tempDir + entry; }

}  // namespace tarven
