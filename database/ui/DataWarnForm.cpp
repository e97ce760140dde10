/*
 * Warns that the data folder has gone and offers two ways on: choose another location, or quit the
 * program. Choosing a location sets the shared flag and closes the dialog. Quitting goes through
 * reject, which asks for confirmation and then hands over to the end-of-program callback given at
 * construction.
 */
#include "database/ui/DataWarnForm.h"

#include "platform/Prompts.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"

#include <QFormLayout>
#include <QHBoxLayout>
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

    message_ = messageLine(QStringLiteral("Cannot Locate Data"), this);

    const QChar nl = u'\n';
    explanation_ = new QLabel(
        g_.systemName +
            QStringLiteral(" used to look for its data in the folder below. Now, for some reason,") + nl +
            QStringLiteral("IT IS NO LONGER AVAILABLE.") + nl + nl +
            QStringLiteral(
                "THIS IS NOT NORMAL AND MAY WELL MEAN THAT YOU HAVE LOST YOUR NETWORK CONNECTION.") +
            nl + nl +
            QStringLiteral("Rather than continuing, which may result in the creation of a new database") +
            nl + QStringLiteral("YOU SHOULD CHECK WITH YOUR IT SUPPORT REPRESENTATIVE") + nl +
            QStringLiteral("IF YOU CREATE A NEW DATABASE, YOU MAY NOT BE ABLE TO USE IT."),
        this);
    explanation_->setObjectName(QStringLiteral("Explanation"));
    explanation_->setWordWrap(true);

    oldLocation_ = new QLineEdit(g_.dataLocation, this);
    oldLocation_->setObjectName(QStringLiteral("OldDataLocation"));
    // Read-only still lets the user select and copy the path, for instance to pass it to support.
    oldLocation_->setReadOnly(true);
    auto* rows = new QFormLayout;
    addLabelledRow(rows, QStringLiteral("Old Data Location"), oldLocation_);
    oldLocation_->setAccessibleName(QStringLiteral("Old Data Location"));

    ok_ = makeButton(QStringLiteral("&Ok - Select New Location"), this);
    ok_->setObjectName(QStringLiteral("Ok"));
    quit_ = new QuitButton(this);  // closes through reject(), which asks first
    quit_->setText(QStringLiteral("Quit System for Now"));
    connect(ok_, &QPushButton::clicked, this, &DataWarnForm::ok);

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
    g_.warning = true;
    accept();
}

// Qt routes Escape and the title bar's close button here as well, so they ask the same question.
// On No the function returns without closing, and the form stays open with the flag unchanged.
void DataWarnForm::reject() {
    {
        // Lives only for this block, so it is gone before the program is ended.
        PromptsParent parent(prompts_, this);
        if (!prompts_.yesNo(QStringLiteral("Quit System"), QStringLiteral("Exit Now"))) return;
    }
    endTheProgram(endProgram_, 0);
    // Leaves g_.warning as the caller set it, unlike ok(). The qualified name avoids calling this
    // override again.
    QDialog::reject();  // reached only when the program did not end (tests)
}

void runDataWarnForm(Globals& g, Prompts& prompts, QWidget* parent, EndProgram endProgram) {
    // The callback is moved into the form, which holds it until the user quits; g and prompts are
    // held by reference and must outlive the call.
    DataWarnForm form(g, prompts, parent, std::move(endProgram));
    form.exec();
}

}  // namespace tarven
