// The application object: the main window's side of a running Torvane. The document (datasets,
// definitions, undo history, unsaved work, long work under way) is its Session, whose signals
// refresh the window; this class asks the person, runs long work on a worker thread, calls the
// session's commands and shows their outcomes. It reaches the person only through
// the status line and the UserDialogs interface; the commands' logic lives in the core and the
// session. One source file per subject:
//   quillmar.cpp              construction, services, status routing, the guard around commands
//   quillmar_window.cpp       menus, toolbars, status line, column-selection bar and table
//   quillmar_definitions.cpp  reloading the definition files
//   quillmar_datasets.cpp     import, dropped files, the dataset selector and its buttons
//   quillmar_table.cpp        drawing the current dataset
//   quillmar_export.cpp       the three CSV exports
//   quillmar_ai.cpp           the AI classification run and its approval
//   quillmar_project.cpp      opening and saving project files
//   quillmar_tidy.cpp         the rule-file tidy-up
//   quillmar_history.cpp      the 編集 menu's undo and redo, unsaved work, the title
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/background_work.h"
#include "app/dialogs/user_dialogs.h"
#include "app/history_steps.h"
#include "app/session.h"
#include "core/ai/classification.h"
#include "core/ai/clients.h"
#include "core/ai/http.h"
#include "core/clock.h"
#include "core/datasets/workspace.h"
#include "core/definition_files.h"
#include "core/report.h"
#include "core/rules/types.h"
#include "core/table/display.h"

class QComboBox;
class QMainWindow;
class QUndoStack;
class QPoint;
class QPushButton;
class QWidget;

namespace torvane {

class ColumnSelectionBar;
class DatasetTableModel;
class DropTableView;
class HistoryStep;
class OverviewDialog;
class ReviewDialog;
class StatusLine;
class UserDialogs;

// What the program uses of the world besides the dialogs; each left empty is the real one.
struct Services {
    Clock clock;                               // the system clock
    std::ostream* console = nullptr;           // standard output: the console lines
    std::ostream* errors = nullptr;            // standard error: failure traces
    std::unique_ptr<HttpTransport> transport;  // libcurl
    AiEndpoints ai_endpoints;                  // the services' real hosts
    // Computes the new order of a dataset's rows for a sort by a display column (descending when
    // true): new row i is old row order[i]. Replaceable so that a test can make a sort fail; left
    // empty, the core's sorted_row_order. Runs on a worker thread.
    std::function<std::vector<std::uint32_t>(const Dataset&, const Rules&, std::size_t, bool)>
        sort_order;
    // How long a long piece of work (reading, saving, sorting) runs before its indicator shows.
    std::chrono::milliseconds progress_delay = PROGRESS_DELAY;
    // The most bytes the undo history keeps (see keep_history_within).
    std::size_t history_budget = HISTORY_BUDGET;
};

class Quillmar : public QObject {
    Q_OBJECT
  public:
    // Builds the window on `root` and loads the definition files of `base_dir`, the folder of the
    // executable in the program.
    Quillmar(QMainWindow* root, UserDialogs& dialogs, std::filesystem::path base_dir,
             Services services = {}, QObject* parent = nullptr);
    ~Quillmar() override;

    // What tests and the window's own parts may look at.
    const Session& session() const { return session_; }
    const Workspace& workspace() const { return workspace_; }
    const Rules& rules() const { return rules_; }
    const ApiKeys& api_keys() const { return session_.api_keys(); }
    QString status_text() const;
    Tone status_tone() const;
    const DatasetTableModel& model() const { return *model_; }
    std::vector<std::size_t> ticked_columns() const;           // display indices, ascending
    ReviewDialog* review_dialog() const;                       // the open AI review, if any
    bool ai_running() const { return session_.ai_running(); }  // an AI request is under way
    // The undo history; its clean state is the last save (or open) of the project.
    const QUndoStack& history() const { return *history_; }
    // Whether the datasets differ from the project file as last saved or opened (or, without
    // one, from the empty start).
    bool modified() const { return session_.modified(); }
    // Long work is under way or its end has still to be shown.
    bool working() const { return session_.foreground_busy() || !pending_.empty(); }

  protected:
    // Asks about unsaved work before the window closes.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // --- window (quillmar_window.cpp) ---
    void setup_ui();
    void build_menus();
    QWidget* build_dataset_toolbar(QWidget* parent);
    QWidget* build_ai_toolbar(QWidget* parent);
    QWidget* build_table_area(QWidget* parent);
    // Enables exactly the commands that the session's busy state allows (see Session::can_change
    // and can_read). Shows the AI run's 中止 button while it runs.
    void update_command_states();

