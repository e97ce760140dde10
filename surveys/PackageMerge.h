#pragma once
// The merge of a package that PackageReader::load() gave: what it keeps of the inspections it
// purges.

#include "surveys/PackageReader.h"
#include "surveys/PackageRecords.h"

#include <QByteArray>
#include <QString>

#include <map>

namespace tarven {

// The inspections of the received surveys that the merge took out, for the inspection append:
// those whose text the package code page cannot hold, by their travelling form, and, keeping
// both packages' work, the ones the office holds.
struct PackageReader::ReceivedInspections {
    std::multimap<QByteArray, Record> untravelled;
    receiving::HashBag held;
};

}  // namespace tarven
