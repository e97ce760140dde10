/*
 * Builds and runs the dialogs that edit folder settings in place, and a separate one for the path
 * of a program file. For the folder dialogs, formText gives the wording and boxes of a kind,
 * globalsOf gives the strings behind them in the same order, and one private constructor pairs the
 * two by index. The form keeps pointers to those strings, so they must outlive it. Ok passes each
 * box through the folder rules, Browse writes its setting at once, and Clear empties just the box.
 * The program-file dialog works differently: it leaves its setting alone until Save.
 */
#include "setup/ui/FolderForms.h"

#include "platform/Prompts.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/ShortcutPopup.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarven {

namespace {

// The most characters a folder box takes: a settings-file line holds at most 255.
constexpr int kFolderWidth = 255;

// Typed folders are in capitals where the file system does not tell upper from lower case;
// elsewhere capitals would name another folder, so the box keeps what is typed.
constexpr bool kUpperCaseFolders =
#ifdef Q_OS_WIN
    true;
#else
    false;
#endif

// Both texts are plain literals, turned into QString as UTF-8 when the form is built.
struct BoxText {
    const char* name;   // object name
    const char* label;  // label beside the box
};

// Describes one kind of folder form. The constructor uses the first box without asking, so a kind
// needs at least one, and it needs as many strings from globalsOf as it has boxes here.
struct FormText {
    const char* caption;
    const char* message;
    std::vector<BoxText> boxes;
    bool clear;  // a Clear button per box
};

// Export is the one kind with two boxes. Their order, import and then export, must match
// globalsOf; swapping them in one place only would show and store each folder under the other's
// label.
FormText formText(FolderFormKind kind) {
    switch (kind) {
    case FolderFormKind::Data:
        return {"Data Location", "Enter the Data Location", {{"DataLocation", "Data Location"}}, false};
    case FolderFormKind::Update:
        return {"Location for Tarven Updates",
                "Enter the Location to Check for Updates to TARVEN",
                {{"UpdateLocation", "Update Location"}},
                true};
    case FolderFormKind::Export:
        return {"Import / Export Folders",
                "Enter the Locations to Import/Export Data To/From",
                {{"ImportFolder", "Import New/Completed Surveys From"},
                 {"ExportFolder", "Export New/Completed Surveys to"}},
                true};
    case FolderFormKind::WebSite:
        return {"Location of WebSite",
                "Enter the Location of WebSite ASP pages",
                {{"WebSiteLocation", "Web Site Location"}},
                true};
    case FolderFormKind::Document:
        return {"Document Data Location",
                "Enter the Location of the Actual Documents",
                {{"DocumentLocation", "Data Location"}},
                false};
    }
    return {};
}

// The pointers lead into `g` itself, so a write through them changes the program's setting
// directly, with no copying back when the form closes.
std::vector<QString*> globalsOf(FolderFormKind kind, Globals& g) {
    switch (kind) {
    case FolderFormKind::Data: return {&g.dataLocation};
    case FolderFormKind::Update: return {&g.updateFolder};
    case FolderFormKind::Export: return {&g.newSurveyDir, &g.sendSurveyDir};
    case FolderFormKind::Document: return {&g.documentLocation};
    case FolderFormKind::WebSite: return {};  // held by the web side's details, handed in
    }
    return {};
}

QLabel* threeLines(const QString& a, const QString& b, const QString& c, QWidget* parent) {
    auto* label = new QLabel(a + QLatin1Char('\n') + b + QLatin1Char('\n') + c, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

QString chooseFolderWithDialog(QWidget* parent, const QString& prompt, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, prompt, startFolder);
}

FolderForm::FolderForm(FolderFormKind kind, Globals& g, Prompts& prompts, ChooseFolder choose,
                       QWidget* parent)
    : FolderForm(kind, globalsOf(kind, g), g, prompts, std::move(choose), parent) {}

// The web-site folder is not a member of Globals, so its address is handed on as a list of one
// string. From there the form treats it like the other settings.
FolderForm::FolderForm(QString& webSiteFolder, Globals& g, Prompts& prompts, ChooseFolder choose,
                       QWidget* parent)
    : FolderForm(FolderFormKind::WebSite, {&webSiteFolder}, g, prompts, std::move(choose), parent) {}

// Both public constructors end here. `globals[i]` belongs to `text.boxes[i]`, and that same index
// becomes the grid row, the place in boxes_ and the argument of browse() and clear(). An empty
// `choose` is replaced by the real folder dialog.
FolderForm::FolderForm(FolderFormKind kind, const std::vector<QString*>& globals, Globals& g,
                       Prompts& prompts, ChooseFolder choose, QWidget* parent)
    : QDialog(parent), kind_(kind), prompts_(prompts), programFolder_(g.whereAmI),
      choose_(choose ? std::move(choose) : ChooseFolder(chooseFolderWithDialog)) {
    const FormText text = formText(kind);
    setWindowTitle(QString::fromUtf8(text.caption));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    message_ = messageLine(QString::fromUtf8(text.message), this);
    layout->addWidget(message_);

    // The data form alone carries this extra advice, because a folder that was found before may be
    // missing just through a lost network connection.
    if (kind == FolderFormKind::Data) {
        layout->addWidget(threeLines(
            g.systemName + QStringLiteral(" Needs to know where to find it's data."),
            QStringLiteral("YOU SHOULD USE THE 'BROWSE' BUTTON TO SELECT A LOCATION, OR ENTER IT DIRECTLY"),
            QStringLiteral("INTO THE DATA LOCATION BOX - WHEN READY CLICK ON THE 'OK' BUTTON."), this));
        layout->addWidget(threeLines(
            QStringLiteral("If this workstation has been able to access ") + g.systemName +
                QStringLiteral(" in the recent past"),
            QStringLiteral("YOU SHOULD CHECK WITH YOUR IT SUPPORT REPRESENTATIVE BEFORE CONTINUING"),
            QStringLiteral("AS YOU MAY HAVE LOST YOUR NETWORK CONNECTION."), this));
    }

    auto* grid = new QGridLayout;
    // With two boxes the buttons must stand next to the box they act on. The forms with one box
    // put them in the bottom row instead.
    const bool besideEachBox = kind == FolderFormKind::Export;
    for (size_t i = 0; i < text.boxes.size(); ++i) {
        Box b;
        b.global = globals[i];
        b.box = new EntryBox(QString::fromUtf8(text.boxes[i].name), EntryKind::Plain, kFolderWidth, this);
        b.box->setUpperCase(kUpperCaseFolders);
        if (kind == FolderFormKind::Export) detachShortcutPopup(b.box);
        b.box->setText(*b.global);
        b.box->setMinimumWidth(360);
        b.browse = makeButton(QStringLiteral("Browse"), this);
        // Stays null for the kinds without a Clear button, so the code below tests it before use.
        if (text.clear) b.clear = makeButton(QStringLiteral("Clear"), this);
        const int row = int(i);
        grid->addWidget(labelFor(b.box, QString::fromUtf8(text.boxes[i].label), this), row, 0);
        grid->addWidget(b.box, row, 1);
        if (besideEachBox) {
            grid->addWidget(b.browse, row, 2);
            // Relies on the Export entry of formText asking for Clear buttons; without that there
            // would be no widget to add here.
            grid->addWidget(b.clear, row, 3);
        }
        const int index = int(i);
        // The lambda carries the index, not the Box: `b` is a local that is copied into boxes_,
        // and the vector may move its elements as it grows. Connecting browse directly would pass
        // the checked flag of clicked as the index.
        connect(b.browse, &QPushButton::clicked, this, [this, index] { browse(index); });
        if (b.clear) connect(b.clear, &QPushButton::clicked, this, [this, index] { clear(index); });
        boxes_.push_back(b);
    }
    layout->addLayout(grid);

    ok_ = makeButton(QStringLiteral("&Ok"), this);
    quit_ = new QuitButton(this);
    connect(ok_, &QPushButton::clicked, this, &FolderForm::ok);
    if (besideEachBox) {
        layout->addLayout(buttonRow({ok_, quit_}));
    } else {
        // Just the first box's buttons are placed here, so a new kind with several boxes has to
        // take the besideEachBox path.
        auto* row = buttonRow({ok_, boxes_[0].browse});
        if (boxes_[0].clear) row->addWidget(boxes_[0].clear);
        if (kind == FolderFormKind::WebSite) {
            forceCheck_ = makeButton(QStringLiteral("Force Check for Update at Next Scan"), this);
            connect(forceCheck_, &QPushButton::clicked, this, &FolderForm::forceCheck);
            row->addWidget(forceCheck_);
        }
        row->addWidget(quit_);
        layout->addLayout(row);
    }
    boxes_[0].box->setFocus(Qt::OtherFocusReason);
}

// Goes through the boxes from top to bottom and stops at the first one the rules refuse. The form
// then stays open, and the boxes below are not looked at until the next Ok. It closes only when
// every box has passed.
void FolderForm::ok() {
    PromptsParent parent(prompts_, this);
    const FolderBoxRules rules = folderBoxRules(kind_);
    FolderOps ops = FolderOps::real();
    // Must be set before the loop, as the checks take a relative folder from here.
    ops.base = programFolder_;
    for (const Box& b : boxes_) {
        if (!checkFolderBox(b.box->text(), *b.global, rules, prompts_, ops)) {
            focusBox(b.box);  // the box the message was about
            return;
        }
    }
    accept();
}

// The dialog starts from the stored setting, not from text typed but not yet confirmed. A chosen
// folder goes into the setting as well as the box, so leaving with Quit afterwards does not undo
// it. An empty answer changes neither, and the box gets the focus either way.
void FolderForm::browse(int i) {
    const Box& b = boxes_[size_t(i)];
    const QString folder = chosenFolder(choose_(this, QStringLiteral("Location"), *b.global));
    if (!folder.isEmpty()) {
        *b.global = folder;
        b.box->setText(folder);
    }
    b.box->setFocus(Qt::OtherFocusReason);
}

// Leaves the setting itself alone: the empty text reaches the folder rules when Ok is pressed, and
// Quit keeps the old folder. The Export form does not move the focus to the cleared box.
void FolderForm::clear(int i) {
    const Box& b = boxes_[size_t(i)];
    b.box->clear();
    if (kind_ == FolderFormKind::Update || kind_ == FolderFormKind::WebSite)
        b.box->setFocus(Qt::OtherFocusReason);
}

// Works on the text now in the box, which may differ from the stored folder. Its button exists
// only on the web-site form, whose single box is number 0.
void FolderForm::forceCheck() {
    PromptsParent parent(prompts_, this);
    forceWebSiteCheck(boxes_[0].box->text(), prompts_);
}

namespace {

// The result of exec() is dropped, so callers cannot tell Ok from Quit; what they get is the state
// of the settings afterwards.
void runFolderForm(FolderFormKind kind, Globals& g, Prompts& prompts, QWidget* parent, ChooseFolder choose) {
    FolderForm form(kind, g, prompts, std::move(choose), parent);
    form.exec();
}

}  // namespace

void runDataLocationForm(Globals& g, Prompts& prompts, QWidget* parent, ChooseFolder choose) {
    runFolderForm(FolderFormKind::Data, g, prompts, parent, std::move(choose));
}

void runUpdateFolderForm(Globals& g, Prompts& prompts, QWidget* parent, ChooseFolder choose) {
    runFolderForm(FolderFormKind::Update, g, prompts, parent, std::move(choose));
}

void runExportFoldersForm(Globals& g, Prompts& prompts, QWidget* parent, ChooseFolder choose) {
    runFolderForm(FolderFormKind::Export, g, prompts, parent, std::move(choose));
}

void runDocumentFolderForm(Globals& g, Prompts& prompts, QWidget* parent, ChooseFolder choose) {
    runFolderForm(FolderFormKind::Document, g, prompts, parent, std::move(choose));
}

void runWebSiteFolderForm(QString& webSiteFolder, Globals& g, Prompts& prompts, QWidget* parent,
                          ChooseFolder choose) {
    // Cannot go through runFolderForm, which finds its strings in Globals by kind.
    FolderForm form(webSiteFolder, g, prompts, std::move(choose), parent);
    form.exec();
}

// --- WORDLOC -----------------------------------------------------------------------------------

QString chooseProgramWithDialog(QWidget* parent, const QString& startFolder) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Location of MS Word Program"), startFolder,
                                        QStringLiteral("Programs (*.exe *.EXE)"));
}

