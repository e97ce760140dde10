/*
 * Fetches one web resource by turning Qt's asynchronous request into a blocking call. get() checks
 * the address, starts the request and runs a local event loop that ends on completion, a timer or
 * the size bound. Whichever limit trips first records its reason, and the outcome is sorted out
 * once the loop has ended. getText() passes the bytes from get() through decodeText().
 */
#include "platform/HttpClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

namespace tarven {

QString decodeText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    // Stateless makes a sequence cut off at the end an error too. Latin-1 gives every byte a
    // character, so this fallback cannot fail: a lone byte E9 becomes "é".
    if (utf8.hasError()) return QString::fromLatin1(bytes);
    return text;
}

HttpClient::HttpClient(HttpOptions options)
    : options_(options), manager_(std::make_unique<QNetworkAccessManager>()) {
    // Redirects are followed, but never from https to http.
    manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpClient::~HttpClient() = default;

QByteArray HttpClient::get(const QUrl& url) {
    error_.clear();
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        error_ = QStringLiteral("Not a web address: %1").arg(url.toDisplayString());
        return {};
    }

    QNetworkRequest request(url);
    // The body as it came: no transparent decompression that could inflate past the bound.
    request.setRawHeader("Accept-Encoding", "identity");
    QPointer<QNetworkReply> reply = manager_->get(request);

    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    QTimer total;
    total.setSingleShot(true);
    QString failure;
    const auto fail = [&](const QString& why) {
        // abort() emits finished and may re-enter these handlers, so the reason is stored first
        // and later ones are ignored.
        if (!failure.isEmpty()) return;
        failure = why;
        if (reply) reply->abort();
        loop.quit();
    };

    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 expected) {
        // Each sign of progress restarts the idle timer; the total timer is never restarted, so a
        // slow trickle still ends.
        idle.start(options_.idleTimeoutMs);
        // expected is -1 when the length is unknown; then only the received count can trip the
        // bound.
        if (received > options_.maxBytes || expected > options_.maxBytes)
            fail(QStringLiteral("The reply from %1 is larger than %2 bytes")
                     .arg(url.toDisplayString())
                     .arg(options_.maxBytes));
    });
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        fail(QStringLiteral("No answer from %1 within %2 seconds")
                 .arg(url.toDisplayString())
                 .arg(options_.idleTimeoutMs / 1000));
    });
    QObject::connect(&total, &QTimer::timeout, &loop, [&] {
        fail(QStringLiteral("The transfer from %1 took longer than %2 seconds")
                 .arg(url.toDisplayString())
                 .arg(options_.totalTimeoutMs / 1000));
    });

    idle.start(options_.idleTimeoutMs);
    total.start(options_.totalTimeoutMs);
    // A quit() sent before exec() is lost, so a reply already finished must not enter the loop.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    idle.stop();
    total.stop();

    QByteArray body;
    if (!reply) {
        error_ = QStringLiteral("The request for %1 was lost").arg(url.toDisplayString());
    } else if (!failure.isEmpty()) {
        // Tested before the reply's own error, which after abort() would only say the operation
        // was cancelled.
        error_ = failure;
    } else if (reply->error() != QNetworkReply::NoError) {
        error_ = reply->errorString();
    } else {
        body = reply->readAll();
        // Checks the bytes actually read, so the bound does not rest on progress signals alone.
        if (body.size() > options_.maxBytes) {
            body.clear();
            error_ = QStringLiteral("The reply from %1 is larger than %2 bytes")
                         .arg(url.toDisplayString())
                         .arg(options_.maxBytes);
        } else if (body.isEmpty()) {
            error_ = QStringLiteral("Empty reply from %1").arg(url.toDisplayString());
        }
    }
    if (reply) reply->deleteLater();
    return body;
}

QString HttpClient::getText(const QUrl& url) {
    const QByteArray body = get(url);
    return body.isEmpty() ? QString() : decodeText(body);
}

}  // namespace tarven
