// The SMTP client against a real loopback mail server (aiosmtpd on 127.0.0.1): plain delivery,
// logins that must travel over STARTTLS with a checked certificate, refusals with their reply
// codes, and no server at all.
#include "platform/SmtpClient.h"

#include "common/TestSupport.h"
#include "platform/LoopbackPeers.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace tarven {
namespace {

using test::SmtpPeer;
using test::SmtpPeerOptions;
using test::TempFolder;

const QString kUser = QStringLiteral("office");
const QString kPassword = QStringLiteral("Secret-Pa55word");

// The peer must have been started, since its address contains the port it reported. User name and
// password are left unset, so a test that wants a login adds them itself. The sender name repeats
// the address, which is why the delivered From header shows it twice.
SmtpMail mailTo(const SmtpPeer& peer) {
    SmtpMail m;
    m.server = peer.server();
    m.senderAddress = QStringLiteral("office@example.com");
    m.senderName = m.senderAddress;
    m.recipients = QStringLiteral("tech@example.com, boss@example.org");
    m.subject = QStringLiteral("Tarven E-Mail Connectivity Test");
    m.body = QStringLiteral("This is a simple e-mail connectivity test for Tarven.");
    return m;
}

// The server's certificate, made fresh for the run; trusted through SmtpOptions::caFile.
class SmtpTlsTest : public ::testing::Test {
protected:
    // The certificate comes first because the peer is started with the paths of both files.
    // Without it the skip returns from here and the test body doesn't run, so a machine lacking
    // openssl reports these tests as skipped and not as failed.
    void SetUp() override {
        if (!test::makeLoopbackCertificate(certs.file("cert.pem"), certs.file("key.pem")))
            GTEST_SKIP() << "no openssl command to make a test certificate";
        SmtpPeerOptions o;
        o.user = kUser;
        o.password = kPassword;
        o.certFile = certs.file("cert.pem");
        o.keyFile = certs.file("key.pem");
        ASSERT_TRUE(peer.start(logs.file("smtp.log"), o)) << peer.error().toStdString();
        // The certificate is self-signed, so the file the server presents is also the authority
        // that vouches for it.
        trusted.caFile = certs.file("cert.pem");
    }

