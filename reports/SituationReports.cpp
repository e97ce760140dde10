/*
 * Builds the printed lists of situations and the label that carries a situation's barcode. The two
 * report functions scan a table, keep the rows whose LOCATION fits and hand them as entries to a
 * CodeListLayout, which holds them in memory. That layout measures every entry in paginate() and
 * stores the heights and page starts that paintPage() then draws from, so paginate() must run
 * first, and again when the device or page changes. Lists and labels share the card text, the
 * fonts and the barcode drawing. Measuring and painting have to use the same fonts, paddings and
 * gaps, or rows overlap or run off the page.
 */
#include "reports/SituationReports.h"

#include "database/TableNames.h"
#include "reports/Barcode.h"
#include "shell/DateProcs.h"
#include "shell/FieldText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tarven {

namespace {

constexpr qreal kModuleMm = 0.33;    // the narrow bar of a card barcode
constexpr qreal kQuietZoneMm = 4.0;  // white space the reader needs left of the bars
constexpr qreal kListBarsMm = 10.0;  // bar height in the lists
constexpr qreal kCellPadMm = 1.5;

QFont listFont(qreal points, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Draws a card barcode `heightMm` tall from `left` at `top`, its modules kModuleMm wide or
// narrower to fit `maxWidth`. Returns the width drawn (0: the data cannot be a barcode).
qreal drawCard(QPainter& painter, const PageArea& area, const QString& data, qreal left, qreal top,
               qreal maxWidth, qreal heightMm) {
    // Only the module count is needed here, to work out the width. For example, 200 modules take
    // 66 mm, while 250 would take 82.5 mm and are squeezed into `maxWidth` when that is less.
    const std::optional<BarcodeBars> bars = code39Bars(data);
    if (!bars || maxWidth <= 0) return 0;
    const qreal width = std::min(area.mm(bars->modules * kModuleMm), maxWidth);
    drawCode39(painter, QRectF(left, top, width, area.mm(heightMm)), data);
    return width;
}

}  // namespace

// ---- the printed code list ----------------------------------------------------------------

CodeListLayout::CodeListLayout(QString documentName, QStringList title, std::vector<CodeListColumn> columns,
                               std::vector<CodeListEntry> entries, QDate printed)
    : documentName_(std::move(documentName)), title_(std::move(title)), columns_(std::move(columns)),
      entries_(std::move(entries)), printed_(printed) {}

// Must add up to the same steps paintPage() takes down to the first entry. With one title line
// that is 7.9 + 4 + 5.1 + 2, about 19 mm. An empty title still counts as one line, because the
// print date stands there.
qreal CodeListLayout::headerHeight(const PageArea& area) const {
    // Title lines, a gap, the headings and the rule under them.
    return area.pt(16) * 1.4 * std::max<qsizetype>(1, title_.size()) + area.mm(4) + area.pt(9) * 1.6 +
           area.mm(2);
}

// The tallest wrapped cell decides, but never less than one text line, or 10 mm when there is a
// barcode. Padding is added above and below, so a row with a barcode and short texts is 13 mm
// high.
qreal CodeListLayout::entryHeight(QPaintDevice& device, const PageArea& area, const CodeListEntry& e) const {
    // The metrics are taken for the device, so that text wraps here at the same places as when it
    // is painted.
    const QFontMetricsF fm(listFont(10), &device);
    qreal h = fm.lineSpacing();
    for (size_t c = 0; c < columns_.size() && c < size_t(e.cells.size()); ++c) {
        // The width is the column less its padding on both sides, as in paintPage(). The huge
        // height keeps the measured text from being cut off.
        const QRectF r = fm.boundingRect(QRectF(0, 0, area.mm(columns_[c].widthMm - 2 * kCellPadMm), 1e6),
                                         Qt::TextWordWrap, e.cells[qsizetype(c)]);
        h = std::max(h, r.height());
    }
    if (!e.barcode.isEmpty()) h = std::max(h, area.mm(kListBarsMm));
    return h + area.mm(2 * kCellPadMm);
}

int CodeListLayout::paginate(QPaintDevice& device, const PageArea& area) {
    heights_.clear();
    // Page 0 starts at entry 0 even when there are no entries, so an empty list still prints one
    // page with its headings.
    pageStart_.assign(1, 0);
    const qreal room = area.rect.height() - headerHeight(area) - area.mm(8);  // the footer's line
    qreal used = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const qreal h = entryHeight(device, area, entries_[i]);
        heights_.push_back(h);
        // An entry never splits across pages. With room for 100 and heights of 40, 40 and 40, the
        // third opens a new page and pageStart_ becomes {0, 2}. The test on `used` lets an entry
        // taller than the room stand on its page without an empty page before it.
        if (used > 0 && used + h > room) {
            pageStart_.push_back(i);
            used = 0;
        }
        used += h;
    }
    return int(pageStart_.size());
}

