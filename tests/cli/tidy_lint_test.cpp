// Runs the built batch tool's tidy and lint commands in a temporary base folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "support/cli_runner.h"

namespace {

// Pins the clock and time zone for the header line that tidy writes into kamoku.txt.
class TidyCommand : public torvane::testing::CliTest {
  protected:
    // A fixed clock in a fixed zone, so that the header line is known.
    void SetUp() override {
        ::setenv("SOURCE_DATE_EPOCH", "1741064767", 1);  // 2025-03-04 05:06:07 UTC
        ::setenv("TZ", "UTC", 1);
    }
    // Clears both variables so later tests in the same process see the real clock and zone again.
    void TearDown() override {
        ::unsetenv("SOURCE_DATE_EPOCH");
        ::unsetenv("TZ");
    }
};

TEST_F(TidyCommand, RewritesTheRuleFileWithABackup) {
    // Both 食費 blocks merge into one sorted block (A, B, C, with A once); the comment and the empty
    // 雑費 rule are dropped, and 交通費 comes before 食費.
    const std::string original = "# memo\n[食費=B:A]\n[交通費=タクシー]\n[食費=A:C]\n[雑費=]\n";
    write("kamoku.txt", original);
    Run result = run("tidy");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read(base_ / "kamoku.txt"),
              "# Torvane 科目定義ファイル\n# (整理日時: 2025-03-04 05:06:07)\n\n"
              "[交通費=タクシー]\n\n[食費=\nA:\nB:\nC\n]\n\n");
    EXPECT_EQ(read(base_ / "kamoku.txt.backup"), original);
    EXPECT_EQ(result.out, "kamoku.txt を整理・上書きしました。\n");
    // kamoku.txt is loaded twice. Before rewriting there are 3 accounts and 5 patterns, counting
    // the repeated A; after rewriting there are 2 accounts and 4 patterns.
    EXPECT_EQ(result.err,
              "科目データを読み込みました: 3科目, 5店舗\n"
              "科目データを読み込みました: 2科目, 4店舗\n"
              "kamoku.txt を整理・上書きしました\n");
}

TEST_F(TidyCommand, FailuresExitOneAndChangeNothing) {
    Run missing = run("tidy");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "kamoku.txt が見つかりません。\n");

    // A pattern line ending in "]" makes tidy fail and name the account and pattern, and the
    // file's bytes stay exactly as they were.
    const std::string unwritable = "[食費]\nx]\n]\n";
    write("kamoku.txt", unwritable);
    Run refused = run("tidy");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("kamoku.txt の整理に失敗: 科目「食費」のパターン「x]」は"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(read(base_ / "kamoku.txt"), unwritable);

    // An extra argument is a usage error (exit 2), separate from the exit 1 of a failed tidy.
    EXPECT_EQ(run("tidy extra").status, 2);
}

class LintCommand : public torvane::testing::CliTest {};

// 喫茶店 is written twice and reported once as a duplicate. そば処 matches the shop "そば処 本店" as a
// substring, JR東日本 matches whole, and 喫茶店 and ABC match no shop. The BOM stops kamokuset.txt's
// first line from being read as a group.
TEST_F(LintCommand, ReportsTheRulesAndTheStatementsWeakSpots) {
    write("kamoku.txt", "[食費=喫茶店:喫茶店:そば処]\n[交通費=JR東日本:ABC]\n");
    write("kamokuset.txt", "\xEF\xBB\xBF[経費]\n食費\n");
    write("card.csv", "利用先,金額\nそば処 本店,900\nJR東日本,200\n");
    Run result = run("lint " + file("card.csv"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(
        result.out,
        "■ 重複したパターン（1件）\n"
        "  科目「食費」のパターン「喫茶店」: 同じ科目に重ねて書かれています\n"
        "\n"
        "■ BOM（バイト順マーク）で始まる定義ファイル（1件）\n"
        "  kamokuset.txt: 先頭に BOM があるため、1行目「[経費]」はグループとして読まれません\n"
        "\n"
        "■ 明細のどの店名にも一致しないパターン（2件）\n"
        "  科目「食費」のパターン「喫茶店」: どの店名にも一致しません\n"
        "  科目「交通費」のパターン「ABC」: どの店名にも一致しません\n");
}

TEST_F(LintCommand, CleanRulesSayThereIsNothing) {
    write("kamoku.txt", "[食費=喫茶店]\n");
    Run result = run("lint");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "指摘事項はありません\n");
}

}  // namespace
