#include "shell/InstallSettings.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace tarven {

InstallSettings readInstallSettings(const QString& whereAmI) {
    InstallSettings result;
    const QString path = whereAmI + QLatin1String(installSettingsFileName);
    if (!QFileInfo(path).isFile())
        return result;
    const QSettings ini(path, QSettings::IniFormat);

    static const QRegularExpression table(QStringLiteral("^[0-9]{70}$"));
    const QString dayCode = ini.value(QStringLiteral("DayCode/Table")).toString().trimmed();
    if (table.match(dayCode).hasMatch())
        result.dayCodeTable = dayCode;

    static const QRegularExpression hexKey(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const QString key = ini.value(QStringLiteral("Update/PublicKey")).toString().trimmed();
    if (hexKey.match(key).hasMatch())
        result.publisherKey = QByteArray::fromHex(key.toLatin1());

    result.updateBaseUrl = ini.value(QStringLiteral("Update/BaseUrl")).toString().trimmed();
    result.webDefaultAdminPassword =
        ini.value(QStringLiteral("WebSide/DefaultAdminPassword")).toString().trimmed();
    return result;
}

}  // namespace tarven
