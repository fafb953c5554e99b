/*
 * Carries out rename, delete and sort on a DatasetMap and the window's current-selection name, and
 * removes or restores data rows of one dataset. Sorting and row edits rebuild their container from
 * moved-out parts instead of editing in place, and restore_rows undoes remove_rows given the same
 * positions and the cells it returned.
 */
#include "core/datasets/commands.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace torvane {

std::optional<std::string_view> current_dataset_warning(const DatasetMap& datasets,
                                                        const std::optional<std::string>& current) {
    if (!current || !datasets.contains(*current)) {
        return NO_DATASET_SELECTED;
    }
    return std::nullopt;
}

RenameResult rename_dataset(DatasetMap& datasets, std::optional<std::string>& current,
                            const std::optional<std::string>& answer) {
    // Passing this check means `current` holds a name the map contains, so the dereferences and
    // at() below are valid.
    if (current_dataset_warning(datasets, current)) {
        return {RenameStatus::NoCurrent, std::string(NO_DATASET_SELECTED)};
    }
    // The same name is caught here, before the in-use test, which would otherwise report the
    // dataset's own name as taken.
    if (!answer || answer->empty() || *answer == *current) {
        return {RenameStatus::Unchanged, {}};
    }
    if (datasets.contains(*answer)) {
        return {RenameStatus::NameInUse, std::string(DATASET_NAME_IN_USE)};
    }
    // The record is moved out before the old key is erased; setting it under the new name puts it
    // at the end of the map.
    Dataset record = std::move(datasets.at(*current));
    datasets.erase(*current);
    datasets.set(*answer, std::move(record));
    current = *answer;
    return {RenameStatus::Renamed, "名前を「" + *answer + "」に変更しました"};
}

std::string delete_question(std::string_view name) {
    return "「" + std::string(name) + "」を削除しますか?";
}

std::optional<std::string> delete_dataset(DatasetMap& datasets,
                                          std::optional<std::string>& current) {
    if (current_dataset_warning(datasets, current)) {
        return std::nullopt;
    }
    datasets.erase(*current);
    current.reset();
    // The first entry in map order becomes current, so a map left empty leaves no selection.
    if (!datasets.empty()) {
        current = datasets.entry(0).first;
    }
    return std::string(DATASET_DELETED);
}

void sort_datasets(DatasetMap& datasets, std::string_view key) {
    using Entry = std::pair<std::string, Dataset>;
    // All entries are moved out and the map cleared, then set again in sorted order, so the map
    // takes the sort's order.
    std::vector<Entry> entries(std::make_move_iterator(datasets.begin()),
                               std::make_move_iterator(datasets.end()));
    datasets.clear();
    // std::string compares bytes as unsigned, which for UTF-8 is code-point order.
    auto by_name = [](const Entry& a, const Entry& b) { return a.first < b.first; };
    auto created = [](const Entry& e) -> std::string_view {
        // A record without a creation time compares as the empty string, before any record with a
        // non-empty time in ascending order.
        return e.second.has_created ? std::string_view(e.second.created) : std::string_view();
    };
    auto by_date = [created](const Entry& a, const Entry& b) { return created(a) < created(b); };
    auto by_rows = [](const Entry& a, const Entry& b) {
        return a.second.data.size() < b.second.data.size();
    };
    // Descending swaps the operands, so equal keys keep their order as in the ascending sort.
    auto reversed = [](auto less) {
        return [less](const Entry& a, const Entry& b) { return less(b, a); };
    };
    if (key == "name_desc") {
        std::stable_sort(entries.begin(), entries.end(), reversed(by_name));
    } else if (key == "date") {
        std::stable_sort(entries.begin(), entries.end(), by_date);
    } else if (key == "date_desc") {
        std::stable_sort(entries.begin(), entries.end(), reversed(by_date));
    } else if (key == "rows") {
        std::stable_sort(entries.begin(), entries.end(), by_rows);
    } else if (key == "rows_desc") {
        std::stable_sort(entries.begin(), entries.end(), reversed(by_rows));
    } else {
        std::stable_sort(entries.begin(), entries.end(), by_name);
    }
    for (auto& [name, record] : entries) {
        datasets.set(name, std::move(record));
    }
}

std::vector<Row> remove_rows(Dataset& dataset, const std::vector<std::size_t>& rows) {
    std::vector<Row> removed;
    removed.reserve(rows.size());
    RowStore kept;
    // The min keeps the kept-row count from wrapping below zero when more positions than rows are
    // given.
    kept.reserve(dataset.data.size() - std::min(rows.size(), dataset.data.size()), 0,
                 dataset.data.text_size());
    std::size_t next = 0;
    for (std::size_t r = 0; r < dataset.data.size(); ++r) {
        // One pass matches positions in ascending order, `next` advancing only on a hit: for rows
        // {1, 3} of five rows, rows 1 and 3 are returned and 0, 2, 4 kept.
        if (next < rows.size() && rows[next] == r) {
            removed.push_back(dataset.data[r].to_row());
            ++next;
        } else {
            kept.push_back(dataset.data[r]);
        }
    }
    dataset.data = std::move(kept);
    return removed;
}

void restore_rows(Dataset& dataset, const std::vector<std::size_t>& rows,
                  const std::vector<Row>& cells) {
    RowStore restored;
    const std::size_t total = dataset.data.size() + cells.size();
    restored.reserve(total, 0, dataset.data.text_size());
    std::size_t next = 0;
    std::size_t old = 0;
    // Each output position takes the next restored cell when its position comes up, otherwise the
    // next old row: old rows A, B, C with rows {1, 3} and cells X, Y give A, X, B, Y, C.
    for (std::size_t r = 0; r < total; ++r) {
        if (next < rows.size() && next < cells.size() && rows[next] == r) {
            restored.push_back(cells[next++]);
        } else if (old < dataset.data.size()) {
            restored.push_back(dataset.data[old++]);
        }
    }
    dataset.data = std::move(restored);
}

}  // namespace torvane
