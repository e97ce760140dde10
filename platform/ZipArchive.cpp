/*
 * Writes and reads zip archives through libzip, one class for each direction, both holding a
 * handle that is non-null only while an archive is open. On the writing side create() comes first,
 * addFile() merely registers sources, and close() reads, compresses and writes them. On the
 * reading side open() holds the entry count and the stated sizes to the limits, and count() and
 * extract() rely on that later. Both sides put entry names to the same test, isBareEntryName().
 * Calls that return false leave their message in error_.
 */
#include "platform/ZipArchive.h"

#include "platform/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <string>
#include <vector>
#include <zip.h>

namespace tarven {

namespace {

// Copies the text into a QString, since the C string belongs to the error object and must not be
// used after zip_error_fini().
QString libzipText(zip_error_t* error) { return QString::fromLocal8Bit(zip_error_strerror(error)); }

// A libzip source reading (and, for archives being written, writing) a file by its path.
zip_source_t* fileSource(const QString& path, zip_error_t* error) {
#ifdef _WIN32
    const std::wstring wide = nativepath::fsPath(path).native();
    // Offset 0 and length -1 take the whole file. The caller owns the source until an archive is
    // opened from it or it is added to one.
    return zip_source_win32w_create(wide.c_str(), 0, -1, error);
#else
    const QByteArray local = nativepath::encoded(path);
    return zip_source_file_create(local.constData(), 0, -1, error);
#endif
}

// Shows one decimal only when the size is not a whole number of units of 1024 * 1024: 1 GiB gives
// "1024 MB" and 1572864 bytes give "1.5 MB".
QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', bytes % (1024 * 1024) ? 1 : 0) +
           QStringLiteral(" MB");
}

}  // namespace

// Only the exact names "." and ".." are refused for their dots, so "..a" passes while "a/b" and
// "c:x" do not.
bool isBareEntryName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name) {
        // The backslash and the colon are refused on every platform, so a name gets the same
        // verdict wherever the archive is written or read.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')) return false;
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

ZipWriter::ZipWriter() = default;

ZipWriter::~ZipWriter() {
    // Drops the archive without writing. close() clears zip_ whether it succeeds or not, so this
    // concerns only an archive that was never closed.
    if (zip_) zip_discard(zip_);
}

// An archive still being built is discarded first. The compression level and the progress callback
// carry over to the new one.
bool ZipWriter::create(const QString& zipPath) {
    if (zip_) {
        zip_discard(zip_);
        zip_ = nullptr;
    }
    error_.clear();
    path_ = zipPath;
    const QString shown = QFileInfo(zipPath).fileName();
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* src = fileSource(zipPath, &e);
    if (src) {
        // ZIP_TRUNCATE makes libzip start empty instead of reading an archive already at that
        // path.
        zip_ = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &e);
        // A successful open takes over the source; after a failed one it is still ours to free.
        if (!zip_) zip_source_free(src);
    }
    // The text has to be taken before zip_error_fini() below.
    if (!zip_) error_ = QStringLiteral("%1: the archive cannot be created (%2).").arg(shown, libzipText(&e));
    zip_error_fini(&e);
    return zip_ != nullptr;
}

bool ZipWriter::addFile(const QString& filePath) { return addFile(filePath, QFileInfo(filePath).fileName()); }

bool ZipWriter::addFile(const QString& filePath, const QString& entryName) {
    error_.clear();
    if (!zip_) {
        error_ = QStringLiteral("No archive is being written.");
        return false;
    }
    // extract() applies the same rule, so names accepted here are not refused there for their
    // form.
    if (!isBareEntryName(entryName)) {
        error_ = QStringLiteral("\"%1\" cannot be stored: an entry takes a bare file name.").arg(entryName);
        return false;
    }
    const QFileInfo fi(filePath);
    // Reported now because the contents are not read until close(). A folder fails this test too.
    if (!fi.isFile()) {
        error_ = QStringLiteral("%1: the file to add is missing.").arg(fi.fileName());
        return false;
    }
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* src = fileSource(filePath, &e);
    bool ok = false;
    if (src) {
        const QByteArray name = entryName.toUtf8();
        // On success the archive owns `src`. The call has no overwrite flag, so a name already in
        // the archive makes it fail and the first entry stays.
        const zip_int64_t index = zip_file_add(zip_, name.constData(), src, ZIP_FL_ENC_UTF_8);
        if (index >= 0) {
            ok = zip_set_file_compression(zip_, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level_)) ==
                 0;
            if (!ok)
                error_ = QStringLiteral("%1: cannot be compressed (%2).")
                             .arg(entryName, libzipText(zip_get_error(zip_)));
        } else {
            // The archive did not take the source, so it is freed here.
            zip_source_free(src);
            error_ =
                QStringLiteral("%1: cannot be added (%2).").arg(entryName, libzipText(zip_get_error(zip_)));
        }
    } else {
        error_ = QStringLiteral("%1: cannot be read (%2).").arg(fi.fileName(), libzipText(&e));
    }
    zip_error_fini(&e);
    return ok;
}

