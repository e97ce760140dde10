// The mail-server form on Qt's offscreen platform with scripted prompts, sending its test mail
// to a real loopback mail server (aiosmtpd on 127.0.0.1), and saving through the settings writer.
#include "setup/ui/MailServerForm.h"

#include "common/ui/FormTestSupport.h"
#include "platform/LoopbackPeers.h"
#include "platform/Prompts.h"
#include "platform/SecretStore.h"
#include "shell/Globals.h"
#include "shell/SettingsFile.h"
#include "shell/ui/FormBlocks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

namespace tarven {
namespace {

using test::readAll;
using test::TempFolder;

const QString crlf = QStringLiteral("\r\n");
const QString kAskRecipient = QStringLiteral(
    "Please enter the E-Mail address of someone to send the test message to.\r\n\r\n"
    "Then click on the test button again.");

// Gives each test its own settings file, secret key and log folder, plus globals filled with a
// complete set of mail values. A test hands g, prompts and seams to the form and can compare g
// with saved afterwards.
class MailServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come first, as the mail values below are set on top of the startup values. Tests
        // that read the settings back call it with the same program path, so that the second set
        // of globals finds the same file.
        setStartupGlobals(g, program.file("Tarven"), QProcessEnvironment());
        g.smtpServer = QStringLiteral("mail.example.com");
        g.smtpProg = g.smtpServer;
        g.smtpName = QStringLiteral("Office@Example.com");
        g.smtpUserName = QStringLiteral("Office");
        g.smtpPassword = QStringLiteral("Pa55#word");
        seams.settings.keyFile = keys.file("secret.key");
        seams.settings.printers = QStringList{};
        // Must stay the last line: the copy is the reference for expectSettingsUnchanged, and a
        // global changed after it would be reported as changed by the form.
        saved = g;
    }

    // Checks both places a setting could end up: the globals in memory and the file. The file
    // check works because SetUp does not save, so it fails in any test that has already saved.
    void expectSettingsUnchanged() const {
        EXPECT_EQ(g.smtpServer, saved.smtpServer);
        EXPECT_EQ(g.smtpProg, saved.smtpProg);
        EXPECT_EQ(g.smtpName, saved.smtpName);
        EXPECT_EQ(g.smtpUserName, saved.smtpUserName);
        EXPECT_EQ(g.smtpPassword, saved.smtpPassword);
        EXPECT_FALSE(QFileInfo::exists(g.iniFile));
    }

    // Fills the setting boxes for a test against `server` without a login.
    static void fill(MailServerForm& form, const QString& server, const QString& sender) {
        // The form opens with the user name and password from SetUp, so both boxes have to be
        // emptied here or the test mail would try to log in.
        form.serverBox()->setText(server);
        form.senderBox()->setText(sender);
        form.userNameBox()->clear();
        form.passwordBox()->clear();
    }

    TempFolder program;
    TempFolder keys;
    TempFolder logs;
    Globals g;
    Globals saved;
    ScriptedPrompts prompts;
    MailServerSeams seams;
};

// The recipient box exists from the start but stays hidden until a test asks for it, which is why
// its label can be read here while it is not visible.
TEST_F(MailServerTest, OpensWithTheSettingsAndTheRecipientHidden) {
    MailServerForm form(g, prompts, seams);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Mail Server Details");
    EXPECT_EQ(form.serverBox()->text(), "mail.example.com");
    EXPECT_EQ(form.senderBox()->text(), "Office@Example.com");
    EXPECT_EQ(form.userNameBox()->text(), "Office");
    EXPECT_EQ(form.passwordBox()->text(), "Pa55#word");
    EXPECT_FALSE(form.recipientBox()->isVisible());
    EXPECT_FALSE(form.recipientLabel()->isVisible());
    EXPECT_EQ(form.recipientLabel()->text(), "E-Mail Address of Recipient");
    EXPECT_EQ(form.saveButton()->text(), "&Save");
    EXPECT_EQ(form.testButton()->text(), "&Test Mail Server Connectivity");

    // The password shows as "#", and no box turns what is typed into capitals.
    EXPECT_EQ(form.passwordBox()->echoMode(), QLineEdit::Password);
    // The box itself is passed to its style, since a style may answer differently for each widget;
    // asking without it could return the general password character.
    EXPECT_EQ(form.passwordBox()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                     form.passwordBox()),
              '#');
    for (EntryBox* box :
         {form.serverBox(), form.senderBox(), form.userNameBox(), form.passwordBox(), form.recipientBox()}) {
        box->clear();
        // insert() takes the route of an edit, through any validator the box has, while setText()
        // skips validation. A rule that changed the letter case there would be missed with
        // setText().
        box->insert("Mixed.Case@Example.com");
        EXPECT_EQ(box->text(), "Mixed.Case@Example.com") << box->objectName().toStdString();
        EXPECT_EQ(box->maxLength(), 255) << box->objectName().toStdString();
    }

    // Entering a setting box, the password's too, selects what it holds.
    form.activateWindow();
    for (EntryBox* box : {form.serverBox(), form.passwordBox()}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->deselect();
        box->setFocus(Qt::MouseFocusReason);  // Tab would select by itself
        // Waits for the focus and the selection together, since the selection may be made shortly
        // after the focus arrives. The checks that follow report which of the two is missing.
        test::waitUntil([box] { return box->hasFocus() && box->hasSelectedText(); });
        ASSERT_TRUE(box->hasFocus());
        EXPECT_EQ(box->selectedText(), box->text());
    }
}