    // --- status routing and the guard (quillmar.cpp) ---
    void set_status(const std::string& text, Tone tone = Tone::Unchanged);
    void set_status(const StatusUpdate& update);
    // Shows how a command ended: its box (over `parent`, or the window), then its status (or the
    // status first, when the outcome says so), then its trace on the console.
    void show_outcome(const Outcome& outcome, QWidget* parent = nullptr);
    void show_notice(const DefinitionNotice& notice);
    // Runs a command's body; an exception it did not expect ends in the error box "エラー" with
    // `failure_prefix` and its message, instead of ending the program.
    void run_command(std::string_view failure_prefix, const std::function<void()>& body);
    // A slot for `connect` that runs `command` under the guard.
    std::function<void()> guarded(std::string_view failure_prefix, void (Quillmar::*command)());

    // Runs `work` on a worker thread under the progress indicator `label`, as the session's
    // foreground work; then, on the window's thread and under the guard with `failure_prefix`,
    // `done` with a function that returns the work's value or throws its exception. The end is
    // deferred while a command or another completion runs (it may be showing a box), so that no
    // completion runs inside another; the session is no longer busy with the work once `done`
    // runs.
    template <typename Work, typename Done>
    void start_work(std::string_view failure_prefix, const QString& label, Work work, Done done);
    // Queues a completion; one that waits for the foreground runs only once long work is over.
    void defer(bool waits_for_foreground, std::function<void()> completion);
    // Runs the queued completions that may run now.
    void drain();

    // --- history, unsaved work and the title (quillmar_history.cpp) ---
    void build_edit_menu();
    void undo();
    void redo();
    void take_step(bool undoing);
    void update_title();
    void update_history_actions();
    // With unsaved work, asks whether to save it; true when the window may close.
    bool confirm_close();
    // Stores an open cell editor's text, then, with unsaved work, asks whether to save it
    // (保存 / 保存しない / キャンセル); without unsaved work nothing is asked and the answer is
    // 保存しない, as there is nothing to lose.
    SaveAnswer ask_to_save();

    // --- definition files (quillmar_definitions.cpp) ---
    void reload_definition_files();
    // Reads ai.txt: offers its local model in the AI model selector, and warns of a file that
    // cannot be read or an address the local model may not use.
    void load_local_ai_settings();

    // --- datasets and import (quillmar_datasets.cpp) ---
    void import_csv();
    // Shows the lines that stood above the current statement's header line (its preamble).
    void show_preamble();
    void update_preamble_button();
    void load_csv_file(const QString& path);
    // Imports the files of those exact names (their bytes need not be UTF-8), one after the other.
    void load_csv_files(std::vector<std::filesystem::path> paths);
    void on_drop(const QList<QUrl>& urls);
    void on_dataset_change();
    void update_dataset_combo();
    // The selector lists the datasets and shows the current one (none: no entry shown).
    void show_dataset_selector();
    void rename_dataset();
    void delete_dataset();
    void sort_datasets();
    void apply_dataset_sort(std::string_view key);
    void show_all_datasets();
    // The overview's merge button: merges (leaving out repeated rows when 重複を除く is ticked)
    // and closes the overview, or shows why not over it.
    void merge_selected_datasets(OverviewDialog* dialog, const std::vector<std::string>& names);
    // After the import of `name`: when other statements of its company already hold some of its
    // rows, says how many and offers to review them and take them out of `name`; then imports
    // `rest`. The rows are looked for on a worker thread.
    // `file` is the statement's file, whose name the question and the review carry.
    void offer_present_rows(const std::string& name, const std::filesystem::path& file,
                            std::vector<std::filesystem::path> rest);
    // Takes the rows `rows` out of `name` (those still holding `cells`), as one undoable step.
    void remove_present_rows(const std::string& name, const std::vector<std::size_t>& rows,
                             const std::vector<Row>& cells);

    // --- the table (quillmar_table.cpp) ---
    void render_table();
    // Shows the current dataset in the selector and the table (as table_draw_ says), or clears
    // both when there is none.
    void show_current_dataset();
    // The rows of `name` moved (new row i is old row moves[i]): when they are the ones drawn,
    // the drawing moves along with them instead of being made anew.
    void show_moved_rows(const std::string& name, const std::vector<std::uint32_t>& moves);
    // Rows `first` to `last` of `name` changed in place: when drawn, only their cells and
    // accounts are drawn again, not the whole table.
    void show_changed_rows(const std::string& name, std::size_t first, std::size_t last);
    // Shows `snapshot`, a drawing of the current dataset, and its status.
    void show_snapshot(TableSnapshot snapshot);
    void clear_table();
    void sort_column(int display_index);
    void select_column(int display_index);
    // The left button released over the headings, at column `section` (0: row numbers).
    void on_column_click(int section);
    // Stores the text of a cell edited in the table; true when the stored row changed, which
    // the table then shows without being drawn anew.
    bool store_cell_edit(std::size_t table_row, std::size_t display_index, const QString& text);
    // Redraws after a sort or an edit without moving the table's scroll position.
    void redraw_in_place();

