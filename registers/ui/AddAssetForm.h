#pragma once
// ADDASSET ("Add Asset"): adds one asset, or a run of assets with consecutive codes and the same
// details, to the register TARIV. The form proposes the next free code; the user may type any.
// Its manufacturer, supplier and type boxes are look-up-or-add code boxes with pick buttons.
//
// AssetDetailsForm holds the boxes ADDASSET and EDITASSET share, top to bottom: "Serial No.",
// "Manufacturer", "Supplier", "Order No.", "Type", the likely site and "Comments" (with its
// spell button); each form puts its own rows above them and its buttons below.

#include "records/ui/RecordForm.h"
#include "shell/FormContext.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class QPushButton;

namespace tarven {

class LookupOrAddBox;

class AssetDetailsForm : public RecordForm {
    Q_OBJECT
public:
    EntryBox* serialBox() const { return serial_; }
    LookupOrAddBox* makerBox() const { return maker_; }
    LookupOrAddBox* supplierBox() const { return supplier_; }
    EntryBox* orderBox() const { return order_; }
    LookupOrAddBox* typeBox() const { return type_; }
    EntryBox* likelySiteBox() const { return likelySite_; }
    MemoBox* commentsBox() const { return comments_; }
    QPushButton* spellButton() const { return spell_; }

    // The boxes' values by field (assets::detailFields()), normalised as on leaving.
    QVariantMap details() const;
    // Fills the boxes from an asset's values; the codes are shown with their descriptions
    // without any question (the edit form asks afterwards, see EditAssetForm).
    void setDetails(const QVariantMap& values);
    // The box of a field ("CODE" and the form's own fields included) for the focus.
    QWidget* box(const QString& field) const override;

protected:
    // `likelySiteLabel` is the label of the PAYLOAD box, which the two forms write differently.
    AssetDetailsForm(FormContext& ctx, const QString& formName, const QString& caption,
                     const QString& likelySiteLabel, QWidget* parent);

    // Runs the leaving step of a code box that a button click has just left, before a save.
    static void finishLeavingSteps();

private:
    EntryBox* serial_;
    LookupOrAddBox* maker_;
    LookupOrAddBox* supplier_;
    EntryBox* order_;
    LookupOrAddBox* type_;
    EntryBox* likelySite_;
    MemoBox* comments_;
    QPushButton* spell_;
};

class AddAssetForm : public AssetDetailsForm {
    Q_OBJECT
public:
    // The browser's form name in OpenForms, refreshed after each run that adds assets.
    static QString browserFormName() { return QStringLiteral("ASSETS"); }

    AddAssetForm(FormContext& ctx, QWidget* parent);

    EntryBox* codeBox() const { return code_; }
    EntryBox* unitsBox() const { return units_; }
    QWidget* box(const QString& field) const override;

    // "No. of Units" as a number (an empty box is 0).
    int units() const;

    // The two save buttons; both return whether the run went through.
    bool saveAndContinue();
    bool saveAndReturn();
    // How many assets the form has added, and the last one (for the browser's highlight).
    int addedCount() const { return added_; }
    std::optional<qint64> lastAdded() const { return lastAdded_; }

private:
    bool save();

    EntryBox* code_;
    EntryBox* units_;
    int added_ = 0;
    std::optional<qint64> lastAdded_;
};

// Opens ADDASSET modally over `parent`; returns the last asset it added (none: nothing added).
std::optional<qint64> openAddAsset(FormContext& ctx, QWidget* parent);

}  // namespace tarven
