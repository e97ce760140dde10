/*
 * Edits the SMTP fields of Globals in a modal dialog, builds a test mail from the boxes and turns
 * a failed send into a readable message. The constructor fills the boxes from Globals, and save()
 * is the path that writes them back, while test() works on the text of the boxes. test() has two
 * states, told apart by waiting_, and setEditing() switches between them. passwordTyped_ and
 * g_.smtpPasswordUnreadable together decide whether save() may replace the stored password.
 */
#include "setup/ui/MailServerForm.h"

#include "platform/Prompts.h"
#include "shell/FieldText.h"
#include "shell/Globals.h"
#include "shell/ui/FormBlocks.h"

#include <QFocusEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarven {

namespace {

const QString crlf = QString::fromLatin1(Globals::crlf);

// A settings line holds at most 255 characters.
constexpr int kMailBoxWidth = 255;

// A box of this form: selects its text when it is entered.
template <class Box>
class SelectedOnEntry : public Box {
public:
    using Box::Box;

protected:
    // The selection waits for the next pass of the event loop: when a mouse click gives the focus,
    // the click places the cursor after this handler, which would drop a selection made here. With
    // the box as the timer's context object, the call is cancelled if the box is destroyed first.
    void focusInEvent(QFocusEvent* e) override {
        Box::focusInEvent(e);
        QTimer::singleShot(0, this, [this] {
            // The focus may have moved on before the timer fires, and a box already left must not
            // be selected. "this->" is needed because the base class is a template parameter.
            if (this->hasFocus()) this->selectAll();
        });
    }
};

// A box that keeps the letter case typed.
EntryBox* mailBox(const QString& name, QWidget* parent) {
    auto* box = new SelectedOnEntry<EntryBox>(name, EntryKind::Plain, kMailBoxWidth, parent);
    box->setUpperCase(false);
    return box;
}

// The password box: the letter case typed, every character shown as "#".
EntryBox* mailPasswordBox(const QString& name, QWidget* parent) {
    return new SelectedOnEntry<MaskedBox>(name, Masking{QLatin1Char('#'), false, kMailBoxWidth}, parent);
}

struct Explanation {
    // Compared whole with three characters of the error text, so the two-character code "-3"
    // carries the blank that follows it there.
    const char* code;
    const char* first;
    const char* second;
};

// Tried in this order, on the first three characters of the trimmed error text.
const Explanation kExplanations[] = {
    {"-3 ",
     "THIS PROBLEM GENERALLY MEANS THE NAME OF THE SMTP SERVER IS NOT CORRECT, IT IS NOT CURRENTLY "
     "RUNNING OR NOT VISIBLE FROM THIS WORKSTATION.",
     "THIS CAN SOMETIMES BE CAUSED BY ENTHUSIASTIC ANTI-VIRUS SOFTWARE - TRYING TO STOP SPAM BEING "
     "SENT FROM YOUR PC."},
    {"500",
     "THIS PROBLEM GENERALLY MEANS THE SMTP SERVER IS CONFIGURED NOT TO ACCEPT E-MAILS FOR THE "
     "SPECIFIED RECIPIENT (OR THEIR DOMAIN - THE PART AFTER THE @ IN THEIR ADDRESS).",
     "YOU WILL PROBABLY NEED TO GET THE SMTP SERVER'S ADMINISTRATOR TO HELP YOU."},
    {"530", "THIS PROBLEM GENERALLY MEANS THE SMTP SERVER IS CONFIGURED TO EXPECT AUTHENTICATION.",
     "YOU WILL PROBABLY NEED TO GET A USERNAME AND A PASSWORD FROM THE SMTP SERVER'S "
     "ADMINISTRATOR."},
    {"535", "YOU HAVE PROBABLY ENTERED YOUR SMTP SERVER USERNAME OR PASSWORD INCORRECTLY.",
     "YOU SHOULD CHECK THEM - THEY MAY BE CASE SENSITIVE."},
    {"550",
     "THIS PROBLEM GENERALLY MEANS THE SMTP SERVER IS NOT SET-UP TO ACCEPT E-MAILS FROM THIS "
     "WORKSTATION.",
     "YOU WILL PROBABLY NEED TO GET THE SMTP SERVER'S ADMINISTRATOR TO HELP YOU."},
};

}  // namespace

