#include "core/table/sorting.h"

#include <gtest/gtest.h>

#include "core/table/edits.h"

namespace torvane {
namespace {

// A one-column dataset "値" plus a name column, so the order can be read back by name.
Dataset named_values(const std::vector<std::pair<std::string, std::string>>& rows) {
    Dataset dataset;
    dataset.headers = {"名前", "値"};
    for (const auto& [name, value] : rows) {
        dataset.data.push_back(value.empty() && name.back() == '-' ? Row{name} : Row{name, value});
    }
    return dataset;
}

std::vector<std::string> names(const Dataset& dataset) {
    std::vector<std::string> out;
    for (const auto& row : dataset.data) {
        out.emplace_back(row[0]);
    }
    return out;
}

constexpr std::size_t VALUE_COLUMN = 2;  // "科目" is put in front of 名前 and 値

TEST(SortState, HeadingClicksFlipTheSameColumnAndStartOthersAscending) {
    SortState state;
    const std::pair<long, SortState> clicks[] = {
        {3, {3, "asc"}}, {3, {3, "desc"}}, {3, {3, "asc"}}, {3, {3, "desc"}}, {1, {1, "asc"}},
    };
    for (const auto& [column, expected] : clicks) {
        state = next_sort_state(state, column);
        EXPECT_EQ(state, expected);
    }
    EXPECT_EQ(next_sort_state({2, "other"}, 2), (SortState{2, "asc"}));
}

TEST(SortRows, ValueOrderBothWays) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> rows;
        std::vector<std::string> ascending;
        std::vector<std::string> descending;
    };
    const Case cases[] = {
        // Numbers, then texts by their lower-cased form, then empty and missing cells.
        {{{"10", "10"},
          {"9", "9"},
          {"abc", "abc"},
          {"Abd", "Abd"},
          {"1000", "1,000"},
          {"empty", ""}},
         {"9", "10", "1000", "abc", "Abd", "empty"},
         {"empty", "Abd", "abc", "1000", "10", "9"}},
        // Not-a-number after every number, infinities as numbers; a yen sign makes text.
        {{{"nan", "nan"},
          {"one", "1"},
          {"inf", "inf"},
          {"-inf", "-inf"},
          {"yen", "¥1,200"},
          {"1200", "1,200"},
          {"NaN2", "-NaN"}},
         {"-inf", "one", "1200", "inf", "nan", "NaN2", "yen"},
         {"yen", "nan", "NaN2", "inf", "1200", "one", "-inf"}},
        // Zero and minus zero are one value; full-width digits and exponents are numbers.
        {{{"p0", "0"}, {"m0", "-0"}, {"neg", "-1"}, {"big", "1e308"}, {"wide", "１,２"}},
         {"neg", "p0", "m0", "wide", "big"},
         {"big", "wide", "p0", "m0", "neg"}},
        // Spaces only and a lone comma are texts; a row too short for the column is missing.
        {{{"spaces", "  "}, {"comma", ","}, {"a", "a"}, {"short-", ""}, {"two", "２"}},
         {"two", "spaces", "comma", "a", "short-"},
         {"short-", "a", "comma", "spaces", "two"}},
    };
    Rules rules;
    for (const auto& c : cases) {
        Dataset up = named_values(c.rows);
        sort_dataset_rows(up, rules, VALUE_COLUMN, false);
        EXPECT_EQ(names(up), c.ascending);
        Dataset down = named_values(c.rows);
        sort_dataset_rows(down, rules, VALUE_COLUMN, true);
        EXPECT_EQ(names(down), c.descending);
    }
}

TEST(SortRows, DescendingKeepsEqualRowsInTheirPreviousOrder) {
    Dataset dataset = named_values({{"A", "5"}, {"B", "5"}, {"C", "3"}});
    Rules rules;
    sort_dataset_rows(dataset, rules, VALUE_COLUMN, false);
    EXPECT_EQ(names(dataset), (std::vector<std::string>{"C", "A", "B"}));
    sort_dataset_rows(dataset, rules, VALUE_COLUMN, true);
    EXPECT_EQ(names(dataset), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(SortRows, AccountColumnSortsByComputedAccountsEvenOverAnOwnColumn) {
    Rules rules;
    rules.kamoku_data.set("食費", {"そば"});
    rules.kamoku_data.set("Bank", {"振込"});
    rules.kamoku_data.set("atm", {"ATM"});
    Dataset dataset;
    dataset.headers = {"科目", "摘要"};
    // The stored accounts say the opposite of the computed ones and take no part.
    dataset.data = {{"a", "そば処"}, {"z", "ATM引出"}, {"m", "振込手数料"}, {"b", "不明"}};
    sort_dataset_rows(dataset, rules, 0, false);
    // Lower-cased: "atm" < "bank" < "未分類" < "食費" in code-point order.
    std::vector<std::string> shops;
    for (const auto& row : dataset.data) {
        shops.emplace_back(row[1]);
    }
    EXPECT_EQ(shops, (std::vector<std::string>{"ATM引出", "振込手数料", "不明", "そば処"}));
}

TEST(SortRows, RepeatedHeaderSortsByTheFirstColumnOfThatName) {
    Dataset dataset;
    dataset.headers = {"金額", "金額"};
    dataset.data = {{"2", "1"}, {"1", "2"}};
    sort_dataset_rows(dataset, Rules{}, 2, false);  // display index 2 is the later 金額
    EXPECT_EQ(dataset.data[0][0], "1");
}

TEST(SortRows, IndexOutsideTheColumnsFails) {
    Dataset dataset = named_values({{"A", "1"}});
    EXPECT_THROW(sorted_row_order(dataset, Rules{}, 3, false), std::out_of_range);
}

TEST(SelectColumn, NamesTheColumnInsideTheListOnly) {
    std::vector<std::string> columns = {"科目", "日付"};
    EXPECT_EQ(select_column_status(columns, 1), "列「日付」を選択しました");
    EXPECT_EQ(select_column_status(columns, 2), std::nullopt);
    EXPECT_EQ(select_column_status(columns, -1), std::nullopt);
}

TEST(CellEdit, StoresTypedTextExtendsShortRowsAndNeverTheAccountColumn) {
    Dataset dataset;
    dataset.headers = {"日付", "金額", "金額"};
    dataset.data = {{"1/1"}, {"1/2", "5", "6"}};
    dataset.hash = "h";
    dataset.created = "c";
    EXPECT_EQ(commit_cell_edit(dataset, 0, 3, "１２３"), CellEditResult::Stored);
    EXPECT_EQ(dataset.data[0], (Row{"1/1", "", "１２３"}));
    EXPECT_EQ(commit_cell_edit(dataset, 1, 3, "0123"), CellEditResult::Stored);
    EXPECT_EQ(dataset.data[1], (Row{"1/2", "5", "0123"}));  // the later of the two 金額
    EXPECT_EQ(commit_cell_edit(dataset, 1, 0, "食費"), CellEditResult::AccountColumn);
    EXPECT_EQ(commit_cell_edit(dataset, 2, 1, "x"), CellEditResult::NoSuchCell);
    EXPECT_EQ(dataset.hash, "h");
    EXPECT_EQ(dataset.created, "c");

    Dataset own;
    own.headers = {"科目", "摘要"};
    own.data = {{"食費", "店"}};
    EXPECT_EQ(commit_cell_edit(own, 0, 0, "x"), CellEditResult::AccountColumn);
    EXPECT_EQ(commit_cell_edit(own, 0, 1, "店B"), CellEditResult::Stored);
    EXPECT_EQ(own.data[0][1], "店B");
}

}  // namespace
}  // namespace torvane
