/*
 * Builds the survey report and the list of assets still to be found, paints them page by page and
 * writes them as plain text. Each report function gathers the head from the registers into a
 * Content, whose entries are made from the work table's rows whenever they are read. Paginate must
 * run before paintPage, with the same page area: it reads the entries once and keeps only their
 * heights and the page starts, which painting relies on. The plain text needs no pagination and
 * reads the entries twice, for the column widths and for the lines.
 */
#include "reports/SurveyLayouts.h"

#include "database/Lookups.h"
#include "database/TableNames.h"
#include "shell/DateProcs.h"
#include "shell/FieldText.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <algorithm>

namespace tarven {

namespace {

// Millimetres, turned into device units by area.mm. Measuring and painting share these values, so
// a change here moves both together.
constexpr qreal kPadMm = 1.2;
constexpr qreal kLogoWidthMm = 40;
constexpr qreal kLogoHeightMm = 22;
constexpr qreal kLabelWidthMm = 32;
constexpr qreal kFooterMm = 8;
constexpr qreal kNoteIndentMm = 8;

const QString kCrlf = QStringLiteral("\r\n");

QFont reportFont(qreal points, bool bold = false, bool italic = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QFont titleFont() { return reportFont(15, true); }
QFont letterheadFont() { return reportFont(12, true); }
QFont smallFont() { return reportFont(8.5); }
QFont labelFont() { return reportFont(9, true); }
QFont cellFont() { return reportFont(9); }
QFont noteFont() { return reportFont(8.5, false, true); }

// A memo's lines, whatever ends them.
QStringList memoLines(const QString& memo) {
    // CR LF must go first: replacing lone CRs first would turn each CR LF into two line ends.
    // "a\r\nb\r\n" becomes "a\nb\n", loses its last line end and gives the two lines "a" and "b".
    // Empty lines inside the memo stay.
    QString s = memo;
    s.replace(kCrlf, QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (s.endsWith(QLatin1Char('\n'))) s.chop(1);
    // Splitting an empty string would give one empty line; the empty list lets callers loop over
    // nothing.
    return s.isEmpty() ? QStringList{} : s.split(QLatin1Char('\n'));
}

// One line for a grid cell or a padded plain-text column.
QString oneLine(const QString& s) { return memoLines(s).join(QLatin1Char(' ')); }

// Must agree with paintText: the same word wrap in a box too tall to matter, and never less than
// one line, so an empty text still takes a line's height.
qreal textHeight(const QFontMetricsF& fm, qreal width, const QString& text) {
    if (text.isEmpty()) return fm.lineSpacing();
    return std::max(fm.lineSpacing(),
                    fm.boundingRect(QRectF(0, 0, width, 1e7), Qt::TextWordWrap, text).height());
}

// The metrics are taken for the device, so that heights come out in its resolution and not the
// screen's.
qreal textHeight(QPaintDevice& device, const QFont& font, qreal width, const QString& text) {
    return textHeight(QFontMetricsF(font, &device), width, text);
}

// Paints `text` wrapped into the box from `top`; returns the height used.
qreal paintText(QPainter& p, const QFont& font, const QRectF& box, const QString& text) {
    // Only the box's left, top and width count; callers pass a height of 0. The text is not cut at
    // the bottom, and the result has the same one-line minimum as textHeight.
    p.setFont(font);
    QRectF used;
    p.drawText(QRectF(box.left(), box.top(), box.width(), 1e7),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text, &used);
    return std::max(used.height(), QFontMetricsF(font, p.device()).lineSpacing());
}

// Leaves LF as the only line end and drops empty lines at the end, so writePlainText can split a
// detail's value at LF alone.
QString detailText(const QString& value) { return memoLines(value).join(QLatin1Char('\n')); }

// ---- what both layouts take from the registers ---------------------------------------------------

// The organisation's letterhead: the title and address of TARPJ's record, and its logo.
void letterhead(const TableStore& data, SurveyListLayout::Content& c) {
    // Without the table or a record the letterhead stays empty and the logo null, and the layout
    // then leaves out the whole block with its rule.
    if (!data.hasTable(tables::kOrganisation.name)) return;
    const std::optional<Row> pj =
        data.table(tables::kOrganisation.name).first(tables::kOrganisation.byNumber);
    if (!pj) return;
    const QString title = trimBlanks(pj->text(QStringLiteral("PROJTITLE")));
    if (!title.isEmpty()) c.letterhead << title;
    for (const QString& line : memoLines(pj->text(QStringLiteral("ADDRESS"))))
        if (!trimBlanks(line).isEmpty()) c.letterhead << trimBlanks(line);
    // Bytes that cannot be decoded give a null image, which the layout treats like no logo.
    const QByteArray logo = pj->bytes(QStringLiteral("LOGO"));
    if (!logo.isEmpty()) c.logo = QImage::fromData(logo);
}

// Gives nothing for a blank code, without a seek, and nothing for an unknown one. Both reports are
// still made in that case, with fewer details.
std::optional<Row> surveyRecord(const TableStore& data, const QString& code) {
    const Table surveys = data.table(tables::kSurveys.name);
    if (trimBlanks(code).isEmpty()) return std::nullopt;
    return surveys.seek(tables::kSurveys.byCode, surveys.makeKey(tables::kSurveys.byCode, {code}));
}

QString startedText(const Row& survey) {
    return dtoc(survey.date(QStringLiteral("STARTDT"))) + QLatin1Char(' ') +
           trimBlanks(survey.text(QStringLiteral("STARTTM")));
}

// The details every survey layout heads with; `full` adds contract, order, technician, status and comments.
void surveyDetails(const TableStore& data, const QString& code, const std::optional<Row>& s, bool full,
                   SurveyListLayout::Content& c) {
    // The details print in the order they are added. With no survey record the code is the only
    // one.
    c.details.push_back({QStringLiteral("Survey"), trimBlanks(code)});
    if (!s) return;
    const QString contract = s->text(QStringLiteral("CONTRACT"));
    const QString site = s->text(QStringLiteral("LOCATION"));
    c.details.push_back({QStringLiteral("Customer"), trimBlanks(getCustNameByContract(data, contract))});
    if (full)
        c.details.push_back({QStringLiteral("Contract"), trimBlanks(getContractByCode(data, contract))});
    c.details.push_back({QStringLiteral("Site/Property"), trimBlanks(getSiteNameByLocation(data, site))});
    if (full) {
        // Address and comments are left out when empty; the other details keep their label even
        // with a blank value.
        const QString address = detailText(getSiteAddrByLocation(data, site));
        if (!address.isEmpty()) c.details.push_back({QStringLiteral("Site Address"), address});
        c.details.push_back({QStringLiteral("P.O. Number"), trimBlanks(s->text(QStringLiteral("PONUMBER")))});
        const QString tech = s->text(QStringLiteral("TECHNICIAN"));
        QString technician = trimBlanks(getTechNameByCode(data, tech));
        const QString job = trimBlanks(getTechJobTitleByCode(data, tech));
        if (!job.isEmpty()) technician += QStringLiteral(", ") + job;
        c.details.push_back({QStringLiteral("Technician"), technician});
    }
    c.details.push_back({QStringLiteral("Started"), startedText(*s)});
    if (full) {
        // Only exactly "D" is closed; any other status, a blank one too, prints as open.
        // surveyReport makes the same test for its draft mark, so the two must change together.
        const bool closed = s->text(QStringLiteral("STATUS")) == QLatin1String("D");
        c.details.push_back(
            {QStringLiteral("Status"), closed ? QStringLiteral("Closed") : QStringLiteral("Open")});
        const QString comments = detailText(s->text(QStringLiteral("COMMENTS")));
        if (!comments.isEmpty()) c.details.push_back({QStringLiteral("Comments"), comments});
    }
}

// The answers of look-ups that many rows make again with the same code (the register's few event
// kinds, situations and asset types; the assets of a survey), kept while a layout lives. A report
// reads its rows once to lay the pages out and again to paint them: the second read asks the
// registers nothing new. Held to a bound, so that memory does not grow with the rows.
class Remembered {
public:
    // Runs `lookUp` only for a code not yet held, and keeps empty answers too, so an unknown code
    // is not asked for again. The code alone is the key: whatever else the look-up uses, such as
    // the site, must stay the same for the object's life.
    template <class LookUp>
    QString get(const QString& code, LookUp&& lookUp) {
        if (const auto it = answers_.constFind(code); it != answers_.cend()) return *it;
        // At the bound everything is dropped at once. That costs repeated look-ups, never a wrong
        // answer.
        if (answers_.size() >= kBound) answers_.clear();
        return *answers_.insert(code, lookUp());
    }

private:
    static constexpr qsizetype kBound = 200'000;
    QHash<QString, QString> answers_;
};

// One store per register, since the same code may mean different things in each. assetTypes is
// keyed by the asset's code, not by a type code.
struct RowLookUps {
    Remembered events, situations, assetTypes;
};

// "code - description" of a situation, or "".
QString situationText(const TableStore& data, const QString& situation, const QString& site) {
    // Code "12" named "Store" gives "12 - Store"; a code without a name stands alone. The look-up
    // gets the code as stored, with its blanks.
    const QString code = trimBlanks(situation);
    if (code.isEmpty()) return {};
    const QString name = trimBlanks(getSituationNameByCode(data, situation, site));
    return name.isEmpty() ? code : code + QStringLiteral(" - ") + name;
}

}  // namespace

// The heights of the texts of one column (or the notes) in one pagination: the same text is as
// high wherever it comes, and a column's texts repeat (dates, names, situations). Held to a bound.
class TextHeights {
public:
    // Font, device and width are fixed here, so the text alone can be the key. Each pagination
    // makes new objects, as a new page area changes the widths.
    TextHeights(QPaintDevice& device, const QFont& font, qreal width) : fm_(font, &device), width_(width) {}

    qreal of(const QString& text) {
        if (const auto it = known_.constFind(text); it != known_.cend()) return *it;
        if (known_.size() >= kBound) known_.clear();
        return *known_.insert(text, textHeight(fm_, width_, text));
    }

private:
    static constexpr qsizetype kBound = 50'000;
    QFontMetricsF fm_;
    qreal width_;
    QHash<QString, qreal> known_;
};

// ---- the layout -----------------------------------------------------------------------------------

SurveyListLayout::SurveyListLayout(Content content) : c_(std::move(content)) {}

// Adds up exactly what paintPage draws above the column headings on the first page. Any change to
// the spacing there must be made here too, or the rows of that page no longer fit the room counted
// for them.
qreal SurveyListLayout::headHeight(QPaintDevice& device, const PageArea& area) const {
    const qreal width = area.rect.width();
    qreal h = 0;
    if (!c_.letterhead.isEmpty() || !c_.logo.isNull()) {
        qreal text = 0;
        for (qsizetype i = 0; i < c_.letterhead.size(); ++i)
            text += textHeight(device, i == 0 ? letterheadFont() : smallFont(),
                               width - area.mm(kLogoWidthMm + 4), c_.letterhead[i]);
        // The 4 mm are the 2 mm that paintPage leaves on either side of the rule under the
        // letterhead.
        h += std::max(text, c_.logo.isNull() ? 0.0 : area.mm(kLogoHeightMm)) + area.mm(4);
    }
    h += QFontMetricsF(titleFont(), &device).lineSpacing() * 1.3;
    // Label and value stand side by side and both may wrap, so the taller one sets the height.
    for (const auto& [label, value] : c_.details)
        h += std::max(textHeight(device, labelFont(), area.mm(kLabelWidthMm), label),
                      textHeight(device, cellFont(), width - area.mm(kLabelWidthMm), value));
    return h + area.mm(4);
}

qreal SurveyListLayout::entryHeight(std::vector<TextHeights>& heights, const PageArea& area,
                                    const Entry& e) const {
    // The tallest cell, plus the note below it, plus padding above and below (2.4 mm). `heights`
    // must hold one object per column and the notes' object last, since the note is measured with
    // back().
    qreal h = 0;
    for (size_t i = 0; i < c_.columns.size() && i < size_t(e.cells.size()); ++i)
        h = std::max(h, heights[i].of(e.cells[qsizetype(i)]));
    if (!e.note.isEmpty()) h += heights.back().of(detailText(e.note));
    return h + area.mm(2 * kPadMm);
}

int SurveyListLayout::paginate(QPaintDevice& device, const PageArea& area) {
    // Fills heights_ and pageStart_ in one pass over the entries and returns the number of pages,
    // or -1 when progress answers false on the way.
    firstHead_ = headHeight(device, area);
    const qreal titleLine = QFontMetricsF(titleFont(), &device).lineSpacing() * 1.3;
    const qreal headings = QFontMetricsF(labelFont(), &device).lineSpacing() + area.mm(2);
    const qreal footer = area.mm(kFooterMm);
    heights_.clear();
    // Page 0 starts at entry 0 even when there are no entries, so an empty report still has one
    // page for its head and its empty text.
    pageStart_.assign(1, 0);
    const qint64 total = entryCount();
    heights_.reserve(size_t(total));
    // The first page gives up the whole head, later ones only the title line. With 270 mm of
    // height, a head of 80, headings of 6 and a footer of 8, the first page has 176 mm for rows;
    // with a title line of 8 the next has 248.
    qreal room = area.rect.height() - firstHead_ - headings - footer;
    qreal used = 0;
    std::vector<TextHeights> heights;  // the columns', then the notes'
    // The width inside the padding on both sides, the same as paintPage gives the cell. A
    // different width would wrap differently and make the measured heights wrong.
    for (const Column& col : c_.columns)
        heights.emplace_back(device, cellFont(), area.mm(col.widthMm - 2 * kPadMm));
    heights.emplace_back(device, noteFont(), area.rect.width() - area.mm(kNoteIndentMm + kPadMm));
    bool going = progress(0, total);
    read(0, [&](const Entry& e) {
        const qint64 i = qint64(heights_.size());
        // Progress is asked every 512 entries; a false answer ends the read early.
        if (i % 512 == 0 && i > 0 && !(going = progress(i, total))) return false;
        const qreal h = entryHeight(heights, area, e);
        heights_.push_back(h);
        // An entry is never split between pages. With 176 mm of room and 170 used, one of 10 mm
        // starts the next page. The test for used > 0 keeps an entry taller than the room from
        // leaving an empty page before it.
        if (used > 0 && used + h > room) {
            pageStart_.push_back(i);
            room = area.rect.height() - titleLine - headings - footer;
            used = 0;
        }
        used += h;
        return true;
    });
    if (!going) return -1;
    progress(total, total);
    return int(pageStart_.size());
}

// Pages count from 0. Running down the page, `y` takes the same steps that headHeight and paginate
// added up.
void SurveyListLayout::paintPage(QPainter& painter, int page, const PageArea& area) {
    const QRectF& r = area.rect;
    const int pages = int(pageStart_.size());
    painter.setPen(Qt::black);
    qreal y = r.top();

    if (page == 0) {
        if (!c_.letterhead.isEmpty() || !c_.logo.isNull()) {
            qreal text = 0;
            const qreal width = r.width() - area.mm(kLogoWidthMm + 4);
            for (qsizetype i = 0; i < c_.letterhead.size(); ++i)
                text += paintText(painter, i == 0 ? letterheadFont() : smallFont(),
                                  QRectF(r.left(), y + text, width, 0), c_.letterhead[i]);
            qreal logo = 0;
            if (!c_.logo.isNull()) {
                // Scaled to fit 40 by 22 mm with its proportions kept: a logo of 800 by 200 pixels
                // prints 40 by 10 mm.
                const QSizeF fit =
                    QSizeF(c_.logo.size())
                        .scaled(QSizeF(area.mm(kLogoWidthMm), area.mm(kLogoHeightMm)), Qt::KeepAspectRatio);
                painter.drawImage(QRectF(r.right() - fit.width(), y, fit.width(), fit.height()), c_.logo);
                // The full 22 mm are taken even for a flatter logo, as headHeight reserves them.
                logo = area.mm(kLogoHeightMm);
            }
            y += std::max(text, logo) + area.mm(2);
            painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
            y += area.mm(2);
        }
    }
    // The title, and the draft mark beside it, on every page.
    const qreal titleLine = QFontMetricsF(titleFont(), painter.device()).lineSpacing() * 1.3;
    painter.setFont(titleFont());
    painter.drawText(QRectF(r.left(), y, r.width(), titleLine), Qt::AlignLeft | Qt::AlignVCenter, c_.title);
    if (!c_.draftMark.isEmpty()) {
        painter.setPen(QColor(160, 0, 0));
        painter.drawText(QRectF(r.left(), y, r.width(), titleLine), Qt::AlignRight | Qt::AlignVCenter,
                         c_.draftMark);
        // The pen goes back to black, or the details and headings below would print in red.
        painter.setPen(Qt::black);
    }
    y += titleLine;

    if (page == 0) {
        for (const auto& [label, value] : c_.details) {
            const qreal a =
                paintText(painter, labelFont(), QRectF(r.left(), y, area.mm(kLabelWidthMm), 0), label);
            const qreal b = paintText(
                painter, cellFont(),
                QRectF(r.left() + area.mm(kLabelWidthMm), y, r.width() - area.mm(kLabelWidthMm), 0), value);
            y += std::max(a, b);
        }
        y += area.mm(4);
    }

    // Column headings.
    painter.setFont(labelFont());
    // Headings take one line each. With the 1 mm on either side of the rule this makes the height
    // paginate reserves for them.
    const qreal headLine = QFontMetricsF(labelFont(), painter.device()).lineSpacing();
    qreal x = r.left();
    for (const Column& col : c_.columns) {
        painter.drawText(QRectF(x + area.mm(kPadMm), y, area.mm(col.widthMm), headLine),
                         Qt::AlignLeft | Qt::AlignVCenter, col.heading);
        x += area.mm(col.widthMm);
    }
    y += headLine + area.mm(1);
    painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    y += area.mm(1);

    if (heights_.empty() && page == 0 && !c_.emptyText.isEmpty()) {
        paintText(painter, noteFont(), QRectF(r.left() + area.mm(kPadMm), y + area.mm(kPadMm), r.width(), 0),
                  c_.emptyText);
    } else if (page >= 0 && page < pages) {
        // The page ends where the next one starts, the last page at the last measured entry. With
        // starts 0, 20 and 45 and 60 entries, page 1 paints 20 to 44 and page 2 paints 45 to 59.
        const qint64 end = page + 1 < pages ? pageStart_[size_t(page + 1)] : qint64(heights_.size());
        qint64 i = pageStart_[size_t(page)];
        // The reader does not know where the page ends, so it goes on until this function answers
        // false at the first entry of the next page.
        read(i, [&](const Entry& e) {
            if (i >= end || i >= qint64(heights_.size())) return false;
            x = r.left();
            qreal rowHeight = 0;
            for (size_t col = 0; col < c_.columns.size(); ++col) {
                const qreal w = area.mm(c_.columns[col].widthMm);
                if (col < size_t(e.cells.size()))
                    rowHeight = std::max(rowHeight, paintText(painter, cellFont(),
                                                              QRectF(x + area.mm(kPadMm), y + area.mm(kPadMm),
                                                                     w - area.mm(2 * kPadMm), 0),
                                                              e.cells[qsizetype(col)]));
                x += w;
            }
            // The note starts below the tallest cell as painted, indented by 8 mm; its width is
            // the one its height was measured with.
            if (!e.note.isEmpty())
                paintText(painter, noteFont(),
                          QRectF(r.left() + area.mm(kNoteIndentMm), y + area.mm(kPadMm) + rowHeight,
                                 r.width() - area.mm(kNoteIndentMm + kPadMm), 0),
                          detailText(e.note));
            // Moves on by the height from the pagination, not by what was just painted, so the
            // page holds the rows counted for it.
            y += heights_[size_t(i)];
            painter.setPen(QColor(200, 200, 200));
            painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
            painter.setPen(Qt::black);
            ++i;
            return true;
        });
    }

    painter.setFont(smallFont());
    // Uses 6 of the 8 mm kept free for the footer, which leaves a gap of 2 mm under the rows.
    const QRectF foot(r.left(), r.bottom() - area.mm(kFooterMm - 2), r.width(), area.mm(kFooterMm - 2));
    painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Printed ") + dtoc(c_.printed));
    painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("Page %1 of %2").arg(page + 1).arg(std::max(pages, 1)));
}

// Holds the whole text in memory; writePlainText sends it to the device line by line instead.
QString SurveyListLayout::plainText() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writePlainText(buffer);
    return QString::fromUtf8(buffer.data());
}

bool SurveyListLayout::writePlainText(QIODevice& out) {
    bool ok = true;
    // Once a write fails or is short, `ok` stays false and later calls write nothing, so callers
    // need not test each line.
    const auto line = [&](const QString& text) {
        const QByteArray bytes = (text + kCrlf).toUtf8();
        ok = ok && out.write(bytes) == bytes.size();
    };
    const qint64 total = entryCount();
    for (const QString& l : c_.letterhead) line(l);
    if (!c_.letterhead.isEmpty()) line(QString());
    line(c_.draftMark.isEmpty() ? c_.title : c_.title + QStringLiteral(" - ") + c_.draftMark);
    line(QString());
    // The longest label plus ": ", so that the values line up. "Site/Property" has 13 characters
    // and gives 15; the further lines of a value are indented by as much.
    qsizetype labelWidth = 0;
    for (const auto& d : c_.details) labelWidth = std::max(labelWidth, d.first.size() + 2);
    for (const auto& [label, value] : c_.details) {
        const QStringList lines = value.split(QLatin1Char('\n'));
        line((label + QStringLiteral(": ")).leftJustified(labelWidth) + lines.value(0));
        for (qsizetype i = 1; i < lines.size(); ++i) line(QString(labelWidth, QLatin1Char(' ')) + lines[i]);
    }
    line(QString());

    // Columns as wide as their widest text, two blanks apart; the last one unpadded. One pass
    // over the entries finds the widths, a second writes them.
    std::vector<qsizetype> widths;
    for (const Column& col : c_.columns) widths.push_back(col.heading.size());
    // Counts entries over both passes, hence the total of 2 * total: with 1,000 entries the first
    // pass ends at 1,000 and the second at 2,000.
    qint64 done = 0;
    bool going = progress(0, 2 * total);
    read(0, [&](const Entry& e) {
        if (++done % 512 == 0 && !(going = progress(done, 2 * total))) return false;
        // Measured as `row` prints it, with a cell's lines joined into one; the raw text would
        // give other widths.
        for (size_t i = 0; i < widths.size() && i < size_t(e.cells.size()); ++i)
            widths[i] = std::max(widths[i], oneLine(e.cells[qsizetype(i)]).size());
        return true;
    });
    if (!going) return false;
    // A missing cell counts as empty, so short rows keep their columns. Padding left at the end by
    // empty last cells is taken off again.
    const auto row = [&widths](const QStringList& cells) {
        QString text;
        for (size_t i = 0; i < widths.size(); ++i) {
            const QString cell = oneLine(cells.value(qsizetype(i)));
            text += i + 1 < widths.size() ? cell.leftJustified(widths[i] + 2) : cell;
        }
        return withoutTrailingBlanks(text);
    };
    QStringList headings;
    for (const Column& col : c_.columns) headings << col.heading;
    line(row(headings));
    qsizetype width = 0;
    // Each column counts its 2 blanks, and the last one's are taken off below: widths 10, 5 and 20
    // give 41 - 2 = 39 dashes. The lower limit of 0 covers a list without columns.
    for (const qsizetype w : widths) width += w + 2;
    line(QString(std::max<qsizetype>(width - 2, 0), QLatin1Char('-')));
    if (total == 0 && !c_.emptyText.isEmpty()) line(c_.emptyText);
    read(0, [&](const Entry& e) {
        if (++done % 512 == 0 && !(going = progress(done, 2 * total))) return false;
        line(row(e.cells));
        for (const QString& l : memoLines(e.note)) line(QString(4, QLatin1Char(' ')) + l);
        // A failed write ends the read, as the remaining entries could not be written.
        return ok;
    });
    // Stopped by progress: the lines written so far stay in `out`, without the closing print date.
    if (!going) return false;
    line(QString());
    line(QStringLiteral("Printed ") + dtoc(c_.printed));
    return ok;
}

// ---- entries from a table -------------------------------------------------------------------------

namespace {

// Reads entries straight from the table and keeps only record numbers. `make` runs again each time
// an entry is read, so it must give the same entry each time, or the measured heights no longer
// fit.
class TableEntries : public SurveyListLayout::Entries {
public:
    // The count is taken once, here. It is also the measure of whether where_ is complete.
    TableEntries(const Table& table, const QString& tag,
                 std::function<SurveyListLayout::Entry(const Row&)> make)
        : table_(table), tag_(tag), make_(std::move(make)), size_(table.count()) {}

