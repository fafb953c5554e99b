#include "core/rules/kessan_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>

#include "core/definition_files.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

TEST(KessanFile, ReadsMappingsAndSharesAndReportsTheRest) {
    const KessanFile file = parse_kessan_text(
        "# comment\n"
        "\n"
        "[通信費=通信費:50%]\n"
        "  消耗品費 = 消耗品費  \n"
        "[水道光熱費=水道光熱費：33.5％]\n"
        "[図書費=(新聞図書費)]\n"
        "[会議費=（会議費）:80%]\n"
        "[売上高=売上（収入）金額]\n"
        "[カード引落=対象外]\n"
        "[食費=食料費]\n"
        "[車両費=旅費交通費:150%]\n"
        "[燃料費=旅費交通費:-1%]\n"
        "[税金=租税公課:半分]\n"
        "[通信費=雑費]\n"
        "ただの行\n"
        "[=雑費]\n"
        "[保険料=()]\n"
        "\xEF\xBB\xBF[雑費=雑費]\n");
    struct Expected {
        const char* account;
        const char* line;
        bool own;
        double share;
        std::size_t line_number;
    };
    const Expected expected[] = {
        {"通信費", "通信費", false, 50.0, 3},         {"消耗品費", "消耗品費", false, 100.0, 4},
        {"水道光熱費", "水道光熱費", false, 33.5, 5}, {"図書費", "新聞図書費", true, 100.0, 6},
        {"会議費", "会議費", true, 80.0, 7},          {"売上高", "売上(収入)金額", false, 100.0, 8},
        {"カード引落", "対象外", false, 100.0, 9},
    };
    ASSERT_EQ(file.mappings.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].account);
        EXPECT_EQ(file.mappings[i].account, expected[i].account);
        EXPECT_EQ(file.mappings[i].line, expected[i].line);
        EXPECT_EQ(file.mappings[i].own_line, expected[i].own);
        EXPECT_EQ(file.mappings[i].share, expected[i].share);
        EXPECT_EQ(file.mappings[i].line_number, expected[i].line_number);
    }
    std::vector<std::string> problems;
    for (const KessanProblem& p : file.problems) {
        problems.push_back(p.text);
    }
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "10行目: 決算書にない項目です: 食料費",
                            "11行目: 按分が0〜100%の外です: 150%",
                            "12行目: 按分が0〜100%の外です: -1%",
                            "13行目: 按分が読めません: 半分",
                            "14行目: 科目「通信費」は先の行で指定済みです",
                            "15行目: 読めない行です: ただの行",
                            "16行目: 読めない行です: =雑費",
                            "17行目: 読めない行です: 保険料=()",
                            "18行目: 読めない行です: \xEF\xBB\xBF[雑費=雑費]",
                        }));
}

