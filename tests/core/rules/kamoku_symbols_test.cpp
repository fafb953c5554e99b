#include "core/rules/kamoku_symbols.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/text/unicode.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairs_of(const OrderedMap<std::string, std::string>& map) {
    return Pairs(map.begin(), map.end());
}

TEST(KamokuSymbolsDefault, CodePointsAreExact) {
    ASSERT_EQ(KAMOKU_SYMBOLS_DEFAULT.size(), 37u);
    const std::pair<std::size_t, std::u32string> rows[] = {
        {0, U"\U0001F4D6"},
        {9, U"\U0001F6E1"},
        {13, U"\U0001F58A"},
        {19, U"\U000026FD"},
        {20, U"\U0001F468\u200D\U0001F3EB"},
        {26, U"\u2699\uFE0F"},
        {28, U"\u30FB"},
        {35, U"\u30FB"},
        {36, U"\u2753"},
    };
    for (const auto& [index, code_points] : rows) {
        std::string utf8;
        for (char32_t cp : code_points) {
            append_utf8(utf8, cp);
        }
        EXPECT_EQ(KAMOKU_SYMBOLS_DEFAULT[index].second, utf8) << "row " << index + 1;
    }
    EXPECT_EQ(KAMOKU_SYMBOLS_DEFAULT[6].first, "食費");
    EXPECT_EQ(KAMOKU_SYMBOLS_DEFAULT[36].first, "未分類");
}

struct ParseCase {
    const char* what;
    std::string text;
    Pairs symbols;
    Pairs types;
};

TEST(ParseKamokuSymbolsText, GroupsAndSymbols) {
    const ParseCase cases[] = {
        {"groups follow their header lines",
         "[支出]\n食費=🍴\n[収入]\n売上高=💰\n[集計外]\nカード引落=・\n[未分類]\n不明=?\n",
         {{"食費", "🍴"}, {"売上高", "💰"}, {"カード引落", "・"}, {"不明", "?"}},
         {{"食費", "expense"},
          {"売上高", "income"},
          {"カード引落", "excluded"},
          {"不明", "unclassified"}}},
        {"symbol lines before any header get no group",
         "食費=🍴\n[収入]\n売上高=💰",
         {{"食費", "🍴"}, {"売上高", "💰"}},
         {{"売上高", "income"}}},
        {"empty symbol still takes the group",
         "[支出]\n食費=",
         {{"食費", ""}},
         {{"食費", "expense"}}},
        {"cut at the first =, both sides trimmed", " a = b=c \n=x", {{"a", "b=c"}, {"", "x"}}, {}},
        {"near-miss headers are ignored and keep the group",
         "[支出]\n[ 支出 ]\n[経費]\n# x=y\nword\n食費=🍴",
         {{"食費", "🍴"}},
         {{"食費", "expense"}}},
        {"a later line replaces symbol and group",
         "[支出]\n食費=A\n[収入]\n食費=B",
         {{"食費", "B"}},
         {{"食費", "income"}}},
        {"byte-order mark: first header not recognised",
         "\xEF\xBB\xBF[収入]\n売上高=💰\n",
         {{"売上高", "💰"}},
         {}},
        {"byte-order mark: first symbol line keeps it in the name",
         "\xEF\xBB\xBF食費=🍴\r\n",
         {{"\xEF\xBB\xBF食費", "🍴"}},
         {}},
    };
    for (const auto& c : cases) {
        KamokuSymbols parsed = parse_kamoku_symbols_text(c.text);
        EXPECT_EQ(pairs_of(parsed.symbols), c.symbols) << c.what;
        EXPECT_EQ(pairs_of(parsed.types), c.types) << c.what;
    }
}

TEST(LoadKamokuSymbols, MissingFileGivesTheBuiltInTable) {
    testing::TempDir base;
    std::ostringstream out, err;
    KamokuSymbols loaded = load_kamoku_symbols(base.path(), out, err);
    EXPECT_EQ(pairs_of(loaded.symbols), pairs_of(default_kamoku_symbols()));
    EXPECT_EQ(loaded.symbols.size(), 37u);
    EXPECT_TRUE(loaded.types.empty());
    EXPECT_EQ(out.str(), "警告: " + (base.path() / "kamokuset.txt").string() +
                             " が見つかりません。デフォルト値を使用します。\n");
    EXPECT_EQ(format_kamoku_with_symbol("食費", loaded.symbols), "\U0001F374 食費");
    EXPECT_EQ(format_kamoku_with_symbol("未分類", loaded.symbols), "未分類");
    EXPECT_FALSE(is_income_kamoku("売上高", loaded.types));
}

TEST(LoadKamokuSymbols, FileGivesExactlyItsEntriesAndCounts) {
    testing::TempDir base;
    base.write("kamokuset.txt",
               "[支出]\n食費=🍴\n交通費=🚃\n[収入]\n売上高=💰\n[集計外]\n"
               "カード引落=・\n[未分類]\n不明=\n");
    std::ostringstream out, err;
    KamokuSymbols loaded = load_kamoku_symbols(base.path(), out, err);
    EXPECT_EQ(out.str(),
              "科目シンボルを読み込みました: 5科目\n科目タイプ: 2支出, 1収入, 1集計外\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(format_kamoku_with_symbol("雑費", loaded.symbols), "雑費");
    EXPECT_EQ(format_kamoku_with_symbol("不明", loaded.symbols), "不明");
    EXPECT_TRUE(is_income_kamoku("売上高", loaded.types));
    EXPECT_FALSE(is_income_kamoku("カード引落", loaded.types));
    EXPECT_FALSE(is_income_kamoku("雑費", loaded.types));
}

TEST(LoadKamokuSymbols, InvalidFileFallsBackWithTrace) {
    testing::TempDir base;
    base.write("kamokuset.txt", "[収入]\n売上高=\xC3\n");
    std::ostringstream out, err;
    KamokuSymbols loaded = load_kamoku_symbols(base.path(), out, err);
    EXPECT_EQ(loaded.symbols.size(), 37u);
    EXPECT_TRUE(loaded.types.empty());
    EXPECT_TRUE(out.str().starts_with("kamokuset.txtの読み込みエラー: ")) << out.str();
    EXPECT_TRUE(out.str().ends_with("\nデフォルト値を使用します。\n")) << out.str();
    EXPECT_NE(err.str().find("load_kamoku_symbols"), std::string::npos);
}

TEST(FormatKamokuWithSymbol, UnclassifiedNeverShowsItsSymbol) {
    SymbolMap symbols;
    symbols.set("未分類", "❓");
    symbols.set("", "∅");
    EXPECT_EQ(format_kamoku_with_symbol("未分類", symbols), "未分類");
    EXPECT_EQ(format_kamoku_with_symbol("", symbols), "∅ ");
}

}  // namespace
}  // namespace torvane
