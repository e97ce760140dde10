#pragma once
// OTHUTILS, the other-utilities menu (office mode): the registers and reference lists, and
// today's administrator code. Also the screens table both menus open their screens through.

#include "shell/NotAvailable.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QPushButton;

namespace tarven {

struct Globals;
class Prompts;
class QuitButton;

// A screen a menu opens: modal over `parent`, returning when it closes.
using MenuScreen = std::function<void(QWidget* parent)>;

// The screens of both menus. A screen left empty is not built yet: its button says so plainly
// and does nothing more (no work table is prepared for it either).
struct MenuScreens {
    // The main menu.
    MenuScreen surveys;  // SURVEYS, after TMPINSP is prepared
    MenuScreen assets;   // ASSETS, after TMPINSP is prepared
    MenuScreen setUp;    // SETUP
    // The other-utilities menu.
    MenuScreen addressAndLogo;    // EDITPROJ
    MenuScreen customers;         // CUSTOMERS (also offered when the contracts find no customer)
    MenuScreen contracts;         // CONTRACTS, after TMPLOC is prepared and a customer exists
    MenuScreen manufacturers;     // MANUFACTURERS
    MenuScreen suppliers;         // SUPPLIERS
    MenuScreen assetTypes;        // ASSETTYPES
    MenuScreen technicians;       // TECHNICIANS
    MenuScreen situations;        // SITUATIONS, after TMPSITE is prepared and filled
    MenuScreen inspectionEvents;  // INSPECTIONEVENTS
};

// The screens built so far, working on the database of g.dataLocation.
MenuScreens builtScreens(Globals& g, Prompts& prompts);

// The day-code message: "Todays Code Is :" CR LF CR LF code CR LF CR LF "(This has been copied to
// your clipboard)".
QString todaysCodeText(const QString& code);
inline QString todaysCodeTitle() { return QStringLiteral("Here is todays Code"); }
// Shown instead when the installation has no valid day-code table.
QString noDayCodeText();

// True when TARCUST of g.dataLocation holds a customer not marked deleted.
bool customerExists(const Globals& g);

class OtherUtilitiesForm : public QDialog {
    Q_OBJECT
public:
    // `afterScreen` runs after every screen this menu opened has closed (the main menu's
    // refresh); `today` gives the date of the day code.
    OtherUtilitiesForm(Globals& g, Prompts& prompts, MenuScreens screens,
                       std::function<void()> afterScreen = {}, std::function<QDate()> today = {},
                       QWidget* parent = nullptr);

    QPushButton* button(const QString& caption) const;  // by its caption; nullptr when none
    QuitButton* quitButton() const { return quit_; }

public slots:
    void openAddressAndLogo();
    void openCustomers();
    // Prepares TMPLOC, makes sure a customer exists (offering CUSTOMERS when none does) and
    // opens CONTRACTS when one does.
    void openContracts();
    void openManufacturers();
    void openSuppliers();
    void openAssetTypes();
    void openTechnicians();
    // Prepares and fills TMPSITE, then opens SITUATIONS.
    void openSituations();
    void openInspectionEvents();
    // Puts today's code on the clipboard and shows it.
    void giveTodaysCode();

protected:
    void closeEvent(QCloseEvent* e) override;  // no close box: the window manager's close is refused

private:
    QPushButton* addButton(const QString& caption, void (OtherUtilitiesForm::*slot)());
    // True when `screen` is built; otherwise says so and returns false.
    bool builtOrSaySo(const MenuScreen& screen, const QString& caption);
    // Opens `screen` (or says it is not built) and runs afterScreen; false when not built.
    bool run(const MenuScreen& screen, const QString& caption);

    Globals& g_;
    Prompts& prompts_;
    MenuScreens screens_;
    std::function<void()> afterScreen_;
    std::function<QDate()> today_;
    std::vector<QPushButton*> buttons_;
    QuitButton* quit_ = nullptr;
};

// The button captions, in the menu's order.
QStringList otherUtilitiesCaptions();

}  // namespace tarven
