/*
 * Builds the table drawing of a dataset and maps display indices back to stored columns.
 * build_table chooses one of two builders by whether a header is exactly "科目". Both builders fill
 * account_texts with distinct formatted texts and row_accounts with one index into it per row,
 * which TableSnapshot::text reads when a cell is shown. redraw_row later patches a single row of
 * such a snapshot in place, using the snapshot's own_kamoku_column and account_column to choose
 * between the two kinds of drawing.
 */
#include "core/table/display.h"

#include <algorithm>

#include "core/rules/classify.h"
#include "core/rules/kamoku_symbols.h"
#include "core/rules/shop_numbers.h"
#include "core/text/string_index.h"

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

// With an own account column, display and stored indices coincide; otherwise display 0 is the
// computed column and the rest shift by one, e.g. three headers give display 1..3 -> stored 0..2,
// and display 0 or 4 -> none.
std::optional<std::size_t> stored_column(const Row& headers, std::size_t display_index) {
    if (own_kamoku_column(headers)) {
        return display_index < headers.size() ? std::optional(display_index) : std::nullopt;
    }
    if (display_index == 0 || display_index > headers.size()) {
        return std::nullopt;
    }
    return display_index - 1;
}

// shown_size bounds the loop, so a short stored row yields a short shown row rather than one
// padded to the column count.
Row TableSnapshot::shown_row(std::size_t i, const RowView& row) const {
    Row shown;
    std::size_t size = shown_size(row);
    shown.reserve(size);
    for (std::size_t column = 0; column < size; ++column) {
        shown.emplace_back(text(i, row, column));
    }
    return shown;
}

std::vector<Row> shown_rows(const TableSnapshot& table, const RowStore& rows) {
    std::vector<Row> shown;
    shown.reserve(table.rows());
    for (std::size_t i = 0; i < table.rows(); ++i) {
        shown.push_back(table.shown_row(i, rows[i]));
    }
    return shown;
}

namespace {

// kamoku_at is a stored index, and it is also the display index because the headers are shown
// unchanged; classified is left at 0 here.
TableSnapshot build_with_own_column(const Dataset& dataset, const Rules& rules,
                                    std::size_t kamoku_at) {
    TableSnapshot table;
    table.columns = dataset.headers;
    table.own_kamoku_column = true;
    table.account_column = kamoku_at;
    table.width = dataset.headers.size();
    // The column holds few distinct texts, so each is formatted once.
    StringIndex formatted;
    table.row_accounts.reserve(dataset.data.size());
    for (const RowView row : dataset.data) {
        // A row that stops short of the account column shows it as for an empty cell.
        std::string_view stored = kamoku_at < row.size() ? row[kamoku_at] : std::string_view();
        // An already seen text gets its old number, and texts are pushed only when added, so
        // position n of account_texts is always the text numbered n.
        auto [number, added] = formatted.insert(stored);
        if (added) {
            table.account_texts.push_back(format_kamoku_with_symbol(stored, rules.symbols));
        }
        table.row_accounts.push_back(number);
    }
    return table;
}

// width stays the header count, not the display width; account_column keeps its default 0, the
// computed column in front, and text() shifts the other indices down by one.
TableSnapshot build_with_computed_column(const Dataset& dataset, const Rules& rules) {
    TableSnapshot table;
    table.columns = display_columns(dataset.headers);
    table.width = dataset.headers.size();
    Classifier classifier(rules.kamoku_data);
    // Each distinct shop name is classified and formatted once per drawing; the result is the
    // same as classifying row by row, since classification depends on the name alone.
    ShopNumbers shops = number_shop_names(dataset, rules);
    struct Account {
        std::uint32_t text;
        bool classified;
    };
    std::vector<Account> account_of_shop;
    account_of_shop.reserve(shops.names.size());
    StringIndex accounts;  // the account names met, numbered as account_texts
    for (std::uint32_t shop = 0; shop < shops.names.size(); ++shop) {
        const std::string& account = classifier.classify(shops.names.text(shop));
        auto [text, added] = accounts.insert(account);
        if (added) {
            table.account_texts.push_back(format_kamoku_with_symbol(account, rules.symbols));
        }
        account_of_shop.push_back(Account{text, account != UNCLASSIFIED});
    }
    // The rows' shop numbers become their account text numbers in place.
    table.row_accounts = std::move(shops.of_row);
    for (std::uint32_t& number : table.row_accounts) {
        const Account& shown = account_of_shop[number];
        table.classified += shown.classified;
        number = shown.text;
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

void redraw_row(TableSnapshot& table, const Dataset& dataset, const Rules& rules, std::size_t i) {
    // An index outside either the snapshot or the dataset is ignored and changes nothing.
    if (i >= table.rows() || i >= dataset.data.size()) {
        return;
    }
    const RowView row = dataset.data[i];
    std::string text;
    if (table.own_kamoku_column) {
        const std::string_view stored =
            table.account_column < row.size() ? row[table.account_column] : std::string_view();
        text = format_kamoku_with_symbol(stored, rules.symbols);
    } else {
        const std::string unclassified = format_kamoku_with_symbol(UNCLASSIFIED, rules.symbols);
        // The old state is read back from the row's current display text: it counts as
        // unclassified only when that text equals the formatted UNCLASSIFIED text.
        const bool was_classified = table.account_texts[table.row_accounts[i]] != unclassified;
        const Classifier classifier(rules.kamoku_data);
        const std::string& account =
            classifier.classify(get_shop_name_from_row(row, dataset.headers, rules));
        text = format_kamoku_with_symbol(account, rules.symbols);
        const bool is_classified = account != UNCLASSIFIED;
        // Subtracting the old state and adding the new keeps classified equal to the count
        // build_table would give, e.g. 5 with this row going from classified to unclassified
        // becomes 4.
        table.classified = table.classified - (was_classified ? 1 : 0) + (is_classified ? 1 : 0);
    }
    // An equal existing text is reused; otherwise it is appended, so account_texts only grows and
    // the indices of other rows stay valid.
    auto found = std::find(table.account_texts.begin(), table.account_texts.end(), text);
    if (found == table.account_texts.end()) {
        table.account_texts.push_back(std::move(text));
        found = table.account_texts.end() - 1;
    }
    table.row_accounts[i] = static_cast<std::uint32_t>(found - table.account_texts.begin());
}

std::string render_status_text(std::string_view name, std::size_t rows, std::size_t classified) {
    return "「" + std::string(name) + "」を表示中 (" + std::to_string(rows) + "行, " +
           std::to_string(classified) + "行分類済み)";
}

std::string heading_text(const std::vector<std::string>& columns, std::size_t i,
                         long sort_column_index, std::string_view sort_order) {
    std::string text = columns.at(i);
    // The sign test comes first so that -1 is never cast to a huge size_t.
    if (sort_column_index >= 0 && static_cast<std::size_t>(sort_column_index) == i) {
        text += sort_order == "asc" ? " ▲" : " ▼";
    }
    return text;
}

std::string row_number_text(std::size_t position) {
    return std::to_string(position + 1);
}

}  // namespace torvane