// Keeps references to `oleSetting` and `g`, so both must outlive the form. `oleSetting` is only
// read here, to fill the boxes.
WordLocationForm::WordLocationForm(QString& oleSetting, Globals& g, ChooseProgram choose,
                                   SettingsContext settings, QWidget* parent)
    : QDialog(parent), oleSetting_(oleSetting), g_(g),
      choose_(choose ? std::move(choose) : ChooseProgram(chooseProgramWithDialog)),
      settings_(std::move(settings)) {
    setWindowTitle(QStringLiteral("Location of MS Word Program"));
    setModal(true);

    auto* note = new QLabel(
        g.systemName +
            QStringLiteral(" controls Microsoft Word through OLE automation to make its documents. "
                           "If that fails on this workstation, point it here at the Word program "
                           "file (WINWORD.EXE) and save."),
        this);
    note->setWordWrap(true);

    folder_ = new EntryBox(QStringLiteral("ExecutableLocation"), EntryKind::Plain, kFolderWidth, this);
    file_ = new EntryBox(QStringLiteral("ExecutableName"), EntryKind::Plain, kFolderWidth, this);
    for (EntryBox* box : {folder_, file_}) {
        // A program path keeps its letters as they are on every platform, unlike the folder boxes.
        // Being read-only, the two boxes change only through the chooser and Clear, which set both
        // together, so folder and file name always belong to the same path.
        box->setUpperCase(false);
        box->setReadOnly(true);
        box->setMinimumWidth(360);
    }
    const ProgramLocation shown = splitProgramLocation(oleSetting);
    folder_->setText(shown.folder);
    file_->setText(shown.file);
    chooseButton_ = makeButton(QStringLiteral("..."), this);
    // The caption "..." tells a screen reader nothing, so the button gets a spoken name.
    chooseButton_->setAccessibleName(QStringLiteral("Choose the Word program file"));
    clear_ = makeButton(QStringLiteral("&Clear"), this);
    save_ = makeButton(QStringLiteral("&Save"), this);
    quit_ = new QuitButton(this);
    connect(chooseButton_, &QPushButton::clicked, this, &WordLocationForm::chooseProgram);
    connect(clear_, &QPushButton::clicked, this, &WordLocationForm::clear);
    connect(save_, &QPushButton::clicked, this, &WordLocationForm::save);

    auto* grid = new QGridLayout;
    grid->addWidget(labelFor(folder_, QStringLiteral("Location of Executable"), this), 0, 0);
    grid->addWidget(folder_, 0, 1);
    grid->addWidget(chooseButton_, 0, 2);
    grid->addWidget(labelFor(file_, QStringLiteral("File Name"), this), 1, 0);
    grid->addWidget(file_, 1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(grid);
    layout->addLayout(buttonRow({save_, clear_, quit_}));
    // The boxes cannot be typed into, so the focus starts on the button that fills them.
    chooseButton_->setFocus(Qt::OtherFocusReason);
}

// Fills the boxes only; the setting waits for save(). A cancelled dialog leaves both boxes as they
// were.
void WordLocationForm::chooseProgram() {
    // The dialog starts in the shown folder, made the current folder when it answers; a folder
    // that does not is passed over quietly.
    const QString folder = folder_->text().trimmed();
    // The current folder belongs to the whole process and is not put back afterwards, so relative
    // paths used elsewhere are affected too.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) QDir::setCurrent(folder);
    const QString chosen = choose_(this, folder);
    if (chosen.isEmpty()) return;
    // Qt's file dialogs answer with forward slashes, so the path is turned into the platform's
    // form before it is split and shown.
    const ProgramLocation picked = splitProgramLocation(QDir::toNativeSeparators(chosen));
    folder_->setText(picked.folder);
    file_->setText(picked.file);
}

// Saving after this stores an empty setting, since both halves are then empty.
void WordLocationForm::clear() {
    folder_->clear();
    file_->clear();
}

// Joins the halves with no separator between them, so the folder text must end in its own:
// "C:\OFFICE\" and "WINWORD.EXE" give "C:\OFFICE\WINWORD.EXE". The form closes only after the
// settings file has been rewritten.
void WordLocationForm::save() {
    oleSetting_ = folder_->text() + file_->text();
    updateIniFile(g_, settings_);
    accept();
}

void runWordLocationForm(QString& oleSetting, Globals& g, QWidget* parent, ChooseProgram choose,
                         const SettingsContext& settings) {
    WordLocationForm form(oleSetting, g, std::move(choose), settings, parent);
    form.exec();
}

// Adapts a four-argument form function to the three-argument runner. The empty chooser passed on
// makes the form's constructor pick the real dialog. The function pointer is captured by value, so
// the runner can be kept after this call returns.
FolderFormRunner folderFormRunner(void (*run)(Globals&, Prompts&, QWidget*, ChooseFolder)) {
    return [run](Globals& g, Prompts& prompts, QWidget* parent) { run(g, prompts, parent, {}); };
}

// An empty std::function counts as false, so a caller that supplies no form gets the real one.
FolderFormRunner folderFormOr(const FolderFormRunner& form,
                              void (*run)(Globals&, Prompts&, QWidget*, ChooseFolder)) {
    return form ? form : folderFormRunner(run);
}

}  // namespace tarven
