// The printed situation lists rendered to PDF and read back: what each layout lists, its pages,
// and the situation cards on it read with a real barcode decoder.

#include "common/TestSupport.h"
#include "database/Schema.h"
#include "platform/TableStore.h"
#include "reports/EventKindsReport.h"
#include "reports/ReportRunner.h"
#include "reports/SituationReports.h"
#include "shell/Globals.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tarven;
using tarven::test::TempFolder;

namespace {

// Builds lists and cards from small tables made for each test and checks them as layout entries
// or, for the situation lists, as a rendered PDF. The fixture opens a data store and a work store
// on one temporary folder; situation() fills TARSITE, tmpsite() copies it to TMPSITE, and pages()
// exports a layout and returns its text by page. The card test then reads the bars from a picture
// of that same PDF, so pages() has to run first. A program that cannot start or takes over 60
// seconds yields an empty string, which fails the checks that follow.
QString output(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The stores are optional because they are opened in SetUp, once the folder is known to be valid.
// If that ASSERT fails, gtest skips the test body, so no test reaches an empty store.
class SituationReport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.valid());
        data.emplace(
            TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing));
        data->createTable(tableLayout("TARSITE"));
        data->createTable(tableLayout("TAREVENT"));
        work.emplace(TableStore::openWorkStore(folder.path()));
    }

    // An empty location makes a general situation; a site's code makes it that site's own.
    void situation(const QString& code, const QString& location, const QString& descrip) {
        data->table("TARSITE").appendByName(
            QVariantMap{{"CODE", code}, {"LOCATION", location}, {"DESCRIP", descrip}});
    }

    // TMPSITE with every live situation of TARSITE.
    Table tmpsite() {
        Table t = work->copyStructure(data->table("TARSITE"), "TMPSITE", {},
                                      {TagDef{"TMPSITE", {"CODE", "LOCATION"}}});
        // Rows with a LOCATION are copied too, so leaving them out of the general list is up to
        // the layout.
        t.appendFrom(data->table("TARSITE"));
        return t;
    }

    // Renders the layout and gives its text, page by page (pdftotext ends each page with a form feed).
    QStringList pages(ReportLayout& layout) {
        const QString pdf = folder.file("report.pdf");
        // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(ReportRunner(globals).exportPdf(layout, pdf));
        // KC normalization turns ligatures and no-break spaces from the PDF into plain characters,
        // so that contains() finds the words.
        QStringList p =
            output("pdftotext", {"-layout", pdf, "-"}).normalized(QString::NormalizationForm_KC).split('\f');
        // One page comes as "text\f" and splits into two parts; dropping the blank last one makes
        // size() the page count.
        if (!p.isEmpty() && p.back().trimmed().isEmpty()) p.removeLast();
        return p;
    }

    // Declared before the stores so that it is destroyed after them.
    TempFolder folder;
    Globals globals;
    std::optional<TableStore> data;
    std::optional<TableStore> work;
    // Fixed, so the heading can be compared: 1 February 2025 prints day first, as 01/02/2025.
    const QDate printed{2025, 2, 1};
};

TEST_F(SituationReport, GeneralListShowsTheGeneralRowsInCodeOrder) {
    // Entered out of code order, so the order checked below cannot come from the order of entry.
    situation("RM 237", "", "ROOM");
    situation("FLR 09", "", "NINTH FLOOR");
    situation("00000001", "00000042", "A SITES OWN");
    auto layout = situationsReport(tmpsite(), printed);
    const QStringList text = pages(*layout);
    ASSERT_EQ(text.size(), 1);
    EXPECT_TRUE(text[0].contains("Situations / Property Locations"));
    EXPECT_TRUE(text[0].contains("Printed 01/02/2025"));
    EXPECT_TRUE(text[0].contains("Page 1 of 1"));
    EXPECT_LT(text[0].indexOf("FLR 09"), text[0].indexOf("RM 237"));
    EXPECT_FALSE(text[0].contains("A SITES OWN"));
    EXPECT_EQ(layout->entries().size(), 2u);
    // The barcode is the code with an S in front; the space inside the code stays.
    EXPECT_EQ(layout->entries()[0].barcode, "SFLR 09");
}

