// The indexed Classifier against the plain scan, on generated rule maps and shop names.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/rules/classify.h"
#include "core/rules/rule_index.h"
#include "core/text/unicode.h"

namespace torvane {
namespace {

// The rule behind classify_shop's answer, found the slow way: every pattern in order.
std::optional<RuleMatch> plain_explain(std::string_view shop_name, const KamokuData& rules) {
    const std::string shop = matching_form(shop_name);
    if (shop.empty()) {
        return std::nullopt;
    }
    for (const auto& [name, patterns] : rules) {
        for (const auto& pattern : patterns) {
            const std::string form = matching_form(pattern);
            if (form.empty()) {
                continue;
            }
            if (shop.find(form) != std::string::npos) {
                return RuleMatch{&name, &pattern, MatchWay::PatternInName};
            }
            if (form.find(shop) != std::string::npos) {
                return RuleMatch{&name, &pattern, MatchWay::NameInPattern};
            }
        }
    }
    return std::nullopt;
}

// The index names the same rule, the same way, as the plain scan.
void expect_same_rule(const Classifier& classifier, std::string_view name,
                      const KamokuData& rules) {
    std::optional<RuleMatch> expected = plain_explain(name, rules);
    std::optional<RuleMatch> got = classifier.explain(name);
    ASSERT_EQ(got.has_value(), expected.has_value());
    if (expected) {
        EXPECT_EQ(got->pattern, expected->pattern);
        EXPECT_EQ(got->way, expected->way);
    }
}

struct Shape {
    std::uint32_t seed;
    std::vector<std::string> letters;  // texts are strings of these pieces
    int max_accounts;
    int max_patterns;
    int max_letters;  // per pattern; names get up to twice as many
};

std::string text_of(std::mt19937& rng, const std::vector<std::string>& letters, int count) {
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += letters[pick(rng)];
    }
    return out;
}

int up_to(std::mt19937& rng, int most) {
    return std::uniform_int_distribution<int>(0, most)(rng);
}

// A shop name that is likely to match something: a piece of a pattern, a pattern with text
// around it, or unrelated text, with one- and two-letter names well represented.
std::string name_for(std::mt19937& rng, const Shape& shape, const std::vector<std::string>& all) {
    int kind = up_to(rng, 5);
    if (all.empty() || kind == 0) {
        return text_of(rng, shape.letters, up_to(rng, 2 * shape.max_letters));
    }
    const std::string& pattern =
        all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
    if (kind == 1) {
        return text_of(rng, shape.letters, 1 + up_to(rng, 1));
    }
    if (kind <= 3) {
        return text_of(rng, shape.letters, up_to(rng, 2)) + pattern +
               text_of(rng, shape.letters, up_to(rng, 2));
    }
    // A piece of the pattern, cut at character boundaries.
    std::vector<std::size_t> bounds;
    for (std::size_t i = 0; i <= pattern.size(); ++i) {
        if (i == pattern.size() || (static_cast<unsigned char>(pattern[i]) & 0xC0) != 0x80) {
            bounds.push_back(i);
        }
    }
    std::uniform_int_distribution<std::size_t> pick(0, bounds.size() - 1);
    std::size_t from = bounds[pick(rng)];
    std::size_t to = bounds[pick(rng)];
    return from <= to ? pattern.substr(from, to - from) : pattern.substr(to, from - to);
}

KamokuData rules_for(std::mt19937& rng, const Shape& shape, std::vector<std::string>& all) {
    KamokuData rules;
    const std::vector<std::string> names = {"",     "未分類", "食費",  "交通費",
                                            "雑費", "通信費", "医療費"};
    int accounts = up_to(rng, shape.max_accounts);
    for (int a = 0; a < accounts; ++a) {
        std::string name = a < static_cast<int>(names.size()) && up_to(rng, 3) == 0
                               ? names[static_cast<std::size_t>(a)]
                               : "科目" + std::to_string(a);
        std::vector<std::string>& list = rules[name];  // an existing name adds to its list
        int count = up_to(rng, shape.max_patterns);
        for (int p = 0; p < count; ++p) {
            if (!all.empty() && up_to(rng, 6) == 0) {
                list.push_back(
                    all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)]);
            } else {
                list.push_back(text_of(rng, shape.letters, up_to(rng, shape.max_letters)));
            }
            all.push_back(list.back());
        }
    }
    return rules;
}

const std::vector<std::string> MIXED = {"a", "b",      "ア", "イ", "😀",
                                        " ", "\u3000", "{",  "\t", "喫茶"};

