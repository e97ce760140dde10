#pragma once
// The pick lists of the reference lists: PICKMAKER, PICKSUPPLIER, PICKATYPE and PICKTECHNICIAN,
// members of the pick-list protocol (records/ui/PickList.h). Each takes the code in the caller's
// box ("" when empty) and returns the chosen code (8 characters), or nullopt when nothing was
// chosen (Quit, Escape, or "Select" on an empty list).

#include "records/ui/PickList.h"
#include "reference/ui/ReferenceLists.h"
#include "shell/FormContext.h"

#include <optional>

class QWidget;

namespace tarven {

// Manufacturers, suppliers, asset types: code order; the code passed in is highlighted when a
// live row holds it, otherwise the first row.
PickListSpec referencePickListSpec(ReferenceKind kind);
// Technicians: a code that a live technician holds opens the list in code order on him; any
// other code (or none) opens it in name order on the first technician by name.
PickListSpec technicianPickListSpec();

std::optional<QString> pickMaker(FormContext& ctx, const QString& current, QWidget* parent);
std::optional<QString> pickSupplier(FormContext& ctx, const QString& current, QWidget* parent);
std::optional<QString> pickAssetType(FormContext& ctx, const QString& current, QWidget* parent);
std::optional<QString> pickTechnician(FormContext& ctx, const QString& current, QWidget* parent);

}  // namespace tarven