// The test button checks the boxes in a fixed order and stops at the first empty one, so each
// press raises one message. Neither refusal may move the form on to the recipient step.
TEST_F(MailServerTest, TestAsksForTheServerThenTheSender) {
    MailServerForm form(g, prompts, seams);
    form.show();
    // Three spaces count as an empty server name. The sender is empty too, yet only the server is
    // asked for at first.
    fill(form, "   ", "");
    form.test();
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.last()->text,
              "Please enter the name or IP Address of the SMTP Server to communicate with.");
    EXPECT_EQ(prompts.last()->title, "Enter SMTP Server");
    EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    EXPECT_FALSE(form.waitingForRecipient());
    EXPECT_FALSE(form.recipientBox()->isVisible());

    form.serverBox()->setText("mail.example.com");
    form.test();
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(prompts.last()->text,
              "Please enter the E-Mail address of the person sending messages from this machine");
    EXPECT_EQ(prompts.last()->title, "Enter Sender E-Mail");
    EXPECT_FALSE(form.waitingForRecipient());
    EXPECT_TRUE(form.saveButton()->isEnabled());
}

// The test button works in two steps: the first press shows the recipient box and locks the
// others, the second sends the mail and unlocks them. A third press at the end starts a new round.
TEST_F(MailServerTest, TwoPressTestSendsTheMailAndLeavesTheSettingsAlone) {
    test::SmtpPeer peer;
    ASSERT_TRUE(peer.start(logs.file("smtp.log"))) << peer.error().toStdString();
    MailServerForm form(g, prompts, seams);
    form.show();
    // The trailing spaces are deliberate input: the mail must still reach the server and carry the
    // trimmed sender, while the boxes keep the text as typed.
    fill(form, peer.server() + "  ", "office@example.com ");

    // First press: the recipient is asked for, filled with the sender.
    form.test();
    EXPECT_TRUE(form.waitingForRecipient());
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.last()->text, kAskRecipient);
    EXPECT_EQ(prompts.last()->title, "Enter Recipient E-Mail");
    // The sender is copied with its trailing space; the trimming happens when the mail is built.
    EXPECT_EQ(form.recipientBox()->text(), "office@example.com ");
    EXPECT_TRUE(form.recipientBox()->isVisible());
    EXPECT_TRUE(form.recipientLabel()->isVisible());
    // The casts are needed because a braced list in a range-for must have one element type, and
    // the boxes and the button are different classes.
    for (QWidget* w : {static_cast<QWidget*>(form.serverBox()), static_cast<QWidget*>(form.senderBox()),
                       static_cast<QWidget*>(form.userNameBox()), static_cast<QWidget*>(form.passwordBox()),
                       static_cast<QWidget*>(form.saveButton())})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(peer.mails().isEmpty());

    // Second press: two recipients separated by ";" reach the server as two.
    form.recipientBox()->setText("tech@example.com;boss@example.org");
    form.test();
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(prompts.last()->text, "Test Message Sent - Use your E-Mail client to verify receipt");
    EXPECT_EQ(prompts.last()->title, "No Out-Going Problem");
    // shown() also lists the wait notice, which messages() leaves out. Entry 0 is the request for
    // a recipient from the first press, entry 1 the notice, and the result message comes after it.
    EXPECT_EQ(prompts.shown()[1].kind, Shown::Kind::Wait);
    EXPECT_EQ(prompts.shown()[1].text, "Testing Communication... Please Wait");
    EXPECT_EQ(prompts.shown()[1].waitMs, 10000);

    const auto mails = peer.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].value("from").toString(), "office@example.com");
    const QJsonArray to = mails[0].value("to").toArray();
    ASSERT_EQ(to.size(), 2);
    EXPECT_EQ(to[0].toString(), "tech@example.com");
    EXPECT_EQ(to[1].toString(), "boss@example.org");
    const QString content = mails[0].value("content").toString();
    EXPECT_TRUE(content.contains("Subject: Tarven E-Mail Connectivity Test\r\n"));
    EXPECT_TRUE(content.contains("This is a simple e-mail connectivity test for Tarven."));
    // Empty user-name and password boxes: no login at all.
    EXPECT_TRUE(peer.logins().isEmpty());
    EXPECT_FALSE(mails[0].value("authenticated").toBool());

    // Back to editing; the recipient keeps its text for the next test.
    EXPECT_FALSE(form.waitingForRecipient());
    EXPECT_TRUE(form.saveButton()->isEnabled());
    EXPECT_TRUE(form.serverBox()->isEnabled());
    EXPECT_FALSE(form.recipientBox()->isVisible());
    EXPECT_EQ(form.recipientBox()->text(), "tech@example.com;boss@example.org");
    // This is a first press again, and the recipient box is no longer empty, so the sender must
    // not be copied over it.
    form.test();
    EXPECT_EQ(form.recipientBox()->text(), "tech@example.com;boss@example.org");
    expectSettingsUnchanged();
}