void CodeListLayout::paintPage(QPainter& painter, int page, const PageArea& area) {
    const QRectF& r = area.rect;
    const int pages = int(pageStart_.size());
    qreal y = r.top();

    painter.setPen(Qt::black);
    painter.setFont(listFont(16, true));
    const qreal titleLine = area.pt(16) * 1.4;
    for (const QString& line : title_) {
        // Title lines keep to the left 70 % of the width, which leaves the right end of the first
        // line to the print date.
        painter.drawText(QRectF(r.left(), y, r.width() * 0.7, titleLine), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += titleLine;
    }
    // Keeps the room that headerHeight() counts for an empty title.
    if (title_.isEmpty()) y += titleLine;
    painter.setFont(listFont(9));
    painter.drawText(QRectF(r.left(), r.top(), r.width(), titleLine), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Printed ") + dtoc(printed_));
    y += area.mm(4);

    painter.setFont(listFont(9, true));
    const qreal headLine = area.pt(9) * 1.6;
    qreal x = r.left();
    for (const CodeListColumn& c : columns_) {
        painter.drawText(QRectF(x + area.mm(kCellPadMm), y, area.mm(c.widthMm), headLine),
                         Qt::AlignLeft | Qt::AlignVCenter, c.heading);
        x += area.mm(c.widthMm);
    }
    y += headLine;
    painter.setPen(QPen(Qt::black, area.mm(0.3)));
    painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    painter.setPen(Qt::black);
    y += area.mm(2);

    // A page number outside the last pagination gets the headings and the footer but no entries.
    if (page >= 0 && page < pages) {
        // A page ends where the next one starts, and the last page ends with the entries.
        const size_t end = page + 1 < pages ? pageStart_[size_t(page) + 1] : entries_.size();
        painter.setFont(listFont(10));
        for (size_t i = pageStart_[size_t(page)]; i < end && i < heights_.size(); ++i) {
            const CodeListEntry& e = entries_[i];
            x = r.left();
            for (size_t c = 0; c < columns_.size(); ++c) {
                const qreal w = area.mm(columns_[c].widthMm);
                // A text cell takes precedence over the barcode, so the card appears only when the
                // entry has fewer cells than there are columns. A quiet zone is kept free on both
                // sides: a 75 mm column leaves 67 mm for the bars.
                if (c < size_t(e.cells.size()))
                    painter.drawText(QRectF(x + area.mm(kCellPadMm), y + area.mm(kCellPadMm),
                                            w - area.mm(2 * kCellPadMm), heights_[i]),
                                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, e.cells[qsizetype(c)]);
                else if (c + 1 == columns_.size() && !e.barcode.isEmpty())  // the card, in the last column
                    drawCard(painter, area, e.barcode, x + area.mm(kQuietZoneMm), y + area.mm(kCellPadMm),
                             std::min(w, r.right() - x) - area.mm(2 * kQuietZoneMm), kListBarsMm);
                x += w;
            }
            y += heights_[i];
        }
    }

    painter.setFont(listFont(9));
    // The 6 mm footer lies within the 8 mm that paginate() keeps free at the bottom.
    painter.drawText(QRectF(r.left(), r.bottom() - area.mm(6), r.width(), area.mm(6)),
                     Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
}

// The code is trimmed so that field padding never gets into the bars: "12  " gives "S12". Lists
// and labels both use this, so one situation has the same card on each.
QString situationCard(const QString& code) { return QStringLiteral("S") + code.trimmed(); }

// ---- the layouts ---------------------------------------------------------------------------

namespace {

// The widths add up to 190 mm, which is what A4 portrait leaves between 10 mm margins.
std::vector<CodeListColumn> situationColumns() {
    return {{QStringLiteral("Code"), 30},
            {QStringLiteral("Description"), 85},
            {CodeListLayout::barcodeHeading(), 75}};
}

// Two cells for three columns, which leaves the last column free for the card.
CodeListEntry situationEntry(const Row& r) {
    return {{withoutTrailingBlanks(r.text(QStringLiteral("CODE"))),
             withoutTrailingBlanks(r.text(QStringLiteral("DESCRIP")))},
            situationCard(r.text(QStringLiteral("CODE")))};
}

}  // namespace

std::unique_ptr<CodeListLayout> situationsReport(const Table& tmpsite, QDate printed) {
    std::vector<CodeListEntry> entries;
    ScanOptions o;
    o.tag = tables::kSituationsWork.tag;
    tmpsite.scan(o, [&](const Row& r) {
        // Only rows with a blank LOCATION are listed. Returning true for a skipped row keeps the
        // scan going.
        if (r.text(QStringLiteral("LOCATION")).trimmed().isEmpty()) entries.push_back(situationEntry(r));
        return true;
    });
    return std::make_unique<CodeListLayout>(QStringLiteral("SITUATIONS"),
                                            QStringList{QStringLiteral("Situations / Property Locations")},
                                            situationColumns(), std::move(entries), printed);
}

std::unique_ptr<CodeListLayout> specificSituationsReport(const Table& tarsite, const QString& siteCode,
                                                         const QString& reportTitle, QDate printed) {
    std::vector<CodeListEntry> entries;
    // Both sides of the comparison are trimmed, so padding in the field or the argument makes no
    // difference. An empty `site` would match every row with a blank LOCATION.
    const QString site = siteCode.trimmed();
    if (!site.isEmpty()) {  // a blank site has no situations of its own
        ScanOptions o;
        o.tag = tables::kSituations.byCode;
        tarsite.scan(o, [&](const Row& r) {
            if (r.text(QStringLiteral("LOCATION")).trimmed() == site) entries.push_back(situationEntry(r));
            return true;
        });
    }
    // Each CR LF in the title starts another title line, and each further line takes about 8 mm
    // from the room for entries on every page.
    return std::make_unique<CodeListLayout>(QStringLiteral("SPECIFICSITUATIONS"),
                                            reportTitle.split(QStringLiteral("\r\n")), situationColumns(),
                                            std::move(entries), printed);
}

SituationLabels::SituationLabels(LabelRows rows, QString reportTitle)
    : LabelSheetLayout(QStringLiteral("SITUATIONLABELS"), std::move(rows)),
      reportTitle_(std::move(reportTitle)) {}

// Stacks the title lines, description, bars and card text from the top, each step moving `y` down.
// On a 38.1 mm label the padding leaves 32.1 mm. With one title line the card text starts about 22
// mm down, and each further title line pushes it 3.2 mm lower.
void SituationLabels::paintLabel(QPainter& painter, const Row& row, const QRectF& rect,
                                 const PageArea& area) {
    const qreal pad = area.mm(3);
    const QRectF inner = rect.adjusted(pad, pad, -pad, -pad);
    qreal y = inner.top();
    painter.setPen(Qt::black);

    painter.setFont(listFont(7));
    const qreal small = area.pt(7) * 1.3;
    for (const QString& line : reportTitle_.split(QStringLiteral("\r\n"))) {
        painter.drawText(QRectF(inner.left(), y, inner.width(), small), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += small;
    }
    y += area.mm(1);

    painter.setFont(listFont(11, true));
    const qreal big = area.pt(11) * 1.4;
    painter.drawText(QRectF(inner.left(), y, inner.width(), big), Qt::AlignLeft | Qt::AlignVCenter,
                     withoutTrailingBlanks(row.text(QStringLiteral("DESCRIP"))));
    y += big + area.mm(1);

    const qreal barsMm = 11;
    const QString card = situationCard(row.text(QStringLiteral("CODE")));
    // Starts 1 mm inside the padding, so that with the 3 mm pad the bars keep the 4 mm quiet zone
    // from the label's edge.
    drawCard(painter, area, card, inner.left() + area.mm(kQuietZoneMm - 3), y,
             inner.width() - area.mm(kQuietZoneMm), barsMm);
    y += area.mm(barsMm) + area.mm(0.5);

    painter.setFont(listFont(8));
    // The height never falls below one text line, so a long title cannot leave this box with no
    // height or a negative one.
    painter.drawText(
        QRectF(inner.left(), y, inner.width(), std::max<qreal>(inner.bottom() - y, area.pt(8) * 1.3)),
        Qt::AlignLeft | Qt::AlignTop, QStringLiteral("*") + card + QStringLiteral("*"));
}

// The field names keep their defaults, so placement looks at the same CODE field that the layout
// tests for blanks and paintLabel() prints.
LabelWorkTable situationLabelTable() {
    LabelWorkTable t;
    t.name = tables::kSituationLabels.name;
    t.flagFreePositions = false;
    return t;
}

}  // namespace tarven
