/*
 * Reads the event kinds in tag order and turns each one that is not marked MISSING into a list
 * entry with three texts and its barcode data.
 */
#include "reports/EventKindsReport.h"

#include "database/TableNames.h"

namespace tarven {

QString eventCard(const QString& code) { return QStringLiteral("E") + code.trimmed(); }

std::unique_ptr<CodeListLayout> eventKindsReport(const Table& tarevent, QDate printed) {
    std::vector<CodeListEntry> entries;
    ScanOptions o;
    o.tag = tables::kEventKinds.byItem;
    tarevent.scan(o, [&](const Row& r) {
        // Returning true here skips the row but lets the scan go on.
        if (r.logical(QStringLiteral("MISSING"))) return true;
        const QString descrip = r.text(QStringLiteral("DESCRIP")).trimmed();
        const QString second = r.text(QStringLiteral("DESCRIP1")).trimmed();
        // The texts must stay in the order of the columns below. A code " 12 " gives the text "12"
        // and the barcode "E12"; "Door" and "closed" join as "Door closed", and an empty second
        // part adds no blank.
        entries.push_back(
            {{r.text(QStringLiteral("CODE")).trimmed(), r.text(QStringLiteral("CATEGORY")).trimmed(),
              second.isEmpty() ? descrip : descrip + QLatin1Char(' ') + second},
             eventCard(r.text(QStringLiteral("CODE")))});
        return true;
    });
    std::vector<CodeListColumn> columns{{QStringLiteral("Code"), 22},
                                        {QStringLiteral("Category"), 40},
                                        {QStringLiteral("Description"), 75},
                                        {CodeListLayout::barcodeHeading(), 53}};
    return std::make_unique<CodeListLayout>(QStringLiteral("INSPECTIONEVENTS"),
                                            QStringList{QStringLiteral("Inspection Events")},
                                            std::move(columns), std::move(entries), printed);
}

}  // namespace tarven
