#pragma once
// Installation-wide settings. The program carries its defaults built in (the shipped
// TarvenInstall.ini, as a resource); a TarvenInstall.ini beside the program overrides them key by
// key (a value that is not valid there counts as missing, and the built-in one applies):
//   [DayCode] Table=<70 digits>      the table the administrator gate's day code is made from
//   [Update]  PublicKey=<64 hex>     the update publisher's Ed25519 public key
//             BaseUrl=<address>      the update server's base address
//   [WebSide] DefaultAdminPassword=<text>  the web side's default administrator password, taken
//                                          when the presentation details leave theirs empty
//                                          (quoted when it holds "," or ";")

#include <QByteArray>
#include <QString>

namespace tarven {

struct InstallSettings {
    QString dayCodeTable;             // 70 digits; "" when missing or not 70 digits
    QByteArray publisherKey;          // 32-byte Ed25519 public key; empty = none (no update verifies)
    QString updateBaseUrl;            // "" when missing
    QString webDefaultAdminPassword;  // "" when missing
};

inline constexpr const char* installSettingsFileName = "TarvenInstall.ini";
// The built-in defaults, in the program's resources.
inline constexpr const char* builtInInstallSettings = ":/install/TarvenInstall.ini";

// The built-in defaults, overridden by whereAmI + "TarvenInstall.ini" where that file sets a key.
InstallSettings readInstallSettings(const QString& whereAmI);

}  // namespace tarven
