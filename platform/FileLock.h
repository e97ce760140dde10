#pragma once
// An OS file lock on a small file: "held open" files, the single-instance file and the store's
// side file. A lock belongs to this object; another FileLock, in this process or another, on the
// same file conflicts with it as the lock kinds say. Released on unlock() or destruction.

#include <QString>

namespace tarven {

class FileLock {
public:
    enum class Mode { Shared, Exclusive };
    enum class Open { Keep, Truncate };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;

    // Creates the file when missing (emptying it with Open::Truncate) and takes the lock without
    // waiting. False when the file cannot be created or another holder's lock conflicts.
    bool tryLock(const QString& path, Mode mode, Open open = Open::Keep);
    void unlock();
    bool locked() const { return fd_ >= 0; }
    const QString& path() const { return path_; }

    // True when some holder has the file locked: an exclusive lock on it cannot be taken now.
    // False when the file is missing.
    static bool isHeld(const QString& path);

private:
    QString path_;
    long long fd_ = -1;  // a POSIX descriptor, or a Windows HANDLE
};

}  // namespace tarven
