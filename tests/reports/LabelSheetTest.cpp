// Label placement into the label work tables, the label sheet's positions, and a rendered sheet
// whose barcodes are read back with a real decoder.

#include "common/TestSupport.h"
#include "database/Schema.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "reports/LabelSheet.h"
#include "reports/ReportRunner.h"
#include "reports/SituationReports.h"
#include "shell/Globals.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tarven;
using tarven::test::TempFolder;

namespace {

// Two lines parted by CR LF. Each card prints them, so the rendered-sheet test can count cards by
// the first line.
QString siteTitle() { return "Situations Specific to \r\nNORTH WAREHOUSE"; }

// code(7) gives 00000007; the leading zeros make text order agree with number order.
QString code(int n) { return QString::number(n).rightJustified(8, '0'); }

// "n:code" of a label work table's rows in label-number order (code trimmed; "" when blank).
QStringList placed(const Table& work) {
    // A placeholder yields an entry such as "3:", so an empty position can be told from a missing
    // row.
    QStringList out;
    for (const Row& r : labelRows(work))
        out << QString::number(labelNumber(r.text("LABELNO"))) + ":" + r.text("CODE").trimmed();
    return out;
}

// The rows a placement should give: positions 1-14 with the sources at the given positions
// (source i at filled[i]), and the overflow rows.
QStringList expected(const std::vector<int>& filled, int overflowFrom, int sources) {
    // With filled {5, 6, 7}, overflowFrom 15 and five sources, entries 5 to 7 carry codes 1 to 3,
    // the other first-sheet entries are blank, and 15 and 16 follow with codes 4 and 5. Without
    // sources the fourteen blank entries remain.
    QStringList out;
    for (int n = 1; n <= kLabelPositions; ++n) {
        QString c;
        for (size_t i = 0; i < filled.size(); ++i)
            if (filled[i] == n) c = code(int(i) + 1).trimmed();
        out << QString::number(n) + ":" + c;
    }
    for (int s = int(filled.size()) + 1, n = overflowFrom; s <= sources; ++s, ++n)
        out << QString::number(n) + ":" + code(s);
    return out;
}

// Positions count from 1 and the text from 0, so position 3 sets character 2. Values must lie
// within 1 to 14, the length of the text.
QString useLabels(const std::vector<int>& freePositions) {
    QString s = noLabelsFree();
    for (int p : freePositions) s[p - 1] = 'T';
    return s;
}

// Gives each test a permanent store, a work store and an empty TMPSITE to fill with label sources.
// Tests place the sources and then read the resulting work table back.
class LabelSheet : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may use the optionals
    // without checking them.
    void SetUp() override {
        ASSERT_TRUE(folder.valid());
        data.emplace(
            TableStore::open(StoreLocation::dataFolder(folder.path()), TableStore::Create::IfMissing));
        // The permanent tables must exist before TARSITE's structure can be copied below.
        for (const TableLayout& l : permanentTables()) data->createTable(l);
        work.emplace(TableStore::openWorkStore(folder.path()));
        tmpsite = work->copyStructure(data->table("TARSITE"), "TMPSITE", {},
                                      {TagDef{"TMPSITE", {"CODE", "LOCATION"}}});
    }

    // Adds codes 1 to n without clearing the table, so a second call needs a zap() first or the
    // codes repeat.
    void situations(int n, const QString& site = "00000042") {
        for (int i = 1; i <= n; ++i)
            tmpsite->appendByName(
                QVariantMap{{"CODE", code(i)}, {"LOCATION", site}, {"DESCRIP", QString("ROOM %1").arg(i)}});
    }

    // Sources are read in the order of the TMPSITE tag, by code, so source i is code(i). The
    // placed labels end up in TMPSITE2.
    LabelPlacement placeSituations(const QString& use) {
        return placeLabels(*work, *tmpsite, labelSourceScan(*tmpsite, "TMPSITE"), use, situationLabelTable());
    }

    // Members are destroyed in reverse order, so the folder outlives the table and both stores
    // that use it.
    TempFolder folder;
    std::optional<TableStore> data;
    std::optional<TableStore> work;
    std::optional<Table> tmpsite;
};

