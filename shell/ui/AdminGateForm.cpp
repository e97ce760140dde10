#include "shell/ui/AdminGateForm.h"

#include "platform/Prompts.h"
#include "shell/DayCode.h"
#include "shell/FieldText.h"
#include "shell/ui/FormBlocks.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tarven {

QDate systemToday() { return QDate::currentDate(); }

AdminGateForm::AdminGateForm(const QString& table, Prompts& prompts, std::function<QDate()> today,
                             QWidget* parent)
    : QDialog(parent), table_(table), prompts_(prompts), today_(std::move(today)) {
    setObjectName(QStringLiteral("ADMNSIGN"));
    setWindowTitle(QStringLiteral("Administrator Password"));
    setModal(true);
    // No window-close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    password_ = new MaskedBox(QStringLiteral("Password"), this);
    ok_ = makeButton(QStringLiteral("&Ok"), this);
    quit_ = new QuitButton(this);

    auto* rows = new QFormLayout;
    addLabelledRow(rows, QStringLiteral("Password"), password_);

    auto* explanation =
        new QLabel(QStringLiteral("You will need to enter the correct Administrator Password in order to "
                                  "continue with this function. To do so, type in the password above and "
                                  "click on the 'Ok' button."),
                   this);
    explanation->setObjectName(QStringLiteral("Explanation"));
    explanation->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("Administrator Password"), this));
    layout->addLayout(rows);
    layout->addWidget(explanation);
    layout->addLayout(buttonRow({ok_, quit_}));

    connect(ok_, &QPushButton::clicked, this, &AdminGateForm::ok);
    password_->setFocus(Qt::OtherFocusReason);
}

void AdminGateForm::ok() {
    okFlag_ = false;
    PromptsParent parent(prompts_, this);
    const QString code = getDayCode(table_, today_ ? today_() : systemToday());
    if (!code.isEmpty() && trimBlanks(password_->text()) == code) {
        okFlag_ = true;
        accept();
        return;
    }
    prompts_.problem(QStringLiteral("Correct Password not entered"));
    focusBox(password_);
}

void AdminGateForm::reject() {
    okFlag_ = false;
    QDialog::reject();
}

bool runAdminGate(const QString& table, Prompts& prompts, QWidget* parent, std::function<QDate()> today) {
    AdminGateForm form(table, prompts, std::move(today), parent);
    form.exec();
    return form.okFlag();
}

}  // namespace tarven
