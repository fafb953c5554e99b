#include "app/background_work.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>
#include <utility>

namespace torvane {

BackgroundWork::BackgroundWork(QWidget* window, std::chrono::milliseconds delay, QObject* parent)
    : QObject(parent), window_(window), delay_(delay) {
    delay_timer_.setSingleShot(true);
    connect(&delay_timer_, &QTimer::timeout, this, &BackgroundWork::show_indicator);
}

BackgroundWork::~BackgroundWork() {
    wait();
}

void BackgroundWork::start(const QString& label, std::function<void()> work,
                           std::function<void(std::exception_ptr)> finished) {
    if (running()) {
        throw std::logic_error("work started while other work runs");
    }
    label_ = label;
    finished_ = std::move(finished);
    failure_ = nullptr;
    watcher_ = new QFutureWatcher<void>(this);
    connect(watcher_, &QFutureWatcher<void>::finished, this, &BackgroundWork::end);
    // The failure is written by the worker before its future finishes and read after.
    watcher_->setFuture(QtConcurrent::run([this, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            failure_ = std::current_exception();
        }
    }));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (delay_.count() <= 0) {
        show_indicator();
    } else {
        delay_timer_.start(delay_);
    }
}

void BackgroundWork::show_indicator() {
    // No close button in the title bar either: the work cannot be stopped, only waited for.
    indicator_ = std::make_unique<QProgressDialog>(
        window_, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    indicator_->setObjectName(QStringLiteral("progressDialog"));
    indicator_->setWindowTitle(QStringLiteral("Torvane"));
    auto* text = new QLabel(indicator_.get());
    text->setTextFormat(Qt::PlainText);
    text->setText(label_);
    indicator_->setLabel(text);
    indicator_->setCancelButton(nullptr);
    indicator_->setRange(0, 0);  // no steps to count: the bar runs back and forth
    indicator_->setMinimumDuration(0);
    indicator_->setAutoClose(false);
    indicator_->setAutoReset(false);
    // Not modal: a modal dialog would make the window system's close request to the window
    // vanish unseen, and the window takes it up once the work has ended. The commands that
    // would conflict with the work are disabled meanwhile; the dialog stays over its window.
    indicator_->setWindowModality(Qt::NonModal);
    indicator_->setMinimumWidth(300);
    indicator_->show();
}

void BackgroundWork::end() {
    watcher_->deleteLater();
    watcher_ = nullptr;
    delay_timer_.stop();
    indicator_.reset();
    QApplication::restoreOverrideCursor();
    auto finished = std::move(finished_);
    finished_ = nullptr;
    if (finished) {
        finished(std::exchange(failure_, nullptr));
    }
}

void BackgroundWork::wait() {
    if (watcher_ != nullptr) {
        watcher_->disconnect(this);
        watcher_->waitForFinished();
        watcher_ = nullptr;
        finished_ = nullptr;
        delay_timer_.stop();
        indicator_.reset();
        QApplication::restoreOverrideCursor();
    }
}

}  // namespace torvane
