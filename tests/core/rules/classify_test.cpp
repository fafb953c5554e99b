/*
 * Tests the rules that sort shops into accounts: picking the shop-name cell of a row by header
 * keywords, classifying a name against account patterns, the normalized matching form that both
 * sides are compared in, and collecting the names no rule matches. The table-driven cases each
 * carry a label that is streamed into the failure message. The matching form is also checked
 * against a plain byte-by-byte reading over random strings, so the two must agree on every byte
 * mix, including cut-short or overlapping U+3000 sequences.
 */
#include "core/rules/classify.h"

#include <gtest/gtest.h>

#include <random>

namespace torvane {
namespace {

// Headers and row are given separately, so rows shorter than the header list can be tested.
struct ShopNameCase {
    const char* what;
    Row headers;
    Row row;
    std::string expected;
};

TEST(GetShopNameFromRow, FollowsKeywordPriorityThenFirstNonBlankCell) {
    // Keywords are tried in list order and only then headers in column order, so 摘要 beats 内容 in
    // the second case even though 内容 stands first. Under a keyword header only an empty cell is
    // passed over, and "  " is returned as it is. The fallback scan skips cells such as " " and a
    // lone U+3000, but it returns " 1/5 " untrimmed.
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
    // The given list replaces the defaults: 相手 is tried first, so column 2's B wins over 摘要's A.
    EXPECT_EQ(get_shop_name_from_row(row, headers, {"相手", "摘要"}), "B");
}

// Builds a KamokuData by calling set once per account name with its pattern list.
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
    // Matching runs both ways on the matching form: "喫茶店" hits 食費 because it lies inside the
    // pattern 喫茶店本郷. Only ASCII space, tab, { and U+3000 are removed, so U+00A0 and half-width
    // kana still differ, and the comparison is case-sensitive. A name or pattern whose form is
    // empty matches nothing, so the pattern "{{ {" never fires, even for "ローソン". A rule for 未分類
    // gives a result that looks the same as no match.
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

// The matching form byte by byte: a space, "{" or tab is dropped, and so is E3 80 80 (U+3000)
// read from where the previous character ended.
std::string matching_form_by_bytes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' || text[i] == '{' || text[i] == '\t') {
            continue;
        }
        // substr clamps at the end of the view, so a cut-short E3 80 compares unequal and its
        // bytes are kept one at a time.
        if (text.substr(i, 3) == "\xE3\x80\x80") {
            // Together with the loop's ++i, this steps past all three bytes of U+3000.
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

TEST(MatchingForm, DropsSpacesBracesTabsAndIdeographicSpaces) {
    // The closing } is kept because only the opening brace is dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"\u3000喫茶 {ルナ}\t\u3000", "喫茶ルナ}"},
        {"\u3000\u3000", ""},
        {"\xE3\x80\x80\x80", "\x80"},  // a lone continuation byte after U+3000 stays
        {"\xE3\xE3\x80\x80", "\xE3"},  // the second E3 starts the U+3000
        {"\xE3\x80", "\xE3\x80"},      // cut short: no U+3000
        {" \x80\x80", "\x80\x80"},     // 80 80 without its E3
        {"ムダ\u3000", "ムダ"},        // 0x80 inside other characters
        {"\u00a0", "\u00a0"},          // other spaces stay
    };
    for (const auto& [text, form] : cases) {
        EXPECT_EQ(matching_form(text), form) << text;
    }
    // Random byte strings over the bytes that matter agree with the byte-by-byte reading.
    std::mt19937 rng(7);
    // The alphabet mixes the dropped ASCII bytes with E3, 80 and 82, so U+3000 and near misses of
    // it turn up often, and 'a' adds plain text.
    const char bytes[] = {' ', '{', '\t', '\xE3', '\x80', '\x82', 'a'};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof bytes - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        for (int k = length(rng); k > 0; --k) {
            text += bytes[pick(rng)];
        }
        // ASSERT stops at the first mismatch, and PrintToString shows the raw bytes of the failing
        // string.
        ASSERT_EQ(matching_form(text), matching_form_by_bytes(text))
            << ::testing::PrintToString(text);
    }
}

TEST(ClassifyShop, EmptyRulesGiveUnclassified) {
    // With no accounts at all, every name falls through to UNCLASSIFIED.
    EXPECT_EQ(classify_shop("喫茶店", KamokuData{}), UNCLASSIFIED);
}

TEST(ExtractUnclassifiedShops, DistinctUnmatchedNamesInFirstOrder) {
    Rules rules;
    rules.kamoku_data = rules_of({{"食費", {"喫茶"}}});
    Dataset dataset;
    dataset.headers = {"日付", "摘要"};
    // Trace: ローソン is listed once even though row 4 repeats it. 喫茶A matches 食費 and is left out.
    // "ローソン " with a trailing space is a separate name, since names are compared as written. The
    // row whose cells are all empty yields no name.
    dataset.data = {{"1", "ローソン"},  {"2", "喫茶A"}, {"3", "  "},    {"4", "ローソン"},
                    {"5", "ローソン "}, {"", ""},       {"7", "セブン"}};
    // "  " is a shop name of its own; a row with no text at all gives none.
    std::vector<std::string> expected = {"ローソン", "  ", "ローソン ", "セブン"};
    EXPECT_EQ(extract_unclassified_shops(dataset, rules), expected);
    // An empty dataset gives an empty list.
    EXPECT_TRUE(extract_unclassified_shops(Dataset{}, rules).empty());
}

}  // namespace
}  // namespace torvane
