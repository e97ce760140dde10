/*
 * Builds pick list descriptions and hands them to runPickList, whose answer the pick functions
 * return unchanged. The three reference kinds share one builder fed from ReferenceListDef, so a
 * new caption or table there reaches their pick lists as well. Technicians have a description of
 * their own because their opening order depends on the code passed in.
 */
#include "reference/ui/ReferencePickLists.h"

#include "database/TableNames.h"
#include "platform/TableStore.h"

namespace tarven {

// Sets no opening hook, so these kinds keep the standard opening of a pick list; the display order
// is the table's code tag, which has the table's name.
PickListSpec referencePickListSpec(ReferenceKind kind) {
    const ReferenceListDef& d = referenceListDef(kind);
    PickListSpec s;
    s.formName = d.pickForm;
    s.caption = d.listCaption;
    s.table = d.table;
    s.displayTag = d.table;
    s.columns = {{QStringLiteral("Code"), QStringLiteral("CODE")},
                 {QStringLiteral("Description"), QStringLiteral("DESCRIP")}};
    return s;
}

PickListSpec technicianPickListSpec() {
    PickListSpec s;
    s.formName = QStringLiteral("PICKTECHNICIAN");
    s.caption = QStringLiteral("Technicians");
    s.table = tables::kTechnicians.name;
    s.displayTag = tables::kTechnicians.byName;
    s.columns = {{QStringLiteral("Code"), QStringLiteral("CODE")},
                 {QStringLiteral("Description"), QStringLiteral("FULLNAME")}};
    // Overrides displayTag for the opening: the tag in the returned PickOpening may be the code
    // tag, while displayTag names the name order.
    s.opening = [](const Table& table, const QString& current) {
        // Found by code: code order on him; otherwise name order from the first by name.
        PickOpening found =
            seekOpening(table, tables::kTechnicians.byCode, tables::kTechnicians.byCode, current);
        // An empty highlight means that no technician was found for the code, and the result of
        // the seek is then discarded together with its code order.
        if (found.highlight) return found;
        return PickOpening{tables::kTechnicians.byName, std::nullopt};
    };
    return s;
}

std::optional<QString> pickMaker(FormContext& ctx, const QString& current, QWidget* parent) {
    return runPickList(ctx, referencePickListSpec(ReferenceKind::Manufacturers), current, parent);
}

std::optional<QString> pickSupplier(FormContext& ctx, const QString& current, QWidget* parent) {
    return runPickList(ctx, referencePickListSpec(ReferenceKind::Suppliers), current, parent);
}

std::optional<QString> pickAssetType(FormContext& ctx, const QString& current, QWidget* parent) {
    return runPickList(ctx, referencePickListSpec(ReferenceKind::AssetTypes), current, parent);
}

std::optional<QString> pickTechnician(FormContext& ctx, const QString& current, QWidget* parent) {
    return runPickList(ctx, technicianPickListSpec(), current, parent);
}

}  // namespace tarven
