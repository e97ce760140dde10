// IVLABELS: the ticked assets placed on the label sheet (TMPIV), rendered to PDF, the positions
// checked from the layout's placement, and every barcode decoded back from the rendered page
// with a real decoder (zbarimg).

#include "registers/AssetTestSupport.h"

#include "database/TableNames.h"
#include "reports/AssetLabels.h"
#include "reports/ReportRunner.h"
#include "surveys/ScanImport.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

using namespace tarven;
using namespace tarven::test;

namespace {

constexpr int kDpi = 200;

QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

class AssetLabels : public AssetFixture {
protected:
    // Places the ticked assets for `useLabels`; the layout shown is kept.
    LabelPrintOutcome print(const QString& useLabels) {
        return printAssetLabels(
            prompts, *store, *work, [useLabels] { return std::optional<QString>(useLabels); },
            [this](ReportLayout& l) {
                auto& sheet = dynamic_cast<AssetLabelsLayout&>(l);
                placed = sheet.placement();
                if (!pdf.isEmpty()) {
                    ReportRunner runner(globals);
                    ASSERT_TRUE(runner.exportPdf(l, pdf));
                }
            });
    }
    // The codes of TMPIV's rows in label-number order, with their label numbers.
    QStringList labelTable() const {
        QStringList out;
        for (const Row& r : labelRows(work->table(tables::kAssetLabels.name)))
            out << QString::number(labelNumber(r.text("LABELNO"))) + ":" + trimmed(r.text("CODE"));
        return out;
    }
    static QString use(std::initializer_list<int> free) {
        QString u = noLabelsFree();
        for (int p : free) u[p - 1] = 'T';
        return u;
    }

