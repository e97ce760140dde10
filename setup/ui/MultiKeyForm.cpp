/*
 * Edits the key that sets one copy of the system apart and derives the temporary folder from it.
 * The box cleans its text when editing finishes, and saveMultiKey() applies the same rule before
 * it updates Globals, makes the folder and writes the settings file.
 */
#include "setup/ui/MultiKeyForm.h"

#include "shell/FileProcs.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tarven {

// Trimming comes first, or outer blanks would turn into "_": " my key " gives "my_key".
QString leaveMultiKeyBox(const QString& text) { return dosFile(text.trimmed()); }

// The second trim makes a blank result an empty key, and the cut covers callers that bypass the
// box's limit: "my key 12345" gives "my_key_1".
void saveMultiKey(Globals& g, const QString& boxText, const SettingsContext& ctx) {
    // The box's rule again: Save's access key presses it without the box being left.
    g.multiKey = leaveMultiKeyBox(boxText).trimmed().left(kMultiKeyWidth);
    // Must follow the new key, since the folder path is built from it.
    g.tempDir = tempDirFor(g.systemName, g.multiKey);
    makePrivateFolder(g.tempDir);
    updateIniFile(g, ctx);
}

MultiKeyForm::MultiKeyForm(Globals& g, SettingsContext ctx, QWidget* parent)
    : QDialog(parent), g_(g), ctx_(std::move(ctx)) {
    setObjectName(QStringLiteral("SETMULTIKEY"));
    const QString caption = QStringLiteral("Set Unique ID Key for Quilvane");
    setWindowTitle(caption);
    setModal(true);

    key_ = new EntryBox(QStringLiteral("UniqueKey"), EntryKind::Plain, kMultiKeyWidth, this);
    key_->setUpperCase(false);
    key_->setText(g.multiKey);
    // setText() does not emit editingFinished, so rewriting the box here cannot loop.
    connect(key_, &QLineEdit::editingFinished, this,
            [this] { key_->setText(leaveMultiKeyBox(key_->text())); });

    auto* why = new QLabel(
        QStringLiteral("Where more than one copy of the system runs on the same machine, each copy "
                       "needs a unique key of its own."),
        this);
    why->setWordWrap(true);
    auto* rule =
        new QLabel(QStringLiteral("This key is used to create a 'private' temporary folder and must be from "
                                  "one to eight characters long."),
                   this);
    rule->setWordWrap(true);

    auto* rows = new QFormLayout;
    addLabelledRow(rows, QStringLiteral("Unique ID Key"), key_);

    save_ = makeButton(QStringLiteral("&Save"), this);
    quit_ = new QuitButton(this);
    connect(save_, &QPushButton::clicked, this, &MultiKeyForm::save);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(caption, this));
    layout->addWidget(why);
    layout->addLayout(rows);
    layout->addWidget(rule);
    layout->addLayout(buttonRow({save_, quit_}));
    setMinimumWidth(420);
}

// If the settings file cannot be written, the exception skips accept() and the form stays open.
void MultiKeyForm::save() {
    saveMultiKey(g_, key_->text(), ctx_);
    accept();
}

void runMultiKeyForm(Globals& g, const SettingsContext& ctx, QWidget* parent) {
    MultiKeyForm form(g, ctx, parent);
    form.exec();
}

}  // namespace tarven
