// The window's document: the open datasets (the workspace), the loaded definitions (rules and API
// keys), the undo history, whether there is unsaved work and what long work is under way. It
// knows nothing of widgets: its commands change the state and return an Outcome, and it says what
// changed through signals, from which the window refreshes what it shows. The window asks the
// person whatever a command needs before calling it, and runs long work on a worker thread.
#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/history_spill.h"
#include "app/history_steps.h"
#include "core/ai/batches.h"
#include "core/ai/classification.h"
#include "core/ai/key_file.h"
#include "core/clock.h"
#include "core/datasets/import_statement.h"
#include "core/datasets/workspace.h"
#include "core/definition_files.h"
#include "core/export/dedupe.h"
#include "core/export/summary.h"
#include "core/report.h"
#include "core/rules/kamoku_lock.h"
#include "core/rules/types.h"
#include "core/table/display.h"

class QUndoStack;

namespace torvane {

// A message box a command's end calls for.
struct Box {
    enum class Kind { Information, Warning, Error };
    Kind kind = Kind::Information;
    std::string title;
    std::string text;
    friend bool operator==(const Box&, const Box&) = default;
};

// How a command ended, for the window to show: the status line's text and tone (an empty text
// leaves the status line as it is), a box, and a trace for the console.
struct Outcome {
    std::string status;
    Tone tone = Tone::Unchanged;
    std::optional<Box> box;
    std::string trace;
    // The status line changes before the box opens (it then stands behind the box).
    bool status_first = false;
    // The box refuses a step of the history that can be dropped from it instead
    // (Session::drop_refused_step), so that the steps behind it stay within reach.
    bool refused_step = false;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Where the session's definition files are, and what it writes to and reads the time from.
struct SessionSetup {
    std::filesystem::path base_dir;               // kamoku.txt and the other definition files
    Clock clock;                                  // empty: the system clock
    std::ostream* console = nullptr;              // console lines; none: standard output
    std::ostream* errors = nullptr;               // failure traces; none: standard error
    std::size_t history_budget = HISTORY_BUDGET;  // the most bytes the undo history keeps
};

// A sort by a heading, begun: the worker computes the order of `name`'s rows by display column
// `column`; the workspace's sort state is already the new one, and was `before`.
struct ColumnSort {
    std::string name;
    std::size_t column = 0;
    bool descending = false;
    ViewState before;
};

// How an AI request ended: the answers of the batches answered, and whether 中止 was pressed.
struct AiRunEnd {
    BatchedClassification result;
    bool cancelled = false;
};

class Session : public QObject {
    Q_OBJECT
  public:
    explicit Session(SessionSetup setup = {}, QObject* parent = nullptr);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Workspace& workspace() const { return workspace_; }
    // Sets up the datasets directly, without a step or a signal (a test's starting point).
    Workspace& workspace() { return workspace_; }
    const Rules& rules() const { return rules_; }
    // Replaces the rules (a reload of the definition files, a rewrite of the rule file).
    void set_rules(Rules rules);
    void set_kamoku_data(KamokuData kamoku_data);
    const ApiKeys& api_keys() const { return api_keys_; }
    const std::filesystem::path& base_dir() const { return base_dir_; }
    // The clock and the console lines of the session's setup, which the window's own lines share.
    TimePoint now() const { return clock_(); }
    std::ostream& console() const { return console_; }
    // Reads the definition files of the base folder: at start (`reload` false) also the key
    // file; the 読み込み command reads the others again and keeps the keys. `notice` shows each
    // notice as it arises, between the loaders' console lines; `before_rules` runs once all are
    // read, before the new rules take effect.
    void load_definitions(bool reload, const NoticeSink& notice,
                          const std::function<void()>& before_rules = {});

    // The undo history; its clean state is the last save (or open) of the project.
    const QUndoStack& history() const { return *history_; }
    QUndoStack& history() { return *history_; }
    // Adds a step whose command has just run, and keeps the history within its budget.
    void record(HistoryStep* step);
    // Whether the step before (undo) or after (redo) the present one can be taken.
    bool can_undo() const;
    bool can_redo() const;
    // Whether the datasets differ from the project file as last saved or opened (or, without
    // one, from the empty start).
    bool modified() const;
    // The datasets are now what the project file holds.
    void mark_saved();
    // The project file the datasets are saved to (the window's title names it).
    void set_project_file(const std::filesystem::path& path);

