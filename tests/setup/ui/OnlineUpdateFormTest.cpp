// ONLINEUPDATE, the online update's form, over the real loopback web server: the download panel
// shown once a download starts, and the form opened modally and closed by Quit.

#include "setup/OnlineUpdateFixture.h"

#include "common/ui/FormTestSupport.h"
#include "setup/ui/OnlineUpdateForm.h"
#include "shell/ui/FormBlocks.h"

#include <QLineEdit>
#include <QPushButton>

namespace tarven {
namespace {

using namespace test;

TEST_F(OnlineUpdateTest, FormShowsThePanelOnceADownloadStarts) {
    test::ModalWatchdog watchdog;
    servePage(page("Tarven", "1.01", "D"));  // offered, but no zip on the server
    OnlineUpdateForm form(g, prompts, install, seams);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Online Update Check");
    EXPECT_FALSE(form.downloadPanel()->isVisible());
    EXPECT_EQ(form.checkButton()->text(), "&Check On-Line for an Update Now");
    const int shortHeight = form.height();

    prompts.answers({Answer::Yes});
    form.checkButton()->click();
    EXPECT_EQ(form.lastEnd(), UpdateEnd::Failed);
    EXPECT_TRUE(form.downloadPanel()->isVisible());
    EXPECT_GT(form.height(), shortHeight);
    EXPECT_TRUE(form.checkButton()->isEnabled());
    EXPECT_EQ(form.messageLineBox()->text(), QString());
    EXPECT_EQ(form.fileSizeField()->text(), "0");
    EXPECT_FALSE(form.startedField()->text().isEmpty());
    EXPECT_EQ(form.remainingField()->text(), QString());

    // Up to date: the panel, once shown, stays.
    servePage(page("Tarven", "1.01", "B"));
    form.checkButton()->click();
    EXPECT_EQ(form.lastEnd(), UpdateEnd::UpToDate);
    EXPECT_TRUE(form.downloadPanel()->isVisible());
}

TEST_F(OnlineUpdateTest, FormOpensModallyAndQuitCloses) {
    test::ModalWatchdog watchdog;
    bool sawForm = false;
    test::later(
        [&] {
            auto* form = test::activeModal<OnlineUpdateForm>();
            sawForm = form != nullptr;
            if (form) form->quitButton()->click();
        },
        50);
    runOnlineUpdateForm(g, prompts, install, nullptr, seams);
    EXPECT_TRUE(sawForm);
    EXPECT_TRUE(prompts.shown().empty());
}

}  // namespace
}  // namespace tarven
