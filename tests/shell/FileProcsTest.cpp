/*
 * Exercises the file helpers on real files in a temporary folder: cutting paths, finding files,
 * copying, writing whole files, opening documents or programs, and making a private folder. The
 * helpers report trouble in different ways, and the tests hold them to it: copyFile and
 * writeWholeFile raise a RunTimeError, browser shows a message, makePrivateFolder returns a text,
 * and myFile just says false. Failed writes must leave the old target whole and no stray file
 * beside it. Tests that depend on permissions, links or a file size limit are compiled only where
 * the platform has them.
 */
#include "platform/Os.h"
#include "platform/Prompts.h"
#include "shell/ErrorHandlers.h"
#include "shell/FileProcs.h"

#include "ShellTestSupport.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace tarven;
using tarven::test::TempFolder;

namespace {

// One path with the results of both cuts. myFullPath keeps everything up to the last separator, so
// a path that ends in one comes back unchanged. myPathAbove drops such a closing separator first:
// "C:\\APPS\\TARVEN\\" gives "C:\\APPS\\". Without a closing separator the last part counts as a
// name, even if it is a folder, and both agree: "C:\\DATA" gives "C:\\".
struct PathCase {
    const char* name;
    const char* fullPath;
    const char* pathAbove;
};

// The same cuts on Windows-style and on '/' paths.
const PathCase pathCases[] = {
    {"C:\\DATA\\X.DBF", "C:\\DATA\\", "C:\\DATA\\"},
    {"C:\\DATA", "C:\\", "C:\\"},
    {"C:\\APPS\\TARVEN\\TARVEN.EXE", "C:\\APPS\\TARVEN\\", "C:\\APPS\\TARVEN\\"},
    {"C:\\APPS\\TARVEN\\", "C:\\APPS\\TARVEN\\", "C:\\APPS\\"},
    {"C:\\", "C:\\", "C:"},
    {"C:X.DBF", "C:", "C:"},
    {"X.DBF", "", ""},
    {"", "", ""},
#ifndef Q_OS_WIN
    {"/data/x.dbf", "/data/", "/data/"},
    {"/data", "/", "/"},
    {"/apps/tarven/Tarven", "/apps/tarven/", "/apps/tarven/"},
    {"/apps/tarven/", "/apps/tarven/", "/apps/"},
    {"/", "/", ""},
    // A colon that is no drive's belongs to the name.
    {"/home/u/a:b", "/home/u/", "/home/u/"},
#endif
};

// Writes one byte unless told otherwise, for tests where only the file's presence matters. The
// result is meant for ASSERT_TRUE, so that a failed setup is not mistaken for a failed helper.
bool makeFile(const QString& path, const QByteArray& bytes = "x") {
    return tarven::test::writeAll(path, bytes);
}

}  // namespace

TEST(FileProcs, PathCutting) {
    for (const PathCase& c : pathCases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(myFullPath(name), QString::fromLatin1(c.fullPath)) << c.name;
        EXPECT_EQ(myPathAbove(name), QString::fromLatin1(c.pathAbove)) << c.name;
    }
}

// The drive comes back as typed, so "d:" stays in lower case. A bare name falls back to the
// current drive, which is checked only where that drive is known to be empty.
TEST(FileProcs, VolumeName) {
    EXPECT_EQ(myVolName("C:\\DATA\\X.DBF"), "C:");
    EXPECT_EQ(myVolName("d:"), "d:");
#ifndef Q_OS_WIN
    // No drive letters here: the current drive is "".
    EXPECT_EQ(myVolName("X.DBF"), "");
    EXPECT_EQ(myVolName("/home/u/a:b"), "");
#endif
}

