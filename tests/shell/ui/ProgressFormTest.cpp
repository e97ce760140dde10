/*
 * Shows the progress form without blocking, checks its window flags, title label and row of
 * numbered square cells, then sets rising, falling and out-of-range counts and compares the cell
 * colours after each.
 */
#include "common/ui/FormTestSupport.h"
#include "shell/ui/ProgressForm.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

using namespace tarven;

TEST(ProgressForm, LooksAsSpecifiedAndFillsFromTheLeft) {
    ProgressForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "Progress");
    EXPECT_FALSE(form.isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(form.windowFlags() & Qt::CustomizeWindowHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);

    bool hasTitle = false;
    for (QLabel* l : form.findChildren<QLabel*>())
        if (l->text() == "Progress") hasTitle = true;
    EXPECT_TRUE(hasTitle);

    const QColor white(255, 255, 255), blue(0, 0, 255);
    // Starts below zero so that a first cell at x = 0 still passes the strict comparison.
    int previousX = -1;
    for (int i = 1; i <= ProgressForm::kCells; ++i) {
        QLabel* cell = form.cell(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(), QString::number(i));
        EXPECT_EQ(cell->width(), cell->height());
        EXPECT_GT(cell->x(), previousX);  // numbered left to right
        previousX = cell->x();
        EXPECT_EQ(form.cellColour(i), white);
    }
    EXPECT_EQ(form.cell(0), nullptr);
    EXPECT_EQ(form.cell(21), nullptr);

    // The counts run on one form, so going from 20 to 3 must turn cells 4 to 20 white again; 25 is
    // held to 20 and -1 to 0.
    for (int n : {7, 20, 3, 0, 25, -1}) {
        form.setFilled(n);
        const int expected = std::clamp(n, 0, 20);
        EXPECT_EQ(form.filled(), expected);
        for (int i = 1; i <= 20; ++i)
            EXPECT_EQ(form.cellColour(i), i <= expected ? blue : white) << n << " " << i;
    }
}
