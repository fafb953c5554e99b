// Runs the built batch tool's kessan command: the accounts on the lines of the tax-return forms.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/shared_values.h"
#include "support/worked_example.h"

namespace {

using torvane::testing::BOM;

// Amounts come as quoted figures with separators, a decimal (350.5), a negative (-500) and income
// in the fourth column. Rows end with CR LF.
const std::string STATEMENT =
    "日付,摘要,お支払金額,お預り金額\r\n"
    "01/05,コンビニA,\"1,200\",\r\n"
    "01/07,コンビニB,350.5,\r\n"
    "01/10,電力会社,\"8,000\",\r\n"
    "01/15,振込 カ）ABC,,\"50,000\"\r\n"
    "01/20,カード支払,\"30,000\",\r\n"
    "01/25,謎の店,-500,\r\n"
    "01/28,返金 コンビニA,,200\r\n";

class Kessan : public torvane::testing::CliTest {
  protected:
    void SetUp() override {
        write("kamoku.txt", torvane::testing::WORKED_EXAMPLE_KAMOKU);
        write("kamokuset.txt",
              "[支出]\n食費=🍴\n水道光熱費=💡\n[収入]\n売上高=💰\n[集計外]\nカード引落=・\n");
        write("statement.csv", STATEMENT);
        // Default table: 30% of 水道光熱費 goes on its form line, 売上高 goes on the income line, and
        // カード引落 is left out.
        write("kessan.txt",
              "[水道光熱費=水道光熱費:30%]\n[売上高=売上(収入)金額]\n[カード引落=対象外]\n");
    }
};

TEST_F(Kessan, WorkedExampleOnTheBlueForm) {
    // The expected export is the BOM, the header, then ① the income line. Expense lines ⑧ to ㉛
    // follow, where ㉕ to ㉚ are unnamed blank lines.
    std::string expected = BOM + "番号,項目,金額,科目\r\n①,売上(収入)金額,50000,売上高\r\n";
    const char* const lines[] = {"⑧,租税公課", "⑨,荷造運賃",   "⑩,水道光熱費",  "⑪,旅費交通費",
                                 "⑫,通信費",   "⑬,広告宣伝費", "⑭,接待交際費",  "⑮,損害保険料",
                                 "⑯,修繕費",   "⑰,消耗品費",   "⑱,減価償却費",  "⑲,福利厚生費",
                                 "⑳,給料賃金", "㉑,外注工賃",  "㉒,利子割引料", "㉓,地代家賃",
                                 "㉔,貸倒金",  "㉕,",          "㉖,",           "㉗,",
                                 "㉘,",        "㉙,",          "㉚,",           "㉛,雑費"};
    for (const char* line : lines) {
        // Worked: 8000 × 30% = 2400 on ⑩. The remaining 5600 is listed below as 家事分.
        expected += std::string(line) +
                    (std::string(line) == "⑩,水道光熱費" ? ",2400,水道光熱費(30%)\r\n" : ",0,\r\n");
    }
    // ㉜ is 2400, the only mapped expense. 食費 (1200 + 350.5 = 1550.50) and the 500 from the -500
    // row have no line and are listed as 対応なし. 1,550.50 is quoted because of its separator.
    expected +=
        "㉜,計,2400,\r\n"
        "\r\n"
        ",家事分,5600,水道光熱費\r\n"
        ",対応なし,\"1,550.50\",食費\r\n"
        ",対応なし,500,未分類\r\n";
    Run result = run("kessan " + file("statement.csv"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected);

    // --form aoiro gives the same bytes as the default, and -o sends them to the file.
    Run aoiro = run("kessan --form aoiro " + file("statement.csv") + " -o " + file("out.csv"));
    EXPECT_EQ(aoiro.status, 0) << aoiro.err;
    EXPECT_EQ(read(base_ / "out.csv"), expected);
}

TEST_F(Kessan, WhiteFormAndOwnLines) {
    write("kessan.txt",
          "[水道光熱費=(光熱費):30%]\n[売上高=売上(収入)金額]\n[食費=(会議費)]\n"
          "[未分類=(調査費)]\n[カード引落=旅費]\n");
    Run result = run("kessan " + file("statement.csv") + " --form shushi");
    EXPECT_EQ(result.status, 0) << result.err;
    // Two blank lines: the third line of one's own is kept apart; the unknown line is reported
    // and its account is listed as unmapped (an excluded account has nothing to list).
    EXPECT_EQ(result.err.substr(result.err.rfind("kessan.txt: ")),
              "kessan.txt: 5行目: 決算書にない項目です: 旅費\n");
    const std::string out = result.out;
    // 光熱費 and 会議費 fill the two blank lines. 調査費 finds no room, so 未分類's 500 is listed as
    // 空欄の行が足りません. 小計 = 2400 + 1550.50 + 0 = 3950.50.
    EXPECT_NE(out.find("\r\nヲ,光熱費,2400,水道光熱費(30%)\r\nワ,会議費,\"1,550.50\",食費\r\n"
                       "カ,雑費,0,\r\n⑰,小計,\"3,950.50\",\r\n⑱,経費計,\"3,950.50\",\r\n\r\n"
                       ",家事分,5600,水道光熱費\r\n,空欄の行が足りません,500,未分類\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\r\n⑪,給料賃金,0,\r\n"), std::string::npos);
}

TEST_F(Kessan, FailuresAndUsage) {
    // An unknown --form value or a missing statement is a usage error (status 2). A missing
    // kessan.txt is a failure (status 1) that writes nothing to standard output.
    Run bad_form = run("kessan " + file("statement.csv") + " --form green");
    EXPECT_EQ(bad_form.status, 2);
    EXPECT_NE(bad_form.err.find("kessan: --form needs aoiro or shushi, not green"),
              std::string::npos);
    EXPECT_EQ(run("kessan --form aoiro").status, 2);

    std::filesystem::remove(base_ / "kessan.txt");
    Run missing = run("kessan " + file("statement.csv"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("kessan.txt が見つかりません: "), std::string::npos);
}

// A share of -0% is 0%, written so; an expense account on the income line keeps its expense
// apart instead of losing it; a share that is not a plain number with two decimals at most is
// not used, and lint names it.
TEST_F(Kessan, SharesAndAccountsOnALineOfTheOtherSide) {
    // -0% puts all 8000 under 家事分 and prints as 0%. 食費 sits on the income line: its 200 income
    // joins ① (50000 + 200 = 50200) and its 1550.50 expense is listed as 収支が逆の対応. 1e-320% is
    // refused, leaving 未分類 unmapped.
    write("kessan.txt",
          "[水道光熱費=水道光熱費:-0%]\n[売上高=売上(収入)金額]\n[食費=売上(収入)金額]\n"
          "[カード引落=対象外]\n[未分類=雑費:1e-320%]\n");
    Run result = run("kessan " + file("statement.csv"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\r\n①,売上(収入)金額,50200,売上高、食費\r\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\r\n⑩,水道光熱費,0,水道光熱費(0%)\r\n"), std::string::npos)
        << result.out;
    EXPECT_TRUE(
        result.out.ends_with("\r\n\r\n,家事分,8000,水道光熱費\r\n"
                             ",収支が逆の対応,\"1,550.50\",食費\r\n"
                             ",対応なし,500,未分類\r\n"))
        << result.out;
    // kessan prints the refusal on standard error, and lint reports the same text with a two-space
    // indent.
    const std::string refused = "5行目: 按分は小数第2位までの数で書いてください: 1e-320%";
    EXPECT_NE(result.err.find("kessan.txt: " + refused + "\n"), std::string::npos) << result.err;
    Run lint = run("lint");
    EXPECT_NE(lint.out.find("  kessan.txt: " + refused + "\n"), std::string::npos) << lint.out;
}

// Random statements over many accounts with business shares: the expense lines, the private
// shares, the accounts left out and the unmapped ones add up to the summary's expense total.
TEST_F(Kessan, LinesAddUpToTheExpenseTotal) {
    const char* const accounts[] = {"通信費", "水道光熱費", "消耗品費", "図書費",
                                    "食費",   "地代家賃",   "雑費",     "売上高"};
    std::string kamoku;
    for (const char* account : accounts) {
        // Each account is matched by the shop name formed from the account and 店.
        kamoku += std::string("[") + account + "=" + account + "店]\n";
    }
    write("kamoku.txt", kamoku);
    write("kamokuset.txt",
          "[支出]\n通信費=\n水道光熱費=\n消耗品費=\n図書費=\n食費=\n地代家賃=\n雑費=\n"
          "[収入]\n売上高=\n");
    write("kessan.txt",
          "[通信費=通信費:50%]\n[水道光熱費=水道光熱費:33.3%]\n[消耗品費=消耗品費]\n"
          "[図書費=(新聞図書費):75%]\n[食費=対象外]\n[地代家賃=地代家賃:0%]\n"
          "[売上高=売上(収入)金額]\n");
    // A fixed seed gives the same 300 rows on every run.
    std::mt19937 random(8);
    std::string statement = "日付,摘要,お支払金額,お預り金額\n";
    for (int i = 0; i < 300; ++i) {
        const char* account = accounts[random() % 8];
        const std::string amount =
            std::to_string(random() % 100000) + "." + std::to_string(random() % 100);
        statement += std::string("2026/01/01,") + account + "店 " + std::to_string(i) + "," +
                     (std::string(account) == "売上高" ? "," + amount : amount + ",") + "\n";
    }
    statement += "2026/01/01,どこか,1234.56,\n";  // 未分類
    write("random.csv", statement);

    Run summary = run("summary " + file("random.csv"));
    Run kessan = run("kessan " + file("random.csv"));
    ASSERT_EQ(summary.status, 0) << summary.err;
    ASSERT_EQ(kessan.status, 0) << kessan.err;
    // Quotes and separators are stripped before std::stod, so "1,550.50" reads as 1550.5.
    auto number = [](std::string text) {
        std::erase(text, '"');
        std::erase(text, ',');
        return std::stod(text);
    };
    // The fields of one CSV row without line end; quoted fields may hold commas.
    auto fields_of = [](const std::string& row) {
        // Each quote toggles the quoted state, so commas inside quotes stay in the field.
        std::vector<std::string> fields;
        std::string field;
        bool quoted = false;
        for (char c : row) {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        fields.push_back(field);
        return fields;
    };
    const std::size_t total_at = summary.out.find("総合計,");
    ASSERT_NE(total_at, std::string::npos);
    const std::string total_row =
        summary.out.substr(total_at, summary.out.find('\r', total_at) - total_at);
    // Field 1 of the 総合計 row is the summary's expense total.
    const double expense_total = number(fields_of(total_row)[1]);

    double lines = 0.0;
    double form_total = -1.0;
    double apart = 0.0;
    double income = -1.0;
    // substr(3) skips the byte-order mark.
    std::istringstream rows(kessan.out.substr(3));
    std::string row;
    int kept_apart = 0;
    while (std::getline(rows, row)) {
        // Rows end with CR LF; getline leaves the CR, which is dropped here.
        row.pop_back();  // CR
        if (row.empty() || row.starts_with("番号")) {
            continue;
        }
        const std::vector<std::string> fields = fields_of(row);
        const double amount = number(fields[2]);
        // A row with no number is kept apart. 計 is the form total, and the income line is left out
        // of the expense sum. Every other numbered line, unnamed ones included, counts as an
        // expense line.
        if (fields[0].empty()) {
            apart += amount;
            ++kept_apart;
        } else if (fields[1] == "計") {
            form_total = amount;
        } else if (fields[1] == "売上(収入)金額") {
            income = amount;
        } else {
            lines += amount;
        }
    }
    EXPECT_GT(kept_apart, 4);  // 家事分 of four accounts, 対象外, 対応なし
    // The form total must equal its lines within a cent. Lines plus the kept-apart rows must equal
    // the summary within 0.05, room for rounding such shares as 33.3%.
    EXPECT_NEAR(form_total, lines, 0.01);
    EXPECT_NEAR(lines + apart, expense_total, 0.05);
    EXPECT_GT(income, 0.0);
}

}  // namespace