// Sorted as plain text without padding, these numbers would come out as 1, 10, 100, 14, 15, 2, 21,
// 9. Padding to eight characters puts them in number order.
TEST(LabelNumbers, RightAlignedSoTextOrderIsNumberOrder) {
    EXPECT_EQ(labelNo(1), "       1");
    EXPECT_EQ(labelNo(15), "      15");
    EXPECT_EQ(labelNumber("      15"), 15);
    // A blank label number reads as 0, which is no position on a sheet.
    EXPECT_EQ(labelNumber("        "), 0);
    QStringList numbers;
    for (int n : {15, 2, 10, 1, 9, 14, 100, 21}) numbers << labelNo(n);
    numbers.sort();
    QStringList back;
    for (const QString& s : numbers) back << QString::number(labelNumber(s));
    EXPECT_EQ(back, (QStringList{"1", "2", "9", "10", "14", "15", "21", "100"}));
    EXPECT_EQ(allLabelsFree(), QString(14, 'T'));
    EXPECT_EQ(noLabelsFree(), QString(14, ' '));
    EXPECT_TRUE(labelFree("  T", 3));
    EXPECT_FALSE(labelFree("  T", 4));  // a short text: the rest are used
    EXPECT_FALSE(labelFree(allLabelsFree(), 15));
}

TEST(LabelNumbers, PositionsRunDownTheLeftThenTheRightColumn) {
    for (int p = 1; p <= 14; ++p) {
        // Columns and rows count from 0 while positions count from 1: position 8 is column 1, row
        // 0.
        EXPECT_EQ(labelColumn(p), p <= 7 ? 0 : 1) << p;
        EXPECT_EQ(labelRow(p), (p - 1) % 7) << p;
    }
    const LabelSheetGeometry g;
    EXPECT_EQ(g.labelRectMm(1).topLeft(), QPointF(4.65, 15.15));
    // Labels follow each other every 38.1 mm, so the seventh starts at 15.15 + 228.6 = 243.75 mm.
    EXPECT_DOUBLE_EQ(g.labelRectMm(7).top(), 15.15 + 6 * 38.1);
    EXPECT_DOUBLE_EQ(g.labelRectMm(8).top(), 15.15);
    EXPECT_DOUBLE_EQ(g.labelRectMm(8).left(), 4.65 + 101.6);
    // The sheet fits on A4 and no two labels overlap.
    EXPECT_LE(g.labelRectMm(14).right(), 210.0);
    EXPECT_LE(g.labelRectMm(14).bottom(), 297.0);
    // QRectF does not count edges that merely touch as intersecting, so neighbouring labels may
    // share an edge. The loops compare all 91 pairs.
    for (int a = 1; a <= 14; ++a)
        for (int b = a + 1; b <= 14; ++b)
            EXPECT_FALSE(g.labelRectMm(a).intersects(g.labelRectMm(b))) << a << "," << b;
}

