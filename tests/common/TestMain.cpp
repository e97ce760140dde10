// The main of every test program: Qt runs offscreen, whatever environment started the binary,
// the forms follow the conventions the program's start-up installs, and any warning Qt prints
// while a test runs fails that test.
#include "shell/ui/FormBlocks.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "common/TestSupport.h"

namespace {

QtMessageHandler g_previous = nullptr;

void failOnWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_previous) g_previous(type, context, text);
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    // The offscreen platform says so whenever a window asks for a window-manager feature it
    // lacks (size hints, raise, keyboard grab); that is the test platform talking, not the code.
    if (text.startsWith(QLatin1String("This plugin does not support"))) return;
    if (tarven::test::ExpectedQtWarning::takes(text)) return;
    if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
        ADD_FAILURE() << "Qt printed a warning: " << text.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The forms get what start-up gives every form of the program.
    tarven::installFormConventions(&app);
    ::testing::InitGoogleTest(&argc, argv);
    g_previous = qInstallMessageHandler(failOnWarning);
    return RUN_ALL_TESTS();
}
