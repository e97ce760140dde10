/*
 * Turns the codes held in records into names, addresses and other fields for display. Nearly every
 * public function names a table, a tag and a field and goes through lookUp, which seeks the record
 * and falls back on the field's empty value from the schema. Look-ups that cross tables, such as
 * contract to customer or asset to asset type, feed the code found by one into the next. The
 * caller's store is only read, and the last functions gather and format a short list of asset
 * types.
 */
#include "database/Lookups.h"

#include "database/Schema.h"
#include "platform/TableStore.h"
#include "shell/FieldText.h"

#include <QStringList>
#include <optional>

namespace tarven {

namespace {

// One field of the record of `table` whose key on `tag` is exactly `values` (each padded to its
// field), or nothing; only that field is read. No seek at all for a blank first value.
std::optional<QVariant> find(const TableStore& store, const QString& table, const QString& tag,
                             const std::vector<QVariant>& values, const QString& field) {
    if (values.empty() || isBlank(values.front().toString())) return std::nullopt;
    const Table t = store.table(table);
    // makeKey pads the values to their fields, so the seek compares whole codes and not beginnings
    // of them.
    return t.seekValue(tag, t.makeKey(tag, values), field);
}

// The schema supplies the type and width, so the table must be a permanent one (tableLayout throws
// otherwise) and the field must be in its layout, since the pointer is followed unchecked.
QVariant emptyOf(const QString& table, const QString& field) {
    return emptyValue(*tableLayout(table).field(field));
}

// Callers cannot tell a missing record from one whose field is empty: both give the same value.
QVariant lookUp(const TableStore& store, const QString& table, const QString& tag, const QString& code,
                const QString& field) {
    if (std::optional<QVariant> value = find(store, table, tag, {code}, field)) return std::move(*value);
    return emptyOf(table, field);
}

const QString kCust = QStringLiteral("TARCUST");
const QString kCust1 = QStringLiteral("TARCUST1");
const QString kCont = QStringLiteral("TARCONT");
const QString kCont1 = QStringLiteral("TARCONT1");
const QString kLoc = QStringLiteral("TARLOC");
const QString kLoc1 = QStringLiteral("TARLOC1");
const QString kTech = QStringLiteral("TARTECH");
const QString kTech1 = QStringLiteral("TARTECH1");
const QString kEvent = QStringLiteral("TAREVENT");
const QString kEvent2 = QStringLiteral("TAREVENT2");
// Table and tag share this name, so the one constant serves as both in the asset type look-up and
// as the scan's tag in getAFewAssetTypes.
const QString kType = QStringLiteral("TARTYPE");
const QString kSite = QStringLiteral("TARSITE");
const QString kSite01 = QStringLiteral("TARSITE01");

QString customerField(const TableStore& store, const QString& customer, const QString& field) {
    return lookUp(store, kCust, kCust1, customer, field).toString();
}

QString contractField(const TableStore& store, const QString& contract, const QString& field) {
    return lookUp(store, kCont, kCont1, contract, field).toString();
}

QString siteField(const TableStore& store, const QString& site, const QString& field) {
    return lookUp(store, kLoc, kLoc1, site, field).toString();
}

QString techField(const TableStore& store, const QString& technician, const QString& field) {
    return lookUp(store, kTech, kTech1, technician, field).toString();
}

}  // namespace

QString getCustNameByCode(const TableStore& store, const QString& customer) {
    return customerField(store, customer, QStringLiteral("DESCRIP"));
}
QString getCustAddrByCode(const TableStore& store, const QString& customer) {
    return customerField(store, customer, QStringLiteral("ADDRESS"));
}
QString getCustCommentsByCode(const TableStore& store, const QString& customer) {
    return customerField(store, customer, QStringLiteral("COMMENTS"));
}
QString getCustTelNoByCode(const TableStore& store, const QString& customer) {
    return customerField(store, customer, QStringLiteral("TELNO"));
}
QString getCustFaxNoByCode(const TableStore& store, const QString& customer) {
    return customerField(store, customer, QStringLiteral("FAXNO"));
}
QString getCustEmailByCode(const TableStore& store, const QString& customer) {
    return customerField(store, customer, QStringLiteral("EMAIL"));
}

QString getCustCodeByContract(const TableStore& store, const QString& contract) {
    return contractField(store, contract, QStringLiteral("CUSTOMER"));
}
// Two seeks: the contract gives the customer's code, and that code gives the name. For an unknown
// contract the first step returns blanks, which find refuses to seek, so the result is an empty
// name and not some other customer's.
QString getCustNameByContract(const TableStore& store, const QString& contract) {
    return getCustNameByCode(store, getCustCodeByContract(store, contract));
}
QString getContractByCode(const TableStore& store, const QString& contract) {
    return contractField(store, contract, QStringLiteral("CONTRACT"));
}
QString getCustAddrByContract(const TableStore& store, const QString& contract) {
    return getCustAddrByCode(store, getCustCodeByContract(store, contract));
}

QString getSiteNameByLocation(const TableStore& store, const QString& site) {
    return siteField(store, site, QStringLiteral("DESCRIP"));
}
QString getSiteCommentsByLocation(const TableStore& store, const QString& site) {
    return siteField(store, site, QStringLiteral("COMMENTS"));
}
QString getSiteAddrByLocation(const TableStore& store, const QString& site) {
    return siteField(store, site, QStringLiteral("ADDRESS"));
}

QString getTechNameByCode(const TableStore& store, const QString& technician) {
    return techField(store, technician, QStringLiteral("FULLNAME"));
}
QString getTechFullNameByCode(const TableStore& store, const QString& technician) {
    return getTechNameByCode(store, technician);
}
QString getTechJobTitleByCode(const TableStore& store, const QString& technician) {
    return techField(store, technician, QStringLiteral("JOBTITLE"));
}

QString getEventDesc(const TableStore& store, const QString& eventKind) {
    return lookUp(store, kEvent, kEvent2, eventKind, QStringLiteral("DESCRIP")).toString();
}
QString getEventDesc1(const TableStore& store, const QString& eventKind) {
    return lookUp(store, kEvent, kEvent2, eventKind, QStringLiteral("DESCRIP1")).toString();
}
bool eventScrapped(const TableStore& store, const QString& eventKind) {
    // An unknown event kind counts as not scrapped, because the empty logical is false.
    return lookUp(store, kEvent, kEvent2, eventKind, QStringLiteral("SCRAPPED")).toBool();
}

QString getSituationNameByCode(const TableStore& store, const QString& situation, const QString& site) {
    const QString field = QStringLiteral("DESCRIP");
    // The key is CODE then LOCATION, 8 characters each. For situation "ROOF" at site "S1" the
    // first seek wants "ROOF" and "S1", both padded to 8; if that fails, the second wants "ROOF"
    // followed by 12 blanks, the general record.
    if (auto value = find(store, kSite, kSite01, {situation, site}, field)) return value->toString();
    // With a blank site the first seek already used the general key, so repeating it could find
    // nothing new.
    if (!isBlank(site))
        if (auto value = find(store, kSite, kSite01, {situation, QString()}, field)) return value->toString();
    return emptyOf(kSite, field).toString();
}

QString getAssetTypeByCode(const TableStore& store, const QString& assetType) {
    return lookUp(store, kType, kType, assetType, QStringLiteral("DESCRIP")).toString();
}
QString getAssetTypeDescByAssetCode(const TableStore& store, const QString& asset) {
    // The asset's own record holds just the type code; an unknown asset or one without a type
    // gives blanks here, and the next look-up then returns an empty description.
    const QString type =
        lookUp(store, QStringLiteral("TARIV"), QStringLiteral("TARIV1"), asset, QStringLiteral("ATYPE")).toString();
    return getAssetTypeByCode(store, type);
}

QString noAssetTypesText() { return QStringLiteral("Traps and the like - but you need to set some up!"); }

QString getAFewAssetTypes(const TableStore& store) {
    ScanOptions first;
    first.tag = kType;
    QStringList names;
    // The page starts at the beginning of the tag and is limited to 4 rows, so a long table is not
    // read through. DESCRIP comes padded to its width, and without the trimming the blanks would
    // stand before each comma.
    for (const Row& r : store.table(kType).page(first, std::nullopt, 4))
        names << withoutTrailingBlanks(r.text(QStringLiteral("DESCRIP")));
    const QString joined = names.join(QStringLiteral(", "));
    // An empty table gives no names and so an empty join, which the fixed text replaces.
    return joined.isEmpty() ? noAssetTypesText() : joined;
}

QString getAFewAssetTypes(const StoreLocation& database) {
    // The store is local to this call, and the text is returned by value, so nothing of the result
    // depends on it afterwards.
    const TableStore store = TableStore::open(database);
    return getAFewAssetTypes(store);
}

QString capitalisedWords(const QString& text) {
    QString out = text;
    bool wordStart = true;
    for (QChar& c : out) {
        // Only a blank starts a new word: "BAIT-BOX large" becomes "Bait-box Large". Runs of
        // blanks are kept, and as characters are changed one for one the length stays the same.
        if (c == u' ') {
            wordStart = true;
            continue;
        }
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return out;
}

}  // namespace tarven
