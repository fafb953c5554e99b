#include "app/run_with_progress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QTimer>
#include <exception>
#include <memory>
#include <thread>

#include "app/widget_style.h"

namespace torvane {

namespace {

std::unique_ptr<QProgressDialog> make_progress_dialog(QWidget* parent, const QString& label) {
    // No close button in the title bar either: the work cannot be stopped, only waited for.
    auto dialog = std::make_unique<QProgressDialog>(
        parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setObjectName(QStringLiteral("progressDialog"));
    dialog->setWindowTitle(QStringLiteral("Torvane"));
    auto* text = new QLabel(dialog.get());
    text->setTextFormat(Qt::PlainText);
    text->setText(label);
    dialog->setLabel(text);
    dialog->setCancelButton(nullptr);
    dialog->setRange(0, 0);  // no steps to count: the bar runs back and forth
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumWidth(300);
    return dialog;
}

// Throws away the person's input to the whole application while it lives: clicks, keys,
// shortcuts, wheel turns, drops and the window system's requests to close a window. Thrown away,
// not kept for later, so nothing done during the wait runs a command once it is over.
class InputBlocker : public QObject {
  public:
    InputBlocker() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::NonClientAreaMouseButtonPress:
            case QEvent::NonClientAreaMouseButtonRelease:
            case QEvent::NonClientAreaMouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::InputMethod:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::TabletMove:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                return true;
            case QEvent::Close:
                return event->spontaneous();
            default:
                return false;
        }
    }
};

}  // namespace

void run_work_with_progress(QWidget* parent, const QString& label, std::chrono::milliseconds delay,
                            const std::function<void()>& work) {
    BusyCursor busy;
    InputBlocker blocker;
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&work, &failure, &loop] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // The loop outlives this call: the waiting side joins the worker before it ends.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    std::unique_ptr<QProgressDialog> dialog;
    auto show_dialog = [&dialog, parent, &label] {
        dialog = make_progress_dialog(parent, label);
        dialog->show();
    };
    QTimer delay_timer;
    delay_timer.setSingleShot(true);
    QObject::connect(&delay_timer, &QTimer::timeout, show_dialog);
    if (delay.count() <= 0) {
        show_dialog();
    } else {
        delay_timer.start(delay);
    }
    // Paints, timers and the window system's other events go on; input ends in the blocker.
    loop.exec();
    // The loop also ends when the application quits; the work is waited for all the same.
    worker.join();
    delay_timer.stop();
    dialog.reset();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace torvane