    TempFolder certs;
    TempFolder logs;
    // Declared after both folders, so the process is stopped before the certificate and log
    // folders are destroyed.
    SmtpPeer peer;
    SmtpOptions trusted;
};

TEST(SmtpClient, MailWithoutLoginArrives) {
    TempFolder logs;
    SmtpPeer peer;
    ASSERT_TRUE(peer.start(logs.file("smtp.log"))) << peer.error().toStdString();

    SmtpClient client;
    ASSERT_TRUE(client.send(mailTo(peer))) << client.errorText().toStdString();
    EXPECT_EQ(client.errorText(), QString());

    const auto mails = peer.mails();
    // Two recipients still make one record: the message is handed over once with both addresses.
    // The check is fatal because first() needs a non-empty list.
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject m = mails.first();
    EXPECT_EQ(m.value("from").toString(), "office@example.com");
    EXPECT_EQ(m.value("to").toArray().size(), 2);
    EXPECT_EQ(m.value("to").toArray().at(0).toString(), "tech@example.com");
    EXPECT_EQ(m.value("to").toArray().at(1).toString(), "boss@example.org");
    const QString content = m.value("content").toString();
    EXPECT_TRUE(content.contains("Subject: Tarven E-Mail Connectivity Test\r\n"));
    // An @ isn't allowed in an unquoted display name, hence the quotes around the address used as
    // a name.
    EXPECT_TRUE(content.contains("From: \"office@example.com\" <office@example.com>\r\n"));
    EXPECT_TRUE(content.contains("\r\n\r\nThis is a simple e-mail connectivity test for Tarven."));
    EXPECT_FALSE(m.value("authenticated").toBool());
    EXPECT_TRUE(peer.logins().isEmpty());
}

TEST(SmtpClient, NoLoginIsSentWhereTheServerOffersNoStartTls) {
    TempFolder logs;
    SmtpPeer peer;
    SmtpPeerOptions o;
    o.user = kUser;  // the server offers AUTH over the plain connection
    o.password = kPassword;
    ASSERT_TRUE(peer.start(logs.file("smtp.log"), o)) << peer.error().toStdString();

    // A user name without a password is still a login attempt and has to be refused in the same
    // way. Both rounds use one peer, so the checks after the loop cover both.
    for (const bool withPassword : {true, false}) {
        SCOPED_TRACE(withPassword ? "user name and password" : "user name alone");
        SmtpMail m = mailTo(peer);
        m.userName = kUser;
        m.password = withPassword ? kPassword : QString();
        SmtpClient client;
        EXPECT_FALSE(client.send(m));
        EXPECT_TRUE(client.errorText().contains("STARTTLS")) << client.errorText().toStdString();
        EXPECT_FALSE(client.errorText().contains(kPassword));
    }
    // The error text alone wouldn't show whether the credentials had already gone out; the
    // server's own record does.
    EXPECT_TRUE(peer.logins().isEmpty()) << "a login reached a server without encryption";
    EXPECT_TRUE(peer.mails().isEmpty());
}

TEST(SmtpClient, RefusalsCarryTheReplyCode) {
    TempFolder logs;
    SmtpPeer peer;
    SmtpPeerOptions o;
    // The peer demands a login while mailTo gives none, so the refusal comes from the server
    // during the mail dialogue and its reply code has to reach the caller.
    o.authRequired = true;
    ASSERT_TRUE(peer.start(logs.file("smtp.log"), o)) << peer.error().toStdString();
    SmtpClient client;
    EXPECT_FALSE(client.send(mailTo(peer)));
    EXPECT_TRUE(client.errorText().startsWith("530 ")) << client.errorText().toStdString();
    EXPECT_TRUE(peer.mails().isEmpty());
}

TEST(SmtpClient, NoConnectionGivesMinusThree) {
    SmtpMail m;
    m.senderAddress = QStringLiteral("office@example.com");
    m.recipients = QStringLiteral("tech@example.com");
    // Kept outside the loop so that the port stays refused while the first address is tried.
    const test::ClosedLoopbackPort nobody;
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(nobody.port());
    // Nothing that could change the address it connects to gets through.
    for (const QString& server : {closed, QStringLiteral("user:pw@127.0.0.1"),
                                  QStringLiteral("127.0.0.1/path"), QStringLiteral("two words")}) {
        SCOPED_TRACE(server.toStdString());
        m.server = server;
        SmtpClient client;
        EXPECT_FALSE(client.send(m));
        // Malformed server values report the same -3 as a refused connection, so a caller can't
        // tell the two apart by the code.
        EXPECT_TRUE(client.errorText().startsWith("-3 ")) << client.errorText().toStdString();
    }
}

TEST(SmtpClient, AddressesThatWouldChangeTheCommandsAreRefused) {
    TempFolder logs;
    SmtpPeer peer;
    ASSERT_TRUE(peer.start(logs.file("smtp.log"))) << peer.error().toStdString();
    struct Case {
        const char* what;
        QString sender;
        QString recipients;
        QString subject;
    };
    // A line break ends an SMTP command, so the first sender would smuggle in a second RCPT TO.
    // The angle brackets in the second row would close the address early and append a NOTIFY
    // parameter. The break in the subject would start a Bcc header. The last row holds only a
    // comma and blanks, which leaves no address after splitting.
    const Case cases[] = {
        {"sender with a line break", "a@example.com\r\nRCPT TO:<x@example.com>", "t@example.com", "s"},
        {"recipient with angle brackets", "a@example.com", "t@example.com> NOTIFY=NEVER <x@y", "s"},
        {"subject with a line break", "a@example.com", "t@example.com", "s\r\nBcc: x@example.com"},
        {"no recipient", "a@example.com", " , ", "s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpMail m = mailTo(peer);
        m.senderAddress = c.sender;
        m.senderName = c.sender;
        m.recipients = c.recipients;
        m.subject = c.subject;
        SmtpClient client;
        EXPECT_FALSE(client.send(m));
        EXPECT_FALSE(client.errorText().isEmpty());
    }
    // The peer is running and takes mail without a login, so an empty record means that none of
    // the four messages was delivered.
    EXPECT_TRUE(peer.mails().isEmpty());
}

TEST_F(SmtpTlsTest, LoginOverStartTlsIsAccepted) {
    SmtpMail m = mailTo(peer);
    m.userName = kUser;
    m.password = kPassword;
    SmtpClient client(trusted);
    ASSERT_TRUE(client.send(m)) << client.errorText().toStdString();

    const auto logins = peer.logins();
    ASSERT_EQ(logins.size(), 1);
    // The flags come from the server's side, so they show that encryption was in place when the
    // login arrived, not merely that the client asked for it.
    EXPECT_TRUE(logins.first().value("tls").toBool());
    EXPECT_TRUE(logins.first().value("accepted").toBool());
    const auto mails = peer.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(mails.first().value("tls").toBool());
    EXPECT_TRUE(mails.first().value("authenticated").toBool());
}

TEST_F(SmtpTlsTest, RefusedLoginGives535) {
    SmtpMail m = mailTo(peer);
    m.userName = kUser;
    m.password = QStringLiteral("wrong-password");
    SmtpClient client(trusted);
    EXPECT_FALSE(client.send(m));
    EXPECT_TRUE(client.errorText().startsWith("535 ")) << client.errorText().toStdString();
    // The error text may be shown or logged, so it must not repeat the password that was tried.
    EXPECT_FALSE(client.errorText().contains("wrong-password"));
    EXPECT_TRUE(peer.mails().isEmpty());
}

TEST_F(SmtpTlsTest, AnUntrustedCertificateGetsNoLogin) {
    SmtpMail m = mailTo(peer);
    m.userName = kUser;
    m.password = kPassword;
    SmtpClient client;  // the system's certificate store does not know the test certificate
    EXPECT_FALSE(client.send(m));
    EXPECT_FALSE(client.errorText().isEmpty());
    // The code for a missing connection would be wrong here: the server was reached, and the
    // attempt failed later, over its certificate.
    EXPECT_FALSE(client.errorText().startsWith("-3 "));
    // These credentials are the ones the peer accepts, so a login sent in spite of the failed
    // certificate check would show up in the records.
    EXPECT_TRUE(peer.logins().isEmpty());
    EXPECT_TRUE(peer.mails().isEmpty());
}

TEST(SmtpRecipients, SplitAtCommas) {
    EXPECT_EQ(splitRecipients(" a@x.com ,b@y.org,, "), (QStringList{"a@x.com", "b@y.org"}));
    EXPECT_TRUE(splitRecipients("").isEmpty());
}

}  // namespace
}  // namespace tarven
