// The main of the tests of forms: Qt runs offscreen whatever environment started the binary, the
// forms follow the conventions the program's start-up installs, and any warning Qt prints while a
// test runs fails that test.
#include "common/ui/FormTestSupport.h"
#include "shell/ui/FormBlocks.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The forms get what start-up gives every form of the program.
    tarven::installFormConventions(&app);
    ::testing::InitGoogleTest(&argc, argv);
    tarven::test::failTestsOnQtWarnings();
    return RUN_ALL_TESTS();
}
