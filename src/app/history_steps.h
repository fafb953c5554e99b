// The steps of the window's undo history. Each step is pushed after its command has run (its
// first redo does nothing) and holds only what it needs to go back and forth: a sort keeps the
// order it applied, not the rows; an edit keeps the row's cells before and after; a removed
// dataset is kept whole, as it can be brought back. The history as a whole keeps its memory
// within a budget: past it, its oldest steps from before the last save are forgotten (given up),
// and undo stops before them; the steps since the last save, which may be the only way back to
// work saved nowhere, are never forgotten: what they hold moves to a private temporary file
// (history_spill.h) and comes back when the step is taken.
#pragma once

#include <QUndoCommand>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/datasets/workspace.h"

class QUndoStack;

namespace torvane {
class SpillFolder;
class SpillReader;
class SpillWriter;
}  // namespace torvane

namespace torvane {

// What the window shows besides the datasets, brought back with them.
struct ViewState {
    std::optional<std::string> current;
    long sort_column_index = -1;
    std::string sort_order = "asc";
};
ViewState view_state(const Workspace& workspace);
void set_view_state(Workspace& workspace, ViewState view);

// The most the history keeps in memory, steps and what they hold together (the newest step
// aside, see keep_history_within).
inline constexpr std::size_t HISTORY_BUDGET = std::size_t{48} << 20;
// What a step costs besides what it holds: the command object, its text and the stack's entry.
inline constexpr std::size_t HISTORY_STEP_COST = 256;
// The least a step must hold for it to move to a temporary file rather than stay in memory.
inline constexpr std::size_t HISTORY_SPILL_MIN_BYTES = std::size_t{64} << 10;

class HistoryStep : public QUndoCommand {
  public:
    explicit HistoryStep(const QString& text) : QUndoCommand(text) {}
    ~HistoryStep() override;

    // Whether the step changes what a project file would save.
    virtual bool changes_project() const { return true; }
    // Runs just before the step is undone (or redone); a text when it cannot be taken now,
    // which the window shows instead of taking it.
    virtual std::optional<std::string> prepare(bool /*undoing*/) { return std::nullopt; }
    // Bytes the step keeps beyond its own size, for the history's budget.
    virtual std::size_t held_bytes() const { return 0; }
    // Gives up what the step holds: a forgotten step cannot be taken any more, and the history
    // stops before it. What the datasets and files hold now stays as it is.
    void forget() {
        forgotten_ = true;
        release();
        discard_spill();
    }
    bool forgotten() const { return forgotten_; }
    // Takes the step out of the history, which then passes over it both ways: for a step that
    // cannot be taken any more (the rule file changed since), so that the steps behind it stay
    // within reach. What the datasets and files hold now stays as it is.
    void drop() {
        dropped_ = true;
        release();
        discard_spill();
    }
    bool dropped() const { return dropped_; }
    // Whether a refusal to take the step may offer to drop it (see Session::drop_refused_step).
    virtual bool droppable() const { return false; }
    // Moves what the step holds into a new file of `folder` and frees it from memory. False
    // when the step holds nothing it can move, or the file could not be written: the step then
    // keeps what it holds.
    bool spill(SpillFolder& folder);
    bool spilled() const { return !spill_file_.empty(); }
    // Brings back what spill moved out (a text when the file cannot be read), then prepares the
    // step: what Session runs before it takes a step.
    std::optional<std::string> make_ready(bool undoing);

    void undo() final {
        if (!dropped_) {
            take(true);
        }
    }
    void redo() final {
        if (first_redo_) {
            first_redo_ = false;  // the command itself has done the work
            return;
        }
        if (!dropped_) {
            take(false);
        }
    }

  protected:
    virtual void take(bool undoing) = 0;
    // Frees what held_bytes counts.
    virtual void release() {}
    // Writes what held_bytes counts, and reads it back in place of what release freed; a step
    // that leaves them out is never spilled.
    virtual bool can_spill() const { return false; }
    virtual void write_held(SpillWriter& /*out*/) const {}
    virtual void read_held(SpillReader& /*in*/) {}

  private:
    void discard_spill();
    std::filesystem::path spill_file_;  // what the step holds, while it is out of memory
    bool first_redo_ = true;
    bool forgotten_ = false;
    bool dropped_ = false;
};

// The bytes the history holds in memory: each step's held bytes and HISTORY_STEP_COST.
std::size_t history_bytes(const QUndoStack& history);
// Brings the history's memory within `budget` bytes, oldest steps first: a step from before the
// stack's clean index (the last save or open) is forgotten; a later one, or any when the saved
// state was undone and left behind, moves what it holds to a file of `spill` (when it holds at
// least HISTORY_SPILL_MIN_BYTES) and is never forgotten, so no step that may be the only way
// back to work saved nowhere is given up. Without `spill`, or when its file cannot be written,
// such a step stays in memory. The newest step stays in memory whatever it holds, so that the
// last command undoes at once.
void keep_history_within(QUndoStack& history, std::size_t budget = HISTORY_BUDGET,
                         SpillFolder* spill = nullptr);

// A cell edit: row `row` of the dataset `name` had `before` and has `after`.
class CellEditStep : public HistoryStep {
  public:
    CellEditStep(Workspace& workspace, std::string name, std::size_t row, Row before, Row after);
    std::size_t held_bytes() const override;

  protected:
    void take(bool undoing) override;
    void release() override;
    bool can_spill() const override { return true; }
    void write_held(SpillWriter& out) const override;
    void read_held(SpillReader& in) override;

