#pragma once
// A small HTTP client for the online update: GET one resource and wait for it. The wait blocks
// the caller (a modal form) until the reply arrives or fails: it runs a local event loop that
// lets windows repaint but takes no user input, so nothing can be done meanwhile. There is no
// cancel and no retry.
//
// The body comes as it came; any failure gives an empty result, and errorText() then says what
// went wrong. Each client serves one request at a time; the online update makes a fresh client
// for each of its requests.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace tarven {

struct HttpOptions {
    // A request fails when nothing arrives for this long.
    int idleTimeoutMs = 30000;
    // ... and when the whole transfer takes longer than this.
    int totalTimeoutMs = 30 * 60 * 1000;
    // A body larger than this is refused (and not read further).
    qint64 maxBytes = qint64(1) << 30;
};

class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The body of `url` (http or https). Empty on any failure: no connection, an error status,
    // a time-out, a body over the size bound, an empty body or an address that is not http(s).
    QByteArray get(const QUrl& url);

    // get(), decoded as text: UTF-8 when the bytes are valid UTF-8, else Latin-1.
    QString getText(const QUrl& url);

    // What went wrong in the last request; "" after a success.
    const QString& errorText() const { return error_; }

private:
    HttpOptions options_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    QString error_;
};

// Bytes decoded as text: UTF-8 when valid, else Latin-1.
QString decodeText(const QByteArray& bytes);

}  // namespace tarven
