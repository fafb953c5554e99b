// The dataset toolbar's commands on the dataset map: rename, delete and sort. The window asks
// its questions and shows the results; these functions decide and change the map.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/dataset.h"

namespace torvane {

inline constexpr std::string_view NO_DATASET_SELECTED = "データセットが選択されていません";
inline constexpr std::string_view DATASET_NAME_IN_USE = "その名前は既に使用されています";
inline constexpr std::string_view DATASET_DELETED = "データセットを削除しました";
inline constexpr std::string_view NO_DATASETS = "データセットがありません";
inline constexpr std::string_view DATASETS_SORTED = "データセットを整頓しました";

// The warning NO_DATASET_SELECTED when there is no current dataset (absent, or naming no entry
// of the map); nullopt when rename and delete may go on to ask.
std::optional<std::string_view> current_dataset_warning(const DatasetMap& datasets,
                                                        const std::optional<std::string>& current);

enum class RenameStatus {
    NoCurrent,  // warning box NO_DATASET_SELECTED
    Unchanged,  // cancelled, empty or the same name: no message
    NameInUse,  // error box DATASET_NAME_IN_USE
    Renamed,    // status text (tone unchanged)
};
struct RenameResult {
    RenameStatus status;
    std::string message;  // the box or status text; empty for Unchanged
};

// Renames the current dataset to `answer` (nullopt: the input box was cancelled), taken exactly
// as typed. On success the record moves to the end of the map, unchanged, and `current` names it.
RenameResult rename_dataset(DatasetMap& datasets, std::optional<std::string>& current,
                            const std::optional<std::string>& answer);

// "「{name}」を削除しますか?"
std::string delete_question(std::string_view name);

// Removes the current dataset (the question answered Yes) and makes the first remaining entry
// current, or none. Returns the status text (tone unchanged), or nullopt when there was no
// current dataset. The window then draws `current` or clears the table.
std::optional<std::string> delete_dataset(DatasetMap& datasets,
                                          std::optional<std::string>& current);

// Reorders the map by a sort key (name, name_desc, date, date_desc, rows, rows_desc) (an unknown
// key sorts by name) with a stable sort; descending puts the greatest first and keeps equal keys in
// their previous order. A record without "created" counts as "". Names and times compare by code
// points.
void sort_datasets(DatasetMap& datasets, std::string_view key);

// Takes the data rows at the positions `rows` (ascending, each below the row count) out of the
// dataset, keeping the others in order; returns their cells in the same order. Headers, creation
// time and fingerprint stay.
std::vector<Row> remove_rows(Dataset& dataset, const std::vector<std::size_t>& rows);

// Puts rows back where remove_rows took them: `cells[k]` becomes data row `rows[k]` (ascending),
// the rows between them keeping their order.
void restore_rows(Dataset& dataset, const std::vector<std::size_t>& rows,
                  const std::vector<Row>& cells);

}  // namespace torvane
