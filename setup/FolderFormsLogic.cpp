/*
 * Checks the folder typed into a settings box and deletes the web site's LASTUPDATE.HTML on
 * request. folderBoxRules() turns the kind of form into a set of rules, and checkFolderBox()
 * follows them through one fixed order of steps, so the forms differ in data and not in code. Disk
 * access for that check goes through FolderOps and questions go through Prompts, which lets a
 * caller supply its own.
 */
#include "setup/FolderFormsLogic.h"

#include "platform/Prompts.h"
#include "shell/FileProcs.h"
#include "shell/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarven {

// Fields that a kind does not set keep the defaults of FolderBoxRules. Update and WebSite set no
// `declined` because a refused folder never reaches that question, and emptyMessage is read only
// under Empty::Refuse.
FolderBoxRules folderBoxRules(FolderFormKind kind) {
    using R = FolderBoxRules;
    R r;
    switch (kind) {
    case FolderFormKind::Data:
        r.empty = R::Empty::Refuse;
        r.emptyMessage = QStringLiteral("You haven't specified a data location");
        r.tooShortMessage = QStringLiteral("Please specify a folder to work in.");
        r.missing = R::Missing::OfferCreate;
        r.declined = R::DeclinedCreate::Fail;
        r.store = R::Store::WhenPassed;
        break;
    case FolderFormKind::Update:
        r.empty = R::Empty::EmptyAndPass;
        r.tooShortMessage = QStringLiteral("Please specify the folder to check for Updates");
        r.missing = R::Missing::Refuse;
        r.store = R::Store::AfterLengthTest;
        break;
    case FolderFormKind::Export:
        r.empty = R::Empty::EmptyAndPass;
        r.tooShortMessage = QStringLiteral("Please specify a folder to work in.");
        r.missing = R::Missing::OfferCreate;
        // Answering No still accepts the folder, so an export folder may be stored without
        // existing.
        r.declined = R::DeclinedCreate::PassAsTyped;
        r.store = R::Store::AfterLengthTest;
        break;
    case FolderFormKind::WebSite:
        r.empty = R::Empty::EmptyAndPass;
        r.tooShortMessage = QStringLiteral("Please specify the folder the website is in");
        r.missing = R::Missing::Refuse;
        r.store = R::Store::AfterLengthTest;
        break;
    case FolderFormKind::Document:
        r.empty = R::Empty::EmptyAndPass;
        r.tooShortMessage = QStringLiteral("Please specify a folder to work in.");
        r.missing = R::Missing::OfferCreate;
        r.declined = R::DeclinedCreate::Fail;
        r.store = R::Store::WhenPassed;
        break;
    }
    return r;
}

FolderOps FolderOps::real() {
    FolderOps ops;
    // A plain file of that name does not count as a folder.
    ops.exists = [](const QString& path) { return QFileInfo(path).isDir(); };
    // mkpath() also creates the parent folders that are not there yet.
    ops.createPath = [](const QString& path) { return QDir().mkpath(path); };
    return ops;
}

bool isFolderSeparator(QChar c) { return c == QDir::separator() || c == QLatin1Char('/'); }

// Text of one or two characters is left alone so that it still fails the length test in
// checkFolderBox(): "ab" stays at 2 and is refused, while "abc" gains a separator and passes with
// 4.
QString withTrailingSeparator(const QString& text) {
    if (text.size() > 2 && !isFolderSeparator(text.back())) return text + QDir::separator();
    return text;
}

// An empty result, as from a cancelled dialog, stays empty; the test also guards back(), which
// needs at least one character. Unlike withTrailingSeparator(), this adds the separator whatever
// the length.
QString chosenFolder(const QString& dialogResult) {
    if (dialogResult.isEmpty()) return {};
    QString folder = QDir::toNativeSeparators(dialogResult);
    if (!isFolderSeparator(folder.back())) folder += QDir::separator();
    return folder;
}

// True means the box may be left. `global` changes on the paths the rules name and is otherwise
// untouched.
bool checkFolderBox(const QString& boxText, QString& global, const FolderBoxRules& rules, Prompts& prompts,
                    const FolderOps& ops) {
    const QString error = QStringLiteral("Error");
    const QString missingTitle = QStringLiteral("Directory Does Not Exist");

    // 1. The text without its trailing blanks.
    QString folder = boxText;
    while (!folder.isEmpty() && folder.back() == QLatin1Char(' ')) folder.chop(1);

    // 2. An empty box.
    if (folder.isEmpty()) {
        if (rules.empty == FolderBoxRules::Empty::Refuse) {
            prompts.message(rules.emptyMessage, error);
            return false;
        }
        // An empty box is a valid answer here and wipes the stored folder.
        global.clear();
        return true;
    }

    // 3 and 4. The separator at the end, then the length test.
    folder = withTrailingSeparator(folder);
    if (folder.size() < 3) {
        prompts.message(rules.tooShortMessage, error);
        return false;
    }
    folder = normalisedFolder(folder, ops.base);
    // Stored before the folder is looked for, so under this rule `global` holds the new text even
    // when the check then answers false.
    if (rules.store == FolderBoxRules::Store::AfterLengthTest) global = folder;

    // 5. An existing folder passes.
    auto pass = [&] {
        // Under this rule a refused folder leaves the old value in place.
        if (rules.store == FolderBoxRules::Store::WhenPassed) global = folder;
        return true;
    };
    if (ops.exists(folder)) return pass();

    // 6. A missing one is refused, or its creation offered.
    if (rules.missing == FolderBoxRules::Missing::Refuse) {
        prompts.message(folder + QStringLiteral(" Does Not Exist."), missingTitle);
        return false;
    }
    if (!prompts.yesNo(folder + QStringLiteral(" Does Not Exist - Create it"), missingTitle)) {
        if (rules.declined == FolderBoxRules::DeclinedCreate::PassAsTyped) return pass();
        return false;
    }
    // The result of createPath() is not used; whether the folder exists decides, before each
    // attempt and once more after the last.
    for (int attempt = 0; attempt < kCreateAttempts && !ops.exists(folder); ++attempt) ops.createPath(folder);
    if (!ops.exists(folder)) {
        prompts.message(QStringLiteral("Could Not Create Directory"), error);
        return false;
    }
    return pass();
}

// True only when the file was there, the user agreed and it was deleted. An empty box or an absent
// file answers false without a question.
bool forceWebSiteCheck(const QString& boxText, Prompts& prompts) {
    QString folder = boxText;
    while (!folder.isEmpty() && folder.back() == QLatin1Char(' ')) folder.chop(1);
    if (folder.isEmpty()) return false;
    const QString file = withTrailingSeparator(folder) + QStringLiteral("LASTUPDATE.HTML");
    if (!myFile(file)) return false;
    if (!prompts.yesNo(QStringLiteral("Force Check for Update of Website at next Scan"),
                       QStringLiteral("Are You Sure")))
        return false;
    return QFile::remove(actualFileName(file));
}

// The second part is cut by length, which relies on myFullPath() returning the beginning of the
// setting unchanged: if it gives the 8 characters "C:\Prog\" for "C:\Prog\app.exe", the rest is
// "app.exe".
ProgramLocation splitProgramLocation(const QString& oleSetting) {
    const QString folder = myFullPath(oleSetting);
    return {folder, oleSetting.mid(folder.size())};
}

}  // namespace tarven
