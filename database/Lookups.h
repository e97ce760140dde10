#pragma once
// Record look-ups: the names and fields behind the codes that records hold. Each one takes a
// code, finds the record with one seek on the table's key tag and returns one field; it changes
// nothing and leaves no state behind, so grid columns can call it for every visible row.
//
// A code is looked up as stored: padded with blanks (or cut) to its field's width, so "12" finds
// the record "12" and never "12345678". An empty (all-blank) code finds nothing and is not
// sought. Records marked deleted are never found. When nothing is found the result is the
// field's empty value: blanks of the field's width for a character field, "" for a memo, false
// for a logical.
//
// The tables must exist in the store (a missing one throws StoreError, for the global handler).

#include <QString>

namespace tarven {

class StoreLocation;
class TableStore;

// TARCUST by CODE (tag TARCUST1).
QString getCustNameByCode(const TableStore& store, const QString& customer);      // DESCRIP
QString getCustAddrByCode(const TableStore& store, const QString& customer);      // ADDRESS memo
QString getCustCommentsByCode(const TableStore& store, const QString& customer);  // COMMENTS memo
QString getCustTelNoByCode(const TableStore& store, const QString& customer);     // TELNO
QString getCustFaxNoByCode(const TableStore& store, const QString& customer);     // FAXNO
QString getCustEmailByCode(const TableStore& store, const QString& customer);     // EMAIL

// TARCONT by CODE (tag TARCONT1); the first and the last then look up the contract's customer.
QString getCustNameByContract(const TableStore& store, const QString& contract);  // customer's DESCRIP
QString getCustCodeByContract(const TableStore& store, const QString& contract);  // CUSTOMER
QString getContractByCode(const TableStore& store, const QString& contract);      // CONTRACT
QString getCustAddrByContract(const TableStore& store, const QString& contract);  // customer's ADDRESS

// TARLOC by CODE (tag TARLOC1).
QString getSiteNameByLocation(const TableStore& store, const QString& site);      // DESCRIP
QString getSiteCommentsByLocation(const TableStore& store, const QString& site);  // COMMENTS memo
QString getSiteAddrByLocation(const TableStore& store, const QString& site);      // ADDRESS memo

// TARTECH by CODE (tag TARTECH1).
QString getTechNameByCode(const TableStore& store, const QString& technician);      // FULLNAME
QString getTechFullNameByCode(const TableStore& store, const QString& technician);  // FULLNAME
QString getTechJobTitleByCode(const TableStore& store, const QString& technician);  // JOBTITLE

// TAREVENT by CODE (tag TAREVENT2).
QString getEventDesc(const TableStore& store, const QString& eventKind);   // DESCRIP
QString getEventDesc1(const TableStore& store, const QString& eventKind);  // DESCRIP1
bool eventScrapped(const TableStore& store, const QString& eventKind);     // SCRAPPED

// TARSITE by CODE + LOCATION (tag TARSITE01): the situation specific to the site, and when there
// is none the general situation of that code (blank site code). DESCRIP.
QString getSituationNameByCode(const TableStore& store, const QString& situation, const QString& site);

// TARTYPE by CODE (tag TARTYPE): DESCRIP; and the type of an asset (TARIV by CODE, tag TARIV1).
QString getAssetTypeByCode(const TableStore& store, const QString& assetType);
QString getAssetTypeDescByAssetCode(const TableStore& store, const QString& asset);

// The text shown when no asset type has a description.
QString noAssetTypesText();  // "Traps and the like - but you need to set some up!"

// GETAFEWASSETTYPES: the descriptions of the first four asset types in code order, each trimmed of
// trailing blanks, joined by ", "; noAssetTypesText() when that comes out empty.
QString getAFewAssetTypes(const TableStore& store);
// The same for a caller that has no store open: opens `database` (the program's, g.database())
// for the look-up and closes it again.
QString getAFewAssetTypes(const StoreLocation& database);

// Every word with its first letter in upper case and the rest in lower case, as callers show
// getAFewAssetTypes() (words are separated by blanks).
QString capitalisedWords(const QString& text);

}  // namespace tarven
