#pragma once
// Manufacturers, suppliers and asset types: one description, three instances. Each has a list
// form (MANUFACTURERS, SUPPLIERS, ASSETTYPES), an add form (ADDMANUFACTURER ...) and an edit form
// (EDITMANUFACTURER ...) over its table (TARMKR, TARSUPP, TARTYPE), with a typed 8-character code
// and a 30-character description; the delete is guarded by the assets that name the code.

#include "records/ui/ListForm.h"
#include "records/ui/RecordForm.h"
#include "reference/ui/LookupOrAddBox.h"
#include "shell/FormContext.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace tarven {

enum class ReferenceKind { Manufacturers, Suppliers, AssetTypes };

// Everything in which the three instances differ.
struct ReferenceListDef {
    ReferenceKind kind;
    QString table;          // "TARMKR"; its code tag has the same name
    QString listForm;       // "MANUFACTURERS"
    QString listCaption;    // "Manufacturers"
    QString addButton;      // "Add Manufacturer"
    QString editButton;     // "Edit Manufacturer"
    QString guardTag;       // "TARIV2": assets by MAKER
    QString addForm;        // "ADDMANUFACTURER"
    QString addCaption;     // "Add Manufacturer"
    QString addEmptyCode;   // "Sorry - you must complete a code to add a new manufacturer."
    QString addCodeInUse;   // "Sorry - you must complete a unique code to add a new manufacturer."
    QString editForm;       // "EDITMANUFACTURER"
    QString editCaption;    // "Edit Manufacturer"
    QString editEmptyCode;  // "Sorry - you must complete a code to edit a manufacturer."
    QString pickForm;       // "PICKMAKER"
    QString lookupName;     // the asset field: "MAKER", "SUPPLIER", "ATYPE"
    QString lookupTitle;    // "New Maker?"
};

const ReferenceListDef& referenceListDef(ReferenceKind kind);

// The forms, built but not shown (tests show them; the open* functions run them modally).
std::unique_ptr<ListForm> makeReferenceListForm(FormContext& ctx, ReferenceKind kind, QWidget* parent);
// `start`: the list's highlighted row (none on an empty list).
std::unique_ptr<AddRecordForm> makeAddReferenceForm(FormContext& ctx, ReferenceKind kind,
                                                    const std::optional<Row>& start, QWidget* parent);
// `record`: the row edited (none on an empty list).
std::unique_ptr<EditRecordForm> makeEditReferenceForm(FormContext& ctx, ReferenceKind kind,
                                                      const std::optional<Row>& record, QWidget* parent);

// The list forms, modal (the other-utilities menu's buttons).
void openReferenceList(FormContext& ctx, ReferenceKind kind, QWidget* parent);
void openManufacturers(FormContext& ctx, QWidget* parent);
void openSuppliers(FormContext& ctx, QWidget* parent);
void openAssetTypes(FormContext& ctx, QWidget* parent);

// The add form, modal, starting from the row `startRecno` (none: empty boxes). Returns the
// record the list should highlight afterwards (none: unchanged).
std::optional<qint64> openAddReference(FormContext& ctx, ReferenceKind kind, std::optional<qint64> startRecno,
                                       QWidget* parent);
// The edit form, modal, on the live row with `code` (blank or not held: empty boxes). Returns
// whether the description was stored.
bool openEditReference(FormContext& ctx, ReferenceKind kind, const QString& code, QWidget* parent);

// The look-up-or-add description of the asset forms' box for this list: its table, question
// title, edit form and pick list.
LookupOrAddSpec referenceLookup(ReferenceKind kind);

}  // namespace tarven
