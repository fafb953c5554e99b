// The date of every row of a dataset. The date column is found once per dataset from its headers
// by keywords (the first header that holds one wins); the cells are read in the forms Japanese
// statements write (2026/01/05, 2026年1月5日, 20260105, R8.1.5, '25/10, 05/01 ...), and a date
// without a year takes it from the dataset. A row whose date cannot be read keeps UNKNOWN_DATE, and
// so does a row whose year lies outside EARLIEST_YEAR..LATEST_YEAR (a slip such as 0001-01-01 or
// 9999-12-31 would otherwise stretch the month grid over thousands of years).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/dataset.h"

namespace torvane {

// Built-in date keywords; date_keywords.txt (the format of shop_keywords.txt) replaces them.
inline const std::vector<std::string> DATE_KEYWORDS_DEFAULT = {
    "利用日", "ご利用日", "取引日", "日付", "年月日",
    "勘定日", "取扱日",   "操作日", "月日", "利用年月日"};

// The years a statement's dates may fall in; a date outside them is read as no date.
inline constexpr int EARLIEST_YEAR = 1900;
inline constexpr int LATEST_YEAR = 2200;

// A date read from text. year 0: the text gave no year; day 0: it gave only a year and a month.
struct CellDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const CellDate&, const CellDate&) = default;
};

// The date at the start of a cell, or nullopt. White space around it is ignored, and so is
// whatever follows it after a character that cannot continue a date (a time, a weekday in
// brackets). Full-width digits and signs count as their ASCII forms. Two-digit years are of the
// 2000s; Japanese era years (明治 to 令和, or M/T/S/H/R) are converted. A written year 0000 is no
// year of the calendar: such a text is no date (it is not read as a date without a year). Years
// outside EARLIEST_YEAR..LATEST_YEAR are returned as written; row_dates sets them aside.
std::optional<CellDate> parse_date_cell(std::string_view cell);

// Where a dataset's dates stand: one column, or a year, a month and (optionally) a day column
// such as 操作日(年), 操作日(月), 操作日(日).
struct DateColumns {
    enum class Kind { None, Single, Split };
    Kind kind = Kind::None;
    std::size_t date = 0;   // Single
    std::size_t year = 0;   // Split
    std::size_t month = 0;  // Split
    std::optional<std::size_t> day;
};

// The first header, from the left, that holds one of `keywords`; when it is one part of a
// year/month/day triple, the triple.
DateColumns find_date_columns(const Row& headers, const std::vector<std::string>& keywords);

// A row's date packed as YYYYMMDD (DD 00 when only the month is known), or UNKNOWN_DATE.
using PackedDate = std::int32_t;
inline constexpr PackedDate UNKNOWN_DATE = 0;

inline PackedDate pack_date(int year, int month, int day) {
    return year * 10000 + month * 100 + day;
}
// The month of a packed date as YYYYMM.
inline int packed_month(PackedDate date) {
    return date / 100;
}

// What a dataset says about the year of dates written without one.
struct YearHints {
    std::optional<int> name_year;     // a year written in the dataset's name
    std::optional<int> name_month;    // the month written right after it, when there is one
    std::optional<CellDate> created;  // the date of the import
};

// The year, and the month after it, written in a dataset name such as 明細_2026年5月, 202605 or
// card-2026-05; years from 1990 to 2099 only.
YearHints year_hints(std::string_view name, std::string_view created);

// The year of a date written without one (month, day): with dated rows in the dataset, the latest
// of their years that puts it not after the latest of their dates (else the earliest of their
// years); else the year of the dataset's name (the year before when its month comes after the
// name's month); else the year that puts it not after the import. nullopt when nothing tells.
std::optional<int> year_for(int month, int day, const std::vector<int>& dated_years,
                            PackedDate latest_dated, const YearHints& hints);

// Whether a year lies in EARLIEST_YEAR..LATEST_YEAR.
inline bool plausible_year(int year) {
    return year >= EARLIEST_YEAR && year <= LATEST_YEAR;
}

// Every row's date, in stored order. With `implausible`, the rows (ascending) whose date was read
// but lies outside the plausible years, which are UNKNOWN_DATE in the result, are added to it.
std::vector<PackedDate> row_dates(const Dataset& dataset, std::string_view name,
                                  const std::vector<std::string>& keywords,
                                  std::vector<std::uint32_t>* implausible = nullptr);

}  // namespace torvane
