#pragma once
// SURVEYS ("Surveys and Inspections"): the screen on which all survey work is done, in office
// mode and on a technician's workstation alike. It lists every survey in code order, shows the
// inspections of the highlighted survey (the work table TMPINSP, newest first) with the comments
// of the highlighted inspection, and carries the buttons of every survey operation.
//
// Row-change processing runs when the screen opens, whenever the highlighted survey changes, and
// at the end of every operation (the survey grid then takes the focus): TMPINSP is to hold the
// survey's inspection records afresh, the buttons follow the mode and the survey's status, the
// situations button is marked when the site has situations of its own, and the inspection list
// shows the survey's inspections from the newest with that inspection's comments.
//
// The list reads the survey's key range of TARINSP on demand, newest first, a page at a time, so
// a row change costs a bounded count and the rows on show whatever the survey's size. TMPINSP,
// which the close-out and what's-left checks compare with, is filled with the same records only
// when it is first wanted after the row change (TableStore::fillOnUse). Nothing reads it after
// the screen closes (the main menu replaces it first), so closing fills nothing: TMPINSP keeps
// what it last held.
//
// Editing comments: "Edit Comments" makes the comments box and its spell button usable and shows
// "Save" and "Abort"; meanwhile both lists are disabled, so the highlighted inspection cannot
// change under the text being typed. The other buttons keep their state: an operation started
// while comments are edited (Quit and the Escape key too) first saves them, as "Save" does, and
// runs only once they are stored, so that the text typed is neither lost nor left half-written
// when the operation reloads TMPINSP. A save that fails says why and leaves the editing on.

#include "shell/FormContext.h"
#include "shell/OpenForms.h"
#include "surveys/SurveyActions.h"
#include "surveys/SurveyRules.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace tarven {

class MemoBox;
class QuitButton;
class RecordGrid;
class StoreTableModel;

// The screen's forms and services that the surveys procedures borrow, over `parent`: EDITSURVEY,
// highlighting a survey, the receive pick list, the print preview and the system clipboard.
SurveyScreenHooks surveyScreenHooks(FormContext& ctx, QWidget* parent);

class SurveysForm : public QDialog {
    Q_OBJECT
public:
    // `ctx.workStore` must be the work store of TEMPDIR (TMPINSP is made there when missing).
    SurveysForm(FormContext& ctx, SurveyActions actions, QWidget* parent);
    ~SurveysForm() override;

    RecordGrid& surveyGrid() const { return *surveys_; }
    QTableView* inspectionList() const { return inspections_; }
    QString inspectionsHeading() const;
    MemoBox* commentsBox() const { return comments_; }

    // A button by its caption (the close-out and package buttons by either caption, the
    // situations button with or without its mark); nullptr when none.
    QPushButton* button(const QString& caption) const;
    QPushButton* closeOutButton() const { return closeOut_; }
    QPushButton* packageButton() const { return package_; }
    QPushButton* situationsButton() const { return situations_; }
    QPushButton* spellButton() const { return spell_; }
    QuitButton* quitButton() const { return quit_; }

    std::optional<Row> highlightedSurvey() const;
    // The highlighted inspection's TARINSP record as the list read it (none on an empty list).
    std::optional<Row> highlightedInspection() const;
    int highlightedInspectionRow() const;
    void highlightInspection(int row);

    bool editingComments() const { return editing_; }

public slots:
    void addSurvey();
    void editSurvey();
    void deleteSurvey();
    void closeOutOrReopen();
    void whatsLeft();
    void importScans();
    void siteSituations();
    void deleteInspection();
    void printReport();
    void packageSurvey();
    void receiveSurvey();
    void editComments();
    void saveComments();
    void abortComments();
    // Quit and the Escape key: the comments being edited are saved first.
    void reject() override;

    // Refreshes the survey grid (highlighting `recno` when given and shown, else the survey
    // highlighted before), gives it the focus and runs the row-change processing.
    void refreshSurveys(std::optional<qint64> recno = std::nullopt);
    // The row-change processing (above).
    void surveyChanged();

private:
    QPushButton* addButton(const QString& caption, void (SurveysForm::*slot)());
    void showButtons(const std::optional<Row>& survey);
    void fillInspections(int highlight);
    // TMPINSP is to hold the inspections of `surveyCode` from its next use on.
    void refillWorkCopy(const QString& surveyCode);
    void showComments();
    void setEditing(bool on);
    // Writes the comments box into the highlighted inspection and ends the editing; false (a
    // message shown, still editing) when they could not be stored.
    bool storeComments();
    // Before any other operation: saves comments that are being edited. False when that failed.
    bool finishCommentsEdit();
    // Runs a survey operation on the highlighted survey (nothing without one, "not yet
    // available" when the seam is empty), then refreshes the survey grid.
    void runOperation(const SurveyActions::SurveyOperation& operation, const QString& caption);
    bool gate();

    FormContext& ctx_;
    TableStore& work_;
    SurveyActions actions_;
    RecordGrid* surveys_;
    QTableView* inspections_;
    StoreTableModel* inspectionRows_;
    MemoBox* comments_;
    QPushButton* spell_;
    QPushButton* editComments_;
    QPushButton* save_;
    QPushButton* abort_;
    QPushButton* add_ = nullptr;
    QPushButton* closeOut_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* situations_ = nullptr;
    QPushButton* package_ = nullptr;
    std::vector<QPushButton*> operations_;
    QuitButton* quit_;
    QString surveyCode_;  // the survey whose inspections are listed ("" for none)
    bool editing_ = false;
    bool refreshing_ = false;
    OpenForms::Registration registration_;
};

// Opens SURVEYS modally over `parent` with the operations given and returns when it closes. The
// main menu has prepared TMPINSP (empty) in the work store of TEMPDIR just before; the screen
// opens the work store itself unless the context already has it open (ctx.workStore). The
// program's own operations are wired in app/SurveyOperations.h.
void openSurveysWith(FormContext& ctx, SurveyActions actions, QWidget* parent);

}  // namespace tarven
