// The layout table layouts.txt: for each bank's or card company's statement layout, how its
// header is recognised (or, for a file without one, the shape of its first line), which columns
// hold the shop name, the date and the money, how the money's sign is read, and which rows are
// not transactions. A statement whose header no layout knows is read as the keyword files say.
//
// The file has the line rules of the other definition files (UTF-8, lines trimmed, empty lines
// and lines that begin with "#" skipped). "[name]" opens a layout; every other line is KEY=VALUE:
//   見出し=cells          the header line, as CSV cells; "*" in a cell stands for any text
//   見出しなし=cells      a file without a header line gets these cells as its header
//   形=cells              (with 見出しなし) the first line of such a file, cell by cell from the
//                         left, as patterns: "*" any text, "?" any one character, "#" one digit
//   店名=columns          the shop-name columns, in order of preference
//   日付=columns          the date column, or its year, month and day columns
//   支出=columns          money out: a positive amount is money out, a negative one money back
//   収入=columns          money in: a positive amount is money in, a negative one money out
//   符号=絶対値           every amount counts by its size on its column's side, sign dropped
//   対象=column:text|...  only rows whose cell matches one of the patterns are transactions
//   除外=column:text|...  rows whose cell matches one of the patterns are not transactions
// Columns are named exactly as in the header, separated by commas; a name that several header
// cells carry stands for each of them, from the left. An empty pattern matches an empty cell.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/row_store.h"

namespace torvane {

inline constexpr std::string_view LAYOUTS_FILE_NAME = "layouts.txt";

// How many lines from the top of a statement are searched for a known header line.
inline constexpr std::size_t LAYOUT_HEADER_SEARCH_LINES = 30;

struct LayoutCondition {
    std::string column;
    std::vector<std::string> patterns;  // alternatives; "" matches an empty or missing cell
};

struct Layout {
    std::string name;
    std::size_t line = 0;               // the line of its "[name]" in the file
    Row header;                         // 見出し, or the header 見出しなし gives
    bool headerless = false;            // the file has no header line: `header` is given to it
    std::vector<Row> shapes;            // 形: patterns of the first line of a header-less file
    std::vector<std::string> shop;      // 店名
    std::vector<std::string> date;      // 日付
    std::vector<std::string> out;       // 支出
    std::vector<std::string> in;        // 収入
    bool absolute = false;              // 符号=絶対値
    std::vector<LayoutCondition> only;  // 対象
    std::vector<LayoutCondition> skip;  // 除外
};

// A line of the file that could not be used, and why (in Japanese, for the console and lint).
struct LayoutProblem {
    std::size_t line = 0;
    std::string text;
};

struct LayoutTable {
    std::vector<Layout> layouts;
    std::vector<LayoutProblem> problems;
    bool empty() const { return layouts.empty(); }
};

// Reads the text of a layout file. A layout that lacks a header, or names a column its header
// does not hold, is left out and reported as a problem.
LayoutTable parse_layout_text(std::string_view text);

// Reads base/layouts.txt. A missing file gives an empty table and no console line (a folder
// without the file reads statements as before); otherwise one line to `out` saying how many
// layouts were read and one per problem. Never throws: an unreadable file gives an empty table
// and a line to `out`.
LayoutTable load_layout_table(const std::filesystem::path& base, std::ostream& out);
// The same without console lines.
LayoutTable load_layout_table(const std::filesystem::path& base);

// Whether `text` matches the pattern: "*" any text, "?" any one character, "#" one ASCII digit
// (only where `digits` is set), every other character itself.
bool layout_pattern_matches(std::string_view pattern, std::string_view text, bool digits);

// A layout with its columns found in a dataset's header.
struct LayoutColumns {
    const Layout* layout = nullptr;
    std::vector<std::size_t> shop;
    std::vector<std::size_t> date;
    std::vector<std::size_t> out;
    std::vector<std::size_t> in;
    struct Condition {
        std::size_t column;  // the header's size when the header does not hold it
        const std::vector<std::string>* patterns;
    };
    std::vector<Condition> only;
    std::vector<Condition> skip;
};

// The first layout, in file order, whose header is `headers` (trailing empty cells and the white
// space around cells are not compared), with its columns.
std::optional<LayoutColumns> recognise_layout(const Row& headers, const LayoutTable& table);

// Whether a row is a transaction by the layout's 対象 and 除外 lines.
template <typename Cells>
bool is_transaction_row(const Cells& row, const LayoutColumns& columns);

// An amount cell as statements write it: "\7,000", "¥1000", "￥1,000", "1,000円", "▲500",
// "△500", "(700)", "500-", "−500" (U+2212), full-width digits and commas. Empty cells and a lone
// "-" hold no amount.
struct AmountCell {
    enum class Kind { Empty, Number, Unreadable };
    Kind kind = Kind::Empty;
    double value = 0.0;
};
AmountCell read_amount_cell(std::string_view cell);

// The money of one row by its layout.
struct LayoutMoney {
    double out = 0.0;
    double in = 0.0;
    std::size_t unreadable = 0;  // cells of money columns that hold text that is not an amount
};
template <typename Cells>
LayoutMoney layout_row_money(const Cells& row, const LayoutColumns& columns);

// How an import found the layout of a statement.
struct LayoutFound {
    std::string name;           // the layout's name
    std::vector<Row> preamble;  // the lines above the header line (blank lines dropped)
};

// Finds the layout of a freshly read statement whose first record is `headers` and later
// non-blank records `data`: a known header line among the first lines (the lines above it become
// the preamble and the rows after it the data), else a header-less file whose first line has a
// layout's shape (all its records become data, the layout's header their header). Returns
// nullopt, changing nothing, when no layout fits or the first record is already a known header.
std::optional<LayoutFound> apply_layout(Row& headers, RowStore& data, const LayoutTable& table);

// ---- templates

namespace layout_detail {
bool cell_matches_any(std::string_view cell, const std::vector<std::string>& patterns);
}

template <typename Cells>
bool is_transaction_row(const Cells& row, const LayoutColumns& columns) {
    auto cell = [&](std::size_t column) {
        return column < row.size() ? std::string_view(row[column]) : std::string_view();
    };
    for (const auto& condition : columns.only) {
        if (!layout_detail::cell_matches_any(cell(condition.column), *condition.patterns)) {
            return false;
        }
    }
    for (const auto& condition : columns.skip) {
        if (layout_detail::cell_matches_any(cell(condition.column), *condition.patterns)) {
            return false;
        }
    }
    return true;
}

template <typename Cells>
LayoutMoney layout_row_money(const Cells& row, const LayoutColumns& columns) {
    LayoutMoney money;
    if (!is_transaction_row(row, columns)) {
        return money;
    }
    const bool absolute = columns.layout->absolute;
    auto add = [&](const std::vector<std::size_t>& list, bool out_side) {
        for (std::size_t column : list) {
            if (column >= row.size()) {
                continue;
            }
            AmountCell amount = read_amount_cell(row[column]);
            if (amount.kind == AmountCell::Kind::Unreadable) {
                ++money.unreadable;
                continue;
            }
            double value = amount.value;
            bool to_out = out_side;
            if (value < 0) {
                value = -value;
                if (!absolute) {
                    to_out = !to_out;
                }
            }
            (to_out ? money.out : money.in) += value;
        }
    };
    add(columns.out, true);
    add(columns.in, false);
    return money;
}

}  // namespace torvane
