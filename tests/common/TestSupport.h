#pragma once
// Helpers shared by the tests: temporary folders, file helpers, the warnings a test expects, and
// the check that fails a test on any other Qt warning. The forms' helpers are in
// common/ui/FormTestSupport.h.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <source_location>

namespace tarven::test {

// A temporary folder removed at the end of the test; path() ends with the native separator.
class TempFolder {
public:
    TempFolder() { dir_.setAutoRemove(true); }
    QString path() const { return QDir::toNativeSeparators(dir_.path()) + QDir::separator(); }
    QString file(const QString& name) const { return path() + name; }
    bool valid() const { return dir_.isValid(); }

private:
    QTemporaryDir dir_;
};

QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& bytes);

// A Qt warning that the test provokes on purpose (a printer that cannot open, say): while one of
// these lives, a warning starting with `prefix` does not fail the test; seen() counts them.
class ExpectedQtWarning {
public:
    explicit ExpectedQtWarning(QString prefix);
    ~ExpectedQtWarning();
    ExpectedQtWarning(const ExpectedQtWarning&) = delete;
    ExpectedQtWarning& operator=(const ExpectedQtWarning&) = delete;
    int seen() const { return seen_; }

    // For the test main: true when a living ExpectedQtWarning takes `text` (and counts it).
    static bool takes(const QString& text);

private:
    QString prefix_;
    int seen_ = 0;
};

// Makes every Qt warning printed while a test runs fail that test, except the offscreen
// platform's own notices and the warnings an ExpectedQtWarning takes. For the test mains.
void failTestsOnQtWarnings();

// Pumps the event loop until `done` holds: true as soon as it does. When it still does not hold
// after `ms` milliseconds the running test fails, naming the place that waited, and the result
// is false. The one way the tests wait for something to happen (a window to come up, a form to
// close, a peer to start, a file to appear); never a fixed sleep.
bool waitUntil(const std::function<bool()>& done, int ms = 10000,
               std::source_location where = std::source_location::current());

// Runs `step` once the event loop is next idle (typically while a modal dialog is showing).
void later(std::function<void()> step, int ms = 0);

// Release signatures as the publisher makes them: `bytes` signed as a release of Tarven newer
// than the program's own (1.01 B), by default 1.01 D; and whether a file carries one that the
// running program (1.01 B) accepts under `publicKey`.
QByteArray signedAsRelease(const QByteArray& bytes, const QByteArray& secretKey,
                           const QString& version = QStringLiteral("1.01"),
                           const QString& subVer = QStringLiteral("D"));
bool acceptedAsNewer(const QString& file, const QByteArray& publicKey);

}  // namespace tarven::test
