/*
 * Encrypts short texts into printable lines and back with libsodium's secretbox, using a key kept
 * in a file. Sealing reuses the key file when it is private and of the right size and otherwise
 * replaces it, while opening only reads it and never creates one. Both clear the stored error
 * first, so errorString() speaks of the latest call. Opening also notes whether others can read or
 * change the key file, which tells the caller to seal the text again.
 */
#include "platform/SecretStore.h"

#include "platform/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

#include <sodium.h>

namespace tarven {

namespace {

// Wipes a key from memory when it goes out of scope.
struct Key {
    QByteArray bytes;
    ~Key() {
        // sodium_memzero is used because a plain memset just before the buffer is freed may be
        // optimized away.
        if (!bytes.isEmpty()) sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    }
    bool valid() const { return bytes.size() == static_cast<qsizetype>(crypto_secretbox_KEYBYTES); }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes.constData()); }
};

// Whether users other than its owner may read or change the file (on Windows the user's profile
// folder keeps it to its user).
bool exposed(const QString& path) {
#ifdef _WIN32
    Q_UNUSED(path);
    return false;
#else
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // One group or other bit for reading or writing is enough: mode 0600 passes, 0640 counts as
    // exposed. Execute bits are not looked at.
    return (QFileInfo(path).permissions() & others) != 0;
#endif
}

bool readKey(const QString& path, Key& key, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Unable to read the key file %1: %2").arg(path, f.errorString());
        return false;
    }
    // Asking for one byte more than a key makes an overlong file fail valid() too, instead of
    // being cut to a key that looks right.
    key.bytes = f.read(crypto_secretbox_KEYBYTES + 1);
    if (!key.valid()) {
        error = QStringLiteral("The key file %1 is damaged").arg(path);
        return false;
    }
    return true;
}

// Writes a new key file readable and writable by its user alone, in place of any file there:
// the new file is made private and complete beside it, then renamed over it.
bool createKey(const QString& path, Key& key, QString& error) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) {
            error = QStringLiteral("Unable to create the folder %1").arg(folder);
            return false;
        }
        // Reached only for a folder made just now; one that was already there keeps its
        // permissions.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The temporary file lies in the key's own folder, so the rename below stays on one file
    // system and can replace the old key in one step.
    QTemporaryFile f(path + QStringLiteral(".new.XXXXXX"));
    // Permissions are narrowed before the key bytes are written, so the key never sits in a file
    // with wider ones.
    if (!f.open() || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        error = QStringLiteral("Unable to create the key file %1: %2").arg(path, f.errorString());
        return false;
    }
    key.bytes.resize(crypto_secretbox_KEYBYTES);
    randombytes_buf(key.bytes.data(), crypto_secretbox_KEYBYTES);
    // The flush brings a write error, such as a full disk, to light here, while the old key file
    // is still in place.
    if (f.write(key.bytes) != key.bytes.size() || !f.flush()) {
        error = QStringLiteral("Unable to write the key file %1: %2").arg(path, f.errorString());
        return false;
    }
    f.close();
    std::error_code ec;
    std::filesystem::rename(nativepath::fsPath(f.fileName()), nativepath::fsPath(path), ec);
    if (ec) {
        error = QStringLiteral("Unable to write the key file %1: %2")
                    .arg(path, QString::fromLocal8Bit(ec.message().c_str()));
        return false;
    }
    // Until this point each failed return lets QTemporaryFile delete the unfinished file; after
    // the rename there is nothing left for it to remove.
    f.setAutoRemove(false);
    return true;
}

}  // namespace

SecretStore::SecretStore(QString keyFile)
    : keyFile_(keyFile.isEmpty() ? userKeyFile() : std::move(keyFile)) {}

QString SecretStore::userKeyFile() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.config");
    return QDir::toNativeSeparators(folder + QStringLiteral("/Tarven/secret.key"));
}

// Looks at the prefix alone, in exact case; a marked line may still fail in open().
bool SecretStore::isSealed(const QString& line) { return line.startsWith(QLatin1String(mark)); }

std::optional<QString> SecretStore::seal(const QString& plain) {
    error_.clear();
    // An empty text returns before the key is touched, so it creates no key file.
    if (plain.isEmpty()) return QString();
    if (sodium_init() < 0) {
        error_ = QStringLiteral("The encryption library cannot be started");
        return std::nullopt;
    }
    // A key file that is damaged, or that others may read, is replaced by a new one: what was
    // sealed under the old key can no longer be opened, and is sealed anew when typed again.
    Key key;
    // Takes readKey's message and is then dropped, because an unusable key is replaced rather than
    // reported.
    QString unusable;
    // The order matters: an exposed key file is rejected before it is read, so its key is not used
    // for sealing again.
    const bool usable = QFileInfo::exists(keyFile_) && !exposed(keyFile_) && readKey(keyFile_, key, unusable);
    if (!usable && !createKey(keyFile_, key, error_)) return std::nullopt;

    QByteArray message = plain.toUtf8();
    // Layout is nonce (24 bytes), then authentication tag (16), then cipher text. A text of 3
    // bytes gives 43 bytes, 60 base64 characters and, with the mark, a line of 65.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    // Each call needs a fresh nonce, since reusing one under the same key breaks secretbox's
    // secrecy. Sealing the same text twice therefore gives different lines.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), out, key.data());
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    return QString::fromLatin1(mark) + QString::fromLatin1(box.toBase64());
}

std::optional<QString> SecretStore::open(const QString& sealedLine) {
    error_.clear();
    exposed_ = false;
    if (!isSealed(sealedLine)) {
        error_ = QStringLiteral("The text is not sealed");
        return std::nullopt;
    }
    if (sodium_init() < 0) {
        error_ = QStringLiteral("The encryption library cannot be started");
        return std::nullopt;
    }
    // The abort option makes a stray character an error; the default decoding would skip it.
    const auto decoded = QByteArray::fromBase64Encoding(sealedLine.mid(qsizetype(qstrlen(mark))).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& box = decoded.decoded;
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // This check keeps the sizes computed below from going negative. A box of exactly the overhead
    // passes and stands for an empty message.
    if (!decoded || box.size() < overhead) {
        error_ = QStringLiteral("The sealed text is damaged");
        return std::nullopt;
    }
    Key key;
    if (!readKey(keyFile_, key, error_)) return std::nullopt;
    // Noted before decryption, so keyExposed() is set even when the text then fails to open.
    // Exposure does not stop the opening.
    exposed_ = exposed(keyFile_);
    QByteArray message(box.size() - overhead, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(box.constData());
    // The tag is checked along with decryption, so a changed byte or another key ends here rather
    // than in garbled text.
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(message.data()), in + crypto_secretbox_NONCEBYTES,
            static_cast<unsigned long long>(box.size() - crypto_secretbox_NONCEBYTES), in, key.data()) != 0) {
        error_ = QStringLiteral("The sealed text cannot be opened with this user's key");
        return std::nullopt;
    }
    QString plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    return plain;
}

}  // namespace tarven
