/*
 * Warns that the known data folder cannot be reached and makes the user choose between picking a
 * new location and leaving the program. The choice to go on is passed back through the shared
 * globals, not through a return value. Leaving is confirmed first, and a "no" brings the user back
 * to the same form.
 */
#include "database/DataWarnForm.h"

#include "platform/Prompts.h"
#include "shell/Globals.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarven {

DataWarnForm::DataWarnForm(Globals& g, Prompts& prompts, QWidget* parent, EndProgram endProgram)
    : QDialog(parent), g_(g), prompts_(prompts), endProgram_(std::move(endProgram)) {
    setObjectName(QStringLiteral("DATAWARN"));
    setWindowTitle(QStringLiteral("Data Location"));
    setModal(true);

    message_ = new QLineEdit(QStringLiteral("Cannot Locate Data"), this);
    // Shown as a field but kept out of the tab order, since there is nothing to type in it.
    message_->setObjectName(QStringLiteral("MessageLine"));
    message_->setReadOnly(true);
    message_->setFocusPolicy(Qt::NoFocus);

    const QChar nl = u'\n';
    explanation_ = new QLabel(
        g_.systemName + QStringLiteral(" used to look for its data in the folder below. Now, for some reason,") + nl +
            QStringLiteral("IT IS NO LONGER AVAILABLE.") + nl + nl +
            QStringLiteral("THIS IS NOT NORMAL AND MAY WELL MEAN THAT YOU HAVE LOST YOUR NETWORK CONNECTION.") + nl +
            nl + QStringLiteral("Rather than continuing, which may result in the creation of a new database") + nl +
            QStringLiteral("YOU SHOULD CHECK WITH YOUR IT SUPPORT REPRESENTATIVE") + nl +
            QStringLiteral("IF YOU CREATE A NEW DATABASE, YOU MAY NOT BE ABLE TO USE IT."),
        this);
    explanation_->setObjectName(QStringLiteral("Explanation"));
    explanation_->setWordWrap(true);

    oldLocation_ = new QLineEdit(g_.dataLocation, this);
    oldLocation_->setObjectName(QStringLiteral("OldDataLocation"));
    oldLocation_->setReadOnly(true);
    auto* rows = new QFormLayout;
    auto* label = new QLabel(QStringLiteral("Old Data Location"), this);
    label->setBuddy(oldLocation_);
    oldLocation_->setAccessibleName(label->text());
    rows->addRow(label, oldLocation_);

    ok_ = new QPushButton(QStringLiteral("&Ok - Select New Location"), this);
    ok_->setObjectName(QStringLiteral("Ok"));
    quit_ = new QPushButton(QStringLiteral("Quit System for Now"), this);
    quit_->setObjectName(QStringLiteral("Quit"));
    quit_->setAccessibleName(QStringLiteral("Quit"));
    // Escape presses the button, so it goes through the same question as a click.
    quit_->setShortcut(QKeySequence(Qt::Key_Escape));
    // Buttons in a dialog are auto-default unless told otherwise; with both settings off, Enter
    // does not choose for the user.
    for (QPushButton* b : {ok_, quit_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(ok_, &QPushButton::clicked, this, &DataWarnForm::ok);
    connect(quit_, &QPushButton::clicked, this, &DataWarnForm::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok_);
    buttons->addStretch();
    buttons->addWidget(quit_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addWidget(explanation_);
    layout->addLayout(rows);
    layout->addLayout(buttons);
}

void DataWarnForm::ok() {
    // Set before the dialog closes, so the flag is in place when exec() returns.
    g_.warning = true;
    accept();
}

// Closing the window also arrives here through QDialog, so it cannot skip the question.
void DataWarnForm::reject() {
    QWidget* previous = prompts_.parent();
    // The question is parented to this form while it is asked, then the earlier parent is put back
    // whatever the answer.
    prompts_.setParent(this);
    const bool quit = prompts_.yesNo(QStringLiteral("Quit System"), QStringLiteral("Exit Now"));
    prompts_.setParent(previous);
    if (!quit) return;
    endTheProgram(endProgram_, 0);
    QDialog::reject();  // reached only when the program did not end (tests)
}

// Blocks until the form closes. The dialog's result is dropped, so callers look at `g.warning`.
void runDataWarnForm(Globals& g, Prompts& prompts, QWidget* parent, EndProgram endProgram) {
    DataWarnForm form(g, prompts, parent, std::move(endProgram));
    form.exec();
}

}  // namespace tarven
