#include "core/table/sorting.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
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

// A row's key in the form the sort compares: the group, then the number as order-preserving
// bits or the rank of the text among the column's distinct lower-cased texts; the row's position
// breaks ties. Plain integers in one contiguous array sort several times faster than row indices
// that look their keys up, and the position tie-break makes an unstable sort stable.
struct PackedKey {
    std::uint64_t value;
    std::uint32_t group;
    std::uint32_t row;
};

// Bits of a number that compare as unsigned integers in the order of the numbers; zero and
// minus zero are one value, and not-a-number (of either sign) comes after every other number.
std::uint64_t number_bits(double number) {
    constexpr std::uint64_t SIGN = std::uint64_t{1} << 63;
    if (std::isnan(number)) {
        return ~std::uint64_t{0};
    }
    if (number == 0) {
        number = 0.0;
    }
    auto bits = std::bit_cast<std::uint64_t>(number);
    return (bits & SIGN) != 0 ? ~bits : bits | SIGN;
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

std::vector<PackedKey> account_keys(const Dataset& dataset, const Rules& rules) {
    Classifier classifier(rules.kamoku_data);
    std::unordered_map<std::string, std::uint32_t> by_shop;
    TextRanks accounts;
    std::vector<PackedKey> keys;
    keys.reserve(dataset.data.size());
    std::uint32_t position = 0;
    const ShopNameFinder finder(dataset.headers, rules);
    for (const auto& row : dataset.data) {
        std::string shop(finder.find(row));
        auto it = by_shop.find(shop);
        if (it == by_shop.end()) {
            std::uint32_t id = accounts.id_of(classifier.classify(shop));
            it = by_shop.emplace(std::move(shop), id).first;
        }
        keys.push_back({it->second, 1, position++});
    }
    std::vector<std::uint32_t> rank = accounts.ranks();
    for (auto& key : keys) {
        key.value = rank[key.value];
    }
    return keys;
}

std::vector<PackedKey> column_keys(const Dataset& dataset, std::size_t column) {
    TextRanks texts;
    std::vector<PackedKey> keys;
    keys.reserve(dataset.data.size());
    std::uint32_t position = 0;
    for (const auto& row : dataset.data) {
        const std::uint32_t at = position++;
        if (column >= row.size() || std::string_view(row[column]).empty()) {
            keys.push_back({0, 2, at});
            continue;
        }
        std::string_view cell = row[column];
        if (auto number = number_without_commas(cell)) {
            keys.push_back({number_bits(*number), 0, at});
        } else {
            keys.push_back({texts.id_of(cell), 1, at});
        }
    }
    std::vector<std::uint32_t> rank = texts.ranks();
    for (auto& key : keys) {
        if (key.group == 1) {
            key.value = rank[key.value];
        }
    }
    return keys;
}

}  // namespace

std::vector<std::uint32_t> sorted_row_order(const Dataset& dataset, const Rules& rules,
                                            std::size_t display_index, bool descending) {
    std::vector<std::string> columns = display_columns(dataset.headers);
    if (display_index >= columns.size()) {
        throw std::out_of_range("列番号 " + std::to_string(display_index) + " は範囲外です");
    }
    if (dataset.data.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("行が多すぎて並べ替えられません");
    }
    std::vector<PackedKey> keys;
    if (columns[display_index] == KAMOKU_COLUMN) {
        keys = account_keys(dataset, rules);
    } else {
        // With repeated header names, the first column of the name decides.
        auto first =
            std::find(dataset.headers.begin(), dataset.headers.end(), columns[display_index]);
        keys = column_keys(dataset, static_cast<std::size_t>(first - dataset.headers.begin()));
    }
    // Descending compares every key in reverse, groups included, but equal keys still keep
    // their previous order: it is not the ascending result reversed.
    if (descending) {
        std::sort(keys.begin(), keys.end(), [](const PackedKey& a, const PackedKey& b) {
            if (a.group != b.group) {
                return a.group > b.group;
            }
            return a.value != b.value ? a.value > b.value : a.row < b.row;
        });
    } else {
        std::sort(keys.begin(), keys.end(), [](const PackedKey& a, const PackedKey& b) {
            if (a.group != b.group) {
                return a.group < b.group;
            }
            return a.value != b.value ? a.value < b.value : a.row < b.row;
        });
    }
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (const PackedKey& key : keys) {
        order.push_back(key.row);
    }
    return order;
}

void sort_dataset_rows(Dataset& dataset, const Rules& rules, std::size_t display_index,
                       bool descending) {
    // Only the row order moves; the cells stay where they are.
    dataset.data.reorder(sorted_row_order(dataset, rules, display_index, descending));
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
