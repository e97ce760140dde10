#pragma once
// Installation-wide settings read from TarvenInstall.ini beside the program:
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
    QString dayCodeTable;    // 70 digits; "" when missing or not 70 digits
    QByteArray publisherKey; // 32-byte Ed25519 public key; empty = none (no update verifies)
    QString updateBaseUrl;   // "" when missing
    QString webDefaultAdminPassword;  // "" when missing
};

inline constexpr const char* installSettingsFileName = "TarvenInstall.ini";

// Reads whereAmI + "TarvenInstall.ini"; a missing file gives empty settings.
InstallSettings readInstallSettings(const QString& whereAmI);

}  // namespace tarven
