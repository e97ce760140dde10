/*
 * Compares the stored database version with the program's and shows the explanation and buttons
 * that fit the result. The state is worked out once, in the constructor, and runStructureForm()
 * reads it before deciding whether to show the form at all. Pressing the update button runs
 * StructureUpgrade synchronously, with its messages going to the version line and the text area.
 * Outcomes that leave the program usable end in the "Done" button; a lock, a database in use or
 * one that cannot be opened ends the program with exit code 1.
 */
#include "database/ui/StructureForm.h"

#include "platform/Prompts.h"
#include "shell/ErrorHandlers.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarven {

namespace {

// Gives messageLine() an object name, by which the widget can be found.
QLineEdit* readOnlyLine(const QString& name, const QString& text, QWidget* parent) {
    QLineEdit* line = messageLine(text, parent);
    line->setObjectName(name);
    return line;
}

QPushButton* plainButton(const QString& name, const QString& text, QWidget* parent) {
    QPushButton* b = makeButton(text, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

StructureForm::StructureForm(Globals& g, Prompts& prompts, const std::optional<QString>& stored,
                             QWidget* parent, EndProgram endProgram)
    : QDialog(parent), g_(g), prompts_(prompts), endProgram_(std::move(endProgram)),
      state_(structureState(stored, g.version)) {
    setObjectName(QStringLiteral("STRUCTUR"));
    setWindowTitle(QStringLiteral("Updating Database Structure"));
    setModal(true);

    // A missing version record is shown as an empty database version; state_ was already derived
    // from the untrimmed optional, so this text is for display only.
    const QString storedText = stored.value_or(QString()).trimmed();
    versionLine_ = readOnlyLine(QStringLiteral("VersionLine"),
                                QStringLiteral("System Version: ") + g_.version.trimmed() +
                                    QStringLiteral("  Database Version:") + storedText,
                                this);
    folderLine_ = readOnlyLine(QStringLiteral("FolderLine"), g_.dataLocation, this);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("Explanation"));
    text_->setReadOnly(true);
    text_->setAccessibleName(QStringLiteral("Explanation"));

    exit_ = plainButton(QStringLiteral("ExitSystem"), QStringLiteral("E&xit System"), this);
    update_ = plainButton(QStringLiteral("UpdateNow"), QStringLiteral("&Update Structure Now"), this);
    doNotUpdate_ =
        plainButton(QStringLiteral("DoNotUpdate"), QStringLiteral("Do &Not Update Structure Now"), this);
    done_ = plainButton(QStringLiteral("Done"), QStringLiteral("&Done"), this);
    // "Done" accepts and "Do Not Update" rejects the dialog, while "Exit System" goes through
    // end() and so ends the program.
    connect(exit_, &QPushButton::clicked, this, &StructureForm::exitSystem);
    connect(update_, &QPushButton::clicked, this, &StructureForm::updateNow);
    connect(doNotUpdate_, &QPushButton::clicked, this, &QDialog::reject);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);

    QHBoxLayout* buttons = buttonRow({update_, doNotUpdate_, done_}, false);
    // The stretch pushes "Exit System" to the far end, apart from the buttons that go on with the
    // program.
    buttons->addStretch();
    buttons->addWidget(exit_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(versionLine_);
    layout->addWidget(folderLine_);
    layout->addWidget(text_);
    layout->addLayout(buttons);

    // These three start hidden explicitly, so showing the dialog does not reveal them; the state
    // then shows the ones that apply. "Exit System" stays visible in each state.
    update_->hide();
    doNotUpdate_->hide();
    done_->hide();
    switch (state_) {
    case StructureState::Newer:
        text_->setPlainText(
            QStringLiteral("This copy of the system is out-of-date.\n"
                           "Contact support to get it updated ASAP. \n"
                           "Your User Rights Have been set to View Only."));
        done_->show();
        break;
    case StructureState::Older:
        text_->setPlainText(QStringLiteral("Database Structure Not up-to-date, Update It Now"));
        update_->show();
        doNotUpdate_->show();
        break;
    // Leaves the text empty and shows no further button, because runStructureForm() does not open
    // the form in this state.
    case StructureState::UpToDate: break;
    }
}

// Exit code 0 comes from the user's own exit, 1 from an update that could not go on.
void StructureForm::end(int exitCode) {
    endTheProgram(endProgram_, exitCode);
    done(QDialog::Rejected);  // reached only when the program did not end (tests)
}

void StructureForm::exitSystem() { end(0); }

void StructureForm::updateNow() {
    // Hidden for good: once an update has been tried, the form offers only "Done" and "Exit
    // System", so it cannot be started twice from here.
    update_->hide();
    doNotUpdate_->hide();
    PromptsParent parent(prompts_, this);

    StructureUpgrade upgrade(g_.dataLocation, g_.version);
    StructureUpgrade::Report report;
    // From here on the version line shows the upgrade's current message in place of the two
    // versions. Both callbacks repaint at once, since run() holds the event loop until it returns.
    report.messageLine = [this](const QString& t) {
        versionLine_->setText(t);
        versionLine_->repaint();
    };
    report.line = [this](const QString& t) {
        text_->appendPlainText(t);
        text_->repaint();
    };
    UpgradeOutcome outcome = UpgradeOutcome::Completed;
    try {
        outcome = upgrade.run(report);
    } catch (const std::exception& e) {
        // When usual() returns true the form stays open and can be left through "Done"; otherwise
        // the program ends with exit code 1.
        if (!usual(g_, prompts_, e)) {
            end(1);
            return;
        }
        done_->show();
        return;
    }
    // The cases that break reach the "Done" button below; those that call end(1) return, so that
    // "Done" is not offered after them.
    switch (outcome) {
    case UpgradeOutcome::Completed: break;
    case UpgradeOutcome::UpToDate:
        text_->appendPlainText(
            QStringLiteral("Database Structure is already up-to-date - nothing has been changed"));
        break;
    case UpgradeOutcome::NoStep:
        // Nothing was changed: say so plainly instead of reporting a completed update.
        text_->appendPlainText(QStringLiteral("No update step applies to Database Version ") +
                               upgrade.storedVersion() + QStringLiteral(" - nothing has been changed"));
        break;
    // Both lock outcomes are treated alike here, unlike in the build form, where a lock already
    // present lets the user try again.
    case UpgradeOutcome::LockPresent:
    case UpgradeOutcome::LockFailed:
        prompts_.message(QStringLiteral("Unable to Lock System"), QStringLiteral("Error"), Icon::None);
        end(1);
        return;
    case UpgradeOutcome::InUse:
        prompts_.message(QStringLiteral("Cannot Update - the Project is in use by another User"),
                         QStringLiteral("Problem"), Icon::Exclamation);
        end(1);
        return;
    case UpgradeOutcome::CannotOpen: {
        const QString crlf = QString::fromLatin1(Globals::crlf);
        prompts_.message(QStringLiteral("Cannot Update - the database could not be opened or read") + crlf +
                             crlf + upgrade.openProblem() + crlf + crlf +
                             QStringLiteral("Nothing has been changed."),
                         QStringLiteral("Problem"), Icon::Exclamation);
        end(1);
        return;
    }
    }
    done_->show();
    done_->setFocus(Qt::OtherFocusReason);
}

void runStructureForm(Globals& g, Prompts& prompts, const std::optional<QString>& stored, QWidget* parent,
                      EndProgram endProgram) {
    // The constructor cannot keep itself from being shown, so the form is built first and its
    // state asked before exec(). For equal versions it is destroyed without having appeared.
    StructureForm form(g, prompts, stored, parent, std::move(endProgram));
    if (form.state() == StructureState::UpToDate) return;
    form.exec();
}

}  // namespace tarven
