// What the main table shows for a dataset: its display columns and, for every stored row, the
// texts of its cells. The window's table model draws these; nothing here changes the dataset.
//
// The display column list is the headers with "科目" in front, unless one header is exactly
// "科目": then the dataset has its own account column and the headers are shown unchanged.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/rules/types.h"

namespace torvane {

// The heading of the account column.
inline const std::string KAMOKU_COLUMN = "科目";

// Position of the first header that is exactly "科目" (no trimming), if any.
std::optional<std::size_t> own_kamoku_column(const Row& headers);

// The display column list of a dataset's headers.
std::vector<std::string> display_columns(const Row& headers);

// The stored column that display index `display_index` stands for: none for the computed
// account column in front; i - 1 when "科目" was put in front; i when the dataset has its own
// account column. None as well for an index beyond the display columns.
std::optional<std::size_t> stored_column(const Row& headers, std::size_t display_index);

// A drawing of a dataset: what it adds to the stored rows. The texts of the stored cells are
// read from the dataset's rows (in their order at the drawing) when they are shown.
struct TableSnapshot {
    std::vector<std::string> columns;  // display column list
    // The account column: its distinct display texts, and for each shown row the index of its
    // text.
    std::vector<std::string> account_texts;
    std::vector<std::uint32_t> row_accounts;
    std::size_t classified = 0;  // rows whose computed account is not UNCLASSIFIED
    bool own_kamoku_column = false;
    std::size_t account_column = 0;  // display index of the account column
    std::size_t width = 0;           // number of headers: cells beyond it have no column

    // One shown row per stored row, in stored order.
    std::size_t rows() const { return row_accounts.size(); }

    // The number of texts of a shown row whose stored cells are `row`. It never exceeds the
    // number of columns, but a short stored row gives a short shown row (its missing cells show
    // as empty text).
    std::size_t shown_size(const RowView& row) const {
        std::size_t cells = std::min(row.size(), width);
        return own_kamoku_column ? std::max(account_column + 1, cells) : cells + 1;
    }

    // The text at display index `column` of shown row i, whose stored cells are `row`; empty
    // for a cell the row does not have.
    std::string_view text(std::size_t i, const RowView& row, std::size_t column) const {
        if (column == account_column) {
            return account_texts[row_accounts[i]];
        }
        std::size_t stored = own_kamoku_column ? column : column - 1;
        return stored < std::min(row.size(), width) ? row[stored] : std::string_view();
    }

    // The texts of shown row i from display index 0 on.
    Row shown_row(std::size_t i, const RowView& row) const;
};

// Draws a dataset: with the computed account column, each row's shop name is classified (each
// distinct shop name once) and shown as the account's display text with its symbol; with an
// own account column, that column's stored texts are shown through the symbol formatting and
// nothing is counted as classified.
TableSnapshot build_table(const Dataset& dataset, const Rules& rules);

// Draws shown row i of `table` anew after the stored cells of row i of `dataset` changed: its
// account text (added to account_texts when new) and the classified count, as build_table would.
void redraw_row(TableSnapshot& table, const Dataset& dataset, const Rules& rules, std::size_t i);

// Every shown row's texts (for tests and small tables; the window reads texts one by one).
std::vector<Row> shown_rows(const TableSnapshot& table, const RowStore& rows);

// The status text after a drawing: "「{name}」を表示中 ({rows}行, {classified}行分類済み)".
std::string render_status_text(std::string_view name, std::size_t rows, std::size_t classified);

// The heading of display column i: its name, with " ▲" (sort_order "asc") or " ▼" (any other
// order) when i is the sorted column. A sort_column_index of -1 marks no column.
std::string heading_text(const std::vector<std::string>& columns, std::size_t i,
                         long sort_column_index, std::string_view sort_order);

// The row-number text for stored position p: p + 1 in decimal digits.
std::string row_number_text(std::size_t position);

}  // namespace torvane
