#include "shell/SupportFiles.h"

#include "platform/NativePath.h"
#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <filesystem>
#include <system_error>

namespace tarven {

namespace {

QString programSuffix() {
#ifdef _WIN32
    return QStringLiteral(".exe");
#else
    return {};
#endif
}

// Ends the event loop at the first key press anywhere in the program.
class KeyPressEnds : public QObject {
public:
    explicit KeyPressEnds(QEventLoop& loop) : loop_(loop) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) loop_.quit();
        // The key press is only observed, not swallowed, so it still reaches the widget it was
        // meant for.
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& loop_;
};

// The existing file in `folder` named `name` regardless of case, if any.
std::optional<QString> existingFile(const QString& folder, const QString& name) {
    QDir dir(folder);
    dir.setFilter(QDir::Files);
    // The filter is a wildcard pattern, so the loop below compares the whole name again before
    // accepting a file.
    dir.setNameFilters({name});
    const QStringList found = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& f : found)
        if (f.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(f);
    return std::nullopt;
}

}  // namespace

QString programFileName(const QString& systemName) { return systemName + programSuffix(); }

QString updaterFileName(const QString& systemName) {
    return systemName + QStringLiteral("Updater") + programSuffix();
}

SupportFile barcodeFontRow() {
    return {QStringLiteral("3OF9X"), QStringLiteral("FRE3OF9X.TTF"),
            QStringLiteral("Installing Barcode Font..."), false, false};
}

SupportFile updaterRow(const QString& systemName) {
    return {QStringLiteral("UPDATER"), updaterFileName(systemName), QString(), true, true};
}

ResourceTable::ResourceTable(QString root) : root_(std::move(root)) {}

std::optional<QByteArray> ResourceTable::find(const QString& name) const {
    // Root and name are joined as they stand, so a root that is a folder must end with its
    // separator.
    QFile f(root_ + name);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

void pauseUpTo(int ms) {
    if (!QCoreApplication::instance()) return;
    QEventLoop loop;
    KeyPressEnds filter(loop);
    QCoreApplication::instance()->installEventFilter(&filter);
    // The loop is the timer's context: when a key ends the wait early, the pending timeout goes
    // with the loop.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::instance()->removeEventFilter(&filter);
}

bool writeSupportFile(const SupportFile& row, const QString& whereAmI, const ResourceTable& table,
                      Prompts& prompts, const Pause& pause) {
    const std::optional<QString> existing = existingFile(whereAmI, row.target);
    if (!row.everyStart && existing) return false;
    const std::optional<QByteArray> bytes = table.find(row.name);
    if (!bytes) return false;
    if (!row.waitText.isEmpty()) prompts.wait(row.waitText, 2000);
    // A file that is there under another letter case is the one replaced.
    const bool written =
        replaceFileAtomically(existing.value_or(whereAmI + row.target), *bytes, row.executable);
    if (!row.waitText.isEmpty() && pause) pause(1000);
    return written;
}

bool replaceFileAtomically(const QString& path, const QByteArray& bytes, bool executable) {
    const QFileInfo target(path);
    QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup |
                                     QFileDevice::ReadOther;
    if (target.exists()) perms = QFile::permissions(path);
    if (executable) {
        perms |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
        if (perms & QFileDevice::ReadGroup) perms |= QFileDevice::ExeGroup;
        if (perms & QFileDevice::ReadOther) perms |= QFileDevice::ExeOther;
    }

    QTemporaryFile temp(target.absolutePath() + QLatin1Char('/') + target.fileName() +
                        QStringLiteral(".new.XXXXXX"));
    if (!temp.open()) return false;
    if (temp.write(bytes) != bytes.size() || !temp.flush()) return false;
    if (!temp.setPermissions(perms)) return false;
    temp.close();

    std::error_code ec;
    std::filesystem::rename(nativepath::fsPath(temp.fileName()), nativepath::fsPath(path), ec);
    if (ec) return false;
    temp.setAutoRemove(false);
    return true;
}

}  // namespace tarven
