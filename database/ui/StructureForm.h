#pragma once
// STRUCTUR, the structure upgrade form. Opened by the version gate with the stored version, it
// is in one of three states: refused (the database is newer than the program: an explanation,
// "Done" and "Exit System"), offering (an older database: "Update Structure Now", "Do Not Update
// Structure Now", "Exit System") or, after the upgrade, finished ("Done" and "Exit System"). A
// database whose version equals the program's closes the form at once. Whichever way it closes,
// the version gate decides whether the program goes on.

#include "database/DatabaseBuild.h"
#include "database/StructureUpgrade.h"

#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarven {

struct Globals;
class Prompts;

class StructureForm : public QDialog {
    Q_OBJECT
public:
    // `stored`: the trimmed DESCRIP of the version record; nullopt when the record is missing.
    StructureForm(Globals& g, Prompts& prompts, const std::optional<QString>& stored,
                  QWidget* parent = nullptr, EndProgram endProgram = {});

    StructureState state() const { return state_; }
    QLineEdit* versionLine() const { return versionLine_; }
    QLineEdit* folderLine() const { return folderLine_; }
    QPlainTextEdit* textArea() const { return text_; }
    QPushButton* exitButton() const { return exit_; }
    QPushButton* updateButton() const { return update_; }
    QPushButton* doNotUpdateButton() const { return doNotUpdate_; }
    QPushButton* doneButton() const { return done_; }

public slots:
    void updateNow();   // "Update Structure Now"
    void exitSystem();  // "Exit System": ends the program at once

private:
    void end(int exitCode);

    Globals& g_;
    Prompts& prompts_;
    EndProgram endProgram_;
    StructureState state_;
    QLineEdit* versionLine_ = nullptr;
    QLineEdit* folderLine_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPushButton* exit_ = nullptr;
    QPushButton* update_ = nullptr;
    QPushButton* doNotUpdate_ = nullptr;
    QPushButton* done_ = nullptr;
};

// Opens STRUCTUR modally, unless the stored version equals the program's (the form would close at
// once).
void runStructureForm(Globals& g, Prompts& prompts, const std::optional<QString>& stored,
                      QWidget* parent = nullptr, EndProgram endProgram = {});

}  // namespace tarven
