// The accounts by month: the account summary of one or more datasets taken together, with each
// account's amounts split over the months of the rows' dates (and 日付不明 for rows without one).
// An account's 合計 is the summary's own figure: the rows are added in the same order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/export/summary.h"
#include "core/rules/classify.h"
#include "core/rules/types.h"
#include "core/text/csv_writer.h"

namespace torvane {

// One dataset of the input and its name (the name may tell the year of yearless dates).
struct NamedInput {
    std::string_view name;
    const Dataset* dataset;
};

struct YearTotals {
    // The account summary of all inputs: rows added dataset after dataset, each in stored order,
    // accounts in the order they are first met. For a single dataset it is summarize()'s.
    Summary summary;
    // The months from the first to the last that a dated row falls in, as YYYYMM.
    std::vector<int> months;
    // For each account (in the summary's first-met order) its totals per month, then those of
    // the rows without a date; empty when the months were not asked for.
    std::vector<std::vector<AccountTotals>> by_month;
    // The rows added under 日付不明 because their date lies outside the plausible years
    // (EARLIEST_YEAR..LATEST_YEAR of core/dates/row_dates.h), which therefore bound the months.
    std::size_t implausible_dates = 0;
};

// The totals of the inputs. With `date_keywords` the amounts are also split by month; without,
// only the summary is made. A dataset without a money column gives the summary's warning (named
// after the dataset when there are several inputs). With `kept`, row r of input d is added only
// when kept[d][r] is not 0 (the rows a deduplication kept).
std::variant<YearTotals, SummaryWarning> year_totals(
    const std::vector<NamedInput>& inputs, const Rules& rules, const Classifier& classifier,
    const std::vector<std::string>* date_keywords,
    const std::vector<std::vector<std::uint8_t>>* kept = nullptr);

// The note on such rows: "{n}行の日付は1900年〜2200年の範囲外のため、日付不明として集計しました".
std::string implausible_dates_note(std::size_t rows);

// "YYYY-MM" of a YYYYMM month.
std::string month_label(int month);

// Writes the month grid: 科目, 区分, one column per month, 日付不明, 合計; one row for every
// non-zero 支出合計, 収入合計 or 集計外 of an account (accounts in the summary's order), then the
// rows 支出合計, 収入合計 and 集計外合計. Throws std::domain_error on an infinite or NaN amount.
void write_months(const YearTotals& totals, const Rules& rules, CsvWriter& out);

}  // namespace torvane
