/*
 * Packs a survey into a zip for the other side and takes such a zip in again, the direction
 * following from `hqMode`. Packaging builds the tables and the archive in a staging folder under
 * TEMPDIR and copies the zip to the export folder once it is complete. Receiving lists the zips of
 * the import folder, lets the user pick a survey, then loads, checks and merges its package. Both
 * are straight sequences in which a No, a Quit or a failed step ends with false, and true means
 * the package was delivered or merged. Forms are reached only through SurveyScreenHooks, messages
 * through Prompts.
 */
#include "surveys/SurveyPackages.h"

#include "database/TableNames.h"
#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "shell/ErrorHandlers.h"
#include "shell/FieldText.h"
#include "shell/FileProcs.h"
#include "shell/FormContext.h"
#include "shell/Globals.h"
#include "surveys/ExchangeState.h"
#include "surveys/PackageReader.h"
#include "surveys/PackageWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <optional>

namespace tarven {

namespace {

const QString kProblem = QStringLiteral("Problem");
constexpr int kNoticeMs = 2000;

QString crlf() { return QString::fromLatin1(Globals::crlf); }

// The empty test must come first: QDir takes an empty path as the current directory, so a folder
// setting left blank would otherwise count as existing.
bool folderExists(const QString& folder) { return !folder.isEmpty() && QDir(folder).exists(); }

// When `folder` is missing and so is the root of its drive, asks once for the medium.
void askForMedia(Prompts& prompts, const QString& folder) {
    if (folderExists(folder)) return;
    // A path without a drive gives an empty name and no question, and neither does a drive that is
    // present but lacks the folder. The user can click Ok without inserting anything, so callers
    // test the folder again afterwards.
    const QString drive = myVolName(folder);
    if (drive.isEmpty() || QDir(drive + QDir::separator()).exists()) return;
    prompts.message(QStringLiteral("Please ensure that you have media in drive [") + drive +
                        QStringLiteral("]") + crlf() + crlf() +
                        QStringLiteral("Click on the 'Ok' button when you are ready."),
                    QStringLiteral("Insert Media"));
}

// Makes the data folder the process's working directory again; with no data folder set, the
// working directory stays as it is.
void dataFolderAgain(const Globals& g) {
    if (!g.dataLocation.isEmpty()) QDir::setCurrent(g.dataLocation);
}

// Looks the survey up afresh in the live table. A blank code is answered with nullopt without a
// search, so callers handle "no code" and "no such survey" alike.
std::optional<Row> surveyByCode(const TableStore& store, const QString& code) {
    const Table t = store.table(tables::kSurveys.name);
    if (trimBlanks(code).isEmpty()) return std::nullopt;
    return t.seek(tables::kSurveys.byCode, t.makeKey(tables::kSurveys.byCode, {code}));
}

// The hook may be empty, in which case the highlight simply does not move.
void show(const SurveyScreenHooks& hooks, const QString& code) {
    if (hooks.showSurvey) hooks.showSurvey(code);
}

// The no-files message, with the import folder on a line of its own.
QString noFilesMessage(const Globals& g, const QString& prefix) {
    const QString n = crlf();
    return QStringLiteral("Unable to locate any ZIP files which might contain new surveys.") + n + n +
           QStringLiteral("These are generally found in the folder:") + n + g.newSurveyDir + n + n +
           QStringLiteral("and start with the word ") + prefix + QStringLiteral(" (e.g. ") + prefix +
           QStringLiteral("00001020.ZIP).") + n + n +
           QStringLiteral(
               "If you recently received survey(s) in e-mails you should detach the zip files starting ") +
           prefix + QStringLiteral(" to") + QStringLiteral("that folder and try this again.");
}

// For a package that could not be read; refusedMessage is for one that was read but cannot be
// received. receivePackage chooses between them by the problem's kind.
QString unreadableMessage(const QString& path, const QString& problem) {
    return QStringLiteral("Unable to read the survey package ") + path + crlf() + crlf() + problem;
}

QString refusedMessage(const QString& path, const QString& problem) {
    return QStringLiteral("Unable to receive the survey package ") + path + crlf() + crlf() + problem;
}

// The question before a second package of a survey replaces the inspections of the first.
QString secondPackageQuestion(const QString& code, const EarlierReceive& earlier) {
    // `arg` applies only to the literal that holds %1, not to the whole text, so a percent sign in
    // the survey code cannot be taken for a placeholder. With `going` at 3 it reads "would remove
    // 3 of the inspections".
    const QString n = crlf();
    return QStringLiteral("Survey ") + trimBlanks(code) +
           QStringLiteral(" was received from a technician on ") +
           earlier.when.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" at ") +
           earlier.when.toString(QStringLiteral("HH:mm:ss")) +
           QStringLiteral(
               ". Receiving this package in its place would remove %1 of the inspections the "
               "earlier package brought.")
               .arg(earlier.going) +
           n + n +
           QStringLiteral(
               "Keep the work of both packages? Yes keeps every sighting either package "
               "recorded; No receives this package in place of the earlier one.");
}

}  // namespace

