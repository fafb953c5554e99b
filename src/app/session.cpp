#include "app/session.h"

#include <QUndoStack>
#include <algorithm>
#include <utility>

#include "app/qt_text.h"
#include "app/window_texts.h"
#include "core/datasets/commands.h"
#include "core/datasets/merged_view.h"
#include "core/table/edits.h"

namespace torvane {

Session::Session(std::size_t history_budget, QObject* parent)
    : QObject(parent), history_(new QUndoStack(this)), history_budget_(history_budget) {
    history_->setUndoLimit(HISTORY_STEP_LIMIT);
    // Only the session listens to its history, so that the window hears nothing from the history
    // once the session is going (the stack's end clears it, which signals).
    connect(history_, &QUndoStack::indexChanged, this, [this] {
        check_modified();
        emit historyChanged();
    });
    connect(history_, &QUndoStack::cleanChanged, this, &Session::check_modified);
}

Session::~Session() = default;

void Session::set_rules(Rules rules) {
    rules_ = std::move(rules);
    emit rulesChanged();
}

void Session::set_kamoku_data(KamokuData kamoku_data) {
    rules_.kamoku_data = std::move(kamoku_data);
    emit rulesChanged();
}

void Session::set_busy(bool busy) {
    if (busy != busy_) {
        busy_ = busy;
        emit busyChanged(busy_);
    }
}

void Session::record(HistoryStep* step) {
    history_->push(step);
    keep_history_within(*history_, history_budget_);
    emit historyChanged();
}

namespace {

// A forgotten step ends the history on its side.
bool can_take(const QUndoStack& history, int index) {
    return index >= 0 && index < history.count() &&
           !static_cast<const HistoryStep*>(history.command(index))->forgotten();
}

}  // namespace

bool Session::can_undo() const {
    return can_take(*history_, history_->index() - 1);
}

bool Session::can_redo() const {
    return can_take(*history_, history_->index());
}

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

void Session::mark_saved() {
    history_->setClean();
}

void Session::check_modified() {
    const bool now = modified();
    if (now != modified_) {
        modified_ = now;
        emit modifiedChanged(modified_);
    }
}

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

StoredStatement Session::import_statement(const std::filesystem::path& path, ImportedTable table,
                                          const Clock& clock) {
    ViewState before = view_state(workspace_);
    StoredStatement stored = store_statement(workspace_, path, std::move(table), clock);
    record(new EntrySwapStep(qs(STEP_IMPORT), workspace_, stored.name,
                             entry_position(workspace_.datasets, stored.name), std::nullopt,
                             std::move(before)));
    emit datasetsChanged();
    emit currentDatasetChanged();
    return stored;
}

void Session::open_project(const std::filesystem::path& path, DatasetMap datasets) {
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
        workspace_.current_dataset = workspace_.datasets.entry(0).first;
    }
    emit datasetsChanged();
    emit currentDatasetChanged();
}

Outcome Session::show_merged_view(Dataset merged) {
    // As store_merged_view does, but the view it replaces is kept for undo.
    const std::string view_name(MERGED_VIEW_NAME);
    const ViewState before = view_state(workspace_);
    const std::size_t position = entry_position(workspace_.datasets, view_name);
    std::optional<Dataset> replaced;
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

Outcome Session::remove_present_rows(const std::string& name, const std::vector<std::size_t>& rows,
                                     const std::vector<Row>& cells) {
    Dataset* dataset = workspace_.datasets.find(name);
    if (dataset == nullptr) {
        return {};
    }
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
    const std::vector<std::uint32_t> moves = order;
    record(new RowSortStep(workspace_, name, std::move(order), std::move(before),
                           view_state(workspace_)));
    emit rowsMoved(name, moves);
    return true;
}

bool Session::edit_cell(std::size_t row, std::size_t display_index, const std::string& text) {
    Dataset* dataset = workspace_.current();
    if (dataset == nullptr) {
        return false;
    }
    Row before;
    if (row < dataset->data.size()) {
        before = dataset->data[row].to_row();
    }
    if (commit_cell_edit(*dataset, row, display_index, text) != CellEditResult::Stored) {
        return false;  // the account column, or a row gone meanwhile
    }
    Row after = dataset->data[row].to_row();
    const std::string name = *workspace_.current_dataset;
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
    if (!(undoing ? history_->canUndo() : history_->canRedo())) {
        return {};
    }
    auto* step = static_cast<HistoryStep*>(const_cast<QUndoCommand*>(
        history_->command(undoing ? history_->index() - 1 : history_->index())));
    if (step->forgotten()) {
        return {};
    }
    if (auto refusal = step->prepare(undoing)) {
        return {.box = Box{Box::Kind::Error, std::string(HISTORY_REFUSED_TITLE), *refusal}};
    }
    if (undoing) {
        history_->undo();
    } else {
        history_->redo();
    }
    // The step now holds what the datasets gave back to it.
    keep_history_within(*history_, history_budget_);
    emit historyChanged();
    const std::string step_text = utf8(step->text());
    if (workspace_.current() == nullptr) {
        workspace_.current_dataset.reset();
    }
    emit datasetsChanged();
    if (const auto* sort = dynamic_cast<const RowSortStep*>(step)) {
        emit rowsMoved(sort->name(), sort->moves(undoing));
    } else {
        emit currentDatasetChanged();
    }
    return {.status = std::string(undoing ? UNDONE_STATUS : REDONE_STATUS) + step_text,
            .tone = Tone::Notice};
}

}  // namespace torvane