// Characters are replaced one for one, so the length stays the same: the blank, "&" and blank in
// "SMITH & SON" become three underscores. If a replacement took place and nothing but replacement
// characters is left, the result is blanks instead: "_._" becomes "___" and then three blanks,
// while "___" had nothing to replace and stays as it is.
TEST(FileProcs, DosFile) {
    struct Case {
        const char* text;
        char repl;
        const char* expected;
    } cases[] = {
        {"X.Y Z", '_', "X_Y_Z"},
        {"...", '_', "   "},
        {"___", '_', "___"},
        {"A,B\\C/D|E>F<G&H?I+J-K", '_', "A_B_C_D_E_F_G_H_I_J_K"},
        {"SMITH & SON", '_', "SMITH___SON"},
        {"A.B", '#', "A#B"},
        {"###", '#', "###"},
        {"_._", '_', "   "},
        {"", '_', ""},
        {"PLAIN", '_', "PLAIN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dosFile(QString::fromLatin1(c.text), QLatin1Char(c.repl)), QString::fromLatin1(c.expected))
            << c.text;
    EXPECT_EQ(dosFile("A B"), "A_B");  // the default replacement is "_"
}

TEST(FileProcs, MyFileCountsOrdinaryFilesOnly) {
    TempFolder t;
    ASSERT_TRUE(QDir().mkpath(t.file("FOLDER")));
    ASSERT_TRUE(makeFile(t.file("Tarven.INI")));
    ASSERT_TRUE(makeFile(t.file(".hidden.ZIP")));
    ASSERT_TRUE(makeFile(t.file("odd[1].txt")));

    // An empty name, a folder and a missing file all give a plain false; none of them raises an
    // error.
    EXPECT_FALSE(myFile(""));
    EXPECT_FALSE(myFile(t.file("FOLDER")));
    EXPECT_FALSE(myFile(t.path()));
    EXPECT_FALSE(myFile(t.file("MISSING.TXT")));
    EXPECT_TRUE(myFile(t.file("Tarven.INI")));
    EXPECT_TRUE(myFile(t.file("TARVEN.INI")));  // names are found regardless of case
    EXPECT_TRUE(myFile(t.file("odd[1].txt")));  // brackets are no wildcards
    EXPECT_FALSE(myFile(t.file(".hidden.ZIP")));

    // A pattern is true as soon as one ordinary file matches.
    EXPECT_FALSE(myFile(t.file("OFFICE*.ZIP")));  // the hidden zip does not count
    // Added only now, so that the same pattern is seen to change from false to true because of
    // this file alone.
    ASSERT_TRUE(makeFile(t.file("office00000012.zip")));
    EXPECT_TRUE(myFile(t.file("OFFICE*.ZIP")));
    // A "?" takes one character: "0000001?" fits the eight digits of 00000012, whereas
    // "OFFICE?.ZIP" below leaves room for one digit and fails.
    EXPECT_TRUE(myFile(t.file("OFFICE0000001?.ZIP")));
    EXPECT_FALSE(myFile(t.file("OFFICE?.ZIP")));
    // The pattern fits FOLDER only, and folders do not count for patterns either.
    EXPECT_FALSE(myFile(t.file("FOLD*")));
    EXPECT_TRUE(myFile(t.file("*.*")));
    // A pattern in a folder that does not exist is false, not an error.
    EXPECT_FALSE(myFile(t.file("NOWHERE") + QDir::separator() + "*.*"));
}

TEST(FileProcs, MyFileLooksInTheCurrentFolderForABareName) {
    TempFolder t;
    ASSERT_TRUE(makeFile(t.file("HERE.TXT")));
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(t.path()));
    // The current folder belongs to the whole process, so the answers are collected first and the
    // old folder is set again before anything is checked. An assertion that returned early in
    // between would leave later tests in the wrong folder.
    const bool here = myFile("HERE.TXT");
    const bool pattern = myFile("H*.TXT");
    const bool missing = myFile("THERE.TXT");
    QDir::setCurrent(old);
    EXPECT_TRUE(here);
    EXPECT_TRUE(pattern);
    EXPECT_FALSE(missing);
}

TEST(FileProcs, CopyFileCreatesTheTargetFolderAndReplacesTheTarget) {
    TempFolder t;
    const QString source = t.file("SOURCE.ZIP");
    ASSERT_TRUE(makeFile(source, "new contents"));
    // Neither OUT nor DEEP exists yet, so the copy has to create two levels. t.path() already ends
    // in a separator.
    const QString target = t.path() + "OUT" + QDir::separator() + "DEEP" + QDir::separator() + "TARGET.ZIP";

    EXPECT_TRUE(copyFile(source, target));
    EXPECT_EQ(tarven::test::readAll(target), "new contents");

    // The target exists this time. QFile::copy alone refuses to overwrite, so this second copy
    // holds copyFile to replacing the file.
    ASSERT_TRUE(makeFile(source, "newer"));
    EXPECT_TRUE(copyFile(source, target));
    EXPECT_EQ(tarven::test::readAll(target), "newer");
    EXPECT_EQ(tarven::test::readAll(source), "newer");
}

#ifndef Q_OS_WIN
TEST(FileProcs, CopyFileKeepsAProgramStartable) {
    TempFolder t;
    const QString source = t.file("Tarven");
    ASSERT_TRUE(makeFile(source, "#!/bin/sh\n"));
    // A newly written file is not executable; the owner's right to run it has to be set here for
    // the copy to have something to carry over.
    ASSERT_TRUE(QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString target = t.file("copy") + QDir::separator() + "Tarven";
    ASSERT_TRUE(copyFile(source, target));
    EXPECT_TRUE(QFileInfo(target).permissions() & QFile::ExeOwner);
}
#endif

TEST(FileProcs, CopyFileFailuresRaiseTheRunTimeError) {
    TempFolder t;
    ASSERT_TRUE(makeFile(t.file("SOURCE.ZIP")));
    ASSERT_TRUE(makeFile(t.file("AFILE")));

    // Source missing.
    EXPECT_THROW(copyFile(t.file("MISSING.ZIP"), t.file("TARGET.ZIP")), RunTimeError);
    // A failed copy must not leave an empty target, which a later myFile would report as present.
    EXPECT_FALSE(QFileInfo::exists(t.file("TARGET.ZIP")));

    // Target folder cannot be created: a file stands where a folder would go.
    const QString blocked = t.file("AFILE") + QDir::separator() + "SUB" + QDir::separator() + "T.ZIP";
    // Caught by hand instead of with EXPECT_THROW because the number, the message and the
    // statement are examined too.
    try {
        copyFile(t.file("SOURCE.ZIP"), blocked);
        // Reached only if copyFile returns; without it, a copy that raised nothing would pass
        // unnoticed.
        ADD_FAILURE() << "no error raised";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), errCreateFolder);
        EXPECT_TRUE(e.message().contains("SUB")) << e.message().toStdString();
        EXPECT_TRUE(e.statement().startsWith("COPY FILE"));
    }
}

