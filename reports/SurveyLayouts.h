#pragma once
// The survey layouts:
//   SURVEY     the survey report: the organisation's letterhead (TARPJ: title, address, logo),
//              the survey's details (customer, site, contract, technician, purchase order,
//              start, status, comments) and every inspection of the work table TMPINSP2 in its
//              tag order (date, time), each with its asset, situation, event kind (or "Located")
//              and comments. A draft (open survey, or not in office mode) is marked on every page
//              and in the plain text. It also has a plain-text form (REPORT.TXT).
//   WHATSLEFT  the assets still to be found: the survey's details and the rows of TMPINSP2 in
//              its tag order (asset), each with its type and serial number and where and when it
//              was last seen.
// Both read the survey's TARSURV record by its code and use the look-ups for names. The rows are
// read from TMPINSP2 as the pages are laid out and painted: the work table (and the stores) must
// outlive the layout.

#include "platform/TableStore.h"
#include "reports/ReportLayout.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tarven {

class TextHeights;

// A report of a header block, a grid of rows with notes under them, and "Page n of m": what the
// survey layouts print, and their plain text (lines ended by CR LF).
class SurveyListLayout : public ReportLayout {
public:
    struct Column {
        QString heading;
        qreal widthMm = 30;
    };
    struct Entry {
        QStringList cells;  // one text per column
        QString note;       // printed under the row across the page ("" : none); may hold CR LF
    };
    // The rows of the grid, made from the data as they are read: the layout holds only where
    // its pages begin, whatever the number of rows.
    class Entries {
    public:
        virtual ~Entries() = default;
        virtual qint64 size() const = 0;
        // Calls `visit` with entries `first`, first + 1, ... in order until it answers false or
        // the entries end.
        virtual void read(qint64 first, const std::function<bool(const Entry&)>& visit) const = 0;
    };
    struct Content {
        QString documentName;
        QStringList letterhead;  // the organisation's title and address lines
        QImage logo;
        QString title;
        QString draftMark;                                 // "" for a final report
        std::vector<std::pair<QString, QString>> details;  // label, value (may hold CR LF)
        std::vector<Column> columns;
        std::shared_ptr<const Entries> entries;  // none: no entries
        QString emptyText;                       // printed when there are no entries
        QDate printed;
    };

    explicit SurveyListLayout(Content content);

    const Content& content() const { return c_; }

    QString documentName() const override { return c_.documentName; }
    int paginate(QPaintDevice& device, const PageArea& area) override;
    void paintPage(QPainter& painter, int page, const PageArea& area) override;
    bool hasPlainText() const override { return true; }
    QString plainText() override;
    bool writePlainText(QIODevice& out) override;

    qint64 entryCount() const { return c_.entries ? c_.entries->size() : 0; }

private:
    qreal headHeight(QPaintDevice& device, const PageArea& area) const;
    qreal entryHeight(std::vector<TextHeights>& heights, const PageArea& area, const Entry& e) const;
    void read(qint64 first, const std::function<bool(const Entry&)>& visit) const {
        if (c_.entries) c_.entries->read(first, visit);
    }

    Content c_;
    qreal firstHead_ = 0;            // the header block on the first page, from the last pagination
    std::vector<qreal> heights_;     // each entry's height
    std::vector<qint64> pageStart_;  // first entry of each page
};

// Entries made from the live rows of `table` in `tag` order by `make`. The first read from the
// start notes where each row is, so that a page further on is read at once.
std::shared_ptr<const SurveyListLayout::Entries> tableEntries(
    const Table& table, const QString& tag, std::function<SurveyListLayout::Entry(const Row& row)> make);

// SURVEY over `tmpinsp2` (tag TMPINSP2, date and time) for the survey `surveyCode`
// (SURVEYCODE); draft when the survey is open or `hqMode` is off.
std::unique_ptr<SurveyListLayout> surveyReport(const TableStore& data, const Table& tmpinsp2,
                                               const QString& surveyCode, bool hqMode,
                                               QDate printed = QDate::currentDate());

// WHATSLEFT over `tmpinsp2` (tag TMPINSP2, asset) for the survey `surveyCode` (SURVEY).
std::unique_ptr<SurveyListLayout> whatsLeftReport(const TableStore& data, const Table& tmpinsp2,
                                                  const QString& surveyCode,
                                                  QDate printed = QDate::currentDate());

}  // namespace tarven
