// The dataset toolbar's commands on the dataset map: rename, delete and sort. The window asks
// its questions and shows the results; these functions decide and change the map.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/datasets/dataset.h"

namespace torvane {

inline constexpr std::string_view NO_DATASET_SELECTED = "データセットが選択されていません";
inline constexpr std::string_view DATASET_NAME_IN_USE = "その名前は既に使用されています";
inline constexpr std::string_view RENAME_TITLE = "名前変更";
inline constexpr std::string_view RENAME_PROMPT = "新しい名前を入力:";
inline constexpr std::string_view DELETE_TITLE = "確認";
inline constexpr std::string_view DATASET_DELETED = "データセットを削除しました";
inline constexpr std::string_view NO_DATASETS = "データセットがありません";
inline constexpr std::string_view NO_DATASETS_TITLE = "情報";
inline constexpr std::string_view SORT_TITLE = "データセット整頓";
inline constexpr std::string_view SORT_PROMPT = "整頓方法を選択してください:";
inline constexpr std::string_view SORT_APPLY = "適用";
inline constexpr std::string_view SORT_CANCEL = "キャンセル";
inline constexpr std::string_view DATASETS_SORTED = "データセットを整頓しました";

struct SortChoice {
    std::string_view label;
    std::string_view key;
};
// The sort dialog's radio buttons, top to bottom; the first is chosen at the start.
inline constexpr std::array<SortChoice, 6> SORT_CHOICES = {{
    {"名前順（昇順 A→Z）", "name"},
    {"名前順（降順 Z→A）", "name_desc"},
    {"作成日時順（古い→新しい）", "date"},
    {"作成日時順（新しい→古い）", "date_desc"},
    {"行数順（少ない→多い）", "rows"},
    {"行数順（多い→少ない）", "rows_desc"},
}};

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

// Reorders the map by the key of SORT_CHOICES (an unknown key sorts by name) with a stable sort;
// descending puts the greatest first and keeps equal keys in their previous order. A record
// without "created" counts as "". Names and times compare by code points.
void sort_datasets(DatasetMap& datasets, std::string_view key);

}  // namespace torvane