// Runs two failures end to end: a server that insists on a login the form does not send, and a
// port where nothing listens. The form must return to editing after each, or the next round of the
// loop would start in the wrong step.
TEST_F(MailServerTest, FailedTestsExplainTheReplyCode) {
    test::SmtpPeer strict;
    test::SmtpPeerOptions o;
    o.authRequired = true;
    ASSERT_TRUE(strict.start(logs.file("strict.log"), o)) << strict.error().toStdString();
    const test::ClosedLoopbackPort nobody;
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(nobody.port());

    struct Case {
        const char* what;
        QString server;
        // Compared as the start of the reply text. The space in "-3 " makes sure the whole code is
        // matched, so a code such as "-30" would not pass.
        const char* code;
        const char* explanation;
    };
    const Case cases[] = {
        {"server expects a login", strict.server(), "530",
         "THIS PROBLEM GENERALLY MEANS THE SMTP SERVER IS CONFIGURED TO EXPECT AUTHENTICATION."},
        {"no server there", closed, "-3 ",
         "THIS PROBLEM GENERALLY MEANS THE NAME OF THE SMTP SERVER IS NOT CORRECT, IT IS NOT "
         "CURRENTLY RUNNING OR NOT VISIBLE FROM THIS WORKSTATION."},
    };
    MailServerForm form(g, prompts, seams);
    form.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.clear();
        fill(form, c.server, "office@example.com");
        // Two presses make one test: the first asks for the recipient and fills in the sender, the
        // second tries to send.
        form.test();
        form.test();
        const Shown* shown = prompts.last();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->title, "Problem");
        EXPECT_EQ(shown->icon, Icon::Exclamation);
        const QString head = "Problem Occurred during Test:" + crlf + crlf + c.code;
        EXPECT_TRUE(shown->text.startsWith(head)) << shown->text.toStdString();
        // Only the first paragraph of the explanation is listed, so the check asks for a blank
        // line on both sides of it and leaves the rest of the message open.
        EXPECT_TRUE(shown->text.contains(crlf + crlf + QString::fromLatin1(c.explanation) + crlf + crlf));
        EXPECT_FALSE(form.waitingForRecipient());
        EXPECT_TRUE(form.saveButton()->isEnabled());
    }
    EXPECT_TRUE(strict.mails().isEmpty());
    expectSettingsUnchanged();
}

