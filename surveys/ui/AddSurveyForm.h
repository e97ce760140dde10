#pragma once
// ADDSURVEY ("Add Survey") and what it shares with EDITSURVEY (surveys/ui/EditSurveyForm.h): the
// survey's details form. The customer, contract, site and technician are held as codes and shown
// by their names; the purchase-order number and the comments are typed.
//
// ADDSURVEY opens the customer pick at once, which leads through the contract and site picks:
// the form is never open without a customer, a contract and a site, and a cancel anywhere in that
// chain (also in a later re-pick) closes the form without saving. Each site pick replaces the
// comments with the site's own. Save issues the next survey code and appends the survey, open,
// stamped with the date and time of the save, in one transaction.

#include "shell/FormContext.h"
#include "surveys/SurveyRules.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tarven {

class EntryBox;
class MemoBox;
class QuitButton;

// The pick lists the survey forms open (pick-list protocol: the caller's current code in, the
// chosen code out, nullopt when nothing was chosen).
struct SurveyPickers {
    std::function<std::optional<QString>(FormContext& ctx, const QString& customer, QWidget* parent)>
        customer;
    std::function<std::optional<QString>(FormContext& ctx, const QString& customer, const QString& contract,
                                         QWidget* parent)>
        contract;
    std::function<std::optional<QString>(FormContext& ctx, const QString& contract, const QString& location,
                                         QWidget* parent)>
        location;
    std::function<std::optional<QString>(FormContext& ctx, const QString& technician, QWidget* parent)>
        technician;
};

// PICKCUSTOMER, PICKCONTRACT, PICKLOCATION and PICKTECHNICIAN.
SurveyPickers standardSurveyPickers();

// The boxes both survey forms show, a "Save" button and Quit (also Escape; closes without saving).
class SurveyDetailsForm : public QDialog {
    Q_OBJECT
public:
    const SurveyChoice& choice() const { return choice_; }

    QLineEdit* codeBox() const { return code_; }
    QLineEdit* customerBox() const { return customer_; }
    QLineEdit* contractBox() const { return contract_; }
    QLineEdit* siteBox() const { return site_; }
    EntryBox* poNumberBox() const { return poNumber_; }
    MemoBox* commentsBox() const { return comments_; }
    QLineEdit* technicianBox() const { return technician_; }
    QPushButton* customerPickButton() const { return customerPick_; }  // nullptr in EDITSURVEY
    QPushButton* contractPickButton() const { return contractPick_; }  // nullptr in EDITSURVEY
    QPushButton* sitePickButton() const { return sitePick_; }          // nullptr in EDITSURVEY
    QPushButton* technicianPickButton() const { return technicianPick_; }
    QPushButton* spellButton() const { return spell_; }
    QPushButton* saveButton() const { return save_; }
    QuitButton* quitButton() const { return quit_; }

public slots:
    // The technician pick: a chosen technician is taken and shown by his full name; nothing
    // chosen keeps the previous one (a chosen technician cannot be cleared again).
    void pickTechnician();
    // Save: the form's own tests and write; closes when stored.
    virtual bool save() = 0;

protected:
    // `withSitePicks`: the customer, contract and site rows get pick buttons (ADDSURVEY).
    SurveyDetailsForm(FormContext& ctx, const QString& formName, const QString& caption,
                      SurveyPickers pickers, bool withSitePicks, QWidget* parent);

    FormContext& ctx_;
    SurveyPickers pickers_;
    SurveyChoice choice_;

private:
    QLineEdit* code_;
    QLineEdit* customer_;
    QLineEdit* contract_;
    QLineEdit* site_;
    EntryBox* poNumber_;
    MemoBox* comments_;
    QLineEdit* technician_;
    QPushButton* customerPick_ = nullptr;
    QPushButton* contractPick_ = nullptr;
    QPushButton* sitePick_ = nullptr;
    QPushButton* technicianPick_;
    QPushButton* spell_;
    QPushButton* save_;
    QuitButton* quit_;
};

class AddSurveyForm : public SurveyDetailsForm {
    Q_OBJECT
public:
    // Shows the proposed code, empties every box ("(Select)" for the customer) and, once the
    // form's event loop runs, starts the customer pick.
    AddSurveyForm(FormContext& ctx, SurveyPickers pickers, QWidget* parent);

    // The survey stored by Save (none until then).
    std::optional<qint64> savedRecno() const { return saved_; }

public slots:
    // The pick chain. Each returns false when the chain was abandoned (nothing chosen): the form
    // has then been closed without saving.
    bool pickCustomer();  // then the contract pick
    bool pickContract();  // with no customer: the customer pick instead; then the site pick
    bool pickSite();      // then the focus goes to "P.Order No."
    // The tests in order (customer, contract, site, comments); otherwise the code is worked out
    // again, the survey appended, the surveys screen refreshed on it, and the form closed.
    bool save() override;

private:
    bool abandon();
    std::optional<qint64> saved_;
};

// Opens ADDSURVEY modally; returns the new survey's TARSURV record when one was stored.
std::optional<qint64> openAddSurvey(FormContext& ctx, QWidget* parent);
std::optional<qint64> openAddSurvey(FormContext& ctx, const SurveyPickers& pickers, QWidget* parent);

}  // namespace tarven
