/*
 * Checks summarize, the account summary it produces, and that summary written as CSV. Headers are
 * given payment, income or amount roles by keyword. Each row's amount goes to expense or income by
 * its account's group, and excluded accounts fill the 集計外 column. Account lines are sorted with
 * 未分類 last, followed by a blank line and 総合計. A dataset with no money column gives a warning that
 * lists the keywords instead of a summary.
 */
#include "core/export/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "core/export/export.h"
#include "core/report.h"
#include "core/text/number.h"
#include "support/shared_values.h"
#include "support/temp_dir.h"
#include "support/worked_example.h"

namespace torvane {
namespace {

using torvane::testing::TempDirTest;

using testing::BOM;

// Rules of the worked example: three groups, one account of each kind.
Rules example_rules() {
    // Four accounts: two expense, one income and one excluded, each with one shop keyword.
    Rules rules;
    rules.kamoku_data.set("食費", {"コンビニ"});
    rules.kamoku_data.set("水道光熱費", {"電力"});
    rules.kamoku_data.set("売上高", {"ABC"});
    rules.kamoku_data.set("カード引落", {"カード"});
    rules.types.set("食費", "expense");
    rules.types.set("水道光熱費", "expense");
    rules.types.set("売上高", "income");
    rules.types.set("カード引落", "excluded");
    return rules;
}

// Holds a negative payment for a shop that matches no keyword, and a refund of 200 in the income
// column of a food-shop row.
Dataset example_dataset() {
    return Dataset{{"日付", "摘要", "お支払金額", "お預り金額"},
                   {{"01/05", "コンビニA", "1,200", ""},
                    {"01/07", "コンビニB", "350.5", ""},
                    {"01/10", "電力会社", "8,000", ""},
                    {"01/15", "振込 カ）ABC", "", "50,000"},
                    {"01/20", "カード支払", "30,000", ""},
                    {"01/25", "謎の店", "-500", ""},
                    {"01/28", "返金 コンビニA", "", "200"}},
                   "",
                   ""};
}

// On a warning it records a failure and returns an empty string, so the byte comparison fails as
// well.
std::string summary_bytes(const Dataset& dataset, const Rules& rules) {
    auto result = summarize(dataset, rules);
    const Summary* summary = std::get_if<Summary>(&result);
    if (summary == nullptr) {
        ADD_FAILURE() << std::get<SummaryWarning>(result).text;
        return {};
    }
    CsvStringWriter out;
    write_summary(*summary, rules, out);
    return out.bytes();
}

class SummaryFile : public TempDirTest {};

TEST_F(SummaryFile, WorkedExampleByteForByte) {
    Rules rules = example_rules();
    auto result = summarize(example_dataset(), rules);
    ASSERT_TRUE(std::holds_alternative<Summary>(result));
    auto path = dir_ / "例_summary.csv";
    EXPECT_EQ(export_kamoku_summary_csv(std::get<Summary>(result), rules, path),
              "科目別集計をエクスポートしました: 例_summary.csv");
    EXPECT_EQ(read(path), testing::WORKED_EXAMPLE_SUMMARY_CSV);
}

TEST_F(SummaryFile, InfiniteAmountFailsAndKeepsEarlierLines) {
    Rules rules = example_rules();
    // 1e999 is too large for a double. summarize still returns a Summary, so the failure only
    // comes from the writer.
    Dataset dataset{{"摘要", "利用金額"}, {{"コンビニ", "1e999"}, {"ABC", "5"}}, "", ""};
    auto result = summarize(dataset, rules);
    ASSERT_TRUE(std::holds_alternative<Summary>(result));
    auto path = dir_ / "s.csv";
    EXPECT_THROW(export_kamoku_summary_csv(std::get<Summary>(result), rules, path), CommandError);
    // 売上高 sorts before 食費, so its line and the header were written before the failure.
    EXPECT_EQ(read(path), BOM + "科目,支出合計,収入合計,集計外,備考\r\n売上高,0,5,0,\r\n");
}

TEST_F(SummaryFile, FolderTargetFails) {
    Rules rules = example_rules();
    auto result = summarize(example_dataset(), rules);
    try {
        // The folder itself is the target. The error text must carry the system's Is a directory
        // message.
        export_kamoku_summary_csv(std::get<Summary>(result), rules, dir_);
        FAIL() << "a folder was written as a file";
    } catch (const CommandError& e) {
        EXPECT_NE(e.message().find("Is a directory"), std::string::npos) << e.message();
    }
}

TEST(Summary, NoMoneyColumnWarning) {
    Rules rules;
    Dataset dataset{{"日付", "摘要", "備考"}, {{"01/01", "店", "x"}}, "", ""};
    auto result = summarize(dataset, rules);
    ASSERT_TRUE(std::holds_alternative<SummaryWarning>(result));
    EXPECT_EQ(std::get<SummaryWarning>(result).text,
              "集計対象となる列が見つかりません。\n"
              "(支出キーワード: ['支払', '支出', '出金'])\n"
              "(収入キーワード: ['入金', '収入', 'お預り'])\n"
              "または「金額」列が必要です。");

    rules.payment_keywords = {"it's", "say \"x\"", "both ' and \"", "back\\slash"};
    rules.income_keywords = {"tab\there", "\u3000全角", "\x7f"};
    result = summarize(dataset, rules);
    ASSERT_TRUE(std::holds_alternative<SummaryWarning>(result));
    EXPECT_EQ(std::get<SummaryWarning>(result).text,
              "集計対象となる列が見つかりません。\n"
              "(支出キーワード: [\"it's\", 'say \"x\"', 'both \\' and \"', 'back\\\\slash'])\n"
              "(収入キーワード: ['tab\\there', '\\u3000全角', '\\x7f'])\n"
              "または「金額」列が必要です。");
}

TEST(Summary, ColumnRoles) {
    // A header takes the payment role when it contains a payment keyword, so 入出金内容 (through 出金)
    // and お支払日 become payment columns. The amount role is given only when no payment or income
    // column exists: beside お支払金額 or 入金額, a 利用金額 or 金額 column is left unused.
    const struct {
        std::vector<std::string> headers;
        std::vector<std::size_t> payment, income, amount;
    } cases[] = {
        {{"日付", "摘要", "お支払金額", "お預り金額"}, {2}, {3}, {}},
        {{"入出金内容", "金額"}, {0}, {}, {}},  // 入出金内容 holds 出金
        {{"お支払日", "摘要"}, {0}, {}, {}},
        {{"お支払金額", "利用金額"}, {0}, {}, {}},
        {{"日付", "摘要", "利用金額"}, {}, {}, {2}},
        {{"入金額", "金額"}, {}, {0}, {}},
        {{"日付", "摘要"}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        ColumnRoles roles =
            find_column_roles(c.headers, PAYMENT_KEYWORDS_DEFAULT, INCOME_KEYWORDS_DEFAULT);
        EXPECT_EQ(roles.payment, c.payment) << c.headers[0];
        EXPECT_EQ(roles.income, c.income) << c.headers[0];
        EXPECT_EQ(roles.amount, c.amount) << c.headers[0];
    }
    // Keywords are compared lower-cased, full-width Latin letters too.
    ColumnRoles roles = find_column_roles({"ＰＡＹ額", "Deposit"}, {"ｐａｙ"}, {"DEPOSIT"});
    EXPECT_EQ(roles.payment, std::vector<std::size_t>{0});
    EXPECT_EQ(roles.income, std::vector<std::size_t>{1});
}

TEST(Summary, TotalsAndOrder) {
    const struct {
        const char* name;
        Dataset dataset;
        Rules rules;
        std::string expected;  // the lines after the header row
    } cases[] = {
        {"no groups: payment feeds expense, income feeds income; short rows add nothing",
         Dataset{{"摘要", "支払", "入金"},
                 {{"売上 ABC", "100", "7"}, {"コンビニ", "１２００"}, {"コンビニ"}},
                 "",
                 ""},
         [] {
             Rules r = example_rules();
             r.types.clear();
             return r;
         }(),
         "売上高,100,7,0,\r\n食費,1200,0,0,\r\n\r\n総合計,1300,7,0,\r\n"},
        {"income account takes payment and amount columns as income",
         Dataset{{"摘要", "利用金額"}, {{"ABC", "1e3"}, {"ABC", "0.1"}, {"ABC", "0.2"}}, "", ""},
         example_rules(), "売上高,0,\"1,000.30\",0,\r\n\r\n総合計,0,\"1,000.30\",0,\r\n"},
        {"text cells count 0; an account without amounts is still written",
         Dataset{{"摘要", "支払"}, {{"謎", "¥1,200"}, {"電力", "(500)"}}, "", ""}, example_rules(),
         "水道光熱費,0,0,0,\r\n未分類,0,0,0,\r\n\r\n総合計,0,0,0,\r\n"},
        {"accounts differing only in case stay apart in first-met order",
         Dataset{{"摘要", "支払"}, {{"b店", "1"}, {"B店", "2"}, {"a店", "0.004"}}, "", ""},
         [] {
             // 未分類 and Z share the keyword nothing, which no row holds, so neither gets a line.
             // Case alone keeps b and B apart. 0.004 prints as 0.00, and the total 3.004 as 3.00.
             Rules r;
             r.kamoku_data.set("b", {"b店"});
             r.kamoku_data.set("B", {"B店"});
             r.kamoku_data.set("A", {"a店"});
             r.kamoku_data.set("未分類", {"nothing"});
             r.kamoku_data.set("Z", {"nothing"});
             return r;
         }(),
         "A,0.00,0,0,\r\nb,1,0,0,\r\nB,2,0,0,\r\n\r\n総合計,3.00,0,0,\r\n"},
        {"own 科目 column plays no part",
         Dataset{{"科目", "摘要", "支払"}, {{"売上高", "コンビニ", "10"}}, "", ""}, example_rules(),
         "食費,10,0,0,\r\n\r\n総合計,10,0,0,\r\n"},
        {"no rows", Dataset{{"摘要", "支払"}, {}, "", ""}, example_rules(),
         "\r\n総合計,0,0,0,\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summary_bytes(c.dataset, c.rules),
                  BOM + "科目,支出合計,収入合計,集計外,備考\r\n" + c.expected);
    }
}

// A statement large enough that its classifier is built and its money cells are read on a second
// thread: the totals are still the sums of each account's cells added in row order, to the last
// bit. With two income columns the money is read row by row instead.
TEST(Summary, LargeStatementsAddUpInRowOrder) {
    const char* const shops[] = {"コンビニA", "振込 ABC", "謎の店", "電力会社"};
    const char* const amounts[] = {"0.1", "1,234.57", "", "3", "-0.7", "1e-3"};
    const std::map<std::string, std::string> account_of = {{"コンビニA", "食費"},
                                                           {"振込 ABC", "売上高"},
                                                           {"謎の店", "未分類"},
                                                           {"電力会社", "水道光熱費"}};
    for (const bool second_income : {false, true}) {
        SCOPED_TRACE(second_income ? "two income columns" : "one income column");
        // 250,000 rows with one income column and 30,000 with two. Both are sizes at which
        // summarize takes its larger-statement paths.
        const std::size_t rows = second_income ? 30'000 : 250'000;
        Dataset dataset{{"摘要", "お支払金額", "お預り金額"}, {}, "", ""};
        if (second_income) {
            dataset.headers.push_back("入金");
        }
        std::map<std::string, AccountTotals> expected;
        for (std::size_t r = 0; r < rows; ++r) {
            // The shop repeats every 4 rows, the paid amount every 6 rows, the received amount
            // every 36 rows and the third column every 216 rows, so every combination of shop and
            // amounts occurs.
            const std::string shop = shops[r % 4];
            const std::string paid = amounts[r % 6];
            const std::string received = amounts[(r / 6) % 6];
            const std::string also = amounts[(r / 36) % 6];
            if (second_income) {
                dataset.data.push_back({shop, paid, received, also});
            } else {
                dataset.data.push_back({shop, paid, received});
            }
            // Expected totals are added in row order, with the size of each amount only. Example:
            // -0.7 adds 0.7. Exact EXPECT_EQ below holds only if summarize adds in that same
            // order.
            AccountTotals& totals = expected[account_of.at(shop)];
            // Amounts count by their size, whatever their sign.
            const double p = std::abs(get_numeric_value(paid));
            const double i = std::abs(get_numeric_value(received));
            const double j = second_income ? std::abs(get_numeric_value(also)) : 0.0;
            if (shop == "振込 ABC") {  // an income account takes its payments as income too
                totals.income += second_income ? p + i + j : p + i;
            } else {
                totals.expense += p;
                totals.income += second_income ? i + j : i;
            }
        }
        // example_rules puts 売上高 in the income group, which is why its payments were expected as
        // income.
        auto result = summarize(dataset, example_rules());
        const Summary& summary = std::get<Summary>(result);
        ASSERT_EQ(summary.totals.size(), expected.size());
        for (const auto& [account, totals] : summary.totals) {
            SCOPED_TRACE(account);
            EXPECT_EQ(totals.expense, expected.at(account).expense);
            EXPECT_EQ(totals.income, expected.at(account).income);
        }
    }
}

TEST(Summary, UnclassifiedComesLastEvenWhenARuleNamesIt) {
    Summary summary;
    // The entries are inserted with 未分類 first. Sorting still puts a before full-width Ａ, then ｚ,
    // and 未分類 goes last whatever the insertion order.
    for (const char* name : {"未分類", "ｚ", "Ａ", "a"}) {
        summary.totals[name];
    }
    EXPECT_EQ(summary_account_order(summary),
              (std::vector<std::string>{"a", "Ａ", "ｚ", "未分類"}));
}

}  // namespace
}  // namespace torvane
