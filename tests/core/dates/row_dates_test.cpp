#include "core/dates/row_dates.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/dates/date_keywords.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

std::optional<CellDate> date(int year, int month, int day) {
    return CellDate{year, month, day};
}

TEST(DateCell, ReadsTheFormsStatementsWrite) {
    const struct {
        const char* cell;
        std::optional<CellDate> expected;
    } cases[] = {
        {"2026/01/05", date(2026, 1, 5)},
        {"2026/1/5", date(2026, 1, 5)},
        {"2026-01-05", date(2026, 1, 5)},
        {"2026.01.05", date(2026, 1, 5)},
        {"20260105", date(2026, 1, 5)},
        {"2026年1月5日", date(2026, 1, 5)},
        {"2026年01月05日(月)", date(2026, 1, 5)},
        {"2026年1月", date(2026, 1, 0)},
        {"2026/01", date(2026, 1, 0)},
        // A time or a weekday after the date.
        {"2026/01/05 12:34:56", date(2026, 1, 5)},
        {"2026-01-05T09:30", date(2026, 1, 5)},
        {"2026/1/5(月)", date(2026, 1, 5)},
        {"  2026/01/05\u3000", date(2026, 1, 5)},
        // Japanese eras.
        {"R8.1.5", date(2026, 1, 5)},
        {"r8/1/5", date(2026, 1, 5)},
        {"令和8年1月5日", date(2026, 1, 5)},
        {"令和元年5月1日", date(2019, 5, 1)},
        {"H31.4.30", date(2019, 4, 30)},
        {"平成31年4月30日", date(2019, 4, 30)},
        {"S64.1.7", date(1989, 1, 7)},
        // Two-digit years.
        {"'25/10", date(2025, 10, 0)},
        {"’25/10", date(2025, 10, 0)},
        {"25/10/01", date(2025, 10, 1)},
        // Full-width digits and signs.
        {"２０２６／０１／０５", date(2026, 1, 5)},
        {"２０２６年１月５日", date(2026, 1, 5)},
        {"Ｒ８．１．５", date(2026, 1, 5)},
        // No year: the dataset gives it.
        {"05/01", date(0, 5, 1)},
        {"4月1日", date(0, 4, 1)},
        {"02/29", date(0, 2, 29)},
        // Not dates.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"コンビニA", std::nullopt},
        {"2026/13/01", std::nullopt},
        {"2026/02/30", std::nullopt},
        {"2025/02/29", std::nullopt},
        {"20260230", std::nullopt},
        {"2026/01-05", std::nullopt},
        {"2026/01/056", std::nullopt},
        {"1,200", std::nullopt},
        {"12345", std::nullopt},
        {"123456789", std::nullopt},
        {"05/32", std::nullopt},
        {"1/5/26", std::nullopt},
        {"R0.1.1", std::nullopt},
        {"Sale", std::nullopt},
        {"'2025/10", std::nullopt},
        // Year 0000 is no year of the calendar: not a date, and not a date without a year.
        {"0000/12/05", std::nullopt},
        {"0000-12-05", std::nullopt},
        {"00001205", std::nullopt},
        {"0000年12月5日", std::nullopt},
        {"0000/12", std::nullopt},
        // Years outside the plausible ones are read as written; row_dates sets them aside.
        {"0001-01-01", date(1, 1, 1)},
        {"9999/12/31", date(9999, 12, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(parse_date_cell(c.cell), c.expected);
    }
}

TEST(DateColumns, FirstHeaderHoldingAKeywordWins) {
    const struct {
        Row headers;
        DateColumns::Kind kind;
        std::size_t column;
    } cases[] = {
        {{"摘要", "ご利用日", "日付"}, DateColumns::Kind::Single, 1},
        {{"お支払金額", "取引日"}, DateColumns::Kind::Single, 1},
        {{"ご利用年月日", "利用日"}, DateColumns::Kind::Single, 0},
        {{"摘要", "金額"}, DateColumns::Kind::None, 0},
        {{}, DateColumns::Kind::None, 0},
    };
    for (const auto& c : cases) {
        DateColumns found = find_date_columns(c.headers, DATE_KEYWORDS_DEFAULT);
        EXPECT_EQ(found.kind, c.kind);
        if (c.kind == DateColumns::Kind::Single) {
            EXPECT_EQ(found.date, c.column);
        }
    }
}

TEST(DateColumns, YearMonthAndDayInColumnsOfTheirOwn) {
    DateColumns found = find_date_columns(
        {"摘要", "操作日(年)", "操作日(月)", "操作日（日）", "金額"}, DATE_KEYWORDS_DEFAULT);
    ASSERT_EQ(found.kind, DateColumns::Kind::Split);
    EXPECT_EQ(found.year, 1u);
    EXPECT_EQ(found.month, 2u);
    EXPECT_EQ(found.day, std::optional<std::size_t>(3));

    // Without its year column a part header is an ordinary date column.
    found = find_date_columns({"操作日(月)", "操作日(日)"}, DATE_KEYWORDS_DEFAULT);
    EXPECT_EQ(found.kind, DateColumns::Kind::Single);
    EXPECT_EQ(found.date, 0u);
}

Dataset dataset_of(Row headers, std::vector<Row> rows, std::string created = "") {
    Dataset dataset;
    dataset.headers = std::move(headers);
    dataset.data = RowStore(rows);
    dataset.created = std::move(created);
    return dataset;
}

TEST(RowDates, EveryRowHasItsDateOrUnknown) {
    Dataset dataset = dataset_of({"日付", "摘要", "金額"}, {{"2026/01/05", "a", "1"},
                                                            {"令和8年2月1日", "b", "2"},
                                                            {"???", "c", "3"},
                                                            {},
                                                            {"2026-03-31 23:59", "d"}});
    EXPECT_EQ(row_dates(dataset, "x", DATE_KEYWORDS_DEFAULT),
              (std::vector<PackedDate>{20260105, 20260201, UNKNOWN_DATE, UNKNOWN_DATE, 20260331}));
    // No date column at all: every row unknown, none dropped.
    EXPECT_EQ(row_dates(dataset, "x", {"ご利用日"}), std::vector<PackedDate>(5, UNKNOWN_DATE));
}

TEST(RowDates, SplitColumns) {
    Dataset dataset = dataset_of({"操作日(年)", "操作日(月)", "操作日(日)", "金額"},
                                 {{"2026", "1", "5", "1"},
                                  {"２０２６", "１２", "３１", "1"},
                                  {"R8", "2", "1"},
                                  {"2026", "2", "30"},
                                  {"2026", "13", "1"},
                                  {"", "4", "1"}},
                                 "2026-06-01T10:00:00");
    EXPECT_EQ(row_dates(dataset, "x", DATE_KEYWORDS_DEFAULT),
              (std::vector<PackedDate>{20260105, 20261231, 20260201, UNKNOWN_DATE, UNKNOWN_DATE,
                                       20260401}));
}

TEST(RowDates, YearlessDatesTakeTheYearFromTheDataset) {
    const struct {
        const char* what;
        std::vector<Row> rows;
        std::string name;
        std::string created;
        std::vector<PackedDate> expected;
    } cases[] = {
        {"other dates of the statement",
         {{"2025/11/30"}, {"12/15"}, {"01/10"}},
         "card",
         "2026-06-01T00:00:00",
         {20251130, 20251215, 20250110}},
        {"several years: the latest that is not after the latest dated row",
         {{"2025/12/20"}, {"2026/01/05"}, {"12/28"}, {"01/02"}},
         "card",
         "",
         {20251220, 20260105, 20251228, 20260102}},
        {"the year and month of the name",
         {{"12/15"}, {"01/10"}},
         "明細_2026年1月",
         "2026-06-01T00:00:00",
         {20251215, 20260110}},
        {"a name of six digits", {{"05/01"}}, "202605", "", {20260501}},
        {"a year alone in the name",
         {{"12/15"}, {"1月10日"}},
         "card-2024",
         "",
         {20241215, 20240110}},
        {"the import time",
         {{"05/01"}, {"12/31"}, {"02/29"}},
         "card",
         "2026-05-01T08:00:00.123456",
         {20260501, 20251231, UNKNOWN_DATE}},
        {"nothing tells", {{"05/01"}}, "card", "", {UNKNOWN_DATE}},
        {"a leap day in a leap year", {{"02/29"}}, "2024", "", {20240229}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dataset dataset = dataset_of({"ご利用日"}, c.rows, c.created);
        EXPECT_EQ(row_dates(dataset, c.name, DATE_KEYWORDS_DEFAULT), c.expected);
    }
}

// Dates outside the plausible years (a slip such as 0001-01-01 or 9999-12-31, a project whose
// import time says year 0000) are no dates: the rows are listed apart, never given a year out of
// range or a negative one.
TEST(RowDates, YearsOutsideThePlausibleOnesAreSetAside) {
    const struct {
        const char* what;
        Row headers;
        std::vector<Row> rows;
        std::string created;
        std::vector<PackedDate> expected;
        std::vector<std::uint32_t> set_aside;
    } cases[] = {
        {"one column",
         {"利用日"},
         {{"0001-01-01"},
          {"1899/12/31"},
          {"1900/01/01"},
          {"2026/01/05"},
          {"2200/12/31"},
          {"2201/01/01"},
          {"9999-12-31"},
          {"M30.1.1"}},
         "",
         {UNKNOWN_DATE, UNKNOWN_DATE, 19000101, 20260105, 22001231, UNKNOWN_DATE, UNKNOWN_DATE,
          UNKNOWN_DATE},
         {0, 1, 5, 6, 7}},
        {"split columns",
         {"操作日(年)", "操作日(月)", "操作日(日)"},
         {{"1850", "1", "5"}, {"0000", "1", "5"}, {"2026", "1", "5"}, {"3000", "12", "1"}},
         "",
         {UNKNOWN_DATE, UNKNOWN_DATE, 20260105, UNKNOWN_DATE},
         {0, 3}},
        {"year 0000 in a date is not a date without a year",
         {"利用日"},
         {{"0000/07/09"}, {"2026/07/09"}},
         "2026-08-01T00:00:00",
         {UNKNOWN_DATE, 20260709},
         {}},
        {"an import time of year 0000 gives no year",
         {"利用日"},
         {{"07/09"}, {"12/31"}},
         "0000-07-09T10:00:00",
         {UNKNOWN_DATE, UNKNOWN_DATE},
         {}},
        {"yearless dates after a far year",
         {"利用日"},
         {{"1850/12/20"}, {"12/28"}},
         "",
         {UNKNOWN_DATE, UNKNOWN_DATE},
         {0}},
        {"yearless dates of an import long ago",
         {"利用日"},
         {{"07/09"}, {"12/31"}},
         "1850-07-09T10:00:00",
         {UNKNOWN_DATE, UNKNOWN_DATE},
         {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dataset dataset = dataset_of(c.headers, c.rows, c.created);
        std::vector<std::uint32_t> set_aside;
        EXPECT_EQ(row_dates(dataset, "card", DATE_KEYWORDS_DEFAULT, &set_aside), c.expected);
        EXPECT_EQ(set_aside, c.set_aside);
    }
    EXPECT_TRUE(plausible_year(EARLIEST_YEAR) && plausible_year(LATEST_YEAR));
    EXPECT_FALSE(plausible_year(EARLIEST_YEAR - 1) || plausible_year(LATEST_YEAR + 1));
}

TEST(YearHints, NamesWithAYear) {
    const struct {
        const char* name;
        std::optional<int> year;
        std::optional<int> month;
    } cases[] = {
        {"明細_2026年5月", 2026, 5}, {"202605", 2026, 5},         {"20260531_card", 2026, 5},
        {"card-2026-05", 2026, 5},   {"card_2026", 2026, {}},     {"card_1234", {}, {}},
        {"card12345", {}, {}},       {"２０２６年５月", 2026, 5}, {"2026_13", 2026, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        YearHints hints = year_hints(c.name, "");
        EXPECT_EQ(hints.name_year, c.year);
        EXPECT_EQ(hints.name_month, c.month);
    }
}

TEST(DateKeywords, FileReplacesTheBuiltInList) {
    testing::TempDir dir;
    std::ostringstream out;
    EXPECT_EQ(load_date_keywords(dir.path(), out), DATE_KEYWORDS_DEFAULT);
    dir.write("date_keywords.txt", "# comment\n\n  決済日 \n取引日\n");
    EXPECT_EQ(load_date_keywords(dir.path(), out), (std::vector<std::string>{"決済日", "取引日"}));
    dir.write("date_keywords.txt", "# only a comment\n");
    EXPECT_EQ(load_date_keywords(dir.path(), out), DATE_KEYWORDS_DEFAULT);
    EXPECT_EQ(out.str(), "");
    dir.write("date_keywords.txt", "\xff\n");
    EXPECT_EQ(load_date_keywords(dir.path(), out), DATE_KEYWORDS_DEFAULT);
    EXPECT_NE(out.str().find("date_keywords.txtの読み込みエラー: "), std::string::npos);
}

}  // namespace
}  // namespace torvane
