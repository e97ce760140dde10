/*
 * Shows a grid of read-only progress boxes and runs the database build synchronously in doIt(),
 * which a button press or a zero-delay timer starts. The build hands back notices, and each one
 * goes both to a box on the form and to a progress window. boxes_ ties the two halves together:
 * the constructor fills it under upper-case names and showNotice() looks targets up through box().
 * The outcome then decides whether the form stays open, ends the program, or closes itself through
 * a second pass of doIt().
 */
#include "database/ui/MakeTablesForm.h"

#include "database/Schema.h"
#include "platform/Prompts.h"
#include "shell/ErrorHandlers.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarven {

namespace {

QLineEdit* progressBox(const QString& name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setMinimumWidth(180);
    return box;
}

}  // namespace

MakeTablesForm::MakeTablesForm(Globals& g, Prompts& prompts, bool doItNow, QWidget* parent,
                               EndProgram endProgram)
    : QDialog(parent), g_(g), prompts_(prompts), doItNow_(doItNow), endProgram_(std::move(endProgram)) {
    setObjectName(QStringLiteral("MAKETABL"));
    setWindowTitle(QStringLiteral("Make Tables"));
    setModal(true);

    message_ = messageLine(QStringLiteral("Database in: ") + g_.dataLocation, this);

    // Sixteen table boxes and "Others", in two columns.
    QStringList names = permanentTableNames();
    names << othersBoxName();
    auto* grid = new QGridLayout;
    // Rounds up, so that an odd count puts the extra box in the first column: 17 names give 9
    // rows.
    const int perColumn = int((names.size() + 1) / 2);
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        const QString label = i < 16 ? buildLabel(name) : othersBoxName();
        QLineEdit* box = progressBox(name, this);
        QLabel* l = labelFor(box, label, this);
        box->setAccessibleName(label);
        // Fills column by column, a label and a box taking two grid columns. With 9 rows, index 9
        // lands in row 0, columns 2 and 3, and index 16 in row 7 of the same pair.
        const int row = i % perColumn;
        const int col = (i / perColumn) * 2;
        grid->addWidget(l, row, col);
        grid->addWidget(box, row, col + 1);
        // Stored in upper case because box() upper-cases what it is asked for; "Others" would not
        // be found under its own spelling.
        boxes_.insert(name.toUpper(), box);
    }

    doIt_ = makeButton(QStringLiteral("Do It!"), this);
    doIt_->setObjectName(QStringLiteral("DoIt"));
    quit_ = new QuitButton(this);
    connect(doIt_, &QPushButton::clicked, this, &MakeTablesForm::doIt);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("Make/Index Tables"), this));
    layout->addWidget(message_);
    layout->addLayout(grid);
    layout->addLayout(buttonRow({doIt_, quit_}));

    doIt_->setFocus(Qt::OtherFocusReason);
    if (doItNow_) {
        doIt_->hide();
        quit_->hide();
        // The build starts as soon as the form is up, without a button being pressed.
        QTimer::singleShot(0, this, &MakeTablesForm::doIt);
    }
}

// Writes a notice's text into its box. A table without a box makes box() return null, and the
// notice is then dropped here, though the progress window still shows it.
void MakeTablesForm::showNotice(const BuildNotice& notice) {
    QLineEdit* target = nullptr;
    switch (notice.where) {
    case BuildNotice::Where::MessageLine: target = message_; break;
    case BuildNotice::Where::TableBox: target = box(notice.table); break;
    case BuildNotice::Where::OthersBox: target = box(othersBoxName()); break;
    }
    if (!target) return;
    target->setText(notice.text);
    // Paints at once. The build runs inside doIt(), so an ordinary update would wait until control
    // is back in the event loop.
    target->repaint();
}

QString MakeTablesForm::progressText(const BuildNotice& notice) {
    switch (notice.where) {
    case BuildNotice::Where::MessageLine: return notice.text;
    case BuildNotice::Where::TableBox: return buildLabel(notice.table) + QStringLiteral(": ") + notice.text;
    case BuildNotice::Where::OthersBox: return othersBoxName() + QStringLiteral(": ") + notice.text;
    }
    return notice.text;
}

void MakeTablesForm::end(int exitCode) {
    endTheProgram(endProgram_, exitCode);
    done(QDialog::Rejected);  // reached only when the program did not end (tests)
}

void MakeTablesForm::doIt() {
    // Second pass, after a finished start-up build: the button now means "Continue", so nothing is
    // built again.
    if (continueNext_) {
        accept();
        return;
    }
    PromptsParent parent(prompts_, this);
    // Keeps a second press from starting another build, or quitting, while this one runs.
    doIt_->setEnabled(false);
    quit_->setEnabled(false);
    const auto enableButtons = [this] {
        doIt_->setEnabled(true);
        quit_->setEnabled(true);
    };

    DatabaseBuild build(g_.dataLocation, g_.whereAmI);
    BuildOutcome outcome = BuildOutcome::Done;
    try {
        // Besides the boxes, a progress window: a table's pack or its tags can take a while.
        ProgressSteps steps(prompts_);
        outcome = build.run([this, &steps](const BuildNotice& n) {
            showNotice(n);
            steps.step(progressText(n), n.step, n.steps);
        });
    } catch (const std::exception& e) {
        enableButtons();
        // When usual() returns true the form stays open with its buttons enabled again; otherwise
        // the program ends with exit code 1.
        if (!usual(g_, prompts_, e)) end(1);
        return;
    }
    enableButtons();

    switch (outcome) {
    case BuildOutcome::LockPresent:
        prompts_.message(lockPresentMessage(g_.dataLocation), QStringLiteral("Error"), Icon::None);
        // From now on the form behaves as if opened from the set-up menu; its buttons are shown
        // so that the user can leave it (or try again).
        doItNow_ = false;
        doIt_->setVisible(true);
        quit_->setVisible(true);
        doIt_->setFocus(Qt::OtherFocusReason);
        return;
    case BuildOutcome::LockFailed:
        prompts_.message(QStringLiteral("Unable to Lock System"), QStringLiteral("Error"), Icon::None);
        end(1);
        return;
    case BuildOutcome::Done: break;
    }

    if (doItNow_) {
        // "Continue" presses itself: the form closes and start-up goes on.
        doIt_->setText(QStringLiteral("Continue"));
        doIt_->setVisible(true);
        doIt_->setFocus(Qt::OtherFocusReason);
        // Set before the click is queued, since that click comes back into doIt() and must find it
        // true.
        continueNext_ = true;
        // Queued, so that this call of doIt() returns and its locals are released before the form
        // closes.
        QMetaObject::invokeMethod(doIt_, &QPushButton::click, Qt::QueuedConnection);
        return;
    }
    prompts_.message(QStringLiteral("Sorry - You Now Have To Exit and ReLoad ") + g_.systemName +
                         QStringLiteral(" System"),
                     QStringLiteral("Quit"), Icon::None);
    end(0);
}

void runMakeTablesForm(Globals& g, Prompts& prompts, bool doItNow, QWidget* parent, EndProgram endProgram) {
    // The form lives on the stack, so the call blocks in exec() until it closes; how it closed is
    // not passed on.
    MakeTablesForm form(g, prompts, doItNow, parent, std::move(endProgram));
    form.exec();
}

}  // namespace tarven
