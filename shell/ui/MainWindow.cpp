#include "shell/ui/MainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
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

}  // namespace tarven
