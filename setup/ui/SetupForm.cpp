/*
 * Shows the set-up menu and its system-updates submenu, and carries out the steps behind several
 * of their entries. Both menus build on ButtonMenu: addAction() for each entry, then finish() for
 * the Quit row. The actions work on the menu's own SetupContext, whose Globals is shared with the
 * caller. Where the context supplies a replacement callback for a form, the action uses it instead
 * of the real one.
 */
#include "setup/ui/SetupForm.h"

#include "database/ui/MakeTablesForm.h"
#include "platform/Os.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "setup/OfficeMode.h"
#include "setup/ui/FolderForms.h"
#include "setup/ui/MailServerForm.h"
#include "setup/ui/OnlineUpdateForm.h"
#include "shell/Globals.h"
#include "shell/InstallSettings.h"
#include "shell/Startup.h"
#include "shell/ui/AdminGateForm.h"
#include "shell/ui/FormBlocks.h"

#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tarven {

namespace {

// Shared by the buttons and the caption lists, so the two cannot differ in wording. In Qt "&"
// marks the access key: "&Mail Server Details" answers to Alt+M.
const QString kDataLocation = QStringLiteral("Location of Database");
const QString kSystemUpdates = QStringLiteral("System Updates");
const QString kMailServer = QStringLiteral("&Mail Server Details");
const QString kPackAndReindex = QStringLiteral("Pack and Reindex");
const QString kSelectPrinter = QStringLiteral("Select &Printer");
const QString kOfficeMode = QStringLiteral("Set Office Mode On/Off");
const QString kExportLocations = QStringLiteral("Location to Import/Export Surveys to/from");

const QString kUpdateLocation = QStringLiteral("Location to Check for &Updates");
const QString kOnlineUpdate = QStringLiteral("Check On-line for Updates");
const QString kModificationHistory = QStringLiteral("Show Modification History");

// Takes its text by value, so the constants keep their marks. It removes every "&", including one
// meant to be read.
QString withoutMark(QString text) { return text.remove(QLatin1Char('&')); }

}  // namespace

// The order repeats that of the addAction() calls in SetupForm; change both together.
QStringList setupCaptions() {
    QStringList captions;
    for (const QString& c : {kDataLocation, kSystemUpdates, kMailServer, kPackAndReindex, kSelectPrinter,
                             kOfficeMode, kExportLocations})
        captions << withoutMark(c);
    return captions;
}

QStringList systemUpdatesCaptions() {
    QStringList captions;
    for (const QString& c : {kUpdateLocation, kOnlineUpdate, kModificationHistory})
        captions << withoutMark(c);
    return captions;
}

// Plain joining with no separator: "base/" and "Quilvane" give "base/QuilvaneModLog.html", so the
// base must bring its own final slash.
QString modificationHistoryAddress(const QString& baseUrl, const QString& systemName) {
    return baseUrl + systemName + QStringLiteral("ModLog.html");
}

QStringList installedPrinters() { return QPrinterInfo::availablePrinterNames(); }

// The dialog opens on the stored printer. An empty name or "DEFAULT" names no particular device,
// so QPrinter keeps its own choice. The result is true after a cancel too, so it does not tell
// whether the printer changed.
bool setPrinter(Globals& g, QWidget* parent, const SettingsContext& ctx) {
    QPrinter printer;
    if (!g.printerName.isEmpty() && g.printerName != QLatin1String("DEFAULT"))
        printer.setPrinterName(g.printerName);
    QPrintDialog dialog(&printer, parent);
    // Stays empty when the dialog is cancelled, which lets applyChosenPrinter() tell a cancel from
    // a chosen name.
    std::optional<QString> chosen;
    if (dialog.exec() == QDialog::Accepted) chosen = printer.printerName();
    applyChosenPrinter(g, chosen, ctx);
    return true;
}

void selectPrinter(const SetupContext& ctx, QWidget* parent) {
    PromptsParent promptsParent(ctx.prompts, parent);
    if (ctx.prompts.yesNo(QStringLiteral("Do you want to select the 'Windows DEFAULT' Printer"),
                          QStringLiteral("Select Default"))) {
        // Stores the word itself, which setPrinter() recognises, and not the name of the printer
        // that is the default now.
        ctx.globals.printerName = QStringLiteral("DEFAULT");
        updateIniFile(ctx.globals, ctx.settings);
        return;
    }
    if (ctx.choosePrinter) applyChosenPrinter(ctx.globals, ctx.choosePrinter(parent), ctx.settings);
    else setPrinter(ctx.globals, parent, ctx.settings);
}

