#include "core/text/substring_set.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace torvane {
namespace {

// The plain search the set stands for.
bool any_found(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts) {
        if (!t.empty() && text.find(t) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(SubstringSet, FindsWhatAPlainSearchFinds) {
    const SubstringSet dates({"利用日", "日付", "", "年月日"});
    EXPECT_TRUE(dates.found_in("ご利用日"));
    EXPECT_TRUE(dates.found_in("ご利用年月日"));
    EXPECT_TRUE(dates.found_in("日付"));
    EXPECT_FALSE(dates.found_in("利用店名"));
    EXPECT_FALSE(dates.found_in("日"));
    EXPECT_FALSE(dates.found_in(""));
    // A keyword ending inside another one's path (failure links).
    const SubstringSet overlapping({"abcd", "bc", "cde"});
    EXPECT_TRUE(overlapping.found_in("xabcx"));
    EXPECT_TRUE(overlapping.found_in("abcde"));
    EXPECT_FALSE(overlapping.found_in("abdce"));
    // Empty texts are found nowhere.
    EXPECT_TRUE(SubstringSet({""}).empty());
    EXPECT_FALSE(SubstringSet({""}).found_in("anything"));
    EXPECT_FALSE(SubstringSet({}).found_in("anything"));

    // Random texts over a small alphabet (so that texts share prefixes and suffixes), bytes of
    // all values included, against the plain search.
    std::mt19937 random(13);
    const std::string alphabet = std::string("ab\xE6\x97\xA5\0\xFF", 7);
    auto random_text = [&](std::size_t longest) {
        std::string text(random() % (longest + 1), ' ');
        for (char& c : text) {
            c = alphabet[random() % alphabet.size()];
        }
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> texts(random() % 6);
        for (std::string& t : texts) {
            t = random_text(4);
        }
        const SubstringSet set(texts);
        for (int probe = 0; probe < 10; ++probe) {
            const std::string text = random_text(12);
            ASSERT_EQ(set.found_in(text), any_found(texts, text)) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace torvane
