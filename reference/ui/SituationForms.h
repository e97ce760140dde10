#pragma once
// Situations: places within a site where assets stand. General situations apply to every site
// (SITUATIONS, ADDSITUATION, EDITSITUATION); a site's own situations belong to it alone
// (SPECIFICSITUATIONS, ADDSPECIFICSITUATION, and EDITSITUATION again). Both kinds live in
// TARSITE, the general ones with a blank LOCATION, and share one code space:
//   - a general situation's code is typed and must not read like a number ("FLR 09", "RM 237");
//   - a site's own situation gets a generated code, 8 digits with leading zeros, the highest
//     such code plus 1 (digit codes sort before every typed code, which begins otherwise);
//   - a code is unique over both kinds together, at the level of the code alone.
//
// The lists show the work table TMPSITE in the work store of TEMPDIR, which the caller fills
// just before opening them (the other-utilities menu with the general situations, the contracts
// and surveys screens with one site's own). Every add, edit and delete writes TARSITE and
// TMPSITE together, so the work table mirrors what the list shows for as long as it is open.

#include "records/ui/ListForm.h"
#include "records/ui/RecordForm.h"
#include "reports/LabelSheet.h"
#include "shell/FormContext.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace tarven {

// ---- the code rule of typed codes -----------------------------------------------------------

// Whether a typed code can be mistaken for a number: its first character (leading blanks
// removed) is one of 0-9 . - +, or the number read from its start is not 0.00.
bool codeReadsLikeNumber(const QString& code);

// ---- the site and the work tables -----------------------------------------------------------

// The site whose own situations are listed (TMPLOC's current row): its code and name.
struct SituationSite {
    QString code;
    QString description;
    bool isSite() const;  // false for a blank code, which is no site
};
// The site of a TARLOC or TMPLOC row (CODE, DESCRIP).
SituationSite situationSite(const Row& siteRow);

// REPORTTITLE of the printed list and the labels: "Situations Specific to " CR LF + the site's
// name without trailing blanks.
QString siteReportTitle(const QString& siteDescription);

// What the situation forms work on: the data folder's tables (TARSITE, TARINSP) through the
// caller's context, and TMPSITE in the work store (the context's workStore when set, else the
// work store of TEMPDIR, opened here and closed with this object). Outlives the forms.
class SituationTables {
public:
    explicit SituationTables(FormContext& ctx);
    SituationTables(const SituationTables&) = delete;
    SituationTables& operator=(const SituationTables&) = delete;

    FormContext& data() { return data_; }  // store: the data folder; workStore: the work store
    FormContext& work() { return work_; }  // the same, with the work store as its store
    TableStore& workStore() { return *work_.workStore; }
    Table situations() const;  // TARSITE
    Table workTable() const;   // TMPSITE (throws StoreError(NoTable) when nobody prepared it)

private:
    std::optional<TableStore> own_;
    FormContext data_;
    FormContext work_;
};

// How the lists print: `show` shows a report or label layout (empty: the maximised preview),
// `chooseFreeLabels` asks which label positions are free (empty: LABELLAYOUT).
struct SituationPrinting {
    ShowLayout show;
    ChooseFreeLabels chooseFreeLabels;
};

// ---- the forms ------------------------------------------------------------------------------

// SITUATIONS over TMPSITE: "Add Situation", "Edit Situation", "Delete", "Print", Quit.
std::unique_ptr<ListForm> makeGeneralSituationsList(SituationTables& tables, QWidget* parent,
                                                    SituationPrinting printing = {});
// SPECIFICSITUATIONS over TMPSITE for `site`: in office mode "Add Situation", "Edit Situation"
// and "Delete", always "Print List", "Print Labels" and Quit. `site` must be a site.
std::unique_ptr<ListForm> makeSiteSituationsList(SituationTables& tables, const SituationSite& site,
                                                 QWidget* parent, SituationPrinting printing = {});

// ADDSITUATION (general: `site` none) or ADDSPECIFICSITUATION (the site's own), starting from
// the list's highlighted TMPSITE row `start`. Saves go to TARSITE and TMPSITE; the list, when
// open, is refreshed after each save.
class SituationAddForm : public AddRecordForm {
    Q_OBJECT
public:
    SituationAddForm(SituationTables& tables, std::optional<SituationSite> site,
                     const std::optional<Row>& start, QWidget* parent);

    bool siteSpecific() const { return siteSpecific_; }
    // The TMPSITE row the list should highlight once the form closes: the last one added.
    std::optional<qint64> lastAdded() const { return current(); }

private:
    bool siteSpecific_;
};

// EDITSITUATION on the highlighted TMPSITE row `row` (none: the list was empty). Its one save
// button, "Save & Continue", writes DESCRIP to TARSITE and TMPSITE and closes the form.
std::unique_ptr<EditRecordForm> makeEditSituationForm(SituationTables& tables, const std::optional<Row>& row,
                                                      QWidget* parent);

// ---- entry points -----------------------------------------------------------------------------

// The other-utilities menu's "Situations (Places within a Property)": SITUATIONS, modal, after
// the menu has filled TMPSITE with the general situations.
void openGeneralSituations(FormContext& ctx, QWidget* parent);

// "Site Specific Situations...": SPECIFICSITUATIONS, modal, after the caller has filled TMPSITE
// with the site's own situations. The site is a TARLOC or TMPLOC row, or found by its code in
// TARLOC. A blank site code is no site: the list does not open (the general situations, whose
// site field is blank, are no site's own) and noSiteMessage() says so.
void openSiteSituations(FormContext& ctx, const Row& site, QWidget* parent);
void openSiteSituations(FormContext& ctx, const QString& siteCode, QWidget* parent);
void openSiteSituations(FormContext& ctx, const SituationSite& site, QWidget* parent);
QString noSiteMessage();

}  // namespace tarven
