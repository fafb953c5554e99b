#include "core/export/months.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "core/dates/row_dates.h"
#include "core/export/summary.h"
#include "core/text/number.h"

namespace torvane {
namespace {

Rules random_rules() {
    Rules rules;
    const char* const accounts[] = {"食費", "水道光熱費", "売上高", "カード引落", "通信費"};
    const char* const groups[] = {"expense", "expense", "income", "excluded", "expense"};
    for (int a = 0; a < 5; ++a) {
        rules.kamoku_data.set(accounts[a], {std::string("店") + std::to_string(a)});
        rules.types.set(accounts[a], groups[a]);
    }
    return rules;
}

std::string amount(std::mt19937& random) {
    const auto whole = random() % 1'000'000;
    switch (random() % 4) {
        case 0:
            return std::to_string(whole);
        case 1:
            return std::to_string(whole) + "." + std::to_string(random() % 100);
        case 2:
            return "0." + std::to_string(random() % 1000);
        default:
            return "";
    }
}

// A statement of `rows` rows over two years, shops of five accounts and of none, with the given
// money headers after 日付 and 摘要.
Dataset random_dataset(std::mt19937& random, std::size_t rows, const Row& money_headers) {
    Dataset dataset;
    dataset.headers = {"日付", "摘要"};
    dataset.headers.insert(dataset.headers.end(), money_headers.begin(), money_headers.end());
    for (std::size_t r = 0; r < rows; ++r) {
        Row row = {random() % 50 == 0 ? "?"
                                      : "202" + std::to_string(5 + random() % 2) + "/" +
                                            std::to_string(1 + random() % 12) + "/" +
                                            std::to_string(1 + random() % 28),
                   "店" + std::to_string(random() % 6) + " " + std::to_string(random() % 100)};
        for (std::size_t c = 0; c < money_headers.size(); ++c) {
            row.push_back(amount(random));
        }
        dataset.data.push_back(row);
    }
    return dataset;
}

// Writes the month grid, and checks every 合計 against the summary of the same input: the text of
// each account's non-zero summary value is the text of its months row's 合計.
void expect_agreement(const std::vector<NamedInput>& inputs, const Summary& expected,
                      const Rules& rules) {
    const Classifier classifier(rules.kamoku_data);
    auto result = year_totals(inputs, rules, classifier, &DATE_KEYWORDS_DEFAULT);
    ASSERT_TRUE(std::holds_alternative<YearTotals>(result));
    const YearTotals& totals = std::get<YearTotals>(result);
    // The same totals, bit for bit, accounts in the same first-met order.
    ASSERT_EQ(totals.summary.totals.size(), expected.totals.size());
    for (std::size_t i = 0; i < expected.totals.size(); ++i) {
        EXPECT_EQ(totals.summary.totals.entry(i).first, expected.totals.entry(i).first);
        EXPECT_EQ(totals.summary.totals.entry(i).second.expense,
                  expected.totals.entry(i).second.expense);
        EXPECT_EQ(totals.summary.totals.entry(i).second.income,
                  expected.totals.entry(i).second.income);
    }
    CsvStringWriter months;
    write_months(totals, rules, months);
    CsvStringWriter summary;
    write_summary(expected, rules, summary);
    // Each summary value that is not 0 appears as a 合計 at the end of a months row.
    const std::string& grid = months.bytes();
    for (std::size_t i = 0; i < expected.totals.size(); ++i) {
        const auto& [account, sums] = expected.totals.entry(i);
        const std::string* group = rules.types.find(account);
        const bool excluded = group != nullptr && *group == "excluded";
        const double values[] = {excluded ? 0.0 : sums.expense, excluded ? 0.0 : sums.income,
                                 excluded ? sums.expense + sums.income : 0.0};
        const char* const sides[] = {"支出", "収入", "集計外"};
        for (int side = 0; side < 3; ++side) {
            if (values[side] == 0.0) {
                continue;
            }
            std::string total = format_amount(values[side]);
            if (total.find(',') != std::string::npos) {
                total = "\"" + total + "\"";
            }
            const std::string start = "\r\n" + account + "," + sides[side] + ",";
            const std::size_t row = grid.find(start);
            ASSERT_NE(row, std::string::npos) << account << sides[side];
            const std::size_t end = grid.find("\r\n", row + 2);
            EXPECT_TRUE(grid.substr(row, end - row).ends_with("," + total))
                << grid.substr(row, end - row) << " vs " << total;
        }
    }
    EXPECT_NE(summary.bytes().find("総合計,"), std::string::npos);
}

// Large statements take the path where money cells are read on a second thread; several income
// columns take the path where they are added row by row. Both agree with the summary.
TEST(Months, AgreeWithTheSummaryOnLargeStatements) {
    std::mt19937 random(17);
    const Rules rules = random_rules();
    const std::vector<Row> layouts = {
        {"お支払金額", "お預り金額"}, {"お支払金額", "入金A", "入金B"}, {"利用金額"}};
    for (const Row& layout : layouts) {
        SCOPED_TRACE(layout.back());
        const Dataset dataset = random_dataset(random, 30'000, layout);
        auto summary = summarize(dataset, rules);
        ASSERT_TRUE(std::holds_alternative<Summary>(summary));
        expect_agreement({{"card", &dataset}}, std::get<Summary>(summary), rules);
    }
}

// Datasets taken together add up as one statement holding their rows one after the other.
TEST(Months, DatasetsTakenTogether) {
    std::mt19937 random(5);
    const Rules rules = random_rules();
    const Dataset a = random_dataset(random, 25'000, {"お支払金額", "お預り金額"});
    const Dataset b = random_dataset(random, 3'000, {"お支払金額", "お預り金額"});
    Dataset both = a;
    for (std::size_t r = 0; r < b.data.size(); ++r) {
        both.data.push_back(b.data[r]);
    }
    auto summary = summarize(both, rules);
    ASSERT_TRUE(std::holds_alternative<Summary>(summary));
    expect_agreement({{"a", &a}, {"b", &b}}, std::get<Summary>(summary), rules);
}

TEST(Months, WarningNamesTheDatasetAmongSeveral) {
    const Rules rules = random_rules();
    const Classifier classifier(rules.kamoku_data);
    Dataset money{{"日付", "金額"}, {}, "", ""};
    Dataset plain{{"日付", "備考"}, {}, "", ""};
    auto one = year_totals({{"plain", &plain}}, rules, classifier, nullptr);
    ASSERT_TRUE(std::holds_alternative<SummaryWarning>(one));
    EXPECT_EQ(std::get<SummaryWarning>(one).text,
              no_money_column_warning(rules.payment_keywords, rules.income_keywords));
    auto two = year_totals({{"money", &money}, {"plain", &plain}}, rules, classifier, nullptr);
    ASSERT_TRUE(std::holds_alternative<SummaryWarning>(two));
    EXPECT_TRUE(std::get<SummaryWarning>(two).text.starts_with("「plain」\n集計対象となる列"));
}

// A slip of a year (0001-01-01, 9999-12-31) does not stretch the grid over millennia: such rows go
// to 日付不明 and are counted, and the grid runs from the first to the last plausible month. Rows a
// deduplication left out are not counted.
TEST(Months, DatesOutsideThePlausibleYearsGoToUnknown) {
    const Rules rules = random_rules();
    const Classifier classifier(rules.kamoku_data);
    const Dataset card{{"利用日", "摘要", "利用金額"},
                       {{"0001-01-01", "店0", "100"},
                        {"2026/01/05", "店0", "200"},
                        {"2026/03/31", "店0", "300"},
                        {"9999-12-31", "店0", "400"},
                        {"1899/12/31", "店0", "500"}},
                       "",
                       ""};
    auto result = year_totals({{"card", &card}}, rules, classifier, &DATE_KEYWORDS_DEFAULT);
    ASSERT_TRUE(std::holds_alternative<YearTotals>(result));
    const YearTotals& totals = std::get<YearTotals>(result);
    EXPECT_EQ(totals.months, (std::vector<int>{202601, 202602, 202603}));
    EXPECT_EQ(totals.implausible_dates, 3u);
    ASSERT_EQ(totals.by_month.size(), 1u);
    EXPECT_EQ(totals.by_month[0].back().expense, 1000.0);
    EXPECT_EQ(totals.summary.totals.at("食費").expense, 1500.0);
    EXPECT_EQ(implausible_dates_note(3),
              "3行の日付は1900年〜2200年の範囲外のため、日付不明として集計しました");

    const std::vector<std::vector<std::uint8_t>> kept = {{0, 1, 1, 1, 0}};
    auto deduped = year_totals({{"card", &card}}, rules, classifier, &DATE_KEYWORDS_DEFAULT, &kept);
    EXPECT_EQ(std::get<YearTotals>(deduped).implausible_dates, 1u);

    // Only such rows: no month column at all.
    const Dataset slips{{"利用日", "摘要", "利用金額"},
                        {{"0001-01-01", "店0", "100"}, {"9999-12-31", "店0", "400"}},
                        "",
                        ""};
    auto none = year_totals({{"slips", &slips}}, rules, classifier, &DATE_KEYWORDS_DEFAULT);
    EXPECT_TRUE(std::get<YearTotals>(none).months.empty());
}

}  // namespace
}  // namespace torvane
