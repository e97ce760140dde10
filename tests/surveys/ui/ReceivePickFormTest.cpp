// RECEIVEPICK, the receive's pick list, driven offscreen over real packages in the import folder:
// its caption, columns, the highlighted candidate's site details, and that only "Select Survey"
// chooses.

#include "surveys/ui/ReceivePickSupport.h"

#include "records/StoreTableModel.h"

#include <QApplication>

namespace tarven::test {
namespace {

// Makes two office packages, starts a receive on the technician's side and works the real pick
// list from inside a queued step. The step reads the grid and the detail boxes, moves the
// highlight, tries a double-click and then presses the button. Control then returns to
// receivePackage, whose last question is declined, so the choice can be checked apart from a
// completed receive.
class ReceivePickFormTest : public PackageExchange {};

TEST_F(ReceivePickFormTest, ThePickListShowsTheCandidatesAndChoosesOnlyBySelectSurvey) {
    office.survey(code8(30), code8(1), code8(2));
    // Set before the packages are made, so that survey 30's package carries the comment.
    office.table("TARSURV").replaceFields(3, {{"COMMENTS", "Check the loading bay"}});
    officePackage(code8(20));
    officePackage(code8(30));

    ModalWatchdog watchdog;
    bool checked = false;
    // Queued first because receivePackage does not return while the list is open. A failing ASSERT
    // leaves only this lambda, and `checked` shows that the step ran at all.
    onPickListForm([&](ReceivePickForm* f) {
        checked = true;
        EXPECT_EQ(f->windowTitle(), "Pick New Survey to Receive");
        EXPECT_EQ(f->objectName(), "PICKNEWSURVEY");
        const StoreTableModel& m = f->grid().records();
        ASSERT_EQ(m.rowCount(), 2);
        QStringList headings;
        for (int c = 0; c < m.columnCount(); ++c) headings << m.headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(headings, QStringList({"Started", "Customer", "Site/Property/Premises", "P.O. Number"}));
        EXPECT_EQ(m.data(m.index(0, 0)).toString(), "01/03/2024 09:00:00");
        EXPECT_EQ(m.data(m.index(0, 1)).toString(), "Acme Foods");
        EXPECT_EQ(m.data(m.index(1, 2)).toString(), "North Depot");
        EXPECT_EQ(f->grid().highlightedRow(), 0);
        EXPECT_TRUE(f->addressBox()->value().startsWith("Main Warehouse Street"));
        EXPECT_EQ(f->contactBox()->text(), "Main Warehouse keeper");
        EXPECT_FALSE(f->addressBox()->isEnabled());
        EXPECT_FALSE(f->contactBox()->isEnabled());
        EXPECT_TRUE(f->commentsBox()->isReadOnly());
        f->grid().highlightRow(1);
        EXPECT_EQ(f->contactBox()->text(), "North Depot keeper");
        EXPECT_EQ(f->commentsBox()->value(), "Check the loading bay");
        EXPECT_EQ(caption(f->selectButton()), "Select Survey");
        // A double-click chooses nothing.
        emit f->grid().doubleClicked(m.index(1, 0));
        // Lets anything the double-click may have queued run before visibility is checked.
        QApplication::processEvents();
        EXPECT_TRUE(f->isVisible());
        f->selectButton()->click();
    });
    tech.prompts.answers({Answer::Yes, Answer::No});
    EXPECT_FALSE(receivePackage(*tech.ctx, nullptr, withPickListForm(*tech.ctx)));
    EXPECT_TRUE(checked);
    // The No refuses the receive, yet the survey picked stays in g.survey.
    EXPECT_EQ(tech.g.survey, code8(30));
    EXPECT_EQ(tech.prompts.texts().at(1), "Receive Survey No.:" + code8(30));
}

}  // namespace
}  // namespace tarven::test
