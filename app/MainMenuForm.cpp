/*
 * Builds the main menu dialog and its texts, and runs it until it finishes. The buttons for
 * surveys, assets and set-up go through runScreen, which calls a stored callback that lasts until
 * its screen closes and then calls activated() to show the current Globals values again. The
 * other-utilities button opens a nested menu that is handed activated() for the same purpose.
 * Leaving goes through reject() or closeEvent(), and both end in the dialog's finished signal,
 * which stops the event loop in runMainMenu. Globals and Prompts are held by reference and must
 * outlive the menu.
 */
#include "app/MainMenuForm.h"

#include "database/Lookups.h"
#include "database/WorkTables.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "shell/FieldText.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tarven {

namespace {

const QString kSurveys = QStringLiteral("Surveys and Inspections");
// The trailing blank is also in the button's caption and so in its object name; the accessible
// name and the caption given to runScreen are trimmed.
const QString kAssets = QStringLiteral("Review Assets ");
const QString kSetUp = QStringLiteral("Set-Up and Updates");
const QString kOtherUtilities = QStringLiteral("Other Utilities");

QString crlf() { return QString::fromLatin1(Globals::crlf); }

// The menu's fixed picture: a barcode label.
QPixmap logoPicture() {
    QPixmap pm(132, 92);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 90), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(2, 2, 128, 88), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 20));
    static const int bars[] = {2, 1, 3, 1, 1, 2, 1, 3, 2, 1, 1, 1, 3, 2, 1, 2, 1, 1, 3, 1, 2, 1, 1, 2};
    int x = 14;
    for (size_t i = 0; i < std::size(bars); ++i) {
        // Even entries are drawn as bars and odd ones left as gaps, each advancing x by twice its
        // value plus 1. The first entry, 2, gives a bar 4 wide at x = 14; the gap of 1 then moves
        // x from 19 to 22, where the next bar starts, 6 wide.
        if (i % 2 == 0) p.drawRect(x, 14, bars[i] * 2, 50);
        x += bars[i] * 2 + 1;
    }
    p.setPen(QColor(40, 40, 90));
    QFont f = p.font();
    f.setPointSize(9);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(2, 66, 128, 20), Qt::AlignCenter, QStringLiteral("*00000001*"));
    return pm;
}

QPlainTextEdit* narrativeBox(const QString& name, QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    // Without focus the box is passed over by Tab, so the keyboard moves between the buttons.
    box->setFocusPolicy(Qt::NoFocus);
    box->setMinimumSize(300, 170);
    return box;
}

}  // namespace

QString mainMenuCaption(const Globals& g) {
    // Trimming serves the test alone: a key of blanks counts as none, but any other key is
    // appended with its blanks. System name "ABC" and key "07" give "ABC ID :07".
    if (trimBlanks(g.multiKey).isEmpty()) return g.systemName;
    return g.systemName + QStringLiteral(" ID :") + g.multiKey;
}

QString mainMenuVersionLine(const Globals& g) {
    return g.version + QStringLiteral(" ") + g.subVer + QStringLiteral(" Tarven Data: ") + g.dataLocation;
}

QString surveysNarrative(const QString& systemName) {
    return QStringLiteral(
               "To review surveys and inspections, click on the 'Surveys and Inspections' button.") +
           crlf() + crlf() +
           QStringLiteral(
               "This will allow you to browse existing surveys and inspections, print reports and "
               "package up surveys for sending to and from the office.") +
           crlf() + crlf() + QStringLiteral("When ") + systemName +
           QStringLiteral(
               " is in 'Office Mode' this will also allow you add new surveys and receive them from "
               "remote users.");
}

QString assetsNarrative(const QString& systemName, const QString& fewAssetTypes) {
    return QStringLiteral("To review assets, like ") + capitalisedWords(fewAssetTypes) +
           QStringLiteral(" etc., click on the 'Review Assets' button.") + crlf() + crlf() +
           QStringLiteral("This will allow you to browse existing assets and follow their history.") +
           crlf() + crlf() + QStringLiteral("When ") + systemName +
           QStringLiteral(
               " is in 'Office Mode' this will also allow you add new items, modify the details of "
               "existing ones and print barcode labels.");
}

