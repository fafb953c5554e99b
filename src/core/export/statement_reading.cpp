/*
 * Describes how a statement will be read. When the rules have layouts and one matches the headers,
 * the layout supplies the shop column, the money columns and which rows count as transactions.
 * Otherwise the shop column comes from the shop keywords and the money columns from
 * find_column_roles, and every row counts. The money columns are then sorted into header order,
 * and each counted row is checked for unreadable amount cells. reading_text turns the result into
 * one status line.
 */
#include "core/export/statement_reading.h"

#include <algorithm>
#include <optional>

#include "core/datasets/layouts.h"
#include "core/export/summary.h"

namespace torvane {

namespace {

// The first header, by keyword priority and then from the left, that holds a shop keyword.
std::string keyword_shop_column(const Row& headers, const std::vector<std::string>& keywords) {
    // The outer loop over keywords makes priority beat position: with keywords {店名, 加盟店} and
    // headers {加盟店, 店名}, the header 店名 is returned. When no keyword matches, the result is "".
    for (const auto& keyword : keywords) {
        for (const auto& header : headers) {
            if (header.find(keyword) != std::string::npos) {
                return header;
            }
        }
    }
    return {};
}

template <typename Columns>
bool row_has_unreadable(const RowView& row, const Columns& columns) {
    for (std::size_t column : columns) {
        // A cell missing from a short row does not count; only a cell that is present and reads as
        // Unreadable makes the row unreadable.
        if (column < row.size() &&
            read_amount_cell(row[column]).kind == AmountCell::Kind::Unreadable) {
            return true;
        }
    }
    return false;
}

}  // namespace

StatementReading describe_reading(const Dataset& dataset, const Rules& rules) {
    StatementReading reading;
    std::optional<LayoutColumns> layout;
    if (!rules.layouts.empty()) {
        layout = recognise_layout(dataset.headers, rules.layouts);
    }
    std::vector<std::size_t> money;
    if (layout) {
        reading.layout = layout->layout->name;
        if (!layout->shop.empty()) {
            // Only the layout's first shop column is named, even when the layout lists more than
            // one.
            reading.shop_column = dataset.headers[layout->shop.front()];
        }
        money = layout->out;
        money.insert(money.end(), layout->in.begin(), layout->in.end());
    } else {
        reading.shop_column = keyword_shop_column(dataset.headers, rules.shop_keywords);
        ColumnRoles roles =
            find_column_roles(dataset.headers, rules.payment_keywords, rules.income_keywords);
        // The three lists are merged; find_column_roles fills the amount list only when it finds
        // neither payment nor income columns.
        for (const auto* list : {&roles.payment, &roles.income, &roles.amount}) {
            money.insert(money.end(), list->begin(), list->end());
        }
    }
    // Sorting puts the columns in header order, whatever list each one came from.
    std::sort(money.begin(), money.end());
    for (std::size_t column : money) {
        reading.money_columns.push_back(dataset.headers[column]);
    }
    for (std::size_t r = 0; r < dataset.data.size(); ++r) {
        const RowView row = dataset.data[r];
        // Without a layout, every data row is taken as a transaction.
        if (layout && !is_transaction_row(row, *layout)) {
            continue;
        }
        ++reading.transactions;
        if (row_has_unreadable(row, money)) {
            // Stored 1-based, so the first data row after the header is row 1.
            reading.unreadable_rows.push_back(r + 1);
        }
    }
    return reading;
}

std::string reading_text(const StatementReading& reading) {
    std::string text = "形式: " + (reading.layout.empty() ? std::string("なし") : reading.layout);
    text += " / 店名: " + (reading.shop_column.empty() ? std::string("なし") : reading.shop_column);
    text += " / 金額: ";
    if (reading.money_columns.empty()) {
        text += "なし";
    }
    for (std::size_t k = 0; k < reading.money_columns.size(); ++k) {
        // The ", " separator goes before every column name except the first.
        text += (k > 0 ? ", " : "") + reading.money_columns[k];
    }
    if (!reading.unreadable_rows.empty()) {
        // Only the number of unreadable rows is shown, not which rows they are; the part is left
        // out entirely when there are none.
        text += " / 金額を読めない行: " + std::to_string(reading.unreadable_rows.size()) + "行";
    }
    return text;
}

}  // namespace torvane
