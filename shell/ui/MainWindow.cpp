#include "shell/ui/MainWindow.h"

#include "shell/ui/EditMenu.h"
#include "shell/ui/FormBlocks.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace tarven {

MainWindow::MainWindow(const QString& caption, std::function<void()> shutdown)
    : shutdown_(std::move(shutdown)) {
    setWindowTitle(caption);
    auto* background = new QWidget(this);
    background->setObjectName(QStringLiteral("mainBackground"));
    QPalette pal = background->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 255));
    background->setPalette(pal);
    background->setAutoFillBackground(true);
    setCentralWidget(background);
}

void MainWindow::showStyled() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Fill the screen even where no window manager carries out the maximise.
        setGeometry(screen->availableGeometry());
    }
    showMaximized();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (shutdown_) shutdown_();
}

QWidget* ProgramWindows::makeMainWindow(const QString& caption, std::function<void()> shutdown) {
    window_ = std::make_unique<MainWindow>(caption, std::move(shutdown));
    window_->showStyled();
    return window_.get();
}

void ProgramWindows::installFormConventions(const QString& f8Text) {
    installF8Text(QCoreApplication::instance(), f8Text);
    tarven::installFormConventions(QCoreApplication::instance());
}

void ProgramWindows::installMenuBar() {
    if (window_) installEditMenu(window_->menuBar());
}

}  // namespace tarven
