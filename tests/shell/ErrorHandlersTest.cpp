/*
 * Pins down the exact message texts of the error handlers and which exceptions let the work
 * continue. An exception is first sorted by isPrinterError; usual then shows one message box
 * through the prompts it is given and returns true for a printer error, false for a fatal one.
 * runGuarded and deliverGuarded wrap a step in the same decision: a printer error only abandons
 * the step, a fatal one ends the process with exit code 1, which is why those cases run as death
 * tests. fileErr takes no prompts and swallows what its step throws.
 */
#include "platform/Prompts.h"
#include "shell/ErrorHandlers.h"
#include "shell/Globals.h"

#include "ShellTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

using namespace tarven;

// The whole text is compared, so wording, capitals and CRLF line ends all count. The name passed
// in appears three times, and the last line has no line end.
TEST(ErrorHandlers, PrinterMessageText) {
    EXPECT_EQ(
        printerMessage("Tarven"),
        "Tarven is unable to print\r\n"
        "THERE ARE A NUMBER OF POSSIBLE REASONS FOR THIS:\r\n"
        "\r\n"
        "A) THE PRINTER MAY NOT BE CONNECTED, OR MAY BE OUT OF PAPER.\r\n"
        "B) THE DRIVER MAY BE CORRUPTED, ON LOCATED ON ANOTHER MACHINE.\r\n"
        "C) YOU MAY HAVE A DEFAULT PRINTER SET FOR Tarven which conflicts with your current selection.\r\n"
        "\r\n"
        "PLEASE CHECK OR TRY ANOTHER PRINTER - OR RESET YOUR Tarven default and try again.\r\n"
        "\r\n"
        "IF NONE OF THE ABOVE WORK, CONTACT YOUR IT SUPPORT");
}

// The five arguments are number, message, statement, procedure and line. The statement appears
// behind "Details:", and the last three labels have no blank after the colon.
TEST(ErrorHandlers, FatalMessageText) {
    const RunTimeError e(5, "Unable to copy A to B", "COPY FILE A TO B", "COPY_FILE", 42);
    EXPECT_EQ(fatalMessage(e),
              "Sorry! An Error Has Occurred: \r\n"
              "Error No.: 5\r\n"
              "Nature: Unable to copy A to B\r\n"
              "Details:COPY FILE A TO B\r\n"
              "Procedure:COPY_FILE\r\n"
              "Line No.:42\r\n"
              "\r\n"
              "It would be very helpful if you wrote down the \r\n"
              "details above when calling for assistance.\r\n");
}

TEST(ErrorHandlers, RunTimeErrorRecordsWhereItWasRaised) {
    // Must stay directly above the construction of e: the expected number is this line plus one,
    // so a line put between them fails the test.
    const int line = __LINE__ + 1;
    const RunTimeError e(errFileAccess, "Nature", "Statement");
    EXPECT_EQ(e.line(), line);
    // GoogleTest runs the body in a method called TestBody; the compiler may add class or
    // signature to the name, so only that part is looked for.
    EXPECT_TRUE(e.procedure().contains("TestBody")) << e.procedure().toStdString();
    EXPECT_STREQ(e.what(), "Nature");
    EXPECT_TRUE(fatalMessage(e).contains("Line No.:" + QString::number(line) + "\r\n"));
}

