#pragma once
// INSPECTIONEVENTS, the printed list of inspection event kinds: TAREVENT in item-number order
// (TAREVENT1), the kinds whose MISSING is not set (those the technician scans; the missing kind
// is recorded by the close-out). Each kind is printed with its event card: the Code 39 barcode
// of "E" + its code.

#include "platform/TableStore.h"
#include "reports/SituationReports.h"

#include <QDate>
#include <QString>

#include <memory>

namespace tarven {

// The barcode data of an event card: "E" + the code without blanks at either end.
QString eventCard(const QString& code);

std::unique_ptr<CodeListLayout> eventKindsReport(const Table& tarevent, QDate printed = QDate::currentDate());

}  // namespace tarven
