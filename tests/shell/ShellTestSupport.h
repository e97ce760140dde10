#pragma once
// Small helpers for the shell tests: readable QString output in failures and a HOME that points
// at a temporary folder for the length of a test.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <ostream>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#define TARVEN_HAVE_FILE_SIZE_LIMIT 1
#endif

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tarven::test {

// Points HOME (the user's home folder, "C:\" of the fixed paths) at `folder` until destroyed.
class HomeFolder {
public:
    explicit HomeFolder(const QString& folder)
        : old_(qgetenv("HOME")), had_(qEnvironmentVariableIsSet("HOME")) {
        QString f = QDir::fromNativeSeparators(folder);
        if (f.size() > 1 && f.endsWith(QLatin1Char('/'))) f.chop(1);
        qputenv("HOME", QFile::encodeName(f));
    }
    ~HomeFolder() {
        if (had_) qputenv("HOME", old_);
        else qunsetenv("HOME");
    }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    QByteArray old_;
    bool had_;
};

#ifdef TARVEN_HAVE_FILE_SIZE_LIMIT
// Makes the disk refuse any file beyond `bytes` for as long as it lives (a limit that binds root
// too), the way a full disk stops a write part-way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved_;
        small.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool active() const { return active_; }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit saved_ {};
    void (*oldHandler_)(int) = SIG_DFL;
    bool active_ = false;
};
#endif

}  // namespace tarven::test
