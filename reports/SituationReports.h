#pragma once
// The printed situation lists and the situation labels:
//   SITUATIONS          the general situations: the rows of TMPSITE with a blank LOCATION, in
//                       CODE + LOCATION order;
//   SPECIFICSITUATIONS  one site's own situations: the TARSITE records whose LOCATION is the
//                       site's code, in TARSITE01 order, under REPORTTITLE;
//   SITUATIONLABELS     a label sheet over TMPSITE2 in label-number order, REPORTTITLE on every
//                       label.
// Every situation is printed with its situation card: the Code 39 barcode of "S" + its code,
// which the barcode reader records as "the asset stands here".
//
// Also the printed code list these and the event-kinds list share (CodeListLayout).

#include "platform/TableStore.h"
#include "reports/LabelSheet.h"
#include "reports/ReportLayout.h"

#include <QDate>
#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tarven {

// ---- the printed code list ----------------------------------------------------------------

struct CodeListColumn {
    QString heading;
    qreal widthMm = 30;
};

struct CodeListEntry {
    QStringList cells;  // one text per column
    QString barcode;    // the card's barcode data ("" : none)
};

// A list on A4: the title lines and the print date at the top of every page with "Page n of m",
// the column headings, then one entry a row with its card barcode in the last column (a code
// Code 39 cannot carry gets none). Texts too long for their column wrap.
class CodeListLayout : public ReportLayout {
public:
    CodeListLayout(QString documentName, QStringList title, std::vector<CodeListColumn> columns,
                   std::vector<CodeListEntry> entries, QDate printed = QDate::currentDate());

    QString documentName() const override { return documentName_; }
    const QStringList& title() const { return title_; }
    const std::vector<CodeListEntry>& entries() const { return entries_; }

    int paginate(QPaintDevice& device, const PageArea& area) override;
    void paintPage(QPainter& painter, int page, const PageArea& area) override;

    static QString barcodeHeading() { return QStringLiteral("Card"); }

private:
    qreal headerHeight(const PageArea& area) const;
    qreal entryHeight(QPaintDevice& device, const PageArea& area, const CodeListEntry& e) const;

    QString documentName_;
    QStringList title_;
    std::vector<CodeListColumn> columns_;
    std::vector<CodeListEntry> entries_;
    QDate printed_;
    std::vector<qreal> heights_;     // each entry's height, from the last pagination
    std::vector<size_t> pageStart_;  // first entry of each page
};

// The barcode data of a situation card: "S" + the code without blanks at either end.
QString situationCard(const QString& code);

// ---- the layouts ---------------------------------------------------------------------------

// SITUATIONS over TMPSITE.
std::unique_ptr<CodeListLayout> situationsReport(const Table& tmpsite, QDate printed = QDate::currentDate());

// SPECIFICSITUATIONS over TARSITE for the site `siteCode`, headed by `reportTitle`.
std::unique_ptr<CodeListLayout> specificSituationsReport(const Table& tarsite, const QString& siteCode,
                                                         const QString& reportTitle,
                                                         QDate printed = QDate::currentDate());

// SITUATIONLABELS: the rows of TMPSITE2 in label-number order. Each label shows REPORTTITLE,
// the situation's description, its card barcode and its code.
class SituationLabels : public LabelSheetLayout {
public:
    SituationLabels(LabelRows rows, QString reportTitle);
    const QString& reportTitle() const { return reportTitle_; }

protected:
    void paintLabel(QPainter& painter, const Row& row, const QRectF& rect, const PageArea& area) override;

private:
    QString reportTitle_;
};

// The work table of the situation labels (TMPSITE2; placeholders keep FLAG clear).
LabelWorkTable situationLabelTable();

}  // namespace tarven
