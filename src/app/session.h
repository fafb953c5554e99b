// The window's document: the open datasets (the workspace), the loaded rules, the undo history and
// whether there is unsaved work. It knows nothing of widgets: its commands change the state and
// return an Outcome, and it says what changed through signals, from which the window refreshes
// what it shows. The window asks the person whatever a command needs before calling it.
#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/history_steps.h"
#include "core/clock.h"
#include "core/datasets/import_statement.h"
#include "core/datasets/workspace.h"
#include "core/report.h"
#include "core/rules/types.h"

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
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

class Session : public QObject {
    Q_OBJECT
  public:
    // `history_budget`: the most bytes the undo history keeps (see keep_history_within).
    explicit Session(std::size_t history_budget = HISTORY_BUDGET, QObject* parent = nullptr);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Workspace& workspace() const { return workspace_; }
    // For the commands that have not moved here yet: they change the workspace themselves and
    // show the change on their own.
    Workspace& workspace() { return workspace_; }
    const Rules& rules() const { return rules_; }
    Rules& rules() { return rules_; }
    // Replaces the rules (a reload of the definition files, a rewrite of the rule file).
    void set_rules(Rules rules);
    void set_kamoku_data(KamokuData kamoku_data);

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
    StoredStatement import_statement(const std::filesystem::path& path, ImportedTable table,
                                     const Clock& clock);
    // Puts the datasets of the project file `path` in place of the open ones, which the history
    // keeps; the first becomes current (none when there is none). Nothing is then unsaved.
    void open_project(const std::filesystem::path& path, DatasetMap datasets);
    // Stores `merged` as the merged view (replacing the one before, kept in the history) and
    // makes it current, unsorted.
    Outcome show_merged_view(Dataset merged);
    // Takes the rows at `rows` (ascending) out of the dataset `name`, those that still hold
    // `cells`, as one step; `name` becomes current. Nothing happens when none is left to take.
    Outcome remove_present_rows(const std::string& name, const std::vector<std::size_t>& rows,
                                const std::vector<Row>& cells);
    // Puts the rows of the dataset `name` in the order `order` (new row i is old row order[i]),
    // computed for the sort state now in the workspace, which was `before`; false when there is
    // no such dataset any more.
    bool sort_rows(const std::string& name, std::vector<std::uint32_t> order, ViewState before);
    // Stores `text` in display column `display_index` of row `row` of the current dataset, as
    // typed; false when nothing was stored (no current dataset, the account column, a row gone).
    // The step is recorded when the row changed.
    bool edit_cell(std::size_t row, std::size_t display_index, const std::string& text);
    // Takes the step before (after) the present one. A rule-file step that cannot be taken now
    // ends in an error box.
    Outcome undo();
    Outcome redo();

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
    void busyChanged(bool busy);
    void modifiedChanged(bool modified);
    // Steps were added, taken or forgotten: what can be undone or redone may differ.
    void historyChanged();

  public:
    // Long work is under way (set by whoever runs it).
    bool busy() const { return busy_; }
    void set_busy(bool busy);

  private:
    Outcome take_step(bool undoing);
    void check_modified();

    Workspace workspace_;
    Rules rules_;  // kamoku_data, KAMOKU_SYMBOLS, KAMOKU_TYPES and the three keyword lists
    QUndoStack* history_;
    std::size_t history_budget_;
    bool modified_ = false;
    bool busy_ = false;
};

}  // namespace torvane
