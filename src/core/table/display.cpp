#include "core/table/display.h"

#include <algorithm>
#include <unordered_map>

#include "core/rules/classify.h"
#include "core/rules/kamoku_symbols.h"

namespace torvane {

std::optional<std::size_t> own_kamoku_column(const Row& headers) {
    auto it = std::find(headers.begin(), headers.end(), KAMOKU_COLUMN);
    if (it == headers.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - headers.begin());
}

std::vector<std::string> display_columns(const Row& headers) {
    if (own_kamoku_column(headers)) {
        return headers;
    }
    std::vector<std::string> columns;
    columns.reserve(headers.size() + 1);
    columns.push_back(KAMOKU_COLUMN);
    columns.insert(columns.end(), headers.begin(), headers.end());
    return columns;
}

std::optional<std::size_t> stored_column(const Row& headers, std::size_t display_index) {
    if (own_kamoku_column(headers)) {
        return display_index < headers.size() ? std::optional(display_index) : std::nullopt;
    }
    if (display_index == 0 || display_index > headers.size()) {
        return std::nullopt;
    }
    return display_index - 1;
}

namespace {

// The stored cells that have a column, from `first` on, appended to `shown`.
void append_visible_cells(Row& shown, const Row& row, std::size_t first, std::size_t width) {
    std::size_t end = std::min(row.size(), width);
    for (std::size_t i = first; i < end; ++i) {
        shown.push_back(row[i]);
    }
}

TableSnapshot build_with_own_column(const Dataset& dataset, const Rules& rules,
                                    std::size_t kamoku_at) {
    TableSnapshot table{dataset.headers, {}, 0, true};
    const std::size_t width = dataset.headers.size();
    // The column holds few distinct texts, so each is formatted once.
    std::unordered_map<std::string, std::string> formatted;
    table.shown.reserve(dataset.data.size());
    for (const auto& row : dataset.data) {
        Row shown;
        shown.reserve(std::min(std::max(row.size(), kamoku_at + 1), width));
        append_visible_cells(shown, row, 0, kamoku_at);
        // A row that stops short of the account column is shown padded up to it.
        shown.resize(kamoku_at);
        const std::string& stored = kamoku_at < row.size() ? row[kamoku_at] : std::string();
        auto it = formatted.find(stored);
        if (it == formatted.end()) {
            it = formatted.emplace(stored, format_kamoku_with_symbol(stored, rules.symbols)).first;
        }
        shown.push_back(it->second);
        append_visible_cells(shown, row, kamoku_at + 1, width);
        table.shown.push_back(std::move(shown));
    }
    return table;
}

TableSnapshot build_with_computed_column(const Dataset& dataset, const Rules& rules) {
    TableSnapshot table{display_columns(dataset.headers), {}, 0, false};
    const std::size_t width = dataset.headers.size();
    Classifier classifier(rules.kamoku_data);
    // Each distinct shop name is classified and formatted once per drawing; the result is the
    // same as classifying row by row, since classification depends on the name alone.
    struct Account {
        std::string text;
        bool classified;
    };
    std::unordered_map<std::string, Account> by_shop;
    table.shown.reserve(dataset.data.size());
    for (const auto& row : dataset.data) {
        std::string shop = get_shop_name_from_row(row, dataset.headers, rules.shop_keywords);
        auto it = by_shop.find(shop);
        if (it == by_shop.end()) {
            const std::string& account = classifier.classify(shop);
            it = by_shop
                     .emplace(std::move(shop),
                              Account{format_kamoku_with_symbol(account, rules.symbols),
                                      account != UNCLASSIFIED})
                     .first;
        }
        table.classified += it->second.classified;
        Row shown;
        shown.reserve(1 + std::min(row.size(), width));
        shown.push_back(it->second.text);
        append_visible_cells(shown, row, 0, width);
        table.shown.push_back(std::move(shown));
    }
    return table;
}

}  // namespace

TableSnapshot build_table(const Dataset& dataset, const Rules& rules) {
    if (auto at = own_kamoku_column(dataset.headers)) {
        return build_with_own_column(dataset, rules, *at);
    }
    return build_with_computed_column(dataset, rules);
}

std::string render_status_text(std::string_view name, std::size_t rows, std::size_t classified) {
    return "「" + std::string(name) + "」を表示中 (" + std::to_string(rows) + "行, " +
           std::to_string(classified) + "行分類済み)";
}

std::string heading_text(const std::vector<std::string>& columns, std::size_t i,
                         long sort_column_index, std::string_view sort_order) {
    std::string text = columns.at(i);
    if (sort_column_index >= 0 && static_cast<std::size_t>(sort_column_index) == i) {
        text += sort_order == "asc" ? " ▲" : " ▼";
    }
    return text;
}

std::string_view row_tag(std::size_t position) {
    return position % 2 == 0 ? "evenrow" : "oddrow";
}

std::string row_number_text(std::size_t position) {
    return std::to_string(position + 1);
}

}  // namespace torvane
