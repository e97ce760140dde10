// The main of every test program: Qt runs offscreen, whatever environment started the binary,
// and the forms follow the conventions the program's start-up installs.
#include "shell/FormBlocks.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The forms get what start-up gives every form of the program.
    tarven::installFormConventions(&app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
