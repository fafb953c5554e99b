// Sorting the current dataset's rows by a display column, and the heading-click direction rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/rules/types.h"

namespace torvane {

// The sort state of the table: the display index last sorted (-1 for none) and "asc" or "desc".
struct SortState {
    long column = -1;
    std::string order = "asc";
    friend bool operator==(const SortState&, const SortState&) = default;
};

// A click on display column i: the same column flips the direction ("asc" -> "desc", anything
// else -> "asc"); another column starts ascending.
SortState next_sort_state(const SortState& state, long column);

// The row order that sorts the dataset by display column i: position j of the result names the
// stored row that comes j-th. The account column ("科目", computed or the dataset's own) sorts by
// the lower-cased account computed from each row's shop name; any other column by the cells of
// the first header of that name. Stable; a descending sort compares in reverse and keeps equal
// rows in their previous order. Keys are computed once per row. An index outside the display
// columns throws std::out_of_range.
std::vector<std::uint32_t> sorted_row_order(const Dataset& dataset, const Rules& rules,
                                            std::size_t display_index, bool descending);

// Sorts the dataset's rows in place by display column i (sorted_row_order, then the reorder).
void sort_dataset_rows(Dataset& dataset, const Rules& rules, std::size_t display_index,
                       bool descending);

// "ソート中にエラーが発生しました: {error}", the text of the "ソートエラー" box.
std::string sort_error_text(std::string_view error);

// "列「{name}」を選択しました" for a display index inside the columns, else nothing.
std::optional<std::string> select_column_status(const std::vector<std::string>& columns,
                                                long display_index);

}  // namespace torvane
