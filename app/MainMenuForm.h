#pragma once
// MENUMAIN, the main menu: the form start-up opens last and that stays open for the whole run.
// Every other screen is opened from it, directly or through the other-utilities menu OTHUTILS
// (app/OtherUtilitiesForm.h). It has no window-close box and ends only through Quit, which
// asks "Quit System" first.
//
// Each time it becomes active (first showing, and every return from a screen it opened) it
// refreshes itself: the main window's caption and its big label, the current folder (the data
// folder), the version line, the "Other Utilities" button (office mode only), the message box
// and both narratives, the asset types being looked up afresh.

#include "app/OtherUtilitiesForm.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarven {

struct Globals;
class Prompts;
class QuitButton;

// --- the menu's texts ---------------------------------------------------------------------------

// SYSTEMNAME, or SYSTEMNAME + " ID :" + MULTIKEY when MULTIKEY is not blank.
QString mainMenuCaption(const Globals& g);
// VERSION + " " + SUBVER + " Tarven Data: " + DATALOCATION.
QString mainMenuVersionLine(const Globals& g);
// The surveys narrative, naming the system.
QString surveysNarrative(const QString& systemName);
// The assets narrative; `fewAssetTypes` is GETAFEWASSETTYPES's result, shown with every word
// capitalised.
QString assetsNarrative(const QString& systemName, const QString& fewAssetTypes);

// The Quit question.
inline QString quitSystemText() { return QStringLiteral("Quit System"); }
inline QString quitSystemTitle() { return QStringLiteral("Are You Sure"); }

// Prepares TMPINSP in TEMPDIR from the database of DATALOCATION (both main-menu buttons).
void prepareInspectionWorkTable(const Globals& g);

class MainMenuForm : public QDialog {
    Q_OBJECT
public:
    // `fewAssetTypes` gives GETAFEWASSETTYPES's result, asked afresh at each activation.
    MainMenuForm(Globals& g, Prompts& prompts, MenuScreens screens, std::function<QString()> fewAssetTypes,
                 QWidget* parent = nullptr);

    QLabel* bigLabel() const { return bigLabel_; }
    QLineEdit* versionLine() const { return version_; }
    QLineEdit* messageBox() const { return message_; }
    QPlainTextEdit* surveysText() const { return surveysText_; }
    QPlainTextEdit* assetsText() const { return assetsText_; }
    QPushButton* surveysButton() const { return surveys_; }
    QPushButton* assetsButton() const { return assets_; }
    QPushButton* setUpButton() const { return setUp_; }
    QPushButton* otherUtilitiesButton() const { return otherUtilities_; }
    QuitButton* quitButton() const { return quit_; }

    // The refresh of every activation.
    void activated();

public slots:
    void openSurveys();
    void openAssets();
    void openSetUp();
    void openOtherUtilities();
    // Quit and Escape: asks "Quit System"; Yes closes the menu (the program then ends), No
    // leaves it as it was.
    void reject() override;

protected:
    // The window manager's close is refused (the menu has no close box); a close from the
    // program itself closes the menu without the question.
    void closeEvent(QCloseEvent* e) override;

private:
    void runScreen(const MenuScreen& screen, const QString& caption, bool prepareInspections);

    Globals& g_;
    Prompts& prompts_;
    MenuScreens screens_;
    std::function<QString()> fewAssetTypes_;

    QLabel* bigLabel_;
    QLineEdit* version_;
    QLineEdit* message_;
    QPlainTextEdit* surveysText_;
    QPlainTextEdit* assetsText_;
    QPushButton* surveys_;
    QPushButton* assets_;
    QPushButton* setUp_;
    QPushButton* otherUtilities_;
    QuitButton* quit_;
};

// Opens MENUMAIN over `parent` (the main window, whose caption it keeps) with the screens built so
// far, and returns when the user has confirmed Quit: the program is then to end. The menu waits
// like a modal form but leaves the main window open to the window manager: closing it ends the
// program through the window's shutdown handler.
void runMainMenu(Globals& g, Prompts& prompts, QWidget* parent = nullptr);
// The same with the screens and the asset-type look-up handed in.
void runMainMenu(Globals& g, Prompts& prompts, MenuScreens screens, std::function<QString()> fewAssetTypes,
                 QWidget* parent = nullptr);

}  // namespace tarven
