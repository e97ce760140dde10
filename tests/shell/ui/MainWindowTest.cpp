// The main window and the real message boxes as a user meets them: a close from the window
// manager while a form is open, and what a screen reader says of a message box's picture.
#include "platform/Prompts.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/MessageBoxPrompts.h"

#include "common/ui/FormTestSupport.h"

#include <QAccessible>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tarven;
using namespace tarven::test;

namespace {

// With a form open over the main window, the window manager's close neither ends the program nor
// goes unanswered: the user is told which form is open, and the form stays as it was.
TEST(MainWindow, AClosedWhileAFormIsOpenSaysWhichFormStaysOpen) {
    ModalWatchdog watchdog;
    int shutdowns = 0;
    ScriptedPrompts prompts;
    MainWindow window(QStringLiteral("Tarven"), [&] { ++shutdowns; });
    window.setPrompts(&prompts);
    window.show();
    bool handled = false;
    bool formStillUp = false;
    QDialog form(&window);
    form.setWindowTitle(QStringLiteral("Add Customer"));
    later([&] {
        handled = window.closeRequested();
        QTest::qWait(0);
        QTRY_VERIFY_WITH_TIMEOUT(!prompts.messages().empty(), 2000);
        formStillUp = form.isVisible();
        form.reject();
    });
    form.exec();
    EXPECT_TRUE(handled);
    EXPECT_TRUE(formStillUp);
    EXPECT_EQ(shutdowns, 0);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, formStillOpenText("Add Customer"));
    EXPECT_EQ(prompts.messages()[0].title, "Tarven");
    // With no form open, the close goes its usual way: the program ends.
    EXPECT_FALSE(window.closeRequested());
    window.close();
    EXPECT_EQ(shutdowns, 1);
}

// A message box's picture is named for a screen reader after the kind of message it is.
TEST(MessageBoxPrompts, TheIconIsNamedAfterTheKindOfMessage) {
    const struct {
        Icon icon;
        const char* name;
    } cases[] = {{Icon::Exclamation, "Warning"},
                 {Icon::Question, "Question"},
                 {Icon::Information, "Information"},
                 {Icon::Stop, "Stop"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalWatchdog watchdog;
        MessageBoxPrompts prompts;
        QString said;
        later([&] {
            auto* box = activeModal<QMessageBox>();
            ASSERT_TRUE(box);
            auto* picture = box->findChild<QLabel*>("qt_msgboxex_icon_label");
            ASSERT_TRUE(picture);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(picture);
            said = iface ? iface->text(QAccessible::Name) : QString();
            box->accept();
        });
        prompts.message("Sorry - you must complete a Customer", "Problem", c.icon);
        EXPECT_EQ(said, c.name);
    }
}

}  // namespace
