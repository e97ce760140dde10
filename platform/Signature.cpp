#include "platform/Signature.h"

#include <QFile>
#include <sodium.h>

namespace tarven::signature {

namespace {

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
    QByteArray data = f.read(limit + 1);
    if (data.size() > limit || f.error() != QFileDevice::NoError) return {};
    *ok = true;
    return data;
}

}  // namespace

KeyPair generateKeyPair() {
    KeyPair kp;
    if (!ready()) return kp;
    kp.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    kp.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(kp.publicKey.data()),
                        reinterpret_cast<unsigned char*>(kp.secretKey.data()));
    return kp;
}

QByteArray sign(const QByteArray& message, const QByteArray& secretKey) {
    if (!ready() || secretKey.size() != int(crypto_sign_SECRETKEYBYTES)) return {};
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr, bytes(message),
                         static_cast<unsigned long long>(message.size()), bytes(secretKey));
    return sig;
}

bool verify(const QByteArray& message, const QByteArray& sig, const QByteArray& publicKey) {
    if (!ready()) return false;
    if (sig.size() != int(crypto_sign_BYTES) || publicKey.size() != int(crypto_sign_PUBLICKEYBYTES))
        return false;
    return crypto_sign_verify_detached(bytes(sig), bytes(message),
                                       static_cast<unsigned long long>(message.size()),
                                       bytes(publicKey)) == 0;
}

QString signatureFileOf(const QString& file) { return file + QStringLiteral(".sig"); }

QByteArray readVerified(const QString& file, const QByteArray& publicKey, bool* ok) {
    bool dummy = false;
    bool& result = ok ? *ok : dummy;
    result = false;
    if (publicKey.size() != int(crypto_sign_PUBLICKEYBYTES)) return {};
    bool read = false;
    // One byte more than a signature, so that a longer file is noticed and refused.
    const QByteArray sig = readBounded(signatureFileOf(file), signatureBytes + 1, &read);
    if (!read || sig.size() != signatureBytes) return {};
    QByteArray data = readBounded(file, maxSignedFileBytes, &read);
    if (!read || !verify(data, sig, publicKey)) return {};
    result = true;
    return data;
}

bool verifyFile(const QString& file, const QByteArray& publicKey) {
    bool ok = false;
    readVerified(file, publicKey, &ok);
    return ok;
}

}  // namespace tarven::signature