// Covers the choice of message without a form or a server. Five reply codes have an explanation;
// any other text gets a different title and no explanation, but the reply itself is still shown.
TEST(MailTestFailure, MessageForEachReplyCode) {
    struct Case {
        QString error;
        const char* title;
        QString explanation;  // "" = none
    };
    const QString two = QStringLiteral("\r\n\r\n");
    const Case cases[] = {
        {"-3 Could not connect to server", "Problem",
         "THIS PROBLEM GENERALLY MEANS THE NAME OF THE SMTP SERVER IS NOT CORRECT, IT IS NOT "
         "CURRENTLY RUNNING OR NOT VISIBLE FROM THIS WORKSTATION." +
             two +
             "THIS CAN SOMETIMES BE CAUSED BY ENTHUSIASTIC ANTI-VIRUS SOFTWARE - TRYING TO STOP "
             "SPAM BEING SENT FROM YOUR PC."},
        {"  500 5.5.1 Unrecognised command", "Problem",
         "THIS PROBLEM GENERALLY MEANS THE SMTP SERVER IS CONFIGURED NOT TO ACCEPT E-MAILS FOR THE "
         "SPECIFIED RECIPIENT (OR THEIR DOMAIN - THE PART AFTER THE @ IN THEIR ADDRESS)." +
             two + "YOU WILL PROBABLY NEED TO GET THE SMTP SERVER'S ADMINISTRATOR TO HELP YOU."},
        {"530 5.7.0 Authentication required", "Problem",
         "THIS PROBLEM GENERALLY MEANS THE SMTP SERVER IS CONFIGURED TO EXPECT AUTHENTICATION." + two +
             "YOU WILL PROBABLY NEED TO GET A USERNAME AND A PASSWORD FROM THE SMTP SERVER'S "
             "ADMINISTRATOR."},
        {"535 5.7.8 Authentication credentials invalid", "Problem",
         "YOU HAVE PROBABLY ENTERED YOUR SMTP SERVER USERNAME OR PASSWORD INCORRECTLY." + two +
             "YOU SHOULD CHECK THEM - THEY MAY BE CASE SENSITIVE."},
        {"550 5.7.1 Relaying denied", "Problem",
         "THIS PROBLEM GENERALLY MEANS THE SMTP SERVER IS NOT SET-UP TO ACCEPT E-MAILS FROM THIS "
         "WORKSTATION." +
             two + "YOU WILL PROBABLY NEED TO GET THE SMTP SERVER'S ADMINISTRATOR TO HELP YOU."},
        {"421 Service not available", "Unexpected Problem", ""},
        {"-30 odd", "Unexpected Problem", ""},
        {"", "Unexpected Problem", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        const TestFailure f = testFailureMessage(c.error);
        EXPECT_EQ(f.title, QString::fromLatin1(c.title));
        // The message is the heading, a blank line and the reply, then a blank line and the
        // explanation if there is one. An empty reply therefore leaves the text ending in the
        // blank line after the heading.
        QString expected = "Problem Occurred during Test:" + two + c.error;
        if (!c.explanation.isEmpty()) expected += two + c.explanation;
        EXPECT_EQ(f.text, expected);
    }
}

TEST(MailTestMail, ValuesOfTheTest) {
    const SmtpMail m =
        testMail("Tarven", "mail.example.com  ", " office@example.com  ", "", "", "a@x.com;b@y.org ");
    EXPECT_EQ(m.server, "mail.example.com");
    EXPECT_EQ(m.senderAddress, " office@example.com");
    EXPECT_EQ(m.senderName, m.senderAddress);
    EXPECT_TRUE(m.userName.isEmpty());
    EXPECT_TRUE(m.password.isEmpty());
    EXPECT_EQ(m.recipients, "a@x.com,b@y.org");
    EXPECT_EQ(m.subject, "Tarven E-Mail Connectivity Test");
    EXPECT_EQ(m.body, "This is a simple e-mail connectivity test for Tarven.");
}

// Follows the values from the boxes to the globals, on to the file and back through the reader.
// Trailing spaces are cut from every box, the password's too, while the space inside "n3w Secret"
// stays.
TEST_F(MailServerTest, SaveStoresTheBoxesWithThePasswordSealed) {
    MailServerForm form(g, prompts, seams);
    form.show();
    form.serverBox()->setText("smtp.example.net  ");
    form.senderBox()->setText("Tech@Example.net ");
    form.userNameBox()->setText("Tech ");
    form.passwordBox()->setText("n3w Secret  ");
    form.save();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(g.smtpServer, "smtp.example.net");
    EXPECT_EQ(g.smtpProg, "smtp.example.net");
    EXPECT_EQ(g.smtpName, "Tech@Example.net");
    EXPECT_EQ(g.smtpUserName, "Tech");
    EXPECT_EQ(g.smtpPassword, "n3w Secret");

    const QByteArray file = readAll(g.iniFile);
    const QStringList lines = QString::fromUtf8(file).split(crlf);
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[2], "smtp.example.net");
    // The server name is stored twice, in smtpServer and smtpProg, and the two lines of the file
    // must agree.
    EXPECT_EQ(lines[3], lines[2]);
    EXPECT_EQ(lines[4], "Tech@Example.net");
    EXPECT_EQ(lines[5], "Tech");
    EXPECT_TRUE(SecretStore::isSealed(lines[6]));
    // Searches the whole file, not just the password line, so the plain text cannot slip through
    // on another line.
    EXPECT_FALSE(file.contains("n3w Secret"));

    // The settings reader opens the sealed password again.
    Globals back;
    setStartupGlobals(back, program.file("Tarven"), QProcessEnvironment());
    // Uses the same settings seams as the form, and so the same key file; the password sealed
    // during the save could not be opened with a different key.
    ASSERT_TRUE(readIniFile(back, prompts, seams.settings));
    EXPECT_EQ(back.smtpPassword, "n3w Secret");
    EXPECT_EQ(back.smtpServer, "smtp.example.net");

    // Empty boxes store empty settings.
    MailServerForm again(g, prompts, seams);
    for (EntryBox* box : {again.serverBox(), again.senderBox(), again.userNameBox(), again.passwordBox()})
        box->clear();
    again.save();
    EXPECT_EQ(g.smtpServer, QString());
    EXPECT_EQ(g.smtpPassword, QString());
    // An empty password is stored as an empty line and not as a sealed empty text, so the reader
    // can tell that there is none.
    EXPECT_EQ(QString::fromUtf8(readAll(g.iniFile)).split(crlf).value(6), QString());
}

