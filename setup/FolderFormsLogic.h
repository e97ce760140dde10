#pragma once
// The rules of the folder settings forms, without widgets: what Ok does with the text of a
// folder box, how a folder chosen with Browse is stored, and the texts of the forms.

#include <QString>

#include <functional>

namespace tarven {

class Prompts;

enum class FolderFormKind { Data, Update, Export, Document, WebSite };

// How Ok treats one box of a form.
struct FolderBoxRules {
    enum class Empty { Refuse, EmptyAndPass };   // an empty box: refused, or the global emptied
    enum class Missing { OfferCreate, Refuse };  // a folder that does not exist
    enum class DeclinedCreate { Fail, PassAsTyped };
    enum class Store { WhenPassed, AfterLengthTest };  // when the global takes the folder

    Empty empty = Empty::Refuse;
    QString emptyMessage;  // with Empty::Refuse
    QString tooShortMessage;
    Missing missing = Missing::OfferCreate;
    DeclinedCreate declined = DeclinedCreate::Fail;
    Store store = Store::WhenPassed;
};

FolderBoxRules folderBoxRules(FolderFormKind kind);

// The file-system operations Ok needs; the real ones unless a test hands in others.
struct FolderOps {
    std::function<bool(const QString&)> exists;      // the folder exists
    std::function<bool(const QString&)> createPath;  // one attempt to create it, parents included
    QString base;  // a relative folder typed is taken inside it (the program folder); "" = as typed
    static FolderOps real();
};

// How many times Ok tries to create a missing folder before it gives up.
inline constexpr int kCreateAttempts = 10;

// Whether `c` ends a folder text: the native separator, or "/" which every system accepts.
bool isFolderSeparator(QChar c);

// Step 3: a text longer than 2 characters that does not end in a separator gets the native one.
QString withTrailingSeparator(const QString& text);

// A folder chosen in the folder dialog as it is stored: native separators, ending in one.
// An empty choice (cancelled) stays empty.
QString chosenFolder(const QString& dialogResult);

// Runs Ok's steps on the text of one box (a relative folder is made absolute inside ops.base
// right after its separator is added): `global` is the box's global and takes the folder as
// the rules say. Returns true when the box passed. Every refusal is shown through `prompts`.
bool checkFolderBox(const QString& boxText, QString& global, const FolderBoxRules& rules, Prompts& prompts,
                    const FolderOps& ops = FolderOps::real());

// The web-site folder form's "Force Check for Update at Next Scan": when the folder in the box
// (`boxText`, read as Ok reads it) holds LASTUPDATE.HTML (in any letter case), asks "Force Check
// for Update of Website at next Scan" (Yes/No, exclamation icon, "Are You Sure") and deletes the
// file on Yes. Otherwise nothing happens. Returns whether the file was deleted.
bool forceWebSiteCheck(const QString& boxText, Prompts& prompts);

// The word-processor location form's two boxes: OLESETTING split after its last ":" or
// separator (MYFULLPATH), and joined again on Save.
struct ProgramLocation {
    QString folder;  // "Location of Executable"
    QString file;    // "File Name"
};
ProgramLocation splitProgramLocation(const QString& oleSetting);

}  // namespace tarven
