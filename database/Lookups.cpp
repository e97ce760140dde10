#include "database/Lookups.h"

#include "database/Schema.h"
#include "database/TableNames.h"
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
    return t.seekValue(tag, t.makeKey(tag, values), field);
}

QVariant emptyOf(const QString& table, const QString& field) {
    return emptyValue(*tableLayout(table).field(field));
}

QVariant lookUp(const TableStore& store, const QString& table, const QString& tag, const QString& code,
                const QString& field) {
    if (std::optional<QVariant> value = find(store, table, tag, {code}, field)) return std::move(*value);
    return emptyOf(table, field);
}

QString customerField(const TableStore& store, const QString& customer, const QString& field) {
    return lookUp(store, tables::kCustomers.name, tables::kCustomers.byCode, customer, field).toString();
}

QString contractField(const TableStore& store, const QString& contract, const QString& field) {
    return lookUp(store, tables::kContracts.name, tables::kContracts.byCode, contract, field).toString();
}

QString siteField(const TableStore& store, const QString& site, const QString& field) {
    return lookUp(store, tables::kSites.name, tables::kSites.byCode, site, field).toString();
}

QString techField(const TableStore& store, const QString& technician, const QString& field) {
    return lookUp(store, tables::kTechnicians.name, tables::kTechnicians.byCode, technician, field)
        .toString();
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
    return lookUp(store, tables::kEventKinds.name, tables::kEventKinds.byCode, eventKind,
                  QStringLiteral("DESCRIP"))
        .toString();
}
QString getEventDesc1(const TableStore& store, const QString& eventKind) {
    return lookUp(store, tables::kEventKinds.name, tables::kEventKinds.byCode, eventKind,
                  QStringLiteral("DESCRIP1"))
        .toString();
}
bool eventScrapped(const TableStore& store, const QString& eventKind) {
    return lookUp(store, tables::kEventKinds.name, tables::kEventKinds.byCode, eventKind,
                  QStringLiteral("SCRAPPED"))
        .toBool();
}

QString getSituationNameByCode(const TableStore& store, const QString& situation, const QString& site) {
    const QString field = QStringLiteral("DESCRIP");
    if (auto value =
            find(store, tables::kSituations.name, tables::kSituations.byCode, {situation, site}, field))
        return value->toString();
    if (!isBlank(site))
        if (auto value = find(store, tables::kSituations.name, tables::kSituations.byCode,
                              {situation, QString()}, field))
            return value->toString();
    return emptyOf(tables::kSituations.name, field).toString();
}

QString getAssetTypeByCode(const TableStore& store, const QString& assetType) {
    return lookUp(store, tables::kAssetTypes.name, tables::kAssetTypes.byCode, assetType,
                  QStringLiteral("DESCRIP"))
        .toString();
}
QString getAssetTypeDescByAssetCode(const TableStore& store, const QString& asset) {
    const QString type =
        lookUp(store, tables::kAssets.name, tables::kAssets.byCode, asset, QStringLiteral("ATYPE"))
            .toString();
    return getAssetTypeByCode(store, type);
}

QString noAssetTypesText() { return QStringLiteral("Traps and the like - but you need to set some up!"); }

QString getAFewAssetTypes(const TableStore& store) {
    ScanOptions first;
    first.tag = tables::kAssetTypes.byCode;
    QStringList names;
    for (const Row& r : store.table(tables::kAssetTypes.name).page(first, std::nullopt, 4))
        names << withoutTrailingBlanks(r.text(QStringLiteral("DESCRIP")));
    const QString joined = names.join(QStringLiteral(", "));
    return joined.isEmpty() ? noAssetTypesText() : joined;
}

QString getAFewAssetTypes(const StoreLocation& database) {
    const TableStore store = TableStore::open(database);
    return getAFewAssetTypes(store);
}

QString capitalisedWords(const QString& text) {
    QString out = text;
    bool wordStart = true;
    for (QChar& c : out) {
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
