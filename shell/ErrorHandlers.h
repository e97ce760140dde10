#pragma once
// The error handlers. Every run-time error that no step handles is thrown as an exception and
// reaches usual(): printer errors are reported and the work goes on, every other error is
// reported with its details and ends the program. fileErr() runs a statement whose failure does
// not matter; goodbye() ends the program at once.
//
// Routing: the program's QApplication subclass (app/) calls deliverGuarded() from its notify()
// override, and start-up runs its steps through runGuarded(); both hand escaping exceptions to
// usual() and end the program on a fatal one.

#include <QString>
#include <exception>
#include <functional>
#include <source_location>
#include <stdexcept>

namespace tarven {

struct Globals;
class Prompts;

// Error numbers of the program's own (shown in the fatal message's "Error No." line).
enum ErrorNumber : int {
    errUnexpected = 1,    // an exception that carries no number
    errFileMissing = 2,   // a file that must exist does not
    errFileAccess = 3,    // a file cannot be opened, read or written
    errCreateFolder = 4,  // a folder cannot be created
    errCopyFile = 5,      // a copy failed
    errPrinter = 6,       // loading or accessing a printer failed
    errDatabase = 7,      // the database cannot be opened or read (damaged, a table missing)
};

// A run-time error with the details the fatal message shows.
class RunTimeError : public std::runtime_error {
public:
    // Procedure and line taken from the place that throws.
    RunTimeError(int number, const QString& message, const QString& statement = {},
                 std::source_location where = std::source_location::current());
    // Procedure and line given explicitly.
    RunTimeError(int number, const QString& message, const QString& statement, const QString& procedure,
                 int line);

    int number() const { return number_; }
    const QString& message() const { return message_; }
    const QString& statement() const { return statement_; }
    const QString& procedure() const { return procedure_; }
    int line() const { return line_; }

private:
    int number_;
    QString message_;
    QString statement_;
    QString procedure_;
    int line_;
};

// An error loading or accessing a printer: reported, then the work goes on. The message should
// begin with "Error loading printer" or "Error accessing printer".
class PrinterError : public RunTimeError {
public:
    explicit PrinterError(const QString& message, const QString& statement = {},
                          std::source_location where = std::source_location::current());
};

// The message shown for a printer error.
QString printerMessage(const QString& systemName);

// The nine-line message shown for a fatal error, each line ended by CR LF.
QString fatalMessage(const RunTimeError& error);

// True when `error` is a printer error: a PrinterError, or one whose message, in upper case,
// begins with "ERROR LOADING PRINTER" or "ERROR ACCESSING PRINTER".
bool isPrinterError(const std::exception& error);

// The global handler. A printer error: printerMessage (exclamation, OK, "Problem"), returns true
// and the caller goes on with its next step. Any other error: fatalMessage (exclamation, OK,
// "Error"), returns false; the caller must end the program (see endOnError).
bool usual(const Globals& g, Prompts& prompts, const std::exception& error);

// usual(), then goodbye() when the error was fatal.
void endOnError(const Globals& g, Prompts& prompts, const std::exception& error);

// Runs `step`; an exception escaping it goes to endOnError (anything not derived from
// std::exception counts as a fatal unexpected error). Returns true when `step` ran to its end,
// false when a printer error abandoned it.
bool runGuarded(const Globals& g, Prompts& prompts, const std::function<void()>& step);

// For QApplication::notify overrides: returns what `deliver` (the base class's notify) returns;
// an exception escaping it goes to endOnError, and the event counts as not handled (false).
bool deliverGuarded(const Globals& g, Prompts& prompts, const std::function<bool()>& deliver);

// Rethrows the exception being handled; a table-store error becomes a RunTimeError (errDatabase)
// naming `statement`, `procedure` and the line of `where`, so that the fatal message shows them.
[[noreturn]] void rethrowWithStatement(const QString& statement, const QString& procedure,
                                       std::source_location where);

// Runs `step`, which works on the database as `statement` of `procedure`; a table-store error
// escaping it is reported with them and the line of the call (see rethrowWithStatement).
template <class F>
decltype(auto) databaseStatement(const QString& statement, const QString& procedure, F&& step,
                                 std::source_location where = std::source_location::current()) {
    try {
        return std::forward<F>(step)();
    } catch (...) {
        rethrowWithStatement(statement, procedure, where);
    }
}

// FILEERR: runs `statement`, swallowing any error it raises.
template <class F>
void fileErr(F&& statement) noexcept {
    try {
        std::forward<F>(statement)();
    } catch (...) {
    }
}

// GOODBYE: ends the program at once, without a question, saving nothing. The operating system
// releases open files and locks.
[[noreturn]] void goodbye(int exitCode = 0);

}  // namespace tarven
