/*
 * Creates and checks Ed25519 signatures with libsodium, both plain ones over a message and release
 * signatures that bind a file to a product, version and sub-version. Signing and checking a
 * release build the same text lines and hash them ahead of the file's bytes, so the two sides must
 * agree byte for byte. A check reads the small signature file first, parses it strictly, then
 * reads the program file, verifies the signature, and only then compares product and release.
 * Failures come back as empty results or a ReleaseCheck value.
 */
#include "platform/Signature.h"

#include <QFile>
#include <QList>
#include <cctype>
#include <sodium.h>

namespace tarven::signature {

namespace {

// sodium_init may be called repeatedly: it gives 0 the first time, 1 when already set up and -1 on
// failure.
bool ready() { return sodium_init() >= 0; }

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// The whole file, or nullopt-like failure through `ok`; refuses files above `limit` bytes.
QByteArray readBounded(const QString& path, qint64 limit, bool* ok) {
    *ok = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    if (f.size() > limit) return {};
    // The file may grow after the size test, so one byte past the limit is requested; with a limit
    // of 512, getting 513 bytes means refusal.
    QByteArray data = f.read(limit + 1);
    if (data.size() > limit || f.error() != QFileDevice::NoError) return {};
    *ok = true;
    return data;
}

}  // namespace

KeyPair generateKeyPair() {
    KeyPair kp;
    // Both keys stay empty on failure, and sign() and verify() then refuse them by size.
    if (!ready()) return kp;
    kp.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    kp.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(kp.publicKey.data()),
                        reinterpret_cast<unsigned char*>(kp.secretKey.data()));
    return kp;
}

QByteArray sign(const QByteArray& message, const QByteArray& secretKey) {
    // Only the key's length is checked. The result is a plain signature over the message, which
    // readVerifiedRelease does not accept for a file.
    if (!ready() || secretKey.size() != int(crypto_sign_SECRETKEYBYTES)) return {};
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr, bytes(message),
                         static_cast<unsigned long long>(message.size()), bytes(secretKey));
    return sig;
}

bool verify(const QByteArray& message, const QByteArray& sig, const QByteArray& publicKey) {
    if (!ready()) return false;
    // libsodium takes no length for the signature or key and reads fixed sizes, so a shorter array
    // would be read past its end.
    if (sig.size() != int(crypto_sign_BYTES) || publicKey.size() != int(crypto_sign_PUBLICKEYBYTES))
        return false;
    return crypto_sign_verify_detached(bytes(sig), bytes(message),
                                       static_cast<unsigned long long>(message.size()),
                                       bytes(publicKey)) == 0;
}

QString signatureFileOf(const QString& file) { return file + QStringLiteral(".sig"); }

namespace {

const QByteArray kReleaseHeader = QByteArrayLiteral("TARVEN RELEASE SIGNATURE 1");
const QByteArray kProductKey = QByteArrayLiteral("PRODUCT: ");
const QByteArray kVersionKey = QByteArrayLiteral("VERSION: ");
const QByteArray kSubVerKey = QByteArrayLiteral("SUBVER : ");
const QByteArray kSignatureKey = QByteArrayLiteral("SIGNATURE: ");
constexpr int kMaxReleaseValue = 32;
// The largest signature file read: the five lines with their longest values.
constexpr qint64 kMaxSignatureFile = 512;

// The lines that are signed, each ended by LF.
QByteArray signedLines(const Release& r) {
    // Any change to this text, even a blank, invalidates the release signatures already issued.
    // The Latin-1 conversion loses nothing because values are limited to printable ASCII.
    return kReleaseHeader + '\n' + kProductKey + r.product.toLatin1() + '\n' + kVersionKey +
           r.version.toLatin1() + '\n' + kSubVerKey + r.subVer.toLatin1() + '\n';
}

// Ed25519ph over the signed lines followed by the file.
struct MultiPart {
    // The constructor has already fed everything in, so the caller only finishes the state, with
    // final_create or final_verify, and does so once per object.
    crypto_sign_state state;
    MultiPart(const Release& r, const QByteArray& file) {
        crypto_sign_init(&state);
        const QByteArray lines = signedLines(r);
        crypto_sign_update(&state, bytes(lines), static_cast<unsigned long long>(lines.size()));
        crypto_sign_update(&state, bytes(file), static_cast<unsigned long long>(file.size()));
    }
};

}  // namespace

bool isNewerRelease(const Release& candidate, const Release& running) {
    QString ours = running.version;
    ours.remove(QLatin1Char(' '));
    // Running "1. 02" with "B" becomes "1.02B", and a candidate "1.02C" wins on the last
    // character. Equal texts are not newer. Digits are not read as numbers, so "1.9" ranks above
    // "1.10".
    return QString::compare(candidate.version + candidate.subVer, ours + running.subVer, Qt::CaseSensitive) >
           0;
}

