#pragma once
// The program's main window: blue, captioned with the system's name, shown maximised below every
// form. Closing it (by the user or when the session ends) calls the shutdown handler, which ends
// the program at once without a question.

#include "shell/Startup.h"

#include <QMainWindow>
#include <functional>
#include <memory>

namespace tarven {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `shutdown` is called when the window is closed; the real one is goodbye().
    explicit MainWindow(const QString& caption, std::function<void()> shutdown);

    // Shows the window maximised and centred.
    void showStyled();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> shutdown_;
};

// The windows of the running program, as start-up makes them: the main window above, the form
// conventions (shell/ui/FormBlocks.h) with F8, and the Edit menu of the menu bar.
class ProgramWindows : public StartupWindows {
public:
    QWidget* makeMainWindow(const QString& caption, std::function<void()> shutdown) override;
    void installFormConventions(const QString& f8Text) override;
    void installMenuBar() override;

    MainWindow* mainWindow() const { return window_.get(); }

private:
    std::unique_ptr<MainWindow> window_;
};

}  // namespace tarven
