// Loading all definition files in start-up order, and the reload's order.
#include "core/definition_files.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::TempDir;

// The notices as lines "file: status text" or "file: box text", for one comparison.
std::vector<std::string> describe(const std::vector<DefinitionNotice>& notices) {
    std::vector<std::string> lines;
    for (const auto& n : notices) {
        // Status is read only when error_box is empty, so each notice must carry one of the two.
        std::string kind = n.error_box ? "box " + *n.error_box : "status " + n.status->text;
        // A notice with an empty file name gives a line starting with ": ", as the reload summary
        // below shows.
        lines.push_back(std::string(n.file) + ": " + kind);
    }
    return lines;
}

TEST(LoadDefinitionFiles, ReadsEveryFileInStartUpOrder) {
    TempDir folder;
    folder.write("kamokuset.txt", "[支出]\n食費=🍴\n");
    folder.write("kamoku.txt", "[食費=コンビニ]\n");
    folder.write("key.txt", "GEMINI_API_KEY=g-1\n");
    folder.write("shop_keywords.txt", "\xFF\n");
    folder.write("totalling.txt", "[支出]\n支払\n");
    std::ostringstream out;
    std::ostringstream err;
    // The second key arrives empty and comes back as g-1 from key.txt, while the first key stays
    // o-1.
    DefinitionLoad load = load_definition_files(folder.path(), {"o-1", ""}, out, err);

    EXPECT_EQ(load.rules.symbols.at("食費"), "🍴");
    EXPECT_EQ(load.rules.kamoku_data.at("食費"), (std::vector<std::string>{"コンビニ"}));
    EXPECT_EQ(load.keys, (ApiKeys{"o-1", "g-1"}));
    // shop_keywords.txt holds the invalid byte FF, so the default keywords stay in place and the
    // failure becomes an error-box notice instead of stopping the load.
    EXPECT_EQ(load.rules.shop_keywords, SHOP_KEYWORDS_DEFAULT);
    EXPECT_EQ(load.rules.payment_keywords, (std::vector<std::string>{"支払"}));
    // totalling.txt has no income section, so the income defaults remain.
    EXPECT_EQ(load.rules.income_keywords, INCOME_KEYWORDS_DEFAULT);
    const std::string bad_shop_file = (folder / "shop_keywords.txt").string();
    EXPECT_EQ(describe(load.notices),
              (std::vector<std::string>{
                  "key.txt: status APIキーを読み込みました",
                  "shop_keywords.txt: box shop_keywords.txtの読み込みに失敗: 'utf-8' codec can't "
                  "decode the file '" +
                      bad_shop_file + "': invalid byte sequence",
                  "totalling.txt: status 集計キーワード(totalling.txt)を読み込みました"}));
    // Console lines in load order: account set file, rule file, then the keyword files.
    const std::string console = out.str();
    const auto symbols = console.find("科目シンボルを読み込みました");
    const auto rules = console.find("科目データを読み込みました");
    const auto shop = console.find("shop_keywords.txtの読み込みエラー");
    const auto totalling = console.find("totalling.txtから 1 個の支出キーワード");
    EXPECT_TRUE(symbols < rules && rules < shop && shop < totalling) << console;
    // The decode failure is reported on out and as a notice; nothing is written to err in this
    // run.
    EXPECT_EQ(err.str(), "");
}

TEST(LoadDefinitionFiles, NothingThereGivesTheBuiltInRulesAndTheKeyFilesReport) {
    TempDir folder;
    std::ostringstream out;
    // One stream serves as both outputs, because only the results and notices are checked.
    DefinitionLoad load = load_definition_files(folder.path(), {}, out, out);
    // Without kamokuset.txt, 37 symbols come from the built-in set.
    EXPECT_EQ(load.rules.symbols.size(), 37u);
    EXPECT_TRUE(load.rules.kamoku_data.empty());
    // Of the missing files, only key.txt adds a notice, and its tone is Error.
    EXPECT_EQ(describe(load.notices),
              (std::vector<std::string>{"key.txt: status key.txtが見つかりません"}));
    EXPECT_EQ(load.notices[0].status->tone, Tone::Error);
}

TEST(ReloadDefinitionFiles, RereadsAllButTheKeyFileAndEndsWithItsStatus) {
    TempDir folder;
    folder.write("kamokuset.txt", "[収入]\n売上高=💰\n");
    folder.write("kamoku.txt", "[売上高=振込]\n");
    folder.write("key.txt", "GEMINI_API_KEY=new\n");
    folder.write("shop_keywords.txt", "店名\n");
    std::ostringstream out;
    // Reload returns the keys it was given unchanged; the new value in key.txt is not read.
    DefinitionLoad load = reload_definition_files(folder.path(), {"o", "g"}, out, out);
    EXPECT_EQ(load.keys, (ApiKeys{"o", "g"}));
    EXPECT_EQ(load.rules.types.at("売上高"), "income");
    EXPECT_EQ(load.rules.kamoku_data.at("売上高"), (std::vector<std::string>{"振込"}));
    EXPECT_EQ(load.rules.shop_keywords, (std::vector<std::string>{"店名"}));
    // The summary notice has no file name and comes last. kamokuset.txt and kamoku.txt add no
    // notice here, and neither does the missing totalling.txt.
    EXPECT_EQ(describe(load.notices),
              (std::vector<std::string>{
                  "shop_keywords.txt: status 店名キーワード(shop_keywords.txt)を読み込みました",
                  ": status 定義ファイル (keywords, totalling, kamoku) を再読み込みしました"}));
    EXPECT_EQ(load.notices.back().status->tone, Tone::Success);
    const std::string console = out.str();
    EXPECT_TRUE(console.starts_with("定義ファイルを再読み込みします...\n")) << console;
    // Reload reads the keyword files before the account set file, which is the reverse of the
    // start-up order checked above.
    EXPECT_LT(console.find("shop_keywords.txtから"), console.find("科目シンボルを読み込みました"));
}

}  // namespace
}  // namespace torvane
