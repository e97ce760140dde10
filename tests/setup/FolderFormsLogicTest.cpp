// The rules of the folder boxes against real folders: the trailing separator, texts too short,
// folders that exist, are missing, are made or cannot be made, and the messages each gives.

#include "setup/FolderFixture.h"

#include <QFileInfo>

using namespace tarven;
using namespace tarven::test;

// Texts of up to two characters come back as they are, while "abc", with three, gains the
// separator. A forward slash already counts as a separator even where the native one differs, so
// "abc/" gets no second one. The root must not be doubled either, and an empty choice stays empty
// instead of becoming the root.
TEST(FolderText, TrailingSeparatorAndChosenFolder) {
    EXPECT_EQ(withTrailingSeparator("C:"), "C:");  // too short to be given one
    EXPECT_EQ(withTrailingSeparator("/a"), "/a");
    EXPECT_EQ(withTrailingSeparator("abc"), "abc" + sep);
    EXPECT_EQ(withTrailingSeparator("abc/"), "abc/");
    EXPECT_EQ(withTrailingSeparator("abc" + sep), "abc" + sep);
    EXPECT_EQ(chosenFolder(""), "");
    EXPECT_EQ(chosenFolder("/"), QDir::toNativeSeparators("/"));
    EXPECT_EQ(chosenFolder("/home/me/data"), QDir::toNativeSeparators("/home/me/data") + sep);
}

// Step 4's length test on the text, with each form's own message; nothing is stored.
TEST_F(FolderTest, TooShortTextsAreRefused) {
    const struct {
        FolderFormKind kind;
        const char* message;
    } forms[] = {
        {FolderFormKind::Data, "Please specify a folder to work in."},
        {FolderFormKind::Update, "Please specify the folder to check for Updates"},
        {FolderFormKind::Export, "Please specify a folder to work in."},
        {FolderFormKind::Document, "Please specify a folder to work in."},
    };
    for (const auto& f : forms) {
        // "C:  " has four characters and is still refused: trailing blanks go first, leaving the
        // two of "C:" to be measured.
        for (const QString text : {"C:", "/a", "x", "C:  "}) {
            // One prompts object serves the whole test, so it is emptied for each text; otherwise
            // the count of one below would include earlier refusals.
            prompts.clear();
            QString global = "before";
            EXPECT_FALSE(check(f.kind, text, global)) << text.toStdString();
            EXPECT_EQ(global, "before");
            ASSERT_EQ(prompts.messages().size(), 1u);
            EXPECT_EQ(prompts.last()->text, f.message);
            EXPECT_EQ(prompts.last()->title, "Error");
            EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
        }
    }
}

TEST_F(FolderTest, ExistingFolderStoredWithItsSeparator) {
    // existing() ends in a separator. Cutting it off makes the check put it back before storing.
    QString folder = existing();
    folder.chop(1);
    for (FolderFormKind kind :
         {FolderFormKind::Data, FolderFormKind::Update, FolderFormKind::Export, FolderFormKind::Document}) {
        QString global;
        EXPECT_TRUE(check(kind, folder + "   ", global));  // trailing blanks dropped
        EXPECT_EQ(global, existing());
        EXPECT_TRUE(check(kind, existing(), global));  // already ending in one: unchanged
        EXPECT_EQ(global, existing());
    }
    // Nothing clears the prompts inside the loop, so this covers both checks of all four forms.
    EXPECT_TRUE(prompts.messages().empty());
}