    std::vector<LabelSheetLayout::PlacedLabel> placed;
    QString pdf;
};

TEST_F(AssetLabels, TickedAssetsInCodeOrderFillTheFreePositionsFirst) {
    struct Case {
        const char* name;
        QString useLabels;
        int ticked;
        QStringList filled;  // label number : code, for the rows that carry an asset
    };
    const Case cases[] = {
        {"all free, three labels", allLabelsFree(), 3, {"1:00000001", "2:00000002", "3:00000003"}},
        {"only 5 to 7 free",
         use({5, 6, 7}),
         5,
         {"5:00000001", "6:00000002", "7:00000003", "15:00000004", "16:00000005"}},
        {"none free", noLabelsFree(), 2, {"15:00000001", "16:00000002"}},
        {"all free, sixteen labels",
         allLabelsFree(),
         16,
         {"1:00000001", "2:00000002", "3:00000003", "4:00000004", "5:00000005", "6:00000006", "7:00000007",
          "8:00000008", "9:00000009", "10:00000010", "11:00000011", "12:00000012", "13:00000013",
          "14:00000014", "15:00000015", "16:00000016"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table("TARIV").zap();
        for (int n = c.ticked; n >= 1; --n) asset(n, {{"FLAG", true}});  // added in reverse
        asset(90);                                                       // not ticked
        table("TARIV").markDeleted(asset(91, {{"FLAG", true}}));
        ASSERT_EQ(print(c.useLabels), LabelPrintOutcome::Shown);
        QStringList filled;
        for (const QString& row : labelTable())
            if (!row.endsWith(':')) filled << row;
        EXPECT_EQ(filled, c.filled);
        // Every placeholder is there; those of free positions carry FLAG.
        const std::vector<Row> rows = labelRows(work->table(tables::kAssetLabels.name));
        ASSERT_GE(rows.size(), 14u);
        for (int p = 1; p <= 14; ++p) {
            if (trimmed(rows[size_t(p - 1)].text("CODE")).isEmpty()) {
                EXPECT_EQ(rows[size_t(p - 1)].logical("FLAG"), labelFree(c.useLabels, p)) << p;
            }
        }
        // TMPIV: the fields of TARIV in their order, then LABELNO.
        const TableLayout l = work->table(tables::kAssetLabels.name).layout();
        ASSERT_EQ(l.fields.size(), table("TARIV").layout().fields.size() + 1);
        EXPECT_EQ(l.fields.back().name, "LABELNO");
        EXPECT_EQ(l.fields.front().name, "CODE");
    }
}

TEST_F(AssetLabels, NothingTickedShowsTheMessageAndNoLayout) {
    asset(1);
    bool shown = false;
    EXPECT_EQ(printAssetLabels(
                  prompts, *store, *work, [] { return std::optional<QString>(allLabelsFree()); },
                  [&](ReportLayout&) { shown = true; }),
              LabelPrintOutcome::Nothing);
    EXPECT_FALSE(shown);
    EXPECT_EQ(prompts.texts(), QStringList{"You must Pick some labels to print them"});
    EXPECT_EQ(prompts.last()->title, "Select Some Assets");
    // Quit on the sheet's form: nothing at all.
    prompts.clear();
    EXPECT_EQ(printAssetLabels(
                  prompts, *store, *work, [] { return std::optional<QString>(); },
                  [&](ReportLayout&) { shown = true; }),
              LabelPrintOutcome::Cancelled);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(AssetLabels, RenderedSheetsDecodeBackAtTheirPositions) {
    const QString zbar = QStandardPaths::findExecutable("zbarimg");
    if (zbar.isEmpty()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    add("TARTYPE", {{"CODE", "TRAP"}, {"DESCRIP", "MOUSE TRAP"}});
    add("TARTYPE", {{"CODE", "BOX"}, {"DESCRIP", "BAIT BOX"}});
    for (int n = 1; n <= 16; ++n) asset(n * 7, {{"FLAG", true}, {"ATYPE", n % 2 ? "TRAP" : "BOX"}});
    asset("000000A1", {{"FLAG", true}, {"ATYPE", "GONE"}});  // a letter in the code; a type no table holds
    asset(5);                                                // not ticked

    pdf = temp.file("IVLABELS.pdf");
    ASSERT_EQ(print(use({3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})), LabelPrintOutcome::Shown);
    // 17 labels: positions 3 to 14 of the first sheet, then 15 to 19 at positions 1 to 5 of the second.
    ASSERT_EQ(placed.size(), 17u);
    QStringList where;
    for (const auto& p : placed) where << QString("%1/%2").arg(p.sheet).arg(p.position);
    EXPECT_EQ(where, (QStringList{"0/3", "0/4", "0/5", "0/6", "0/7", "0/8", "0/9", "0/10", "0/11", "0/12",
                                  "0/13", "0/14", "1/1", "1/2", "1/3", "1/4", "1/5"}));

    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(text.contains("00000007"));
    EXPECT_TRUE(text.contains("MOUSE TRAP"));
    EXPECT_TRUE(text.contains("BAIT BOX"));
    EXPECT_TRUE(text.contains("GONE"));  // no description: the type's code

    const QString prefix = temp.file("page");
    int rc = -1;
    run("pdftoppm", {"-r", QString::number(kDpi), "-png", pdf, prefix}, &rc);
    ASSERT_EQ(rc, 0);
    QStringList pages = QDir(temp.path()).entryList({"page*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(pages.size(), 2);
    std::vector<QImage> images;
    for (const QString& p : pages) images.emplace_back(temp.file(p));

    const std::vector<Row> rows = labelRows(work->table(tables::kAssetLabels.name));
    const auto px = [](qreal mm) { return qRound(mm * kDpi / 25.4); };
    const auto crop = [&](int sheet, const QRectF& mm) {
        return images[size_t(sheet)].copy(px(mm.left()), px(mm.top()), px(mm.width()), px(mm.height()));
    };
    for (const auto& p : placed) {
        SCOPED_TRACE(QString("sheet %1 position %2").arg(p.sheet).arg(p.position).toStdString());
        const QString file = temp.file(QString("label-%1-%2.png").arg(p.sheet).arg(p.position));
        ASSERT_TRUE(crop(p.sheet, p.rectMm).save(file));
        const QString decoded = run(zbar, {"-q", "--raw", "-Sdisable", "-Scode39.enable", file}, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(decoded.trimmed(), trimmed(rows[p.rowIndex].text("CODE")));
    }
    // The used positions of the first sheet and the rest of the second sheet stay blank.
    const LabelSheetGeometry g;
    for (const auto& [sheet, position] : std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 6}, {1, 14}}) {
        const QImage blank = crop(sheet, g.labelRectMm(position));
        bool white = true;
        for (int y = 0; y < blank.height() && white; y += 3)
            for (int x = 0; x < blank.width() && white; x += 3) white = qGray(blank.pixel(x, y)) > 240;
        EXPECT_TRUE(white) << sheet << "/" << position;
    }
}

// Every code the add form accepts comes back as that asset: added through the form's rules,
// printed on IVLABELS, decoded from the rendered page by a real decoder and read by the scan
// import's line reader. The codes it refuses are the ones that would not.
TEST_F(AssetLabels, EveryAcceptedCodeScansBackAsItsAsset) {
    const QString zbar = QStandardPaths::findExecutable("zbarimg");
    if (zbar.isEmpty()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    add("TARTYPE", {{"CODE", "TRAP"}, {"DESCRIP", "MOUSE TRAP"}});
    // As typed into the code box; the form pads them on the left with zeros.
    const QStringList typed{"1",        "99999999", "S1",       "E 7",      "DONE",     "CANCEL",
                            "A-1.B 2C", "D0NE0001", "CANCE001", "ZZZZZZZZ", "XS000001", "12 34"};
    const QStringList refused{"S0000001", "E0000001", "DONE0001", "CANCEL01", "AB#1",
                              "A_B",      "1$2",      "1/2",      "A+B",      "10%"};
    QStringList accepted;
    for (const QString& code : typed) {
        prompts.clear();
        const AssetRunOutcome out = addAssetRun(*ctx, code, 1, {{"ATYPE", "TRAP"}});
        ASSERT_EQ(out.kind, AssetRunOutcome::Kind::Ran)
            << code.toStdString() << ": " << prompts.texts().join("|").toStdString();
        ASSERT_EQ(out.added, 1);
        accepted << find("TARIV", "TARIV1", QString(code).rightJustified(8, u'0'))->text("CODE");
    }
    for (const QString& code : refused) {
        prompts.clear();
        EXPECT_EQ(addAssetRun(*ctx, code, 1, {{"ATYPE", "TRAP"}}).kind, AssetRunOutcome::Kind::Unscannable)
            << code.toStdString();
    }
    EXPECT_EQ(table("TARIV").count(), typed.size());

    pdf = temp.file("IVLABELS.pdf");
    ASSERT_EQ(print(allLabelsFree()), LabelPrintOutcome::Shown);
    ASSERT_EQ(placed.size(), size_t(typed.size()));
    const QString prefix = temp.file("scan");
    int rc = -1;
    run("pdftoppm", {"-r", QString::number(kDpi), "-png", pdf, prefix}, &rc);
    ASSERT_EQ(rc, 0);
    const QStringList pages = QDir(temp.path()).entryList({"scan*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(pages.size(), 1);
    const QImage page(temp.file(pages[0]));
    const std::vector<Row> rows = labelRows(work->table(tables::kAssetLabels.name));
    const auto px = [](qreal mm) { return qRound(mm * kDpi / 25.4); };

    QStringList cameBack;
    for (const auto& p : placed) {
        const QString file = temp.file(QString("scan-label-%1.png").arg(p.position));
        ASSERT_TRUE(
            page.copy(px(p.rectMm.left()), px(p.rectMm.top()), px(p.rectMm.width()), px(p.rectMm.height()))
                .save(file));
        QString decoded = run(zbar, {"-q", "--raw", "-Sdisable", "-Scode39.enable", file}, &rc);
        EXPECT_EQ(rc, 0) << rows[p.rowIndex].text("CODE").toStdString();
        if (decoded.endsWith('\n')) decoded.chop(1);
        // The reader's upload line: its stamp, then the scanned value as it came.
        const ScanLine line = readScanLine("241216093000" + decoded, 1);
        EXPECT_EQ(line.kind, ScanKind::Asset) << decoded.toStdString();
        const std::optional<Row> asset = find("TARIV", "TARIV1", line.code.leftJustified(8, ' ', true));
        ASSERT_TRUE(asset.has_value()) << decoded.toStdString();
        EXPECT_EQ(asset->text("CODE"), rows[p.rowIndex].text("CODE"));
        cameBack << asset->text("CODE");
    }
    cameBack.sort();
    accepted.sort();
    EXPECT_EQ(cameBack, accepted);
}

}  // namespace
