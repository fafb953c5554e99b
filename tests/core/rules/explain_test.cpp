/*
 * Tests the explaining side of classification. Classifier::explain reports the winning account,
 * the pattern that matched as written, and the direction of the match. account_rule_text renders
 * that as display lines, and write_shop_explanations writes one CSV row per distinct shop. The CSV
 * output is compared byte for byte, including the byte-order mark, CRLF line ends and quoting.
 */
#include "core/rules/explain.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/rules/classify.h"

namespace torvane {
namespace {

struct ExplainCase {
    const char* what;
    std::string shop;
    std::optional<std::string> account;  // none: no rule matches
    // Checked only when account is set.
    std::string pattern;
    MatchWay way;
};

TEST(ClassifierExplain, NamesTheFirstMatchingPatternOfTheWinningAccountAndTheWay) {
    KamokuData rules;
    // "そ ば処" has the same matching form as "そば処" but stands later, so it is never the one
    // reported.
    rules["食費"] = {"喫茶店本郷", "そば処", "そ ば処"};
    rules["交通費"] = {"バス", "JR東日本"};
    rules["通信費"] = {"JR"};
    rules["未分類"] = {"謎の店"};
    const ExplainCase cases[] = {
        {"pattern inside the name", "そば処 山田", "食費", "そば処", MatchWay::PatternInName},
        {"name inside the pattern", "喫茶店", "食費", "喫茶店本郷", MatchWay::NameInPattern},
        {"equal forms count as inside the name", "喫茶\u3000店本郷", "食費", "喫茶店本郷",
         MatchWay::PatternInName},
        {"first pattern in list order, as written", "そば", "食費", "そば処",
         MatchWay::NameInPattern},
        {"earlier account wins over a pattern earlier in its list", "JR東日本 新宿", "交通費",
         "JR東日本", MatchWay::PatternInName},
        {"later account", "JR西", "通信費", "JR", MatchWay::PatternInName},
        {"a rule of an account named 未分類 is still a rule", "謎の店", "未分類", "謎の店",
         MatchWay::PatternInName},
        {"no rule", "ローソン", std::nullopt, "", MatchWay::PatternInName},
        {"empty name", "", std::nullopt, "", MatchWay::PatternInName},
        {"empty form", " {\t", std::nullopt, "", MatchWay::PatternInName},
    };
    Classifier classifier(rules);
    for (const auto& c : cases) {
        std::optional<RuleMatch> match = classifier.explain(c.shop);
        ASSERT_EQ(match.has_value(), c.account.has_value()) << c.what;
        if (match) {
            // Both account and pattern are dereferenced, so a match must hold both.
            EXPECT_EQ(*match->account, *c.account) << c.what;
            EXPECT_EQ(*match->pattern, c.pattern) << c.what;
            EXPECT_EQ(match->way, c.way) << c.what;
        }
    }
}

TEST(AccountRuleText, AccountPatternAsWrittenAndWayOnePerLine) {
    KamokuData rules;
    rules["食費"] = {"喫茶 店本郷", "そば処"};
    Classifier classifier(rules);
    // The lines are the account, the pattern as written including its space, and the direction; no
    // match gives 未分類 and a no-rule line.
    EXPECT_EQ(account_rule_text(classifier, "そば処 山田"),
              "食費\nパターン: そば処\n一致: 店名に含まれる");
    EXPECT_EQ(account_rule_text(classifier, "喫茶店"),
              "食費\nパターン: 喫茶 店本郷\n一致: パターンに含まれる");
    EXPECT_EQ(account_rule_text(classifier, "ローソン"), "未分類\nどの規則にも一致しません");
    EXPECT_EQ(account_rule_text(classifier, ""), "未分類\nどの規則にも一致しません");
}

TEST(WriteShopExplanations, OneCsvRowPerDistinctShopInOrderOfFirstAppearance) {
    Rules rules;
    rules.kamoku_data["食費"] = {"喫茶店本郷", "そば処"};
    rules.kamoku_data["雑費"] = {"A,B"};
    Dataset dataset;
    dataset.headers = {"日付", "摘要", "金額"};
    // Trace: the third row repeats そば処 山田 and adds nothing. The 1/5 row has an empty shop cell and
    // falls back to its date. The all-empty row yields no shop. "ローソン " with a trailing space gets
    // its own row.
    dataset.data = {
        {"1/1", "そば処 山田", "800"}, {"1/2", "喫茶店", "500"},  {"1/3", "そば処 山田", "900"},
        {"1/4", "ローソン", "300"},    {"1/5", "", "10"},         {"", "", ""},
        {"1/6", "\"A,B\" 店", "1"},    {"1/7", "ローソン ", "2"},
    };
    CsvStringWriter out;
    write_shop_explanations(dataset, rules, out);
    // Output starts with a UTF-8 byte-order mark and every row ends in CRLF. Fields holding a
    // comma or a quote are quoted, with inner quotes doubled. An unmatched shop leaves the pattern
    // and match fields empty.
    EXPECT_EQ(out.bytes(),
              "\xEF\xBB\xBF"
              "店名,科目,パターン,一致\r\n"
              "そば処 山田,食費,そば処,店名に含まれる\r\n"
              "喫茶店,食費,喫茶店本郷,パターンに含まれる\r\n"
              "ローソン,未分類,,\r\n"
              "1/5,未分類,,\r\n"
              "\"\"\"A,B\"\" 店\",雑費,\"A,B\",店名に含まれる\r\n"
              "ローソン ,未分類,,\r\n");
}

}  // namespace
}  // namespace torvane