// The added files are read here, so one that has vanished or become unreadable since addFile()
// makes this call fail.
bool ZipWriter::close() {
    error_.clear();
    if (!zip_) {
        error_ = QStringLiteral("No archive is being written.");
        return false;
    }
    // libzip takes a plain C function, so the lambda captures nothing and gets the std::function
    // through the state pointer. The step of 0.01 limits the calls to about one for each percent.
    if (progress_)
        zip_register_progress_callback_with_state(
            zip_, 0.01,
            [](zip_t*, double done, void* me) { (*static_cast<std::function<void(double)>*>(me))(done); },
            nullptr, &progress_);
    if (zip_close(zip_) == 0) {
        // A successful zip_close() has freed the handle; discarding it again would free it twice.
        zip_ = nullptr;
        return true;
    }
    // After a failed zip_close() the handle is still alive: its error is read first, then it is
    // discarded.
    error_ = QStringLiteral("%1: the archive cannot be written (%2).")
                 .arg(QFileInfo(path_).fileName(), libzipText(zip_get_error(zip_)));
    zip_discard(zip_);
    zip_ = nullptr;
    return false;
}

// ---------------------------------------------------------------------------------------------

ZipReader::ZipReader(ZipLimits limits) : limits_(limits) {}

ZipReader::~ZipReader() { close(); }

void ZipReader::close() {
    if (zip_) zip_discard(zip_);  // opened read-only: nothing to write back
    zip_ = nullptr;
}

