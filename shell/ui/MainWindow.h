#pragma once
// The program's main window: blue, captioned with the system's name, shown maximised below every
// form. Closing it (by the user or when the session ends) calls the shutdown handler, which ends
// the program at once without a question.

#include <QMainWindow>
#include <functional>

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

}  // namespace tarven
