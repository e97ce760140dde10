/*
 * Runs an online update check from a dialog and gives OnlineUpdate the callbacks through which it
 * changes the form. The constructor builds all the widgets once, with the download panel hidden.
 * check() resets fields, binds an UpdateView to the form and runs the update within the click,
 * leaving the outcome in lastEnd_; showPanel() is called back from that run.
 */
#include "setup/ui/OnlineUpdateForm.h"

#include "platform/Prompts.h"
#include "shell/Globals.h"
#include "shell/InstallSettings.h"
#include "shell/ui/FormBlocks.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace tarven {

namespace {

constexpr int kProgressCells = 20;

// Read-only and without focus, so Tab passes over the field and typing cannot alter it.
QLineEdit* valueField(const QString& name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    return field;
}

}  // namespace

OnlineUpdateForm::OnlineUpdateForm(Globals& g, Prompts& prompts, const InstallSettings& install,
                                   OnlineUpdateSeams seams, QWidget* parent)
    : QDialog(parent), g_(g), prompts_(prompts), install_(install), seams_(std::move(seams)) {
    setObjectName(QStringLiteral("ONLINEUPDATE"));
    setWindowTitle(QStringLiteral("Online Update Check"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    // Holds the dialog at the size its layout asks for. A hidden widget takes no room in a layout,
    // which is how the form is shorter without the panel.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(heading(QStringLiteral("Online Update Check"), this), 0, Qt::AlignHCenter);
    message_ = messageLine(QString(), this);
    message_->setMinimumWidth(420);
    layout->addWidget(message_);

    // The download panel: hidden, and the form shortened by its height, until a download starts.
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("DownloadPanel"));
    auto* panelLayout = new QVBoxLayout(panel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(new QLabel(QStringLiteral("Progress"), panel_));
    auto* cells = new QHBoxLayout;
    cells->setSpacing(2);
    for (int i = 0; i < kProgressCells; ++i) {
        auto* cell = new QFrame(panel_);
        cell->setFrameStyle(QFrame::Box | QFrame::Plain);
        cell->setFixedSize(16, 16);
        // A child widget does not paint its own Window colour by default; without this the white
        // set below would not show.
        cell->setAutoFillBackground(true);
        QPalette p = cell->palette();
        p.setColor(QPalette::Window, Qt::white);
        cell->setPalette(p);
        cells->addWidget(cell);
    }
    // Takes up the spare width so the cells stay together on the left: 20 cells of 16 pixels and
    // 19 gaps of 2 make 358, within the 420 the message line asks for.
    cells->addStretch();
    panelLayout->addLayout(cells);

    auto* fields = new QGridLayout;
    fileSize_ = valueField(QStringLiteral("FileSize"), panel_);
    downloaded_ = valueField(QStringLiteral("Downloaded"), panel_);
    percent_ = valueField(QStringLiteral("Percent"), panel_);
    percent_->setMaximumWidth(60);
    percent_->setAccessibleName(QStringLiteral("Per cent downloaded"));
    started_ = valueField(QStringLiteral("StartedAt"), panel_);
    remaining_ = valueField(QStringLiteral("TimeRemaining"), panel_);
    fields->addWidget(labelFor(fileSize_, QStringLiteral("File Size"), panel_), 0, 0);
    fields->addWidget(fileSize_, 0, 1);
    fields->addWidget(labelFor(downloaded_, QStringLiteral("Downloaded thus far"), panel_), 1, 0);
    fields->addWidget(downloaded_, 1, 1);
    fields->addWidget(percent_, 1, 2);
    fields->addWidget(labelFor(started_, QStringLiteral("Started Download at"), panel_), 2, 0);
    fields->addWidget(started_, 2, 1);
    fields->addWidget(labelFor(remaining_, QStringLiteral("Approx. Time Remaining"), panel_), 3, 0);
    fields->addWidget(remaining_, 3, 1);
    panelLayout->addLayout(fields);
    panel_->hide();
    layout->addWidget(panel_);

    // The buttons sit just below the message line, and below the panel once it shows.
    check_ = makeButton(QStringLiteral("&Check On-Line for an Update Now"), this);
    quit_ = new QuitButton(this);
    connect(check_, &QPushButton::clicked, this, &OnlineUpdateForm::check);
    layout->addLayout(buttonRow({check_, quit_}));
}

// The message line is emptied whenever the window becomes active, so also on return from another
// window. The event still goes to QDialog, which needs it for its own handling.
bool OnlineUpdateForm::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) message_->clear();
    return QDialog::event(e);
}

void OnlineUpdateForm::showPanel() {
    // Shown before adjustSize(), so that the new size includes the panel.
    panel_->show();
    adjustSize();
}

void OnlineUpdateForm::check() {
    PromptsParent parent(prompts_, this);
    check_->setEnabled(false);
    fileSize_->setText(QStringLiteral("0"));
    // The time of the press stands until the update reports a start time through setStartedAt.
    started_->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    remaining_->clear();

    UpdateView view;
    // These callbacks hold the form's address. They move into update, a local of this method, so
    // they are gone before the form can be.
    view.showDownloadPanel = [this] { showPanel(); };
    view.setMessage = [this](const QString& text) { message_->setText(text); };
    view.setStartedAt = [this](const QString& time) { started_->setText(time); };

    // The button comes back after every end but the hand-off, which ends the program.
    struct Enable {
        // Done in a destructor so that it also happens when run() throws. The guard is declared
        // before update and therefore destroyed after it, so the button returns once the update
        // object is gone.
        QPushButton* button;
        ~Enable() { button->setEnabled(true); }
    } enable{check_};
    OnlineUpdate update(g_, prompts_, install_, seams_, std::move(view));
    // Assigned only when run() returns; after an exception lastEnd_ still holds the result of the
    // check before.
    lastEnd_ = update.run();
}

// The form keeps references to g, prompts and install, which must live until exec() returns.
void runOnlineUpdateForm(Globals& g, Prompts& prompts, const InstallSettings& install, QWidget* parent,
                         OnlineUpdateSeams seams) {
    OnlineUpdateForm form(g, prompts, install, std::move(seams), parent);
    form.exec();
}

}  // namespace tarven
