// Runs the built batch tool's unclassified command on small statements in a temporary base
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cli_runner.h"

namespace {

namespace fs = std::filesystem;

class UnclassifiedCommand : public torvane::testing::CliTest {};

// Both rule forms are read: the inline [食費=…] and the 交通費 block with JR on its own line, which
// gives the reported 2 accounts and 3 patterns. 喫茶ルナ and JR東日本 match by substring and are dropped,
// and the repeated ローソン 本郷店 is listed once.
TEST_F(UnclassifiedCommand, DistinctUnmatchedShopsInOrderOfFirstAppearance) {
    write("kamoku.txt", "[食費=喫茶:そば処]\n[交通費]\nJR\n]\n");
    write("shop_keywords.txt", "利用先\n");
    write("card.csv",
          "日付,利用先,金額\r\n"
          "2024/01/05,ローソン 本郷店,500\r\n"
          "2024/01/06,喫茶ルナ,700\r\n"
          "2024/01/07,セブン,300\r\n"
          "2024/01/08,ローソン 本郷店,450\r\n"
          "2024/01/09,JR東日本,1200\r\n"
          "2024/01/10,,80\r\n");
    Run result = run("unclassified " + file("card.csv"));
    EXPECT_EQ(result.status, 0) << result.err;
    // The row without a shop falls back to its date, which no rule matches.
    EXPECT_EQ(result.out, "ローソン 本郷店\nセブン\n2024/01/10\n");
    EXPECT_NE(result.err.find("科目データを読み込みました: 2科目, 3店舗"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("shop_keywords.txtから 1 個のキーワードを読み込みました: ['利用先']"),
              std::string::npos)
        << result.err;
}

// A missing kamoku.txt is only a warning, and every distinct shop is then listed. With -o the list
// goes to the file and standard output stays empty.
TEST_F(UnclassifiedCommand, WithoutRulesEveryShopIsListedAndOutputCanGoToAFile) {
    write("card.csv", "摘要,金額\n店A,1\n店B,2\n店A,3\n");
    fs::path output = base_ / "out.txt";
    Run result = run("unclassified " + file("card.csv") + " -o '" + output.string() + "'");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read(output), "店A\n店B\n");
    EXPECT_NE(result.err.find("警告: " + (base_ / "kamoku.txt").string() + " が見つかりません"),
              std::string::npos)
        << result.err;
}

// Both a missing and a second statement argument exit with status 2.
TEST_F(UnclassifiedCommand, WrongArgumentsAreAUsageError) {
    EXPECT_EQ(run("unclassified").status, 2);
    EXPECT_EQ(run("unclassified a.csv b.csv").status, 2);
}

}  // namespace