// The survey is found by its code in the live table, not taken from the screen. Every return
// before the copy to the export folder succeeds is false; once it has succeeded the result is
// true, even when the bookkeeping after it fails.
bool packageSurvey(FormContext& ctx, const QString& surveyCode, QWidget* parent,
                   const SurveyScreenHooks& hooks) {
    Globals& g = ctx.globals;
    Prompts& prompts = ctx.prompts;
    // Lives until the function returns, so each message below has `parent` as its window; without
    // a parent Prompts is left as it was.
    std::optional<PromptsParent> onTop;
    if (parent) onTop.emplace(prompts, parent);
    const bool office = g.hqMode;
    const PackageKind kind = office ? PackageKind::Office : PackageKind::Technician;

    std::optional<Row> survey = surveyByCode(ctx.store, surveyCode);
    if (!survey) {
        prompts.problem(QStringLiteral("The survey ") + trimBlanks(surveyCode) +
                        QStringLiteral(" no longer exists."));
        return false;
    }

    // 1. A technician's package names its technician.
    if (!office && trimBlanks(survey->text(QStringLiteral("TECHNICIAN"))).isEmpty()) {
        prompts.message(QStringLiteral("You need to specify a technician before packaging up a survey"),
                        QStringLiteral("Specify a Technician"));
        // The hook's own answer is not used. The survey is read again instead, because the form
        // may have changed or removed it, and `survey` must hold the new technician when the
        // tables are written. If the name is still blank, packaging ends without a further
        // message.
        if (hooks.editSurvey) hooks.editSurvey(survey->text(QStringLiteral("CODE")));
        survey = surveyByCode(ctx.store, surveyCode);
        if (!survey || trimBlanks(survey->text(QStringLiteral("TECHNICIAN"))).isEmpty()) return false;
    }

    // 2. The question.
    if (!prompts.yesNo(office ? QStringLiteral("Package Up This Survey to Send to Technician")
                              : QStringLiteral("Package Up This Survey to Send to Office"),
                       QStringLiteral("Package Up Survey")))
        return false;

    // 3. The staging folder.
    prompts.wait(QStringLiteral("Creating Package"), kNoticeMs);
    // No separator is added here, so `tempDir` has to end with one; the same holds for
    // `sendSurveyDir` where the delivered name is built.
    const QString staging = g.tempDir + QLatin1String(kStagingFolderName);
    // A link at the staging folder's name is replaced by a folder of its own: packaging never
    // writes where a link points.
    if (!removeLink(staging)) {
        prompts.problem(QStringLiteral("Unable to create folder to put package in."));
        return false;
    }
    // The result of mkpath is not looked at: the folder test that follows decides, whether the
    // folder was there before or has just been made.
    if (!folderExists(staging)) {
        prompts.wait(QStringLiteral("Creating Folder"), kNoticeMs);
        QDir().mkpath(staging);
    }
    if (!folderExists(staging)) {
        prompts.problem(QStringLiteral("Unable to create folder to put package in."));
        return false;
    }
    const QString stagingFolder = staging + QDir::separator();

    // 4. A zip of the same name left in the staging folder.
    const QString code = survey->text(QStringLiteral("CODE"));
    const QString name = packageFileName(kind, code);
    const QString stagingZip = stagingFolder + name;
    prompts.wait(QStringLiteral("Creating ZipPackage"), kNoticeMs);
    // The result of the removal is not tested here; the next check looks for the file again, so a
    // zip that is locked or write-protected ends packaging instead of being mistaken later for the
    // new one.
    if (myFile(stagingZip)) QFile::remove(actualFileName(stagingZip));
    if (!removeLink(stagingZip) || myFile(stagingZip)) {
        prompts.problem(QStringLiteral("Unable to clear existing survey package"));
        return false;
    }

    // 5.-8. The package tables, then the archive.
    const QString cannotCreate = office ? QStringLiteral("Unable to create new survey package")
                                        : QStringLiteral("Unable to create survey package to send to Office");
    prompts.wait(QStringLiteral("Copying Files"), kNoticeMs);
    PackageWriter writer(ctx.store, stagingFolder);
    // `steps` exists only inside the block, so that the progress display is finished before any
    // message appears. The callback holds a reference to it, so the writer must do no work that
    // reports progress after the block.
    bool written = false, zipped = false;
    {
        ProgressSteps steps(prompts);
        writer.setProgress(
            [&](const QString& text, qint64 done, qint64 total) { steps.step(text, done, total); });
        written = writer.writeTables(kind, *survey);
        // The archive is attempted only when all tables were written. A failure in the tables is
        // reported with the writer's own reason, one in the archive by the check for the finished
        // zip.
        zipped = written && writer.writeArchive(kind, stagingZip);
    }
    if (!written) {
        prompts.problem(cannotCreate + crlf() + crlf() + writer.error());
        return false;
    }
    dataFolderAgain(g);

    // 9. The zip must be there now.
    if (!zipped || !myFile(stagingZip)) {
        prompts.problem(cannotCreate);
        return false;
    }

    // 10.-11. Delivery to the export folder, which packaging never creates.
    askForMedia(prompts, g.sendSurveyDir);
    if (!folderExists(g.sendSurveyDir)) {
        prompts.problem(QStringLiteral("Unable to locate folder [") + g.sendSurveyDir + QStringLiteral("]"));
        return false;
    }
    const QString delivered = g.sendSurveyDir + name;
    // Empty means delivered. A copy that returns false and one that throws RunTimeError both end
    // up as text here, so a single message serves both.
    QString whyNot;
    try {
        if (!copyFile(stagingZip, delivered, LinkAtTarget::Replace))
            whyNot = QStringLiteral("The copied file is not there.");
    } catch (const RunTimeError& e) {
        whyNot = e.message();
    }
    if (!whyNot.isEmpty()) {
        prompts.message(
            QStringLiteral("Unable to Copy New Survey to :") + delivered + crlf() + crlf() + whyNot,
            QStringLiteral("Ready"));
        return false;
    }
    // Removed only after the copy has succeeded. When delivery fails the zip stays in the staging
    // folder, and the next attempt for this survey clears it in step 4.
    QFile::remove(stagingZip);
    // What the package carried is kept (office) or no longer unsent (technician).
    ExchangeState exchange(ctx.store);
    // The package is already delivered at this point, so a failure to record it cannot undo
    // anything: it is shown after the success message and the result stays true.
    QString note;
    if (office) {
        // `keepSent` answers with the reason for a failure, and with an empty text when the record
        // was kept.
        if (const QString why = exchange.keepSent(stagingFolder); !why.isEmpty())
            note = QStringLiteral("The office's record of what this package carried could not be kept (") +
                   why +
                   QStringLiteral(
                       "): when the technician's package of this survey comes back, it will "
                       "replace every field of the survey.");
    } else if (!exchange.clearUnsent(code)) {
        note = QStringLiteral("This workstation could not note that survey ") + trimBlanks(code) +
               QStringLiteral(" has been sent: it will go on refusing office packages that carry it.");
    }
    prompts.message(QStringLiteral("New Survey Created As :") + delivered, QStringLiteral("Ready"));
    if (!note.isEmpty()) prompts.problem(note);
    return true;
}

