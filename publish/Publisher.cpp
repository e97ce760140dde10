/*
 * Makes and reads the publisher's key file, signs the bytes of a program file for one release, and
 * packs program and signature into an update zip. signProgram and makeUpdateZip both get their
 * signature from releaseSignature, which writes nothing, so a bad release value or an unreadable
 * key or program file is refused before the disk is touched. Failures travel as message text,
 * through an `error` pointer among the helpers and as an Outcome to the caller. The only thing
 * that links one call to the next is the key file, which must exist before anything can be signed.
 */
#include "publish/Publisher.h"

#include "platform/ZipArchive.h"
#include "setup/OnlineUpdate.h"
#include "shell/SupportFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cctype>

namespace tarven::publish {

namespace {

const QByteArray kKeyHeader = QByteArrayLiteral("TARVEN PUBLISHER SECRET KEY 1");
// A well-formed key file is far smaller: 29 header characters, 128 hex digits and two line ends
// make 159 bytes.
constexpr qint64 kMaxKeyFile = 1024;

// `text` must not be empty, since an Outcome with an empty error counts as success.
Outcome failure(const QString& text) { return Outcome{text}; }

// The release signature of `programFile`'s bytes, or the reason there is none.
std::optional<QByteArray> releaseSignature(const QString& keyFile, const QString& programFile,
                                           const signature::Release& release, QString* error) {
    // The release values are tested before the key file is opened, so a mistyped version never
    // causes the secret key to be read.
    for (const QString* value : {&release.product, &release.version, &release.subVer}) {
        if (!signature::isReleaseValue(*value)) {
            *error = QStringLiteral(
                         "\"%1\" cannot stand in a release: 1 to 32 printable characters, "
                         "no blank at either end")
                         .arg(*value);
            return std::nullopt;
        }
    }
    const std::optional<QByteArray> secretKey = readSecretKey(keyFile, error);
    if (!secretKey) return std::nullopt;
    QFile program(programFile);
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside a path is not
    // taken for a place marker.
    if (!program.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("Cannot read the program file %1: %2").arg(programFile, program.errorString());
        return std::nullopt;
    }
    // Tested on the size alone, before the whole file is loaded into memory.
    if (program.size() > signature::maxSignedFileBytes) {
        *error = QStringLiteral("The program file %1 is larger than an update may be").arg(programFile);
        return std::nullopt;
    }
    const QByteArray bytes = program.readAll();
    // readAll() returns whatever it got before an error, so without this test a partly read
    // program could be signed as if it were complete.
    if (program.error() != QFileDevice::NoError) {
        *error =
            QStringLiteral("Cannot read the program file %1: %2").arg(programFile, program.errorString());
        return std::nullopt;
    }
    QByteArray sig = signature::signRelease(bytes, release, *secretKey);
    // An empty signature is how signRelease's failure is recognised here.
    if (sig.isEmpty()) {
        *error = QStringLiteral("The program file could not be signed");
        return std::nullopt;
    }
    return sig;
}

// QSaveFile writes to a temporary file that takes the place of `path` only at commit(). A short
// write or a failed commit therefore leaves an earlier file at `path` as it was.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(path, out.errorString());
        return false;
    }
    return true;
}

}  // namespace

Outcome makeKey(const QString& keyFile, QByteArray* publicKey) {
    // This test gives the clear message. The NewOnly flag below is what keeps the rule when a file
    // of that name appears between the two steps.
    if (QFileInfo::exists(keyFile))
        return failure(QStringLiteral("%1 exists already: a key file is never overwritten").arg(keyFile));
    const signature::KeyPair keys = signature::generateKeyPair();
    if (keys.secretKey.size() != signature::secretKeyBytes)
        return failure(QStringLiteral("No key pair could be made"));
    QFile out(keyFile);
    // Created here, for its owner alone; never an existing file.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return failure(QStringLiteral("Cannot create %1: %2").arg(keyFile, out.errorString()));
    const QByteArray text = kKeyHeader + '\n' + keys.secretKey.toHex() + '\n';
    // flush() hands the buffered bytes to the system now, so that an error shows here and not in
    // close(), whose result nobody looks at.
    if (out.write(text) != text.size() || !out.flush()) {
        // The reason is copied first because close() and remove() reset the file's error text.
        const QString why = out.errorString();
        out.close();
        // A half-written file left behind would make the next makeKey refuse the name as already
        // existing.
        out.remove();
        return failure(QStringLiteral("Cannot write %1: %2").arg(keyFile, why));
    }
    out.close();
    *publicKey = keys.publicKey;
    return {};
}

