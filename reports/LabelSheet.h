#pragma once
// Label sheets of 14 labels: positions 1 to 7 run down the left column, 8 to 14 down the right.
// A sheet from which some labels were already used can be fed again: the user says which
// positions are still free (LABELLAYOUT, reports/ui/LabelLayoutForm.h), the labels fill those
// positions first, in ascending order, and the others follow on fresh sheets.
//
// The placement builds a work table of label rows in the work store: the source table's fields
// in their stored order followed by LABELNO (8 characters, the number right-aligned with leading
// blanks, so that text order is number order). It holds 14 placeholder rows numbered 1 to 14,
// blank until a label is placed in one, then one row per label that did not fit on the first
// sheet, numbered 15, 16, 17 ... without gaps. Its one tag, named like the table, is keyed on
// LABELNO + CODE while the labels are placed and on LABELNO alone afterwards.
//
// A label layout (LabelSheetLayout) reads that table in label-number order, 14 rows to a sheet,
// and prints row n of each sheet at position n; a row with a blank code prints nothing.
//
// Both label printers (the asset browser's barcode labels, the site-specific situations' labels)
// run printLabels() with their own variant: source rows, work table, message and layout.

#include "platform/TableStore.h"
#include "reports/ReportLayout.h"
#include "reports/ReportRunner.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarven {

class Prompts;

// ---- positions and label numbers --------------------------------------------------------------

inline constexpr int kLabelPositions = 14;  // labels on one sheet
inline constexpr int kLabelsPerColumn = 7;  // positions 1-7 left, 8-14 right
inline constexpr int kLabelNoWidth = 8;     // LABELNO: 8 characters

QString labelNoField();  // "LABELNO"

// USELABELS: 14 characters, character n "T" when position n is free, a blank when it is used.
QString allLabelsFree();  // 14 "T"
QString noLabelsFree();   // 14 blanks
// Whether position `position` (1-14) is free in `useLabels`; a shorter text has its missing
// characters used.
bool labelFree(const QString& useLabels, int position);

// LABELNO for a label number: right-aligned with leading blanks ("       1").
QString labelNo(qint64 number);
// The number a LABELNO holds (0 when none).
qint64 labelNumber(const QString& labelNo);

// Where a position is drawn: column 0 (left) or 1 (right), and the row 0-6 from the top.
int labelColumn(int position);
int labelRow(int position);

// ---- placement --------------------------------------------------------------------------------

// What a caller's work table is.
struct LabelWorkTable {
    QString name;                    // "TMPIV", "TMPSITE2"; its tag is named the same
    bool flagFreePositions = false;  // assets: the placeholder of a free position gets FLAG set
    QString codeField = QStringLiteral("CODE");
    QString flagField = QStringLiteral("FLAG");
};

// The source rows in the caller's order: calls `visit` once for every row to label.
using LabelSource = std::function<void(const std::function<void(const Row&)>& visit)>;
// The live rows of `table` in `tag` order ("" : record order) for which `include` holds (every
// row when not set), each visited as it is read.
LabelSource labelSourceScan(const Table& table, const QString& tag,
                            std::function<bool(const Row&)> include = {});

struct LabelPlacement {
    qint64 labelCount = 0;   // LABELCOUNT: 0 when no source row was placed
    qint64 labels = 0;       // how many source rows were placed
    bool cancelled = false;  // the user stopped it: nothing was built
};

// Builds the work table `desc.name` in `work` anew with the structure of `source` (of any store)
// and LABELNO, appends the 14 placeholder rows and places every source row (see above), then
// re-keys the tag on LABELNO alone. One transaction of `work`: a failure leaves no half-built
// table. `useLabels` is USELABELS. `progress` (when set) hears how many rows are placed and may
// stop the placement by answering false; the work store is then as it was.
LabelPlacement placeLabels(TableStore& work, const Table& source, const LabelSource& rows,
                           const QString& useLabels, const LabelWorkTable& desc,
                           const std::function<bool(qint64 placed)>& progress = {});

// The live rows of a label work table in the order of its tag (label-number order).
std::vector<Row> labelRows(const Table& workTable);

// The rows of a label layout in label-number order: held, or read from a label work table a
// sheet at a time as the sheets are painted (its rows are numbered 1, 2, 3 ... without gaps, as
// placeLabels() leaves them), so that a run of any size holds one sheet's rows.
class LabelRows {
public:
    LabelRows(std::vector<Row> rows);  // NOLINT(google-explicit-constructor): held rows
    explicit LabelRows(Table workTable);

