/*
 * Places labels on the free positions of a sheet, keeps them in a work table and paints them page
 * by page. printLabels runs the whole path: it asks for the free positions, lets placeLabels fill
 * the table in one transaction, then wraps the table in LabelRows for the layout. The layout finds
 * a label's place from its row index alone, so the table has to hold one row for each position of
 * the first sheet, used or not, and label numbers without gaps.
 */
#include "reports/LabelSheet.h"

#include "platform/Prompts.h"
#include "shell/FieldText.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>

namespace tarven {

namespace {

const QString kLabelNo = QStringLiteral("LABELNO");

}  // namespace

// ---- positions and label numbers --------------------------------------------------------------

QString labelNoField() { return kLabelNo; }
QString allLabelsFree() { return QString(kLabelPositions, QLatin1Char('T')); }
QString noLabelsFree() { return QString(kLabelPositions, QLatin1Char(' ')); }

// Position 1 is the first character of the string. Positions beyond the end of a short string
// count as not free.
bool labelFree(const QString& useLabels, int position) {
    return position >= 1 && position <= kLabelPositions && position <= useLabels.size() &&
           useLabels.at(position - 1) == QLatin1Char('T');
}

// Padding on the left makes text order match number order: at a width of 4, "   9" sorts before "
// 10", while unpadded "10" would come before "9". The table's tag and LabelRows::slice depend on
// this.
QString labelNo(qint64 number) {
    return QString::number(number).rightJustified(kLabelNoWidth, QLatin1Char(' '));
}

// Text that is not a number gives 0, which no label has, as numbering starts at 1.
qint64 labelNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Positions run down a column before moving to the next. With 8 to a column, position 10 is in
// column 1, row 1, both counted from 0.
int labelColumn(int position) { return (position - 1) / kLabelsPerColumn; }
int labelRow(int position) { return (position - 1) % kLabelsPerColumn; }

// ---- placement --------------------------------------------------------------------------------

LabelSource labelSourceScan(const Table& table, const QString& tag, std::function<bool(const Row&)> include) {
    // Table, tag and filter are captured by value, so the source can be run after the arguments
    // are gone. An empty filter lets every row through.
    return [table, tag, include = std::move(include)](const std::function<void(const Row&)>& visit) {
        ScanOptions o;
        o.tag = tag;
        table.scan(o, [&](const Row& r) {
            if (!include || include(r)) visit(r);
            return true;
        });
    };
}

LabelPlacement placeLabels(TableStore& work, const Table& source, const LabelSource& rows,
                           const QString& useLabels, const LabelWorkTable& desc,
                           const std::function<bool(qint64 placed)>& progress) {
    LabelPlacement result;
    // All writes to the work table below belong to this transaction; leaving without commit undoes
    // them.
    Transaction t(work);
    const TagDef placing{desc.name, {kLabelNo, desc.codeField}};
    Table table = work.copyStructure(source, desc.name,
                                     {FieldDef{kLabelNo, FieldType::Character, kLabelNoWidth}}, {placing});
    const TableLayout layout = table.layout();

    // The placeholders: one row per position, blank but for its number (and, for the assets,
    // FLAG on a free position).
    std::array<qint64, kLabelPositions> placeholder{};
    for (int n = 1; n <= kLabelPositions; ++n) {
        QVariantMap v{{kLabelNo, labelNo(n)}};
        if (desc.flagFreePositions && labelFree(useLabels, n)) v.insert(desc.flagField, true);
        // The record number is kept so that a label can later be written into this row; entry n -
        // 1 belongs to position n.
        placeholder[size_t(n - 1)] = table.appendByName(v);
    }

    // A position is taken once a label is placed in it, whatever that label's code holds, so a
    // label is never written over another.
    std::array<bool, kLabelPositions> taken{};
    // Not a plain count: it jumps when the first sheet is full. With 30 positions, 2 of them free,
    // and 5 labels, the third label finds no place and moves it to 31, and the last gets 33, while
    // result.labels ends at 5.
    qint64 labelCount = 0;
    rows([&](const Row& r) {
        // The visitor cannot stop the source, so after a cancel the remaining rows are simply
        // passed over.
        if (result.cancelled) return;
        // Asked before the first label and then after every 256, which keeps the cost of the
        // callback low.
        if (progress && result.labels % 256 == 0 && !progress(result.labels)) {
            result.cancelled = true;
            return;
        }
        ++labelCount;
        ++result.labels;
        QVariantMap v;
        // Values are matched by field name, as a row may come with a layout of its own. Fields
        // unknown to the work table are dropped, and so is the label number, so the position keeps
        // the number of its placeholder.
        const TableLayout& from = r.layout ? *r.layout : layout;
        for (size_t i = 0; i < from.fields.size() && i < r.values.size(); ++i)
            if (layout.field(from.fields[i].name) &&
                from.fields[i].name.compare(kLabelNo, Qt::CaseInsensitive) != 0)
                v.insert(from.fields[i].name, r.values[i]);
        // From the second sheet on no position is reserved, so labels are appended in order.
        if (labelCount > kLabelPositions) {
            v.insert(kLabelNo, labelNo(labelCount));
            table.appendByName(v);
            return;
        }
        for (int n = 1; n <= kLabelPositions; ++n) {
            if (!labelFree(useLabels, n) || taken[size_t(n - 1)]) continue;
            taken[size_t(n - 1)] = true;
            table.replaceFields(placeholder[size_t(n - 1)], v);
            return;
        }
        // No free position left: the labels go on from the second sheet.
        labelCount = kLabelPositions + 1;
        v.insert(kLabelNo, labelNo(labelCount));
        table.appendByName(v);
    });

    if (result.cancelled) return {0, 0, true};  // the transaction goes back
    // Has the name of the tag used while placing but orders by number alone; labelRows and slice
    // read through it.
    table.createTag(TagDef{desc.name, {kLabelNo}});
    t.commit();
    result.labelCount = labelCount;
    return result;
}

std::vector<Row> labelRows(const Table& workTable) {
    std::vector<Row> rows;
    ScanOptions o;
    o.tag = workTable.name();
    workTable.scan(o, [&](const Row& r) {
        rows.push_back(r);
        return true;
    });
    return rows;
}

LabelRows::LabelRows(std::vector<Row> rows) : held_(std::move(rows)), size_(held_.size()) {}

// The size is taken once here, while the rows are read later, sheet by sheet.
LabelRows::LabelRows(Table workTable) : table_(std::move(workTable)), size_(size_t(table_->count())) {}

std::vector<Row> LabelRows::slice(size_t first, size_t n) const {
    if (first >= size_) return {};
    n = std::min(n, size_ - first);
    if (!table_) return {held_.begin() + qsizetype(first), held_.begin() + qsizetype(first + n)};
    ScanOptions o;
    o.tag = table_->name();
    // Row index and label number differ by one throughout, so index 30 starts at number 31. A gap
    // in the numbers would shift every later label.
    o.from = labelNo(qint64(first) + 1);
    return table_->page(o, std::nullopt, int(n));
}

// ---- the sheet and its layouts ----------------------------------------------------------------

QRectF LabelSheetGeometry::labelRectMm(int position) const {
    // The pitch is the distance from one label's corner to the next, so it includes the gap
    // between labels.
    const QPointF corner(firstLabelMm.x() + labelColumn(position) * pitchMm.width(),
                         firstLabelMm.y() + labelRow(position) * pitchMm.height());
    return QRectF(corner, labelMm);
}

LabelSheetLayout::LabelSheetLayout(QString documentName, LabelRows rows, QString codeField,
                                   LabelSheetGeometry geometry)
    : documentName_(std::move(documentName)), rows_(std::move(rows)), codeField_(std::move(codeField)),
      geometry_(geometry) {}

QPageLayout LabelSheetLayout::pageLayout() const {
    return QPageLayout(QPageSize(geometry_.pageMm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

int LabelSheetLayout::sheetCount() const {
    // Rounds up: with 30 positions, 31 rows give (31 + 29) / 30 = 2 sheets. No rows still give one
    // sheet.
    return std::max(1, int((rows_.size() + kLabelPositions - 1) / kLabelPositions));
}

void LabelSheetLayout::placeSheet(int sheet, std::vector<PlacedLabel>& out, std::vector<Row>* rows) const {
    const size_t first = size_t(sheet) * kLabelPositions;
    std::vector<Row> sheetRows = rows_.slice(first, kLabelPositions);
    for (size_t i = first; i < first + sheetRows.size(); ++i) {
        const Row& r = sheetRows[i - first];
        // Skips unfilled placeholders and any label with a blank code. The index still counts
        // them, so the other labels keep their positions.
        if (trimBlanks(r.text(codeField_)).isEmpty()) continue;
        PlacedLabel p;
        p.sheet = sheet;
        p.position = int(i % kLabelPositions) + 1;
        p.labelNumber = labelNumber(r.text(kLabelNo));
        p.rowIndex = i;
        p.rectMm = geometry_.labelRectMm(p.position);
        out.push_back(p);
    }
    if (rows) *rows = std::move(sheetRows);
}

std::vector<LabelSheetLayout::PlacedLabel> LabelSheetLayout::placement() const {
    std::vector<PlacedLabel> out;
    for (int sheet = 0; size_t(sheet) * kLabelPositions < rows_.size(); ++sheet) placeSheet(sheet, out);
    return out;
}

int LabelSheetLayout::paginate(QPaintDevice& device, const PageArea&) {
    // A printer may not print to the paper's edge: its printable area starts that far in, and
    // the labels are placed from the paper's corner all the same.
    printableOffsetMm_ = {};
    // On a device without pages the offset stays zero.
    if (auto* paged = dynamic_cast<QPagedPaintDevice*>(&device))
        printableOffsetMm_ = paged->pageLayout().paintRect(QPageLayout::Millimeter).topLeft();
    return sheetCount();
}

void LabelSheetLayout::paintPage(QPainter& painter, int page, const PageArea& area) {
    std::vector<PlacedLabel> placed;
    std::vector<Row> rows;
    // Labels and rows come from one read of the table, and the page is counted from 0.
    if (page >= 0) placeSheet(page, placed, &rows);
    const size_t first = size_t(std::max(page, 0)) * kLabelPositions;
    for (const PlacedLabel& p : placed) {
        // With a printable area starting 4 mm in, a label 10 mm from the paper's edge is drawn 6
        // mm from the area's edge.
        const QRectF mm = p.rectMm.translated(-printableOffsetMm_);
        const QRectF rect(area.rect.left() + area.mm(mm.left()), area.rect.top() + area.mm(mm.top()),
                          area.mm(mm.width()), area.mm(mm.height()));
        painter.save();
        // Keeps long text from running into the neighbouring label; restore lifts the clip and
        // resets fonts and pens for the next one.
        painter.setClipRect(rect);
        paintLabel(painter, rows[p.rowIndex - first], rect, area);
        painter.restore();
    }
}

// ---- printing labels ----------------------------------------------------------------------------

LabelPrintOutcome printLabels(Prompts& prompts, TableStore& work, const Table& source,
                              const LabelPrintJob& job, const ChooseFreeLabels& choose,
                              const ShowLayout& show) {
    // Without a chooser the whole sheet is free. A chooser that answers nothing cancels before the
    // work table is touched.
    const std::optional<QString> useLabels = choose ? choose() : std::optional<QString>(allLabelsFree());
    if (!useLabels) return LabelPrintOutcome::Cancelled;
    LabelPlacement placed;
    {
        // The block ends the progress display before a message or the layout appears.
        ProgressSteps steps(prompts, ProgressSteps::Cancel::Offered);
        const QString text = QStringLiteral("Placing the labels");
        placed = placeLabels(work, source, job.rows, *useLabels, job.workTable,
                             [&](qint64 done) { return steps.step(text, done); });
        if (placed.cancelled) return LabelPrintOutcome::Cancelled;
    }
    // Zero only when the source gave no row; the work table then holds just the placeholders.
    if (placed.labelCount == 0) {
        prompts.message(job.nothingText, job.nothingTitle);
        return LabelPrintOutcome::Nothing;
    }
    std::unique_ptr<LabelSheetLayout> layout = job.layout(LabelRows(work.table(job.workTable.name)));
    // The layout is destroyed when this function returns, so `show` must not keep a reference to
    // it.
    if (layout && show) show(*layout);
    return LabelPrintOutcome::Shown;
}

}  // namespace tarven