QString noDatabaseThereMessage(const QString& refused, const QString& kept) {
    const QString crlf = QString::fromLatin1(Globals::crlf);
    return QStringLiteral("There is no database in the folder:") + crlf + refused + crlf + crlf +
           QStringLiteral("The data location stays:") + crlf + kept;
}

// Returns whether a database exists at the location in force at the end. An unchanged folder, or a
// new one that holds a database, is settled at once. A new folder without one goes through the
// question, the build and the version gate; if that fails, the earlier location is put back.
bool changeDataLocation(const SetupContext& ctx, QWidget* parent) {
    Globals& g = ctx.globals;
    const QString before = g.dataLocation;
    getDataLocation(g, ctx.prompts, parent, ctx.settings,
                    folderFormOr(ctx.dataLocationForm, runDataLocationForm));
    // An empty location counts as no change, so the next test ends the method.
    if (g.dataLocation.isEmpty()) g.dataLocation = before;
    if (g.dataLocation == before || TableStore::containerExists(g.dataLocation))
        return TableStore::containerExists(g.dataLocation);

    // As start-up does: ask, build at once, then the version gate (which offers the upgrade a new
    // database needs).
    PromptsParent promptsParent(ctx.prompts, parent);
    // Stands in when the context has no database steps. It is declared at this level because db
    // may refer to it until the method ends.
    NoDatabaseSteps none;
    DatabaseSteps& db = ctx.database ? *ctx.database : none;
    // Carries the answer between the steps: it starts as true, and the build is skipped if
    // confirmNewDatabase() clears it.
    g.warning = true;
    db.confirmNewDatabase(g);
    if (g.warning) db.buildDatabase(g);
    // Looks for the database itself, since the build may have been declined or have failed. The
    // version gate runs only when there is one, and both must succeed.
    if (TableStore::containerExists(g.dataLocation) && db.versionGate(g)) return true;

    // Copied before the location is overwritten, because the message names both folders.
    const QString refused = g.dataLocation;
    g.dataLocation = before;
    // Writes the restored location, so that the settings file agrees with Globals again.
    updateIniFile(g, ctx.settings);
    ctx.prompts.message(noDatabaseThereMessage(refused, before), QStringLiteral("Data Location"),
                        Icon::Exclamation);
    // The earlier folder may have no database either, so this is looked up and not assumed.
    return TableStore::containerExists(g.dataLocation);
}

// The gate is passed as a function, leaving switchOfficeMode() to call it. It captures by
// reference and is valid only during this call. ctx.now, when set, replaces the system clock.
bool toggleOfficeMode(const SetupContext& ctx, QWidget* parent) {
    const auto gate = [&] {
        if (ctx.adminGate) return ctx.adminGate(parent);
        return runAdminGate(ctx.install.dayCodeTable, ctx.prompts, parent);
    };
    return switchOfficeMode(ctx.globals, gate, ctx.now ? ctx.now() : QDateTime::currentDateTime());
}

// Without a base address there is no page to open, so the user is told which settings file lacks
// it.
void showModificationHistory(const SetupContext& ctx, QWidget* parent) {
    if (ctx.install.updateBaseUrl.isEmpty()) {
        PromptsParent promptsParent(ctx.prompts, parent);
        ctx.prompts.problem(QStringLiteral("The address of the update server is not set (%1).")
                                .arg(QString::fromLatin1(installSettingsFileName)));
        return;
    }
    Os& os = ctx.os ? *ctx.os : systemOs();
    os.openUrl(QUrl(modificationHistoryAddress(ctx.install.updateBaseUrl, ctx.globals.systemName)));
}

// --- the menus ---------------------------------------------------------------------------------

ButtonMenu::ButtonMenu(const QString& objectName, const QString& caption, QWidget* parent) : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setModal(true);
    // Buttons appear in the order in which they are added to this column.
    column_ = new QVBoxLayout(this);
    column_->addWidget(heading(caption, this));
}

