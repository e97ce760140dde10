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
    // waiting. False when the file cannot be created or another holder's lock conflicts. A file
    // that exists but that this user may not write (another user's) is locked as it stands: it is
    // opened for reading (and not emptied); an exclusive lock on it is then flock()'s, which
    // isHeld sees as well, and it cannot be converted.
    bool tryLock(const QString& path, Mode mode, Open open = Open::Keep);
    // Converts the held lock to `mode` without waiting; false when another holder's lock
    // conflicts or nothing is held. With open-file-description locks (Linux and wherever
    // F_OFD_SETLK exists) the conversion is one atomic step on the held descriptor: a refused
    // conversion leaves the old lock as it was, and the file is never without our lock. Where
    // only flock() serves, the conversion is not atomic (flock may drop the old lock before the
    // new one is granted); a refused one retakes the old kind, and locked() is false should that
    // fail too. On Windows a handle cannot turn its own shared lock exclusive, so the conversion
    // first takes an exclusive lock on a second byte that only conversions use: of two holders
    // converting at once, one is refused outright and keeps its shared lock untouched; the other
    // gives up its shared lock, takes the exclusive one, and retakes the shared lock when that
    // is refused. Exclusive to shared on Windows is atomic (a shared lock taken over our own
    // exclusive one, then the exclusive one given up).
    bool tryConvert(Mode mode);
    void unlock();
    bool locked() const { return fd_ >= 0; }
    const QString& path() const { return path_; }

    // True when some holder has the file locked: an exclusive lock on it cannot be taken now.
    // Judged by the locks alone: the file is only opened for reading, so one this user may not
    // write is held or not like any other. False when the file is missing or cannot be read.
    static bool isHeld(const QString& path);
    // True when some holder has the file locked exclusively (a shared lock cannot be taken now).
    static bool isHeldExclusively(const QString& path);

private:
    QString path_;
    Mode mode_ = Mode::Shared;
    bool readOnly_ = false;  // held as it stands, opened for reading
    long long fd_ = -1;      // a POSIX descriptor, or a Windows HANDLE
};

// Why this user cannot make, change and erase files in `folder`, found by making (and erasing) a
// small file there: "" when they can, else the cause in words ("permission denied", "the drive
// is read-only", or the system's own text). A folder that does not exist says so.
QString folderWriteRefusal(const QString& folder);
// Why this user cannot change the existing file `file` (opened for writing, nothing changed): ""
// when they can, else the cause as above.
QString fileWriteRefusal(const QString& file);

}  // namespace tarven
