/*
 * Tests how the table view is built from a dataset and the rules. A computed 科目 column is put in
 * front unless a header is exactly 科目, and then that stored column is shown with its account
 * symbol instead. Computed cells classify each row's shop text and must match classifying row by
 * row. A row redrawn after an edit must match a whole new build, count included. Short and long
 * rows and the status, heading and row-number texts are checked too.
 */
#include "core/table/display.h"

#include <gtest/gtest.h>

#include "core/rules/classify.h"
#include "core/rules/kamoku_symbols.h"

namespace torvane {
namespace {

Rules sample_rules() {
    // As the expected rows show, the default symbols give 食費 the 🍴 symbol and 交通費 none.
    Rules rules;
    rules.kamoku_data.set("食費", {"喫茶", "そば処"});
    rules.kamoku_data.set("交通費", {"JR"});
    rules.symbols = default_kamoku_symbols();
    return rules;
}

TEST(DisplayColumns, AccountColumnInFrontUnlessAHeaderIsExactly科目) {
    struct Case {
        Row headers;
        std::vector<std::string> columns;
        std::vector<std::optional<std::size_t>> stored;  // per display index, one past the end
    };
    // stored_column maps a display index to a stored header index. The computed column and the
    // index one past the last column give nullopt. " 科目" with a leading space does not count as
    // the account column.
    const Case cases[] = {
        {{"日付", "摘要"}, {"科目", "日付", "摘要"}, {std::nullopt, 0, 1, std::nullopt}},
        {{"日付", "科目", "摘要"}, {"日付", "科目", "摘要"}, {0, 1, 2, std::nullopt}},
        {{" 科目", "摘要"}, {"科目", " 科目", "摘要"}, {std::nullopt, 0, 1, std::nullopt}},
        {{}, {"科目"}, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(display_columns(c.headers), c.columns);
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            EXPECT_EQ(stored_column(c.headers, i), c.stored[i]) << "display index " << i;
        }
    }
}

TEST(BuildTable, ComputedAccountColumn) {
    Dataset dataset;
    dataset.headers = {"日付", "摘要", "金額"};
    dataset.data = {
        {"1/1", "喫茶ルナ", "500"},
        {"1/2", "ローソン", "300"},
        {"1/3", "JR東日本"},                        // short row stays short
        {"1/4", "そば処", "800", "extra", "more"},  // cells beyond the columns are not shown
        {"1/5", "喫茶ルナ", "450"},
        {},
    };
    TableSnapshot table = build_table(dataset, sample_rules());
    EXPECT_FALSE(table.own_kamoku_column);
    EXPECT_EQ(table.columns, (std::vector<std::string>{"科目", "日付", "摘要", "金額"}));
    // Patterns match as parts of the shop text, as 喫茶 inside 喫茶ルナ shows, and an empty row still
    // gets the computed 未分類 cell.
    std::vector<Row> expected = {
        {"\U0001F374 食費", "1/1", "喫茶ルナ", "500"},
        {"未分類", "1/2", "ローソン", "300"},
        {"交通費", "1/3", "JR東日本"},  // no symbol: 交通費 is not in the built-in table
        {"\U0001F374 食費", "1/4", "そば処", "800"},
        {"\U0001F374 食費", "1/5", "喫茶ルナ", "450"},
        {"未分類"},
    };
    EXPECT_EQ(shown_rows(table, dataset.data), expected);
    // Four of the six rows got an account other than 未分類.
    EXPECT_EQ(table.classified, 4u);
}

TEST(BuildTable, CachedClassificationEqualsRowByRow) {
    Rules rules = sample_rules();
    // The keyword columns are tried in this order, and the blank and space-only cells below
    // exercise the fallbacks, so rows with equal shop text reached differently must give equal
    // cells.
    rules.shop_keywords = {"店", "摘要"};
    Dataset dataset;
    dataset.headers = {"摘要", "店"};
    // The same shop text reached through different columns, blank cells and fallbacks.
    dataset.data = {{"JR", "喫茶"}, {"JR", ""},  {"", ""},    {" ", "そば処"},
                    {"喫茶", "JR"}, {"x", "  "}, {"", "喫茶"}};
    TableSnapshot table = build_table(dataset, rules);
    ASSERT_EQ(table.rows(), dataset.data.size());
    std::size_t classified = 0;
    for (std::size_t r = 0; r < dataset.data.size(); ++r) {
        std::string account = classify_shop(
            get_shop_name_from_row(dataset.data[r], dataset.headers, rules.shop_keywords),
            rules.kamoku_data);
        // The bool adds one for each row whose account is not UNCLASSIFIED.
        classified += account != UNCLASSIFIED;
        EXPECT_EQ(table.text(r, dataset.data[r], 0),
                  format_kamoku_with_symbol(account, rules.symbols))
            << r;
    }
    EXPECT_EQ(table.classified, classified);
}

// A row drawn anew after an edit shows what a whole new drawing shows, with the same count.
TEST(RedrawRow, EqualsAWholeDrawingAfterTheEdit) {
    struct Case {
        const char* name;
        Row headers;
        std::size_t row;
        std::size_t column;  // stored column edited
        const char* text;
    };
    const Case cases[] = {
        {"unclassified becomes classified", {"日付", "摘要"}, 1, 1, "JR西日本"},
        {"classified becomes unclassified", {"日付", "摘要"}, 0, 1, "ローソン"},
        {"a new account text", {"日付", "摘要"}, 1, 1, "そば処"},
        {"another cell: nothing changes", {"日付", "摘要"}, 0, 0, "2/1"},
        {"own account column", {"日付", "摘要", "科目"}, 1, 2, "交通費"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset dataset;
        dataset.headers = c.headers;
        dataset.data = {{"1/1", "喫茶ルナ", "食費"}, {"1/2", "ローソン", "未分類"}};
        const Rules rules = sample_rules();
        TableSnapshot table = build_table(dataset, rules);
        // Only the snapshot's one row is redrawn, then compared with a fresh build of the edited
        // data; in the last case the edited cell is the stored account column itself.
        dataset.data.set_cell(c.row, c.column, c.text);
        redraw_row(table, dataset, rules, c.row);
        const TableSnapshot whole = build_table(dataset, rules);
        EXPECT_EQ(shown_rows(table, dataset.data), shown_rows(whole, dataset.data));
        EXPECT_EQ(table.classified, whole.classified);
    }
}

TEST(BuildTable, OwnAccountColumnIsFormattedInPlace) {
    Dataset dataset;
    dataset.headers = {"日付", "摘要", "金額", "科目"};
    dataset.data = {
        {"1/1", "ローソン", "300", "食費"},    // stored account, not the computed one
        {"1/2", "喫茶"},                       // short row: padded to the account column
        {"1/3", "x", "1", "未分類", "extra"},  // extra cell not shown
        {"1/4", "y", "2", "\U0001F374 食費"},  // already carries a symbol: shown unchanged
    };
    Rules rules = sample_rules();
    TableSnapshot table = build_table(dataset, rules);
    EXPECT_TRUE(table.own_kamoku_column);
    EXPECT_EQ(table.columns, dataset.headers);
    std::vector<Row> expected = {
        {"1/1", "ローソン", "300", "\U0001F374 食費"},
        {"1/2", "喫茶", "", ""},
        {"1/3", "x", "1", "未分類"},
        {"1/4", "y", "2", "\U0001F374 食費"},
    };
    EXPECT_EQ(shown_rows(table, dataset.data), expected);
    EXPECT_EQ(table.classified, 0u);

    // The empty account name shows its symbol when the account set file gives it one.
    rules.symbols.set("", "∅");
    EXPECT_EQ(shown_rows(build_table(dataset, rules), dataset.data)[1],
              (Row{"1/2", "喫茶", "", "∅ "}));
}

TEST(BuildTable, OwnAccountColumnInTheMiddleKeepsLaterCells) {
    Dataset dataset;
    dataset.headers = {"科目", "摘要"};
    dataset.data = {{"食費", "喫茶"}, {}};
    TableSnapshot table = build_table(dataset, sample_rules());
    // The empty row gets only the account cell, because padding stops at the account column, which
    // is first here.
    EXPECT_EQ(shown_rows(table, dataset.data),
              (std::vector<Row>{{"\U0001F374 食費", "喫茶"}, {""}}));
}

TEST(TableTexts, StatusHeadingsTagsAndNumbers) {
    EXPECT_EQ(render_status_text("カード", 12, 3), "「カード」を表示中 (12行, 3行分類済み)");
    std::vector<std::string> columns = {"科目", "日付"};
    struct Case {
        std::size_t i;
        long sort_index;
        const char* order;
        const char* heading;
    };
    // An arrow appears only on the column equal to sort_index: ▲ for "asc" and ▼ for any other
    // order; -1 means no sorted column.
    const Case cases[] = {
        {0, 0, "asc", "科目 ▲"}, {0, 0, "desc", "科目 ▼"}, {0, 0, "other", "科目 ▼"},
        {1, 0, "asc", "日付"},   {0, -1, "asc", "科目"},   {1, -1, "desc", "日付"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(heading_text(columns, c.i, c.sort_index, c.order), c.heading);
    }
    // Shown numbers count from one, so index 9 shows "10".
    EXPECT_EQ(row_number_text(0), "1");
    EXPECT_EQ(row_number_text(9), "10");
}

}  // namespace
}  // namespace torvane