    // --- exports (quillmar_export.cpp) ---
    void export_kamoku_summary_csv();
    void export_current_csv();
    void export_selected_columns_csv();
    void run_export(const std::string& title, const std::string& initial_name,
                    const std::function<std::string(const std::filesystem::path&)>& write);

    // --- AI classification (quillmar_ai.cpp) ---
    void classify_unclassified_with_ai();
    // The session runs the request on a worker thread so the window stays responsive; its end
    // comes back to finish_ai_request on the window's thread, once no other work is in the way.
    void start_ai_request(std::string model_name, std::vector<std::string> prompts);
    void show_ai_progress(std::size_t batch, std::size_t batches);
    void finish_ai_request();
    void cancel_ai_request();
    void show_classification_confirmation(const Classifications& classifications);
    void approve_classifications(ReviewDialog* dialog, const Classifications& approved);

    // --- project file (quillmar_project.cpp) and tidy-up (quillmar_tidy.cpp) ---
    // Asks for the project file, then about unsaved work (保存 saves first and opens once the
    // save has succeeded), then reads it.
    void open_project();
    // Reads the project file `path` on a worker and puts its datasets in place of the open ones.
    void read_project(const std::filesystem::path& path);
    void save_project();
    void _save_project_to_file(const std::filesystem::path& file_path);
    void cleanup_kamoku_file();

    // State.
    QMainWindow* root_;
    UserDialogs& dialogs_;
    // The document; the window reads its workspace and rules through these.
    Session session_;
    const Workspace& workspace_;
    const Rules& rules_;

    // Services. The session's AI thread uses the transport: ~Quillmar stops it before these go.
    std::unique_ptr<HttpTransport> transport_;
    AiEndpoints ai_endpoints_;  // the local endpoint is ai.txt's, read at start and by 読み込み
    std::function<std::vector<std::uint32_t>(const Dataset&, const Rules&, std::size_t, bool)>
        sort_order_;
    std::chrono::milliseconds progress_delay_;

    // Widgets.
    QComboBox* dataset_combo_ = nullptr;
    QComboBox* ai_model_ = nullptr;
    // The hosted models come first; ai.txt's local model, when it names one, is the entry after.
    static constexpr int LOCAL_MODEL_INDEX = 3;
    StatusLine* status_line_ = nullptr;
    ColumnSelectionBar* column_bar_ = nullptr;
    DropTableView* tree_ = nullptr;
    DatasetTableModel* model_ = nullptr;
    QPushButton* ai_cancel_button_ = nullptr;
    QPushButton* preamble_button_ = nullptr;  // shown while the current statement has a preamble
    QPointer<ReviewDialog> review_dialog_;

    QUndoStack* history_ = nullptr;  // the session's
    // How the table shows the current dataset when the session says it changed: drawn anew,
    // drawn anew where it was scrolled to (after undo and redo), with the drawing a command made on
    // the worker (prepared_drawing_), or not at all (the command shows why it could not be drawn).
    enum class TableDraw { Whole, InPlace, Prepared, Skip };
    TableDraw table_draw_ = TableDraw::Whole;
    std::optional<TableSnapshot> prepared_drawing_;
    BackgroundWork* work_ = nullptr;
    struct Deferred {
        bool waits_for_foreground;
        std::function<void()> run;
    };
    std::deque<Deferred> pending_;
    int command_depth_ = 0;          // commands and completions running (their boxes may nest)
    bool close_after_save_ = false;  // the save question was answered 保存
    // The project to open once the save asked for before opening it has succeeded.
    std::optional<std::filesystem::path> open_after_save_;
    bool close_when_idle_ = false;  // the window was closed during long work
};

template <typename Work, typename Done>
void Quillmar::start_work(std::string_view failure_prefix, const QString& label, Work work,
                          Done done) {
    using Result = std::invoke_result_t<Work&>;
    struct WorkValue {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value;
    };
    auto outcome = std::make_shared<WorkValue>();
    auto finished = [this, failure_prefix, outcome,
                     done = std::move(done)](std::exception_ptr failure) mutable {
        defer(false, [this, failure_prefix, outcome, failure, done = std::move(done)]() mutable {
            session_.end_work();
            run_command(failure_prefix, [&] {
                done([&]() -> Result {
                    if (failure) {
                        std::rethrow_exception(failure);
                    }
                    if constexpr (!std::is_void_v<Result>) {
                        return std::move(*outcome->value);
                    }
                });
            });
        });
    };
    work_->start(
        label,
        [outcome, work = std::move(work)]() mutable {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                outcome->value.emplace(work());
            }
        },
        std::move(finished));
    session_.begin_work();
}

}  // namespace torvane
