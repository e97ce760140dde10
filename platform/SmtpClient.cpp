/*
 * Checks one mail, turns it into message text and hands it to an SMTP server through libcurl, then
 * sorts any failure into the error texts callers read. The cheap checks run first, so bad input is
 * refused before libcurl is touched. The transfer runs on a worker thread, where two callbacks
 * share one Transfer record: one feeds out the message, the other collects the server's replies.
 * send() reads that record again only once the worker has ended, so it needs no lock.
 */
#include "platform/SmtpClient.h"

#include "platform/NativePath.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <curl/curl.h>
#include <sodium.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

namespace tarven {

namespace {

void initCurl() {
    // curl_global_init must run before any handle is made, and once is enough for the process;
    // call_once also makes a second thread wait until the first has finished it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header value: as it is when it is plain ASCII, else an RFC 2047 encoded word.
QByteArray headerText(const QString& text) {
    bool ascii = true;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) ascii = false;
    // "Zoë" fails the ASCII test and becomes "=?UTF-8?B?Wm/Dqw==?="; control characters fail it
    // too, so they are also encoded.
    if (ascii) return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray quotedName(const QString& name) {
    const QByteArray value = headerText(name);
    // An encoded word loses its meaning inside quotes, so it stays bare. Other names are quoted,
    // with quotes and backslashes escaped: a"b becomes "a\"b".
    if (value.startsWith("=?")) return value;
    QByteArray quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// True for an address that can stand in an SMTP command and a header line as it is.
bool usableAddress(const QString& address) {
    // The address is later wrapped in angle brackets and joined with commas, so those characters
    // would change where it ends. No "@" is demanded: a bare "postmaster" passes.
    if (address.isEmpty()) return false;
    for (const QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c == QLatin1Char('<') || c == QLatin1Char('>') ||
            c == QLatin1Char(',') || c == QLatin1Char('"'))
            return false;
    return true;
}

// A host name or address with an optional port: nothing that could change what the address
// means (user parts, paths, queries, blanks).
bool usableServer(const QString& server) {
    // An IPv6 address needs its brackets, as in "[::1]:2525", because a bare "::1" could not be
    // told from a port. Only the number of port digits is checked here, not the port's range.
    static const QRegularExpression form(
        QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9._-]+)(:[0-9]{1,5})?$"));
    return form.match(server).hasMatch();
}

QByteArray messageText(const SmtpMail& mail, const QStringList& recipients) {
    const QByteArray head = QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1();

    QByteArray domain = mail.senderAddress.section(QLatin1Char('@'), -1).toUtf8();
    if (domain.isEmpty() || !mail.senderAddress.contains(QLatin1Char('@'))) domain = "localhost";

    QByteArray text;
    text += "Date: " + head + "\r\n";
    text += "From: " + quotedName(mail.senderName) + " <" + mail.senderAddress.toUtf8() + ">\r\n";
    text += "To: " + recipients.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    text += "Subject: " + headerText(mail.subject) + "\r\n";
    text += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" + domain + ">\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: 8bit\r\n";
    text += "\r\n";
    QString body = mail.body;
    // The order matters: CRLF shrinks to LF first, so that it does not count as two breaks, then
    // lone CRs follow, and only then does each LF grow to CRLF. "a\r\nb\rc" ends as "a\r\nb\r\nc".
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    text += body.toUtf8();
    if (!text.endsWith("\r\n")) text += "\r\n";
    return text;
}

// Working state of one send, reached by both callbacks through a raw pointer, so it must outlive
// curl_easy_perform. `sent` stays between 0 and the payload size.
struct Transfer {
    QByteArray payload;
    qsizetype sent = 0;
    QByteArray lastReply;  // the server's last reply line
    QByteArray lastError;  // its last reply line with an error code (4xx, 5xx)
};

bool beginsWithErrorCode(const QByteArray& line) {
    return line.size() >= 3 && line[0] >= '4' && line[0] <= '5' && std::isdigit(uchar(line[1])) &&
           std::isdigit(uchar(line[2])) && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
}

// Called repeatedly by libcurl until it returns 0, which means the end of the message. With 100000
// bytes and room for 65536, the calls return 65536, 34464 and then 0.
size_t readPayload(char* buffer, size_t size, size_t count, void* data) {
    auto* t = static_cast<Transfer*>(data);
    const size_t room = size * count;
    const size_t left = size_t(t->payload.size() - t->sent);
    const size_t n = left < room ? left : room;
    std::memcpy(buffer, t->payload.constData() + t->sent, n);
    t->sent += qsizetype(n);
    return n;
}

// Keeps the server's reply lines and nothing else: what the client sends (the login among it)
// is never looked at.
int watchReplies(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_IN) return 0;
    auto* t = static_cast<Transfer*>(user);
    // The data is not null-terminated, so its length has to come from `size`.
    QByteArray line(data, qsizetype(size));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) return 0;
    t->lastReply = line.left(1000);
    if (beginsWithErrorCode(line)) t->lastError = t->lastReply;
    return 0;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Runs `work` on a thread of its own; meanwhile the calling thread's windows repaint but take no
// user input.
void runBlocking(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object, or off its main thread, there are no windows to keep painted,
    // so the work simply runs in place.
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    // Connected before the start so that a very quick finish is not missed. Timers and other
    // non-input events still run inside this loop, so their handlers can be entered while a send
    // is under way.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (!thread->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished() is emitted shortly before the thread really ends, and destroying a running
    // QThread aborts the program. The wait also guarantees that `work` no longer uses the caller's
    // variables.
    thread->wait();
}

}  // namespace

QStringList splitRecipients(const QString& recipients) {
    QStringList out;
    for (const QString& part : recipients.split(QLatin1Char(','))) {
        const QString address = part.trimmed();
        if (!address.isEmpty()) out << address;
    }
    return out;
}

SmtpClient::SmtpClient(SmtpOptions options) : options_(std::move(options)) {}

bool SmtpClient::send(const SmtpMail& mail) {
    error_.clear();
    if (!usableServer(mail.server)) {
        // Nothing was connected to: the server box names no server that can be reached.
        error_ = QStringLiteral("-3 Not a usable mail server name or address: \"%1\"").arg(mail.server);
        return false;
    }
    if (!usableAddress(mail.senderAddress)) {
        error_ = QStringLiteral("Not a usable sender address: \"%1\"").arg(mail.senderAddress);
        return false;
    }
    const QStringList recipients = splitRecipients(mail.recipients);
    if (recipients.isEmpty()) {
        error_ = QStringLiteral("No recipient address given");
        return false;
    }
    for (const QString& r : recipients)
        if (!usableAddress(r)) {
            error_ = QStringLiteral("Not a usable recipient address: \"%1\"").arg(r);
            return false;
        }
    // headerText() would hide a line break inside an encoded word, so it has to be caught here, on
    // the raw text.
    for (const QString* header : {&mail.senderName, &mail.subject})
        if (header->contains(QLatin1Char('\r')) || header->contains(QLatin1Char('\n'))) {
            error_ = QStringLiteral("A line break in the sender name or the subject");
            return false;
        }

    initCurl();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        error_ = QStringLiteral("The mail library could not be started");
        return false;
    }

