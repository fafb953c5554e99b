#include "core/table/sorting.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "core/rules/classify.h"
#include "core/table/display.h"
#include "core/text/number.h"
#include "core/text/unicode.h"

namespace torvane {

SortState next_sort_state(const SortState& state, long column) {
    if (column == state.column) {
        return {column, state.order == "asc" ? "desc" : "asc"};
    }
    return {column, "asc"};
}

namespace {

// The number a cell reads as once its ASCII commas are gone, if any.
std::optional<double> number_without_commas(std::string_view cell) {
    if (cell.find(',') == std::string_view::npos) {
        return parse_decimal(cell);
    }
    std::string stripped;
    stripped.reserve(cell.size());
    for (char c : cell) {
        if (c != ',') {
            stripped += c;
        }
    }
    return parse_decimal(stripped);
}

bool number_less(double a, double b) {
    if (std::isnan(a)) {
        return false;
    }
    return std::isnan(b) || a < b;
}

// A key in the form the sort compares: the group, then the number or the rank of the text among
// the column's distinct lower-cased texts (so comparisons never touch the texts themselves).
struct CompactKey {
    int group;
    double number;
    std::uint32_t rank;
};

bool compact_less(const CompactKey& a, const CompactKey& b) {
    if (a.group != b.group) {
        return a.group < b.group;
    }
    if (a.group == 0) {
        return number_less(a.number, b.number);
    }
    return a.group == 1 && a.rank < b.rank;
}

// Gives each distinct text its rank in code-point order (UTF-8 byte order is code-point order).
// `texts[i]` is the text of id i; equal texts get one rank.
std::vector<std::uint32_t> ranks_of(const std::vector<std::string>& texts) {
    std::vector<std::uint32_t> ids(texts.size());
    std::iota(ids.begin(), ids.end(), 0u);
    std::sort(ids.begin(), ids.end(),
              [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
    std::vector<std::uint32_t> rank(texts.size());
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0 && texts[ids[i]] != texts[ids[i - 1]]) {
            ++next;
        }
        rank[ids[i]] = next;
    }
    return rank;
}

// Lower-cases each distinct text once and turns per-row text ids into ranks.
class TextRanks {
  public:
    std::uint32_t id_of(std::string_view text) {
        auto it = ids_.find(text);
        if (it != ids_.end()) {
            return it->second;
        }
        auto id = static_cast<std::uint32_t>(lowered_.size());
        lowered_.push_back(to_lower(text));
        ids_.emplace(text, id);
        return id;
    }
    std::vector<std::uint32_t> ranks() const { return ranks_of(lowered_); }

  private:
    std::unordered_map<std::string_view, std::uint32_t> ids_;
    std::vector<std::string> lowered_;
};

std::vector<CompactKey> account_keys(const Dataset& dataset, const Rules& rules) {
    Classifier classifier(rules.kamoku_data);
    std::unordered_map<std::string, std::uint32_t> by_shop;
    TextRanks accounts;
    std::vector<CompactKey> keys;
    keys.reserve(dataset.data.size());
    for (const auto& row : dataset.data) {
        std::string shop = get_shop_name_from_row(row, dataset.headers, rules.shop_keywords);
        auto it = by_shop.find(shop);
        if (it == by_shop.end()) {
            std::uint32_t id = accounts.id_of(classifier.classify(shop));
            it = by_shop.emplace(std::move(shop), id).first;
        }
        keys.push_back({1, 0, it->second});
    }
    std::vector<std::uint32_t> rank = accounts.ranks();
    for (auto& key : keys) {
        key.rank = rank[key.rank];
    }
    return keys;
}

std::vector<CompactKey> column_keys(const Dataset& dataset, std::size_t column) {
    TextRanks texts;
    std::vector<CompactKey> keys;
    keys.reserve(dataset.data.size());
    for (const auto& row : dataset.data) {
        if (column >= row.size() || std::string_view(row[column]).empty()) {
            keys.push_back({2, 0, 0});
            continue;
        }
        std::string_view cell = row[column];
        if (auto number = number_without_commas(cell)) {
            keys.push_back({0, *number, 0});
        } else {
            keys.push_back({1, 0, texts.id_of(cell)});
        }
    }
    std::vector<std::uint32_t> rank = texts.ranks();
    for (auto& key : keys) {
        if (key.group == 1) {
            key.rank = rank[key.rank];
        }
    }
    return keys;
}

}  // namespace

CellSortKey cell_sort_key(std::optional<std::string_view> cell) {
    if (!cell || cell->empty()) {
        return {};
    }
    if (auto number = number_without_commas(*cell)) {
        return {0, *number, {}};
    }
    return {1, 0, to_lower(*cell)};
}

bool cell_key_less(const CellSortKey& a, const CellSortKey& b) {
    if (a.group != b.group) {
        return a.group < b.group;
    }
    if (a.group == 0) {
        return number_less(a.number, b.number);
    }
    return a.group == 1 && a.text < b.text;
}

std::vector<std::uint32_t> sorted_row_order(const Dataset& dataset, const Rules& rules,
                                            std::size_t display_index, bool descending) {
    std::vector<std::string> columns = display_columns(dataset.headers);
    if (display_index >= columns.size()) {
        throw std::out_of_range("列番号 " + std::to_string(display_index) + " は範囲外です");
    }
    std::vector<CompactKey> keys;
    if (columns[display_index] == KAMOKU_COLUMN) {
        keys = account_keys(dataset, rules);
    } else {
        // With repeated header names, the first column of the name decides.
        auto first =
            std::find(dataset.headers.begin(), dataset.headers.end(), columns[display_index]);
        keys = column_keys(dataset, static_cast<std::size_t>(first - dataset.headers.begin()));
    }
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    if (descending) {
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return compact_less(keys[b], keys[a]);
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return compact_less(keys[a], keys[b]);
        });
    }
    return order;
}

void sort_dataset_rows(Dataset& dataset, const Rules& rules, std::size_t display_index,
                       bool descending) {
    std::vector<std::uint32_t> order = sorted_row_order(dataset, rules, display_index, descending);
    std::vector<Row> rows;
    rows.reserve(order.size());
    for (std::uint32_t i : order) {
        rows.push_back(std::move(dataset.data[i]));
    }
    dataset.data = std::move(rows);
}

std::string sort_error_text(std::string_view error) {
    return "ソート中にエラーが発生しました: " + std::string(error);
}

std::optional<std::string> select_column_status(const std::vector<std::string>& columns,
                                                long display_index) {
    if (display_index < 0 || static_cast<std::size_t>(display_index) >= columns.size()) {
        return std::nullopt;
    }
    return "列「" + columns[static_cast<std::size_t>(display_index)] + "」を選択しました";
}

}  // namespace torvane
