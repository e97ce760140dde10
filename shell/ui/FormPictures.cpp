// The pictures of the print and spell buttons, drawn where the desktop theme has none.
#include "shell/ui/FormBlocks.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <functional>

namespace tarven {

namespace {

// A small picture drawn in code where the desktop theme has none.
QIcon drawnPicture(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QIcon(pixmap);
}

}  // namespace

QIcon printerPicture() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("document-print"));
    if (!themed.isNull()) return themed;
    return drawnPicture([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 10));  // the paper going in
        p.setBrush(QColor(120, 120, 120));
        p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);  // the body
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 20, 16, 9));  // the paper coming out
        p.drawLine(QPointF(11, 24), QPointF(21, 24));
    });
}

QIcon previewPicture() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("document-print-preview"));
    if (!themed.isNull()) return themed;
    return drawnPicture([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 18, 24));  // the page
        for (int y = 7; y <= 15; y += 4) p.drawLine(QPointF(7, y), QPointF(19, y));
        p.setBrush(QColor(200, 225, 255));
        p.drawEllipse(QPointF(19, 19), 6, 6);  // the lens
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(QPointF(23.5, 23.5), QPointF(29, 29));  // its handle
    });
}

QIcon spellPicture() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("tools-check-spelling"));
    if (!themed.isNull()) return themed;
    return drawnPicture([](QPainter& p) {
        QFont f = p.font();
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 1, 32, 16), Qt::AlignCenter, QStringLiteral("abc"));
        p.setPen(QPen(QColor(0, 140, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(8, 23), QPointF(14, 29), QPointF(26, 17)}));  // the tick
    });
}

}  // namespace tarven