void prepareInspectionWorkTable(const Globals& g) {
    const TableStore data = TableStore::open(g.database());
    worktables::prepareInspections(data, g.tempDir);
}

MainMenuForm::MainMenuForm(Globals& g, Prompts& prompts, MenuScreens screens,
                           std::function<QString()> fewAssetTypes, QWidget* parent)
    : QDialog(parent), g_(g), prompts_(prompts), screens_(std::move(screens)),
      fewAssetTypes_(std::move(fewAssetTypes)) {
    setObjectName(QStringLiteral("MENUMAIN"));
    setWindowTitle(QStringLiteral("Main Menu"));
    // runMainMenu changes this to non-modal after construction and before show(); on a window
    // already visible a change of modality has no effect until it is hidden and shown again.
    setModal(true);
    // No window-close box: the menu ends only through Quit.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    bigLabel_ = heading(QString(), this);
    bigLabel_->setObjectName(QStringLiteral("Caption"));
    QFont big = bigLabel_->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    bigLabel_->setFont(big);

    version_ = new QLineEdit(this);
    version_->setObjectName(QStringLiteral("VersionLine"));
    version_->setAccessibleName(QStringLiteral("Version"));
    version_->setReadOnly(true);
    version_->setFocusPolicy(Qt::NoFocus);
    message_ = messageLine(QString(), this);
    surveysText_ = narrativeBox(QStringLiteral("SurveysNarrative"), this);
    surveysText_->setAccessibleName(kSurveys);
    assetsText_ = narrativeBox(QStringLiteral("AssetsNarrative"), this);
    assetsText_->setAccessibleName(kAssets.trimmed());

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Logo"));
    logo->setAccessibleName(QStringLiteral("Logo"));
    logo->setAccessibleDescription(QStringLiteral("A barcode label"));
    logo->setPixmap(logoPicture());
    logo->setAlignment(Qt::AlignCenter);

    // Each button has its access key (Alt+S, Alt+A, Alt+U, Alt+O), as Set-Up's have.
    surveys_ = makeButton(QStringLiteral("&") + kSurveys, this);
    assets_ = makeButton(QStringLiteral("Review &Assets "), this);
    setUp_ = makeButton(QStringLiteral("Set-&Up and Updates"), this);
    otherUtilities_ = makeButton(QStringLiteral("&") + kOtherUtilities, this);
    quit_ = new QuitButton(this);
    // text() returns a copy, so removing the ampersand leaves the caption and its access key
    // alone. The names are plain captions such as "Set-Up and Updates", and a scripted run finds
    // the button to press by them, so a changed caption changes that name too.
    for (QPushButton* b : {surveys_, assets_, setUp_, otherUtilities_})
        b->setObjectName(b->text().remove('&'));

    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(labelFor(version_, QStringLiteral("Version"), this));
    versionRow->addWidget(version_, 1);

    auto* grid = new QGridLayout;
    grid->addWidget(surveysText_, 0, 0);
    grid->addWidget(assetsText_, 0, 1);
    grid->addWidget(logo, 0, 2);
    grid->addWidget(surveys_, 1, 0);
    grid->addWidget(assets_, 1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bigLabel_);
    layout->addLayout(versionRow);
    layout->addWidget(message_);
    layout->addLayout(grid);
    layout->addLayout(buttonRow({setUp_, otherUtilities_, quit_}));

    connect(surveys_, &QPushButton::clicked, this, &MainMenuForm::openSurveys);
    connect(assets_, &QPushButton::clicked, this, &MainMenuForm::openAssets);
    connect(setUp_, &QPushButton::clicked, this, &MainMenuForm::openSetUp);
    connect(otherUtilities_, &QPushButton::clicked, this, &MainMenuForm::openOtherUtilities);

    // When it first opens: caption and big label, and the focus on "Other Utilities".
    activated();
    // The dialog is not shown yet, so isVisible() would be false for every button;
    // isVisibleTo(this) tells whether activated() has hidden this one.
    if (otherUtilities_->isVisibleTo(this)) otherUtilities_->setFocus(Qt::OtherFocusReason);
    else surveys_->setFocus(Qt::OtherFocusReason);
}

