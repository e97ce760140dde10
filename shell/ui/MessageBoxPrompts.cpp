#include "shell/ui/MessageBoxPrompts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

namespace tarven {

namespace {

QMessageBox::Icon toIcon(Icon icon) {
    switch (icon) {
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Stop: return QMessageBox::Critical;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

MessageBoxPrompts::MessageBoxPrompts() = default;

MessageBoxPrompts::~MessageBoxPrompts() { delete progress_; }

void MessageBoxPrompts::progress(const QString& text, qint64 done, qint64 total) {
    showProgress(text, done, total, false);
}

bool MessageBoxPrompts::cancellableProgress(const QString& text, qint64 done, qint64 total) {
    // The window comes up once the work has taken a second; until then the work goes on with
    // the events painted but no input taken.
    if (!progress_) {
        if (!held_.isValid()) held_.start();
        if (held_.elapsed() < kCancellableAfterMs) {
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return false;
        }
    }
    showProgress(text, done, total, true);
    return cancelPressed_;
}

void MessageBoxPrompts::showProgress(const QString& text, qint64 done, qint64 total, bool cancellable) {
    if (!progress_) {
        progress_ = new QProgressDialog(parent());
        progress_->setWindowTitle(QStringLiteral("Progress"));
        cancelPressed_ = false;
        if (cancellable) {
            progress_->setCancelButtonText(QStringLiteral("Cancel"));
            QObject::connect(progress_, &QProgressDialog::canceled, progress_,
                             [this] { cancelPressed_ = true; });
        } else {
            progress_->setCancelButton(nullptr);
        }
        progress_->setMinimumDuration(0);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        progress_->setWindowModality(Qt::ApplicationModal);
    }
    // A count the bar cannot hold in an int is shown in thousands.
    const int scale = total > 2000000000 ? 1000 : 1;
    progress_->setMaximum(static_cast<int>(total / scale));
    progress_->setValue(static_cast<int>(qMin(done, total > 0 ? total : done) / scale));
    progress_->setLabelText(total > 0 ? QStringLiteral("%1\n%2 of %3").arg(text).arg(done).arg(total)
                                      : QStringLiteral("%1\n%2").arg(text).arg(done));
    if (!progress_->isVisible()) progress_->show();
    // Work that can be cancelled lets the user reach the Cancel button (the window is modal, so
    // nothing else takes input meanwhile).
    QApplication::processEvents(cancellable ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void MessageBoxPrompts::progressEnd() {
    held_.invalidate();
    if (!progress_) return;
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
}

Answer MessageBoxPrompts::ask(const QString& text, const QString& title, Icon icon, Buttons buttons) {
    // A wait window belongs to the work that just ended: it goes before the answer shows, so
    // that it never stands over the message.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("tarvenWaitWindow") && w->isVisible()) w->close();
    QMessageBox box(toIcon(icon), title, text, QMessageBox::NoButton, parent());
    // The icon says what kind of message this is: a screen reader names it.
    if (auto* picture = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
        static const char* const names[] = {"", "Warning", "Question", "Information", "Stop"};
        picture->setAccessibleName(QString::fromLatin1(names[int(icon)]));
    }
    switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default:
        return buttons == Buttons::YesNo      ? Answer::No
               : buttons == Buttons::OkCancel ? Answer::Cancel
                                              : Answer::Ok;
    }
}

void MessageBoxPrompts::wait(const QString& text, int ms) {
    // A small frameless window that goes away by itself; the caller goes on at once.
    auto* label = new QLabel(text, parent(), Qt::ToolTip | Qt::WindowStaysOnTopHint);
    label->setObjectName(QStringLiteral("tarvenWaitWindow"));
    label->setAttribute(Qt::WA_DeleteOnClose);
    label->setMargin(12);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->adjustSize();
    if (QWidget* screenOwner = parent() ? parent()->window() : nullptr) {
        const QRect r = screenOwner->geometry();
        label->move(r.right() - label->width() - 20, r.top() + 20);
    }
    label->show();
    QTimer::singleShot(ms, label, &QLabel::close);
    QApplication::processEvents();
}

}  // namespace tarven
