#pragma once
// ADDSITE and EDITSITE: a site (property, premises) of a customer under one contract, in TARLOC.
// A site's code is issued across the sites of every contract; its name is required and unique
// within its contract (all 30 characters), another contract may have a site of the same name.
//
// While the contracts screen is open it hands the forms its work table TMPLOC (the highlighted
// contract's sites) through SitesWorkTable, and the forms keep it in step with TARLOC. Opened from
// the site pick list, the forms leave TMPLOC alone.

#include "records/RecordRules.h"
#include "records/ui/RecordForm.h"
#include "registers/SiteRules.h"
#include "shell/FieldText.h"
#include "shell/FormContext.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QFormLayout;
class QTableView;
class QWidget;

namespace tarven {

// The contracts screen's side of the site forms: its TMPLOC and the redraw of its sites grid,
// highlighting a TMPLOC record (none: where it was).
struct SitesWorkTable {
    Table tmploc;
    std::function<void(std::optional<qint64> tmplocRecno)> refresh;
};

// ---- the forms ------------------------------------------------------------------------------

class SiteForm : public RecordForm {
    Q_OBJECT
public:
    enum class Mode { Add, Edit };

    // Add: `contract` is the new site's contract, `start` the row the boxes start from (a TMPLOC
    // row from the contracts screen, a TARLOC record from the pick list; none: empty boxes).
    // Edit: `start` is the site edited (its TMPLOC row), `contract` is taken from it.
    SiteForm(FormContext& ctx, Mode mode, const QString& contract, const std::optional<Row>& start,
             std::optional<SitesWorkTable> sites, QWidget* parent);

    Mode mode() const { return mode_; }
    QString contractCode() const { return contract_; }

    // Add: "Save & Continue" (stays open) and "Save & Return" (closes). Edit: "Save" (closes when
    // stored). Each returns whether the site was stored.
    bool saveAndContinue();
    bool saveAndReturn();
    bool saveEdit();
    // "Copy From Contract" / "Copy From Customer".
    void copyFromContract();
    // "Clear Entries".
    void clearEntries();

    // The TARLOC record stored last (add) or rewritten (edit); the TMPLOC row of it while the
    // contracts screen is open.
    std::optional<qint64> current() const { return current_; }
    std::optional<qint64> currentWorkRow() const { return currentWork_; }
    int savedCount() const { return saved_; }

    QPushButton* copyButton() const { return copy_; }

private:
    bool saveNew();

    Mode mode_;
    QString contract_;
    QString wasName_;
    std::optional<SitesWorkTable> sites_;
    std::optional<qint64> workRow_;  // edit: the TMPLOC row edited
    std::optional<qint64> current_;
    std::optional<qint64> currentWork_;
    int saved_ = 0;
    QPushButton* copy_ = nullptr;
};

std::unique_ptr<SiteForm> makeAddSiteForm(FormContext& ctx, const QString& contract,
                                          const std::optional<Row>& start,
                                          std::optional<SitesWorkTable> sites, QWidget* parent);
std::unique_ptr<SiteForm> makeEditSiteForm(FormContext& ctx, const std::optional<Row>& site,
                                           std::optional<SitesWorkTable> sites, QWidget* parent);

// ADDSITE, modal. Returns the TARLOC record the pick list should highlight (the last site stored).
std::optional<qint64> openAddSite(FormContext& ctx, const QString& contract, const std::optional<Row>& start,
                                  std::optional<SitesWorkTable> sites, QWidget* parent);
// EDITSITE, modal, on a TMPLOC row of the contracts screen. Returns whether it stored.
bool openEditSite(FormContext& ctx, const std::optional<Row>& site, SitesWorkTable sites, QWidget* parent);

// Form-building helpers for forms made from RecordForm: the row layout that holds `box`, and a
// widget put under the label of the row of `box` (the copy buttons).
QLayout* rowLayoutOf(QWidget* form, QWidget* box);
void putUnderLabel(QWidget* form, QWidget* box, QWidget* below);
// Sizes a box or a grid column to show a whole 8-digit code.
void fitCodeBox(QWidget* box);
void fitCodeColumn(QTableView& grid, int column);

}  // namespace tarven
