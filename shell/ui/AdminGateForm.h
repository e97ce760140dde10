#pragma once
// ADMNSIGN, the administrator gate: asks for the code of the day before a destructive or
// mode-changing action and tells its caller whether it was entered correctly.

#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;

namespace tarven {

class MaskedBox;
class Prompts;
class QuitButton;

// Today's date from the system clock.
QDate systemToday();

class AdminGateForm : public QDialog {
    Q_OBJECT
public:
    // `table` is the installation's day-code table; `today` gives the date, asked afresh at each
    // press of Ok.
    AdminGateForm(const QString& table, Prompts& prompts, std::function<QDate()> today,
                  QWidget* parent = nullptr);

    // OKFLG: true once a correct code was entered.
    bool okFlag() const { return okFlag_; }

    MaskedBox* passwordBox() const { return password_; }
    QPushButton* okButton() const { return ok_; }
    QuitButton* quitButton() const { return quit_; }

public slots:
    // Accepts and closes when the entry, trimmed of blanks, is exactly today's code; otherwise
    // "Correct Password not entered" and the form stays open with the entry as typed.
    void ok();
    void reject() override;  // Quit and Escape: refused

private:
    QString table_;
    Prompts& prompts_;
    std::function<QDate()> today_;
    bool okFlag_ = false;
    MaskedBox* password_;
    QPushButton* ok_;
    QuitButton* quit_;
};

// Opens ADMNSIGN modally and returns OKFLG.
bool runAdminGate(const QString& table, Prompts& prompts, QWidget* parent = nullptr,
                  std::function<QDate()> today = systemToday);

}  // namespace tarven
