#pragma once
// Seals short secrets (the mail password) for storage in a settings line, with libsodium's
// secret box under a per-user key file that only its user may read. A sealed text is one
// printable line: the mark "ENC1:" followed by base64 of nonce + cipher text.

#include <QString>
#include <optional>

namespace tarven {

class SecretStore {
public:
    static constexpr const char* mark = "ENC1:";

    // `keyFile` "" means the user's own key file (userKeyFile()).
    explicit SecretStore(QString keyFile = {});

    // <user config folder>/Tarven/secret.key, created on first use readable by its user alone.
    static QString userKeyFile();

    const QString& keyFile() const { return keyFile_; }

    // True when `line` carries the sealed mark.
    static bool isSealed(const QString& line);

    // The sealed line of `plain`; "" for "". Creates the key file when it does not exist yet,
    // and writes a new one, readable by its user alone, in place of one that is damaged or that
    // others may read (lines sealed under the old key can then no longer be opened). nullopt
    // only when no key file can be written (errorString() says why).
    std::optional<QString> seal(const QString& plain);

    // The plain text of a sealed line; nullopt when the line is damaged, the key file is
    // missing or damaged, or the line was sealed under another key.
    std::optional<QString> open(const QString& sealedLine);
    // After open(): the key file may be read by others, so the text is to be sealed again
    // (seal() then writes a new key).
    bool keyExposed() const { return exposed_; }

    const QString& errorString() const { return error_; }

private:
    QString keyFile_;
    QString error_;
    bool exposed_ = false;
};

}  // namespace tarven