std::optional<QByteArray> readSecretKey(const QString& keyFile, QString* error) {
    QFile in(keyFile);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read the key file %1: %2").arg(keyFile, in.errorString());
        return std::nullopt;
    }
    // One byte more than the limit is asked for, so a file that is too long shows as 1025 bytes
    // without being read whole.
    const QByteArray text = in.read(kMaxKeyFile + 1);
    // Trimming removes the final line end, which would otherwise give a third, empty line. An
    // empty file gives one empty line and is refused by the count of two.
    const QList<QByteArray> lines = text.trimmed().split('\n');
    const auto bad = [&] {
        *error = QStringLiteral("%1 is not a publisher key file").arg(keyFile);
        return std::nullopt;
    };
    // Each line is trimmed again, so a file saved with CR LF line ends is still accepted.
    if (text.size() > kMaxKeyFile || lines.size() != 2 || lines[0].trimmed() != kKeyHeader) return bad();
    const QByteArray hex = lines[1].trimmed();
    if (hex.size() != 2 * signature::secretKeyBytes) return bad();
    // fromHex() skips characters that are not hex digits, so a damaged key would come out shorter
    // instead of being refused. The cast is needed because isxdigit() is undefined for negative
    // char values.
    for (const char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return bad();
    return QByteArray::fromHex(hex);
}

// Needs a whole secret key: right() returns a shorter array unchanged.
QByteArray publicKeyOf(const QByteArray& secretKey) { return secretKey.right(signature::publicKeyBytes); }

QString installLine(const QByteArray& publicKey) {
    return QStringLiteral("PublicKey=") + QString::fromLatin1(publicKey.toHex());
}

Outcome signProgram(const QString& keyFile, const QString& programFile, const signature::Release& release) {
    QString error;
    const std::optional<QByteArray> sig = releaseSignature(keyFile, programFile, release, &error);
    if (!sig) return failure(error);
    if (!writeWhole(signature::signatureFileOf(programFile), *sig, &error)) return failure(error);
    return {};
}

Outcome makeUpdateZip(const QString& keyFile, const QString& programFile, const signature::Release& release,
                      const QString& folder, QString* zipFile) {
    QString error;
    const std::optional<QByteArray> sig = releaseSignature(keyFile, programFile, release, &error);
    if (!sig) return failure(error);
    if (!QFileInfo(folder).isDir())
        return failure(QStringLiteral("The folder %1 does not exist").arg(folder));

    // The signature under the name the program looks for, beside the program file's own entry.
    QTemporaryDir staging;
    if (!staging.isValid())
        return failure(QStringLiteral("No temporary folder: %1").arg(staging.errorString()));
    // Inside the zip the program is named after the product, whatever `programFile` is called on
    // the publisher's disk.
    const QString name = programFileName(release.product);
    const QString sigFile = staging.filePath(signature::signatureFileOf(name));
    if (!writeWhole(sigFile, *sig, &error)) return failure(error);

    const QString zipPath = QDir(folder).filePath(
        updateZipName(release.product, {release.product, release.version, release.subVer}));
    ZipWriter zip;
    // The steps run in this order and stop at the first failure. close() belongs to the chain so
    // that an error in finishing the zip is reported too, and `zipFile` is set only after it
    // succeeds. The staging folder must live until then; its destructor removes it on every
    // return.
    if (!zip.create(zipPath) || !zip.addFile(programFile, name) ||
        !zip.addFile(sigFile, signature::signatureFileOf(name)) || !zip.close())
        return failure(QStringLiteral("Cannot write %1: %2").arg(zipPath, zip.error()));
    *zipFile = QDir::toNativeSeparators(zipPath);
    return {};
}

}  // namespace tarven::publish
