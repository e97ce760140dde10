#pragma once
// The contracts screen CONTRACTS with the sites of the highlighted contract, and the contract
// forms ADDCONTRACT and EDITCONTRACT. A contract belongs to one customer and carries a contract
// number (required and unique when added), an address and comments; its code is issued.
//
// The screen keeps the highlighted contract's sites in the work table TMPLOC of the workstation's
// work store (TEMPDIR), reloaded at every move of the contracts highlight; the site forms keep it
// in step with TARLOC while the screen is open.

#include "records/RecordRules.h"
#include "records/ui/RecordForm.h"
#include "records/ui/RecordGrid.h"
#include "registers/ContractRules.h"
#include "registers/ui/SiteForms.h"
#include "shell/FormContext.h"
#include "shell/OpenForms.h"

#include <QDialog>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStandardItemModel;

namespace tarven {

// ---- the contract forms -----------------------------------------------------------------------

class ContractForm : public RecordForm {
    Q_OBJECT
public:
    enum class Mode { Add, Edit };

    // Add: `customer` is the given customer code (may be blank), `start` the contract the number
    // starts from (the highlighted row of the list behind; none: empty). Edit: `start` is the
    // contract edited (none: empty boxes).
    ContractForm(FormContext& ctx, Mode mode, const QString& customer, const std::optional<Row>& start,
                 QWidget* parent);

    Mode mode() const { return mode_; }
    QComboBox* customerBox() const { return customer_; }
    // CUSTCODE: the code of the customer chosen ("" when none). Leaving the customer box also fills
    // an empty address with that customer's address.
    const QString& customerCode() const { return custCode_; }
    // Chooses the customer with `code` in the customer box, as the user would, and runs the box's
    // leaving step (tests and callers that know the code).
    void chooseCustomer(const QString& code);

    // The buttons. Add: "Save & Add More" (stays open) and "Save & Done" (closes). Edit: "Save
    // Changes" (closes when stored). Each returns whether it stored.
    bool saveAndAddMore();
    bool saveAndDone();
    bool saveChanges();
    // "Copy From Customer": the chosen customer's address into the address box.
    void copyFromCustomer();

    // The contract stored last or rewritten, for the list behind to highlight.
    std::optional<qint64> current() const { return current_; }
    int savedCount() const { return saved_; }
    QPushButton* copyButton() const { return copy_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool saveNew();
    void customerLeft();
    void showCustomer(const QString& code);
    QVariantMap formValues() const;

    Mode mode_;
    QComboBox* customer_ = nullptr;
    QPushButton* copy_ = nullptr;
    std::vector<CustomerChoice> choices_;
    QString custCode_;
    QVariantMap original_;
    std::optional<qint64> current_;
    int saved_ = 0;
};

std::unique_ptr<ContractForm> makeAddContractForm(FormContext& ctx, const QString& customer,
                                                  const std::optional<Row>& start, QWidget* parent);
std::unique_ptr<ContractForm> makeEditContractForm(FormContext& ctx, const std::optional<Row>& contract,
                                                   QWidget* parent);

// ADDCONTRACT, modal, for the customer `customer`, the number starting from the live contract
// `startRecno`. Returns the contract the list behind should highlight (the last one stored).
std::optional<qint64> openAddContract(FormContext& ctx, const QString& customer,
                                      std::optional<qint64> startRecno, QWidget* parent);
// EDITCONTRACT, modal, on the live contract `recno`. Returns whether it stored.
bool openEditContract(FormContext& ctx, std::optional<qint64> recno, QWidget* parent);

// ---- the contracts screen -----------------------------------------------------------------------

// SPECIFICSITUATIONS for a site (its TARLOC/TMPLOC record), opened after TMPSITE has been
// prepared with the site's situations. Empty: that screen is not built yet.
using SiteSituationsScreen = std::function<void(FormContext& ctx, const Row& site, QWidget* parent)>;

class ContractsForm : public QDialog {
    Q_OBJECT
public:
    // Opens TMPLOC in the work store of TEMPDIR (made there when the menu has not prepared it).
    ContractsForm(FormContext& ctx, SiteSituationsScreen situations, QWidget* parent);
    ~ContractsForm() override;

    RecordGrid& contractsGrid() const { return *contracts_; }
    RecordGrid& sitesGrid() const { return *sites_; }
    QString sitesHeading() const;
    QPushButton* button(const QString& caption) const;  // by caption; the situations button by
                                                        // either of its captions
    QPushButton* situationsButton() const { return situationsButton_; }
    QPlainTextEdit* addressBox() const { return address_; }
    QLineEdit* detailBox(const QString& field) const;  // CONTACT, TELNO, FAXNO, EMAIL
    Table workTable() const;                           // TMPLOC

public slots:
    void addContract();
    void editContract();
    void deleteContract();
    void addSite();
    void editSite();
    void deleteSite();
    void siteSituations();

    // Loads the highlighted contract's sites into TMPLOC and shows the first.
    void loadSites();
    // Shows the highlighted site's details and situations marker.
    void showSite();

private:
    QPushButton* addButton(const QString& caption, void (ContractsForm::*slot)());
    void afterContractButton(std::optional<qint64> highlight);
    void afterSiteButton(std::optional<qint64> highlight);
    SitesWorkTable sitesLink();
    std::optional<Row> highlightedContract() const;
    std::optional<Row> highlightedSite() const;

    FormContext& ctx_;
    SiteSituationsScreen situations_;
    TableStore work_;
    OpenForms::Registration registration_;
    RecordGrid* contracts_;
    RecordGrid* sites_;
    QStandardItemModel* sitesHeader_;
    QPlainTextEdit* address_;
    std::vector<std::pair<QString, QLineEdit*>> details_;
    std::vector<QPushButton*> buttons_;
    QPushButton* situationsButton_ = nullptr;
};

// CONTRACTS, modal (the other-utilities menu's "Contracts (and Sites / Properties)"): the site
// situations button says its screen is not yet available.
void openContracts(FormContext& ctx, QWidget* parent);
// The same with the site situations screen.
void openContractsWith(FormContext& ctx, SiteSituationsScreen situations, QWidget* parent);

}  // namespace tarven
