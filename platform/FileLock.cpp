#include "platform/FileLock.h"

#include "platform/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tarven {

FileLock::~FileLock() { unlock(); }

FileLock::FileLock(FileLock&& other) noexcept
    : path_(std::move(other.path_)), mode_(other.mode_), readOnly_(other.readOnly_),
      fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        unlock();
        path_ = std::move(other.path_);
        mode_ = other.mode_;
        readOnly_ = other.readOnly_;
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

#ifdef _WIN32

bool FileLock::tryLock(const QString& path, Mode mode, Open open) {
    unlock();
    const std::wstring w = nativepath::fsPath(path).native();
    HANDLE h = CreateFileW(
        w.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, open == Open::Truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        // A file this user may not write (another user's) is locked as it stands.
        h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED ov{};
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == Mode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!LockFileEx(h, flags, 0, 1, 0, &ov)) {
        CloseHandle(h);
        return false;
    }
    fd_ = reinterpret_cast<long long>(h);
    path_ = path;
    mode_ = mode;
    return true;
}

namespace {

// Byte 0 carries the lock itself; byte 1 is taken exclusively only while a conversion to
// exclusive runs, so that two conversions at once cannot both give up their shared locks.
bool lockByte(HANDLE h, DWORD offset, bool exclusive) {
    OVERLAPPED ov{};
    ov.Offset = offset;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(h, flags, 0, 1, 0, &ov) != 0;
}

void unlockByte(HANDLE h, DWORD offset) {
    OVERLAPPED ov{};
    ov.Offset = offset;
    UnlockFileEx(h, 0, 1, 0, &ov);
}

}  // namespace

bool FileLock::tryConvert(Mode mode) {
    if (fd_ < 0) return false;
    if (mode == mode_) return true;
    HANDLE h = reinterpret_cast<HANDLE>(fd_);
    if (mode == Mode::Shared) {
        // A shared lock may overlap an exclusive one of the same handle; the first unlock then
        // gives up the exclusive one.
        if (!lockByte(h, 0, false)) return false;
        unlockByte(h, 0);
        mode_ = Mode::Shared;
        return true;
    }
    if (!lockByte(h, 1, true)) return false;
    unlockByte(h, 0);
    bool ok = lockByte(h, 0, true);
    if (!ok && !lockByte(h, 0, false)) {
        unlockByte(h, 1);
        CloseHandle(h);
        fd_ = -1;
        return false;
    }
    unlockByte(h, 1);
    if (ok) mode_ = Mode::Exclusive;
    return ok;
}

void FileLock::unlock() {
    if (fd_ < 0) return;
    HANDLE h = reinterpret_cast<HANDLE>(fd_);
    unlockByte(h, 0);
    CloseHandle(h);
    fd_ = -1;
}

#else