TEST(ErrorHandlers, PrinterErrorsGoOnAndOthersAreFatal) {
    struct Case {
        const char* name;
        // Held through a base pointer so that one table can mix exception types without slicing
        // them.
        std::shared_ptr<std::exception> error;
        bool goesOn;
    };
    // PrinterError goes on whatever its text says. Other exceptions go on only when the text
    // starts with the marker, in upper or lower case: one leading blank makes " ERROR LOADING
    // PRINTER" fatal although its number is errPrinter.
    const Case cases[] = {
        {"PrinterError", std::make_shared<PrinterError>("Printer is out of paper"), true},
        {"loading, as raised",
         std::make_shared<RunTimeError>(errPrinter, "Error loading printer driver", "REPORT FORM"), true},
        {"accessing, lower case",
         std::make_shared<RunTimeError>(errFileAccess, "error accessing printer spooler"), true},
        {"foreign exception", std::make_shared<std::runtime_error>("Error Accessing Printer"), true},
        {"marker not at the start", std::make_shared<RunTimeError>(errPrinter, " ERROR LOADING PRINTER"),
         false},
        {"printer word elsewhere", std::make_shared<RunTimeError>(errFileAccess, "Printer error loading"),
         false},
        {"file error", std::make_shared<RunTimeError>(errFileAccess, "Unable to write the settings file"),
         false},
        {"foreign fatal", std::make_shared<std::runtime_error>("boom"), false},
    };
    Globals g;
    for (const Case& c : cases) {
        ScriptedPrompts prompts;
        EXPECT_EQ(isPrinterError(*c.error), c.goesOn) << c.name;
        EXPECT_EQ(usual(g, prompts, *c.error), c.goesOn) << c.name;
        // Stops the test before last() is dereferenced below if no message was shown.
        ASSERT_EQ(prompts.messages().size(), 1u) << c.name;
        const Shown& shown = *prompts.last();
        EXPECT_EQ(shown.icon, Icon::Exclamation) << c.name;
        EXPECT_EQ(shown.buttons, Buttons::Ok) << c.name;
        if (c.goesOn) {
            EXPECT_EQ(shown.title, "Problem") << c.name;
            EXPECT_EQ(shown.text, printerMessage("Tarven")) << c.name;
        } else {
            EXPECT_EQ(shown.title, "Error") << c.name;
            EXPECT_TRUE(shown.text.startsWith("Sorry! An Error Has Occurred: \r\n")) << c.name;
            EXPECT_TRUE(shown.text.contains("Nature: " + QString::fromUtf8(c.error->what()) + "\r\n"))
                << c.name;
        }
    }
}

TEST(ErrorHandlers, ForeignExceptionsGetTheUnexpectedNumber) {
    Globals g;
    ScriptedPrompts prompts;
    EXPECT_FALSE(usual(g, prompts, std::runtime_error("boom")));
    EXPECT_TRUE(prompts.last()->text.contains("Error No.: 1\r\n"));
    EXPECT_TRUE(prompts.last()->text.contains("Line No.:\r\n"));  // the place is not known
}

TEST(ErrorHandlers, APrinterErrorAbandonsTheStepAndTheWorkGoesOn) {
    Globals g;
    ScriptedPrompts prompts;
    bool after = false;
    EXPECT_FALSE(runGuarded(g, prompts, [&] {
        // The throw leaves the lambda, so `after` stays false until the second step sets it; that
        // step shows no message and the count stays at 1.
        throw PrinterError("Error loading printer");
        after = true;
    }));
    EXPECT_FALSE(after);
    EXPECT_TRUE(runGuarded(g, prompts, [&] { after = true; }));
    EXPECT_TRUE(after);
    EXPECT_EQ(prompts.messages().size(), 1u);

    EXPECT_TRUE(deliverGuarded(g, prompts, [] { return true; }));
    // The return type must be spelled out, since a lambda that only throws would be deduced as
    // void.
    EXPECT_FALSE(deliverGuarded(g, prompts, []() -> bool { throw PrinterError("Error accessing printer"); }));
    EXPECT_EQ(prompts.messages().size(), 2u);
}

TEST(ErrorHandlersDeathTest, AFatalErrorEndsTheProgram) {
    // The child process runs the test binary afresh instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Globals g;
    // The prompts are made inside the statement because it runs in the child; messages recorded
    // there never reach this process.
    EXPECT_EXIT(
        {
            ScriptedPrompts prompts;
            runGuarded(g, prompts, [] { throw RunTimeError(errFileAccess, "Unable to write"); });
        },
        ::testing::ExitedWithCode(1), "");
    // An int is no std::exception, yet it has to end the program the same way.
    EXPECT_EXIT(
        {
            ScriptedPrompts prompts;
            deliverGuarded(g, prompts, []() -> bool { throw 42; });
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(goodbye(0), ::testing::ExitedWithCode(0), "");
}

TEST(ErrorHandlers, FileErrSwallowsAnyError) {
    int ran = 0;
    fileErr([&] {
        ++ran;
        throw RunTimeError(errCreateFolder, "Unable to create the folder");
    });
    fileErr([&] {
        ++ran;
        throw 7;
    });
    fileErr([&] { ++ran; });
    // The count shows that the three steps were really run, not skipped.
    EXPECT_EQ(ran, 3);
}