bool isReleaseValue(const QString& value) {
    if (value.isEmpty() || value.size() > kMaxReleaseValue) return false;
    if (value.front() == QLatin1Char(' ') || value.back() == QLatin1Char(' ')) return false;
    // Leaving out control characters keeps a line feed from splitting a value into further signed
    // lines.
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

QByteArray signRelease(const QByteArray& file, const Release& release, const QByteArray& secretKey) {
    if (!ready() || secretKey.size() != int(crypto_sign_SECRETKEYBYTES)) return {};
    // The values are tested before hashing with the same rule the reader applies, so a signature
    // file written here can be read back.
    if (!isReleaseValue(release.product) || !isReleaseValue(release.version) ||
        !isReleaseValue(release.subVer))
        return {};
    MultiPart part(release, file);
    QByteArray sig(crypto_sign_BYTES, '\0');
    if (crypto_sign_final_create(&part.state, reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                                 bytes(secretKey)) != 0)
        return {};
    return signedLines(release) + kSignatureKey + sig.toHex() + '\n';
}

std::optional<ReleaseSignature> readReleaseSignature(const QByteArray& text) {
    // With the longest values the five lines take 27 + 3 * 42 + 140 = 293 bytes, well within the
    // limit.
    if (text.size() > kMaxSignatureFile || !text.endsWith('\n')) return std::nullopt;
    // The final LF is cut off first, as split would otherwise yield a sixth, empty item. Lines
    // ended by CR LF fail, since the CR stays on the header.
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    if (lines.size() != 5 || lines[0] != kReleaseHeader) return std::nullopt;
    const auto value = [&](int i, const QByteArray& key, QString* out) {
        if (!lines[i].startsWith(key)) return false;
        *out = QString::fromLatin1(lines[i].mid(key.size()));
        return isReleaseValue(*out);
    };
    ReleaseSignature r;
    QString hex;
    if (!value(1, kProductKey, &r.release.product) || !value(2, kVersionKey, &r.release.version) ||
        !value(3, kSubVerKey, &r.release.subVer) || !lines[4].startsWith(kSignatureKey))
        return std::nullopt;
    const QByteArray sigHex = lines[4].mid(kSignatureKey.size());
    // Length and digits are both checked because fromHex skips characters that are not hex instead
    // of failing. Upper and lower case are accepted.
    if (sigHex.size() != 2 * signatureBytes) return std::nullopt;
    for (const char c : sigHex)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    r.signature = QByteArray::fromHex(sigHex);
    return r;
}

QByteArray readVerifiedRelease(const QString& file, const QByteArray& publicKey, const Release& running,
                               ReleaseCheck* check, Release* signedAs) {
    ReleaseCheck dummy = ReleaseCheck::NotSigned;
    ReleaseCheck& result = check ? *check : dummy;
    // NotSigned is set up front, so each early return below reports it without further code.
    result = ReleaseCheck::NotSigned;
    if (!ready() || publicKey.size() != int(crypto_sign_PUBLICKEYBYTES)) return {};
    bool read = false;
    // Reading this file first means a missing or malformed signature is refused before up to 1 GiB
    // of program file is loaded.
    const QByteArray sigText = readBounded(signatureFileOf(file), kMaxSignatureFile, &read);
    if (!read) return {};
    const std::optional<ReleaseSignature> sig = readReleaseSignature(sigText);
    if (!sig) return {};
    QByteArray data = readBounded(file, maxSignedFileBytes, &read);
    if (!read) return {};
    // The hash uses the release the signature file claims, so editing its version or product makes
    // the verification fail.
    MultiPart part(sig->release, data);
    if (crypto_sign_final_verify(&part.state, bytes(sig->signature), bytes(publicKey)) != 0) return {};
    // Filled in once the signature holds but before the release is judged, so a caller can name
    // the release even for WrongProduct or NotNewer.
    if (signedAs) *signedAs = sig->release;
    if (sig->release.product != running.product) {
        result = ReleaseCheck::WrongProduct;
        return {};
    }
    // The running release itself lands here too: offering 1.02C to 1.02C gives NotNewer.
    if (!isNewerRelease(sig->release, running)) {
        result = ReleaseCheck::NotNewer;
        return {};
    }
    result = ReleaseCheck::Accepted;
    return data;
}

ReleaseCheck checkRelease(const QString& file, const QByteArray& publicKey, const Release& running,
                          Release* signedAs) {
    ReleaseCheck check = ReleaseCheck::NotSigned;
    // The whole file is still read and verified; its bytes are dropped, and the outcome arrives
    // through check.
    readVerifiedRelease(file, publicKey, running, &check, signedAs);
    return check;
}

}  // namespace tarven::signature
