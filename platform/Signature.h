#pragma once
// Ed25519 signatures (libsodium) for program files handed over by an update: the publisher
// signs the file with its release (TarvenPublish), the program and the updater verify both
// against the publisher's public key before they use the file. A signature travels beside its
// file as the file's name + ".sig".

#include <QByteArray>
#include <QString>

#include <optional>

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

// ---- release signatures ---------------------------------------------------------------------
//
// A program file handed over by an update is signed together with the release it belongs to,
// so that a file signed for one release cannot pass as another (an older signed release put
// back with a fresh file time is refused). The signature file is text, one item per line, lines
// ended by LF:
//
//   TARVEN RELEASE SIGNATURE 1
//   PRODUCT: <system name>
//   VERSION: <version, as the update server's page writes it: 1.02>
//   SUBVER : <sub-version: C>
//   SIGNATURE: <128 hex digits>
//
// The signature is Ed25519ph (libsodium's multi-part signing) of the first four lines, each with
// its LF, followed by the program file's bytes. A value is 1 to 32 printable ASCII characters
// (a blank is allowed inside, not at either end). The plain 64-byte signature of the file alone
// that earlier versions wrote names no release and is refused.

struct Release {
    QString product;
    QString version;
    QString subVer;
};

// Whether `candidate` is a later release than `running`: the candidate's version joined to its
// sub-version against the running version without its blanks joined to its sub-version, compared
// as texts character by character in character-code order (the update server's offer is judged
// the same way).
bool isNewerRelease(const Release& candidate, const Release& running);

// Whether a value may stand in a release signature.
bool isReleaseValue(const QString& value);

// The signature file's text for `file` (the program file's bytes) as `release`; empty when the
// key is not a secret key or a value of the release cannot stand in the file.
QByteArray signRelease(const QByteArray& file, const Release& release, const QByteArray& secretKey);

// The signature file's lines read back: nullopt when the text is not a release signature.
struct ReleaseSignature {
    Release release;
    QByteArray signature;  // 64 bytes
};
std::optional<ReleaseSignature> readReleaseSignature(const QByteArray& text);

enum class ReleaseCheck {
    Accepted,
    NotSigned,     // no readable signature file, a file too large, or a signature that fails
    WrongProduct,  // signed for another product
    NotNewer,      // signed for a release that is not newer than the running one
};

// Reads `file` and its signature file and checks them: the signature valid under `publicKey`,
// the signed product equal to the running one's and the signed release newer than `running`.
// The file's bytes when Accepted (empty otherwise); using them rather than reading the file
// again leaves no gap in which it could be swapped after the check. `signedAs`, when given,
// receives the release a valid signature names (left as it was when the signature fails).
QByteArray readVerifiedRelease(const QString& file, const QByteArray& publicKey, const Release& running,
                               ReleaseCheck* check, Release* signedAs = nullptr);

// readVerifiedRelease without the bytes.
ReleaseCheck checkRelease(const QString& file, const QByteArray& publicKey, const Release& running,
                          Release* signedAs = nullptr);

}  // namespace signature

}  // namespace tarven
