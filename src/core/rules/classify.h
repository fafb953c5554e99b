// Finding a row's shop name and matching it against the rules.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/rules/rule_index.h"
#include "core/rules/types.h"

namespace torvane {

// The shop name of a row: the first non-empty cell under a header holding a shop keyword
// (keywords in priority order beat column order), else the first non-blank cell, else "".
// The cell is returned untrimmed.
std::string get_shop_name_from_row(const Row& row, const Row& headers,
                                   const std::vector<std::string>& shop_keywords);
std::string get_shop_name_from_row(const RowView& row, const Row& headers,
                                   const std::vector<std::string>& shop_keywords);
// The same by the rules: a statement of a known layout takes its shop name from the layout's
// shop columns, any other from the shop keywords.
std::string get_shop_name_from_row(const RowView& row, const Row& headers, const Rules& rules);

// The same for many rows under one header row: the columns that may hold the shop name are found
// once, and a row costs no more than its own cells.
class ShopNameFinder {
  public:
    ShopNameFinder(const Row& headers, const std::vector<std::string>& shop_keywords);
    // By the rules: the layout's shop columns, in their order, for a header the layout table
    // knows; the shop keywords otherwise.
    ShopNameFinder(const Row& headers, const Rules& rules);

    // A view of the row's shop-name cell ("" when none); `Cells` is Row or RowView.
    template <typename Cells>
    std::string_view find(const Cells& row) const {
        const std::size_t size = row.size();
        if (columns_.size() <= size) {
            for (std::uint32_t column : columns_) {
                if (column < size && !row[column].empty()) {
                    return row[column];
                }
            }
        } else {
            // Fewer cells than candidate columns: the candidate of best rank among the cells.
            std::uint32_t best = NONE;
            const std::size_t width = std::min(size, rank_.size());
            for (std::size_t k = 0; k < width; ++k) {
                if (rank_[k] < best && !row[k].empty()) {
                    best = rank_[k];
                }
            }
            if (best != NONE) {
                return row[columns_[best]];
            }
        }
        for (std::size_t k = 0; k < size; ++k) {
            std::string_view cell = row[k];
            if (!is_blank_cell(cell)) {
                return cell;
            }
        }
        return {};
    }

  private:
    void add_column(std::size_t column);
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
    static bool is_blank_cell(std::string_view cell);
    std::vector<std::uint32_t> columns_;  // candidate columns, best first, each once
    std::vector<std::uint32_t> rank_;     // per header: its position in columns_, or NONE
};

// The matching form of a shop name or pattern: every U+0020, U+3000, "{" and tab removed.
std::string matching_form(std::string_view text);

// The account of a shop name: the first account in map order with a pattern that contains the
// name or is contained in it (matching forms); UNCLASSIFIED when none does or the name is empty.
std::string classify_shop(std::string_view shop_name, const KamokuData& kamoku_data);

// How the deciding pattern matched a shop name (matching forms compared).
enum class MatchWay {
    PatternInName,  // the pattern is inside the shop name, or equal to it
    NameInPattern,  // the shop name is inside the longer pattern
};

// The rule that decided a shop name's account. Both pointers point into the rule map the
// Classifier was built from.
struct RuleMatch {
    const std::string* account;
    const std::string* pattern;  // as written in the rule file
    MatchWay way;
};

// Classifies many shop names against one rule map, with the same results as classify_shop. The
// rule map must outlive the Classifier. The patterns' matching forms are indexed once, so that a
// name costs time by its length, not by the number of patterns.
class Classifier {
  public:
    explicit Classifier(const KamokuData& kamoku_data);
    const std::string& classify(std::string_view shop_name) const;
    // The rule behind classify's answer: the winning account and its first pattern, in list
    // order, that matches. None when no pattern matches or the name is empty.
    std::optional<RuleMatch> explain(std::string_view shop_name) const;
    // Before classifying `names` names on a thread that did not build the classifier.
    void warm_up(std::size_t names) const { index_.warm_up(names); }

  private:
    // Every pattern of the map (its account and its text), in map order and then list order; the
    // index numbers them so, which makes the first matching pattern one of the winning account.
    std::vector<const std::string*> accounts_;
    std::vector<const std::string*> patterns_;
    RuleIndex index_;
};

// The distinct shop names of the dataset's rows that are non-empty and match no rule, in order of
// first appearance.
std::vector<std::string> extract_unclassified_shops(const Dataset& dataset, const Rules& rules);

}  // namespace torvane
