#pragma once
// MAKETABL, the database build form: creates a new database or packs and reindexes the existing
// one (DatabaseBuild), showing each table's progress in its own box.
//
// Opened from start-up (doItNow true) it builds at once with its buttons hidden and, when done,
// closes by itself through its "Continue" button so that start-up goes on with the version gate.
// Opened from the set-up menu (doItNow false) it waits for "Do It!" and ends the program after
// the build with "Sorry - You Now Have To Exit and ReLoad <system> System".

#include "database/DatabaseBuild.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>

class QLineEdit;
class QPushButton;

namespace tarven {

struct Globals;
class Prompts;
class QuitButton;

class MakeTablesForm : public QDialog {
    Q_OBJECT
public:
    MakeTablesForm(Globals& g, Prompts& prompts, bool doItNow, QWidget* parent = nullptr,
                   EndProgram endProgram = {});

    // The progress box of a table ("TARCUST"), or of the further tables ("Others").
    QLineEdit* box(const QString& table) const { return boxes_.value(table.toUpper()); }
    QLineEdit* messageLineBox() const { return message_; }
    QPushButton* doItButton() const { return doIt_; }
    QuitButton* quitButton() const { return quit_; }
    bool doItNow() const { return doItNow_; }

public slots:
    // "Do It!": runs the build; once captioned "Continue", closes the form.
    void doIt();

private:
    void showNotice(const BuildNotice& notice);
    // The progress window's text of a notice: the box's label and its text ("Inspections: Packing...").
    static QString progressText(const BuildNotice& notice);
    void end(int exitCode);

    Globals& g_;
    Prompts& prompts_;
    bool doItNow_;
    EndProgram endProgram_;
    QLineEdit* message_ = nullptr;
    QPushButton* doIt_ = nullptr;
    QuitButton* quit_ = nullptr;
    QHash<QString, QLineEdit*> boxes_;  // upper-case table name -> box
    bool continueNext_ = false;
};

// Opens MAKETABL modally.
void runMakeTablesForm(Globals& g, Prompts& prompts, bool doItNow, QWidget* parent = nullptr,
                       EndProgram endProgram = {});

}  // namespace tarven
