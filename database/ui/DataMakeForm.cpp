/*
 * Asks for a yes or no before a new database is created and leaves the answer in the shared
 * Globals, not in the dialog's result code. Both ways of closing write the flag first and then
 * close, so it is settled when exec returns.
 */
#include "database/ui/DataMakeForm.h"

#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarven {

// Keeps a reference to g, which must outlive the form. The widgets are children of the dialog and
// are deleted with it.
DataMakeForm::DataMakeForm(Globals& g, QWidget* parent) : QDialog(parent), g_(g) {
    setObjectName(QStringLiteral("DATAMAKE"));
    setWindowTitle(QStringLiteral("Data Location"));
    setModal(true);
    // The two buttons (and Escape, which answers No) are the only ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    message_ = messageLine(QStringLiteral("Create New Database"), this);

    explanation_ =
        new QLabel(QStringLiteral("Are You Sure You Want To Create A New ") + g_.systemName +
                       QStringLiteral(" Database") + u'\n' + QStringLiteral("IN FOLDER: ") + g_.dataLocation,
                   this);
    explanation_->setObjectName(QStringLiteral("Explanation"));
    explanation_->setWordWrap(true);

    ok_ = makeButton(QStringLiteral("&Ok - Create The New Database"), this);
    ok_->setObjectName(QStringLiteral("Ok"));
    no_ = makeButton(QStringLiteral("&No - Do Not Create The New Database\n(take me back to locate one)"),
                     this);
    no_->setObjectName(QStringLiteral("No"));
    connect(ok_, &QPushButton::clicked, this, &DataMakeForm::ok);
    connect(no_, &QPushButton::clicked, this, &DataMakeForm::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addWidget(explanation_);
    layout->addLayout(buttonRow({ok_, no_}, false));
}

void DataMakeForm::ok() {
    g_.warning = true;
    accept();
}

void DataMakeForm::reject() {
    g_.warning = false;
    // The qualified call closes the dialog; a plain reject() would call this override again
    // without end.
    QDialog::reject();
}

void runDataMakeForm(Globals& g, QWidget* parent) {
    DataMakeForm form(g, parent);
    // Blocks until the user answers. The return value is not needed, as g.warning carries the
    // answer.
    form.exec();
}

}  // namespace tarven