// The menu is the connection's context object, so an action that captures the menu is disconnected
// when the menu is destroyed.
void ButtonMenu::addAction(const QString& text, std::function<void()> action) {
    QPushButton* b = makeButton(text, this);
    b->setMinimumWidth(340);
    // Half as high again as the hint, in whole numbers: 25 gives 75 / 2 = 37. Multiplying first
    // keeps the half, as 3 / 2 alone would be 1.
    b->setMinimumHeight(b->sizeHint().height() * 3 / 2);
    connect(b, &QPushButton::clicked, this, std::move(action));
    column_->addWidget(b);
    buttons_.push_back(b);
}

// Call once, after the last addAction(), or later buttons would land below Quit.
void ButtonMenu::finish() {
    quit_ = new QuitButton(this);
    column_->addSpacing(6);
    column_->addLayout(buttonRow({quit_}));
}

// Expects the caption without its mark: "Mail Server Details" finds the button, "&Mail Server
// Details" does not. Quit is not in buttons_, so asking for it gives null, as does an unknown
// caption.
QPushButton* ButtonMenu::button(const QString& caption) const {
    for (QPushButton* b : buttons_)
        if (withoutMark(b->text()) == caption) return b;
    return nullptr;
}

// The actions run long after this constructor, so they use ctx_ and not the parameter, which has
// been moved from.
SetupForm::SetupForm(SetupContext ctx, QWidget* parent)
    : ButtonMenu(QStringLiteral("SETUP"), QStringLiteral("Set-Up and Updates"), parent),
      ctx_(std::move(ctx)) {
    addAction(kDataLocation, [this] { changeDataLocation(ctx_, this); });
    addAction(kSystemUpdates, [this] { runSystemUpdatesForm(ctx_, this); });
    addAction(kMailServer, [this] {
        if (ctx_.mailServer) ctx_.mailServer(this);
        else runMailServerForm(ctx_.globals, ctx_.prompts, this, MailServerSeams{.settings = ctx_.settings});
    });
    addAction(kPackAndReindex, [this] {
        if (ctx_.packAndReindex) ctx_.packAndReindex(this);
        else runMakeTablesForm(ctx_.globals, ctx_.prompts, false, this);
    });
    addAction(kSelectPrinter, [this] { selectPrinter(ctx_, this); });
    addAction(kOfficeMode, [this] { toggleOfficeMode(ctx_, this); });
    addAction(kExportLocations, [this] {
        getExportLocations(ctx_.globals, ctx_.prompts, this, ctx_.settings,
                           folderFormOr(ctx_.exportFoldersForm, runExportFoldersForm));
    });
    finish();
}

SystemUpdatesForm::SystemUpdatesForm(SetupContext ctx, QWidget* parent)
    : ButtonMenu(QStringLiteral("SYSTEMUPDATES"), QStringLiteral("System Updates"), parent),
      ctx_(std::move(ctx)) {
    addAction(kUpdateLocation, [this] {
        getUpdateLocation(ctx_.globals, ctx_.prompts, this, ctx_.settings,
                          folderFormOr(ctx_.updateFolderForm, runUpdateFolderForm));
    });
    addAction(kOnlineUpdate, [this] {
        if (ctx_.onlineUpdate) {
            ctx_.onlineUpdate(this);
            return;
        }
        // Only these two seams come from the context; the others keep their defaults. ctx_.os is
        // handed on as it is, set or not.
        OnlineUpdateSeams seams;
        seams.os = ctx_.os;
        seams.settings = ctx_.settings;
        runOnlineUpdateForm(ctx_.globals, ctx_.prompts, ctx_.install, this, seams);
    });
    addAction(kModificationHistory, [this] { showModificationHistory(ctx_, this); });
    finish();
}

// The form works on a copy of ctx, but the copy refers to the same Globals, so changes made in the
// menu reach the caller.
void runSetupForm(const SetupContext& ctx, QWidget* parent) {
    SetupForm form(ctx, parent);
    form.exec();
}

void runSystemUpdatesForm(const SetupContext& ctx, QWidget* parent) {
    SystemUpdatesForm form(ctx, parent);
    form.exec();
}

}  // namespace tarven
