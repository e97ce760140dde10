/*
 * Supplies what is particular to asset labels and leaves placing and paging to the shared label
 * sheet code. printAssetLabels fills a job with the work table, the row source, the texts and a
 * layout factory, and printLabels runs it. For each label, paintLabel divides the rectangle with
 * parts() and draws bars, code and type into it.
 */
#include "reports/AssetLabels.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "reports/Barcode.h"
#include "shell/FieldText.h"

#include <QFont>
#include <QPainter>

namespace tarven {

LabelWorkTable assetLabelWorkTable() {
    LabelWorkTable t;
    t.name = tables::kAssetLabels.name;
    t.flagFreePositions = true;
    return t;
}

LabelSource tickedAssets(const Table& assets) {
    // The filter is not run here but when the placement visits the source, so FLAG is read at that
    // moment.
    return labelSourceScan(assets, tables::kAssets.byCode,
                           [](const Row& r) { return r.logical(QStringLiteral("FLAG")); });
}

QString noAssetsPickedText() { return QStringLiteral("You must Pick some labels to print them"); }
QString noAssetsPickedTitle() { return QStringLiteral("Select Some Assets"); }

AssetLabelsLayout::AssetLabelsLayout(const TableStore& store, LabelRows rows)
    : LabelSheetLayout(QStringLiteral("IVLABELS"), std::move(rows)), store_(store) {}

AssetLabelsLayout::Parts AssetLabelsLayout::parts(const QRectF& label) {
    // Across: a tenth of the width on each side is the barcode's quiet zone (more than the ten
    // narrow bars Code 39 asks for at this size). Down: the bars take the upper half, the code
    // and the type a line each below them.
    const qreal w = label.width(), h = label.height();
    // A label of 60 by 30 gets a side of 6: bars 48 wide from 3 to 18 down, the code from 18.6 to
    // 24 and the type from 24 to 28.5.
    const qreal side = w * 0.10;
    Parts p;
    p.barcode = QRectF(label.left() + side, label.top() + h * 0.10, w - 2 * side, h * 0.50);
    p.code = QRectF(label.left() + side, label.top() + h * 0.62, w - 2 * side, h * 0.18);
    p.type = QRectF(label.left() + side, label.top() + h * 0.80, w - 2 * side, h * 0.15);
    return p;
}

void AssetLabelsLayout::paintLabel(QPainter& painter, const Row& row, const QRectF& rect,
                                   const PageArea& area) {
    // A blank is a valid Code 39 character, so padding left on the code would be encoded and make
    // the bars narrower.
    const QString code = withoutTrailingBlanks(row.text(QStringLiteral("CODE")));
    const Parts p = parts(rect);
    drawCode39(painter, p.barcode, code);  // a code Code 39 cannot carry prints as text only

    QFont codeFont(QStringLiteral("DejaVu Sans"));
    // QFont rejects a pixel size of zero, which a very small page scale could otherwise give.
    codeFont.setPixelSize(std::max(1, int(area.pt(12))));
    codeFont.setBold(true);
    painter.setFont(codeFont);
    painter.setPen(Qt::black);
    painter.drawText(p.code, Qt::AlignCenter, code);

    const QString type = row.text(QStringLiteral("ATYPE"));
    // Looked up for each label painted. If the description is blank, the type's code is printed in
    // its place.
    const QString description = withoutTrailingBlanks(getAssetTypeByCode(store_, type)).trimmed();
    QFont typeFont(QStringLiteral("DejaVu Sans"));
    typeFont.setPixelSize(std::max(1, int(area.pt(8))));
    painter.setFont(typeFont);
    painter.drawText(p.type, Qt::AlignCenter,
                     description.isEmpty() ? withoutTrailingBlanks(type) : description);
}

LabelPrintOutcome printAssetLabels(Prompts& prompts, const TableStore& store, TableStore& work,
                                   const ChooseFreeLabels& choose, const ShowLayout& show) {
    const Table assets = store.table(tables::kAssets.name);
    LabelPrintJob job;
    job.workTable = assetLabelWorkTable();
    job.rows = tickedAssets(assets);
    job.nothingText = noAssetsPickedText();
    job.nothingTitle = noAssetsPickedTitle();
    // Called by printLabels once the labels are placed, with rows that read from the work table.
    job.layout = [&store](LabelRows rows) {
        return std::make_unique<AssetLabelsLayout>(store, std::move(rows));
    };
    return printLabels(prompts, work, assets, job, choose, show);
}

}  // namespace tarven