namespace {

// Open-file-description locks conflict between two descriptors of one process too, and are
// carried over NFS as ordinary record locks; flock() serves where they are missing.
// An OFD lock set on a descriptor that already holds one replaces it in one step, which is
// what makes tryConvert atomic there.
bool lockFd(int fd, FileLock::Mode mode) {
#ifdef F_OFD_SETLK
    struct flock fl {};
    fl.l_type = mode == FileLock::Mode::Exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINVAL) return false;
#endif
    return flock(fd, (mode == FileLock::Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

// Whether another holder has a record lock on the file that a lock of kind `mode` would conflict
// with: asks for such a lock without taking it (taking it would need write access; the question
// does not). Exclusive sees every holder, shared only the exclusive ones.
bool recordLockHeld(int fd, FileLock::Mode mode = FileLock::Mode::Exclusive) {
#ifdef F_OFD_SETLK
    struct flock fl {};
    fl.l_type = mode == FileLock::Mode::Exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
#else
    Q_UNUSED(fd);
    Q_UNUSED(mode);
    return false;
#endif
}

// A descriptor open for reading alone cannot carry an exclusive record lock; it takes flock()'s
// exclusive lock instead, after making sure no record lock is held (isHeld looks for both).
bool lockReadOnlyFd(int fd, FileLock::Mode mode) {
    if (mode == FileLock::Mode::Shared) return lockFd(fd, mode);
    if (recordLockHeld(fd)) return false;
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

bool FileLock::tryLock(const QString& path, Mode mode, Open open) {
    unlock();
    const QByteArray native = nativepath::encoded(path);
    int flags = O_RDWR | O_CREAT | O_CLOEXEC;
    // 0666 less the umask: on a shared data folder another user must be able to open a side
    // file that the first user created.
    int fd = ::open(native.constData(), flags, 0666);
    bool readOnly = false;
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        // A file this user may not write (another user's) is locked as it stands.
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        readOnly = fd >= 0;
    }
    if (fd < 0) return false;
    if (!(readOnly ? lockReadOnlyFd(fd, mode) : lockFd(fd, mode))) {
        ::close(fd);
        return false;
    }
    if (open == Open::Truncate && !readOnly && ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    mode_ = mode;
    readOnly_ = readOnly;
    return true;
}

bool FileLock::tryConvert(Mode mode) {
    if (fd_ < 0) return false;
    if (mode == mode_) return true;
    if (readOnly_) return false;  // held as it stands: its lock kind stays
    if (lockFd(int(fd_), mode)) {
        mode_ = mode;
        return true;
    }
    // A refused OFD conversion leaves the old lock in place; a refused flock() conversion may
    // have dropped it, so take it again (a no-op for an OFD lock still held).
    if (!lockFd(int(fd_), mode_)) unlock();
    return false;
}

void FileLock::unlock() {
    if (fd_ < 0) return;
    ::close(int(fd_));
    fd_ = -1;
}

#endif

// Judged only by the locks on the file: the probe opens it for reading alone, so that a lock file
// this user may not write (another user's) is judged like any other.
#ifdef _WIN32

bool FileLock::isHeld(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    const std::wstring w = nativepath::fsPath(path).native();
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;  // cannot be looked at: no lock can be seen
    const bool free = lockByte(h, 0, true);
    if (free) unlockByte(h, 0);
    CloseHandle(h);
    return !free;
}

bool FileLock::isHeldExclusively(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    const std::wstring w = nativepath::fsPath(path).native();
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool free = lockByte(h, 0, false);
    if (free) unlockByte(h, 0);
    CloseHandle(h);
    return !free;
}

#else

bool FileLock::isHeld(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    const int fd = ::open(nativepath::encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;  // cannot be looked at: no lock can be seen
    bool held = recordLockHeld(fd);
    if (!held) {
        // Holders that lock with flock(): where record locks are missing, and a file held as it
        // stands (exclusive flock on a read-only descriptor). A shared probe sees the exclusive
        // holders without getting in another probe's way.
        if (flock(fd, LOCK_SH | LOCK_NB) == 0) flock(fd, LOCK_UN);
        else held = errno == EWOULDBLOCK;
    }
    ::close(fd);
    return held;
}

bool FileLock::isHeldExclusively(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    const int fd = ::open(nativepath::encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = recordLockHeld(fd, Mode::Shared);
    if (!held) {
        if (flock(fd, LOCK_SH | LOCK_NB) == 0) flock(fd, LOCK_UN);
        else held = errno == EWOULDBLOCK;
    }
    ::close(fd);
    return held;
}

#endif

// --- whether files can be changed -----------------------------------------------------------

namespace {

#ifndef _WIN32
QString causeOf(int err) {
    switch (err) {
    case EACCES:
    case EPERM: return QStringLiteral("permission denied");
    case EROFS: return QStringLiteral("the drive is read-only");
    case ENOSPC: return QStringLiteral("the disk is full");
    default: return QString::fromLocal8Bit(std::strerror(err));
    }
}
#endif

}  // namespace

QString folderWriteRefusal(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return QStringLiteral("the folder does not exist");
#ifdef _WIN32
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".Tarven.XXXXXX")));
    if (probe.open()) return {};
    return probe.error() == QFileDevice::PermissionsError ? QStringLiteral("permission denied")
                                                          : probe.errorString();
#else
    const QString base = QDir(folder).filePath(QStringLiteral(".Tarven.%1.probe").arg(::getpid()));
    for (int i = 0; i < 100; ++i) {
        const QByteArray name = nativepath::encoded(base + QString::number(i));
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            if (::unlink(name.constData()) != 0) return causeOf(errno);
            return {};
        }
        if (errno != EEXIST) return causeOf(errno);
    }
    return causeOf(EEXIST);
#endif
}

QString fileWriteRefusal(const QString& file) {
#ifdef _WIN32
    QFile f(file);
    if (f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) return {};
    return f.error() == QFileDevice::PermissionsError ? QStringLiteral("permission denied") : f.errorString();
#else
    const int fd = ::open(nativepath::encoded(file).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return causeOf(errno);
    ::close(fd);
    return {};
#endif
}

}  // namespace tarven
