#pragma once
// Zip archives: survey packages and update zips. The writer stores files under their bare names;
// the reader lists entries by position and extracts one entry into a folder under its bare name.
//
// The reader takes archives from outside as hostile: an entry whose name has a folder part, "..",
// a drive or an absolute path is never extracted, and an archive larger than the bounds of
// ZipLimits is refused when it is opened, so that no package can write outside its folder or fill
// the disk. Neither side changes the current folder.

#include <QString>

#include <functional>

struct zip;

namespace tarven {

// Bounds for archives being read. The defaults: the archive file at most 1 GiB, at most 10000
// entries, no entry larger than 512 MiB unpacked and all entries together at most 1 GiB unpacked.
struct ZipLimits {
    qint64 maxArchiveBytes = qint64(1) << 30;
    qint64 maxEntries = 10000;
    qint64 maxEntryBytes = qint64(512) << 20;
    qint64 maxTotalBytes = qint64(1) << 30;
};

// True when `name` can be a file straight inside a folder: not empty, not "." or "..", no "/" or
// "\", no ":" (drive letters, streams) and no control characters.
bool isBareEntryName(const QString& name);

// Builds an archive. Files are read when the archive is closed. An archive not closed is
// discarded when the writer goes.
class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts an archive at `zipPath`; a file there is replaced when the archive is closed.
    bool create(const QString& zipPath);
    // Adds the file at `filePath` under its bare file name, letter case as given.
    bool addFile(const QString& filePath);
    // Adds the file at `filePath` under `entryName`, which must be a bare name.
    bool addFile(const QString& filePath, const QString& entryName);
    // The deflate level of the entries added after it (1 fastest .. 9 smallest); the default,
    // 6, is zlib's own: on package tables level 9 gains a seventh in size for five times the
    // time.
    void setCompressionLevel(int level) { level_ = level; }
    // Called while close() writes the archive, with the part done (0 to 1).
    void setProgress(std::function<void(double)> progress) { progress_ = std::move(progress); }
    // Writes the archive. An archive with no entries writes no file.
    bool close();

    bool isOpen() const { return zip_ != nullptr; }
    // What went wrong in the last call that returned false.
    const QString& error() const { return error_; }

private:
    struct zip* zip_ = nullptr;
    QString path_;
    QString error_;
    int level_ = 6;
    std::function<void(double)> progress_;
};

// Reads an archive.
class ZipReader {
public:
    explicit ZipReader(ZipLimits limits = {});
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens the archive at `zipPath` (closing one open before). False for a missing or damaged
    // archive and for one beyond the limits.
    bool open(const QString& zipPath);
    void close();
    bool isOpen() const { return zip_ != nullptr; }

    // The number of entries; 0 when no archive is open.
    int count() const;
    // The entry's name as stored (folder part included); empty for a position out of range.
    QString name(int index) const;
    // The size the entry states it unpacks to (checked while extracting); -1 when unknown.
    qint64 size(int index) const;
    // Up to `bytes` of the start of the entry, unpacked (empty when it cannot be read), so that
    // what an entry is can be judged before it is extracted.
    QByteArray head(int index, qint64 bytes) const;
    // Extracts the entry at `index` into the existing folder `folder`, as a file of the entry's
    // stored name, replacing a file of that name. Refuses an entry whose name is not bare
    // (isBareEntryName). On failure nothing is left behind and a file of that name is unchanged.
    // `written`, when given, receives the path of the file written.
    bool extract(int index, const QString& folder, QString* written = nullptr);

    // What went wrong in the last call that returned false.
    const QString& error() const { return error_; }

private:
    ZipLimits limits_;
    struct zip* zip_ = nullptr;
    QString shown_;  // the archive's file name, for messages
    QString error_;
};

}  // namespace tarven
