#pragma once
// IVLABELS, the barcode labels of the asset register: the ticked assets (FLAG) in code order are
// placed on the label sheet by the shared placement (reports/LabelSheet.h) into the work table
// TMPIV (the fields of TARIV followed by LABELNO; the placeholder of a free position carries
// FLAG), and each label shows the asset's code as a Code 39 barcode (start and stop characters
// included) with the code in plain type below it and the asset type's description.

#include "reports/LabelSheet.h"

#include <memory>

namespace tarven {

class Prompts;

// What the label printing of the asset browser hands the shared placement.
LabelWorkTable assetLabelWorkTable();
LabelSource tickedAssets(const Table& assets);  // live TARIV rows with FLAG, in code order (TARIV1)
QString noAssetsPickedText();                   // "You must Pick some labels to print them"
QString noAssetsPickedTitle();                  // "Select Some Assets"

class AssetLabelsLayout : public LabelSheetLayout {
public:
    // `store` gives the asset types' descriptions while the layout paints; it must outlive it.
    AssetLabelsLayout(const TableStore& store, LabelRows rows);

    // The parts of a label inside its rectangle `label` (any units), for the painter and tests:
    // the barcode's bars (quiet zone left on both sides), the code's line and the type's line.
    struct Parts {
        QRectF barcode;
        QRectF code;
        QRectF type;
    };
    static Parts parts(const QRectF& label);

protected:
    void paintLabel(QPainter& painter, const Row& row, const QRectF& rect, const PageArea& area) override;

private:
    const TableStore& store_;
};

// The browser's "Print Labels" after LABELLAYOUT: places the ticked assets of `store` into TMPIV
// of `work` for the free positions `choose` answers and shows IVLABELS through `show`, or the
// "You must Pick some labels to print them" message when no asset is ticked.
LabelPrintOutcome printAssetLabels(Prompts& prompts, const TableStore& store, TableStore& work,
                                   const ChooseFreeLabels& choose, const ShowLayout& show);

}  // namespace tarven
