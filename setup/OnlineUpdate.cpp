#include "setup/OnlineUpdate.h"

#include "platform/Os.h"
#include "platform/Prompts.h"
#include "platform/Signature.h"
#include "platform/ZipArchive.h"
#include "shell/ErrorHandlers.h"
#include "shell/FieldText.h"
#include "shell/FileProcs.h"
#include "shell/Globals.h"
#include "shell/InstallSettings.h"
#include "shell/SupportFiles.h"
#include "shell/TextProcs.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTime>

namespace tarven {

namespace {

const QString crlf = QString::fromLatin1(Globals::crlf);

// Longest value taken from a line of the information page, in characters.
constexpr int kPageValueWidth = 255;

QString timeOfDay() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

// Deletes `path` (found regardless of case) when it is there; errors do not matter, the caller
// looks at whether the file is still there.
void removeIfPresent(const QString& path) {
    if (myFile(path)) QFile::remove(actualFileName(path));
}

}  // namespace

UpdateInfo readInformationPage(const QString& page) {
    UpdateInfo info;
    for (const QString& line : memoLines(page)) {
        const QString key = line.left(8).toUpper();
        const QString value = line.mid(9, kPageValueWidth);
        if (key == QLatin1String("PRODUCT:")) info.product = value;
        else if (key == QLatin1String("VERSION:")) info.version = value;
        else if (key == QLatin1String("SUBVER :")) info.subVer = value;
    }
    return info;
}

UpdateOffer updateOffer(const UpdateInfo& info, const QString& systemName, const QString& programVersion,
                        const QString& programSubVer) {
    if (isBlank(info.product)) return UpdateOffer::NoInformation;
    if (!info.product.startsWith(systemName, Qt::CaseSensitive)) return UpdateOffer::WrongProduct;
    if (signature::isNewerRelease({info.product, info.version, info.subVer},
                                  {systemName, programVersion, programSubVer}))
        return UpdateOffer::Offered;
    return UpdateOffer::UpToDate;
}

QString informationPageName(const QString& systemName) { return systemName + QStringLiteral("Latest.html"); }

QString updateZipName(const QString& systemName, const UpdateInfo& info) {
    QString version = info.version;
    // Only the dots of the version go: system "ABC", version "4.20" and sub-version "b" give
    // "ABC420b.zip".
    version.remove(QLatin1Char('.'));
    return systemName + version + info.subVer + QStringLiteral(".zip");
}

// The parts are joined without adding a slash, so baseUrl and a non-empty folder must each end in
// one. Only the file name is percent-encoded, which turns a blank in it into %20 and leaves the
// slashes of the other parts alone.
QUrl updateResourceUrl(const QString& baseUrl, const QString& folder, const QString& fileName) {
    return QUrl(baseUrl + folder + QString::fromLatin1(QUrl::toPercentEncoding(fileName)));
}

OnlineUpdate::OnlineUpdate(Globals& g, Prompts& prompts, const InstallSettings& install,
                           OnlineUpdateSeams seams, UpdateView view)
    : g_(g), prompts_(prompts), install_(install), seams_(std::move(seams)), view_(std::move(view)) {}

namespace {

// One request with a client of its own; an empty result and `error` on failure.
QByteArray fetch(const InstallSettings& install, const HttpOptions& options, const QString& folder,
                 const QString& fileName, QString* error) {
    // Without a server address no request is made, and the error names the settings file in which
    // the address belongs.
    if (install.updateBaseUrl.isEmpty()) {
        *error = QStringLiteral("No update server address is set (%1)")
                     .arg(QLatin1String(installSettingsFileName));
        return {};
    }
    HttpClient client(options);
    const QByteArray body = client.get(updateResourceUrl(install.updateBaseUrl, folder, fileName));
    *error = client.errorText();
    return body;
}

}  // namespace

UpdateEnd OnlineUpdate::run() {
    QString error;
    const QByteArray body =
        fetch(install_, seams_.http, QString(), informationPageName(g_.systemName), &error);
    QString page;
    UpdateInfo info;
    if (body.isEmpty()) {
        prompts_.message(QStringLiteral("Error:") + crlf + error, QStringLiteral("Problem"));
        page = error;
    } else {
        page = decodeText(body);
        info = readInformationPage(page);
    }

    switch (updateOffer(info, g_.systemName, g_.version, g_.subVer)) {
    case UpdateOffer::NoInformation:
        prompts_.message(QStringLiteral("No Update Information found:") + crlf + page,
                         QStringLiteral("Problem?"));
        return UpdateEnd::NoInformation;
    case UpdateOffer::WrongProduct:
        prompts_.message(QStringLiteral("Update for WRONG PRODUCT found:") + crlf + page,
                         QStringLiteral("Problem"));
        return UpdateEnd::WrongProduct;
    case UpdateOffer::UpToDate:
        prompts_.message(QStringLiteral("No Update found:") + crlf + page,
                         QStringLiteral("System up-to-date"));
        return UpdateEnd::UpToDate;
    case UpdateOffer::Offered: break;
    }

    const bool yes = prompts_.yesNo(QStringLiteral("There is an Update available (in Zip format).") + crlf +
                                        QStringLiteral("Version :") + info.version + QStringLiteral(" - ") +
                                        info.subVer + crlf + QStringLiteral("Do you want to install it"),
                                    QStringLiteral("Download Update"));
    if (!yes) return UpdateEnd::Declined;
    return download(info);
}

UpdateEnd OnlineUpdate::download(const UpdateInfo& info) {
    if (view_.showDownloadPanel) view_.showDownloadPanel();
    if (view_.setMessage) view_.setMessage(QStringLiteral("Downloading, please wait..."));
    if (view_.setStartedAt) view_.setStartedAt(timeOfDay());

    const QString zipName = updateZipName(g_.systemName, info);
    QString error;
    const QByteArray zipBytes = fetch(install_, seams_.http, QStringLiteral("shdata/"), zipName, &error);
    if (view_.setMessage) view_.setMessage(QString());
    if (zipBytes.isEmpty()) {
        prompts_.problem(QStringLiteral("Error:") + crlf + error + crlf +
                         QStringLiteral("Problem encountered while trying to download file:") + crlf +
                         zipName);
        return UpdateEnd::Failed;
    }

    const QString zipFile = g_.tempDir + g_.systemName + QStringLiteral(".zip");
    removeIfPresent(zipFile);
    if (myFile(zipFile)) {
        prompts_.problem(
            QStringLiteral("Problem saving download file locally, unable to delete existing version."));
        return UpdateEnd::Failed;
    }
    {
        QSaveFile out(zipFile);
        if (out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && writeFully(out, zipBytes)) out.commit();
        else out.cancelWriting();
    }
    if (!myFile(zipFile)) {
        prompts_.problem(
            QStringLiteral("Problem saving download file locally, unable to write new version to disk."));
        return UpdateEnd::Failed;
    }

    const QString program = g_.tempDir + programFileName(g_.systemName);
    removeIfPresent(program);
    // A signature left from an earlier download belongs to another file.
    removeIfPresent(signature::signatureFileOf(program));
    if (myFile(program)) {
        prompts_.problem(QStringLiteral("Unable to erase existing system executable successfully"));
        return UpdateEnd::Failed;
    }

    extractProgram(zipFile);
    if (!myFile(program)) {
        prompts_.problem(QStringLiteral("Unable to extract system executable successfully"));
        return UpdateEnd::Failed;
    }

    signature::Release signedAs;
    const signature::ReleaseCheck check =
        signature::checkRelease(program, install_.publisherKey, runningRelease(), &signedAs);
    if (check != signature::ReleaseCheck::Accepted) {
        // Nothing refused is left where the updater could be pointed at it.
        removeIfPresent(program);
        removeIfPresent(signature::signatureFileOf(program));
        prompts_.problem(refusedReleaseText(check, signedAs));
        return UpdateEnd::Failed;
    }

    const QString updateFolder = g_.updateFolder;
    if (!placeProgram()) return UpdateEnd::Failed;
    if (!handOver()) {
        // The updater is not started: the update folder stays as the settings have it.
        g_.updateFolder = updateFolder;
        return UpdateEnd::Failed;
    }
    return UpdateEnd::HandedOver;
}

signature::Release OnlineUpdate::runningRelease() const { return {g_.systemName, g_.version, g_.subVer}; }

QString OnlineUpdate::refusedReleaseText(signature::ReleaseCheck check,
                                         const signature::Release& signedAs) const {
    const QString notInstalled = QStringLiteral(" It has not been installed.");
    switch (check) {
    case signature::ReleaseCheck::WrongProduct:
        return QStringLiteral("The downloaded update is signed for another product (") + signedAs.product +
               QStringLiteral(").") + notInstalled;
    case signature::ReleaseCheck::NotNewer: {
        QString ours = g_.version;
        ours.remove(QLatin1Char(' '));
        return QStringLiteral("The downloaded update is signed as version ") + signedAs.version +
               QStringLiteral(" - ") + signedAs.subVer +
               QStringLiteral(", which is not newer than this program (version ") + ours +
               QStringLiteral(" - ") + g_.subVer + QStringLiteral(").") + notInstalled;
    }
    case signature::ReleaseCheck::NotSigned:
    case signature::ReleaseCheck::Accepted: break;
    }
    return QStringLiteral(
        "The downloaded update could not be verified as coming from the publisher "
        "and has not been installed.");
}

// Finds the program and its signature in the zip and writes them to the temporary folder. It
// returns false when the zip cannot be opened or the program is missing or cannot be extracted; a
// missing signature does not change the result.
bool OnlineUpdate::extractProgram(const QString& zipFile) {
    const QString name = programFileName(g_.systemName);
    const QString sigName = signature::signatureFileOf(name);
    ZipReader zip;
    if (!zip.open(actualFileName(zipFile))) {
        prompts_.problem(QStringLiteral("Unable to open ZIP file"));
        return false;
    }
    // Only entries at the top of the zip count: the reader extracts bare names alone.
    int programAt = -1;
    int signatureAt = -1;
    for (int i = 0; i < zip.count(); ++i) {
        const QString entry = zip.name(i);
        if (programAt < 0 && entry.compare(name, Qt::CaseInsensitive) == 0) programAt = i;
        if (signatureAt < 0 && entry.compare(sigName, Qt::CaseInsensitive) == 0) signatureAt = i;
    }
    // No message is shown here, because download reports the missing program itself.
    if (programAt < 0) return false;

    // Both files under the names the updater looks for, whatever their case in the zip.
    const auto extractAs = [&](int at, const QString& target) {
        QString written;
        if (!zip.extract(at, g_.tempDir, &written)) return false;
        if (QFileInfo(written).fileName() != target) {
            QFile::remove(g_.tempDir + target);
            return QFile::rename(written, g_.tempDir + target);
        }
        return true;
    };
    if (!extractAs(programAt, name)) {
        prompts_.problem(QStringLiteral("Problem Unzipping File"));
        return false;
    }
    // A missing or unreadable signature is found by the verification.
    if (signatureAt >= 0) extractAs(signatureAt, sigName);
    return true;
}

// Settles where the updater finds the new program. A blank update folder leaves it in the
// temporary folder, a value that starts with the TEMPDIR marker is replaced by g_.incoming, and
// any other value is used as it stands. In the last two cases the program and its signature are
// copied there.
bool OnlineUpdate::placeProgram() {
    const QString program = g_.tempDir + programFileName(g_.systemName);
    if (isBlank(g_.updateFolder)) {
        // The file stays in the temporary folder; the marker tells the updater so.
        g_.updateFolder = QStringLiteral("TEMPDIR") + g_.updateFolder;
        return true;
    }
    // Kept so that a failed copy can put the setting back, including a marker that has just been
    // replaced.
    const QString before = g_.updateFolder;
    if (g_.updateFolder.startsWith(QLatin1String("TEMPDIR"))) g_.updateFolder = g_.incoming;

    // The names are simply joined, so the folder must end in a separator.
    const QString target = g_.updateFolder + programFileName(g_.systemName);
    QString targetSignature;
    fileErr([&] {
        copyFile(program, target);
        // The signature's name follows the program's name as it is on disk, so it can be worked
        // out only after the program has been copied. If the first copy throws, targetSignature
        // stays empty and the test below notices it.
        targetSignature = signature::signatureFileOf(actualFileName(target));
        copyFile(signature::signatureFileOf(program), targetSignature);
    });
    // The copy is verified again where it lies, since the earlier check covered only the file in
    // the temporary folder. A copy that is missing, cut short or left without its signature ends
    // here.
    if (!myFile(target) || targetSignature.isEmpty() || !QFileInfo(targetSignature).isFile() ||
        signature::checkRelease(actualFileName(target), install_.publisherKey, runningRelease()) !=
            signature::ReleaseCheck::Accepted) {
        // The folder that failed is saved for the message before the setting goes back to its old
        // value.
        const QString folder = g_.updateFolder;
        g_.updateFolder = before;
        prompts_.problem(QStringLiteral("Unable to copy the system executable into the update "
                                        "folder:") +
                         crlf + folder);
        return false;
    }
    return true;
}

bool OnlineUpdate::handOver() {
    // The hand-off file: the document location, no line end. Without it the updater would have
    // nothing to do, so it is not started.
    const QString parFile = g_.whereAmI + g_.systemName + QStringLiteral(".PAR");
    bool written = false;
    fileErr([&] {
        QSaveFile par(parFile);
        written = par.open(QIODevice::WriteOnly) && writeFully(par, g_.docLocation.toUtf8()) && par.commit();
    });
    if (!written) {
        prompts_.problem(QStringLiteral("Unable to write the update's hand-off file:") + crlf + parFile);
        return false;
    }

    updateIniFile(g_, seams_.settings);

    const QString updater = g_.whereAmI + updaterFileName(g_.systemName);
    Os& os = seams_.os ? *seams_.os : systemOs();
    if (myFile(updater)) os.startProgram(actualFileName(updater), {}, g_.whereAmI);
    else prompts_.problem(QStringLiteral("Unable to locate the file specified:") + updater);

    if (seams_.endProgram) seams_.endProgram();
    else goodbye(0);
    return true;
}

}  // namespace tarven
