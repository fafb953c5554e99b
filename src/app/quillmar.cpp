#include "app/quillmar.h"

#include <QMainWindow>
#include <QUndoStack>
#include <algorithm>
#include <ostream>
#include <utility>

#include "app/dialogs/review_dialog.h"
#include "app/dialogs/user_dialogs.h"
#include "app/qt_text.h"
#include "app/widgets/column_selection_bar.h"
#include "app/widgets/status_line.h"

namespace torvane {

Quillmar::Quillmar(QMainWindow* root, UserDialogs& dialogs, std::filesystem::path base_dir,
                   Services services, QObject* parent)
    : QObject(parent),
      root_(root),
      dialogs_(dialogs),
      session_(SessionSetup{.base_dir = std::move(base_dir),
                            .clock = std::move(services.clock),
                            .console = services.console,
                            .errors = services.errors,
                            .history_budget = services.history_budget}),
      workspace_(std::as_const(session_).workspace()),
      rules_(session_.rules()),
      transport_(services.transport ? std::move(services.transport)
                                    : std::make_unique<CurlTransport>()),
      ai_endpoints_(std::move(services.ai_endpoints)),
      sort_order_(std::move(services.sort_order)),
      progress_delay_(services.progress_delay) {
    root_->setWindowTitle(QStringLiteral("Torvane"));
    root_->resize(1200, 800);
    session_.console() << "アプリケーションベースDIR: " << session_.base_dir().string()
                       << std::endl;

    work_ = new BackgroundWork(root_, progress_delay_, this);
    history_ = &session_.history();
    root_->installEventFilter(this);
    setup_ui();
    // The window follows the document.
    connect(&session_, &Session::modifiedChanged, this, &Quillmar::update_title);
    connect(&session_, &Session::datasetsChanged, this, &Quillmar::show_dataset_selector);
    connect(&session_, &Session::currentDatasetChanged, this, &Quillmar::show_current_dataset);
    connect(&session_, &Session::currentDatasetChanged, this, &Quillmar::update_preamble_button);
    connect(&session_, &Session::datasetsChanged, this, &Quillmar::update_preamble_button);
    connect(&session_, &Session::rowsMoved, this, &Quillmar::show_moved_rows);
    connect(&session_, &Session::rowsChanged, this, &Quillmar::show_changed_rows);
    // A step taken may also bring back another project file, which the title names.
    connect(&session_, &Session::historyChanged, this, [this] {
        update_title();
        update_history_actions();
    });
    connect(&session_, &Session::projectFileChanged, this, &Quillmar::update_title);
    connect(&session_, &Session::rulesChanged, this, &Quillmar::render_table);
    connect(&session_, &Session::busyChanged, this, &Quillmar::update_command_states);
    connect(&session_, &Session::aiProgress, this, &Quillmar::show_ai_progress);
    // The run's end waits for long work and for any command showing a box.
    connect(&session_, &Session::aiRunEnded, this,
            [this] { defer(true, [this] { finish_ai_request(); }); });
    session_.load_definitions(false,
                              [this](const DefinitionNotice& notice) { show_notice(notice); });
    load_local_ai_settings();
}

Quillmar::~Quillmar() {
    session_.stop_ai_run();
    // The work may be reading the datasets, which go with this object.
    work_->wait();
}

QString Quillmar::status_text() const {
    return status_line_->full_text();
}

Tone Quillmar::status_tone() const {
    return status_line_->tone();
}

ReviewDialog* Quillmar::review_dialog() const {
    return review_dialog_;
}

std::vector<std::size_t> Quillmar::ticked_columns() const {
    return column_bar_->ticked();
}

void Quillmar::set_status(const std::string& text, Tone tone) {
    status_line_->show_status(text, tone);
}

void Quillmar::set_status(const StatusUpdate& update) {
    set_status(update.text, update.tone);
}

void Quillmar::show_outcome(const Outcome& outcome, QWidget* parent) {
    auto show_status = [&] {
        if (!outcome.status.empty()) {
            set_status(outcome.status, outcome.tone);
        }
    };
    if (outcome.status_first) {
        show_status();
    }
    if (outcome.box) {
        QWidget* over = parent != nullptr ? parent : root_;
        const QString title = qs(outcome.box->title);
        const QString text = qs(outcome.box->text);
        switch (outcome.box->kind) {
            case Box::Kind::Information:
                dialogs_.information(over, title, text);
                break;
            case Box::Kind::Warning:
                dialogs_.warning(over, title, text);
                break;
            case Box::Kind::Error:
                dialogs_.error(over, title, text);
                break;
        }
    }
    if (!outcome.status_first) {
        show_status();
    }
    if (!outcome.trace.empty()) {
        session_.console() << outcome.trace << std::endl;
    }
}

void Quillmar::show_notice(const DefinitionNotice& notice) {
    if (notice.error_box) {
        dialogs_.error(root_, QStringLiteral("エラー"), qs(*notice.error_box));
    }
    if (notice.status) {
        set_status(*notice.status);
    }
}

void Quillmar::run_command(std::string_view failure_prefix, const std::function<void()>& body) {
    ++command_depth_;
    try {
        body();
    } catch (const std::exception& e) {
        dialogs_.error(root_, QStringLiteral("エラー"), qs(std::string(failure_prefix) + e.what()));
    }
    if (--command_depth_ == 0 && !pending_.empty()) {
        // From the event loop, not from within whatever called this command.
        QMetaObject::invokeMethod(this, &Quillmar::drain, Qt::QueuedConnection);
    }
}

void Quillmar::defer(bool waits_for_foreground, std::function<void()> completion) {
    pending_.push_back({waits_for_foreground, std::move(completion)});
    QMetaObject::invokeMethod(this, &Quillmar::drain, Qt::QueuedConnection);
}

void Quillmar::drain() {
    while (command_depth_ == 0) {
        auto next = std::find_if(pending_.begin(), pending_.end(), [this](const Deferred& d) {
            return !d.waits_for_foreground || !session_.foreground_busy();
        });
        if (next == pending_.end()) {
            break;
        }
        std::function<void()> run = std::move(next->run);
        pending_.erase(next);
        run();
    }
    if (close_when_idle_ && command_depth_ == 0 && !working()) {
        close_when_idle_ = false;
        root_->close();
    }
}

std::function<void()> Quillmar::guarded(std::string_view failure_prefix,
                                        void (Quillmar::*command)()) {
    return [this, failure_prefix, command] {
        run_command(failure_prefix, [this, command] { (this->*command)(); });
    };
}

}  // namespace torvane
