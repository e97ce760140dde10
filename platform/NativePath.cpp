/*
 * Converts paths between QString, 8-bit names and std::filesystem::path; outside Windows, fsPath()
 * and fromFsPath() go through encoded() and decoded(), so both directions share one encoding.
 */
#include "platform/NativePath.h"

#include <QDir>
#include <QFile>

namespace tarven::nativepath {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

QString decoded(const char* path) { return QFile::decodeName(path); }

std::filesystem::path fsPath(const QString& path) {
#ifdef _WIN32
    // Forward slashes become backslashes here; fromFsPath() does not turn them back.
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    const QByteArray bytes = encoded(path);
    return std::filesystem::path(std::string(bytes.constData(), size_t(bytes.size())));
#endif
}

QString fromFsPath(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return decoded(path.c_str());
#endif
}

}  // namespace tarven::nativepath