// A blank box means different things: the data form refuses it and keeps the old folder, while the
// other three accept it and store an empty text.
TEST_F(FolderTest, EmptyBox) {
    QString data = existing();
    // Three blanks would pass as a long enough text if they were not dropped first. The box counts
    // as empty and gets its own message, not the one for short texts.
    EXPECT_FALSE(check(FolderFormKind::Data, "   ", data));
    EXPECT_EQ(data, existing());
    EXPECT_EQ(prompts.texts(), QStringList{"You haven't specified a data location"});
    EXPECT_EQ(prompts.last()->title, "Error");
    prompts.clear();
    for (FolderFormKind kind : {FolderFormKind::Update, FolderFormKind::Export, FolderFormKind::Document}) {
        // Starts filled, so that the empty result shows the old folder was really cleared.
        QString global = existing();
        EXPECT_TRUE(check(kind, "", global));
        EXPECT_EQ(global, "");
    }
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(FolderTest, MissingFolderDataLocation) {
    const QString folder = missing("NEWDATA");
    QString global = existing();
    // The answer has to be queued before the check, which asks its question during the call.
    prompts.answer(Answer::No);
    EXPECT_FALSE(check(FolderFormKind::Data, folder, global));
    EXPECT_EQ(global, existing());  // unchanged after a failed Ok
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.last()->text, folder + sep + " Does Not Exist - Create it");
    EXPECT_EQ(prompts.last()->title, "Directory Does Not Exist");
    EXPECT_EQ(prompts.last()->buttons, Buttons::YesNo);
    EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    EXPECT_FALSE(QFileInfo::exists(folder));

    prompts.clear();
    prompts.answer(Answer::Yes);
    // Both NEWDATA and DEEPER are missing here, so the parent has to be made along with the
    // folder, after a single question.
    EXPECT_TRUE(check(FolderFormKind::Data, folder + sep + "DEEPER", global));
    EXPECT_EQ(global, folder + sep + "DEEPER" + sep);
    EXPECT_TRUE(QFileInfo(global).isDir());
    EXPECT_EQ(prompts.messages().size(), 1u);
}

// The update form only reports a missing folder: it shows a plain Ok box, offers no creation, and
// therefore needs no scripted answer.
TEST_F(FolderTest, MissingUpdateFolderIsRefusedButKept) {
    const QString folder = missing("UPDATES");
    QString global;
    EXPECT_FALSE(check(FolderFormKind::Update, folder, global));
    EXPECT_EQ(global, folder + sep);  // stored before the existence test
    EXPECT_EQ(prompts.texts(), QStringList{folder + sep + " Does Not Exist."});
    EXPECT_EQ(prompts.last()->title, "Directory Does Not Exist");
    EXPECT_EQ(prompts.last()->buttons, Buttons::Ok);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(FolderTest, MissingExportFolderDeclinedStillPasses) {
    const QString folder = missing("IMPORT");
    QString global;
    prompts.answer(Answer::No);
    // Declining passes for the export form, and the path is stored. A true result therefore does
    // not prove that the folder exists.
    EXPECT_TRUE(check(FolderFormKind::Export, folder, global));
    EXPECT_EQ(global, folder + sep);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A folder that cannot be made: one message after all the attempts, never one per attempt.
TEST_F(FolderTest, FailedCreationGivesOneMessage) {
    {
        QString global = "before";
        prompts.answer(Answer::Yes);
        EXPECT_FALSE(check(FolderFormKind::Data, uncreatable(), global));
        // The data form stores its folder only once it exists, so a failed creation leaves the old
        // value. The export form in the next block stores first.
        EXPECT_EQ(global, "before");
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(prompts.texts(), (QStringList{uncreatable() + sep + " Does Not Exist - Create it",
                                                "Could Not Create Directory"}));
        EXPECT_EQ(prompts.last()->title, "Error");
        EXPECT_EQ(prompts.last()->icon, Icon::Exclamation);
    }
    {
        prompts.clear();
        QString global;
        prompts.answer(Answer::Yes);
        EXPECT_FALSE(check(FolderFormKind::Export, uncreatable(), global));
        EXPECT_EQ(global, uncreatable() + sep);  // stored before the existence test, and kept
        EXPECT_EQ(prompts.texts().count("Could Not Create Directory"), 1);
    }
}

TEST_F(FolderTest, CreationIsTriedTenTimesAndStopsOnSuccess) {
    int attempts = 0;
    int succeedAt = 0;  // 0: never
    FolderOps ops;
    ops.exists = [&](const QString&) { return succeedAt > 0 && attempts >= succeedAt; };
    ops.createPath = [&](const QString&) { return ++attempts == succeedAt; };
    QString global;

    prompts.answer(Answer::Yes);
    EXPECT_FALSE(checkFolderBox("/nowhere/x", global, folderBoxRules(FolderFormKind::Data), prompts, ops));
    EXPECT_EQ(attempts, 10);
    EXPECT_EQ(prompts.texts().count("Could Not Create Directory"), 1);

    prompts.clear();
    // The counter must go back to 0 before succeedAt becomes 3. Left at 10, it would make exists()
    // true at once, and neither the question nor any attempt would follow.
    attempts = 0;
    succeedAt = 3;
    prompts.answer(Answer::Yes);
    EXPECT_TRUE(checkFolderBox("/nowhere/x", global, folderBoxRules(FolderFormKind::Data), prompts, ops));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(global, "/nowhere/x" + sep);
    EXPECT_EQ(prompts.messages().size(), 1u);  // the question only
}