    // --- long work ---
    // Two kinds of long work hold off other commands. Reading, saving, sorting or exporting on
    // a worker thread (from its start until its end has been shown): nothing else may read or
    // change the datasets meanwhile. An AI request (start_ai_run to finish_ai_run): nothing may
    // change the datasets or the rules it was asked about.
    // Foreground work starts or ends; they nest. busyChanged tells each change of what is allowed.
    void begin_work();
    void end_work();
    bool busy() const { return foreground_busy() || ai_running(); }
    bool foreground_busy() const { return foreground_ > 0; }
    bool ai_running() const { return ai_run_ != nullptr; }
    // Whether a command that changes the datasets or the rules (import, open, edit, sort,
    // rename, delete, merge, tidy-up, reload, AI, undo) may run now.
    bool can_change() const { return !busy(); }
    // Whether a command that only reads them (save, export, months, picking a dataset) may.
    bool can_read() const { return !foreground_busy(); }

    // --- commands ---
    // Makes the dataset `name` current, unsorted, as a pick in the selector does; nothing happens
    // for a name of no dataset.
    Outcome show_dataset(const std::string& name);
    // Renames the current dataset to `answer` (nullopt: the question was cancelled).
    Outcome rename_current_dataset(const std::optional<std::string>& answer);
    // Removes the current dataset, kept in the history; the first remaining one becomes current.
    Outcome delete_current_dataset();
    // Reorders the datasets by a sort key (see sort_datasets).
    Outcome sort_datasets(std::string_view key);
    // Stores a statement read from `path` as a new dataset at the end of the list, current, as one
    // step; says under which name.
    StoredStatement import_statement(const std::filesystem::path& path, ImportedTable table);
    // Puts the datasets of the project file `path` in place of the open ones, which the history
    // keeps; the first becomes current (none when there is none). Nothing is then unsaved.
    Outcome open_project(const std::filesystem::path& path, DatasetMap datasets);
    // Stores `merged` as the merged view (replacing the one before, kept in the history) and
    // makes it current, unsorted.
    Outcome show_merged_view(Dataset merged);
    // Merges the datasets `names`, in that order, into the merged view and shows it; with
    // `dedupe`, leaving out the rows an earlier one already holds. A selection that cannot be
    // merged ends in its box (nothing selected: a warning; several companies: an error).
    Outcome merge(const std::vector<std::string>& names, bool dedupe);
    // The date column keywords of the base folder, which the rows' comparison reads dates by.
    std::vector<std::string> date_keywords() const;
    // Whether merging `names` with 重複を除く would leave rows out. Only reads the session.
    bool merge_drops_rows(const std::vector<std::string>& names,
                          const std::vector<std::string>& date_keywords) const;
    // The rows of `name` that other statements of its company already hold. Only reads the
    // session: runs on a worker.
    std::vector<PresentRow> rows_held_elsewhere(
        const std::string& name, const std::vector<std::string>& date_keywords) const;
    // Takes the rows at `rows` (ascending) out of the dataset `name`, those that still hold
    // `cells`, as one step; `name` becomes current. Nothing happens when none is left to take.
    Outcome remove_present_rows(const std::string& name, const std::vector<std::size_t>& rows,
                                const std::vector<Row>& cells);
    // Puts the rows of the dataset `name` in the order `order` (new row i is old row order[i]),
    // computed for the sort state now in the workspace, which was `before`; false when there is
    // no such dataset any more.
    bool sort_rows(const std::string& name, std::vector<std::uint32_t> order, ViewState before);
    // Stores `text` in display column `display_index` of row `row` of the current dataset, as
    // typed; false when nothing was stored (no current dataset, the account column, a row gone,
    // other work under way).
    // The step is recorded when the row changed.
    bool edit_cell(std::size_t row, std::size_t display_index, const std::string& text);
    // Takes the step before (after) the present one. A rule-file step that cannot be taken now
    // ends in an error box.
    Outcome undo();
    Outcome redo();
    // Drops the step that undo (`undoing`) or redo has just refused from the history, leaving
    // the rule file as it is: the next undo or redo passes over it.
    Outcome drop_refused_step(bool undoing);
    // The heading of display column `display_index` was clicked: selects the column.
    Outcome select_column(int display_index);
    // Sorting the current dataset by display column `display_index`: moves the sort state on
    // (ascending, descending, ascending...) and says what the worker is to compute; nothing when
    // there is no current dataset or the rows may not change now. sort_rows then puts them in
    // place; a failed computation ends with column_sort_failed, which leaves the rows unsorted.
    std::optional<ColumnSort> begin_column_sort(int display_index);
    Outcome column_sort_failed(const std::string& reason);
    // Writes the datasets to the project file `path`. Only reads the session: runs on a worker.
    void write_project(const std::filesystem::path& path, const std::string& saved_at) const;
    // The write to `path` succeeded: nothing is unsaved.
    Outcome project_saved(const std::filesystem::path& path);
    // Whether the rule file exists (the tidy-up has nothing to tidy otherwise).
    bool has_rule_file() const;
    // Tidies the rule file (the question already answered), as one undoable step.
    Outcome tidy_rule_file();
    // Appends the approved pairs to the rule file, as one undoable step, and reads it again.
    // Ends in a success box and status, or an error box and status; a warning box when nothing
    // was approved.
    Outcome approve_classifications(const Classifications& approved);