// A sealed password that cannot be opened is held in smtpPasswordUnreadable while smtpPassword
// stays empty. Saving must write that value back unchanged, since replacing it with the empty box
// would lose the other user's password.
TEST_F(MailServerTest, AStoredPasswordThatCannotBeReadHereIsSaidOnceAndKeptUntilANewOneIsTyped) {
    const QString theirs = QStringLiteral("ENC1:c2VhbGVkIHVuZGVyIGFub3RoZXIga2V5IGJ5IGFub3RoZXIgdXNlcg==");
    g.smtpPassword.clear();
    g.smtpPasswordUnreadable = theirs;
    // Reads the file anew on each call, so it shows the latest save. Index 6 is the seventh line,
    // and value() gives an empty string when the file is shorter.
    auto line7 = [&] { return QString::fromUtf8(readAll(g.iniFile)).split(crlf).value(6); };

    // The second round builds a new form on the same globals, so the fact that the message was
    // already shown has to outlive the first form.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        prompts.clear();
        MailServerForm form(g, prompts, seams);
        form.show();
        // Lets anything the form queued while opening run, so that its message is counted before
        // the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(form.passwordBox()->text(), "");
        if (opening == 1) {
            ASSERT_EQ(prompts.messages().size(), 1u);  // said once a run, when the form opens
            EXPECT_EQ(prompts.messages()[0].text, unreadablePasswordMessage());
            EXPECT_EQ(prompts.messages()[0].title, "Mail Server Details");
        } else {
            EXPECT_TRUE(prompts.messages().empty());
        }
        // Saved without typing a password: the stored line stays exactly as it was.
        form.serverBox()->setText("smtp" + QString::number(opening) + ".example.net");
        form.save();
        EXPECT_EQ(line7(), theirs);
        EXPECT_EQ(g.smtpPasswordUnreadable, theirs);
    }

    // Typing a password and saving replaces it with one sealed for this user.
    MailServerForm form(g, prompts, seams);
    form.show();
    // Typed as key events, because Qt treats an edit by the user differently from setText():
    // textEdited is sent for the first and not for the second.
    QTest::keyClicks(form.passwordBox(), "n3w");
    form.save();
    EXPECT_TRUE(g.smtpPasswordUnreadable.isEmpty());
    EXPECT_EQ(g.smtpPassword, "n3w");
    EXPECT_NE(line7(), theirs);
    Globals back;
    setStartupGlobals(back, program.file("Tarven"), QProcessEnvironment());
    ASSERT_TRUE(readIniFile(back, prompts, seams.settings));
    EXPECT_EQ(back.smtpPassword, "n3w");
}

// Leaves the form in the middle of a test, with a changed server box and the recipient step open.
// Quit must still work there, and neither the globals nor the file may show a trace of it.
TEST_F(MailServerTest, TestingThenQuittingStoresNothing) {
    test::ModalWatchdog watchdog;
    bool sawForm = false;
    test::later(
        [&] {
            auto* form = test::activeModal<MailServerForm>();
            sawForm = form != nullptr;
            // Returns quietly when no form is open; the flag carries that result out, and the
            // check after the run function reports it.
            if (!form) return;
            form->serverBox()->setText("changed.example.com");
            form->test();  // first press: waiting for the recipient
            form->quitButton()->click();
        },
        50);
    runMailServerForm(g, prompts, nullptr, seams);
    EXPECT_TRUE(sawForm);
    // The complete list is compared, so quitting while the form waits for a recipient must raise
    // no further prompt.
    EXPECT_EQ(prompts.texts(), QStringList{kAskRecipient});
    expectSettingsUnchanged();
}

}  // namespace
}  // namespace tarven