// Many distinct letters: the index puts a node's patterns in order by comparison rather than by
// counting when the symbols far outnumber them.
std::vector<std::string> many_letters() {
    std::vector<std::string> letters;
    for (char32_t c = 0x4E00; c < 0x4E00 + 2000; ++c) {
        std::string letter;
        append_utf8(letter, c);
        letters.push_back(letter);
    }
    return letters;
}

// A few letters drawn from the whole code space: ASCII, the rest of the first plane, half-width
// forms and the last values below U+10000, and the planes above it, emoji and late planes
// included. Which codes come first decides how the index lays out its code table.
std::vector<std::string> whole_code_space_letters(std::uint32_t seed) {
    struct Band {
        char32_t first;
        char32_t last;
    };
    static constexpr Band BANDS[] = {
        {0x21, 0x7E},       {0x80, 0x7FF},      {0x800, 0xD7FF},     {0xE000, 0xFEFF},
        {0xFF61, 0xFF9F},   {0xFFE0, 0xFFFF},   {0x10000, 0x1FFFF},  {0x1F300, 0x1F64F},
        {0x20000, 0x2FFFF}, {0x30000, 0xEFFFF}, {0xF0000, 0x10FFFF},
    };
    std::mt19937 rng(seed);
    std::vector<std::string> letters;
    const int count = std::uniform_int_distribution<int>(3, 8)(rng);
    for (int k = 0; k < count; ++k) {
        const Band& band =
            BANDS[std::uniform_int_distribution<std::size_t>(0, std::size(BANDS) - 1)(rng)];
        std::string letter;
        append_utf8(letter, std::uniform_int_distribution<char32_t>(band.first, band.last)(rng));
        letters.push_back(letter);
    }
    return letters;
}

TEST(ClassifierIndex, AgreesWithThePlainScanOverTheWholeCodeSpace) {
    int matched = 0;
    for (std::uint32_t seed = 100; seed < 160; ++seed) {
        const Shape shape{seed, whole_code_space_letters(seed), 6, 6, 4};
        std::mt19937 rng(shape.seed);
        for (int round = 0; round < 20; ++round) {
            std::vector<std::string> all;
            KamokuData rules = rules_for(rng, shape, all);
            Classifier classifier(rules);
            for (int n = 0; n < 30; ++n) {
                std::string name = name_for(rng, shape, all);
                SCOPED_TRACE("seed " + std::to_string(shape.seed) + " round " +
                             std::to_string(round) + " name " + ::testing::PrintToString(name));
                ASSERT_EQ(classifier.classify(name), classify_shop(name, rules));
                expect_same_rule(classifier, name, rules);
                matched += plain_explain(name, rules).has_value();
            }
        }
    }
    EXPECT_GT(matched, 5000);
}

// The first longer pattern holding a text, against a scan of the forms, over random forms that
// repeat one another, end alike and include malformed UTF-8.
TEST(RuleIndexFirstHoldingLonger, AgreesWithAScan) {
    const std::vector<std::vector<std::string>> alphabets = {
        {"a", "b"}, {"ア", "😀", "x"}, {"a", "\xE3\x81", "\x82", "あ"}};
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        const std::vector<std::string>& letters = alphabets[seed % alphabets.size()];
        std::vector<std::string> forms;
        for (int n = up_to(rng, 30); n > 0; --n) {
            forms.push_back(
                forms.empty() || up_to(rng, 4) != 0
                    ? text_of(rng, letters, up_to(rng, 6))
                    : forms[std::uniform_int_distribution<std::size_t>(0, forms.size() - 1)(rng)]);
        }
        const RuleIndex index(forms);
        for (int n = 0; n < 200; ++n) {
            const std::string text = text_of(rng, letters, up_to(rng, 5));
            std::uint32_t expected = RuleIndex::NONE;
            for (std::size_t i = 0; i < forms.size() && !text.empty(); ++i) {
                if (forms[i].size() > text.size() && forms[i].find(text) != std::string::npos) {
                    expected = static_cast<std::uint32_t>(i);
                    break;
                }
            }
            ASSERT_EQ(index.first_holding_longer(text), expected)
                << "seed " << seed << " text " << ::testing::PrintToString(text);
        }
    }
}

// Half-width katakana set the code table past U+FFFF before the emoji come.
TEST(ClassifierIndex, FindsCodesAboveTheFirstPlaneAfterHalfWidthForms) {
    KamokuData rules;
    rules["食費"] = {"ｶﾌｪ🍴"};
    rules["雑費"] = {"😀"};
    Classifier classifier(rules);
    for (const char* name : {"🍴", "ｶﾌｪ🍴 本店", "😀", "ｶﾌｪ", "x😀y", "😁"}) {
        SCOPED_TRACE(name);
        expect_same_rule(classifier, name, rules);
    }
    EXPECT_EQ(classifier.classify("🍴"), "食費");
    EXPECT_EQ(classifier.classify("😀"), "雑費");
}

