/*
 * Turns escaping exceptions into message boxes and decides whether the program goes on. The guards
 * run a step and pass what escapes to endOnError, which reports it through usual and calls goodbye
 * unless it was a printer error. Exceptions of other types are first converted to a RunTimeError,
 * so that the fatal message has a number and a text to show. Database statements feed the same
 * path through rethrowWithStatement, which adds the statement and procedure to a store error.
 */
#include "shell/ErrorHandlers.h"

#include "platform/Prompts.h"
#include "platform/TableStore.h"
#include "shell/Globals.h"

#include <cstdio>
#include <cstdlib>

namespace tarven {

namespace {

QString textOf(const std::exception& error) {
    if (const auto* e = dynamic_cast<const RunTimeError*>(&error)) return e->message();
    return QString::fromUtf8(error.what());
}

RunTimeError asRunTimeError(const std::exception& error) {
    if (const auto* e = dynamic_cast<const RunTimeError*>(&error)) return *e;
    if (const auto* e = dynamic_cast<const StoreError*>(&error))
        return RunTimeError(errDatabase, e->message(), {}, {}, 0);
    return RunTimeError(errUnexpected, QString::fromUtf8(error.what()), {}, {}, 0);
}

const RunTimeError& unknownError() {
    // catch (...) yields no object to read, yet usual needs a std::exception, so this fixed one is
    // passed instead.
    static const RunTimeError e(errUnexpected, QStringLiteral("Unknown error"), {}, {}, 0);
    return e;
}

}  // namespace

RunTimeError::RunTimeError(int number, const QString& message, const QString& statement,
                           std::source_location where)
    : RunTimeError(number, message, statement, QString::fromUtf8(where.function_name()),
                   static_cast<int>(where.line())) {}

RunTimeError::RunTimeError(int number, const QString& message, const QString& statement,
                           const QString& procedure, int line)
    : std::runtime_error(message.toStdString()), number_(number), message_(message), statement_(statement),
      procedure_(procedure), line_(line) {}

// The location is handed on explicitly; left out, the base constructor's default would name this
// constructor instead of the place that throws.
PrinterError::PrinterError(const QString& message, const QString& statement, std::source_location where)
    : RunTimeError(errPrinter, message, statement, where) {}

QString printerMessage(const QString& systemName) {
    const QString crlf = QString::fromLatin1(Globals::crlf);
    return systemName + QStringLiteral(" is unable to print") + crlf +
           QStringLiteral("THERE ARE A NUMBER OF POSSIBLE REASONS FOR THIS:") + crlf + crlf +
           QStringLiteral("A) THE PRINTER MAY NOT BE CONNECTED, OR MAY BE OUT OF PAPER.") + crlf +
           QStringLiteral("B) THE DRIVER MAY BE CORRUPTED, ON LOCATED ON ANOTHER MACHINE.") + crlf +
           QStringLiteral("C) YOU MAY HAVE A DEFAULT PRINTER SET FOR ") + systemName +
           QStringLiteral(" which conflicts with your current selection.") + crlf + crlf +
           QStringLiteral("PLEASE CHECK OR TRY ANOTHER PRINTER - OR RESET YOUR ") + systemName +
           QStringLiteral(" default and try again.") + crlf + crlf +
           QStringLiteral("IF NONE OF THE ABOVE WORK, CONTACT YOUR IT SUPPORT");
}

QString fatalMessage(const RunTimeError& error) {
    const QString crlf = QString::fromLatin1(Globals::crlf);
    // A line number of 0 means the place is not known.
    const QString line = error.line() > 0 ? QString::number(error.line()) : QString();
    return QStringLiteral("Sorry! An Error Has Occurred: ") + crlf + QStringLiteral("Error No.: ") +
           QString::number(error.number()) + crlf + QStringLiteral("Nature: ") + error.message() + crlf +
           QStringLiteral("Details:") + error.statement() + crlf + QStringLiteral("Procedure:") +
           error.procedure() + crlf + QStringLiteral("Line No.:") + line + crlf + crlf +
           QStringLiteral("It would be very helpful if you wrote down the ") + crlf +
           QStringLiteral("details above when calling for assistance.") + crlf;
}

bool isPrinterError(const std::exception& error) {
    if (dynamic_cast<const PrinterError*>(&error)) return true;
    // The wording counts as well as the type, so message texts steer the program: an error of
    // another type that begins this way is reported and passed over instead of ending the program.
    const QString text = textOf(error).toUpper();
    return text.startsWith(QLatin1String("ERROR LOADING PRINTER")) ||
           text.startsWith(QLatin1String("ERROR ACCESSING PRINTER"));
}

bool usual(const Globals& g, Prompts& prompts, const std::exception& error) {
    if (isPrinterError(error)) {
        prompts.message(printerMessage(g.systemName), QStringLiteral("Problem"), Icon::Exclamation);
        return true;
    }
    prompts.message(fatalMessage(asRunTimeError(error)), QStringLiteral("Error"), Icon::Exclamation);
    return false;
}

void endOnError(const Globals& g, Prompts& prompts, const std::exception& error) {
    // goodbye does not return, so whoever gets control back from here knows that the error was a
    // printer error.
    if (!usual(g, prompts, error)) goodbye(1);
}

bool runGuarded(const Globals& g, Prompts& prompts, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        endOnError(g, prompts, e);
    } catch (...) {
        endOnError(g, prompts, unknownError());
    }
    // Reached only after a printer error, as a fatal one has ended the program inside endOnError.
    return false;
}

// Qt does not support exceptions passing through its event loop, so they have to be stopped here,
// around the delivery of a single event.
bool deliverGuarded(const Globals& g, Prompts& prompts, const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const std::exception& e) {
        endOnError(g, prompts, e);
    } catch (...) {
        endOnError(g, prompts, unknownError());
    }
    return false;
}

void rethrowWithStatement(const QString& statement, const QString& procedure, std::source_location where) {
    try {
        // Needs an exception being handled, so call it from a catch block only; elsewhere a bare
        // throw ends the program through std::terminate. Types other than StoreError match no
        // handler here and pass on unchanged.
        throw;
    } catch (const StoreError& e) {
        throw RunTimeError(errDatabase, e.message(), statement, procedure, static_cast<int>(where.line()));
    }
}

void goodbye(int exitCode) {
    // _Exit runs no destructors and no atexit handlers, and need not flush C streams, so those are
    // flushed first.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

}  // namespace tarven