// The mirror of packageSurvey. The user may leave at the first question, the pick list or the
// second question, all of which come before the merge. The survey shown at the end is the one
// whose code the merge returns.
bool receivePackage(FormContext& ctx, QWidget* parent, const SurveyScreenHooks& hooks) {
    Globals& g = ctx.globals;
    Prompts& prompts = ctx.prompts;
    std::optional<PromptsParent> onTop;
    if (parent) onTop.emplace(prompts, parent);
    const bool office = g.hqMode;
    // The opposite of the choice in packageSurvey: the office receives what technicians pack, and
    // a technician receives what the office packs.
    const PackageKind kind = office ? PackageKind::Technician : PackageKind::Office;
    const Table surveys = ctx.store.table(tables::kSurveys.name);
    const QString surv1 = tables::kSurveys.byCode;

    // 1.-2. A technician's workstation holds at most one open survey.
    if (!office) {
        // A blank STATUS means open. The scan runs in code order and the callback returns false as
        // soon as one is found, so with 00001018 closed and 00001020 and 00001021 open, 00001020
        // is the survey highlighted.
        std::optional<Row> open;
        ScanOptions o;
        o.tag = surv1;
        surveys.scan(o, [&](const Row& r) {
            if (trimBlanks(r.text(QStringLiteral("STATUS"))).isEmpty()) open = r;
            return !open;
        });
        if (open) {
            prompts.message(QStringLiteral("You have an existing open survey, you must close this out before "
                                           "importing a new one"),
                            QStringLiteral("Problem - open Survey"));
            show(hooks, open->text(QStringLiteral("CODE")));
            return false;
        }
        // With no open survey the first one by code is highlighted before the question; an empty
        // table leaves the screen alone.
        if (const std::optional<Row> first = surveys.first(surv1))
            show(hooks, first->text(QStringLiteral("CODE")));
    }
    if (!prompts.yesNo(office ? QStringLiteral("Receive a Survey Package from the Remote Technician")
                              : QStringLiteral("Receive a Survey Package from the Office"),
                       QStringLiteral("Receive a Survey Package")))
        return false;

    // 3. The import folder.
    askForMedia(prompts, g.newSurveyDir);
    if (!folderExists(g.newSurveyDir)) {
        prompts.problem(QStringLiteral("Unable to locate folder [") + g.newSurveyDir + QStringLiteral("]"));
        return false;
    }

    // 4. The package files. Whatever the outcome, nothing of a package stays in TEMPDIR.
    PackageReader reader(ctx.store, g, kind);
    // Clears through its destructor, so every return below is covered, and an exception that
    // unwinds this function too. It must be declared after `reader`: locals are destroyed in
    // reverse order, and the reader has to be alive still when it runs.
    struct ClearAfter {
        PackageReader& reader;
        ~ClearAfter() { reader.clearTemporaryFiles(); }
    } clearAfter{reader};
    const QStringList files = reader.packageFiles();
    if (files.isEmpty()) {
        prompts.problem(noFilesMessage(g, packagePrefix(kind)));
        return false;
    }

    // 5.-6. The candidate list.
    std::optional<TableStore> ownWork;
    // Without a work store from the screen, one is opened for this call. `ownWork` is declared at
    // function level because `work`, the candidate table and the pick list's context go on using
    // it.
    if (!ctx.workStore) ownWork.emplace(TableStore::openWorkStore(g.tempDir));
    TableStore& work = ctx.workStore ? *ctx.workStore : *ownWork;
    // The list has the fields of the survey table plus the extra candidate fields, so a row from
    // listPackage can be appended as it is.
    Table candidates = work.copyStructure(surveys, tables::kSurveyCandidates.name, candidateExtraFields(),
                                          {TagDef{tables::kSurveyCandidates.tag, {QStringLiteral("CODE")}}});
    std::map<QString, QString> fileOf;  // survey code -> package file
    for (const QString& file : files) {
        const PackageReader::Listing l = reader.listPackage(file);
        if (l.what == PackageReader::Listing::What::Unreadable) {
            // One unreadable zip is reported and passed over; the others are still offered.
            prompts.problem(unreadableMessage(reader.importPath(file), l.problem));
            continue;
        }
        // The first file that brings a code wins. If two zips both carry 00001020, the one earlier
        // in `files` is offered and the other is skipped without a message, which keeps each code
        // in the list tied to one file.
        if (l.what != PackageReader::Listing::What::Candidate || fileOf.count(l.code)) continue;
        fileOf[l.code] = file;
        candidates.append(l.row);
    }

    // 7. Nothing to offer.
    if (candidates.count() == 0) {
        prompts.problem(QStringLiteral("No New Readable Surveys Found"));
        return false;
    }

    // 8. The pick list.
    g.survey.clear();
    // The work store stands in both store places, so the pick form finds the candidate list as
    // TMPSURV of its `store` and does not work on the survey database.
    FormContext workCtx{g, prompts, work, ctx.openForms, &work};
    const std::optional<QString> chosen =
        hooks.pickReceivedSurvey ? hooks.pickReceivedSurvey(workCtx, office) : std::nullopt;
    if (!chosen) return false;
    // Set only after a choice: it was cleared before the pick list, so after Quit it is empty
    // rather than naming an earlier survey.
    g.survey = *chosen;
    // The lookup compares the whole text, padding blanks included, so the hook must return the
    // code just as it stands in the list. A code that is not there ends the receive without a
    // message.
    const auto file = fileOf.find(*chosen);
    if (file == fileOf.end()) return false;

    // 9. The question.
    QString question = QStringLiteral("Receive Survey No.:") + *chosen;
    if (office) question += QStringLiteral(" from Remote Technician");
    if (!prompts.yesNo(question, QStringLiteral("Receive Survey"))) return false;

    // 10. The whole package, read and checked before anything is written.
    const QString path = reader.importPath(file->second);
    // Shared by the load and the merge, which both leave the survey data as it was when they fail.
    const auto nothingReceived = [&](const PackageProblem& p) {
        prompts.problem((p.kind == PackageProblem::Kind::Unreadable ? unreadableMessage(path, p.text)
                                                                    : refusedMessage(path, p.text)) +
                        crlf() + crlf() + QStringLiteral("Nothing has been received."));
    };
    const PackageResult<LoadedPackage> loaded = reader.load(file->second);
    if (!loaded) {
        nothingReceived(loaded.problem());
        return false;
    }

    // A second package of a survey never drops the first one's inspections unasked.
    LoadedPackage package = loaded.value();
    // The answer goes into the package because the merge acts on it: Yes sets `keepBoth`, No
    // clears it. No does not cancel the receive; it lets this package take the earlier one's
    // place. Without an earlier receive nothing is asked.
    if (const std::optional<EarlierReceive> earlier = reader.earlierReceive(package))
        package.keepBoth =
            prompts.yesNo(secondPackageQuestion(*chosen, *earlier), QStringLiteral("Receive Survey"));

    // 11. The merge, all or nothing.
    const PackageResult<QString> merged = [&] {
        // Called on the spot so that `steps` ends with the lambda: the progress display is
        // finished before the messages below, and the reader's callback, which refers to `steps`,
        // is needed only during the merge.
        ProgressSteps steps(prompts);
        reader.setProgress(
            [&](const QString& text, qint64 done, qint64 total) { steps.step(text, done, total); });
        return reader.merge(package);
    }();
    if (!merged) {
        // A project in use has a message of its own, since the package is not at fault and can be
        // received later; other problems go through `nothingReceived`.
        if (merged.problem().kind == PackageProblem::Kind::InUse)
            prompts.problem(QStringLiteral("Cannot Receive - the Project is in use by another User"));
        else nothingReceived(merged.problem());
        return false;
    }

    // 12. The received survey on the screen.
    show(hooks, merged.value());
    // One message gathers up to three parts: the plain success text, the office fields that the
    // technician's values replaced, and the reader's note. The last two are added only when there
    // is something to tell, and neither changes the result.
    QString imported = QStringLiteral("Imported Survey");
    if (!reader.overruledFields().isEmpty())
        imported += crlf() + crlf() + QStringLiteral("Survey ") + trimBlanks(merged.value()) +
                    QStringLiteral(
                        " had been changed in the office while it was out. The technician's "
                        "values replaced the office's for: ") +
                    reader.overruledFields().join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!reader.exchangeNote().isEmpty()) imported += crlf() + crlf() + reader.exchangeNote();
    prompts.message(imported, QStringLiteral("Imported"));
    return true;
}

}  // namespace tarven
