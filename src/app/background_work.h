// Long work off the window's thread, without a nested event loop: the work runs under
// QtConcurrent and its end comes back to the window's thread through a QFutureWatcher, as any
// other event. Meanwhile the window goes on painting and handling input; the commands that would
// conflict with the work are disabled by whoever starts it. After a moment an indicator shows.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace torvane {

// How long work may run before the indicator shows.
inline constexpr std::chrono::milliseconds PROGRESS_DELAY{500};

class BackgroundWork : public QObject {
    Q_OBJECT
  public:
    BackgroundWork(QWidget* window, std::chrono::milliseconds delay, QObject* parent = nullptr);
    // Waits for work still running: it may read what its owner is about to free.
    ~BackgroundWork() override;
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Starts `work` on a worker thread; one piece of work at a time. `finished` runs on the
    // window's thread once it has ended, with the exception that ended it, if any. After the
    // delay, a dialog (object name "progressDialog") over the window, not modal, shows `label`
    // with an indeterminate bar and no cancel button, until the work ends. `work` must not touch
    // Qt objects or anything the window may change while it runs.
    void start(const QString& label, std::function<void()> work,
               std::function<void(std::exception_ptr)> finished);
    bool running() const { return watcher_ != nullptr; }
    // Blocks until the running work (if any) has ended; its `finished` is then never called.
    void wait();

  private:
    void show_indicator();
    void end();

    QWidget* window_;
    std::chrono::milliseconds delay_;
    QFutureWatcher<void>* watcher_ = nullptr;
    std::exception_ptr failure_;
    std::function<void(std::exception_ptr)> finished_;
    QString label_;
    QTimer delay_timer_;
    std::unique_ptr<QProgressDialog> indicator_;
};

}  // namespace torvane