TEST_F(SituationReport, SiteListShowsThatSiteOnly) {
    struct Case {
        const char* what;
        QString site;
        QStringList shown;
    };
    const Case cases[] = {
        {"the site's own, in code order", "00000042", {"BOILER", "LOBBY"}},
        {"a site without situations", "00000099", {}},
        {"no site: the general situations are no site's own", "        ", {}},
    };
    situation("00000003", "00000042", "LOBBY");
    situation("00000001", "00000042", "BOILER");
    // 00000420 holds the same digits as 00000042 shifted by one place, so a loose match of the
    // site would list this row.
    situation("00000002", "00000420", "OTHER SITE");
    situation("FLR 09", "", "GENERAL");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layout = specificSituationsReport(data->table("TARSITE"), c.site,
                                               "Situations Specific to \r\nNORTH WAREHOUSE", printed);
        QStringList listed;
        // Cell 1 holds the description.
        for (const CodeListEntry& e : layout->entries()) listed << e.cells[1];
        EXPECT_EQ(listed, c.shown);
        const QStringList text = pages(*layout);
        ASSERT_EQ(text.size(), 1);
        // The title's line break splits it over two printed lines, and the date stands at the end
        // of the first. The pattern leaves the spacing open, as -layout pads with blanks.
        EXPECT_TRUE(text[0].contains(
            QRegularExpression("Situations Specific to\\s+Printed 01/02/2025\\s*\\n\\s*NORTH WAREHOUSE")))
            << text[0].toStdString();
        EXPECT_FALSE(text[0].contains("GENERAL"));
        EXPECT_FALSE(text[0].contains("OTHER SITE"));
    }
}

TEST_F(SituationReport, LongListsRunOnWithHeadingsOnEveryPage) {
    // Three digits with leading zeros keep code order equal to number order; without them RM 10
    // would sort before RM 2, and 90 need not come last.
    for (int i = 1; i <= 90; ++i)
        situation(QString("RM %1").arg(i, 3, 10, QChar('0')), "", QString("ROOM NUMBER %1").arg(i));
    auto layout = situationsReport(tmpsite(), printed);
    const QStringList text = pages(*layout);
    ASSERT_GE(text.size(), 2);
    int listed = 0;
    for (int p = 0; p < text.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(text[p].contains("Situations / Property Locations"));
        EXPECT_TRUE(text[p].contains("Description"));
        EXPECT_TRUE(text[p].contains(QString("Page %1 of %2").arg(p + 1).arg(text.size())));
        // The greedy \d+ counts each row once, whether its number has one digit or two.
        listed += int(text[p].count(QRegularExpression("ROOM NUMBER \\d+")));
    }
    EXPECT_EQ(listed, 90);  // each once, none lost at a page end
    EXPECT_TRUE(text.back().contains("ROOM NUMBER 90"));
}

TEST_F(SituationReport, CardsDecodeAndAnUncodableCodeIsStillListed) {
    const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
    ASSERT_FALSE(zbarimg.isEmpty()) << "the barcode decoder zbarimg (package zbar-tools) is needed";
    situation("FLR 09", "", "NINTH FLOOR");
    situation("G", "", "GROUND");
    situation("#5", "", "HASH FIVE");  // Code 39 has no "#": no card, the row stays
    auto layout = situationsReport(tmpsite(), printed);
    const QStringList text = pages(*layout);
    ASSERT_EQ(text.size(), 1);
    EXPECT_TRUE(text[0].contains("HASH FIVE"));
    // With -singlefile the picture is named page.png, without a page number, which is the name
    // read next.
    output("pdftoppm", {"-r", "300", "-png", "-singlefile", folder.file("report.pdf"), folder.file("page")});
    QStringList decoded =
        output(zbarimg, {"--raw", "-q", folder.file("page.png")}).split('\n', Qt::SkipEmptyParts);
    // Sorted because the decoder's order need not be that of the list.
    decoded.sort();
    EXPECT_EQ(decoded, (QStringList{"SFLR 09", "SG"}));
}

TEST_F(SituationReport, EventCardsCarryTheCode) {
    Table kinds = data->table("TAREVENT");
    kinds.appendByName(
        QVariantMap{{"CODE", "00000002"}, {"ITEMNO", "00000001"}, {"DESCRIP", "FOUND DAMAGED"}});
    kinds.appendByName(QVariantMap{
        {"CODE", "00000001"}, {"ITEMNO", "00000002"}, {"DESCRIP", "NOT FOUND"}, {"MISSING", true}});
    auto layout = eventKindsReport(kinds, printed);
    // Two kinds went in; the one with MISSING set gets no entry.
    ASSERT_EQ(layout->entries().size(), 1u);
    EXPECT_EQ(layout->entries()[0].barcode, "E00000002");
    // Blanks around a code are dropped before the letter goes in front, so padded field values
    // give the same card.
    EXPECT_EQ(eventCard(" 00000007 "), "E00000007");
    EXPECT_EQ(situationCard("FLR 09  "), "SFLR 09");
}

}  // namespace
