#pragma once
// Operating-system services for opening a document or a web address with its associated
// application and for starting a program with an argument list (never a shell command line).
// Code takes an Os& so that tests can hand in a RecordingOs and launch nothing.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

namespace tarven {

class Os {
public:
    virtual ~Os() = default;

    // Opens an existing file with the program the desktop associates with it.
    virtual bool openFile(const QString& path) = 0;
    // Opens a web address in the user's browser.
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts a program detached, with its arguments as a list; the working folder is the
    // program's own folder when `workingDir` is "".
    virtual bool startProgram(const QString& program, const QStringList& arguments,
                              const QString& workingDir = {}) = 0;
};

// The real services: QDesktopServices and QProcess::startDetached.
class SystemOs : public Os {
public:
    bool openFile(const QString& path) override;
    bool openUrl(const QUrl& url) override;
    bool startProgram(const QString& program, const QStringList& arguments,
                      const QString& workingDir = {}) override;
};

// The process-wide real services (stateless).
Os& systemOs();

// True when `path` names a program file that is started rather than opened: on Windows a file
// ending in .exe or .com, elsewhere an ordinary file with an execute permission.
bool isProgramFile(const QString& path);

// Records every request and launches nothing; `result` is what each call returns.
class RecordingOs : public Os {
public:
    struct Call {
        enum class Kind { OpenFile, OpenUrl, StartProgram };
        Kind kind = Kind::OpenFile;
        QString target;  // file, address or program
        QStringList arguments;
        QString workingDir;
    };

    bool openFile(const QString& path) override;
    bool openUrl(const QUrl& url) override;
    bool startProgram(const QString& program, const QStringList& arguments,
                      const QString& workingDir = {}) override;

    const std::vector<Call>& calls() const { return calls_; }
    bool result = true;

private:
    std::vector<Call> calls_;
};

}  // namespace tarven
