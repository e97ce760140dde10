#pragma once
// The work tables the hubs prepare before opening a screen. Each lives in the workstation's own
// work store in TEMPDIR (TableStore::openWorkStore), is replaced each time it is prepared, and is
// closed again: the screen that uses it opens the work store itself.
//
//   TMPINSP  the fields of TARINSP, tag TMPINSP on EVENTDT + EVENTTM; left empty.
//            Newest first is the order the screens want. The store's tags are ascending only,
//            so the tag is built ascending and the screens read it backwards
//            (inspectionsNewestFirst below); a seek on it finds the oldest key first.
//   TMPLOC   the fields of TARLOC, tag TMPLOC on CONTRACT + DESCRIP; left empty.
//   TMPSITE  the fields of TARSITE, tag TMPSITE on CODE + LOCATION; filled with every general
//            situation (prepareSituations) or with one site's own situations (prepareSiteSituations).

#include "database/TableNames.h"
#include "platform/TableStore.h"

#include <QString>
#include <vector>

namespace tarven::worktables {

// The tag of each work table (tables::kInspectionsWork, kSitesWork, kSituationsWork).
TagDef inspectionsTag();  // TMPINSP: EVENTDT + EVENTTM
TagDef locationsTag();    // TMPLOC: CONTRACT + DESCRIP
TagDef situationsTag();   // TMPSITE: CODE + LOCATION

// Replaces TMPINSP in `tempDir`'s work store with an empty copy of `data`'s TARINSP; one that is
// already that (no record, the same fields and tag) is left as it is.
void prepareInspections(const TableStore& data, const QString& tempDir);
// Replaces TMPLOC with an empty copy of TARLOC.
void prepareLocations(const TableStore& data, const QString& tempDir);
// Replaces TMPSITE with a copy of TARSITE holding every live general situation (blank LOCATION)
// in code order. Returns how many were copied.
qint64 prepareSituations(const TableStore& data, const QString& tempDir);
// Replaces TMPSITE with a copy of TARSITE holding the live situations of the site `siteCode`.
// A blank site code is no site: TMPSITE is left empty (a blank LOCATION marks the general
// situations, which are no site's own). Returns how many were copied.
qint64 prepareSiteSituations(const TableStore& data, const QString& tempDir, const QString& siteCode);

// The same work tables in a work store that is already open (the contracts screen keeps its
// store open while it runs).
Table makeLocations(TableStore& work, const TableStore& data);
qint64 fillSiteSituations(TableStore& work, const TableStore& data, const QString& siteCode);

// The live records of TMPINSP newest first (event date, then event time, both descending).
std::vector<Row> inspectionsNewestFirst(const Table& tmpinsp);

}  // namespace tarven::worktables