  private:
    Workspace& workspace_;
    std::string name_;
    std::size_t row_;
    Row before_;
    Row after_;
};

// A row sort of the dataset `name`: new row i was old row order[i].
class RowSortStep : public HistoryStep {
  public:
    RowSortStep(Workspace& workspace, std::string name, std::vector<std::uint32_t> order,
                ViewState before, ViewState after);
    std::size_t held_bytes() const override;
    const std::string& name() const { return name_; }
    // The rows' move of going back (`undoing`) or forth: new row i is old row moves[i].
    std::vector<std::uint32_t> moves(bool undoing) const;

  protected:
    void take(bool undoing) override;
    void release() override;
    bool can_spill() const override { return true; }
    void write_held(SpillWriter& out) const override;
    void read_held(SpillReader& in) override;

  private:
    Workspace& workspace_;
    std::string name_;
    std::vector<std::uint32_t> order_;
    ViewState before_;
    ViewState after_;
};

// One entry of the map that is there on one side of the step and absent or different on the
// other: a deletion, an import, the merged view made or replaced. `other` is the entry's record
// on the side not shown now (none: absent there), `position` where it stands when present.
class EntrySwapStep : public HistoryStep {
  public:
    EntrySwapStep(const QString& text, Workspace& workspace, std::string name, std::size_t position,
                  std::optional<Dataset> other, ViewState other_view);
    std::size_t held_bytes() const override;

  protected:
    void take(bool undoing) override;
    void release() override;
    bool can_spill() const override { return true; }
    void write_held(SpillWriter& out) const override;
    void read_held(SpillReader& in) override;

  private:
    Workspace& workspace_;
    std::string name_;
    std::size_t position_;
    std::optional<Dataset> other_;
    ViewState other_view_;
};

// Rows taken out of the dataset `name`: `cells[k]` stood at data row `rows[k]` (ascending).
class RowsRemovedStep : public HistoryStep {
  public:
    RowsRemovedStep(const QString& text, Workspace& workspace, std::string name,
                    std::vector<std::size_t> rows, std::vector<Row> cells);
    std::size_t held_bytes() const override;

  protected:
    void take(bool undoing) override;
    void release() override;
    bool can_spill() const override { return true; }
    void write_held(SpillWriter& out) const override;
    void read_held(SpillReader& in) override;

  private:
    Workspace& workspace_;
    std::string name_;
    std::vector<std::size_t> rows_;
    std::vector<Row> cells_;
};

// A rename: the record `from` at `position` became `to` at the end of the map.
class RenameStep : public HistoryStep {
  public:
    RenameStep(const QString& text, Workspace& workspace, std::string from, std::string to,
               std::size_t position, ViewState before, ViewState after);

  protected:
    void take(bool undoing) override;

  private:
    Workspace& workspace_;
    std::string from_;
    std::string to_;
    std::size_t position_;
    ViewState before_;
    ViewState after_;
};

// A new order of the same datasets.
class DatasetOrderStep : public HistoryStep {
  public:
    DatasetOrderStep(const QString& text, Workspace& workspace, std::vector<std::string> before,
                     std::vector<std::string> after);

  protected:
    void take(bool undoing) override;

  private:
    Workspace& workspace_;
    std::vector<std::string> before_;
    std::vector<std::string> after_;
};

// A project opened: the whole map, what was shown and the project file, swapped.
class WorkspaceSwapStep : public HistoryStep {
  public:
    WorkspaceSwapStep(const QString& text, Workspace& workspace, DatasetMap other,
                      ViewState other_view, std::optional<std::filesystem::path> other_file);
    std::size_t held_bytes() const override;

  protected:
    void take(bool undoing) override;
    void release() override;
    bool can_spill() const override { return true; }
    void write_held(SpillWriter& out) const override;
    void read_held(SpillReader& in) override;

  private:
    Workspace& workspace_;
    DatasetMap other_;
    ViewState other_view_;
    std::optional<std::filesystem::path> other_file_;
};

// A change of the rule file kamoku.txt by this program: its bytes before (none: no file) and
// after. Going back or forth writes the other side's bytes through the safe writer under the
// rule file's lock, and is refused when the file no longer holds the bytes the step left there.
class RuleFileStep : public HistoryStep {
  public:
    RuleFileStep(const QString& text, std::filesystem::path base, std::optional<std::string> before,
                 std::optional<std::string> after, std::ostream& console,
                 std::function<void()> reload);
    bool changes_project() const override { return false; }
    bool droppable() const override { return true; }
    std::optional<std::string> prepare(bool undoing) override;
    std::size_t held_bytes() const override;

  protected:
    void take(bool undoing) override;
    void release() override;
    bool can_spill() const override { return true; }
    void write_held(SpillWriter& out) const override;
    void read_held(SpillReader& in) override;

  private:
    std::filesystem::path base_;
    std::optional<std::string> before_;
    std::optional<std::string> after_;
    std::ostream& console_;
    std::function<void()> reload_;
};

// The bytes of base/kamoku.txt, none when there is no such file. Throws when it cannot be read.
std::optional<std::string> read_rule_file(const std::filesystem::path& base);

// The start of the refusal when the rule file changed after a step: "元に戻せません" or
// "やり直せません" follows.
extern const char* const RULE_FILE_CHANGED;

// Puts `record` under `name` at `position` of the map (at the end when past it).
void place_entry(DatasetMap& datasets, std::size_t position, std::string name, Dataset record);
// The position of `name` in the map; its size when absent.
std::size_t entry_position(const DatasetMap& datasets, const std::string& name);

}  // namespace torvane
