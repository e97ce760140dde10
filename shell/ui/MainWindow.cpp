#include "shell/ui/MainWindow.h"

#include "platform/Prompts.h"
#include "shell/ui/EditMenu.h"
#include "shell/ui/FormBlocks.h"
#include "shell/ui/MessageBoxPrompts.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

#ifdef TARVEN_HAVE_XCB
#include <xcb/xcb.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace tarven {

namespace {

// The window manager's close requests for the main window, seen before the toolkit drops them
// for a window that a modal form blocks.
class CloseRequests : public QAbstractNativeEventFilter {
public:
    explicit CloseRequests(MainWindow* window) : window_(window) {
#ifdef TARVEN_HAVE_XCB
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && QGuiApplication::platformName() == QLatin1String("xcb") && x11->connection()) {
            connection_ = x11->connection();
            protocols_ = atom("WM_PROTOCOLS");
            deleteWindow_ = atom("WM_DELETE_WINDOW");
        }
#endif
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (!window_ || !window_->testAttribute(Qt::WA_WState_Created)) return false;
#ifdef TARVEN_HAVE_XCB
        if (connection_ && type == "xcb_generic_event_t") {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
            const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (client->format != 32 || client->type != protocols_ ||
                client->data.data32[0] != deleteWindow_ || client->window != xcb_window_t(window_->winId()))
                return false;
            return window_->closeRequested();
        }
#endif
#ifdef Q_OS_WIN
        if (type == "windows_generic_MSG") {
            const auto* msg = static_cast<const MSG*>(message);
            if (msg->message != WM_CLOSE || msg->hwnd != reinterpret_cast<HWND>(window_->winId()))
                return false;
            return window_->closeRequested();
        }
#endif
        (void)type;
        (void)message;
        return false;
    }

private:
#ifdef TARVEN_HAVE_XCB
    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(qstrlen(name)), name), nullptr);
        if (!reply) return 0;
        const xcb_atom_t a = reply->atom;
        std::free(reply);
        return a;
    }
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t protocols_ = 0;
    xcb_atom_t deleteWindow_ = 0;
#endif
    QPointer<MainWindow> window_;
};

}  // namespace

QString formStillOpenText(const QString& formCaption) {
    return QStringLiteral("'") + formCaption +
           QStringLiteral(
               "' is still open, so the program stays open: finish with it and close it first "
               "(what it holds is not saved until you do), then close the program from the Main "
               "Menu.");
}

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
    closeRequests_ = std::make_unique<CloseRequests>(this);
    QCoreApplication::instance()->installNativeEventFilter(closeRequests_.get());
}

MainWindow::~MainWindow() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(closeRequests_.get());
}

void MainWindow::showStyled() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Fill the screen even where no window manager carries out the maximise.
        setGeometry(screen->availableGeometry());
    }
    showMaximized();
}

bool MainWindow::closeRequested() {
    QWidget* form = QApplication::activeModalWidget();
    if (!form || form == this) return false;
    // Told once the request's native event is done with, over the form.
    QPointer<QWidget> open(form);
    QTimer::singleShot(0, this, [this, open] {
        if (!open) return;
        open->raise();
        open->activateWindow();
        const QString text = formStillOpenText(open->windowTitle());
        if (prompts_) {
            PromptsParent parent(*prompts_, open);
            prompts_->message(text, windowTitle(), Icon::Information);
        } else {
            MessageBoxPrompts prompts;
            prompts.setParent(open);
            prompts.message(text, windowTitle(), Icon::Information);
        }
    });
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close that reaches the window while a form is open (the session ending, a program's own
    // close) still ends the program, as before; only the window manager's request is held.
    event->accept();
    if (shutdown_) shutdown_();
}

QWidget* ProgramWindows::makeMainWindow(const QString& caption, std::function<void()> shutdown) {
    window_ = std::make_unique<MainWindow>(caption, std::move(shutdown));
    window_->setPrompts(prompts_);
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
