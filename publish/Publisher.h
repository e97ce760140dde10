#pragma once
// The publisher's side of the program updates: the signing key pair and the release signature
// of a program file (platform/Signature.h), and the update zip the update server hands out.
//
// The secret key file is text, written once and readable by its owner alone:
//   TARVEN PUBLISHER SECRET KEY 1
//   <128 hex digits: the Ed25519 secret key, whose last 32 bytes are the public key>

#include "platform/Signature.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tarven::publish {

// What went wrong, for the command's message; "" on success.
struct Outcome {
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Makes a key pair and writes its secret key to `keyFile`, which must not exist yet. `publicKey`
// receives the public key.
Outcome makeKey(const QString& keyFile, QByteArray* publicKey);

// Reads a secret key file written by makeKey.
std::optional<QByteArray> readSecretKey(const QString& keyFile, QString* error);

// The public key of a secret key (its last 32 bytes).
QByteArray publicKeyOf(const QByteArray& secretKey);

// The line for the [Update] section of TarvenInstall.ini.
QString installLine(const QByteArray& publicKey);

// Signs `programFile` as `release` with the key in `keyFile`: writes the signature file beside it
// (signatureFileOf), replacing one there.
Outcome signProgram(const QString& keyFile, const QString& programFile, const signature::Release& release);

// Signs `programFile` as `release` and writes the update zip into `folder` under the name the
// update server serves it by (<system><version without dots><sub-version>.zip), with the
// program file and its signature at its top under the names the program looks for. `zipFile`
// receives the zip's path.
Outcome makeUpdateZip(const QString& keyFile, const QString& programFile, const signature::Release& release,
                      const QString& folder, QString* zipFile);

}  // namespace tarven::publish