// A share is written as on the form: digits, at most two decimals. What the decimal syntax reads
// besides (exponents, a third decimal, a plus sign) is not used, with its own problem text.
TEST(KessanFile, SharesArePlainNumbersWithTwoDecimalsAtMost) {
    const struct {
        const char* share;
        std::optional<double> value;
        const char* problem;
    } cases[] = {
        {"50%", 50.0, nullptr},
        {"50.25%", 50.25, nullptr},
        {"0.5 %", 0.5, nullptr},
        {"５０．５％", 50.5, nullptr},
        {"100%", 100.0, nullptr},
        {"-0%", 0.0, nullptr},
        {"1e-320%", std::nullopt, "按分は小数第2位までの数で書いてください: 1e-320%"},
        {"33.333%", std::nullopt, "按分は小数第2位までの数で書いてください: 33.333%"},
        {"+50%", std::nullopt, "按分は小数第2位までの数で書いてください: +50%"},
        {"5_0%", std::nullopt, "按分は小数第2位までの数で書いてください: 5_0%"},
        {"50.%", std::nullopt, "按分は小数第2位までの数で書いてください: 50.%"},
        {".5%", std::nullopt, "按分は小数第2位までの数で書いてください: .5%"},
        {"50", std::nullopt, "按分が読めません: 50"},
        {"-%", std::nullopt, "按分が読めません: -%"},
        {"-1.5%", std::nullopt, "按分が0〜100%の外です: -1.5%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        const KessanFile file = parse_kessan_text(std::string("[通信費=通信費:") + c.share + "]\n");
        if (c.value) {
            ASSERT_EQ(file.mappings.size(), 1u);
            EXPECT_EQ(file.mappings[0].share, *c.value);
            EXPECT_FALSE(std::signbit(file.mappings[0].share));
            EXPECT_TRUE(file.problems.empty());
        } else {
            EXPECT_TRUE(file.mappings.empty());
            ASSERT_EQ(file.problems.size(), 1u);
            EXPECT_EQ(file.problems[0].text, std::string("1行目: ") + c.problem);
        }
    }
}

TEST(KessanFile, FormLinesInPrintedOrder) {
    auto numbers_and_names = [](KessanForm form) {
        std::string out;
        for (const FormLine& line : form_lines(form)) {
            out += line.number + line.name + " ";
        }
        return out;
    };
    EXPECT_EQ(numbers_and_names(KessanForm::Aoiro),
              "①売上(収入)金額 ⑧租税公課 ⑨荷造運賃 ⑩水道光熱費 ⑪旅費交通費 ⑫通信費 "
              "⑬広告宣伝費 ⑭接待交際費 ⑮損害保険料 ⑯修繕費 ⑰消耗品費 ⑱減価償却費 "
              "⑲福利厚生費 ⑳給料賃金 ㉑外注工賃 ㉒利子割引料 ㉓地代家賃 ㉔貸倒金 ㉕ ㉖ ㉗ ㉘ ㉙ "
              "㉚ ㉛雑費 ㉜計 ");
    EXPECT_EQ(numbers_and_names(KessanForm::Shushi),
              "①売上(収入)金額 ⑪給料賃金 ⑫外注工賃 ⑬減価償却費 ⑭貸倒金 ⑮地代家賃 "
              "⑯利子割引料 イ租税公課 ロ荷造運賃 ハ水道光熱費 ニ旅費交通費 ホ通信費 ヘ広告宣伝費 "
              "ト接待交際費 チ損害保険料 リ修繕費 ヌ消耗品費 ル福利厚生費 ヲ ワ カ雑費 ⑰小計 "
              "⑱経費計 ");
}

TEST(KessanFile, LintNamesUnknownAccountsAndProblems) {
    testing::TempDir dir;
    Rules rules;
    EXPECT_TRUE(lint_kessan_file(dir.path(), rules).empty());  // no file, nothing to say
    rules.kamoku_data.set("通信費", {"電話"});
    rules.symbols.set("食費", "🍴");
    rules.types.set("売上高", "income");
    dir.write("kessan.txt",
              "[通信費=通信費:50%]\n[食費=対象外]\n[売上高=売上(収入)金額]\n[未分類=雑費]\n"
              "[通新費=通信費]\n[水道代=水道光熱費:120%]\n");
    std::vector<LintFinding> findings = lint_kessan_file(dir.path(), rules);
    EXPECT_EQ(findings,
              (std::vector<LintFinding>{
                  {LintKind::KessanMapping, "kessan.txt: 5行目: 知らない科目です: 通新費"},
                  {LintKind::KessanMapping, "kessan.txt: 6行目: 按分が0〜100%の外です: 120%"},
              }));
    EXPECT_EQ(format_lint_report(findings),
              "■ 決算書の対応（kessan.txt）の問題（2件）\n"
              "  kessan.txt: 5行目: 知らない科目です: 通新費\n"
              "  kessan.txt: 6行目: 按分が0〜100%の外です: 120%\n");
}

// The starter files agree: every starter account but 未分類 has its line, and lint finds
// nothing to say about the mapping.
TEST(KessanFile, StarterFileCoversTheStarterAccounts) {
    const std::filesystem::path defaults =
        std::filesystem::path(TORVANE_TEST_DATA).parent_path().parent_path() / "defaults";
    std::ostringstream console;
    DefinitionLoad load = load_definition_files(defaults, {}, console, console);
    std::optional<KessanFile> file = load_kessan_file(defaults);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->problems.empty());
    EXPECT_TRUE(lint_kessan_file(defaults, load.rules).empty());
    std::vector<std::string> unmapped;
    for (const std::string& account : load.rules.types.keys()) {
        const bool mapped = std::any_of(file->mappings.begin(), file->mappings.end(),
                                        [&](const auto& m) { return m.account == account; });
        if (!mapped) {
            unmapped.push_back(account);
        }
    }
    EXPECT_EQ(unmapped, std::vector<std::string>{"未分類"});
}

}  // namespace
}  // namespace torvane
