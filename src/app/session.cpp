/*
 * Holds the workspace, the rules, the undo history and any running AI request, and turns each
 * window command into changes to them plus an Outcome for the window to show. Undoable changes are
 * pushed as HistoryStep objects through record, which also trims the history to its budget.
 * Signals such as datasetsChanged, currentDatasetChanged, rowsChanged and rowsMoved tell the
 * window what to redraw. Foreground work is counted with begin_work/end_work. At most one AI
 * request runs at a time: its worker reports back only through queued calls onto the session's
 * thread, and it must be joined by finish_ai_run or stop_ai_run.
 */
#include "app/session.h"

#include <QUndoStack>
#include <algorithm>
#include <iostream>
#include <thread>
#include <utility>

#include "app/qt_text.h"
#include "app/window_texts.h"
#include "core/ai/kamoku_append.h"
#include "core/datasets/commands.h"
#include "core/datasets/merged_view.h"
#include "core/datasets/project_file.h"
#include "core/dates/date_keywords.h"
#include "core/export/export.h"
#include "core/export/sheet_export.h"
#include "core/rules/kamoku_file.h"
#include "core/rules/tidy.h"
#include "core/table/display.h"
#include "core/table/edits.h"
#include "core/table/sorting.h"

namespace torvane {

// The AI request under way: its worker thread, the token that ends it and its outcome, which the
// worker writes before it ends and the session reads after joining it.
struct Session::AiRun {
    // Set by cancel_ai_run or stop_ai_run. It is read by the batches on the worker and by each
    // queued progress call before it emits.
    CancelToken token;
    BatchedClassification result;
    // Joined by finish_ai_run or stop_ai_run before the struct is destroyed; destroying a
    // std::thread that can still be joined ends the program.
    std::thread worker;
};

// Without a clock, console or error stream in the setup, the session uses system_clock(),
// std::cout and std::cerr. The history stack is parented to the session, so it is deleted with it.
Session::Session(SessionSetup setup, QObject* parent)
    : QObject(parent),
      base_dir_(std::move(setup.base_dir)),
      clock_(setup.clock ? std::move(setup.clock) : system_clock()),
      console_(setup.console ? *setup.console : std::cout),
      errors_(setup.errors ? *setup.errors : std::cerr),
      history_(new QUndoStack(this)),
      history_budget_(setup.history_budget) {
    // No limit on the number of steps: a step is given up only by keep_history_within, which
    // keeps those since the last save.
    // Only the session listens to its history, so that the window hears nothing from the history
    // once the session is going (the stack's end clears it, which signals).
    connect(history_, &QUndoStack::indexChanged, this, [this] {
        // The modified state is brought up to date before historyChanged goes out, so listeners
        // see both changes together.
        check_modified();
        emit historyChanged();
    });
    connect(history_, &QUndoStack::cleanChanged, this, &Session::check_modified);
}

// The worker is stopped and joined before any member it uses is destroyed.
Session::~Session() {
    stop_ai_run();
}

void Session::set_rules(Rules rules) {
    rules_ = std::move(rules);
    emit rulesChanged();
}

void Session::set_kamoku_data(KamokuData kamoku_data) {
    rules_.kamoku_data = std::move(kamoku_data);
    emit rulesChanged();
}

// before_rules runs after the new API keys are taken but before the new rules replace the old ones
// and rulesChanged is sent.
void Session::load_definitions(bool reload, const NoticeSink& notice,
                               const std::function<void()>& before_rules) {
    DefinitionLoad load =
        reload ? reload_definition_files(base_dir_, api_keys_, console_, errors_, notice)
               : load_definition_files(base_dir_, api_keys_, console_, errors_, notice);
    api_keys_ = std::move(load.keys);
    if (before_rules) {
        before_rules();
    }
    set_rules(std::move(load.rules));
}

void Session::begin_work() {
    // Calls nest, and only the first one (0 → 1) reports busy. Two begins followed by one end
    // leave the session busy.
    if (++foreground_ == 1) {
        emit busyChanged(true);
    }
}

void Session::end_work() {
    // The foreground_ > 0 check keeps an unmatched end from going below zero. The last end reports
    // busy(), not plain false.
    if (foreground_ > 0 && --foreground_ == 0) {
        emit busyChanged(busy());
    }
}

// QUndoStack::push calls the step's redo and drops any steps that were undone. The history is then
// trimmed to the budget, with spill_folder_ given to keep_history_within.
void Session::record(HistoryStep* step) {
    history_->push(step);
    keep_history_within(*history_, history_budget_, &spill_folder_);
    emit historyChanged();
}

// Undoing starts at index() − 1, the last step done; redoing starts at index(), the first step
// undone. The walk passes over dropped steps: with index 3 and step 2 dropped, undo lands on step
// 1.
std::optional<int> Session::next_step(bool undoing) const {
    for (int i = undoing ? history_->index() - 1 : history_->index();
         i >= 0 && i < history_->count(); i += undoing ? -1 : 1) {
        const auto* step = static_cast<const HistoryStep*>(history_->command(i));
        if (step->forgotten()) {
            return std::nullopt;  // a forgotten step ends the history on its side
        }
        if (!step->dropped()) {
            return i;
        }
    }
    return std::nullopt;
}

bool Session::can_undo() const {
    return next_step(true).has_value();
}

bool Session::can_redo() const {
    return next_step(false).has_value();
}

// The project counts as changed only if some step between the clean index and the current one
// changes it. With clean 2 and index 4, steps 2 and 3 are checked; with clean 4 and index 2, the
// same two undone steps are checked.
bool Session::modified() const {
    const int clean = history_->cleanIndex();
    if (clean < 0) {
        return true;  // the saved state was undone and replaced by other steps
    }
    const int now = history_->index();
    for (int i = std::min(clean, now); i < std::max(clean, now); ++i) {
        if (static_cast<const HistoryStep*>(history_->command(i))->changes_project()) {
            return true;
        }
    }
    return false;
}

// Makes the current index the clean one. The stack's cleanChanged then reaches check_modified.
void Session::mark_saved() {
    history_->setClean();
}

void Session::set_project_file(const std::filesystem::path& path) {
    // Signals only when the path really changes.
    if (workspace_.project_file != path) {
        workspace_.project_file = path;
        emit projectFileChanged();
    }
}

void Session::check_modified() {
    const bool now = modified();
    // modifiedChanged goes out only when the answer flips, not on every history move.
    if (now != modified_) {
        modified_ = now;
        emit modifiedChanged(modified_);
    }
}

// An empty or unknown name changes nothing. A change of view is not recorded in the history, and
// the new dataset starts unsorted.
Outcome Session::show_dataset(const std::string& name) {
    if (name.empty() || !workspace_.datasets.contains(name)) {
        return {};
    }
    workspace_.current_dataset = name;
    workspace_.sort_column_index = -1;
    emit currentDatasetChanged();
    return {.status = "「" + name + "」を表示中"};
}

Outcome Session::rename_current_dataset(const std::optional<std::string>& answer) {
    if (auto warning = current_dataset_warning(workspace_.datasets, workspace_.current_dataset)) {
        return {.box = Box{Box::Kind::Warning, "警告", std::string(*warning)}};
    }
    // The view and the entry's position are read before the rename, while the entry is still under
    // its old name.
    const ViewState before = view_state(workspace_);
    const std::string from = *workspace_.current_dataset;
    const std::size_t position = entry_position(workspace_.datasets, from);
    RenameResult result =
        torvane::rename_dataset(workspace_.datasets, workspace_.current_dataset, answer);
    switch (result.status) {
        case RenameStatus::NoCurrent:
            return {.box = Box{Box::Kind::Warning, "警告", result.message}};
        case RenameStatus::Unchanged:
            return {};
        case RenameStatus::NameInUse:
            return {.box = Box{Box::Kind::Error, "エラー", result.message}};
        case RenameStatus::Renamed:
            break;
    }
    // The step keeps both names, the position and the view on both sides, so undo can put the old
    // name back in the same place.
    record(new RenameStep(qs(STEP_RENAME), workspace_, from, *workspace_.current_dataset, position,
                          before, view_state(workspace_)));
    // The same record stays current under its new name: what the table shows stays.
    emit datasetsChanged();
    return {.status = result.message};
}

Outcome Session::delete_current_dataset() {
    if (auto warning = current_dataset_warning(workspace_.datasets, workspace_.current_dataset)) {
        return {.box = Box{Box::Kind::Warning, "警告", std::string(*warning)}};
    }
    // The record is kept for undo: moved out before the entry goes.
    const ViewState before = view_state(workspace_);
    // The name and the position are read before anything is taken out of the map.
    const std::string name = *workspace_.current_dataset;
    const std::size_t position = entry_position(workspace_.datasets, name);
    Dataset removed = std::move(workspace_.datasets.at(name));
    std::optional<std::string> status =
        torvane::delete_dataset(workspace_.datasets, workspace_.current_dataset);
    if (!status) {
        return {};
    }
    record(
        new EntrySwapStep(qs(STEP_DELETE), workspace_, name, position, std::move(removed), before));
    emit datasetsChanged();
    emit currentDatasetChanged();
    return {.status = *status};
}

Outcome Session::sort_datasets(std::string_view key) {
    // Steps are recorded only when the order really changed, but datasetsChanged and the status go
    // out either way.
    std::vector<std::string> before = workspace_.datasets.keys();
    torvane::sort_datasets(workspace_.datasets, key);
    std::vector<std::string> after = workspace_.datasets.keys();
    if (after != before) {
        record(new DatasetOrderStep(qs(STEP_DATASET_ORDER), workspace_, std::move(before),
                                    std::move(after)));
    }
    // The current dataset stays current: the table is not drawn again.
    emit datasetsChanged();
    return {.status = std::string(DATASETS_SORTED), .tone = Tone::Success};
}

StoredStatement Session::import_statement(const std::filesystem::path& path, ImportedTable table) {
    // The view is taken before storing. The position is read after storing, so it is the new
    // entry's place, and the step holds no former dataset for it.
    ViewState before = view_state(workspace_);
    StoredStatement stored = store_statement(workspace_, path, std::move(table), clock_);
    record(new EntrySwapStep(qs(STEP_IMPORT), workspace_, stored.name,
                             entry_position(workspace_.datasets, stored.name), std::nullopt,
                             std::move(before)));
    emit datasetsChanged();
    emit currentDatasetChanged();
    return stored;
}

Outcome Session::open_project(const std::filesystem::path& path, DatasetMap datasets) {
    // The datasets before it stay in the history: undo brings them back.
    DatasetMap former = std::move(workspace_.datasets);
    const ViewState before = view_state(workspace_);
    std::optional<std::filesystem::path> former_file = workspace_.project_file;
    workspace_.datasets = std::move(datasets);
    workspace_.project_file = path;
    record(new WorkspaceSwapStep(qs(STEP_OPEN_PROJECT), workspace_, std::move(former), before,
                                 std::move(former_file)));
    mark_saved();
    if (workspace_.datasets.empty()) {
        // Nothing of the former datasets stays on show.
        workspace_.current_dataset.reset();
    } else {
        // The first dataset of the opened project becomes the current one.
        workspace_.current_dataset = workspace_.datasets.entry(0).first;
    }
    emit projectFileChanged();
    emit datasetsChanged();
    emit currentDatasetChanged();
    return {.status = project_opened_status(project_file_name(path)), .tone = Tone::Success};
}

Outcome Session::show_merged_view(Dataset merged) {
    // As store_merged_view does, but the view it replaces is kept for undo.
    const std::string view_name(MERGED_VIEW_NAME);
    const ViewState before = view_state(workspace_);
    const std::size_t position = entry_position(workspace_.datasets, view_name);
    std::optional<Dataset> replaced;
    // Any earlier merged view is moved into the step; with none, undo removes the view's entry.
    if (Dataset* old = workspace_.datasets.find(view_name)) {
        replaced = std::move(*old);
    }
    workspace_.datasets.set(view_name, std::move(merged));
    record(new EntrySwapStep(qs(STEP_MERGED_VIEW), workspace_, view_name, position,
                             std::move(replaced), before));
    workspace_.current_dataset = view_name;
    workspace_.sort_column_index = -1;
    emit datasetsChanged();
    emit currentDatasetChanged();
    return {.status = "「" + view_name + "」を表示中"};
}

Outcome Session::merge(const std::vector<std::string>& names, bool dedupe) {
    if (auto refusal = check_merge_selection(names)) {
        // Selecting nothing gets a warning; the other refusals get an error box.
        const bool nothing = *refusal == MergeRefusal::NothingSelected;
        return {.box = Box{nothing ? Box::Kind::Warning : Box::Kind::Error,
                           nothing ? "警告" : "エラー", std::string(merge_refusal_text(*refusal))}};
    }
    const std::string created = local_iso_timestamp(clock_());
    if (!dedupe) {
        show_merged_view(merge_datasets(workspace_.datasets, names, created));
        return {.status = merged_view_status(names.size()), .tone = Tone::Success};
    }
    // Only names found in the map go into the dedupe and the merge, but the status counts every
    // name that was asked for.
    const std::vector<DedupeInput> inputs = dedupe_inputs(names);
    std::vector<std::string> present;
    for (const DedupeInput& input : inputs) {
        present.emplace_back(input.name);
    }
    const DedupeResult result = dedupe_rows(inputs, rules_, date_keywords());
    show_merged_view(merge_datasets(workspace_.datasets, present, created, result.kept));
    return {.status = merged_view_status(names.size(), result.held_back.size()),
            .tone = Tone::Success};
}

std::vector<std::string> Session::date_keywords() const {
    // The keywords are read from the base folder each time they are asked for.
    return load_date_keywords(base_dir_, console_);
}

bool Session::merge_drops_rows(const std::vector<std::string>& names,
                               const std::vector<std::string>& date_keywords) const {
    // One dataset holds no row twice under the rule, and datasets of several companies are not
    // merged at all.
    if (names.size() < 2 || check_merge_selection(names)) {
        return false;
    }
    return !dedupe_rows(dedupe_inputs(names), rules_, date_keywords).held_back.empty();
}

std::vector<DedupeInput> Session::dedupe_inputs(const std::vector<std::string>& names) const {
    // Names not in the map are passed over, as the merge does.
    std::vector<DedupeInput> inputs;
    for (const std::string& name : names) {
        if (const Dataset* dataset = workspace_.datasets.find(name)) {
            inputs.push_back({name, dataset});
        }
    }
    return inputs;
}

std::vector<PresentRow> Session::rows_held_elsewhere(
    const std::string& name, const std::vector<std::string>& date_keywords) const {
    // Passes the datasets, the name, the rules and the date keywords on to present_rows.
    return present_rows(workspace_.datasets, name, rules_, date_keywords);
}

Outcome Session::remove_present_rows(const std::string& name, const std::vector<std::size_t>& rows,
                                     const std::vector<Row>& cells) {
    Dataset* dataset = workspace_.datasets.find(name);
    if (dataset == nullptr) {
        return {};
    }
    // A row is taken only if its index is still in range and its cells still equal those given.
    // With rows {3, 7}, where row 7 has changed since, only row 3 goes. The pairing stops at the
    // shorter of the two lists.
    std::vector<std::size_t> taken;
    for (std::size_t k = 0; k < rows.size() && k < cells.size(); ++k) {
        if (rows[k] < dataset->data.size() && dataset->data[rows[k]] == cells[k]) {
            taken.push_back(rows[k]);
        }
    }
    if (taken.empty()) {
        return {};
    }
    std::vector<Row> removed = remove_rows(*dataset, taken);
    record(new RowsRemovedStep(qs(STEP_REMOVE_PRESENT_ROWS), workspace_, name, taken,
                               std::move(removed)));
    // The dataset that lost rows becomes the current one, unsorted, if it was not already.
    if (workspace_.current_dataset != name) {
        workspace_.current_dataset = name;
        workspace_.sort_column_index = -1;
    }
    // Rows went: the dataset is drawn whole.
    emit currentDatasetChanged();
    return {.status = present_rows_removed_status(name, taken.size()), .tone = Tone::Success};
}

bool Session::sort_rows(const std::string& name, std::vector<std::uint32_t> order,
                        ViewState before) {
    Dataset* dataset = workspace_.datasets.find(name);
    if (dataset == nullptr) {
        return false;
    }
    dataset->data.reorder(order);
    // A copy is kept for rowsMoved, because the order itself is moved into the step.
    const std::vector<std::uint32_t> moves = order;
    record(new RowSortStep(workspace_, name, std::move(order), std::move(before),
                           view_state(workspace_)));
    emit rowsMoved(name, moves);
    return true;
}

bool Session::edit_cell(std::size_t row, std::size_t display_index, const std::string& text) {
    Dataset* dataset = workspace_.current();
    // Refused while the session cannot change data, so a cell edit cannot slip in during other
    // work.
    if (dataset == nullptr || !can_change()) {
        return false;
    }
    Row before;
    if (row < dataset->data.size()) {
        // A row out of range leaves before empty, and commit_cell_edit then decides.
        before = dataset->data[row].to_row();
    }
    if (commit_cell_edit(*dataset, row, display_index, text) != CellEditResult::Stored) {
        return false;  // the account column, or a row gone meanwhile
    }
    Row after = dataset->data[row].to_row();
    const std::string name = *workspace_.current_dataset;
    // An edit that stores the same text is not recorded, but the row is still redrawn.
    if (after != before) {
        record(new CellEditStep(workspace_, name, row, std::move(before), std::move(after)));
    }
    emit rowsChanged(name, row, row);
    return true;
}

Outcome Session::undo() {
    return take_step(true);
}

Outcome Session::redo() {
    return take_step(false);
}

Outcome Session::take_step(bool undoing) {
    const std::optional<int> index = next_step(undoing);
    if (!index) {
        return {};
    }
    // make_ready may refuse the step. The box then says why, and refused_step tells the window
    // whether the step may be dropped with drop_refused_step.
    auto* step = static_cast<HistoryStep*>(const_cast<QUndoCommand*>(history_->command(*index)));
    if (auto refusal = step->make_ready(undoing)) {
        return {.box = Box{Box::Kind::Error, std::string(HISTORY_REFUSED_TITLE), *refusal},
                .refused_step = step->droppable()};
    }
    // Past the dropped steps on the way (which do nothing) and the step itself.
    history_->setIndex(undoing ? *index : *index + 1);
    // A sort's move, read before the budget may move the step's order out of memory again.
    const auto* sort = dynamic_cast<const RowSortStep*>(step);
    const std::vector<std::uint32_t> moves =
        sort ? sort->moves(undoing) : std::vector<std::uint32_t>{};
    // The step now holds what the datasets gave back to it.
    keep_history_within(*history_, history_budget_, &spill_folder_);
    emit historyChanged();
    const std::string step_text = utf8(step->text());
    // The step may have removed the dataset on show, as undoing an import does.
    if (workspace_.current() == nullptr) {
        workspace_.current_dataset.reset();
    }
    emit datasetsChanged();
    // A sort is redrawn as a move of rows; any other step redraws the current dataset whole.
    if (sort != nullptr) {
        emit rowsMoved(sort->name(), moves);
    } else {
        emit currentDatasetChanged();
    }
    return {.status = std::string(undoing ? UNDONE_STATUS : REDONE_STATUS) + step_text,
            .tone = Tone::Notice};
}

Outcome Session::drop_refused_step(bool undoing) {
    // Finds the same step that take_step would reach, and marks it dropped so that later undo and
    // redo walk past it.
    const std::optional<int> index = next_step(undoing);
    if (!index) {
        return {};
    }
    auto* step = static_cast<HistoryStep*>(const_cast<QUndoCommand*>(history_->command(*index)));
    step->drop();
    emit historyChanged();
    return {.status = std::string(STEP_DROPPED_STATUS) + utf8(step->text()), .tone = Tone::Notice};
}

Outcome Session::select_column(int display_index) {
    const Dataset* dataset = workspace_.current();
    if (dataset == nullptr) {
        return {};
    }
    // The column is stored even when there is no status to show for it.
    workspace_.selected_column = display_index;
    if (auto status = select_column_status(display_columns(dataset->headers), display_index)) {
        return {.status = *status};
    }
    return {};
}

std::optional<ColumnSort> Session::begin_column_sort(int display_index) {
    // While other work runs, nothing may change the rows it reads.
    if (workspace_.current() == nullptr || !can_change() || display_index < 0) {
        return std::nullopt;
    }
    // The sort state moves on from the workspace's current column and order, and the view before
    // the change is kept for the history.
    ColumnSort sort{.name = *workspace_.current_dataset,
                    .column = static_cast<std::size_t>(display_index),
                    .before = view_state(workspace_)};
    const SortState state =
        next_sort_state({workspace_.sort_column_index, workspace_.sort_order}, display_index);
    workspace_.sort_column_index = state.column;
    workspace_.sort_order = state.order;
    sort.descending = state.order == "desc";
    return sort;
}

Outcome Session::column_sort_failed(const std::string& reason) {
    // The rows were not moved: the table shows them unsorted.
    workspace_.sort_column_index = -1;
    return {.box = Box{Box::Kind::Error, std::string(SORT_ERROR_TITLE), sort_error_text(reason)}};
}

// Writes only. project_saved afterwards makes it the project file and the saved state.
void Session::write_project(const std::filesystem::path& path, const std::string& saved_at) const {
    save_project_file(path, workspace_.datasets, saved_at, console_);
}

Outcome Session::project_saved(const std::filesystem::path& path) {
    set_project_file(path);
    mark_saved();
    return {.status = project_saved_status(project_file_name(path)), .tone = Tone::Success};
}

bool Session::has_rule_file() const {
    return kamoku_file_exists(base_dir_);
}

Outcome Session::tidy_rule_file() {
    RuleFileChange change;
    TidyResult result;
    try {
        // cleanup_kamoku_file fills change with the file's contents before and after the tidy-up.
        result = cleanup_kamoku_file(base_dir_, clock_(), console_, errors_, &change);
    } catch (const TidyError& e) {
        // The rules become those last read from the file, if it was read before the failure,
        // quietly: the table stays as it was drawn, and so does the status line.
        if (e.rules_read()) {
            rules_.kamoku_data = *e.rules_read();
        }
        return {.box = Box{Box::Kind::Error, std::string(TIDY_ERROR_TITLE), e.message()}};
    }
    // Redrawn first, so that the tidy-up's status replaces the drawing's.
    set_kamoku_data(std::move(result.kamoku_data));
    // No step is recorded if the tidy-up left the file as it was.
    record_rule_file_change(qs(STEP_TIDY), std::move(change));
    // status_first asks that the status be shown before the information box.
    return {.status = result.status.text,
            .tone = result.status.tone,
            .box = Box{Box::Kind::Information, std::string(TIDY_SUCCESS_TITLE), result.info_box},
            .status_first = true};
}

Outcome Session::approve_classifications(const Classifications& approved) {
    if (approved.empty()) {
        return {.box = Box{Box::Kind::Warning, "警告", std::string(NOTHING_APPROVED)}};
    }
    try {
        RuleFileChange change;
        // The shops are added to the file first, then the change is recorded, and then the file is
        // read again, so the rules match what was written.
        add_shops_to_kamoku_file(base_dir_, approved, rules_.kamoku_data, clock_, console_,
                                 &change);
        record_rule_file_change(qs(STEP_AI_APPEND), std::move(change));
        set_kamoku_data(load_kamoku_file(base_dir_, console_, errors_));
    } catch (const std::exception& e) {
        // Any std::exception along the way is reported both in the status line and in an error
        // box.
        return {.status = std::string(APPROVAL_FAILED_STATUS) + e.what(),
                .tone = Tone::Error,
                .box = Box{Box::Kind::Error, "エラー", std::string(APPROVAL_FAILED) + e.what()}};
    }
    return {.status = approved_status(approved.size()),
            .tone = Tone::Success,
            .box = Box{Box::Kind::Information, "成功", std::string(APPROVED_TEXT)}};
}

void Session::record_rule_file_change(const QString& text, RuleFileChange change) {
    // An unchanged file gets no step.
    if (change.after == change.before) {
        return;
    }
    // The step gets the base folder and both contents, with reread_rule_file as a callback.
    record(new RuleFileStep(text, base_dir_, std::move(change.before), std::move(change.after),
                            console_, [this] { reread_rule_file(); }));
}

void Session::reread_rule_file() {
    // Sets the account rules from the file without sending rulesChanged.
    rules_.kamoku_data = load_kamoku_file(base_dir_, console_, errors_);
}

Outcome Session::check_export() const {
    if (workspace_.current() == nullptr) {
        return {.box = Box{Box::Kind::Warning, "警告", std::string(NO_DATASET_SELECTED)}};
    }
    return {};
}

Outcome Session::check_selected_export(const std::vector<std::size_t>& ticked) const {
    Outcome none = check_export();
    // A missing dataset comes first; with a dataset but no ticked column, a warning says so.
    if (none.box || !ticked.empty()) {
        return none;
    }
    return {.box = Box{Box::Kind::Warning, "警告", NO_COLUMN_TICKED}};
}

const Dataset& Session::dataset_named(const std::string& name) const {
    const Dataset* dataset = workspace_.datasets.find(name);
    if (dataset == nullptr) {
        // An unknown name throws CommandError with the name quoted.
        throw CommandError(quoted_text(name));
    }
    return *dataset;
}

std::variant<Summary, SummaryWarning> Session::summarize(const std::string& name) const {
    return torvane::summarize(dataset_named(name), rules_);
}

std::string Session::write_summary(const Summary& summary,
                                   const std::filesystem::path& path) const {
    // Uses the session's rules for the summary's file.
    return export_kamoku_summary_csv(summary, rules_, path);
}

std::string Session::write_sheet(const std::string& name, const std::filesystem::path& path) const {
    return export_current_csv(workspace_.datasets, name, path);
}

std::string Session::write_selected(const std::string& name, const TableSnapshot& drawing,
                                    const std::vector<std::size_t>& ticked,
                                    const std::filesystem::path& path) const {
    return export_selected_columns_csv(drawing, dataset_named(name).data, ticked, path);
}

Outcome Session::export_written(const std::string& text) {
    return {.box = Box{Box::Kind::Information, "成功", text}};
}

Outcome Session::export_failed(const std::string& reason) {
    return {.box = Box{Box::Kind::Error, "エラー", EXPORT_FAILED_PREFIX + reason}};
}

void Session::start_ai_run(std::string model_name, std::vector<std::string> prompts,
                           AiEndpoints endpoints, HttpTransport& transport) {
    if (ai_run_) {
        // A second start is refused, because the AiRun and its thread are kept one at a time.
        throw std::logic_error("an AI request started while another runs");
    }
    // Everything that may fail comes before the run is kept: a run is kept only with its thread.
    auto run_owner = std::make_unique<AiRun>();
    AiRun* run = run_owner.get();
    // A local endpoint is asked for answers held to the user's accounts.
    endpoints.accounts = offered_accounts(rules_.kamoku_data, rules_.symbols);
    // The worker gets copies of what it reads; the transport is used by no one else meanwhile,
    // as no second request can start before this one is finished.
    auto work = [this, run, model_name = std::move(model_name), prompts = std::move(prompts),
                 keys = api_keys_, endpoints = std::move(endpoints), &transport] {
        auto progress = [this, run](std::size_t batch, std::size_t batches) {
            QMetaObject::invokeMethod(
                this,
                [this, run, batch, batches] {
                    // The progress call runs on the session's thread. It is dropped if the run has
                    // been cancelled, or if ai_run_ no longer holds this run.
                    if (ai_run_.get() == run && !run->token.cancelled()) {
                        emit aiProgress(batch, batches);
                    }
                },
                Qt::QueuedConnection);
        };
        // The count goes up as batches are answered, not as they are sent: with two requests
        // at a time, two sends come at once.
        run->result =
            run_classification_batches(model_name, prompts, keys, transport, endpoints, &run->token,
                                       {}, batch_in_flight(model_name), progress);
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                // A run that was already finished or stopped gets no aiRunEnded.
                if (ai_run_.get() == run) {
                    emit aiRunEnded();
                }
            },
            Qt::QueuedConnection);
    };
    // If the thread cannot be started, run_owner frees the struct and ai_run_ stays empty.
    run->worker = std::thread(std::move(work));
    ai_run_ = std::move(run_owner);
    emit busyChanged(true);
}

bool Session::cancel_ai_run() {
    // Returns false when there is no run or it was already cancelled. The worker keeps going until
    // it notices the token.
    if (!ai_run_ || ai_run_->token.cancelled()) {
        return false;
    }
    ai_run_->token.cancel();
    return true;
}

std::optional<AiRunEnd> Session::finish_ai_run() {
    if (!ai_run_) {
        return std::nullopt;
    }
    // Moved out first, so ai_run_ is empty and queued calls still pending for this run match
    // nothing. join then waits for the worker, which may still be finishing a batch.
    std::unique_ptr<AiRun> finished = std::move(ai_run_);
    finished->worker.join();
    emit busyChanged(busy());
    return AiRunEnd{std::move(finished->result), finished->token.cancelled()};
}

void Session::stop_ai_run() {
    // Cancels, waits and discards the result, without any signal.
    if (ai_run_) {
        ai_run_->token.cancel();
        ai_run_->worker.join();
        ai_run_.reset();
    }
}

}  // namespace torvane
