/*
 * Encodes text as Code 39 with zint and paints the bars. code39Bars converts zint's drawing units
 * to modules, so drawCode39 can scale the same result to a rectangle of any size.
 */
#include "reports/Barcode.h"

#include <QPainter>
#include <memory>
#include <zint.h>

namespace tarven {

namespace {

// Lets unique_ptr free the symbol on each early return; the error text is copied into a QString
// before that happens.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

}  // namespace

std::optional<BarcodeBars> code39Bars(const QString& data, QString* error) {
    auto fail = [error](const QString& why) -> std::optional<BarcodeBars> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (data.isEmpty()) return fail(QStringLiteral("no data to encode"));
    // Tested before toLatin1, which cannot represent every character and would pass altered data
    // to the encoder.
    for (const QChar c : data)
        if (c.unicode() > 0x7F) return fail(QStringLiteral("invalid character in data"));

    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) return fail(QStringLiteral("out of memory"));
    symbol->symbology = BARCODE_CODE39;
    symbol->option_2 = 0;  // no check character
    symbol->show_hrt = 0;
    symbol->whitespace_width = 0;
    symbol->border_width = 0;

    const QByteArray bytes = data.toLatin1();
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                   int(bytes.size()));
    // Codes below ZINT_ERROR are warnings, and the symbol is still used.
    if (rc >= ZINT_ERROR) return fail(QString::fromLatin1(symbol->errtxt));
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector ||
        symbol->vector->width <= 0)
        return fail(QString::fromLatin1(symbol->errtxt));

    // The symbol is symbol->width modules wide; the vector draws it in units of its own, and
    // without whitespace or border its width is exactly those modules.
    if (symbol->width <= 0) return fail(QStringLiteral("empty symbol"));
    // A vector 320 wide for 160 modules gives a unit of 2, so a bar at 20 with width 6 becomes 10
    // and 3 modules.
    const qreal unit = qreal(symbol->vector->width) / symbol->width;
    BarcodeBars result;
    result.modules = symbol->width;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7) result.bars.push_back({r->x / unit, r->width / unit});
    if (result.bars.empty()) return fail(QStringLiteral("no bars"));
    return result;
}

bool drawCode39(QPainter& painter, const QRectF& rect, const QString& data, const QColor& colour) {
    const std::optional<BarcodeBars> bars = code39Bars(data);
    if (!bars || rect.width() <= 0 || rect.height() <= 0) return false;
    // Width of one module on the painter: 160 modules across 80 units make it 0.5.
    const qreal unit = rect.width() / bars->modules;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Smoothing would turn bar edges grey and blur the widths a scanner measures.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const BarcodeBars::Bar& b : bars->bars)
        painter.drawRect(QRectF(rect.left() + b.x * unit, rect.top(), b.width * unit, rect.height()));
    painter.restore();
    return true;
}

}  // namespace tarven
