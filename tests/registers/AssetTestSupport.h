/*
 * Builds the surroundings in which the asset rules can be called directly from a test. The base
 * fixture's SetUp() has to run first, since the paths and the structure of TMPINSP are taken from
 * its folder and tables. The helpers then add rows to the permanent tables and read the live ones
 * back in code order, so that a test can compare whole lists.
 */
#pragma once
// The asset register's tests: a data folder with every permanent table, a work store in a
// temporary folder, an installation settings file with a day-code table (for the gate), and
// helpers that add assets and inspections.

#include "reference/ReferenceFixture.h"

#include "registers/AssetRules.h"
#include "shell/DayCode.h"

#include <QFile>

namespace tarven::test {

inline const QString kDayCodeTable = QStringLiteral(
    "1234567890987654321012345678909876543210"
    "123456789098765432101234567890");

class AssetFixture : public FormsFixture {
protected:
    void SetUp() override {
        FormsFixture::SetUp();
        globals.hqMode = true;
        globals.whereAmI = program.path();
        globals.tempDir = temp.path();
        globals.dataLocation = folder.path();
        QFile ini(program.file(QStringLiteral("TarvenInstall.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[DayCode]\nTable=" + kDayCodeTable.toLatin1() + "\n");
        ini.close();
        work.emplace(TableStore::openWorkStore(temp.path()));
        work->copyStructure(table("TARINSP"), "TMPINSP", {}, {worktables::inspectionsTag()});
    }

    // Pads on the left with zeros, so 7 becomes 00000007. A number of more than eight digits is
    // not cut.
    static QString code8(int n) { return QString::number(n).rightJustified(8, u'0'); }

    qint64 asset(const QString& code, const QVariantMap& more = {}) {
        // The code passed in replaces any CODE among the extra values, while a type given there
        // wins over the default TRAP.
        QVariantMap v = more;
        v.insert("CODE", code);
        if (!v.contains("ATYPE")) v.insert("ATYPE", "TRAP");
        return add("TARIV", v);
    }
    qint64 asset(int n, const QVariantMap& more = {}) { return asset(code8(n), more); }

    qint64 inspection(const QString& assetCode, QDate date, const QString& time,
                      const QString& eventKind = {}, const QString& comments = {}) {
        return add("TARINSP", {{"SURVEY", "00000001"},
                               {"ASSET", assetCode},
                               {"EVENTDT", date},
                               {"EVENTTM", time},
                               {"ETYPE", eventKind},
                               {"COMMENTS", comments}});
    }

    std::optional<Row> assetRow(const QString& code) const { return find("TARIV", "TARIV1", code); }
    QStringList codes() const { return live("TARIV", "TARIV1", "CODE"); }
    QStringList ticked() const {
        QStringList out;
        for (const QString& c : tickedAssetCodes(*store)) out << trimmed(c);
        return out;
    }

    TempFolder program;
    TempFolder temp;
    // Empty until SetUp() opens it. Being declared after the folders, it is destroyed before them,
    // so the store is gone by the time its folder goes.
    std::optional<TableStore> work;
};

}  // namespace tarven::test
