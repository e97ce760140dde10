#pragma once
// EDITASSET ("Edit Asset"): changes the details and the status of one asset. The code cannot be
// changed. It shares its boxes with ADDASSET (AssetDetailsForm) and adds the status list.
//
// Opening copies the asset into the boxes and then runs the look-up-or-add step on the
// manufacturer, supplier and type boxes in that order, so that a code its table does not hold
// raises the "does not exist" question as the form opens. "Save" finds the asset again by its
// code and rewrites its details and status; an asset deleted meanwhile is not written (the form
// says so and stays open).

#include "registers/ui/AddAssetForm.h"

class QComboBox;

namespace tarven {

struct Row;

class EditAssetForm : public AssetDetailsForm {
    Q_OBJECT
public:
    // `asset` is the asset edited (the browser's highlighted row).
    EditAssetForm(FormContext& ctx, const Row& asset, QWidget* parent);

    EntryBox* codeBox() const { return code_; }
    QComboBox* statusList() const { return status_; }
    QWidget* box(const QString& field) const override;

    // The status chosen: one character, " " for "OK".
    QString status() const;
    void setStatus(const QString& code);

    // The look-up-or-add step of the three code boxes, in order (done once when the form is
    // first shown).
    void resolveCodes();

    // "Save": true when stored (the form then closes).
    bool save();
    bool wasSaved() const { return saved_; }
    qint64 recno() const { return recno_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    EntryBox* code_;
    QComboBox* status_;
    QVariantMap original_;
    qint64 recno_;
    bool resolved_ = false;
    bool saved_ = false;
};

// Opens EDITASSET modally over `parent` on the live asset `recno`; returns whether it was saved.
// Nothing opens when the asset is gone.
bool openEditAsset(FormContext& ctx, qint64 recno, QWidget* parent);

}  // namespace tarven
