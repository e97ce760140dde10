#pragma once
// MAILLOC, "Mail Server Details": keeps the workstation's SMTP settings (settings lines 3 to 7)
// and proves them with a test mail. Save stores the boxes and rewrites the settings file (the
// password sealed); the test takes two presses: the first asks for a recipient, the second
// sends; the test never changes the settings. A stored password sealed under another user's key
// (or without this user's key file) cannot be shown: the box starts empty, the form says so once
// a run, and the stored line is kept as it is until a new password is typed and saved.

#include "platform/SmtpClient.h"
#include "shell/SettingsFile.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace tarven {

struct Globals;
class EntryBox;
class Prompts;
class QuitButton;

// What the form takes from its surroundings; the defaults are the real ones.
struct MailServerSeams {
    SettingsContext settings;  // settings-file surroundings (key file, printers)
    SmtpOptions smtp;          // time-outs and trusted certificates of the test mail
};

// Opens the form modally.
void runMailServerForm(Globals& g, Prompts& prompts, QWidget* parent = nullptr, MailServerSeams seams = {});

// The test mail for the boxes' values (each taken without trailing blanks; ";" in the recipient
// list becomes ","): subject "<system> E-Mail Connectivity Test", body "This is a simple e-mail
// connectivity test for <system>.", the sender as address and name, the login only when given.
SmtpMail testMail(const QString& systemName, const QString& server, const QString& sender,
                  const QString& userName, const QString& password, const QString& recipients);

// The message shown after a failed test for the client's `errorText`, and its title ("Problem",
// or "Unexpected Problem" when the text begins with no known reply code).
struct TestFailure {
    QString text;
    QString title;
};
TestFailure testFailureMessage(const QString& errorText);

class MailServerForm : public QDialog {
    Q_OBJECT
public:
    MailServerForm(Globals& g, Prompts& prompts, MailServerSeams seams = {}, QWidget* parent = nullptr);

    EntryBox* serverBox() const { return server_; }
    EntryBox* senderBox() const { return sender_; }
    EntryBox* userNameBox() const { return userName_; }
    EntryBox* passwordBox() const { return password_; }
    EntryBox* recipientBox() const { return recipient_; }
    QLabel* recipientLabel() const { return recipientLabel_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* testButton() const { return test_; }
    QuitButton* quitButton() const { return quit_; }
    // True between the first and the second press of the test button.
    bool waitingForRecipient() const { return waiting_; }

public slots:
    void save();
    void test();

private:
    void setEditing(bool editing);

    Globals& g_;
    Prompts& prompts_;
    MailServerSeams seams_;
    EntryBox* server_ = nullptr;
    EntryBox* sender_ = nullptr;
    EntryBox* userName_ = nullptr;
    EntryBox* password_ = nullptr;
    EntryBox* recipient_ = nullptr;
    QLabel* recipientLabel_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* test_ = nullptr;
    QuitButton* quit_ = nullptr;
    bool waiting_ = false;
    bool passwordTyped_ = false;  // the user has edited the password box
};

// Said once a run when the mail settings open while the stored password cannot be read here.
QString unreadablePasswordMessage();

}  // namespace tarven