bool ZipReader::open(const QString& zipPath) {
    close();
    error_.clear();
    shown_ = QFileInfo(zipPath).fileName();
    const QFileInfo fi(zipPath);
    if (!fi.isFile()) {
        error_ = QStringLiteral("%1: the archive is missing.").arg(shown_);
        return false;
    }
    // Checked on the file itself, before libzip reads anything of it. As with the other limits, a
    // size exactly at the bound passes.
    if (fi.size() > limits_.maxArchiveBytes) {
        error_ = QStringLiteral("%1: the archive is larger than %2.")
                     .arg(shown_, megabytes(limits_.maxArchiveBytes));
        return false;
    }
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* src = fileSource(zipPath, &e);
    if (src) {
        zip_ = zip_open_from_source(src, ZIP_RDONLY, &e);
        if (!zip_) zip_source_free(src);
    }
    if (!zip_) {
        error_ = QStringLiteral("%1: not a readable zip archive (%2).").arg(shown_, libzipText(&e));
        zip_error_fini(&e);
        return false;
    }
    zip_error_fini(&e);

    // Sizes as the archive states them; extraction holds every entry to its stated size.
    const zip_int64_t n = zip_get_num_entries(zip_, 0);
    QString refusal;
    if (n < 0 || n > limits_.maxEntries) {
        refusal =
            QStringLiteral("%1: the archive holds more than %2 entries.").arg(shown_).arg(limits_.maxEntries);
    } else {
        // Each size is compared with maxEntryBytes while still unsigned, and only then cast and
        // added, so a huge stated size cannot turn negative. With the default limits, three
        // entries of 400 MB give 400, 800 and 1200, and the third is refused for passing 1024.
        qint64 total = 0;
        for (zip_int64_t i = 0; i < n && refusal.isEmpty(); ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            // An entry that states no size is refused as well, since extract() needs the size to
            // compare with.
            if (zip_stat_index(zip_, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
                refusal = QStringLiteral("%1: entry %2 cannot be read (%3).")
                              .arg(shown_)
                              .arg(i + 1)
                              .arg(libzipText(zip_get_error(zip_)));
            } else if (st.size > zip_uint64_t(limits_.maxEntryBytes)) {
                refusal = QStringLiteral("%1: an entry would unpack to more than %2.")
                              .arg(shown_, megabytes(limits_.maxEntryBytes));
            } else if ((total += qint64(st.size)) > limits_.maxTotalBytes) {
                refusal = QStringLiteral("%1: the archive would unpack to more than %2.")
                              .arg(shown_, megabytes(limits_.maxTotalBytes));
            }
        }
    }
    // The checks above only record a refusal, so there is a single place that closes the archive.
    // After a refusal isOpen() is false.
    if (!refusal.isEmpty()) {
        close();
        error_ = refusal;
        return false;
    }
    return true;
}

int ZipReader::count() const {
    if (!zip_) return 0;
    const zip_int64_t n = zip_get_num_entries(zip_, 0);
    return n < 0 ? 0 : int(n);  // at most limits_.maxEntries, checked when opened
}

QString ZipReader::name(int index) const {
    if (!zip_ || index < 0 || index >= count()) return {};
    // For names not stored as UTF-8 libzip guesses the encoding and returns them converted to
    // UTF-8, which is why the result is read as UTF-8.
    const char* stored = zip_get_name(zip_, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
    return stored ? QString::fromUtf8(stored) : QString();
}

// Returns -1 for an unknown size, to keep it apart from 0, the size of an empty entry.
qint64 ZipReader::size(int index) const {
    if (!zip_ || index < 0 || index >= count()) return -1;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return -1;
    return qint64(st.size);
}

// Failures give an empty or shorter result and leave error_ untouched.
QByteArray ZipReader::head(int index, qint64 bytes) const {
    if (!zip_ || index < 0 || index >= count() || bytes <= 0) return {};
    zip_file_t* zf = zip_fopen_index(zip_, zip_uint64_t(index), 0);
    if (!zf) return {};
    // Caps the request at 1 MiB, however much is asked for, so the buffer stays small.
    QByteArray out(qsizetype(std::min<qint64>(bytes, qint64(1) << 20)), '\0');
    qsizetype got = 0;
    while (got < out.size()) {
        const zip_int64_t n = zip_fread(zf, out.data() + got, zip_uint64_t(out.size() - got));
        // The end of the entry and a read error both stop the loop, and what was read so far is
        // returned. Asking for 64 bytes of a 10-byte entry gives 10.
        if (n <= 0) break;
        got += qsizetype(n);
    }
    zip_fclose(zf);
    out.truncate(got);
    return out;
}

// All checks come before anything is written. The data then goes through a QSaveFile, which is
// committed only when exactly the stated number of bytes has arrived.
bool ZipReader::extract(int index, const QString& folder, QString* written) {
    error_.clear();
    if (!zip_) {
        error_ = QStringLiteral("No archive is open.");
        return false;
    }
    if (index < 0 || index >= count()) {
        error_ = QStringLiteral("%1: there is no entry %2.").arg(shown_).arg(index + 1);
        return false;
    }
    const QString entry = name(index);
    if (!isBareEntryName(entry)) {
        error_ = QStringLiteral("%1: the entry \"%2\" is not a bare file name and is not extracted.")
                     .arg(shown_, entry);
        return false;
    }
    const QDir dir(folder);
    // An empty path needs its own test: QDir takes it as the current folder, which would pass
    // exists().
    if (folder.isEmpty() || !dir.exists()) {
        error_ = QStringLiteral("The folder %1 to extract into is missing.").arg(folder);
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        error_ = QStringLiteral("%1: the entry %2 cannot be read (%3).")
                     .arg(shown_, entry, libzipText(zip_get_error(zip_)));
        return false;
    }
    const qint64 stated = qint64(st.size);  // within the limits, checked when opened

    const QString target = dir.filePath(entry);
    // QSaveFile writes to a temporary file and puts it in the target's place on commit(), so an
    // existing file stays whole until then.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("%1 cannot be written (%2).").arg(target, out.errorString());
        return false;
    }
    zip_file_t* zf = zip_fopen_index(zip_, zip_uint64_t(index), 0);
    if (!zf) {
        error_ = QStringLiteral("%1: the entry %2 cannot be read (%3).")
                     .arg(shown_, entry, libzipText(zip_get_error(zip_)));
        out.cancelWriting();
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    qint64 total = 0;
    QString failure;
    // Reads until libzip reports the end, not just until the stated size is reached, so that
    // surplus data is noticed.
    while (failure.isEmpty()) {
        const zip_int64_t got = zip_fread(zf, buffer.data(), buffer.size());
        if (got < 0) {
            // The message belongs to `zf` and must be taken before zip_fclose().
            failure = QStringLiteral("%1: the entry %2 is damaged (%3).")
                          .arg(shown_, entry, QString::fromLocal8Bit(zip_file_strerror(zf)));
            break;
        }
        if (got == 0) break;
        total += got;
        // Tested before the write, so surplus is never written. With 100000 bytes stated and full
        // reads of 65536, the second read brings the total to 131072, and only the first block has
        // been written.
        if (total > stated) {
            failure = QStringLiteral("%1: the entry %2 unpacks to more than its stated %3 bytes.")
                          .arg(shown_, entry)
                          .arg(stated);
            break;
        }
        if (out.write(buffer.data(), got) != got)
            failure = QStringLiteral("%1 cannot be written (%2).").arg(target, out.errorString());
    }
    zip_fclose(zf);
    // The loop catches entries that are too long; this catches those that end too early.
    if (failure.isEmpty() && total != stated)
        failure = QStringLiteral("%1: the entry %2 holds %3 bytes, not its stated %4.")
                      .arg(shown_, entry)
                      .arg(total)
                      .arg(stated);
    if (failure.isEmpty() && !out.commit())
        failure = QStringLiteral("%1 cannot be written (%2).").arg(target, out.errorString());
    if (!failure.isEmpty()) {
        out.cancelWriting();
        error_ = failure;
        return false;
    }
    // Set only on success; after a failure the caller's string is unchanged.
    if (written) *written = target;
    return true;
}

}  // namespace tarven
