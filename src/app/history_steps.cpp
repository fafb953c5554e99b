#include "app/history_steps.h"

#include <QUndoStack>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "app/history_spill.h"
#include "app/qt_text.h"
#include "app/window_texts.h"
#include "core/datasets/commands.h"
#include "core/rules/kamoku_file.h"
#include "core/rules/kamoku_lock.h"
#include "core/text/safe_write.h"

namespace torvane {

namespace {

std::size_t row_bytes(const Row& row) {
    std::size_t bytes = row.capacity() * sizeof(std::string);
    for (const std::string& cell : row) {
        bytes += cell.capacity();
    }
    return bytes;
}

std::size_t dataset_bytes(const Dataset& dataset) {
    return dataset.data.held_bytes() + row_bytes(dataset.headers) + dataset.created.capacity();
}

// The history's own steps; every command it holds is one.
HistoryStep& step_at(QUndoStack& history, int index) {
    return *static_cast<HistoryStep*>(const_cast<QUndoCommand*>(history.command(index)));
}

// Moves the records into a new map in the order of `names`; a name the map lacks is skipped and
// a record `names` leaves out goes after them, in its present order.
void arrange(DatasetMap& datasets, const std::vector<std::string>& names) {
    DatasetMap arranged;
    for (const std::string& name : names) {
        if (Dataset* record = datasets.find(name)) {
            arranged.set(name, std::move(*record));
            datasets.erase(name);
        }
    }
    for (auto& [name, record] : datasets) {
        arranged.set(name, std::move(record));
    }
    datasets = std::move(arranged);
}

// A list of plain numbers as the bytes it holds.
template <typename Number>
void write_numbers(SpillWriter& out, const std::vector<Number>& numbers) {
    out.text(std::string_view(reinterpret_cast<const char*>(numbers.data()),
                              numbers.size() * sizeof(Number)));
}

template <typename Number>
std::vector<Number> read_numbers(SpillReader& in) {
    const std::string bytes = in.text();
    std::vector<Number> numbers(bytes.size() / sizeof(Number));
    std::memcpy(numbers.data(), bytes.data(), numbers.size() * sizeof(Number));
    return numbers;
}

}  // namespace

// --- every step ---

HistoryStep::~HistoryStep() {
    discard_spill();
}

void HistoryStep::discard_spill() {
    if (spilled()) {
        std::error_code ignored;
        std::filesystem::remove(spill_file_, ignored);
        spill_file_.clear();
    }
}

bool HistoryStep::spill(SpillFolder& folder) {
    if (spilled() || forgotten_ || dropped_ || !can_spill()) {
        return false;
    }
    std::filesystem::path file;
    try {
        file = folder.new_file();
        SpillWriter out(file);
        write_held(out);
        out.finish();
    } catch (const std::exception&) {
        // No room in the temporary folder: the step keeps what it holds in memory.
        if (!file.empty()) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
        return false;
    }
    release();
    spill_file_ = std::move(file);
    return true;
}

std::optional<std::string> HistoryStep::make_ready(bool undoing) {
    if (spilled()) {
        try {
            SpillReader in(spill_file_);
            read_held(in);
        } catch (const std::exception& e) {
            release();  // whatever came back before the failure; the file stays for a new try
            return std::string(HISTORY_FILE_UNREADABLE) + e.what();
        }
        discard_spill();
    }
    return prepare(undoing);
}

const char* const RULE_FILE_CHANGED = "kamoku.txtはこの操作の後に変更されているため、";

ViewState view_state(const Workspace& workspace) {
    return {workspace.current_dataset, workspace.sort_column_index, workspace.sort_order};
}

void set_view_state(Workspace& workspace, ViewState view) {
    workspace.current_dataset = std::move(view.current);
    workspace.sort_column_index = view.sort_column_index;
    workspace.sort_order = std::move(view.sort_order);
}

void place_entry(DatasetMap& datasets, std::size_t position, std::string name, Dataset record) {
    DatasetMap placed;
    std::size_t i = 0;
    bool done = false;
    for (auto& [key, value] : datasets) {
        if (i++ == position) {
            placed.set(name, std::move(record));
            done = true;
        }
        placed.set(key, std::move(value));
    }
    if (!done) {
        placed.set(name, std::move(record));
    }
    datasets = std::move(placed);
}

std::size_t entry_position(const DatasetMap& datasets, const std::string& name) {
    std::size_t i = 0;
    for (const auto& [key, value] : datasets) {
        if (key == name) {
            return i;
        }
        ++i;
    }
    return datasets.size();
}

// --- cell edits ---

CellEditStep::CellEditStep(Workspace& workspace, std::string name, std::size_t row, Row before,
                           Row after)
    : HistoryStep(qs(STEP_CELL_EDIT)),
      workspace_(workspace),
      name_(std::move(name)),
      row_(row),
      before_(std::move(before)),
      after_(std::move(after)) {}

std::size_t CellEditStep::held_bytes() const {
    return name_.capacity() + row_bytes(before_) + row_bytes(after_);
}

void CellEditStep::release() {
    Row().swap(before_);
    Row().swap(after_);
}

void CellEditStep::write_held(SpillWriter& out) const {
    out.row(before_);
    out.row(after_);
}

void CellEditStep::read_held(SpillReader& in) {
    before_ = in.row();
    after_ = in.row();
}

void CellEditStep::take(bool undoing) {
    Dataset* dataset = workspace_.datasets.find(name_);
    if (dataset == nullptr || row_ >= dataset->data.size()) {
        return;
    }
    dataset->data.set_row(row_, undoing ? before_ : after_);
    workspace_.current_dataset = name_;
}

// --- row sorts ---

RowSortStep::RowSortStep(Workspace& workspace, std::string name, std::vector<std::uint32_t> order,
                         ViewState before, ViewState after)
    : HistoryStep(qs(STEP_ROW_SORT)),
      workspace_(workspace),
      name_(std::move(name)),
      order_(std::move(order)),
      before_(std::move(before)),
      after_(std::move(after)) {
    order_.shrink_to_fit();
}

std::size_t RowSortStep::held_bytes() const {
    return order_.capacity() * sizeof(std::uint32_t) + name_.capacity();
}

void RowSortStep::release() {
    std::vector<std::uint32_t>().swap(order_);
}

void RowSortStep::write_held(SpillWriter& out) const {
    write_numbers(out, order_);
}

void RowSortStep::read_held(SpillReader& in) {
    order_ = read_numbers<std::uint32_t>(in);
}

std::vector<std::uint32_t> RowSortStep::moves(bool undoing) const {
    if (!undoing) {
        return order_;
    }
    // Old row order[i] is new row i: back by the inverse permutation.
    std::vector<std::uint32_t> inverse(order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        inverse[order_[i]] = static_cast<std::uint32_t>(i);
    }
    return inverse;
}

void RowSortStep::take(bool undoing) {
    Dataset* dataset = workspace_.datasets.find(name_);
    if (dataset == nullptr || dataset->data.size() != order_.size()) {
        return;
    }
    dataset->data.reorder(moves(undoing));
    set_view_state(workspace_, undoing ? before_ : after_);
}

// --- one entry there or not ---

EntrySwapStep::EntrySwapStep(const QString& text, Workspace& workspace, std::string name,
                             std::size_t position, std::optional<Dataset> other,
                             ViewState other_view)
    : HistoryStep(text),
      workspace_(workspace),
      name_(std::move(name)),
      position_(position),
      other_(std::move(other)),
      other_view_(std::move(other_view)) {}

std::size_t EntrySwapStep::held_bytes() const {
    return other_ ? dataset_bytes(*other_) : 0;
}

void EntrySwapStep::release() {
    other_.reset();
}

void EntrySwapStep::write_held(SpillWriter& out) const {
    out.size(other_ ? 1 : 0);
    if (other_) {
        out.dataset(*other_);
    }
}

void EntrySwapStep::read_held(SpillReader& in) {
    other_.reset();
    if (in.size() != 0) {
        other_ = in.dataset();
    }
}

void EntrySwapStep::take(bool) {
    std::optional<Dataset> shown;
    if (Dataset* record = workspace_.datasets.find(name_)) {
        shown = std::move(*record);
        workspace_.datasets.erase(name_);
    }
    if (other_) {
        place_entry(workspace_.datasets, position_, name_, std::move(*other_));
    }
    other_ = std::move(shown);
    ViewState view = view_state(workspace_);
    set_view_state(workspace_, std::move(other_view_));
    other_view_ = std::move(view);
}

// --- rows taken out ---

RowsRemovedStep::RowsRemovedStep(const QString& text, Workspace& workspace, std::string name,
                                 std::vector<std::size_t> rows, std::vector<Row> cells)
    : HistoryStep(text),
      workspace_(workspace),
      name_(std::move(name)),
      rows_(std::move(rows)),
      cells_(std::move(cells)) {}

std::size_t RowsRemovedStep::held_bytes() const {
    std::size_t bytes = name_.capacity() + rows_.capacity() * sizeof(std::size_t);
    for (const Row& row : cells_) {
        bytes += row_bytes(row);
    }
    return bytes;
}

void RowsRemovedStep::release() {
    std::vector<std::size_t>().swap(rows_);
    std::vector<Row>().swap(cells_);
}

void RowsRemovedStep::write_held(SpillWriter& out) const {
    write_numbers(out, rows_);
    out.rows(cells_);
}

void RowsRemovedStep::read_held(SpillReader& in) {
    rows_ = read_numbers<std::size_t>(in);
    cells_ = in.rows();
}

void RowsRemovedStep::take(bool undoing) {
    Dataset* dataset = workspace_.datasets.find(name_);
    if (dataset == nullptr) {
        return;
    }
    if (undoing) {
        restore_rows(*dataset, rows_, cells_);
    } else {
        remove_rows(*dataset, rows_);
    }
    if (workspace_.current_dataset != name_) {
        // Shown as a pick of the selector shows it: without a sort marker.
        workspace_.current_dataset = name_;
        workspace_.sort_column_index = -1;
    }
}

// --- renames ---

RenameStep::RenameStep(const QString& text, Workspace& workspace, std::string from, std::string to,
                       std::size_t position, ViewState before, ViewState after)
    : HistoryStep(text),
      workspace_(workspace),
      from_(std::move(from)),
      to_(std::move(to)),
      position_(position),
      before_(std::move(before)),
      after_(std::move(after)) {}

void RenameStep::take(bool undoing) {
    const std::string& old_name = undoing ? to_ : from_;
    const std::string& new_name = undoing ? from_ : to_;
    Dataset* record = workspace_.datasets.find(old_name);
    if (record == nullptr || workspace_.datasets.contains(new_name)) {
        return;
    }
    Dataset moved = std::move(*record);
    workspace_.datasets.erase(old_name);
    place_entry(workspace_.datasets, undoing ? position_ : workspace_.datasets.size(), new_name,
                std::move(moved));
    set_view_state(workspace_, undoing ? before_ : after_);
}

// --- dataset order ---

DatasetOrderStep::DatasetOrderStep(const QString& text, Workspace& workspace,
                                   std::vector<std::string> before, std::vector<std::string> after)
    : HistoryStep(text),
      workspace_(workspace),
      before_(std::move(before)),
      after_(std::move(after)) {}

void DatasetOrderStep::take(bool undoing) {
    arrange(workspace_.datasets, undoing ? before_ : after_);
}

// --- project open ---

WorkspaceSwapStep::WorkspaceSwapStep(const QString& text, Workspace& workspace, DatasetMap other,
                                     ViewState other_view,
                                     std::optional<std::filesystem::path> other_file)
    : HistoryStep(text),
      workspace_(workspace),
      other_(std::move(other)),
      other_view_(std::move(other_view)),
      other_file_(std::move(other_file)) {}

std::size_t WorkspaceSwapStep::held_bytes() const {
    std::size_t bytes = 0;
    for (const auto& [name, record] : other_) {
        bytes += name.capacity() + dataset_bytes(record);
    }
    return bytes;
}

void WorkspaceSwapStep::release() {
    other_ = DatasetMap();
}

void WorkspaceSwapStep::write_held(SpillWriter& out) const {
    out.size(other_.size());
    for (const auto& [name, record] : other_) {
        out.text(name);
        out.dataset(record);
    }
}

void WorkspaceSwapStep::read_held(SpillReader& in) {
    other_ = DatasetMap();
    const std::uint64_t count = in.size();
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string name = in.text();
        other_.set(name, in.dataset());
    }
}

