// Runs the built batch tool's months command: the month grid of statements, and its agreement
// with the summary of the same input to the last digit.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/shared_values.h"
#include "support/worked_example.h"

namespace {

using torvane::testing::BOM;

using Fields = std::vector<std::string>;

// The records of a CSV export (after its byte-order mark): CR LF rows, minimal quoting.
std::vector<Fields> parse_csv(const std::string& bytes) {
    // A record ends only at CR LF outside quotes, and a bare LF stays in the field. A last row not
    // ended by CR LF is not returned.
    std::vector<Fields> rows;
    std::string text = bytes.substr(0, 3) == BOM ? bytes.substr(3) : bytes;
    Fields row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote gives one quote character; a single quote ends the
            // quoted part.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

class Months : public torvane::testing::CliTest {
  protected:
    void SetUp() override {
        write("kamoku.txt", torvane::testing::WORKED_EXAMPLE_KAMOKU);
        write("kamokuset.txt",
              "[支出]\n食費=🍴\n水道光熱費=💡\n[収入]\n売上高=💰\n[集計外]\nカード引落=・\n");
    }

    // The 合計 figures of a months file by (科目, 区分), and the summary's by the same key.
    static std::map<std::pair<std::string, std::string>, std::string> months_totals(
        const std::string& bytes) {
        // Row 0 is the header. Each other row is keyed by its first two cells, so the total rows,
        // with an empty 区分, get keys like {支出合計, ""}. The value is the last cell, the 合計.
        std::map<std::pair<std::string, std::string>, std::string> out;
        std::vector<Fields> rows = parse_csv(bytes);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            out[{rows[i][0], rows[i][1]}] = rows[i].back();
        }
        return out;
    }
    // Summary columns 1 to 3 are read as expense, income and excluded. A side holding 0 gets no
    // key, while the 総合計 row maps to the months file's total-row keys.
    static std::map<std::pair<std::string, std::string>, std::string> summary_totals(
        const std::string& bytes) {
        std::map<std::pair<std::string, std::string>, std::string> out;
        const char* const sides[] = {"支出", "収入", "集計外"};
        const char* const grand[] = {"支出合計", "収入合計", "集計外合計"};
        for (const Fields& row : parse_csv(bytes)) {
            // The header row and the blank separator row, parsed as one empty field, are skipped
            // by these checks.
            if (row.size() < 4 || row[0] == "科目") {
                continue;
            }
            for (std::size_t side = 0; side < 3; ++side) {
                if (row[0] == "総合計") {
                    out[{grand[side], ""}] = row[1 + side];
                } else if (row[1 + side] != "0") {
                    out[{row[0], sides[side]}] = row[1 + side];
                }
            }
        }
        return out;
    }
};

TEST_F(Months, WorkedExampleByMonth) {
    // Dates come as slashes, 年月日, an era form, a compact number and a date-time. "--" cannot be
    // read. 01/10 has no year yet lands in 2026-01.
    write("statement.csv",
          "日付,摘要,お支払金額,お預り金額\r\n"
          "2026/01/05,コンビニA,\"1,200\",\r\n"
          "2026年2月7日,コンビニB,350.5,\r\n"
          "01/10,電力会社,\"8,000\",\r\n"
          "R8.4.15,振込 カ）ABC,,\"50,000\"\r\n"
          "--,カード支払,\"30,000\",\r\n"
          "20260125,謎の店,-500,\r\n"
          "2026-01-28 10:00,返金 コンビニA,,200\r\n");
    // The grid spans every month from first to last, the empty 2026-03 included. Worked 支出合計 for
    // 2026-01: 1200 + 8000 + 500 = 9700. R8.4.15 falls in 2026-04. The 200 refund is 食費 income.
    const std::string expected = BOM +
                                 "科目,区分,2026-01,2026-02,2026-03,2026-04,日付不明,合計\r\n"
                                 "カード引落,集計外,0,0,0,0,30000,30000\r\n"
                                 "売上高,収入,0,0,0,50000,0,50000\r\n"
                                 "水道光熱費,支出,8000,0,0,0,0,8000\r\n"
                                 "食費,支出,1200,350.50,0,0,0,\"1,550.50\"\r\n"
                                 "食費,収入,200,0,0,0,0,200\r\n"
                                 "未分類,支出,500,0,0,0,0,500\r\n"
                                 "支出合計,,9700,350.50,0,0,0,\"10,050.50\"\r\n"
                                 "収入合計,,200,0,0,50000,0,50200\r\n"
                                 "集計外合計,,0,0,0,0,30000,30000\r\n";
    Run result = run("months " + file("statement.csv"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected);

    // With -o the grid goes only to the file, leaving standard output empty.
    Run to_file = run("months " + file("statement.csv") + " -o " + file("out.csv"));
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(read(base_ / "out.csv"), expected);
}

TEST_F(Months, NoDateColumnPutsEverythingUnderUnknown) {
    // With no date column every amount sits under 日付不明, and only that column and 合計 are written.
    write("statement.csv", "摘要,金額\nコンビニA,100\n電力会社,200\n");
    Run result = run("months " + file("statement.csv"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, BOM +
                              "科目,区分,日付不明,合計\r\n"
                              "水道光熱費,支出,200,200\r\n"
                              "食費,支出,100,100\r\n"
                              "支出合計,,300,300\r\n"
                              "収入合計,,0,0\r\n"
                              "集計外合計,,0,0\r\n");
    // date_keywords.txt names the date column.
    write("statement.csv", "決済,摘要,金額\n2026/03/01,コンビニA,100\n2026/05/01,電力会社,200\n");
    // date_keywords.txt makes 決済 the date column. The grid then runs from 03 to 05 with an empty
    // 04.
    write("date_keywords.txt", "決済\n");
    result = run("months " + file("statement.csv"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, BOM +
                              "科目,区分,2026-03,2026-04,2026-05,日付不明,合計\r\n"
                              "水道光熱費,支出,0,0,200,0,200\r\n"
                              "食費,支出,100,0,0,0,100\r\n"
                              "支出合計,,100,0,200,0,300\r\n"
                              "収入合計,,0,0,0,0,0\r\n"
                              "集計外合計,,0,0,0,0,0\r\n");
}

// A slip of a year does not stretch the grid over millennia: rows dated outside 1900-2200 go to
// 日付不明 with a line on standard error. A project whose import time says year 0000 gives its
// yearless dates no year (never a negative month).
TEST_F(Months, DatesOutsideThePlausibleYears) {
    // 0001 and 9999 fall outside 1900 to 2200, so their 100 and 400 go to 日付不明. The notice counts
    // those two rows.
    write("statement.csv",
          "日付,摘要,金額\n0001-01-01,コンビニA,100\n2026/01/05,コンビニA,200\n"
          "9999-12-31,電力会社,400\n");
    Run result = run("months " + file("statement.csv"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, BOM +
                              "科目,区分,2026-01,日付不明,合計\r\n"
                              "水道光熱費,支出,0,400,400\r\n"
                              "食費,支出,200,100,300\r\n"
                              "支出合計,,200,500,700\r\n"
                              "収入合計,,0,0,0\r\n"
                              "集計外合計,,0,0,0\r\n");
    EXPECT_NE(
        result.err.find("2行の日付は1900年〜2200年の範囲外のため、日付不明として集計しました\n"),
        std::string::npos);

    // The project's created time has year 0000, and both dates lack a year. Both rows go to 日付不明
    // without the out-of-range notice.
    write("year0.quillmar", R"({"datasets": {"card": {"headers": ["利用日", "摘要", "利用金額"],
        "data": [["07/09", "コンビニA", "480"], ["12/31", "電力会社", "980"]],
        "created": "0000-07-09T10:00:00", "hash": ""}}, "version": "1.4-keywords"})");
    result = run("months " + file("year0.quillmar"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, BOM +
                              "科目,区分,日付不明,合計\r\n"
                              "水道光熱費,支出,980,980\r\n"
                              "食費,支出,480,480\r\n"
                              "支出合計,,1460,1460\r\n"
                              "収入合計,,0,0\r\n"
                              "集計外合計,,0,0\r\n");
    EXPECT_EQ(result.err.find("範囲外"), std::string::npos);
}

TEST_F(Months, FailuresAndUsage) {
    // The 備考 column holds no amount to total, so the run fails with status 1. No file given is
    // status 2, and a missing file is status 1.
    write("plain.csv", "日付,摘要,備考\n2026/01/01,店,x\n");
    Run result = run("months " + file("plain.csv"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("集計対象となる列が見つかりません。"), std::string::npos);

    result = run("months");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("months: no file given"), std::string::npos);

    result = run("months " + file("missing.csv"));
    EXPECT_EQ(result.status, 1);
}

// Random statements: amounts with and without decimals, several accounts, dates over two years
// in several forms, some unreadable. Every 合計 of months equals the summary's figure, and the
// month cells of an account add up to it.
TEST_F(Months, AgreesWithTheSummaryToTheLastDigit) {
    const char* const shops[] = {"コンビニA", "電力会社", "振込 ABC", "カード支払", "謎の店"};
    // A fixed seed makes the four rounds the same on every run.
    std::mt19937 random(20260105);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::string a = "ご利用日,摘要,お支払金額,お預り金額\n";
        std::string b;  // the same statement's rows once more, for the file holding both
        for (int i = 0; i < 400; ++i) {
            std::string row;
            // Years 2025 and 2026 with days 1 to 28, so every generated date exists.
            const int year = 2025 + static_cast<int>(random() % 2);
            const int month = 1 + static_cast<int>(random() % 12);
            const int day = 1 + static_cast<int>(random() % 28);
            switch (random() % 4) {
                case 0:
                    row += std::to_string(year) + "/" + std::to_string(month) + "/" +
                           std::to_string(day);
                    break;
                case 1:
                    row += std::to_string(year) + "年" + std::to_string(month) + "月" +
                           std::to_string(day) + "日";
                    break;
                case 2:
                    // The era form uses year - 2018, as R8 stood for 2026 above.
                    row += "R" + std::to_string(year - 2018) + "." + std::to_string(month) + "." +
                           std::to_string(day);
                    break;
                default:
                    row += "不明";
            }
            row += std::string(",") + shops[random() % 5] + ",";
            // Three amount shapes: whole numbers, up to two decimals, and below 1000 with up to
            // three decimals (for example 12.345), which needs rounding.
            auto amount = [&] {
                const int whole = static_cast<int>(random() % 100000);
                switch (random() % 3) {
                    case 0:
                        return std::to_string(whole);
                    case 1:
                        return std::to_string(whole) + "." + std::to_string(random() % 100);
                    default:
                        return std::to_string(whole % 1000) + "." + std::to_string(random() % 1000);
                }
            };
            // About a third of the rows put the amount in the income column.
            if (random() % 3 == 0) {
                row += "," + amount();
            } else {
                row += amount() + ",";
            }
            (i < 200 ? a : b) += row + "\n";
        }
        // b.csv gets this header, while both.csv is a followed by b's rows with no second header.
        const std::string header = "ご利用日,摘要,お支払金額,お預り金額\n";
        write("a.csv", a);
        write("b.csv", header + b);
        write("both.csv", a + b);

        Run months = run("months " + file("both.csv"));
        Run summary = run("summary " + file("both.csv"));
        ASSERT_EQ(months.status, 0) << months.err;
        ASSERT_EQ(summary.status, 0) << summary.err;
        const auto totals = months_totals(months.out);
        EXPECT_EQ(totals, summary_totals(summary.out));
        // At least 7 keys: the three total rows plus accounts on at least one side.
        EXPECT_GE(totals.size(), 7u);

        // The month cells of each row add up to its 合計 (up to the rounding of the additions).
        for (const Fields& row : parse_csv(months.out)) {
            if (row[0] == "科目") {
                EXPECT_EQ(row[2], "2025-01");
                // The months header runs from 2025-01 to 2026-12, with 日付不明 and 合計 as the last two
                // columns.
                EXPECT_EQ(row[row.size() - 3], "2026-12");
                continue;
            }
            auto value = [](std::string text) {
                std::erase(text, ',');
                return std::stod(text);
            };
            double sum = 0.0;
            // The sum runs from column 2 up to but not including 合計, so 日付不明 is counted.
            for (std::size_t i = 2; i + 1 < row.size(); ++i) {
                sum += value(row[i]);
            }
            // The tolerance grows with the number of cells added.
            EXPECT_NEAR(sum, value(row.back()), 0.02 * static_cast<double>(row.size())) << row[0];
        }

        // Two files taken together are the statement holding both, row after row.
        Run two = run("months " + file("a.csv") + " " + file("b.csv"));
        ASSERT_EQ(two.status, 0) << two.err;
        // Two files given together produce the same bytes as both.csv.
        EXPECT_EQ(two.out, months.out);

        // A project of the two files stands for both of them.
        Run project =
            run("project " + file("a.csv") + " " + file("b.csv") + " -o " + file("year.quillmar"));
        // The project written with -o must give the same grid as both.csv.
        ASSERT_EQ(project.status, 0) << project.err;
        Run from_project = run("months " + file("year.quillmar"));
        ASSERT_EQ(from_project.status, 0) << from_project.err;
        EXPECT_EQ(from_project.out, months.out);
        // A view made of the others (its name begins with "_") is left out of a project.
        write("_view.csv", header + b);
        // _view.csv is left out of the project, so the grid stays as before.
        Run with_view = run("project " + file("a.csv") + " " + file("b.csv") + " " +
                            file("_view.csv") + " -o " + file("view.quillmar"));
        ASSERT_EQ(with_view.status, 0) << with_view.err;
        EXPECT_EQ(run("months " + file("view.quillmar")).out, months.out);

        // --dataset b picks the dataset made from b.csv, and it must match b.csv run alone.
        Run one_dataset = run("months " + file("year.quillmar") + " --dataset b");
        Run b_alone = run("months " + file("b.csv"));
        EXPECT_EQ(one_dataset.out, b_alone.out);
    }
}

}  // namespace
