#pragma once
// Inspection event kinds (TAREVENT): INSPECTIONEVENTS, ADDINSPECTIONEVENT and
// EDITINSPECTIONEVENT, over the rules of reference/EventKindRules.h. Move Up and Move Down
// exchange the item numbers of two neighbours.

#include "records/ui/ListForm.h"
#include "records/ui/RecordForm.h"
#include "reference/EventKindRules.h"
#include "reports/LabelSheet.h"
#include "shell/FormContext.h"

#include <QString>

#include <memory>
#include <optional>

class QCheckBox;
class QWidget;

namespace tarven {

// INSPECTIONEVENTS: the grid in item-number order and "Add Event", "Edit Event", "Delete",
// Move Up, Move Down (pictures without caption; buttons "Move Up" and "Move Down" by accessible
// name), "Print" and Quit. `show` shows the printed list (empty: the maximised preview).
std::unique_ptr<ListForm> makeEventKindsList(FormContext& ctx, QWidget* parent, ShowLayout show = {});

// ADDINSPECTIONEVENT (`edit` false) and EDITINSPECTIONEVENT (`edit` true), on the kind `kind`
// (the list's highlighted row; none on an empty list).
class EventKindForm : public RecordForm {
    Q_OBJECT
public:
    EventKindForm(FormContext& ctx, bool edit, const std::optional<Row>& kind, QWidget* parent);

    bool isEdit() const { return edit_; }
    QCheckBox* missingBox() const { return missing_; }
    QCheckBox* scrappedBox() const { return scrapped_; }

    // Add form: "Save & Continue" (stays open) and "Save & Return" (closes). Edit form: "Save".
    bool saveAndContinue();
    bool saveAndReturn();
    bool saveEdit();
    QPushButton* continueButton() const { return continue_; }
    QPushButton* returnButton() const { return return_; }
    QPushButton* saveButton() const { return save_; }

    int savedCount() const { return saved_; }

private:
    bool add();
    QVariantMap boxValues() const;

    bool edit_;
    QCheckBox* missing_;
    QCheckBox* scrapped_;
    QPushButton* continue_ = nullptr;
    QPushButton* return_ = nullptr;
    QPushButton* save_ = nullptr;
    int saved_ = 0;
};

// The other-utilities menu's "Inspection Events": INSPECTIONEVENTS, modal.
void openInspectionEvents(FormContext& ctx, QWidget* parent);

}  // namespace tarven
