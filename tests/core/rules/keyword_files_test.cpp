#include "core/rules/keyword_files.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/rules/types.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using Words = std::vector<std::string>;

struct ShopCase {
    const char* what;
    std::optional<std::string> file;
    Words keywords;
    std::string console;  // {path} stands for the file's path
    std::optional<StatusUpdate> status;
};

TEST(LoadShopKeywords, Cases) {
    const StatusUpdate loaded{"店名キーワード(shop_keywords.txt)を読み込みました", Tone::Success};
    const ShopCase cases[] = {
        {"missing", std::nullopt, SHOP_KEYWORDS_DEFAULT,
         "情報: {path} が見つかりません。デフォルトの店名キーワードを使用します。\n", std::nullopt},
        {"only comments and blanks", "# a\n\n  \n#b\n", SHOP_KEYWORDS_DEFAULT,
         "警告: shop_keywords.txt は空です。デフォルト値を使用します。\n", std::nullopt},
        {"trimmed, duplicates kept, in order",
         "  店名  \r\n摘要\r店名\n\u3000相手\u3000",
         {"店名", "摘要", "店名", "相手"},
         "shop_keywords.txtから 4 個のキーワードを読み込みました: ['店名', '摘要', '店名', "
         "'相手']\n",
         loaded},
        {"byte-order mark makes the first line a keyword",
         "\xEF\xBB\xBF# 摘要\n店名\n",
         {"\xEF\xBB\xBF# 摘要", "店名"},
         "shop_keywords.txtから 2 個のキーワードを読み込みました: ['\xEF\xBB\xBF# 摘要', "
         "'店名']\n",
         loaded},
    };
    for (const auto& c : cases) {
        testing::TempDir base;
        if (c.file) {
            base.write("shop_keywords.txt", *c.file);
        }
        std::ostringstream out;
        ShopKeywordsResult result = load_shop_keywords(base.path(), out);
        const std::string console =
            testing::fill_in(c.console, "{path}", (base / "shop_keywords.txt").string());
        EXPECT_EQ(result.shop_keywords, c.keywords) << c.what;
        EXPECT_EQ(out.str(), console) << c.what;
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_FALSE(result.error_box) << c.what;
    }
}

struct TotallingCase {
    const char* what;
    std::optional<std::string> file;
    Words payment;
    Words income;
    std::string console;
    bool status;
};

TEST(LoadTotallingKeywords, Cases) {
    const TotallingCase cases[] = {
        {"missing", std::nullopt, PAYMENT_KEYWORDS_DEFAULT, INCOME_KEYWORDS_DEFAULT,
         "情報: {path} が見つかりません。デフォルトの集計キーワードを使用します。\n", false},
        {"both sections, repeated, brackets as keywords, lines before sections ignored",
         "前\n[支出]\n支払\n[その他]\n[収入]\n入金\n[支出]\n出金\n",
         {"支払", "[その他]", "出金"},
         {"入金"},
         "totalling.txtから 3 個の支出キーワードを読み込みました: ['支払', '[その他]', '出金']\n"
         "totalling.txtから 1 個の収入キーワードを読み込みました: ['入金']\n",
         true},
        {"payment only",
         "[支出]\n支払\n",
         {"支払"},
         INCOME_KEYWORDS_DEFAULT,
         "totalling.txtから 1 個の支出キーワードを読み込みました: ['支払']\n"
         "totalling.txtに[収入]キーワードが見つかりません。デフォルト値を使用します。\n",
         true},
        {"byte-order mark hides the first section line", "\xEF\xBB\xBF[支出]\n支払\n",
         PAYMENT_KEYWORDS_DEFAULT, INCOME_KEYWORDS_DEFAULT,
         "totalling.txtに[支出]キーワードが見つかりません。デフォルト値を使用します。\n"
         "totalling.txtに[収入]キーワードが見つかりません。デフォルト値を使用します。\n",
         false},
    };
    for (const auto& c : cases) {
        testing::TempDir base;
        if (c.file) {
            base.write("totalling.txt", *c.file);
        }
        std::ostringstream out;
        TotallingKeywordsResult result = load_totalling_keywords(base.path(), out);
        const std::string console =
            testing::fill_in(c.console, "{path}", (base / "totalling.txt").string());
        EXPECT_EQ(result.payment_keywords, c.payment) << c.what;
        EXPECT_EQ(result.income_keywords, c.income) << c.what;
        EXPECT_EQ(out.str(), console) << c.what;
        std::optional<StatusUpdate> status;
        if (c.status) {
            status = StatusUpdate{"集計キーワード(totalling.txt)を読み込みました", Tone::Success};
        }
        EXPECT_EQ(result.status, status) << c.what;
        EXPECT_FALSE(result.error_box) << c.what;
    }
}

TEST(KeywordFiles, UnreadableFilesGiveDefaultsAndAnErrorBox) {
    testing::TempDir base;
    base.write("shop_keywords.txt", "店名\n\xFE\n");
    base.write("totalling.txt", "[支出]\n支払\n\x80\n");
    std::ostringstream out;
    ShopKeywordsResult shop = load_shop_keywords(base.path(), out);
    TotallingKeywordsResult totalling = load_totalling_keywords(base.path(), out);

    EXPECT_EQ(shop.shop_keywords, SHOP_KEYWORDS_DEFAULT);
    ASSERT_TRUE(shop.error_box);
    EXPECT_TRUE(shop.error_box->starts_with("shop_keywords.txtの読み込みに失敗: "))
        << *shop.error_box;
    EXPECT_FALSE(shop.status);

    EXPECT_EQ(totalling.payment_keywords, PAYMENT_KEYWORDS_DEFAULT);
    EXPECT_EQ(totalling.income_keywords, INCOME_KEYWORDS_DEFAULT);
    ASSERT_TRUE(totalling.error_box);
    EXPECT_TRUE(totalling.error_box->starts_with("totalling.txtの読み込みに失敗: "));
    EXPECT_FALSE(totalling.status);

    std::string console = out.str();
    EXPECT_TRUE(console.starts_with("shop_keywords.txtの読み込みエラー: ")) << console;
    EXPECT_NE(console.find("\ntotalling.txtの読み込みエラー: "), std::string::npos) << console;
}

}  // namespace
}  // namespace torvane