// Writes to the widgets without testing them, so the constructor may call it only after they have
// all been created.
void MainMenuForm::activated() {
    // The error handler is the program-wide one (the application's notify); the menu holds no
    // table open, and every screen closes its own tables when it closes.
    const QString caption = mainMenuCaption(g_);
    // This retitles the window below; the menu's own title stays "Main Menu".
    if (parentWidget()) parentWidget()->window()->setWindowTitle(caption);
    bigLabel_->setText(caption);
    // If the data folder is unset or does not exist, the process keeps the current folder it had.
    if (!g_.dataLocation.isEmpty() && QFileInfo(g_.dataLocation).isDir()) QDir::setCurrent(g_.dataLocation);
    version_->setText(mainMenuVersionLine(g_));
    otherUtilities_->setVisible(g_.hqMode);
    message_->clear();
    surveysText_->setPlainText(surveysNarrative(g_.systemName));
    // A menu built without a look-up function uses an empty string for the asset types.
    assetsText_->setPlainText(assetsNarrative(g_.systemName, fewAssetTypes_ ? fewAssetTypes_() : QString()));
}

void MainMenuForm::runScreen(const MenuScreen& screen, const QString& caption, bool prepareInspections) {
    PromptsParent parent(prompts_, this);
    // Calling an empty std::function would throw, so this test comes first. It also comes before
    // the work table is prepared, so a screen that is not there leaves the table untouched.
    if (!screen) {
        showScreenNotAvailable(prompts_, caption);
        return;
    }
    if (prepareInspections) prepareInspectionWorkTable(g_);
    screen(this);
    // Must follow the screen call, since the screen may have changed the values in Globals that
    // the menu shows.
    activated();
}

void MainMenuForm::openSurveys() { runScreen(screens_.surveys, kSurveys, true); }
void MainMenuForm::openAssets() { runScreen(screens_.assets, kAssets.trimmed(), true); }
void MainMenuForm::openSetUp() { runScreen(screens_.setUp, kSetUp, false); }

void MainMenuForm::openOtherUtilities() {
    // The button is hidden outside office mode, but the slot is public and can be called without
    // it, so the mode is tested here too.
    if (!g_.hqMode) return;
    PromptsParent parent(prompts_, this);
    // The empty function in the argument list makes the nested menu take the current date for the
    // day code.
    OtherUtilitiesForm menu(
        g_, prompts_, screens_, [this] { activated(); }, {}, this);
    menu.exec();
    // Runs on leaving the nested menu even if no screen was opened from it; the callback above has
    // already refreshed after each screen that was.
    activated();
}

void MainMenuForm::reject() {
    PromptsParent parent(prompts_, this);
    // QDialog calls reject() for Escape, so the override puts the question there too. On No
    // nothing is called and the dialog stays open.
    if (prompts_.yesNo(quitSystemText(), quitSystemTitle())) QDialog::reject();
}

void MainMenuForm::closeEvent(QCloseEvent* e) {
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    // A close from the program (session end, a watchdog): no question.
    e->accept();
    // QDialog's own closeEvent would go through reject() and so ask the question. done() skips it
    // but still emits finished, which runMainMenu waits for.
    QDialog::done(QDialog::Rejected);
}

void runMainMenu(Globals& g, Prompts& prompts, QWidget* parent) {
    // The look-up captures g by reference and reads g.database() at each call, so it follows a
    // change of data folder made while the menu is open.
    runMainMenu(
        g, prompts, builtScreens(g, prompts), [&g] { return getAFewAssetTypes(g.database()); }, parent);
}

void runMainMenu(Globals& g, Prompts& prompts, MenuScreens screens, std::function<QString()> fewAssetTypes,
                 QWidget* parent) {
    MainMenuForm menu(g, prompts, std::move(screens), std::move(fewAssetTypes), parent);
    // The menu does not block the main window below it, so that closing the main window from the
    // window manager while the menu is up reaches the window's shutdown handler and ends the
    // program. Every screen the menu opens is modal and blocks both.
    menu.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    // Connected before show(), so that no finish can be missed. A confirmed Quit and a close from
    // the program both arrive here through done().
    QObject::connect(&menu, &QDialog::finished, &loop, &QEventLoop::quit);
    menu.show();
    loop.exec(QEventLoop::DialogExec);
}

}  // namespace tarven
