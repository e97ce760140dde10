#pragma once
// Inspection event kinds (TAREVENT): INSPECTIONEVENTS, ADDINSPECTIONEVENT and
// EDITINSPECTIONEVENT. A kind has a code and an item number (the display order), both issued by
// the system as 8 digits with leading zeros, the highest live one plus 1; a category, two lines
// of description and the missing and scrapped flags. The code never changes; the item number
// changes only by Move Up and Move Down, which exchange the item numbers of two neighbours.

#include "records/ui/ListForm.h"
#include "records/ui/RecordForm.h"
#include "reports/LabelSheet.h"
#include "shell/FormContext.h"

#include <QString>

#include <memory>
#include <optional>

class QCheckBox;
class QWidget;

namespace tarven {

// The grid's "Description": DESCRIP and DESCRIP1, each trimmed, joined by one blank.
QString eventKindDescription(const Row& kind);

// Exchanges the item numbers of the live kind `recno` and its neighbour in item-number order
// (the one above for `up`, the one below otherwise), in one transaction. False, changing
// nothing, when there is no such neighbour or no such kind.
bool moveEventKind(TableStore& store, qint64 recno, bool up);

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
    bool refuse(const QString& message);  // shows the refusal, the focus going to Category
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