void WorkspaceSwapStep::take(bool) {
    std::swap(workspace_.datasets, other_);
    std::swap(workspace_.project_file, other_file_);
    ViewState view = view_state(workspace_);
    set_view_state(workspace_, std::move(other_view_));
    other_view_ = std::move(view);
}

// --- the rule file ---

std::optional<std::string> read_rule_file(const std::filesystem::path& base) {
    const std::filesystem::path path = base / std::filesystem::u8path(KAMOKU_FILE_NAME);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("kamoku.txtを読み込めません");
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

RuleFileStep::RuleFileStep(const QString& text, std::filesystem::path base,
                           std::optional<std::string> before, std::optional<std::string> after,
                           std::ostream& console, std::function<void()> reload)
    : HistoryStep(text),
      base_(std::move(base)),
      before_(std::move(before)),
      after_(std::move(after)),
      console_(console),
      reload_(std::move(reload)) {}

std::size_t RuleFileStep::held_bytes() const {
    return (before_ ? before_->capacity() : 0) + (after_ ? after_->capacity() : 0);
}

std::optional<std::string> RuleFileStep::prepare(bool undoing) {
    const std::optional<std::string>& left = undoing ? after_ : before_;
    const std::optional<std::string>& wanted = undoing ? before_ : after_;
    // Held from the check to the write, so that no other writer comes between them.
    KamokuFileLock lock(base_);
    if (read_rule_file(base_) != left) {
        return std::string(RULE_FILE_CHANGED) + (undoing ? "元に戻せません" : "やり直せません");
    }
    const std::filesystem::path path = base_ / std::filesystem::u8path(KAMOKU_FILE_NAME);
    if (wanted) {
        write_file_safely(path, *wanted, console_);
    } else {
        // No file before the step: the file the step made goes. Made through a link, that is
        // the file the link names; the link stays, as it was before the step.
        std::filesystem::remove(resolve_link_target(path));
    }
    return std::nullopt;
}

void RuleFileStep::release() {
    before_.reset();
    after_.reset();
}

void RuleFileStep::write_held(SpillWriter& out) const {
    out.optional_text(before_);
    out.optional_text(after_);
}

void RuleFileStep::read_held(SpillReader& in) {
    before_ = in.optional_text();
    after_ = in.optional_text();
}

void RuleFileStep::take(bool) {
    reload_();
}

// --- the budget ---

std::size_t history_bytes(const QUndoStack& history) {
    std::size_t bytes = 0;
    for (int i = 0; i < history.count(); ++i) {
        bytes +=
            HISTORY_STEP_COST + static_cast<const HistoryStep*>(history.command(i))->held_bytes();
    }
    return bytes;
}

void keep_history_within(QUndoStack& history, std::size_t budget, SpillFolder* spill) {
    std::size_t bytes = history_bytes(history);
    // The steps from the saved state on: none when it was undone and left behind (-1).
    const int clean = history.cleanIndex();
    // Oldest first: the history then always ends, going back, at its first forgotten step.
    for (int i = 0; bytes > budget && i + 1 < history.count(); ++i) {
        HistoryStep& step = step_at(history, i);
        const std::size_t held = step.held_bytes();
        if (clean >= 0 && i < clean) {
            if (!step.forgotten()) {
                bytes -= held;
                step.forget();
            }
        } else if (spill != nullptr && held >= HISTORY_SPILL_MIN_BYTES && step.spill(*spill)) {
            bytes -= held;
        }
    }
}

}  // namespace torvane
