#include "core/rules/classify.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

struct ShopNameCase {
    const char* what;
    Row headers;
    Row row;
    std::string expected;
};

TEST(GetShopNameFromRow, FollowsKeywordPriorityThenFirstNonBlankCell) {
    const ShopNameCase cases[] = {
        {"cell under a keyword header",
         {"日付", "摘要", "金額"},
         {"2024/1/1", "喫茶店", "500"},
         "喫茶店"},
        {"keyword order beats column order", {"内容", "摘要"}, {"左", "右"}, "右"},
        {"substring test finds 入出金内容 for 内容", {"日付", "取引内容"}, {"1/1", "店"}, "店"},
        {"empty cell under a keyword is passed over", {"摘要", "店名"}, {"", "そば処"}, "そば処"},
        {"same keyword, next header", {"摘要1", "摘要2"}, {"", "二番目"}, "二番目"},
        {"spaces-only cell is taken untrimmed", {"日付", "摘要"}, {"1/1", "  "}, "  "},
        {"no keyword: first non-blank cell, untrimmed",
         {"日付", "金額"},
         {" ", " 1/5 ", "9"},
         " 1/5 "},
        {"empty shop column falls back to the date",
         {"日付", "摘要"},
         {"2024/1/1", ""},
         "2024/1/1"},
        {"short row: headers beyond its end are passed over",
         {"日付", "金額", "摘要"},
         {"1/1", "100"},
         "1/1"},
        {"nothing at all", {"摘要"}, {"", "\u3000"}, ""},
        {"empty row", {"摘要"}, {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_shop_name_from_row(c.row, c.headers, SHOP_KEYWORDS_DEFAULT), c.expected)
            << c.what;
    }
}

TEST(GetShopNameFromRow, UsesTheKeywordListGiven) {
    Row headers = {"摘要", "相手"};
    Row row = {"A", "B"};
    EXPECT_EQ(get_shop_name_from_row(row, headers, {"相手", "摘要"}), "B");
}

KamokuData rules_of(std::initializer_list<std::pair<std::string, std::vector<std::string>>> list) {
    KamokuData data;
    for (const auto& [name, patterns] : list) {
        data.set(name, patterns);
    }
    return data;
}

struct ClassifyCase {
    const char* what;
    std::string shop;
    std::string expected;
};

TEST(ClassifyShop, MatchesEitherWayInMapOrder) {
    KamokuData rules = rules_of({
        {"食費", {"そば処", "喫茶店本郷", "喫茶ルナ"}},
        {"交通費", {"JR東日本", "ABC"}},
        {"雑費", {"{{ {", "カフェ"}},
        {"通信費", {"ドコモ", "JR"}},
        {"未分類", {"謎の店"}},
    });
    const ClassifyCase cases[] = {
        {"pattern contained in the name", "そば処 山田", "食費"},
        {"name contained in the pattern", "喫茶店", "食費"},
        {"ideographic space removed", "喫茶\u3000ルナ", "食費"},
        {"no-break space kept", "喫茶\u00a0ルナ", "未分類"},
        {"tab and brace removed", "そ\tば{処", "食費"},
        {"half-width differs from full-width", "ｶﾌｪ", "未分類"},
        {"case-sensitive", "abc", "未分類"},
        {"exact", "ABC", "交通費"},
        {"first account wins though its pattern stands later", "JR東日本 新宿", "交通費"},
        {"later account when the first does not match", "JR西", "通信費"},
        {"empty name", "", "未分類"},
        {"spaces only", "   ", "未分類"},
        {"brace-only pattern never matches", "{", "未分類"},
        {"a rule named 未分類 looks like no match", "謎の店", "未分類"},
        {"no rule", "ローソン", "未分類"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_shop(c.shop, rules), c.expected) << c.what;
    }
}

TEST(ClassifyShop, EmptyRulesGiveUnclassified) {
    EXPECT_EQ(classify_shop("喫茶店", KamokuData{}), UNCLASSIFIED);
}

TEST(ExtractUnclassifiedShops, DistinctUnmatchedNamesInFirstOrder) {
    Rules rules;
    rules.kamoku_data = rules_of({{"食費", {"喫茶"}}});
    Dataset dataset;
    dataset.headers = {"日付", "摘要"};
    dataset.data = {{"1", "ローソン"},  {"2", "喫茶A"}, {"3", "  "},    {"4", "ローソン"},
                    {"5", "ローソン "}, {"", ""},       {"7", "セブン"}};
    // "  " is a shop name of its own; a row with no text at all gives none.
    std::vector<std::string> expected = {"ローソン", "  ", "ローソン ", "セブン"};
    EXPECT_EQ(extract_unclassified_shops(dataset, rules), expected);
    EXPECT_TRUE(extract_unclassified_shops(Dataset{}, rules).empty());
}

}  // namespace
}  // namespace torvane
