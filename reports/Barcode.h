#pragma once
// Code 39 barcodes for the label sheets, encoded with zint and drawn onto a QPainter.

#include <QColor>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

namespace tarven {

// The bars of one symbol, start and stop characters included, no check character and no quiet
// zone: each bar's left edge and width in modules, and the symbol's width in modules.
struct BarcodeBars {
    struct Bar {
        qreal x = 0;
        qreal width = 0;
    };
    qreal modules = 0;
    std::vector<Bar> bars;
};

// The Code 39 bars for `data`; nothing when the data is empty or holds a character Code 39
// cannot carry (it carries 0-9, A-Z, space and - . $ / + %; small letters are read as capitals).
// `error`, when given, receives the encoder's reason.
std::optional<BarcodeBars> code39Bars(const QString& data, QString* error = nullptr);

// Draws `data` as a Code 39 barcode whose bars fill `rect` from edge to edge. The caller leaves
// the quiet zone around it. False, drawing nothing, when the data cannot be encoded.
bool drawCode39(QPainter& painter, const QRectF& rect, const QString& data, const QColor& colour = Qt::black);

}  // namespace tarven
