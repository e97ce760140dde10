/*
 * Runs the nested menu of registers and reference lists, and builds the table of screen callbacks
 * that both menus use. A callback opens the database or settings it needs when it is called and
 * drops them when its screen returns, so nothing is held between screens. Button clicks reach
 * slots that go through run(), which tests the callback, calls it and then tells the owner through
 * afterScreen; contracts and situations prepare a work table beforehand. The callbacks capture
 * Globals and Prompts by reference, so both must outlive every copy of the table.
 */
#include "app/OtherUtilitiesForm.h"

#include "app/StartupDatabase.h"
#include "app/SurveyOperations.h"
#include "database/TableNames.h"
#include "database/WorkTables.h"
#include "reference/ui/EventKindForms.h"
#include "reference/ui/SituationForms.h"
#include "registers/ui/AssetsForm.h"
#include "setup/ui/EditProjForm.h"
#include "setup/ui/SetupForm.h"
#include "shell/InstallSettings.h"
#include "surveys/ui/SurveysForm.h"

#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "reference/ui/ReferenceLists.h"
#include "reference/ui/TechniciansForm.h"
#include "registers/ui/ContractsForm.h"
#include "registers/ui/CustomersForm.h"
#include "shell/DayCode.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "shell/OpenForms.h"
#include "shell/ui/FormBlocks.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace tarven {

namespace {

// Each of these strings is a button's text, its object name and the key that button() looks for,
// so changing one changes all three.
const QString kAddressAndLogo = QStringLiteral("Address and Logo");
const QString kCustomers = QStringLiteral("Customers");
const QString kContracts = QStringLiteral("Contracts (and Sites / Properties)");
const QString kManufacturers = QStringLiteral("Manufacturers");
const QString kSuppliers = QStringLiteral("Suppliers");
const QString kAssetTypes = QStringLiteral("Asset Types");
const QString kTechnicians = QStringLiteral("Technicians / Engineers");
const QString kSituations = QStringLiteral("Situations (Places within a Property)");
const QString kInspectionEvents = QStringLiteral("Inspection Events");
const QString kTodaysCode = QStringLiteral("Give Me Today's Code (for deleting things).");

// What a register or reference screen works in while it is open: the database of the data
// folder and the registry of its open forms. Closed again when the screen closes.
struct Session {
    Session(Globals& g, Prompts& prompts)
        : store(TableStore::open(g.database())), ctx{g, prompts, store, forms} {}
    TableStore store;
    OpenForms forms;
    // Keep this last: members are initialised in the order of declaration, so store and forms
    // exist before the context is built from them, and they are destroyed after it.
    FormContext ctx;
};

// Wraps a screen's open function so that each call gets a Session of its own. The store is opened
// at the click, not when the table is built, so it uses the database that g names at that moment.
// The Session ends when open returns, so open must not return while its form still uses the
// context.
MenuScreen sessionScreen(Globals& g, Prompts& prompts, void (*open)(FormContext&, QWidget*)) {
    return [&g, &prompts, open](QWidget* parent) {
        Session s(g, prompts);
        open(s.ctx, parent);
    };
}

}  // namespace

MenuScreens builtScreens(Globals& g, Prompts& prompts) {
    MenuScreens s;
    s.customers = sessionScreen(g, prompts, &openCustomers);
    // Written out because openContractsWith takes an extra callback, which sessionScreen cannot
    // pass. That callback captures nothing and gets its context as an argument, so it does not
    // depend on this lambda's locals.
    s.contracts = [&g, &prompts](QWidget* parent) {
        Session session(g, prompts);
        openContractsWith(
            session.ctx, [](FormContext& c, const Row& site, QWidget* p) { openSiteSituations(c, site, p); },
            parent);
    };
    s.manufacturers = sessionScreen(g, prompts, &openManufacturers);
    s.suppliers = sessionScreen(g, prompts, &openSuppliers);
    s.assetTypes = sessionScreen(g, prompts, &openAssetTypes);
    s.technicians = sessionScreen(g, prompts, &openTechnicians);
    s.addressAndLogo = sessionScreen(g, prompts, &openEditProj);
    s.situations = sessionScreen(g, prompts, &openGeneralSituations);
    s.inspectionEvents = sessionScreen(g, prompts, &openInspectionEvents);
    s.assets = sessionScreen(g, prompts, &openAssets);
    s.surveys = sessionScreen(g, prompts, &openSurveys);
    // Set-up opens no Session here. The install settings are read again at each opening, and the
    // form gets a pointer to the local database object, which is valid only until runSetupForm
    // returns.
    s.setUp = [&g, &prompts](QWidget* parent) {
        const InstallSettings install = readInstallSettings(g.whereAmI);
        StartupDatabase database(prompts);
        runSetupForm(
            SetupContext{.globals = g, .prompts = prompts, .install = install, .database = &database},
            parent);
    };
    return s;
}

