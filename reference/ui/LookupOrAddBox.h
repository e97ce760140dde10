#pragma once
// The look-up-or-add code box of the asset forms: an 8-character code box with a pick button
// (magnifier) and a description label beside it. On leaving the box (and after a pick) the code
// is trimmed and padded to 8 and looked up on the table's code tag; a code the table does not
// hold brings the question "[" + code + "] does not exist, do you want to add them?" (Yes/No,
// exclamation, the table's title). Yes appends a row with only the code set and opens the
// table's edit form on it; whatever the user does there, the row stays. The label then shows the
// description of the code, trimmed, or nothing when the code is still not held. The box keeps
// the code in every case.

#include "shell/FormContext.h"
#include "shell/ui/FormBlocks.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace tarven {

struct LookupOrAddSpec {
    QString name;     // the box's object name ("MAKER")
    QString table;    // "TARMKR"
    QString codeTag;  // "TARMKR"
    QString codeField = QStringLiteral("CODE");
    QString descriptionField = QStringLiteral("DESCRIP");
    QString questionTitle;  // "New Maker?"
    // Opens the table's edit form on the row with this code (EDITMANUFACTURER).
    std::function<void(FormContext& ctx, const QString& code, QWidget* parent)> edit;
    // Opens the table's pick list with the box's code; the chosen code or nullopt.
    std::function<std::optional<QString>(FormContext& ctx, const QString& current, QWidget* parent)> pick;
};

// The step run on leaving the box: looks `code` up, asks and adds as above, and returns the
// description to show ("" when the code is blank or still not held). `code` comes back trimmed
// and padded to 8 ("" when blank).
QString lookUpOrAdd(FormContext& ctx, const LookupOrAddSpec& desc, QString& code, QWidget* parent);

class LookupOrAddBox : public QWidget {
    Q_OBJECT
public:
    LookupOrAddBox(FormContext& ctx, LookupOrAddSpec desc, QWidget* parent = nullptr);

    EntryBox* codeBox() const { return box_; }
    QPushButton* pickButton() const { return pick_; }
    QLabel* descriptionLabel() const { return label_; }

    // The code as the box holds it, normalised (8 characters, or "" when blank).
    QString code() const;
    // Shows a code and its description without asking anything (an edit form opening).
    void setCode(const QString& code);
    QString description() const;

    // Runs the leaving step now (also what leaving the box and a pick do).
    void resolve();
    // The pick button: opens the pick list; a chosen code goes into the box, is resolved and the
    // box takes the focus; nothing chosen leaves the box as it was.
    void pickCode();

signals:
    void resolved();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    FormContext& ctx_;
    LookupOrAddSpec spec_;
    EntryBox* box_;
    QPushButton* pick_;
    QLabel* label_;
    bool resolving_ = false;
};

}  // namespace tarven
