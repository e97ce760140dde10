/*
 * Turns a table of three descriptions into the list, add and edit forms of the reference lists.
 * makeDef and defs build the descriptions, addSpec and editSpec translate one into the boxes and
 * rules of a record form, and the make functions bind the result to a context. The open functions
 * run a form modally with the prompts parented to it, and the add and edit ones report the outcome
 * to the caller. A difference between the kinds belongs in ReferenceListDef, since the code below
 * has no branches on the kind.
 */
#include "reference/ui/ReferenceLists.h"

#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "reference/ui/ReferencePickLists.h"

#include <array>

namespace tarven {

namespace {

// Derives captions, buttons and messages from the two singular forms: "Supplier" gives "Add
// Supplier" and "Edit Supplier", and "supplier" completes "Sorry - you must complete a code to add
// a new supplier." Neighbouring arguments share a type, so a swapped pair still compiles and shows
// up only as a wrong text or form name.
ReferenceListDef makeDef(ReferenceKind kind, const QString& table, const char* listForm, const char* plural,
                         const char* singular, const char* lower, const QString& guardTag,
                         const char* addForm, const char* editForm, const char* pickForm,
                         const char* lookupName, const char* lookupTitle) {
    const QString one = QString::fromLatin1(singular);
    const QString low = QString::fromLatin1(lower);
    ReferenceListDef d;
    d.kind = kind;
    d.table = table;
    d.listForm = QString::fromLatin1(listForm);
    d.listCaption = QString::fromLatin1(plural);
    d.addButton = QStringLiteral("Add ") + one;
    d.editButton = QStringLiteral("Edit ") + one;
    d.guardTag = guardTag;
    d.addForm = QString::fromLatin1(addForm);
    d.addCaption = QStringLiteral("Add ") + one;
    d.addEmptyCode = QStringLiteral("Sorry - you must complete a code to add a new ") + low + u'.';
    d.addCodeInUse = QStringLiteral("Sorry - you must complete a unique code to add a new ") + low + u'.';
    d.editForm = QString::fromLatin1(editForm);
    d.editCaption = QStringLiteral("Edit ") + one;
    // Every instance says "a": "a manufacturer", "a supplier", "a asset type".
    d.editEmptyCode = QStringLiteral("Sorry - you must complete a code to edit a ") + low + u'.';
    d.pickForm = QString::fromLatin1(pickForm);
    d.lookupName = QString::fromLatin1(lookupName);
    d.lookupTitle = QString::fromLatin1(lookupTitle);
    return d;
}

// The entries must stand in the order of the ReferenceKind enumerators, because referenceListDef
// uses the enumerator as the index. The array is built on the first call and then lives until the
// program ends, so references to its entries stay valid.
const std::array<ReferenceListDef, 3>& defs() {
    static const std::array<ReferenceListDef, 3> all{
        makeDef(ReferenceKind::Manufacturers, tables::kManufacturers.name, "MANUFACTURERS", "Manufacturers",
                "Manufacturer", "manufacturer", tables::kAssets.byMaker, "ADDMANUFACTURER",
                "EDITMANUFACTURER", "PICKMAKER", "MAKER", "New Maker?"),
        makeDef(ReferenceKind::Suppliers, tables::kSuppliers.name, "SUPPLIERS", "Suppliers", "Supplier",
                "supplier", tables::kAssets.bySupplier, "ADDSUPPLIER", "EDITSUPPLIER", "PICKSUPPLIER",
                "SUPPLIER", "New Supplier?"),
        makeDef(ReferenceKind::AssetTypes, tables::kAssetTypes.name, "ASSETTYPES", "Asset Types",
                "Asset Type", "asset type", tables::kAssets.byType, "ADDASSETTYPE", "EDITASSETTYPE",
                "PICKATYPE", "ATYPE", "New Asset Type?"),
    };
    return all;
}

const QString kCode = QStringLiteral("CODE");
const QString kDescrip = QStringLiteral("DESCRIP");

std::vector<GridColumn> columns() {
    return {{QStringLiteral("Code"), kCode}, {QStringLiteral("Description"), kDescrip}};
}

AddFormSpec addSpec(const ReferenceListDef& d) {
    AddFormSpec s;
    s.formName = d.addForm;
    s.caption = d.addCaption;
    s.listForm = d.listForm;
    s.boxes = {{QStringLiteral("Code"), kCode}, {QStringLiteral("Description"), kDescrip}};
    // The table name is also the name of its code tag, which is why d.table fills the tag members
    // of these rules too.
    s.rules.table = d.table;
    s.rules.codeTag = d.table;
    // A missing code and a code already in use are separate rules, so that each can give its own
    // message.
    s.rules.required = RequiredRule{kCode, d.addEmptyCode};
    s.rules.unique = {UniqueRule{kCode, d.table, d.addCodeInUse}};
    s.rules.firstRowTagOnRefusal = d.table;
    s.focusField = kCode;
    return s;
}

EditFormSpec editSpec(const ReferenceListDef& d) {
    EditFormSpec s;
    s.formName = d.editForm;
    s.caption = d.editCaption;
    // The code identifies the record and cannot be typed over. Together with rules.fields, which
    // names the description alone, this keeps an edit from renaming a code that assets still hold.
    s.boxes = {{QStringLiteral("Code"), kCode, BoxDef::Kind::ReadOnly},
               {QStringLiteral("Description"), kDescrip}};
    s.rules.table = d.table;
    s.rules.codeTag = d.table;
    s.rules.blankCodeMessage = d.editEmptyCode;
    s.rules.fields = {kDescrip};
    s.saveCaption = QStringLiteral("Save Changes");
    s.focusField = kDescrip;
    return s;
}

}  // namespace

// The index is not checked: Manufacturers is 0, Suppliers 1 and AssetTypes 2, so a new enumerator
// needs its entry in defs() at the same position.
const ReferenceListDef& referenceListDef(ReferenceKind kind) { return defs()[size_t(kind)]; }

std::unique_ptr<ListForm> makeReferenceListForm(FormContext& ctx, ReferenceKind kind, QWidget* parent) {
    const ReferenceListDef& d = referenceListDef(kind);
    auto form = std::make_unique<ListForm>(
        ctx, ListFormSpec{d.listForm, d.listCaption, d.table, d.table, columns()}, parent);
    // The handlers capture just the kind and ask the list for its context and highlight when
    // clicked, so they work on the row highlighted at that moment. The number returned here is the
    // row to highlight next.
    form->addButton(d.addButton, [kind](ListForm& f) {
        return openAddReference(f.context(), kind, f.grid().highlightedRecno(), &f);
    });
    form->addButton(d.editButton, [kind](ListForm& f) -> std::optional<qint64> {
        const std::optional<Row> r = f.grid().highlighted();
        auto edit = makeEditReferenceForm(f.context(), kind, r, &f);
        // Declared after the form, so it is destroyed before it and the prompts do not keep a
        // parent that is already gone. The open functions below depend on the same order.
        PromptsParent pp(f.context().prompts, edit.get());
        edit->exec();
        return std::nullopt;  // the edited row keeps the highlight
    });
    // The guard looks in the assets table by the tag of this kind: for suppliers that is
    // tables::kAssets.bySupplier, so an asset naming the supplier blocks its delete.
    form->addDeleteButton(
        {DeleteGuard{tables::kAssets.name, d.guardTag, QStringLiteral("Unable To Delete - Assets Exist!")}});
    return form;
}

std::unique_ptr<AddRecordForm> makeAddReferenceForm(FormContext& ctx, ReferenceKind kind,
                                                    const std::optional<Row>& start, QWidget* parent) {
    return std::make_unique<AddRecordForm>(ctx, addSpec(referenceListDef(kind)), start, parent);
}

std::unique_ptr<EditRecordForm> makeEditReferenceForm(FormContext& ctx, ReferenceKind kind,
                                                      const std::optional<Row>& record, QWidget* parent) {
    return std::make_unique<EditRecordForm>(ctx, editSpec(referenceListDef(kind)), record, parent);
}

void openReferenceList(FormContext& ctx, ReferenceKind kind, QWidget* parent) {
    auto form = makeReferenceListForm(ctx, kind, parent);
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
}

void openManufacturers(FormContext& ctx, QWidget* parent) {
    openReferenceList(ctx, ReferenceKind::Manufacturers, parent);
}
void openSuppliers(FormContext& ctx, QWidget* parent) {
    openReferenceList(ctx, ReferenceKind::Suppliers, parent);
}
void openAssetTypes(FormContext& ctx, QWidget* parent) {
    openReferenceList(ctx, ReferenceKind::AssetTypes, parent);
}

std::optional<qint64> openAddReference(FormContext& ctx, ReferenceKind kind, std::optional<qint64> startRecno,
                                       QWidget* parent) {
    // The list passes a record number, not a row, so the values to start from are fetched from the
    // table when the form is built.
    auto form =
        makeAddReferenceForm(ctx, kind, liveRow(ctx, referenceListDef(kind).table, startRecno), parent);
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
    return form->current();
}

bool openEditReference(FormContext& ctx, ReferenceKind kind, const QString& code, QWidget* parent) {
    const ReferenceListDef& d = referenceListDef(kind);
    std::optional<Row> record;
    // A blank code is not sought at all. Record then stays empty, just as when the seek finds
    // nothing, and the form opens on no record. The trimming serves this test alone; the key is
    // made from the code as passed.
    if (!code.trimmed().isEmpty()) {
        const Table t = ctx.store.table(d.table);
        record = t.seek(d.table, t.makeKey(d.table, {code}));
    }
    auto form = makeEditReferenceForm(ctx, kind, record, parent);
    PromptsParent pp(ctx.prompts, form.get());
    form->exec();
    return form->wasSaved();
}

LookupOrAddSpec referenceLookup(ReferenceKind kind) {
    const ReferenceListDef& d = referenceListDef(kind);
    LookupOrAddSpec s;
    s.name = d.lookupName;
    s.table = d.table;
    s.codeTag = d.table;
    s.questionTitle = d.lookupTitle;
    // The closures outlive this call, so they hold the kind by value and look the description up
    // again when run. The saved-or-not result of the edit form is dropped here.
    s.edit = [kind](FormContext& ctx, const QString& code, QWidget* parent) {
        openEditReference(ctx, kind, code, parent);
    };
    // Uses the same pick list description as pickMaker, pickSupplier and pickAssetType, so both
    // ways in show the same list.
    s.pick = [kind](FormContext& ctx, const QString& current, QWidget* parent) {
        return runPickList(ctx, referencePickListSpec(kind), current, parent);
    };
    return s;
}

}  // namespace tarven
