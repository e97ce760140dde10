/*
 * Lets the program run without a user: messages and waits are logged and answered at once, and
 * each dialog is logged, optionally has one button pressed, and is then rejected.
 * fromEnvironment() switches this on, prompts() supplies the logging Prompts, and an
 * application-wide event filter catches the dialogs. Both write to one shared Log, so the file
 * shows messages and forms in the order they happened.
 */
#include "app/ScriptedRun.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace tarven {

// The log file: one JSON object a line, appended.
class ScriptedRun::Log {
public:
    explicit Log(QString file) : file_(std::move(file)) {}

    // The file is opened and closed for each entry, so earlier lines are kept if the program ends
    // abruptly. If it cannot be opened, the entry is dropped and the run goes on. A wait is logged
    // as {"kind":"wait","ms":500,"text":"Saving"}.
    void append(const QJsonObject& entry) const {
        QFile f(file_);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    }

private:
    QString file_;
};

// Message boxes and wait windows logged, questions given their default answer.
class ScriptedRun::LoggedPrompts : public Prompts {
public:
    explicit LoggedPrompts(std::shared_ptr<const Log> log) : log_(std::move(log)) {}

    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override {
        // Both arrays are indexed by the enumerator's number, so their order must match Icon and
        // Buttons, and a new enumerator needs a name here.
        static const char* const icons[] = {"none", "exclamation", "question", "information", "stop"};
        static const char* const buttonSets[] = {"ok", "okcancel", "yesno"};
        log_->append(
            {{QStringLiteral("kind"), QStringLiteral("message")},
             {QStringLiteral("title"), title},
             {QStringLiteral("text"), text},
             {QStringLiteral("icon"), QString::fromLatin1(icons[static_cast<int>(icon)])},
             {QStringLiteral("buttons"), QString::fromLatin1(buttonSets[static_cast<int>(buttons)])}});
        // OkCancel gets Ok as well. A yes/no question such as the main menu's Quit is thus
        // confirmed.
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }

    // Returns at once, without sleeping for ms.
    void wait(const QString& text, int ms) override {
        log_->append({{QStringLiteral("kind"), QStringLiteral("wait")},
                      {QStringLiteral("text"), text},
                      {QStringLiteral("ms"), ms}});
    }

private:
    std::shared_ptr<const Log> log_;
};

// Each form logged as it opens, its button pressed when one is named, and closed as Escape would.
class ScriptedRun::LoggedForms : public QObject {
public:
    LoggedForms(std::shared_ptr<const Log> log, const QString& presses) : log_(std::move(log)) {
        for (const QString& entry : presses.split(u';', Qt::SkipEmptyParts)) {
            const qsizetype at = entry.indexOf(u'=');
            // "MENUMAIN=Set-Up and Updates;OTHUTILS=Customers" gives two entries. One without "="
            // or without a form name is skipped, blanks are kept, and a repeated form name keeps
            // its last button.
            if (at > 0) presses_.insert(entry.left(at), entry.mid(at + 1));
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // Every form: the modal ones, and the main menu, which waits without blocking the main
        // window.
        if (dialog && event->type() == QEvent::Show && !dialog->property("tarvenLogged").toBool()) {
            dialog->setProperty("tarvenLogged", true);
            log_->append({{QStringLiteral("kind"), QStringLiteral("form")},
                          {QStringLiteral("name"), dialog->objectName()},
                          {QStringLiteral("title"), dialog->windowTitle()}});
            const QString press = presses_.value(dialog->objectName());
            QPointer<QDialog> form(dialog);
            // Queued, so that the form has finished showing and its event loop is running before a
            // button is pressed.
            QMetaObject::invokeMethod(
                dialog,
                [this, form, press] {
                    if (!press.isEmpty()) {
                        if (auto* button = form->findChild<QAbstractButton*>(press)) {
                            log_->append({{QStringLiteral("kind"), QStringLiteral("press")},
                                          {QStringLiteral("name"), form->objectName()},
                                          {QStringLiteral("button"), press}});
                            // If the button opens a modal form, click() returns only after that
                            // form has closed, its own events passing through this filter
                            // meanwhile. The click may also close or delete this form, hence the
                            // guarded pointer and the test below.
                            button->click();
                        }
                    }
                    if (form && form->isVisible())
                        QMetaObject::invokeMethod(form, "reject", Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        }
        // The base class returns false, so the event still reaches the dialog.
        return QObject::eventFilter(watched, event);
    }

private:
    std::shared_ptr<const Log> log_;
    QHash<QString, QString> presses_;
};

ScriptedRun::ScriptedRun(const QString& logFile, const QString& presses)
    : log_(std::make_shared<Log>(logFile)), prompts_(std::make_unique<LoggedPrompts>(log_)),
      forms_(std::make_unique<LoggedForms>(log_, presses)) {
    // The application object must already exist. Qt drops the filter by itself when forms_ is
    // destroyed.
    QCoreApplication::instance()->installEventFilter(forms_.get());
}

// Defined here because the nested classes must be complete where the unique_ptr members are
// destroyed.
ScriptedRun::~ScriptedRun() = default;

std::unique_ptr<ScriptedRun> ScriptedRun::fromEnvironment() {
    const QString log = qEnvironmentVariable("TARVEN_PROMPT_LOG");
    // An unset or empty variable means an ordinary run, and the caller gets a null pointer.
    if (log.isEmpty()) return nullptr;
    return std::make_unique<ScriptedRun>(log, qEnvironmentVariable("TARVEN_PROMPT_PRESS"));
}

Prompts& ScriptedRun::prompts() { return *prompts_; }

}  // namespace tarven