// The constructor's addButton calls do not use this list, so a button that is added, removed or
// moved must be changed in both places to keep the order the same.
QStringList otherUtilitiesCaptions() {
    return {kAddressAndLogo, kCustomers,   kContracts,  kManufacturers,    kSuppliers,
            kAssetTypes,     kTechnicians, kSituations, kInspectionEvents, kTodaysCode};
}

QString todaysCodeText(const QString& code) {
    const QString crlf = QString::fromLatin1(Globals::crlf);
    return QStringLiteral("Todays Code Is :") + crlf + crlf + code + crlf + crlf +
           QStringLiteral("(This has been copied to your clipboard)");
}

QString noDayCodeText() {
    return QStringLiteral(
               "There is no code today: the installation's day-code table is missing "
               "or damaged (%1).")
        .arg(QString::fromLatin1(installSettingsFileName));
}

// Opens the store afresh at each call, so openContracts sees customers entered between its two
// tests.
bool customerExists(const Globals& g) {
    const TableStore data = TableStore::open(g.database());
    return data.table(tables::kCustomers.name).first().has_value();
}

OtherUtilitiesForm::OtherUtilitiesForm(Globals& g, Prompts& prompts, MenuScreens screens,
                                       std::function<void()> afterScreen, std::function<QDate()> today,
                                       QWidget* parent)
    : QDialog(parent), g_(g), prompts_(prompts), screens_(std::move(screens)),
      afterScreen_(std::move(afterScreen)), today_(std::move(today)) {
    setObjectName(QStringLiteral("OTHUTILS"));
    setWindowTitle(QStringLiteral("Other Utilities"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("Other Utilities"), this));

    // The order of these calls is the order in buttons_, and so the order on screen; the first one
    // also gets the focus. A button is made even if its screen is empty, which is found out at the
    // click.
    addButton(kAddressAndLogo, &OtherUtilitiesForm::openAddressAndLogo);
    addButton(kCustomers, &OtherUtilitiesForm::openCustomers);
    addButton(kContracts, &OtherUtilitiesForm::openContracts);
    addButton(kManufacturers, &OtherUtilitiesForm::openManufacturers);
    addButton(kSuppliers, &OtherUtilitiesForm::openSuppliers);
    addButton(kAssetTypes, &OtherUtilitiesForm::openAssetTypes);
    addButton(kTechnicians, &OtherUtilitiesForm::openTechnicians);
    addButton(kSituations, &OtherUtilitiesForm::openSituations);
    addButton(kInspectionEvents, &OtherUtilitiesForm::openInspectionEvents);
    addButton(kTodaysCode, &OtherUtilitiesForm::giveTodaysCode);
    for (QPushButton* b : buttons_) {
        b->setMinimumWidth(320);
        layout->addWidget(b);
    }
    quit_ = new QuitButton(this);
    layout->addSpacing(8);
    layout->addLayout(buttonRow({quit_}));
    if (!buttons_.empty()) buttons_.front()->setFocus(Qt::OtherFocusReason);
}

QPushButton* OtherUtilitiesForm::addButton(const QString& caption, void (OtherUtilitiesForm::*slot)()) {
    QPushButton* b = makeButton(caption, this);
    // The whole caption becomes the object name, so a scripted run can press the button by it, for
    // example "Customers" on the form OTHUTILS.
    b->setObjectName(caption);
    connect(b, &QPushButton::clicked, this, slot);
    buttons_.push_back(b);
    return b;
}

