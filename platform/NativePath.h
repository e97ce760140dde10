#pragma once
// The one place where a path held as a QString becomes a path for the C and C++ libraries, and
// back. Qt's own file name encoding (QFile::encodeName/decodeName) is the system's 8-bit file
// name encoding, so a folder named in any script ("Prüfung", "Straße", "Ørsted", "Проверка",
// "検査", with blanks) reaches the system as the same bytes that Qt's own file functions use.
// std::filesystem::path is built from those bytes (on Windows from the wide name), never
// through a conversion that depends on the C locale.

#include <QByteArray>
#include <QString>
#include <filesystem>

namespace tarven::nativepath {

// The path as the system's C functions take it (open, lstat, libzip, Hunspell).
QByteArray encoded(const QString& path);
// A path the system's C functions gave back.
QString decoded(const char* path);

// The path as std::filesystem takes it.
std::filesystem::path fsPath(const QString& path);
QString fromFsPath(const std::filesystem::path& path);

}  // namespace tarven::nativepath
