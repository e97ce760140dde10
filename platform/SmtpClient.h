#pragma once
// Sends one mail through an SMTP server (libcurl). The send blocks the caller (a modal form)
// until the server has answered or the attempt has failed; windows repaint meanwhile, user input
// waits.
//
// Security: whenever a login is given (a user name or a password), the connection must be
// upgraded with STARTTLS, and the server's certificate must check out, before the login is sent;
// a server that does not offer STARTTLS gets no login (the send fails). The password is never
// logged, and never appears in an error text.
//
// Error texts, read after a failed send:
//   - the server refused something: its last reply line, beginning with its three-digit reply
//     code ("535 5.7.8 Authentication credentials invalid");
//   - no connection to the server was made: "-3 " followed by the reason;
//   - anything else (TLS not offered, a certificate that does not check out, a time-out after
//     connecting, a bad address): a plain description without a reply code.

#include <QString>

namespace tarven {

struct SmtpMail {
    QString server;         // host name or address, optionally with ":port"
    QString senderAddress;  // envelope sender and From address
    QString senderName;     // From display name
    QString userName;       // "" = no login
    QString password;       // "" = none
    QString recipients;     // one address, or several separated by commas
    QString subject;
    QString body;
};

struct SmtpOptions {
    int connectTimeoutMs = 10000;
    int totalTimeoutMs = 30000;
    // A file of certificates to trust instead of the system's (a private mail server's CA);
    // "" = the system's certificate store.
    QString caFile;
};

class SmtpClient {
public:
    explicit SmtpClient(SmtpOptions options = {});

    // True when the server accepted the mail for delivery.
    bool send(const SmtpMail& mail);

    // After a failed send, what went wrong (see above); "" after a success.
    const QString& errorText() const { return error_; }

private:
    SmtpOptions options_;
    QString error_;
};

// The addresses of a recipient list: split at commas, blanks around each address trimmed, empty
// items dropped.
QStringList splitRecipients(const QString& recipients);

}  // namespace tarven
