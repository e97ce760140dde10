#include "shell/InstallSettings.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <memory>

namespace tarven {

namespace {

// The side file's value of `key` when it has one that `valid` accepts, else the built-in one.
class Layers {
public:
    explicit Layers(const QString& sideFile)
        : builtIn_(QString::fromLatin1(builtInInstallSettings), QSettings::IniFormat) {
        if (QFileInfo(sideFile).isFile()) side_ = std::make_unique<QSettings>(sideFile, QSettings::IniFormat);
    }

    // Values are trimmed before the check, so blanks round a valid one do no harm. Without `valid`
    // any value is taken: an empty "BaseUrl=" in the side file hides the built-in address.
    QString value(const QString& key, const QRegularExpression* valid = nullptr) const {
        if (side_ && side_->contains(key)) {
            const QString v = side_->value(key).toString().trimmed();
            if (!valid || valid->match(v).hasMatch()) return v;
        }
        const QString v = builtIn_.value(key).toString().trimmed();
        if (!valid || valid->match(v).hasMatch()) return v;
        return {};
    }

private:
    QSettings builtIn_;
    std::unique_ptr<QSettings> side_;
};

}  // namespace

InstallSettings readInstallSettings(const QString& whereAmI) {
    InstallSettings result;
    const Layers ini(whereAmI + QLatin1String(installSettingsFileName));

    static const QRegularExpression table(QStringLiteral("^[0-9]{70}$"));
    result.dayCodeTable = ini.value(QStringLiteral("DayCode/Table"), &table);

    static const QRegularExpression hexKey(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const QString key = ini.value(QStringLiteral("Update/PublicKey"), &hexKey);
    if (!key.isEmpty()) result.publisherKey = QByteArray::fromHex(key.toLatin1());

    result.updateBaseUrl = ini.value(QStringLiteral("Update/BaseUrl"));
    result.webDefaultAdminPassword = ini.value(QStringLiteral("WebSide/DefaultAdminPassword"));
    return result;
}

}  // namespace tarven
