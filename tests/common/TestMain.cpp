// The main of the tests of the rules: Qt runs offscreen whatever environment started the binary,
// with no widgets at all, and any warning Qt prints while a test runs fails that test. A test
// program whose rules paint pages (fonts need the windowing side of Qt, never its widgets) is
// built with TARVEN_TEST_PAINTS.
#include "common/TestSupport.h"

#ifdef TARVEN_TEST_PAINTS
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    tarven::test::failTestsOnQtWarnings();
    return RUN_ALL_TESTS();
}