// Trims as save() does, so a test uses the same server, sender and login text that Save would
// store.
SmtpMail testMail(const QString& systemName, const QString& server, const QString& sender,
                  const QString& userName, const QString& password, const QString& recipients) {
    SmtpMail mail;
    mail.server = withoutTrailingBlanks(server);
    mail.senderAddress = withoutTrailingBlanks(sender);
    // The form has one sender box, so the address also serves as the name.
    mail.senderName = mail.senderAddress;
    mail.userName = withoutTrailingBlanks(userName);
    mail.password = withoutTrailingBlanks(password);
    mail.recipients = withoutTrailingBlanks(recipients);
    // Only the separator changes: "one; two" becomes "one, two", its inner blank kept.
    mail.recipients.replace(QLatin1Char(';'), QLatin1Char(','));
    mail.subject = systemName + QStringLiteral(" E-Mail Connectivity Test");
    mail.body =
        QStringLiteral("This is a simple e-mail connectivity test for ") + systemName + QStringLiteral(".");
    return mail;
}

QString unreadablePasswordMessage() {
    return QStringLiteral(
               "The mail server password stored for this workstation cannot be read "
               "here (it was saved by another user, or this user's key is missing).") +
           crlf + crlf +
           QStringLiteral(
               "It is kept as it is. To change it, type the password again and click "
               "on 'Save'.");
}

// Trimming serves the lookup alone; the message shows errorText as it came. " 535 denied" gives
// the code "535", so both paragraphs of that row follow the text under the title "Problem". "554
// refused" matches no row and is shown without an explanation. So is an empty text, or a bare
// "-3", which has no blank left after trimming.
TestFailure testFailureMessage(const QString& errorText) {
    const QString code = errorText.trimmed().left(3);
    const QString text = QStringLiteral("Problem Occurred during Test:") + crlf + crlf + errorText;
    for (const Explanation& e : kExplanations)
        if (code == QLatin1String(e.code))
            return {
                text + crlf + crlf + QString::fromUtf8(e.first) + crlf + crlf + QString::fromUtf8(e.second),
                QStringLiteral("Problem")};
    return {text, QStringLiteral("Unexpected Problem")};
}