    size_t size() const { return size_; }
    // Rows `first` up to `first + n` (fewer at the end), as far as there are any.
    std::vector<Row> slice(size_t first, size_t n) const;

private:
    std::vector<Row> held_;
    std::optional<Table> table_;
    size_t size_ = 0;
};

// ---- the sheet and its layouts ----------------------------------------------------------------

// The sheet in millimetres from the top left corner of the paper: A4 with 14 labels of
// 99.1 x 38.1 mm in two columns of seven.
struct LabelSheetGeometry {
    QSizeF pageMm{210.0, 297.0};
    QPointF firstLabelMm{4.65, 15.15};  // top left corner of position 1
    QSizeF labelMm{99.1, 38.1};
    QSizeF pitchMm{101.6, 38.1};  // from a label's corner to its neighbour's, across and down

    QRectF labelRectMm(int position) const;  // position 1-14
};

// A label layout: the rows of a label work table in label-number order, 14 to a sheet. A layout
// paints one label; where it goes is fixed here.
class LabelSheetLayout : public ReportLayout {
public:
    LabelSheetLayout(QString documentName, LabelRows rows, QString codeField = QStringLiteral("CODE"),
                     LabelSheetGeometry geometry = {});

    QString documentName() const override { return documentName_; }
    // A4 portrait without margins: labels are placed from the paper's corner.
    QPageLayout pageLayout() const override;

    const LabelSheetGeometry& geometry() const { return geometry_; }
    const LabelRows& rows() const { return rows_; }
    int sheetCount() const;  // one per 14 rows, at least one

    // Where each label that prints goes: row `rowIndex` (in label-number order) on sheet `sheet`
    // (from 0) at `position`, inside `rectMm` on the paper. Rows with a blank code are left out.
    // placement() walks every sheet: for tests and small runs.
    struct PlacedLabel {
        int sheet = 0;
        int position = 0;
        qint64 labelNumber = 0;
        size_t rowIndex = 0;
        QRectF rectMm;
    };
    std::vector<PlacedLabel> placement() const;
    // The labels of one sheet, as placement() has them, added to `out`; `rows` (when given)
    // receives the sheet's rows, from the sheet's first row on.
    void placeSheet(int sheet, std::vector<PlacedLabel>& out, std::vector<Row>* rows = nullptr) const;

    int paginate(QPaintDevice& device, const PageArea& area) override;
    void paintPage(QPainter& painter, int page, const PageArea& area) override;

protected:
    // Paints one label into `rect` (device units of `area`); the painter is saved and restored
    // around the call and clipped to the label.
    virtual void paintLabel(QPainter& painter, const Row& row, const QRectF& rect, const PageArea& area) = 0;

private:
    QString documentName_;
    LabelRows rows_;
    QString codeField_;
    LabelSheetGeometry geometry_;
    QPointF printableOffsetMm_;  // where the device's printable area begins on the paper
};

// ---- printing labels, as both callers do it --------------------------------------------------

// LABELLAYOUT's answer: USELABELS, or none when the user quit (OKFLG false).
using ChooseFreeLabels = std::function<std::optional<QString>()>;

struct LabelPrintJob {
    LabelWorkTable workTable;
    LabelSource rows;
    QString nothingText;  // shown when nothing was placed
    QString nothingTitle;
    // The caller's label layout over the placed rows.
    std::function<std::unique_ptr<LabelSheetLayout>(LabelRows rows)> layout;
};

enum class LabelPrintOutcome {
    Cancelled,  // Quit on LABELLAYOUT, or Cancel while placing: nothing built, nothing shown
    Nothing,    // no source row: the caller's message was shown, no layout ran
    Shown,      // the layout was shown
};

// 1. asks which positions are free (`choose`); 2-5. places the labels from `source` into the
// work table in `work`; 6. shows the job's message when nothing was placed; 7. otherwise shows
// the job's layout over the work table's rows. A placement over a second shows its progress
// with Cancel; Cancel ends the run there (Cancelled).
LabelPrintOutcome printLabels(Prompts& prompts, TableStore& work, const Table& source,
                              const LabelPrintJob& job, const ChooseFreeLabels& choose,
                              const ShowLayout& show);

}  // namespace tarven
