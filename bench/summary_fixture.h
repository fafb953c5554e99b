// A card statement of 100,000 rows with 10,000 distinct shop names, and a rule file of a chosen
// number of patterns, ten to an account, for the summary and classification benchmarks.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/rules/types.h"
#include "core/text/unicode.h"

namespace summary_fixture {

using torvane::Dataset;
using torvane::Rules;

constexpr int ROWS = 100'000;
constexpr int SHOPS = 10'000;
constexpr int PATTERNS_PER_ACCOUNT = 10;

// A random katakana word; with 86 letters, short words rarely collide by accident.
inline std::string word(std::mt19937& rng, int length) {
    std::uniform_int_distribution<int> letter(0x30A1, 0x30F6);
    std::string out;
    for (int i = 0; i < length; ++i) {
        torvane::append_utf8(out, static_cast<char32_t>(letter(rng)));
    }
    return out;
}

struct Fixture {
    Rules rules;
    Dataset dataset;
    std::vector<std::string> shops;  // the distinct shop names, in order of first appearance
};

inline Fixture make_fixture(int pattern_count) {
    std::mt19937 rng(12345);
    Fixture f;
    std::vector<std::string> patterns;
    for (int a = 0; a < pattern_count / PATTERNS_PER_ACCOUNT; ++a) {
        std::string account = "科目" + std::to_string(a);
        std::vector<std::string> list;
        for (int p = 0; p < PATTERNS_PER_ACCOUNT; ++p) {
            list.push_back(word(rng, 5));
            patterns.push_back(list.back());
        }
        f.rules.kamoku_data.set(account, list);
        f.rules.types.set(account, a % 10 == 0 ? "income" : a % 10 == 1 ? "excluded" : "expense");
    }
    // Six shops in ten carry a pattern inside a longer name; the rest match nothing.
    std::uniform_int_distribution<std::size_t> pick_pattern(0, patterns.size() - 1);
    for (int s = 0; s < SHOPS; ++s) {
        if (s % 10 < 6 && !patterns.empty()) {
            f.shops.push_back(word(rng, 2) + patterns[pick_pattern(rng)] + " " + word(rng, 3));
        } else {
            f.shops.push_back(word(rng, 6) + "　" + word(rng, 4));
        }
    }
    f.dataset.headers = {"利用日", "利用店名・商品名", "お支払金額", "お預り金額", "備考"};
    std::uniform_int_distribution<std::size_t> pick_shop(0, f.shops.size() - 1);
    std::uniform_int_distribution<int> yen(1, 200'000);
    for (int r = 0; r < ROWS; ++r) {
        const std::string& shop =
            r < SHOPS ? f.shops[static_cast<std::size_t>(r)] : f.shops[pick_shop(rng)];
        std::string amount = std::to_string(yen(rng));
        bool refund = r % 50 == 0;
        f.dataset.data.push_back({"2024/01/" + std::to_string(r % 28 + 1), shop,
                                  refund ? "" : amount, refund ? amount : "", ""});
    }
    return f;
}

}  // namespace summary_fixture
