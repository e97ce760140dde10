#pragma once
// PICKNEWSURVEY ("Pick New Survey to Receive", technician's workstation) and PICKREMOTESURVEY
// ("Pick Remote Survey to Receive", office mode): the pick list of the candidate packages in the
// work table TMPSURV. The generic pick list in code order (tag TMPSURV) starting on its first row,
// with three boxes below the grid that follow the highlighted row ("Full Address", "Contact",
// "Comments / Notes"); the choose button reads "Select Survey" and a double-click chooses nothing.

#include "records/ui/PickList.h"

class QLineEdit;

namespace tarven {

class MemoBox;

class ReceivePickForm : public PickListForm {
    Q_OBJECT
public:
    // `workCtx`: a context whose store is the work store holding TMPSURV. `officeMode` picks the
    // caption (PICKREMOTESURVEY in office mode, PICKNEWSURVEY otherwise).
    ReceivePickForm(FormContext& workCtx, bool officeMode, QWidget* parent);

    MemoBox* addressBox() const { return address_; }
    QLineEdit* contactBox() const { return contact_; }
    MemoBox* commentsBox() const { return comments_; }

    static PickListSpec desc(bool officeMode);

private:
    void showRow();

    MemoBox* address_;
    QLineEdit* contact_;
    MemoBox* comments_;
};

// Opens the list modally and returns the chosen survey code (full width), or nullopt after Quit
// (and for an empty list).
std::optional<QString> pickReceivedSurvey(FormContext& workCtx, bool officeMode, QWidget* parent);

}  // namespace tarven
