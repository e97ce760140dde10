/*
 * A scripted prompt object answers from its list, then by default, while logging each call; one
 * test checks both logs.
 */
#include "platform/Prompts.h"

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
    // Three questions, one ask and one problem make five; the wait appears only in shown().
    ASSERT_EQ(p.messages().size(), 5u);
    EXPECT_EQ(p.texts().last(), "Oops");
    EXPECT_EQ(p.last()->title, "Problem");
    EXPECT_EQ(p.last()->icon, Icon::Exclamation);
    EXPECT_EQ(p.shown().back().kind, Shown::Kind::Wait);
    EXPECT_EQ(p.shown().back().waitMs, 2000);
}
