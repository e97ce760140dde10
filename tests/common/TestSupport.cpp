/*
 * Backs the test mains and the tests with a Qt message handler that turns unexpected warnings into
 * test failures, plus file, waiting and signature helpers. Living ExpectedQtWarning objects
 * register themselves in one shared list, which the handler consults before it fails a test. The
 * handler covers only what is printed after failTestsOnQtWarnings() has run.
 */
#include "common/TestSupport.h"

#include "platform/Signature.h"
#include "shell/Globals.h"

#include <QFile>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace tarven::test {

namespace {
// Holds plain pointers, owning nothing: the constructor adds an object and the destructor takes it
// out, so no entry outlives its object.
std::vector<ExpectedQtWarning*>& expectedWarnings() {
    static std::vector<ExpectedQtWarning*> living;
    return living;
}
}  // namespace

ExpectedQtWarning::ExpectedQtWarning(QString prefix) : prefix_(std::move(prefix)) {
    expectedWarnings().push_back(this);
}

ExpectedQtWarning::~ExpectedQtWarning() {
    auto& living = expectedWarnings();
    living.erase(std::remove(living.begin(), living.end(), this), living.end());
}

// Only the first match in order of construction counts the warning. With "QPrinter" and then
// "QPrinter: x" alive, a text starting "QPrinter: x" raises seen() of the first alone.
bool ExpectedQtWarning::takes(const QString& text) {
    for (ExpectedQtWarning* w : expectedWarnings())
        if (text.startsWith(w->prefix_)) {
            ++w->seen_;
            return true;
        }
    return false;
}

namespace {

QtMessageHandler g_previous = nullptr;

void failOnWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // The earlier handler gets every message first, so even ignored or expected ones are still
    // output.
    if (g_previous) g_previous(type, context, text);
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    // The offscreen platform says so whenever a window asks for a window-manager feature it
    // lacks (size hints, raise, keyboard grab); that is the test platform talking, not the code.
    if (text.startsWith(QLatin1String("This plugin does not support"))) return;
    if (ExpectedQtWarning::takes(text)) return;
    // Outside a running test there is nothing to fail, so the warning is only printed.
    if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
        ADD_FAILURE() << "Qt printed a warning: " << text.toStdString();
}

}  // namespace

// Call once per process: a second call would store failOnWarning as its own predecessor, and the
// first message would recurse without end.
void failTestsOnQtWarnings() { g_previous = qInstallMessageHandler(failOnWarning); }

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

bool waitUntil(const std::function<bool()>& done, int ms, std::source_location where) {
    if (QTest::qWaitFor(done, ms)) return true;
    ADD_FAILURE_AT(where.file_name(), int(where.line()))
        << "the condition waited for here still did not hold after " << ms << " ms";
    return false;
}

void later(std::function<void()> step, int ms) { QTimer::singleShot(ms, std::move(step)); }

QByteArray signedAsRelease(const QByteArray& bytes, const QByteArray& secretKey, const QString& version,
                           const QString& subVer) {
    return signature::signRelease(bytes, {QStringLiteral("Tarven"), version, subVer}, secretKey);
}

bool acceptedAsNewer(const QString& file, const QByteArray& publicKey) {
    const Globals g;
    return signature::checkRelease(file, publicKey, {g.systemName, g.version, g.subVer}) ==
           signature::ReleaseCheck::Accepted;
}

}  // namespace tarven::test