QPushButton* OtherUtilitiesForm::button(const QString& caption) const {
    for (QPushButton* b : buttons_)
        if (b->text() == caption) return b;
    return nullptr;
}

void OtherUtilitiesForm::closeEvent(QCloseEvent* e) {
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    // QDialog closes through reject(), which this form does not override, so no question is asked,
    // unlike in the main menu.
    QDialog::closeEvent(e);
}

bool OtherUtilitiesForm::builtOrSaySo(const MenuScreen& screen, const QString& caption) {
    if (screen) return true;
    PromptsParent parent(prompts_, this);
    showScreenNotAvailable(prompts_, caption);
    return false;
}

// The result says whether the screen was opened, not what the user did in it. afterScreen runs
// while this menu is still open, so the main menu below is already up to date before the user
// leaves this one.
bool OtherUtilitiesForm::run(const MenuScreen& screen, const QString& caption) {
    if (!builtOrSaySo(screen, caption)) return false;
    PromptsParent parent(prompts_, this);
    screen(this);
    if (afterScreen_) afterScreen_();
    return true;
}

void OtherUtilitiesForm::openAddressAndLogo() { run(screens_.addressAndLogo, kAddressAndLogo); }
void OtherUtilitiesForm::openCustomers() { run(screens_.customers, kCustomers); }
void OtherUtilitiesForm::openManufacturers() { run(screens_.manufacturers, kManufacturers); }
void OtherUtilitiesForm::openSuppliers() { run(screens_.suppliers, kSuppliers); }
void OtherUtilitiesForm::openAssetTypes() { run(screens_.assetTypes, kAssetTypes); }
void OtherUtilitiesForm::openTechnicians() { run(screens_.technicians, kTechnicians); }
void OtherUtilitiesForm::openInspectionEvents() { run(screens_.inspectionEvents, kInspectionEvents); }

void OtherUtilitiesForm::openContracts() {
    // Tested before the work table is prepared and before any question about customers; run()
    // tests again below, but by then the screen is known to be there.
    if (!builtOrSaySo(screens_.contracts, kContracts)) return;
    PromptsParent parent(prompts_, this);
    // The store is a temporary that lasts to the end of this statement, so it is gone before the
    // customers or contracts screen opens its own.
    worktables::prepareLocations(TableStore::open(g_.database()), g_.tempDir);
    if (!customerExists(g_)) {
        if (prompts_.yesNo(QStringLiteral("There are no customers defined, do you want to set some up now?"),
                           QStringLiteral("No Customers")))
            run(screens_.customers, kCustomers);
        // The answer alone does not decide, the table does: after No, or after Yes with no
        // customer entered, this returns and contracts stays closed. After Yes with one customer
        // entered it goes on, and afterScreen has then run for the customers screen and runs again
        // for contracts.
        if (!customerExists(g_)) return;
    }
    run(screens_.contracts, kContracts);
}

void OtherUtilitiesForm::openSituations() {
    // Without this early test, a screen that is not there would still have its work table prepared
    // before run() reported it.
    if (!builtOrSaySo(screens_.situations, kSituations)) return;
    worktables::prepareSituations(TableStore::open(g_.database()), g_.tempDir);
    run(screens_.situations, kSituations);
}

void OtherUtilitiesForm::giveTodaysCode() {
    PromptsParent parent(prompts_, this);
    // The handed-in date function wins; without one the system date is used.
    const QDate today = today_ ? today_() : QDate::currentDate();
    const QString code = getDayCode(readInstallSettings(g_.whereAmI).dayCodeTable, today);
    // Returning here leaves the clipboard as it was.
    if (code.isEmpty()) {
        prompts_.problem(noDayCodeText());
        return;
    }
    // Copied before the message is shown, because the message says that it has been done.
    QGuiApplication::clipboard()->setText(code);
    prompts_.message(todaysCodeText(code), todaysCodeTitle());
}

}  // namespace tarven
