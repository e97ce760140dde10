// The HTTP client against a real loopback server (Python's http.server in a temporary folder),
// and against sockets of the test's own that stay silent or are closed.
#include "platform/HttpClient.h"

#include "common/TestSupport.h"
#include "platform/LoopbackPeers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace tarven {
namespace {

using test::TempFolder;
using test::writeAll;

// Every test in this fixture gets its own folder and its own server process, so files written by
// one test can't be fetched by another. A fatal failure in SetUp keeps the test body from running
// against a server that never came up.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(web.valid());
        ASSERT_TRUE(server.start(web.path())) << "http.server did not start";
    }

    // Members are destroyed in reverse order, so the server process is stopped before the folder
    // it serves is destroyed. Keep web declared first.
    TempFolder web;
    test::HttpPeer server;
};

TEST_F(HttpClientTest, BodiesArriveAsTheyCame) {
    QByteArray binary;
    // The cast keeps the low eight bits: i = 36 gives 255, i = 37 gives 262, stored as 6. As 7 is
    // odd, any 256 steps in a row produce every byte value, NUL, CR and LF among them, so a client
    // that treated the body as text or stopped at a NUL would fail the comparison.
    for (int i = 0; i < 200000; ++i) binary.append(char(i * 7 + 3));
    ASSERT_TRUE(writeAll(web.file("update.zip"), binary));
    ASSERT_TRUE(QDir(web.path()).mkdir("shdata"));
    const QByteArray page = "PRODUCT: Tarven\r\nVERSION: 1.01\r\nSUBVER : \xc3\xa9\r\n";
    ASSERT_TRUE(writeAll(web.path() + "shdata/page.html", page));

    HttpClient client;
    EXPECT_EQ(client.get(QUrl(server.baseUrl() + "update.zip")), binary);
    EXPECT_EQ(client.errorText(), QString());
    // The same client serves a second request; text is decoded as UTF-8.
    EXPECT_EQ(client.getText(QUrl(server.baseUrl() + "shdata/page.html")), QString::fromUtf8(page));
    EXPECT_EQ(client.errorText(), QString());
}

TEST_F(HttpClientTest, TextThatIsNotUtf8IsReadAsLatin1) {
    // 0xE9 opens a three-byte UTF-8 sequence, and here nothing follows it, so the body can't be
    // valid UTF-8. In Latin-1 the same byte is a complete character.
    ASSERT_TRUE(writeAll(web.file("old.txt"), "VERSION: caf\xe9"));
    HttpClient client;
    EXPECT_EQ(client.getText(QUrl(server.baseUrl() + "old.txt")), QString::fromLatin1("VERSION: caf\xe9"));
}

TEST_F(HttpClientTest, FailuresGiveAnEmptyResultAndSayWhy) {
    ASSERT_TRUE(writeAll(web.file("empty.txt"), ""));
    ASSERT_TRUE(writeAll(web.file("big.bin"), QByteArray(5000, 'x')));
    // Has to outlive the loop below, because the port refuses connections only while this object
    // holds it.
    const test::ClosedLoopbackPort nobody;
    const quint16 closed = nobody.port();

    struct Case {
        const char* what;
        QString url;
        HttpOptions options;
        const char* errorContains;
    };
    HttpOptions small;
    small.maxBytes = 4096;
    const Case cases[] = {
        {"missing resource", server.baseUrl() + "missing.html", {}, "server replied"},
        {"empty body", server.baseUrl() + "empty.txt", {}, "Empty reply"},
        {"body over the bound", server.baseUrl() + "big.bin", small, "larger than 4096"},
        {"nothing listening", QStringLiteral("http://127.0.0.1:%1/x").arg(closed), {}, ""},
        {"not a web address", QStringLiteral("file:///etc/passwd"), {}, "Not a web address"},
        {"no address at all", QString(), {}, "Not a web address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new client for each row takes that row's options and can't show an error text left
        // over from the row before.
        HttpClient client(c.options);
        EXPECT_TRUE(client.get(QUrl(c.url)).isEmpty());
        EXPECT_FALSE(client.errorText().isEmpty());
        EXPECT_TRUE(client.errorText().contains(QLatin1String(c.errorContains)))
            << client.errorText().toStdString();
    }

    // A success after a failure clears the error text.
    ASSERT_TRUE(writeAll(web.file("ok.txt"), "ok"));
    HttpClient client;
    EXPECT_TRUE(client.get(QUrl(server.baseUrl() + "missing")).isEmpty());
    EXPECT_EQ(client.get(QUrl(server.baseUrl() + "ok.txt")), QByteArray("ok"));
    EXPECT_EQ(client.errorText(), QString());
}

// A peer that accepts the connection and never answers must not hang the form.
TEST(HttpClientSilentPeer, TimesOutWhenNothingArrives) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // The sockets remain children of silent, which deletes them; the list only records that they
    // arrived. Nothing reads from them or writes to them, so the client sees an open connection
    // without a reply.
    std::vector<QTcpSocket*> held;
    // The lambda runs on this thread, when its events are processed. The list can therefore fill
    // only while get() is waiting with the event loop running.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection()) held.push_back(s);
    });

    HttpOptions options;
    options.idleTimeoutMs = 500;
    HttpClient client(options);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(
        client.get(QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(silent.serverPort()))).isEmpty());
    // Twenty times the idle limit, which leaves room for a slow machine and still catches a wait
    // that ignores the option.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(client.errorText().startsWith("No answer from")) << client.errorText().toStdString();
    EXPECT_FALSE(held.empty());  // the request did reach the peer
}

}  // namespace
}  // namespace tarven