    qint64 size() const override { return size_; }

    void read(qint64 first, const std::function<bool(const SurveyListLayout::Entry&)>& visit) const override {
        // The short way needs a complete where_, so it works only after a full read such as the
        // one paginate makes. Until then a later start is reached by scanning from the beginning.
        if (first > 0 && where_.size() == size_t(size_)) {
            // From the entry before `first`, a few rows at a time, as far as `visit` wants.
            if (first >= size_) return;
            // The run starts behind the entry before `first`: for first = 45 the cursor stands on
            // where_[44] and the first row read is entry 45.
            const std::optional<Row> before = table_.get(where_[size_t(first - 1)]);
            if (!before) return;
            std::optional<Cursor> after = table_.cursorAt(tag_, *before);
            ScanOptions o;
            o.tag = tag_;
            // Small runs, because painting stops after one page and rows read beyond it are
            // wasted.
            constexpr int kRun = 32;
            for (;;) {
                const std::vector<Row> rows = table_.page(o, after, kRun);
                for (const Row& r : rows)
                    if (!visit(make_(r))) return;
                // A run that is not full was the last one.
                if (rows.size() < size_t(kRun)) return;
                after = table_.cursorAt(tag_, rows.back());
            }
        }
        // In order from the start, noting where each row is on the first read that goes to the
        // end (a read that stops early, a cancelled one, leaves nothing noted).
        const bool note = where_.size() != size_t(size_);
        // Starts afresh, so that no record number is noted twice.
        if (note) where_.clear();
        qint64 i = 0;
        ScanOptions o;
        o.tag = tag_;
        table_.scan(o, [&](const Row& r) {
            if (note) where_.push_back(r.recno);
            // Entries before `first` are passed over without calling `make`, which saves their
            // look-ups, but they are still noted.
            return i++ < first || visit(make_(r));
        });
        // Keeps the rule that where_ is either empty or complete; a partial list would send later
        // reads to the wrong rows.
        if (note && where_.size() != size_t(size_)) where_.clear();
    }

private:
    Table table_;
    QString tag_;
    std::function<SurveyListLayout::Entry(const Row&)> make_;
    qint64 size_;
    // Mutable because the const read fills it.
    mutable std::vector<qint64> where_;  // the record number of each entry
};

}  // namespace

std::shared_ptr<const SurveyListLayout::Entries> tableEntries(
    const Table& table, const QString& tag, std::function<SurveyListLayout::Entry(const Row& row)> make) {
    return std::make_shared<TableEntries>(table, tag, std::move(make));
}

// ---- the layouts ----------------------------------------------------------------------------------

namespace {

// The head both layouts share: the letterhead, the title and the survey's details.
SurveyListLayout::Content headedContent(const TableStore& data, const QString& documentName,
                                        const QString& title, const std::optional<Row>& survey,
                                        const QString& surveyCode, bool full, QDate printed) {
    SurveyListLayout::Content c;
    c.documentName = documentName;
    c.printed = printed;
    letterhead(data, c);
    c.title = title;
    surveyDetails(data, surveyCode, survey, full, c);
    return c;
}

}  // namespace

std::unique_ptr<SurveyListLayout> surveyReport(const TableStore& data, const Table& tmpinsp2,
                                               const QString& surveyCode, bool hqMode, QDate printed) {
    const std::optional<Row> survey = surveyRecord(data, surveyCode);
    SurveyListLayout::Content c = headedContent(
        data, QStringLiteral("SURVEY"), QStringLiteral("Survey Report"), survey, surveyCode, true, printed);
    const bool closed = survey && survey->text(QStringLiteral("STATUS")) == QLatin1String("D");
    // Final only when the survey is closed and hqMode is on. A survey that was not found counts as
    // not closed, so its report is marked too.
    if (!closed || !hqMode) c.draftMark = QStringLiteral("DRAFT Only version");
    const QString site = survey ? survey->text(QStringLiteral("LOCATION")) : QString();
    // The widths add up to 190 mm and nothing scales them to the page: to widen one column, narrow
    // another. The cells below must follow the same order.
    c.columns = {{QStringLiteral("Date"), 22},      {QStringLiteral("Time"), 17},
                 {QStringLiteral("Asset"), 21},     {QStringLiteral("Asset Type"), 36},
                 {QStringLiteral("Situation"), 46}, {QStringLiteral("Event"), 48}};
    c.emptyText = QStringLiteral("No inspections recorded.");
    const TableStore* store = &data;
    // Shared, because a std::function may be copied: all copies then use the same remembered
    // answers. They live as long as the layout's entries.
    auto known = std::make_shared<RowLookUps>();
    c.entries = tableEntries(tmpinsp2, tables::kInspectionReport.tag, [store, site, known](const Row& r) {
        const TableStore& data = *store;
        const QString asset = r.text(QStringLiteral("ASSET"));
        const QString etype = r.text(QStringLiteral("ETYPE"));
        const QString situation = r.text(QStringLiteral("SITUATION"));
        QString event;
        // A kind prints its description, or its code when it has none. With neither kind nor
        // situation the asset was merely located; with only a situation the event cell stays
        // empty.
        if (!trimBlanks(etype).isEmpty()) {
            event = known->events.get(etype, [&] { return trimBlanks(getEventDesc(data, etype)); });
            if (event.isEmpty()) event = trimBlanks(etype);
        } else if (trimBlanks(situation).isEmpty()) {
            event = QStringLiteral("Located");
        }
        SurveyListLayout::Entry e;
        e.cells << dtoc(r.date(QStringLiteral("EVENTDT"))) << trimBlanks(r.text(QStringLiteral("EVENTTM")))
                << trimBlanks(asset)
                << (trimBlanks(asset).isEmpty()
                        ? QString()
                        : known->assetTypes.get(
                              asset, [&] { return trimBlanks(getAssetTypeDescByAssetCode(data, asset)); }))
                << known->situations.get(situation, [&] { return situationText(data, situation, site); })
                << event;
        // Kept as stored, line ends included; measuring, painting and the plain text each split it
        // for themselves.
        e.note = r.text(QStringLiteral("COMMENTS"));
        return e;
    });
    return std::make_unique<SurveyListLayout>(std::move(c));
}

std::unique_ptr<SurveyListLayout> whatsLeftReport(const TableStore& data, const Table& tmpinsp2,
                                                  const QString& surveyCode, QDate printed) {
    const std::optional<Row> survey = surveyRecord(data, surveyCode);
    // Asks for the short details (code, customer, site and start) and sets no draft mark, whatever
    // the survey's status.
    SurveyListLayout::Content c = headedContent(data, QStringLiteral("WHATSLEFT"),
                                                QStringLiteral("What's Left? - Assets Not Yet Found"), survey,
                                                surveyCode, false, printed);
    const QString site = survey ? survey->text(QStringLiteral("LOCATION")) : QString();
    // Again 190 mm in all, in the order of the cells below.
    c.columns = {{QStringLiteral("Asset"), 22},      {QStringLiteral("Serial No."), 32},
                 {QStringLiteral("Asset Type"), 36}, {QStringLiteral("Last Seen At"), 54},
                 {QStringLiteral("Date"), 24},       {QStringLiteral("Time"), 22}};
    c.emptyText = QStringLiteral("Nothing left to find.");
    const TableStore* store = &data;
    // Opened once and captured, not opened again for every row.
    const Table assets = data.table(tables::kAssets.name);
    c.entries = tableEntries(tmpinsp2, tables::kInspectionReport.tag, [store, assets, site](const Row& r) {
        const TableStore& data = *store;
        const QString asset = r.text(QStringLiteral("ASSET"));
        // Stays empty when the row has no asset or the asset is not in the register; the row is
        // printed all the same.
        QString serial;
        if (!trimBlanks(asset).isEmpty())
            if (const std::optional<Row> a =
                    assets.seek(tables::kAssets.byCode, assets.makeKey(tables::kAssets.byCode, {asset})))
                serial = trimBlanks(a->text(QStringLiteral("SERIALNO")));
        SurveyListLayout::Entry e;
        e.cells << trimBlanks(asset) << serial << trimBlanks(getAssetTypeDescByAssetCode(data, asset))
                << situationText(data, r.text(QStringLiteral("SITUATION")), site)
                << dtoc(r.date(QStringLiteral("EVENTDT"))) << trimBlanks(r.text(QStringLiteral("EVENTTM")));
        return e;
    });
    return std::make_unique<SurveyListLayout>(std::move(c));
}

}  // namespace tarven