TEST_F(LabelSheet, PlacementFillsFreePositionsThenOverflows) {
    struct Case {
        const char* what;
        std::vector<int> free;
        int sources;
        std::vector<int> filled;  // where sources 1, 2, ... go on the first sheet
        // Overflow starts at 15, the first position of the second sheet, even if no position on
        // the first sheet was free.
        int overflowFrom;
        // While all sources fit on the first sheet this is their number, so three sources at 2, 3
        // and 5 give 3. Once some overflow it is the last label number: five sources with three
        // free positions leave two over, 14 + 2 = 16.
        qint64 labelCount;
    };
    const std::vector<Case> cases = {
        {"all free, 20 sources",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         20,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         15,
         20},
        {"positions 5-7 free, 5 sources", {5, 6, 7}, 5, {5, 6, 7}, 15, 16},
        {"none free, 3 sources", {}, 3, {}, 15, 17},
        {"ten free, 3 sources", {2, 3, 5, 6, 8, 9, 11, 12, 13, 14}, 3, {2, 3, 5}, 15, 3},
        {"all free, 14 sources",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         14,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         15,
         14},
        {"one free at the end, 2 sources", {14}, 2, {14}, 15, 15},
        {"no sources", {1, 2}, 0, {}, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied so that codes restart at 1 for the next case.
        tmpsite->zap();
        situations(c.sources);
        const LabelPlacement result = placeSituations(useLabels(c.free));
        EXPECT_EQ(result.labelCount, c.labelCount);
        // Counts the sources placed, without the blank placeholders, unlike the label count above.
        EXPECT_EQ(result.labels, c.sources);
        EXPECT_EQ(placed(work->table("TMPSITE2")), expected(c.filled, c.overflowFrom, c.sources));
    }
}

TEST_F(LabelSheet, WorkTableIsTheSourcesStructureWithLabelNo) {
    situations(2);
    placeSituations(allLabelsFree());
    // A second print replaces the table.
    tmpsite->zap();
    situations(1);
    placeSituations(allLabelsFree());
    const Table t = work->table("TMPSITE2");
    const TableLayout l = t.layout();
    QStringList fields;
    for (const FieldDef& f : l.fields) fields << f.name;
    EXPECT_EQ(fields, (QStringList{"CODE", "LOCATION", "DESCRIP", "FLAG", "LABELNO"}));
    // The same width that labelNo() pads to, which the text order of the LABELNO tag depends on.
    EXPECT_EQ(l.field("LABELNO")->width, 8);
    ASSERT_EQ(l.tags.size(), 1u);
    EXPECT_EQ(l.tags[0].name, "TMPSITE2");
    EXPECT_EQ(l.tags[0].fields, QStringList{"LABELNO"});  // re-keyed for the layout
    // Rows left from the first print would make this more than 14, or leave ROOM 2's code at
    // position 2, which must be blank below.
    EXPECT_EQ(t.count(), 14);
    const std::vector<Row> rows = labelRows(t);
    EXPECT_EQ(rows[0].text("DESCRIP").trimmed(), "ROOM 1");
    EXPECT_EQ(rows[0].text("LOCATION"), "00000042");
    EXPECT_EQ(rows[1].text("CODE").trimmed(), "");
}

TEST_F(LabelSheet, AssetPlaceholdersCarryTheFreeMark) {
    // TARIV as the situations table has it upgraded: fields are copied by name, in the source's order.
    Table assets = data->table("TARIV");
    for (int i = 1; i <= 2; ++i)
        assets.appendByName(QVariantMap{{"CODE", code(i)}, {"SERIALNO", "SN"}, {"FLAG", true}});
    assets.appendByName(QVariantMap{{"CODE", code(3)}, {"FLAG", false}});  // not picked
    LabelWorkTable desc;
    desc.name = "TMPIV";
    desc.flagFreePositions = true;
    const LabelPlacement r = placeLabels(
        *work, assets, labelSourceScan(assets, "TARIV1", [](const Row& row) { return row.logical("FLAG"); }),
        useLabels({3, 4, 5}), desc);
    EXPECT_EQ(r.labels, 2);
    const std::vector<Row> rows = labelRows(work->table("TMPIV"));
    ASSERT_EQ(rows.size(), 14u);
    QString flags;
    for (const Row& row : rows) flags += row.logical("FLAG") ? 'T' : ' ';
    // Positions 3 and 4 hold the two picked assets, whose own FLAG is true. Position 5 is free but
    // unfilled, so its mark can only come from flagFreePositions.
    EXPECT_EQ(flags, useLabels({3, 4, 5}));
    EXPECT_EQ(rows[2].text("CODE"), code(1));
    EXPECT_EQ(rows[3].text("SERIALNO").trimmed(), "SN");
    EXPECT_EQ(work->table("TMPIV").layout().fields.back().name, "LABELNO");
}

TEST_F(LabelSheet, ABlankCodedSourceNeverGivesItsPositionAway) {
    // A label whose code is blank still takes its position; the next label goes to the next one.
    tmpsite->appendByName(QVariantMap{{"CODE", ""}, {"DESCRIP", "NO CODE"}});
    tmpsite->appendByName(QVariantMap{{"CODE", code(7)}, {"DESCRIP", "SEVEN"}});
    // The blank code sorts ahead of 00000007, so NO CODE is placed first. If a blank CODE were
    // taken to mean an empty position, SEVEN would land on position 1 too.
    placeSituations(allLabelsFree());
    const std::vector<Row> rows = labelRows(work->table("TMPSITE2"));
    EXPECT_EQ(rows[0].text("DESCRIP").trimmed(), "NO CODE");
    EXPECT_EQ(rows[1].text("CODE"), code(7));
}

// A page of a layout painted on an image at 60 dpi.
QImage painted(ReportLayout& layout, int page) {
    // 496 by 702 pixels is an A4 page at 60 dpi: 210 / 25.4 * 60 is about 496.
    const PageArea area{QRectF(0, 0, 496, 702), 60};
    QImage image(area.rect.size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The layout is paginated for this area before a page is painted, and both calls get the same
    // area.
    layout.paginate(image, area);
    layout.paintPage(painter, page, area);
    return image;
}

TEST_F(LabelSheet, LayoutPutsRowNOfEachSheetAtPositionN) {
    situations(30);
    placeSituations(useLabels({2, 3}));  // sources 1-2 at 2-3, then 15 ... 42
    // The rows held, and read from the work table a sheet at a time.
    const Table table = work->table("TMPSITE2");
    SituationLabels held(labelRows(table), siteTitle());
    SituationLabels read(LabelRows(table), siteTitle());
    for (SituationLabels* layout : {&held, &read}) {
        // The first sheet always holds 14 rows. Two of the 30 sources go there and the other 28
        // take numbers 15 to 42, which fills three sheets exactly.
        EXPECT_EQ(layout->rows().size(), 14u + 28u);
        EXPECT_EQ(layout->sheetCount(), 3);
        const auto placement = layout->placement();
        ASSERT_EQ(placement.size(), 30u);  // the twelve blank placeholders print nothing
        EXPECT_EQ(placement[0].sheet, 0);
        EXPECT_EQ(placement[0].position, 2);
        EXPECT_EQ(placement[0].labelNumber, 2);
        EXPECT_EQ(placement[1].position, 3);
        EXPECT_EQ(placement[2].sheet, 1);  // label number 15: the second sheet's first position
        EXPECT_EQ(placement[2].position, 1);
        EXPECT_EQ(placement[2].labelNumber, 15);
        EXPECT_EQ(placement[2].rectMm, LabelSheetGeometry().labelRectMm(1));
        // Entry 2 is label 15, so entry 9 is label 22, and 22 - 14 = 8.
        EXPECT_EQ(placement[9].position, 8);  // label 22: the top of the right column
        EXPECT_EQ(placement.back().sheet, 2);
        EXPECT_EQ(placement.back().labelNumber, 42);
        EXPECT_EQ(placement.back().position, 42 - 28);
        // Without margins the label positions in millimetres are measured from the edge of the
        // paper.
        EXPECT_EQ(layout->pageLayout().margins(QPageLayout::Millimeter), QMarginsF());
    }
    // Each sheet paints the same either way, in any order, and a page past the end is blank.
    for (const int page : {2, 0, 1, 3}) {
        SCOPED_TRACE(page);
        // Page 2 comes before 0 and 1, so the layout that reads from the table has to go back and
        // cannot rely on pages coming in sequence.
        const QImage a = painted(held, page), b = painted(read, page);
        EXPECT_EQ(a, b);
        QImage blank(a.size(), QImage::Format_RGB32);
        blank.fill(Qt::white);
        // Works both ways: page 3 has to be blank, and the three real sheets must not be.
        EXPECT_EQ(a == blank, page == 3);
    }
}

TEST_F(LabelSheet, RenderedSheetCarriesEachCardAtItsPosition) {
    const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
    // A missing decoder fails the test instead of skipping it.
    ASSERT_FALSE(zbarimg.isEmpty()) << "the barcode decoder zbarimg (package zbar-tools) is needed";
    situations(3);
    // The space in this code checks that blanks inside a code survive into the barcode. It sorts
    // after the digits, so this is the fourth source and goes to position 9.
    tmpsite->appendByName(
        QVariantMap{{"CODE", "FLR 09"}, {"LOCATION", "00000042"}, {"DESCRIP", "NINTH FLOOR"}});
    placeSituations(useLabels({1, 4, 8, 9, 10, 11, 12, 13, 14}));  // the sources at 1, 4, 8, 9
    SituationLabels layout(labelRows(work->table("TMPSITE2")), siteTitle());
    Globals g;
    ASSERT_TRUE(ReportRunner(g).exportPdf(layout, folder.file("labels.pdf")));

    QProcess text;
    text.start("pdftotext", {"-layout", folder.file("labels.pdf"), "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    // Compatibility normalisation turns ligatures and similar characters in the extracted text
    // into plain letters, so the searches below can match.
    const QString shown =
        QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    EXPECT_EQ(shown.count("Situations Specific to"), 4);
    EXPECT_TRUE(shown.contains("NINTH FLOOR"));

    const int dpi = 300;
    QProcess raster;
    // With -singlefile the output is named sheet.png, without a page number added.
    raster.start("pdftoppm", {"-r", QString::number(dpi), "-png", "-singlefile", folder.file("labels.pdf"),
                              folder.file("sheet")});
    ASSERT_TRUE(raster.waitForFinished(60000));
    const QImage sheet(folder.file("sheet.png"));
    ASSERT_FALSE(sheet.isNull());
    // 25.4 mm become 300 pixels and fractions are cut off: the left edge at 4.65 mm gives 54.
    auto px = [](qreal mm) { return int(mm * dpi / 25.4); };
    // Index 0 is unused so that positions index the array directly. The barcode holds an S before
    // the code, and entries not listed are empty strings.
    const QString expectedAt[15] = {{}, "S00000001", {}, {}, "S00000002", {}, {}, {}, "S00000003", "SFLR 09"};
    for (int position = 1; position <= 14; ++position) {
        SCOPED_TRACE(position);
        const QRectF r = LabelSheetGeometry().labelRectMm(position);
        const QString crop = folder.file(QString("label%1.png").arg(position));
        // Each label is cut out and decoded on its own, so a barcode printed at the wrong position
        // is not accepted.
        ASSERT_TRUE(sheet.copy(px(r.left()), px(r.top()), px(r.width()), px(r.height())).save(crop));
        QProcess decode;
        // --raw prints the bare data without the name of the barcode type. An empty label yields
        // no output, which matches its empty entry.
        decode.start(zbarimg, {"--raw", "-q", crop});
        ASSERT_TRUE(decode.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(decode.readAllStandardOutput()).trimmed(), expectedAt[position]);
    }
}

// Follows printLabels() from the choice of positions through placement to showing the layout, with
// one case for each way the round can end.
TEST_F(LabelSheet, PrintLabelsRunsTheWholeRound) {
    struct Case {
        const char* what;
        int sources;
        bool quit;
        LabelPrintOutcome outcome;
        QStringList messages;
        int shows;
        int cancelAt = 0;  // Cancel pressed at this progress report of the placement (0: never)
    };
    // With nothing to place, the work table is still expected afterwards, since the placeholders
    // get built; only quitting and cancelling leave none.
    const Case cases[] = {
        {"quit on the label form", 3, true, LabelPrintOutcome::Cancelled, {}, 0},
        {"cancelled while placing", 300, false, LabelPrintOutcome::Cancelled, {}, 0, 1},
        {"nothing to place",
         0,
         false,
         LabelPrintOutcome::Nothing,
         {"There must be some Situations to print them"},
         0},
        {"labels placed", 3, false, LabelPrintOutcome::Shown, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A table left by the previous case would spoil the check on whether this one built it.
        work->dropTable("TMPSITE2");
        tmpsite->zap();
        situations(c.sources);
        ScriptedPrompts prompts;
        prompts.cancelProgressAt(c.cancelAt);
        int shows = 0;
        size_t rowsShown = 0;
        LabelPrintJob job;
        job.workTable = situationLabelTable();
        job.rows = labelSourceScan(*tmpsite, "TMPSITE");
        job.nothingText = "There must be some Situations to print them";
        job.nothingTitle = "Problem";
        job.layout = [](LabelRows rows) { return std::make_unique<SituationLabels>(std::move(rows), "T"); };
        const LabelPrintOutcome out = printLabels(
            prompts, *work, *tmpsite, job,
            [&]() -> std::optional<QString> {
                // No value stands for quitting the label form; a text of positions lets the round
                // go on.
                if (c.quit) return std::nullopt;
                return allLabelsFree();
            },
            [&](ReportLayout& layout) {
                ++shows;
                // The cast on a reference throws if the job's layout is of another type. The row
                // count is kept in a local because the check comes after printLabels() has
                // returned.
                rowsShown = dynamic_cast<LabelSheetLayout&>(layout).rows().size();
            });
        EXPECT_EQ(out, c.outcome);
        EXPECT_EQ(prompts.texts(), c.messages);
        // The last prompt is looked at only where one is expected, as otherwise there may be none
        // to point to.
        if (!c.messages.isEmpty()) {
            EXPECT_EQ(prompts.last()->title, "Problem");
        }
        EXPECT_EQ(shows, c.shows);
        // Quit builds nothing; Cancel leaves nothing built.
        EXPECT_EQ(work->hasTable("TMPSITE2"), !c.quit && !c.cancelAt);
        if (c.cancelAt) {
            // Must stop the test on a mismatch, because back() on an empty list is undefined.
            // Equal counts also show that no report follows the cancelled one.
            ASSERT_EQ(int(prompts.progressShown().size()), c.cancelAt);
            EXPECT_EQ(prompts.progressShown().back().text, "Placing the labels");
            // The first report comes before any label is placed, so cancelling there finds nothing
            // done.
            EXPECT_EQ(prompts.progressShown().back().done, 0);
            // The progress display has to be closed exactly once even when the placement is
            // cancelled.
            EXPECT_EQ(prompts.progressEnds(), 1);
        }
        if (c.shows) {
            // Three labels and eleven blank placeholders make up the full first sheet.
            EXPECT_EQ(rowsShown, 14u);
        }
    }
}

}  // namespace
