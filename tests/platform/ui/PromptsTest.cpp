#include "common/ui/FormTestSupport.h"
#include "platform/Prompts.h"
#include "shell/ui/MessageBoxPrompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarven;

TEST(ScriptedPrompts, AnswersInOrderAndRecords) {
    ScriptedPrompts p;
    p.answers({Answer::Yes, Answer::No});
    EXPECT_TRUE(p.yesNo("First?", "Are You Sure"));
    EXPECT_FALSE(p.yesNo("Second?", "Are You Sure"));
    // Nothing scripted left: a question gets No, an OK/Cancel box Cancel.
    EXPECT_FALSE(p.yesNo("Third?", "Are You Sure"));
    EXPECT_EQ(p.ask("Locked", "T", Icon::None, Buttons::OkCancel), Answer::Cancel);
    p.problem("Oops");
    p.wait("Working...", 2000);
    // Three questions, the OK/Cancel box and the problem. The wait text is not among the messages,
    // only in shown().
    ASSERT_EQ(p.messages().size(), 5u);
    EXPECT_EQ(p.texts().last(), "Oops");
    EXPECT_EQ(p.last()->title, "Problem");
    EXPECT_EQ(p.last()->icon, Icon::Exclamation);
    EXPECT_EQ(p.shown().back().kind, Shown::Kind::Wait);
    EXPECT_EQ(p.shown().back().waitMs, 2000);
}

TEST(ProgressSteps, ReportsEachStepItsEdgesAndEndsTheWindowHoweverTheWorkEnds) {
    ScriptedPrompts p;
    try {
        ProgressSteps steps(p);
        steps.step("Reading", 0, 1000);
        for (int i = 1; i < 1000; ++i) steps.step("Reading", i, 1000);  // throttled
        steps.step("Reading", 1000, 1000);
        // A total of 0 must not upset the step. A new text is reported at once, despite the
        // throttling.
        steps.step("Writing", 5, 0);
        // Leaves the block by an exception, so only the destructor can end the window.
        throw std::runtime_error("work failed");
    } catch (const std::runtime_error&) {
    }
    const auto& shown = p.progressShown();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_LT(shown.size(), 100u);  // not one report per record
    EXPECT_EQ(shown.front().text, "Reading");
    EXPECT_EQ(shown.front().done, 0);
    EXPECT_EQ(shown[shown.size() - 2].done, 1000);
    EXPECT_EQ(shown.back().text, "Writing");
    EXPECT_EQ(shown.back().done, 5);
    EXPECT_EQ(p.progressEnds(), 1);
}

TEST(ProgressSteps, NoWindowWhenNoStepWasReported) {
    ScriptedPrompts p;
    { ProgressSteps steps(p); }
    EXPECT_EQ(p.progressEnds(), 0);
}

// A wait window never stands over the message that follows it: it goes when the message shows.
TEST(MessageBoxPrompts, TheWaitWindowGoesWhenTheAnswerShows) {
    MessageBoxPrompts prompts;
    // Ten seconds is far longer than the test takes, so the window cannot have gone by its own
    // timeout.
    prompts.wait("Testing Communication... Please Wait", 10000);
    auto waitWindows = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "tarvenWaitWindow" && w->isVisible()) ++n;
        return n;
    };
    ASSERT_EQ(waitWindows(), 1);
    int waitingAtMessage = -1;
    // Fires inside message(), while the box is open: it counts the wait windows, then accepts the
    // box so that the call returns.
    QTimer::singleShot(100, [&] {
        waitingAtMessage = waitWindows();
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    QTimer::singleShot(5000, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();  // never hang the run
    });
    prompts.message("Test E-Mail Sent Successfully", "Done");
    EXPECT_EQ(waitingAtMessage, 0);
}