    // --- the three CSV exports ---
    // The window checks first (a warning box when there is nothing to export), then asks for the
    // file and runs the writer on a worker; the writers only read the session and return the
    // success box's text, or throw.
    // The exports of the current dataset (the sheet, its account summary).
    Outcome check_export() const;
    // The export of the ticked display columns of the current dataset.
    Outcome check_selected_export(const std::vector<std::size_t>& ticked) const;
    // The account summary of `name` (a warning instead when there is nothing to sum).
    std::variant<Summary, SummaryWarning> summarize(const std::string& name) const;
    std::string write_summary(const Summary& summary, const std::filesystem::path& path) const;
    std::string write_sheet(const std::string& name, const std::filesystem::path& path) const;
    // `drawing`: the drawing of `name` the columns were ticked on.
    std::string write_selected(const std::string& name, const TableSnapshot& drawing,
                               const std::vector<std::size_t>& ticked,
                               const std::filesystem::path& path) const;
    // The end of an export: the success text in the "成功" box, or the failure's in "エラー".
    static Outcome export_written(const std::string& text);
    static Outcome export_failed(const std::string& reason);

    // --- the AI request ---
    // Sends `prompts` for `model_name` on a worker thread; the keys are the session's.
    // aiProgress counts the batches as each is answered (when not cancelled), and aiRunEnded tells
    // that it has ended, after which finish_ai_run gives its answer. One run at a time.
    void start_ai_run(std::string model_name, std::vector<std::string> prompts,
                      AiEndpoints endpoints, HttpTransport& transport);
    // 中止: the run ends within moments. False when none runs or it was cancelled already.
    bool cancel_ai_run();
    // Collects the ended run (waiting for its thread) and ends its busy state; nothing when
    // none runs.
    std::optional<AiRunEnd> finish_ai_run();
    // Cancels the run and waits for its thread, quietly: for the end of the program.
    void stop_ai_run();

  signals:
    // The list of datasets changed: names, order, entries.
    void datasetsChanged();
    // Another dataset (or none) is current, or what the current one shows changed as a whole.
    void currentDatasetChanged();
    // Rows `first` to `last` of the dataset `name` changed, in place.
    void rowsChanged(const std::string& name, std::size_t first, std::size_t last);
    // The rows of the dataset `name` moved: new row i is old row moves[i]. What was drawn of them
    // can move along instead of being drawn anew.
    void rowsMoved(const std::string& name, const std::vector<std::uint32_t>& moves);
    void rulesChanged();
    // What long work is under way changed (see begin_work); `busy`: any at all.
    void busyChanged(bool busy);
    void modifiedChanged(bool modified);
    // Steps were added, taken or forgotten: what can be undone or redone may differ.
    void historyChanged();
    void projectFileChanged();
    // The AI request is sending batch `batch` (from 1) of `batches`.
    void aiProgress(std::size_t batch, std::size_t batches);
    // The AI request has ended: finish_ai_run collects it.
    void aiRunEnded();

  private:
    Outcome take_step(bool undoing);
    // The index of the step that undo (`undoing`) or redo would take, dropped steps passed
    // over; none when there is none or the history stops at a forgotten step.
    std::optional<int> next_step(bool undoing) const;
    void check_modified();
    // Records a locked rewrite of the rule file, if it changed the file.
    void record_rule_file_change(const QString& text, RuleFileChange change);
    // Reads the rule file again, quietly (an undo or redo of a rewrite draws the table after).
    void reread_rule_file();
    // The datasets of `names` that exist, in that order, for the comparison of their rows.
    std::vector<DedupeInput> dedupe_inputs(const std::vector<std::string>& names) const;
    // The dataset `name`, for an export; one that is gone ends the export in its failure box.
    const Dataset& dataset_named(const std::string& name) const;

    std::filesystem::path base_dir_;
    Clock clock_;
    std::ostream& console_;
    std::ostream& errors_;
    Workspace workspace_;
    Rules rules_;  // kamoku_data, KAMOKU_SYMBOLS, KAMOKU_TYPES and the three keyword lists
    ApiKeys api_keys_;
    // Where the history's large steps go past its budget; before history_'s steps, which remove
    // their own files, it removes its folder with whatever is left in it.
    SpillFolder spill_folder_;
    QUndoStack* history_;
    std::size_t history_budget_;
    bool modified_ = false;
    int foreground_ = 0;  // long work started and not yet ended
    struct AiRun;
    std::unique_ptr<AiRun> ai_run_;
};

}  // namespace torvane
