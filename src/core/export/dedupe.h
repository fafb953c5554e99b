// Overlapping statements of one account taken together without counting a row twice.
//
// A row's key is its date (as row_dates reads it), its signed amount (the cells of the columns the
// summary adds, found under the same header, the dataset's first record: payment and amount
// columns negative, income columns positive) and the matching form of its shop name, together
// with the occurrence number of that key in its own dataset: two ¥150 coffees of one day are the
// keys (date, -150, coffee, 1) and (..., 2). A row without a whole date (none, a month alone) or
// without an amount is known by all its cells instead, numbered the same way: a continuation
// line, a heading or the lines above a statement's rows, repeated by the next statement, count
// once, and two purchases of one month are never taken for one.
//
// Datasets are taken in merge order; a key that occurs n times in one dataset and m times in
// another stands for max(n, m) rows: the rows of a later dataset whose occurrence number an
// earlier dataset already holds are held back, the others kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/dates/row_dates.h"
#include "core/export/summary.h"
#include "core/rules/types.h"

namespace torvane {

// One dataset of the input and its name: the name tells the year of yearless dates and, by its
// company identifier, which datasets may hold the same rows.
struct DedupeInput {
    std::string_view name;
    const Dataset* dataset;
};

struct RowKey {
    PackedDate date = UNKNOWN_DATE;
    double amount = 0.0;           // signed: payment negative, income positive
    std::string shop;              // matching form of the shop name
    std::uint32_t occurrence = 0;  // 1 for the first row of the dataset with this key, ...
    friend bool operator==(const RowKey&, const RowKey&) = default;
};

// The signed amount of a row under the money columns, or nullopt when no money cell holds a
// finite number (empty cells and text such as ¥1,200 are passed over, commas are ignored).
std::optional<double> signed_row_amount(const RowView& row, const ColumnRoles& roles);

// The key of every row of one dataset, in stored order; nullopt for a row known by all its cells.
std::vector<std::optional<RowKey>> row_keys(const Dataset& dataset, std::string_view name,
                                            const Rules& rules,
                                            const std::vector<std::string>& date_keywords);

// Where a row of the input stands: the index of its dataset and of its data row (from 0).
struct RowPlace {
    std::uint32_t dataset = 0;
    std::uint32_t row = 0;
    friend bool operator==(const RowPlace&, const RowPlace&) = default;
};

// A row held back and the kept row it repeats.
struct HeldBackRow {
    RowPlace place;
    RowPlace kept;
    PackedDate date = UNKNOWN_DATE;
    double amount = 0.0;
    std::string shop_name;  // the row's shop-name cell as written
    bool has_amount =
        true;  // false: the row has no amount (amount is 0), it was known by its cells
    friend bool operator==(const HeldBackRow&, const HeldBackRow&) = default;
};

struct DedupeResult {
    // Per dataset, per data row: 1 kept, 0 held back.
    std::vector<std::vector<std::uint8_t>> kept;
    // The rows held back, in merge order (dataset after dataset, rows in stored order).
    std::vector<HeldBackRow> held_back;
    // The datasets (ascending) whose header names no money column: all their rows were compared
    // by all their cells.
    std::vector<std::uint32_t> without_money;

    bool is_kept(RowPlace place) const { return kept[place.dataset][place.row] != 0; }
    // The datasets that hold a kept row, the row's own (the first in merge order) first.
    std::vector<std::uint32_t> holders(RowPlace kept_row) const;
};

// Applies the multiset rule to the datasets in merge order. A kept row's first holder is its own
// dataset. Datasets whose names give different company identifiers never share a row.
DedupeResult dedupe_rows(const std::vector<DedupeInput>& inputs, const Rules& rules,
                         const std::vector<std::string>& date_keywords);

// A row of a dataset that another dataset of its company already holds, and where.
struct PresentRow {
    std::size_t row = 0;  // data row of the dataset, from 0
    PackedDate date = UNKNOWN_DATE;
    double amount = 0.0;
    std::string shop_name;       // the row's shop-name cell as written
    std::string holder;          // the dataset that already holds the row
    std::size_t holder_row = 0;  // its data row there, from 0
    bool has_amount = true;      // false: the row has no amount (amount is 0)
    friend bool operator==(const PresentRow&, const PresentRow&) = default;
};

// The rows of the dataset `name` that the other datasets of its company (by company identifier;
// names beginning with "_" left out), taken first in map order, already hold, in stored order:
// what an import that overlaps earlier statements reports and offers to remove.
std::vector<PresentRow> present_rows(const DatasetMap& datasets, const std::string& name,
                                     const Rules& rules,
                                     const std::vector<std::string>& date_keywords);

// The datasets other than `name` whose rows present_rows compares with it: those of the same
// company (names beginning with "_" left out), in map order.
std::vector<DedupeInput> same_company_datasets(const DatasetMap& datasets, const std::string& name);

// How many rows present_rows finds.
std::size_t rows_already_present(const DatasetMap& datasets, const std::string& name,
                                 const Rules& rules, const std::vector<std::string>& date_keywords);

// The note on a dataset whose header names no money column, whose rows were compared by all
// their cells: "「{name}」には金額の列がないため、行をすべての列で比べました".
std::string no_money_column_dedupe_note(std::string_view name);

// The note after such an import: "{n}行は読み込み済みのデータセットにもあります".
std::string rows_already_present_note(std::size_t rows);

// "YYYY-MM-DD" of a packed date ("YYYY-MM" when the day is not known), "" for UNKNOWN_DATE.
std::string packed_date_text(PackedDate date);

// A signed amount as the report writes it: format_amount of its magnitude, "-" in front of a
// payment. Throws std::domain_error for infinity and NaN.
std::string signed_amount_text(double amount);

// Header of the held-back rows' report.
inline const std::vector<std::string> DEDUPE_REPORT_HEADER = {
    "ファイル", "行", "日付", "金額", "店名", "重複先ファイル", "重複先の行"};

// Writes the report of the held-back rows: DEDUPE_REPORT_HEADER, then one line per row with its
// dataset's name, its data row number (1 for the first data row), date, signed amount (empty for a
// row without one), shop name, and the name and row number of the kept row it repeats.
void write_dedupe_report(const DedupeResult& result, const std::vector<DedupeInput>& inputs,
                         CsvWriter& out);

}  // namespace torvane