    Transfer transfer;
    transfer.payload = messageText(mail, recipients);
    const QByteArray url = "smtp://" + mail.server.toLatin1();
    const QByteArray from = "<" + mail.senderAddress.toUtf8() + ">";
    std::unique_ptr<curl_slist, ListDeleter> rcpt;
    for (const QString& r : recipients) {
        curl_slist* next = curl_slist_append(rcpt.get(), ("<" + r.toUtf8() + ">").constData());
        if (!next) {
            error_ = QStringLiteral("Out of memory");
            return false;
        }
        // Appending to a non-empty list returns the same head, so reset() alone would free the
        // list it is about to hold. On a failed append the old list is still owned by `rcpt` and
        // is freed on return.
        rcpt.release();
        rcpt.reset(next);
    }
    QByteArray user = mail.userName.toUtf8();
    QByteArray password = mail.password.toUtf8();
    // Either value alone counts as a login and so brings in the encryption requirement below.
    const bool login = !user.isEmpty() || !password.isEmpty();
    const QByteArray caFile = nativepath::encoded(options_.caFile);
    char errors[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    // libcurl copies the string options, but keeps bare pointers to the recipient list, the error
    // buffer and the Transfer; these must stay alive until the transfer is over.
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    // The transfer runs on a worker thread, where libcurl must not use signals for its time-outs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // "*" switches off proxies for every host, including those named in environment variables.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options_.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(options_.totalTimeoutMs));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(c, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(transfer.payload.size()));
    // The debug hook is the only way to the server's reply texts; it keeps only those.
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, watchReplies);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &transfer);
    // libcurl calls the debug function only while verbose mode is on, so without this no reply
    // text would reach the error message.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    if (login) {
        // A login only ever travels encrypted: STARTTLS is required, or nothing is sent.
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        if (!user.isEmpty()) curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        if (!password.isEmpty()) curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    } else {
        // The connection stays unencrypted even when STARTTLS is offered, so the certificate
        // checks above play no part.
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    }

    CURLcode rc = CURLE_OK;
    runBlocking([&] { rc = curl_easy_perform(c); });

    // Must be read before the handle is freed; it stays 0 when no reply code was received.
    long replyCode = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &replyCode);
    curl.reset();  // drops libcurl's copies of the login
    // sodium_memzero is used because the compiler may drop a plain memset on a buffer that is not
    // read again.
    if (!password.isEmpty()) sodium_memzero(password.data(), size_t(password.size()));
    if (!user.isEmpty()) sodium_memzero(user.data(), size_t(user.size()));

    if (rc == CURLE_OK) return true;

    // The buffer was zeroed at the start, so an empty first byte means libcurl left no detail and
    // its general text for the code is used.
    const QString detail =
        errors[0] ? QString::fromLocal8Bit(errors).trimmed() : QString::fromLatin1(curl_easy_strerror(rc));
    // Judged by whether the server has said anything. A time-out before the first reply therefore
    // gets the "-3 " prefix, while one after the greeting falls through to the branches below.
    const bool connected = replyCode != 0 || !transfer.lastReply.isEmpty();
    if (!connected &&
        (rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_CONNECT || rc == CURLE_OPERATION_TIMEDOUT ||
         rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_URL_MALFORMAT)) {
        error_ = QStringLiteral("-3 ") + detail;
    } else if (!transfer.lastError.isEmpty()) {
        // The refusal itself, not the farewell that follows it.
        error_ = QString::fromUtf8(transfer.lastError);
    } else if (rc == CURLE_USE_SSL_FAILED) {
        error_ = QStringLiteral(
            "The mail server offers no encrypted connection (STARTTLS), so the "
            "user name and password were not sent");
    } else {
        error_ = detail;
    }
    return false;
}

}  // namespace tarven
