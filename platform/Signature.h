#pragma once
// Detached Ed25519 signatures (libsodium) for program files handed over by an update: the
// publisher signs the file, the program and the updater verify it against the publisher's public
// key before they use it. A signature travels beside its file as the file's name + ".sig",
// holding the 64 raw signature bytes.

#include <QByteArray>
#include <QString>

namespace tarven {

namespace signature {

inline constexpr int publicKeyBytes = 32;
inline constexpr int secretKeyBytes = 64;
inline constexpr int signatureBytes = 64;
// The largest file that is read for verification.
inline constexpr qint64 maxSignedFileBytes = qint64(1) << 30;

struct KeyPair {
    QByteArray publicKey;  // 32 bytes
    QByteArray secretKey;  // 64 bytes
};

// A fresh key pair (the publisher's tooling and the tests).
KeyPair generateKeyPair();

// The detached signature of `message`; empty when `secretKey` is not a secret key.
QByteArray sign(const QByteArray& message, const QByteArray& secretKey);

// True when `sig` is a valid signature of `message` under `publicKey`. Wrong sizes give false.
bool verify(const QByteArray& message, const QByteArray& sig, const QByteArray& publicKey);

// The name of the signature file of `file`.
QString signatureFileOf(const QString& file);

// The bytes of `file` when the file and its signature file can be read, the file is not larger
// than maxSignedFileBytes and the signature is valid under `publicKey`; otherwise an empty
// QByteArray with `ok` false. Using the returned bytes (rather than reading the file again)
// leaves no gap in which the file could be swapped after the check.
QByteArray readVerified(const QString& file, const QByteArray& publicKey, bool* ok);

// readVerified without the bytes.
bool verifyFile(const QString& file, const QByteArray& publicKey);

}  // namespace signature

}  // namespace tarven