#ifdef TARVEN_HAVE_FILE_SIZE_LIMIT
TEST(FileProcs, ACopyCutShortByAFullDiskLeavesTheOldTarget) {
    TempFolder t;
    ASSERT_TRUE(makeFile(t.file("PACKAGE.ZIP"), QByteArray(4096, 'z')));
    ASSERT_TRUE(makeFile(t.file("TARGET.ZIP"), "old"));
    bool raised = false;
    {
        // Lets a file grow to 1000 bytes, so the 4096-byte package breaks off part-way. The inner
        // block lifts the limit again before the results are read.
        tarven::test::FileSizeLimit limit(1000);
        // Without a working limit the copy would simply succeed, and the failures below would
        // point at the wrong cause.
        ASSERT_TRUE(limit.active());
        try {
            copyFile(t.file("PACKAGE.ZIP"), t.file("TARGET.ZIP"));
        } catch (const RunTimeError& e) {
            // Stays false for a RunTimeError with another number, so the kind of error is checked
            // as well.
            raised = e.number() == errCopyFile;
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(tarven::test::readAll(t.file("TARGET.ZIP")), "old");
    // Just PACKAGE.ZIP and TARGET.ZIP. Hidden files are listed too, so a forgotten intermediate
    // file would raise the count.
    EXPECT_EQ(QDir(t.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}
#endif

TEST(FileProcs, BrowserReportsAMissingFile) {
    TempFolder t;
    ScriptedPrompts prompts;
    RecordingOs os;
    const QString file = t.file("TarvenUpdater.EXE");
    // The path is joined to the message without a blank after the colon, and nothing is handed to
    // the system.
    EXPECT_FALSE(browser(prompts, os, file, {"-x"}));
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.last()->text, "Unable to locate the file specified:" + file);
    EXPECT_EQ(prompts.last()->title, "Problem");
    EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    EXPECT_EQ(prompts.last()->buttons, Buttons::Ok);
    EXPECT_TRUE(os.calls().empty());
}

TEST(FileProcs, BrowserOpensADocumentAndStartsAProgramWithItsArguments) {
    TempFolder t;
    ScriptedPrompts prompts;
    RecordingOs os;
    os.result = false;  // the outcome of the opening is not examined

    const QString doc = t.file("CHANGES.HTML");
    ASSERT_TRUE(makeFile(doc, "<html></html>"));
    // False does not mean failure here: the missing file above gives the same result. Success
    // shows only in the empty message list and the recorded calls.
    EXPECT_FALSE(browser(prompts, os, doc, {"ignored"}));

    const QString program = t.file("Download Program");
    ASSERT_TRUE(makeFile(program, "#!/bin/sh\n"));
#ifdef Q_OS_WIN
    // Windows knows a program by its extension, the other systems by its execute permission, so
    // each branch prepares the file in its own way.
    const QString started = t.file("Download Program.exe");
    ASSERT_TRUE(QFile::rename(program, started));
#else
    const QString started = program;
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
#endif
    // Arguments travel as a list: blanks and shell characters stay inside their argument.
    const QStringList args{"-port", "COM 1", "a; rm -rf x", "$(id)"};
    EXPECT_FALSE(browser(prompts, os, started, args));

    EXPECT_TRUE(prompts.messages().empty());
    // Guards the indexing below, which would read past the end if a call were missing.
    ASSERT_EQ(os.calls().size(), 2u);
    EXPECT_EQ(os.calls()[0].kind, RecordingOs::Call::Kind::OpenFile);
    EXPECT_EQ(os.calls()[0].target, doc);
    EXPECT_EQ(os.calls()[1].kind, RecordingOs::Call::Kind::StartProgram);
    EXPECT_EQ(os.calls()[1].target, started);
    EXPECT_EQ(os.calls()[1].arguments, args);
    // The program starts in its own folder. The recorded folder has no closing separator while
    // t.path() has one, hence the one added here.
    EXPECT_EQ(os.calls()[1].workingDir + QDir::separator(), t.path());
}

TEST(FileProcs, WriteWholeFileReplacesWholeOrNotAtAll) {
    TempFolder t;
    const QString target = t.file("HQ.TXT");
    ASSERT_TRUE(makeFile(target, "old"));
    writeWholeFile(target, "new content");
    EXPECT_EQ(tarven::test::readAll(target), "new content");

    // A folder that cannot be there: the caller's words, or the default ones, name the file.
    const QString blocked = t.file("HQ.TXT") + QDir::separator() + "X.TXT";
    // The row of null pointers calls the short form and so tests the default words; the other row
    // passes its own.
    const struct {
        const char* failure;
        const char* statement;
    } cases[] = {{nullptr, nullptr}, {"Unable to write the settings file", "UPDATE_INIFILE"}};
    for (const auto& c : cases) {
        try {
            if (c.failure) writeWholeFile(blocked, "x", c.failure, c.statement);
            else writeWholeFile(blocked, "x");
            ADD_FAILURE() << "no error raised";
        } catch (const RunTimeError& e) {
            const QString failure = c.failure ? c.failure : "Unable to write";
            const QString statement = c.statement ? c.statement : "STRTOFILE";
            EXPECT_EQ(e.number(), errFileAccess);
            // The message reads failure, blank, path, colon, reason, such as "Unable to write
            // <path>: " and then the reason. The reason itself is not compared.
            EXPECT_TRUE(e.message().startsWith(failure + " " + blocked + ": ")) << e.message().toStdString();
            EXPECT_EQ(e.statement(), statement + " " + blocked);
        }
    }
    // The refused path ran through HQ.TXT itself, so its contents are checked again: trying to
    // make the folder must not have touched it.
    EXPECT_EQ(tarven::test::readAll(target), "new content");

#ifdef TARVEN_HAVE_FILE_SIZE_LIMIT
    // The disk refuses the new file part-way: the old one stays, nothing half-written is left.
    bool raised = false;
    {
        // The 64 bytes allowed are far fewer than the 4096 to be written, so the write starts and
        // then fails.
        tarven::test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        try {
            writeWholeFile(target, QByteArray(4096, 'z'));
        } catch (const RunTimeError& e) {
            raised = e.number() == errFileAccess;
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(tarven::test::readAll(target), "new content");
    // The listing includes hidden files and must name HQ.TXT alone, so no partly written file may
    // remain beside it.
    EXPECT_EQ(QDir(t.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"HQ.TXT"});
#endif
}

TEST(FileProcs, MakePrivateFolder) {
    TempFolder t;
    const QString sep = QDir::separator();

    // The folders above are made as usual; the last level is its user's alone.
    const QString nested = t.path() + "TEMP" + sep + "Tarven" + sep + "K1" + sep;
    // An empty text means that there is nothing to complain about, not that the folder exists; the
    // blocked path further down gives the same answer. That is why the folder itself is looked for
    // next.
    EXPECT_EQ(makePrivateFolder(nested), "");
    ASSERT_TRUE(QFileInfo(nested).isDir());
#ifndef Q_OS_WIN
    // Masks out the rights of group and others; none of the six may be set on the last level.
    EXPECT_EQ(QFileInfo(nested).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                 QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              0);
    // The owner needs the execute right to enter the folder, so taking away too much would make it
    // useless.
    EXPECT_TRUE(QFileInfo(nested).permissions() & QFile::ExeOwner);

#endif

    // A file in the way, or no folder named: nothing made, nothing raised.
    ASSERT_TRUE(makeFile(t.file("AFILE")));
    // Callers cannot tell this from success by the return value alone; a later write into the
    // folder is where the trouble shows.
    EXPECT_EQ(makePrivateFolder(t.file("AFILE") + sep + "SUB" + sep), "");
    EXPECT_FALSE(QFileInfo::exists(t.file("AFILE") + sep + "SUB"));
    EXPECT_EQ(makePrivateFolder(QString()), "");
}

#ifndef Q_OS_WIN
// A temporary folder that is already there is made private at every start: mode 0700, and what
// others could leave in it while it was open to them (links, anything of another user) goes,
// without anything outside being touched. One that cannot be made private is refused.
TEST(FileProcs, AnExistingTemporaryFolderIsMadePrivate) {
    TempFolder t;
    const QString temp = t.path() + "TEMP/";
    ASSERT_TRUE(QDir().mkpath(temp + "STAGING"));
    ASSERT_TRUE(QFile::setPermissions(temp, QFileDevice::Permissions(0x7777)));  // rwx for all
    const QString outside = t.file("PRECIOUS.TXT");
    ASSERT_TRUE(tarven::test::writeAll(outside, "keep me"));
    // QFile::link takes the existing file first and the new link's name second. Links are planted
    // at the top, inside STAGING, to a missing file and to a folder, because each could be
    // overlooked in its own way.
    ASSERT_TRUE(QFile::link(outside, temp + "SURVEY.ZIP"));
    ASSERT_TRUE(QFile::link(outside, temp + "STAGING/EXPTSURV.DBF"));
    ASSERT_TRUE(QFile::link(t.path() + "NOWHERE", temp + "REPORT.TXT"));  // dangling
    ASSERT_TRUE(QFile::link(t.path(), temp + "UP"));                      // a folder outside
    ASSERT_TRUE(tarven::test::writeAll(temp + "TMPINSP.DB", "work"));

    EXPECT_EQ(makePrivateFolder(temp), "");
    // Qt keeps four hex digits of rights: owner, current user, group, others. The mask drops the
    // first, and 0x0700 leaves the current user everything and the other two nothing.
    EXPECT_EQ(QFileInfo(temp).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
    QStringList left;
    // Lists the subfolders too and cuts the folder's own path from the names. QDir::System is
    // needed for dangling links, which Qt otherwise leaves out.
    for (QDirIterator it(temp, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        left << it.next().mid(temp.size());
    left.sort();
    // The real folder and the user's own file stay; the four links are gone, including the one
    // inside STAGING.
    EXPECT_EQ(left, (QStringList{"STAGING", "TMPINSP.DB"}));
    EXPECT_EQ(tarven::test::readAll(outside), "keep me");
    // UP led back to this folder, so a removal that went through the link instead of deleting the
    // link would have taken this file.
    EXPECT_TRUE(QFileInfo(t.path() + "PRECIOUS.TXT").isFile());

    // A link in the temporary folder's place, or a file: refused, nothing changed there.
    const QString elsewhere = t.path() + "ELSEWHERE/";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(QFile::link(t.path() + "ELSEWHERE", t.path() + "LINKED"));
    // The closing slash makes the system look through the link to ELSEWHERE, so the link has to be
    // recognised in spite of it.
    const QString linked = makePrivateFolder(t.path() + "LINKED/");
    EXPECT_TRUE(linked.startsWith("The temporary folder ")) << linked.toStdString();
    EXPECT_TRUE(linked.contains("is a link to another place"));
    // Still open to everyone: the refusal came before any rights were changed behind the link.
    EXPECT_EQ(QFileInfo(elsewhere).permissions() & 0x0777, QFileDevice::Permissions(0x0777));
    ASSERT_TRUE(tarven::test::writeAll(t.file("AFILE.TXT"), "x"));
    EXPECT_TRUE(makePrivateFolder(t.file("AFILE.TXT") + "/").contains("is not a folder"));

    // Another user's folder is refused; another user's entry in ours is removed. (Only where
    // this user may hand files to another.)
    const QString theirs = t.path() + "THEIRS/";
    ASSERT_TRUE(QDir().mkpath(theirs));
    ASSERT_TRUE(tarven::test::writeAll(temp + "PLANTED.DBF", "theirs"));
    // Needs only to be a user id other than this process's own, hence the second choice.
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    // An ordinary user may not give files away; chown then fails and the block is skipped without
    // failing the test.
    if (::chown(QFile::encodeName(theirs).constData(), other, other) == 0 &&
        ::chown(QFile::encodeName(temp + "PLANTED.DBF").constData(), other, other) == 0) {
        const QString refused = makePrivateFolder(theirs);
        EXPECT_TRUE(refused.contains("belongs to another user")) << refused.toStdString();
        EXPECT_EQ(makePrivateFolder(temp), "");
        EXPECT_FALSE(QFileInfo::exists(temp + "PLANTED.DBF"));
        // Only the other user's file goes; work of this user in the same folder survives the
        // second call.
        EXPECT_TRUE(QFileInfo::exists(temp + "TMPINSP.DB"));
    }
}

// A copy or a whole-file write into the temporary folder replaces a link at its target's name
// instead of writing through it; elsewhere a link the user made is followed as before.
TEST(FileProcs, WritesIntoTheTemporaryFolderReplaceALinkAtTheTarget) {
    TempFolder t;
    const QString outside = t.file("PRECIOUS.TXT"), source = t.file("PACKAGE.ZIP");
    ASSERT_TRUE(tarven::test::writeAll(outside, "keep me"));
    ASSERT_TRUE(tarven::test::writeAll(source, "package bytes"));
    // The first round links to an existing file, the second to NEW.TXT, which does not exist.
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        const QString target = t.file(dangling ? "NEW.TXT" : "PRECIOUS.TXT");
        // Clears what the round before left, since QFile::link fails if the name is taken. In the
        // first round there is nothing to remove, so the result is ignored.
        QFile::remove(t.file("SURVEY.ZIP"));
        QFile::remove(t.file("REPORT.TXT"));
        ASSERT_TRUE(QFile::link(target, t.file("SURVEY.ZIP")));
        ASSERT_TRUE(QFile::link(target, t.file("REPORT.TXT")));
        EXPECT_TRUE(copyFile(source, t.file("SURVEY.ZIP"), LinkAtTarget::Replace));
        writeWholeFile(t.file("REPORT.TXT"), "report", "Unable to write", "STRTOFILE", LinkAtTarget::Replace);
        EXPECT_FALSE(QFileInfo(t.file("SURVEY.ZIP")).isSymLink());
        EXPECT_FALSE(QFileInfo(t.file("REPORT.TXT")).isSymLink());
        EXPECT_EQ(tarven::test::readAll(t.file("SURVEY.ZIP")), "package bytes");
        EXPECT_EQ(tarven::test::readAll(t.file("REPORT.TXT")), "report");
        EXPECT_EQ(tarven::test::readAll(outside), "keep me");
        // Writing through the dangling link would have created this file.
        EXPECT_FALSE(QFileInfo::exists(t.file("NEW.TXT")));
    }
    // Following, as copies elsewhere do.
    QFile::remove(t.file("SURVEY.ZIP"));
    ASSERT_TRUE(QFile::link(outside, t.file("SURVEY.ZIP")));
    // Without the last argument the link is followed, so PRECIOUS.TXT is overwritten. This has to
    // come after the loop, which relies on its old contents.
    EXPECT_TRUE(copyFile(source, t.file("SURVEY.ZIP")));
    EXPECT_TRUE(QFileInfo(t.file("SURVEY.ZIP")).isSymLink());
    EXPECT_EQ(tarven::test::readAll(outside), "package bytes");
}
#endif
