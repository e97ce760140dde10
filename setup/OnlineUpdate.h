#pragma once
// The online update: asks the update server whether a newer program exists, downloads its zip
// when the user agrees, takes the program file and its signature out of the zip, verifies the
// signature against the publisher's key, places the file where the updater finds it, writes the
// hand-off file and the settings file, starts the updater and ends the program.
//
// Update server resources, under the installation's base address (InstallSettings):
//   <system>Latest.html                      the information page (plain text lines)
//   shdata/<system><version without dots><sub-version>.zip   the update zip
// The update zip holds, at its top, the program file (programFileName()) and its release
// signature beside it (the same name + ".sig", platform/Signature.h): the file is used only when
// the signature is the publisher's and names a release of this product newer than the running
// program.
//
// Every file step is judged by whether its file is present afterwards; every failure is a
// message (exclamation icon), after which the settings, the update folder and the program folder
// are as they were.

#include "platform/HttpClient.h"
#include "platform/Signature.h"
#include "shell/SettingsFile.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace tarven {

struct Globals;
struct InstallSettings;
class Os;
class Prompts;

// What the information page says, read line by line as memos are (memoLines: broken at line
// ends, a line longer than 280 characters counting as several). Keys are the first 8 characters of a line, compared in
// capitals: "PRODUCT:", "VERSION:", "SUBVER :". The value is the text from the 10th character
// to the line's end, at most 255 characters, unchanged (the 9th character is skipped whatever it
// is, nothing is trimmed). A later line with the same key replaces an earlier one.
struct UpdateInfo {
    QString product;
    QString version;
    QString subVer;
};
UpdateInfo readInformationPage(const QString& page);

// What the page offers against the running program.
enum class UpdateOffer {
    NoInformation,  // no product named
    WrongProduct,   // a product that does not begin with the system name (letter case counts)
    UpToDate,       // version + sub-version not greater than the program's
    Offered,        // version + sub-version greater than the program's
};
// The comparison is of texts, character by character in character-code order: version joined to
// sub-version against the program version without its blanks joined to SUBVER.
UpdateOffer updateOffer(const UpdateInfo& info, const QString& systemName, const QString& programVersion,
                        const QString& programSubVer);

// "TarvenLatest.html".
QString informationPageName(const QString& systemName);
// The update zip's name: the system name, the version with every "." removed, the sub-version
// and ".zip" ("Tarven101B.zip"); blanks in the values stay.
QString updateZipName(const QString& systemName, const UpdateInfo& info);
// The address of a resource under `baseUrl`: `baseUrl` + `path`, with the path's last part (a
// file name taken from the page) percent-encoded so that it stays one name.
QUrl updateResourceUrl(const QString& baseUrl, const QString& folder, const QString& fileName);

// What the form shows while the update runs. Empty functions show nothing.
struct UpdateView {
    std::function<void()> showDownloadPanel;           // the download starts
    std::function<void(const QString&)> setMessage;    // the form's message line
    std::function<void(const QString&)> setStartedAt;  // "Started Download at"
};

// What the update takes from its surroundings; the defaults are the real ones.
struct OnlineUpdateSeams {
    Os* os = nullptr;                  // starts the updater; nullptr = the system's
    std::function<void()> endProgram;  // ends the program; empty = goodbye()
    SettingsContext settings;          // settings-file surroundings (key file, printers)
    HttpOptions http;                  // time-outs and size bound of the two requests
};

// How a run ended.
enum class UpdateEnd {
    NoInformation,  // "No Update Information found:"
    WrongProduct,   // "Update for WRONG PRODUCT found:"
    UpToDate,       // "No Update found:"
    Declined,       // the user answered No to the download
    Failed,         // a download, file, verification or hand-off step failed (its message was shown)
    HandedOver,     // the updater was started and the program ended (endProgram returned)
};

class OnlineUpdate {
public:
    OnlineUpdate(Globals& g, Prompts& prompts, const InstallSettings& install, OnlineUpdateSeams seams = {},
                 UpdateView view = {});

    // One check, from fetching the information page to the hand-off. Throws RunTimeError only
    // when the settings file cannot be written (the fatal path, as for every settings write).
    UpdateEnd run();

private:
    UpdateEnd download(const UpdateInfo& info);
    bool extractProgram(const QString& zipFile);
    bool placeProgram();
    // Writes the hand-off file, starts the updater and ends the program; false, after saying so,
    // when the hand-off file cannot be written.
    bool handOver();
    signature::Release runningRelease() const;
    QString refusedReleaseText(signature::ReleaseCheck check, const signature::Release& signedAs) const;

    Globals& g_;
    Prompts& prompts_;
    const InstallSettings& install_;
    OnlineUpdateSeams seams_;
    UpdateView view_;
};

}  // namespace tarven
