#pragma once
// ONLINEUPDATE, "Online Update Check": a heading, the message line, "Check On-Line for an Update
// Now" and Quit, with a download panel that is hidden (and the form shortened) until a download
// starts. The check itself is OnlineUpdate (setup/OnlineUpdate.h).

#include "setup/OnlineUpdate.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tarven {

struct Globals;
struct InstallSettings;
class Prompts;
class QuitButton;

// Opens the form modally. A completed update does not return: the program ends (through
// seams.endProgram when one is given).
void runOnlineUpdateForm(Globals& g, Prompts& prompts, const InstallSettings& install,
                         QWidget* parent = nullptr, OnlineUpdateSeams seams = {});

class OnlineUpdateForm : public QDialog {
    Q_OBJECT
public:
    OnlineUpdateForm(Globals& g, Prompts& prompts, const InstallSettings& install,
                     OnlineUpdateSeams seams = {}, QWidget* parent = nullptr);

    QPushButton* checkButton() const { return check_; }
    QuitButton* quitButton() const { return quit_; }
    QLineEdit* messageLineBox() const { return message_; }
    QWidget* downloadPanel() const { return panel_; }
    QLineEdit* fileSizeField() const { return fileSize_; }
    QLineEdit* startedField() const { return started_; }
    QLineEdit* remainingField() const { return remaining_; }
    // How the last check ended (nullopt before the first).
    std::optional<UpdateEnd> lastEnd() const { return lastEnd_; }

public slots:
    // A press of "Check On-Line for an Update Now".
    void check();

protected:
    bool event(QEvent* e) override;

private:
    void showPanel();

    Globals& g_;
    Prompts& prompts_;
    const InstallSettings& install_;
    OnlineUpdateSeams seams_;
    QLineEdit* message_ = nullptr;
    QWidget* panel_ = nullptr;
    QLineEdit* fileSize_ = nullptr;
    QLineEdit* downloaded_ = nullptr;
    QLineEdit* percent_ = nullptr;
    QLineEdit* started_ = nullptr;
    QLineEdit* remaining_ = nullptr;
    QPushButton* check_ = nullptr;
    QuitButton* quit_ = nullptr;
    std::optional<UpdateEnd> lastEnd_;
};

}  // namespace tarven
