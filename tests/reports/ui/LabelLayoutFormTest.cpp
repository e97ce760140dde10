// LABELLAYOUT driven offscreen: the drawn sheet, the answer of "Use the Ticked ones!" and Quit.

#include "common/ui/FormTestSupport.h"
#include "reports/ui/LabelLayoutForm.h"
#include "shell/ui/FormBlocks.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace tarven;
using namespace tarven::test;

namespace {

// Drives the label form by its boxes, buttons and keys and compares its answer, a string with one
// character for each of the 14 labels. where() gives a box's corner in the form's coordinates, so
// that boxes can be compared whatever their parent widget.
QPoint where(const LabelLayoutForm& form, int position) {
    return form.box(position)->mapTo(&form, QPoint(0, 0));
}

TEST(LabelLayoutForm, DrawsTheSheetAllTicked) {
    LabelLayoutForm form;
    form.show();
    EXPECT_EQ(form.objectName(), "LABELLAYOUT");
    EXPECT_EQ(form.windowTitle(), "Which labels are Unused?");
    EXPECT_EQ(form.useButton()->text(), "Use the Ticked ones!");
    // Labels count from 1 to 14; the numbers just outside give null.
    EXPECT_EQ(form.box(0), nullptr);
    EXPECT_EQ(form.box(15), nullptr);
    for (int p = 1; p <= 14; ++p) {
        SCOPED_TRACE(p);
        ASSERT_NE(form.box(p), nullptr);
        EXPECT_EQ(form.box(p)->text(), QString("Label No. %1").arg(p));
        EXPECT_TRUE(form.box(p)->isChecked());
        // Down the left column from 1 to 7, down the right from 8 to 14, side by side.
        if (p != 1 && p != 8) {
            // Labels 1 and 8 head their columns and have no box above to compare with.
            EXPECT_GT(where(form, p).y(), where(form, p - 1).y());
        }
        if (p <= 7) {
            EXPECT_EQ(where(form, p).y(), where(form, p + 7).y());
            EXPECT_LT(where(form, p).x() + form.box(p)->width(), where(form, p + 7).x());
        }
    }
    EXPECT_EQ(form.tickedLabels(), allLabelsFree());
}

TEST(LabelLayoutForm, AnswersAsTheProtocolSays) {
    struct Case {
        const char* what;
        std::vector<int> untick;
        bool quit;
        std::optional<QString> answer;
    };
    // Label n is character n - 1, T when ticked and blank when not: with 1, 9 and 14 unticked, 2
    // to 8 and 10 to 13 stay T. Quit gives no answer at all, which differs from a sheet with no
    // label free.
    const std::vector<Case> cases = {
        {"all ticked", {}, false, allLabelsFree()},
        {"some used", {1, 9, 14}, false, QString(" TTTTTTT TTTT ")},
        {"every one used", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, false, noLabelsFree()},
        {"quit", {3}, true, std::nullopt},
    };
    ModalWatchdog watchdog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Queued first, since askUnusedLabels waits for the form to close.
        later([&] {
            auto* f = activeModal<LabelLayoutForm>();
            ASSERT_NE(f, nullptr);
            // Clicks near the left edge, on the check mark itself.
            for (int p : c.untick)
                QTest::mouseClick(f->box(p), Qt::LeftButton, {}, QPoint(5, f->box(p)->height() / 2));
            if (c.quit) f->quitButton()->click();
            else f->useButton()->click();
        });
        EXPECT_EQ(askUnusedLabels(nullptr), c.answer);
    }
}

TEST(LabelLayoutForm, EscapeIsQuit) {
    LabelLayoutForm form;
    form.show();
    // Accepting first sets the flag and the labels, so the checks after Escape show that quitting
    // clears an earlier answer.
    form.useTicked();
    EXPECT_TRUE(form.okFlag());
    EXPECT_EQ(form.useLabels(), allLabelsFree());
    form.show();
    form.activateWindow();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.okFlag());
    EXPECT_EQ(form.useLabels(), noLabelsFree());
}

}  // namespace
