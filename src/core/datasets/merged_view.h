// The overview of all datasets and the merged view: several datasets of one company joined into
// one table, their columns matched by name once the month markers are removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/dataset.h"

namespace torvane {

inline constexpr std::string_view MERGED_VIEW_NAME = "_統合ビュー";
inline constexpr std::string_view SOURCE_FILE_COLUMN = "ソースファイル";

inline constexpr std::string_view OVERVIEW_EMPTY = "表示するデータセットがありません。";
inline constexpr std::string_view MERGE_NOTHING_SELECTED = "データセットが選択されていません。";
inline constexpr std::string_view MERGE_SEVERAL_COMPANIES = "複数社の明細は同時に開けません。";

struct OverviewRow {
    std::string name;
    std::size_t rows = 0;     // data rows
    std::size_t columns = 0;  // header cells
    std::string created;      // as overview_created_text shows it
    friend bool operator==(const OverviewRow&, const OverviewRow&) = default;
};

// Every dataset whose name does not begin with "_", in name (code-point) order.
std::vector<OverviewRow> overview_rows(const DatasetMap& datasets);

// The creation time as the overview shows it: an ISO 8601 date or date-time as
// "%Y-%m-%d %H:%M:%S" (fraction dropped, a date alone at 00:00:00, a zone offset dropped
// without conversion); any other text as stored; "" stays "".
std::string overview_created_text(std::string_view created);

// The leading run of ASCII letters lower-cased; a name not beginning with one, whole and
// lower-cased.
std::string company_identifier(std::string_view name);

// The column name under which columns of different datasets are matched: a leading month
// ("10月 "), "(10月)" and "10月度 " markers removed (Unicode digits and white space), then trimmed.
std::string normalize_header(std::string_view header);

enum class MergeRefusal {
    NothingSelected,  // warning box MERGE_NOTHING_SELECTED
    SeveralCompanies  // error box MERGE_SEVERAL_COMPANIES
};
// The merge button's checks on the selected names (in the overview's order). Names beginning
// with "_" take no part in the company test, and a single name is not tested.
std::optional<MergeRefusal> check_merge_selection(const std::vector<std::string>& names);
std::string_view merge_refusal_text(MergeRefusal refusal);

// The merged view of the named datasets in the given order (names not in the map skipped):
// "ソースファイル" and the normalised columns in order of first appearance; each row starts with
// its dataset's name; when two headers of a dataset normalise alike the later one's cell wins.
// hash is "".
Dataset merge_datasets(const DatasetMap& datasets, const std::vector<std::string>& names,
                       std::string created);
// The same with rows left out: row r of the dataset named names[i] is taken only when
// keep[i][r] is not 0. A kept row's ソースファイル cell names its own dataset, the first in merge
// order that holds it (the window's 重複を除く and `torvane-cli merge --dedupe` alike).
Dataset merge_datasets(const DatasetMap& datasets, const std::vector<std::string>& names,
                       std::string created, const std::vector<std::vector<std::uint8_t>>& keep);

// Builds the merged view and stores it under MERGED_VIEW_NAME: an existing entry is replaced in
// its place, a new one goes to the end. Returns false, changing nothing, for an empty list.
bool store_merged_view(DatasetMap& datasets, const std::vector<std::string>& names,
                       std::string created);

// "「_統合ビュー」を表示中 ({n}個のデータを統合)", shown in the success tone.
std::string merged_view_status(std::size_t name_count);
// The same after a merge that left repeated rows out:
// "「_統合ビュー」を表示中 ({n}個のデータを統合、重複{m}行を除外)".
std::string merged_view_status(std::size_t name_count, std::size_t held_back);

}  // namespace torvane