MailServerForm::MailServerForm(Globals& g, Prompts& prompts, MailServerSeams seams, QWidget* parent)
    : QDialog(parent), g_(g), prompts_(prompts), seams_(std::move(seams)) {
    setObjectName(QStringLiteral("MAILLOC"));
    setWindowTitle(QStringLiteral("Mail Server Details"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);

    server_ = mailBox(QStringLiteral("SmtpServer"), this);
    sender_ = mailBox(QStringLiteral("SmtpSender"), this);
    userName_ = mailBox(QStringLiteral("SmtpUserName"), this);
    password_ = mailPasswordBox(QStringLiteral("SmtpPassword"), this);
    recipient_ = mailBox(QStringLiteral("SmtpRecipient"), this);
    for (EntryBox* box : {server_, sender_, userName_, password_, recipient_}) box->setMinimumWidth(380);

    addLabelledRow(form,
                   QStringLiteral("Name or IP address of SMTP Server (e.g. 192.168.0.25 or "
                                  "mail.example.com)"),
                   server_);
    addLabelledRow(form, QStringLiteral("Name of Sender (e.g. office@example.com)"), sender_);
    addLabelledRow(form, QStringLiteral("SMTP Server User Name (if required for Authentication)"), userName_);
    addLabelledRow(form, QStringLiteral("SMTP Server User Password (if required for Authentication)"),
                   password_);
    recipientLabel_ = addLabelledRow(form, QStringLiteral("E-Mail Address of Recipient"), recipient_);
    layout->addLayout(form);

    save_ = makeButton(QStringLiteral("&Save"), this);
    test_ = makeButton(QStringLiteral("&Test Mail Server Connectivity"), this);
    quit_ = new QuitButton(this);
    connect(save_, &QPushButton::clicked, this, &MailServerForm::save);
    connect(test_, &QPushButton::clicked, this, &MailServerForm::test);
    layout->addLayout(buttonRow({save_, test_, quit_}));

    server_->setText(g.smtpServer);
    sender_->setText(g.smtpName);
    userName_->setText(g.smtpUserName);
    password_->setText(g.smtpPassword);
    // The starting state matches waiting_ == false: the recipient row stays hidden until the first
    // accepted press of the test button.
    recipient_->hide();
    recipientLabel_->hide();
    server_->setFocus(Qt::OtherFocusReason);
    // textEdited reports the user's edits and not setText(), so filling the box above does not
    // count as typing. Typing and then deleting does count, and Save then stores an empty
    // password.
    connect(password_, &QLineEdit::textEdited, this, [this] { passwordTyped_ = true; });

    if (!g.smtpPasswordUnreadable.isEmpty() && !g.smtpPasswordUnreadableSaid) {
        // The mark lives in Globals, not in the form, so opening the form again in the same run
        // stays silent.
        g.smtpPasswordUnreadableSaid = true;
        // Over the form, once it is up.
        QTimer::singleShot(0, this, [this] {
            PromptsParent parent(prompts_, this);
            prompts_.message(unreadablePasswordMessage(), QStringLiteral("Mail Server Details"));
        });
    }
}

// Globals is filled first because updateIniFile() writes from it. If that call throws, accept() is
// not reached: the form stays open, with the new values already in Globals. Unlike test(), this
// accepts an empty server or sender.
void MailServerForm::save() {
    g_.smtpServer = withoutTrailingBlanks(server_->text());
    // Both fields take the same text here, so a change to one must be carried to the other.
    g_.smtpProg = g_.smtpServer;
    g_.smtpName = withoutTrailingBlanks(sender_->text());
    g_.smtpUserName = withoutTrailingBlanks(userName_->text());
    // The unreadable stored password stays until a new one is typed here.
    if (passwordTyped_ || g_.smtpPasswordUnreadable.isEmpty()) {
        // With a readable stored password the box is taken as it stands, edited or not. With an
        // unreadable one and no typing, both fields are left alone, so changing just the server
        // does not wipe the password.
        g_.smtpPassword = withoutTrailingBlanks(password_->text());
        // Once a new password is in place the old line is dropped, and later saves take the
        // ordinary path.
        g_.smtpPasswordUnreadable.clear();
    }
    updateIniFile(g_, seams_.settings);
    accept();
}

// Keeps waiting_ and the visible state of the form in step, so it should be the one place that
// changes either. The test button is left enabled because the second press comes through it.
void MailServerForm::setEditing(bool editing) {
    for (EntryBox* box : {server_, sender_, userName_, password_}) box->setEnabled(editing);
    save_->setEnabled(editing);
    recipient_->setVisible(!editing);
    recipientLabel_->setVisible(!editing);
    waiting_ = !editing;
}

// The checks run on both presses, but the boxes are disabled in between, so the second press sends
// the settings that passed the first.
void MailServerForm::test() {
    PromptsParent parent(prompts_, this);
    if (withoutTrailingBlanks(server_->text()).isEmpty()) {
        prompts_.message(QStringLiteral("Please enter the name or IP Address of the SMTP Server to "
                                        "communicate with."),
                         QStringLiteral("Enter SMTP Server"));
        server_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (withoutTrailingBlanks(sender_->text()).isEmpty()) {
        prompts_.message(QStringLiteral("Please enter the E-Mail address of the person sending "
                                        "messages from this machine"),
                         QStringLiteral("Enter Sender E-Mail"));
        sender_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!waiting_) {
        setEditing(false);
        // Offers the sender as recipient. After an earlier test the box still holds the last
        // recipient, which is kept.
        if (recipient_->text().isEmpty()) recipient_->setText(sender_->text());
        prompts_.message(QStringLiteral("Please enter the E-Mail address of someone to send the "
                                        "test message to.") +
                             crlf + crlf + QStringLiteral("Then click on the test button again."),
                         QStringLiteral("Enter Recipient E-Mail"));
        // Set after the message closes. Entering the box selects its text, so typing replaces the
        // offered address at once.
        recipient_->setFocus(Qt::OtherFocusReason);
        return;
    }

    // The test's own values: the settings are neither read nor changed.
    const SmtpMail mail = testMail(g_.systemName, server_->text(), sender_->text(), userName_->text(),
                                   password_->text(), recipient_->text());
    prompts_.wait(QStringLiteral("Testing Communication... Please Wait"), 10000);
    bool sent = false;
    QString error;
    {
        // The block ends the client's life before a result message waits for the user, so the
        // outcome and the error text are copied out first.
        SmtpClient client(seams_.smtp);
        sent = client.send(mail);
        error = client.errorText();
    }
    if (sent) {
        prompts_.message(QStringLiteral("Test Message Sent - Use your E-Mail client to verify "
                                        "receipt"),
                         QStringLiteral("No Out-Going Problem"));
    } else {
        const TestFailure failure = testFailureMessage(error);
        prompts_.message(failure.text, failure.title);
    }
    // Reached after success and failure alike. Another test starts again with the recipient step.
    setEditing(true);
}

// exec() blocks until the form closes, so g and prompts, held by reference, need only outlive this
// call. Its result is not needed, as Save has already updated g.
void runMailServerForm(Globals& g, Prompts& prompts, QWidget* parent, MailServerSeams seams) {
    MailServerForm form(g, prompts, std::move(seams), parent);
    form.exec();
}

}  // namespace tarven
