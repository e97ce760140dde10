// Tarven: the program's entry point. Builds the application, the prompts and the start-up, and
// runs the start-up, which ends with the main menu (or an earlier quit).
//
// TARVEN_PROMPT_LOG=<file>: for the tests that run this program without a human. Every message
// box and wait window is then not shown but appended to <file>, one JSON object per line
// ({"kind":"message"|"wait","title":...,"text":...,"icon":...,"buttons":...}), and every
// question is answered with its default button (OK; Yes for Yes/No). Every form that opens is
// logged too ({"kind":"form","name":...,"title":...}) and closed at once as Escape would close it,
// so that a run without a human always comes to its end.
//
// TARVEN_PROMPT_PRESS=<form>=<button>[;<form>=<button>...] (with TARVEN_PROMPT_LOG): when the form
// of that object name opens, the button of that object name is pressed first (logged as
// {"kind":"press",...}); the form is then closed as Escape would, unless the button closed it.

#include "app/MainMenuForm.h"
#include "app/StartupDatabase.h"
#include "platform/Os.h"
#include "platform/Prompts.h"
#include "setup/ui/FolderForms.h"
#include "setup/ui/SetupForm.h"
#include "shell/ErrorHandlers.h"
#include "shell/Globals.h"
#include "shell/Startup.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/MessageBoxPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <memory>

namespace {

using namespace tarven;

// Every exception escaping an event handler goes to the global error handler.
class Application : public QApplication {
public:
    using QApplication::QApplication;

    void guardWith(const Globals* g, Prompts* prompts) {
        g_ = g;
        prompts_ = prompts;
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (!g_ || !prompts_) return QApplication::notify(receiver, event);
        return deliverGuarded(*g_, *prompts_, [&] { return QApplication::notify(receiver, event); });
    }

private:
    const Globals* g_ = nullptr;
    Prompts* prompts_ = nullptr;
};

// The non-interactive prompts of TARVEN_PROMPT_LOG.
class LoggedPrompts : public Prompts {
public:
    explicit LoggedPrompts(QString file) : file_(std::move(file)) {}

    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override {
        static const char* const icons[] = {"none", "exclamation", "question", "information", "stop"};
        static const char* const buttonSets[] = {"ok", "okcancel", "yesno"};
        append({{QStringLiteral("kind"), QStringLiteral("message")},
                {QStringLiteral("title"), title},
                {QStringLiteral("text"), text},
                {QStringLiteral("icon"), QString::fromLatin1(icons[static_cast<int>(icon)])},
                {QStringLiteral("buttons"), QString::fromLatin1(buttonSets[static_cast<int>(buttons)])}});
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }

    void wait(const QString& text, int ms) override {
        append({{QStringLiteral("kind"), QStringLiteral("wait")},
                {QStringLiteral("text"), text},
                {QStringLiteral("ms"), ms}});
    }

private:
    void append(const QJsonObject& entry) {
        QFile f(file_);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    }

    QString file_;
};

// Logs each form as it opens and closes it as Escape would (TARVEN_PROMPT_LOG).
class LoggedForms : public QObject {
public:
    LoggedForms(QString file, const QString& presses) : file_(std::move(file)) {
        for (const QString& entry : presses.split(u';', Qt::SkipEmptyParts)) {
            const qsizetype at = entry.indexOf(u'=');
            if (at > 0) presses_.insert(entry.left(at), entry.mid(at + 1));
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // Every form: the modal ones, and the main menu, which waits without blocking the main
        // window.
        if (dialog && event->type() == QEvent::Show && !dialog->property("tarvenLogged").toBool()) {
            dialog->setProperty("tarvenLogged", true);
            append({{QStringLiteral("kind"), QStringLiteral("form")},
                    {QStringLiteral("name"), dialog->objectName()},
                    {QStringLiteral("title"), dialog->windowTitle()}});
            const QString press = presses_.value(dialog->objectName());
            QPointer<QDialog> form(dialog);
            QMetaObject::invokeMethod(
                dialog,
                [this, form, press] {
                    if (!press.isEmpty()) {
                        if (auto* button = form->findChild<QAbstractButton*>(press)) {
                            append({{QStringLiteral("kind"), QStringLiteral("press")},
                                    {QStringLiteral("name"), form->objectName()},
                                    {QStringLiteral("button"), press}});
                            button->click();
                        }
                    }
                    if (form && form->isVisible())
                        QMetaObject::invokeMethod(form, "reject", Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void append(const QJsonObject& entry) {
        QFile f(file_);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    }

    QString file_;
    QHash<QString, QString> presses_;
};

}  // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);

    std::unique_ptr<Prompts> prompts;
    const QString log = qEnvironmentVariable("TARVEN_PROMPT_LOG");
    std::unique_ptr<LoggedForms> forms;
    if (!log.isEmpty()) {
        prompts = std::make_unique<LoggedPrompts>(log);
        forms = std::make_unique<LoggedForms>(log, qEnvironmentVariable("TARVEN_PROMPT_PRESS"));
        app.installEventFilter(forms.get());
    } else prompts = std::make_unique<MessageBoxPrompts>();

    StartupDatabase database(*prompts,
                             [&prompts](Globals& g) { runMainMenu(g, *prompts, prompts->parent()); });
    StartupContext ctx;
    ctx.programFilePath = QCoreApplication::applicationFilePath();
    ctx.prompts = prompts.get();
    ctx.os = &systemOs();
    ctx.database = &database;
    ProgramWindows windows(prompts.get());
    ctx.windows = &windows;
    ctx.dataLocationForm = folderFormRunner(runDataLocationForm);
    ctx.settings.printers = installedPrinters();
    Startup startup(std::move(ctx));
    app.guardWith(&startup.globals(), prompts.get());

    // A fatal error ends the program inside runGuarded; every other end is a plain quit.
    runGuarded(startup.globals(), *prompts, [&] { startup.run(); });
    return 0;
}
