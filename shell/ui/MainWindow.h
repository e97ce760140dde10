#pragma once
// The program's main window: blue, captioned with the system's name, shown maximised below every
// form. Closing it (by the user or when the session ends) calls the shutdown handler, which ends
// the program at once without a question. While a form is open over it, a close from the window
// manager does not end the program: the form comes to the front and the user is told why.

#include "shell/Startup.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAbstractNativeEventFilter;

namespace tarven {

class Prompts;

// What the user is told when the window manager asks to close the main window while the form
// captioned `formCaption` is open.
QString formStillOpenText(const QString& formCaption);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `shutdown` is called when the window is closed; the real one is goodbye().
    explicit MainWindow(const QString& caption, std::function<void()> shutdown);
    ~MainWindow() override;

    // Shows the window maximised and centred.
    void showStyled();

    // Where the user is told that a form is still open (by default a plain message box).
    void setPrompts(Prompts* prompts) { prompts_ = prompts; }

    // The window manager asks to close the window. With a form open over it (the window is then
    // blocked, and the toolkit would drop the request without a word) the form is raised and the
    // user told; returns true. Otherwise returns false and the close goes its usual way.
    bool closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> shutdown_;
    Prompts* prompts_ = nullptr;
    std::unique_ptr<QAbstractNativeEventFilter> closeRequests_;
};

// The windows of the running program, as start-up makes them: the main window above, the form
// conventions (shell/ui/FormBlocks.h) with F8, and the Edit menu of the menu bar.
class ProgramWindows : public StartupWindows {
public:
    explicit ProgramWindows(Prompts* prompts = nullptr) : prompts_(prompts) {}
    QWidget* makeMainWindow(const QString& caption, std::function<void()> shutdown) override;
    void installFormConventions(const QString& f8Text) override;
    void installMenuBar() override;

    MainWindow* mainWindow() const { return window_.get(); }

private:
    Prompts* prompts_ = nullptr;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace tarven
