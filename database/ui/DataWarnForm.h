#pragma once
// DATAWARN: warns that the data folder the system used is no longer available. The answer comes
// back in WARNING like DATAMAKE's: "Ok - Select New Location" sets it true; its Quit button asks
// "Quit System" and ends the program on Yes. Nothing in the system opens it at present.

#include "database/DatabaseBuild.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarven {

struct Globals;
class Prompts;
class QuitButton;

class DataWarnForm : public QDialog {
    Q_OBJECT
public:
    DataWarnForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr, EndProgram endProgram = {});

    QPushButton* okButton() const { return ok_; }
    QuitButton* quitButton() const { return quit_; }
    QLabel* explanation() const { return explanation_; }
    QLineEdit* oldLocationBox() const { return oldLocation_; }
    QLineEdit* messageLineBox() const { return message_; }

public slots:
    void ok();               // WARNING true, close
    void reject() override;  // Quit and Escape: "Quit System"? Yes ends the program

private:
    Globals& g_;
    Prompts& prompts_;
    EndProgram endProgram_;
    QLineEdit* message_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLineEdit* oldLocation_ = nullptr;
    QPushButton* ok_ = nullptr;
    QuitButton* quit_ = nullptr;
};

// Opens DATAWARN modally; the answer is in g.warning afterwards.
void runDataWarnForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr, EndProgram endProgram = {});

}  // namespace tarven