TEST(ClassifierIndex, AgreesWithThePlainScan) {
    const Shape shapes[] = {
        {1, MIXED, 5, 5, 3},
        {2, MIXED, 8, 8, 5},
        {3, {"a", "b"}, 6, 6, 8},
        {4, {"a", "b", "c"}, 10, 10, 12},
        {5, {"ア", "イ", " "}, 6, 4, 6},
        {6, {"😀", "😁", "{", "\u3000"}, 5, 5, 4},
        {7, {"x", "y", "\t", "\u00a0"}, 4, 12, 3},
        {8, MIXED, 3, 40, 2},
        {9, {"a"}, 4, 4, 10},
        {10, {"ab", "ba", "a", "東京"}, 12, 12, 6},
        // Malformed UTF-8: a cut-off あ (E3 81 82), a lone continuation byte, a stray lead byte.
        {11, {"\xE3\x81", "\x82", "あ", "a", "\xF0"}, 6, 6, 5},
        {12, many_letters(), 3, 20, 20},
    };
    int matched = 0;
    int inside = 0;
    for (const auto& shape : shapes) {
        std::mt19937 rng(shape.seed);
        for (int round = 0; round < 60; ++round) {
            std::vector<std::string> all;
            KamokuData rules = rules_for(rng, shape, all);
            Classifier classifier(rules);
            for (int n = 0; n < 40; ++n) {
                std::string name = name_for(rng, shape, all);
                SCOPED_TRACE("seed " + std::to_string(shape.seed) + " round " +
                             std::to_string(round) + " name [" + name + "]");
                ASSERT_EQ(classifier.classify(name), classify_shop(name, rules));
                std::optional<RuleMatch> expected = plain_explain(name, rules);
                std::optional<RuleMatch> got = classifier.explain(name);
                ASSERT_EQ(got.has_value(), expected.has_value());
                if (expected) {
                    EXPECT_EQ(got->account, expected->account);
                    EXPECT_EQ(got->pattern, expected->pattern) << *got->pattern;
                    EXPECT_EQ(got->way, expected->way);
                    ++matched;
                    inside += expected->way == MatchWay::PatternInName;
                }
            }
        }
    }
    // The generator must reach both ways of matching, and misses, in good numbers.
    EXPECT_GT(inside, 1000);
    EXPECT_GT(matched - inside, 1000);
    EXPECT_LT(matched, 28800 - 1000);
}

// One node with many children under a wide alphabet, below the root: its children must still
// come out in order of their letters.
TEST(ClassifierIndex, WideNodesAgreeWithThePlainScan) {
    std::mt19937 rng(13);
    const std::vector<std::string> letters = many_letters();
    KamokuData rules;
    std::vector<std::string> all;
    for (const char* account : {"食費", "雑費"}) {
        for (int p = 0; p < 40; ++p) {
            all.push_back("共" + text_of(rng, letters, 10));
            rules[account].push_back(all.back());
        }
    }
    Classifier classifier(rules);
    for (const std::string& pattern : all) {
        const std::string second = pattern.substr(3, 3);  // the letter after 共
        for (const std::string& name :
             {pattern, "共" + second, second, "x" + pattern.substr(0, 12) + "y", "x" + pattern}) {
            SCOPED_TRACE(name);
            expect_same_rule(classifier, name, rules);
        }
    }
}

// Well-formed patterns, and names that are not well-formed UTF-8: containment stays that of bytes.
TEST(ClassifierIndex, MalformedNamesMatchByBytes) {
    KamokuData rules;
    rules["食費"] = {"あいう", "喫茶"};
    rules["雑費"] = {"\U0001F600x", "い"};
    Classifier classifier(rules);
    for (const char* name : {"\xE3\x81", "\x82\xE3", "\x81\x82\xE3\x81", "\xF0\x9F\x98", "\x80x",
                             "\xFF", "\xFFい", "喫茶\xE3", "\xE5\x96\xAB\xE8\x8C"}) {
        SCOPED_TRACE(name);
        expect_same_rule(classifier, name, rules);
    }
}

TEST(ClassifierIndex, EmptyMapsAndFormsFindNothing) {
    KamokuData rules;
    rules["空"];
    rules["空白だけ"] = {" ", "\u3000{\t", "{"};
    Classifier classifier(rules);
    for (const char* name : {"", " ", "{", "a", "空"}) {
        EXPECT_EQ(classifier.classify(name), UNCLASSIFIED) << name;
        EXPECT_FALSE(classifier.explain(name)) << name;
    }
    EXPECT_EQ(Classifier(KamokuData{}).classify("喫茶"), UNCLASSIFIED);
}

}  // namespace
}  // namespace torvane
