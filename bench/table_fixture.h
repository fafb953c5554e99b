// A large statement and rule file for the drawing benchmarks: 100,000 rows with 10,000 distinct
// shop names against 2,000 patterns in 200 accounts, about half of the shops matching a rule.
#pragma once

#include <string>

#include "core/datasets/dataset.h"
#include "core/rules/kamoku_symbols.h"
#include "core/rules/types.h"

namespace bench_fixture {

using torvane::Dataset;
using torvane::Rules;

constexpr int kAccounts = 200;
constexpr int kPatternsPerAccount = 10;
constexpr int kShops = 10'000;
constexpr int kRows = 100'000;

// Japanese-looking names, distinct per number; the fixed width of five digits keeps one name
// from containing another, so each shop matches only its own pattern.
inline std::string shop_text(const char* stem, int n) {
    static const char* const kana[] = {"ア", "カ", "サ", "タ", "ナ", "ハ", "マ", "ヤ", "ラ", "ワ"};
    std::string text = stem;
    for (int digit = 0; digit < 5; ++digit) {
        text += kana[n % 10];
        n /= 10;
    }
    return text;
}

inline Rules make_rules() {
    Rules rules;
    rules.symbols = torvane::default_kamoku_symbols();
    for (int a = 0; a < kAccounts; ++a) {
        std::vector<std::string> patterns;
        for (int p = 0; p < kPatternsPerAccount; ++p) {
            patterns.push_back(shop_text("店舗", a * kPatternsPerAccount + p));
        }
        rules.kamoku_data.set("科目" + std::to_string(a), std::move(patterns));
    }
    return rules;
}

// A money cell's text for row r: by default 100 to 9,099 yen without separators.
inline std::string plain_amount(long long r) {
    return std::to_string(r % 9000 + 100);
}

// `rows` rows over `shops` distinct shop names, in a scattered order (the row number times a
// prime).
inline Dataset make_dataset(int rows = kRows, int shops = kShops,
                            std::string (*amount)(long long) = plain_amount) {
    Dataset dataset;
    dataset.headers = {"利用日", "利用店名・商品名", "利用者", "支払方法", "利用金額", "備考"};
    dataset.data.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        int shop = static_cast<int>((static_cast<long long>(r) * 7919) % shops);
        // Even shops carry a pattern followed by a branch name; odd shops match nothing.
        std::string name = shop % 2 == 0
                               ? shop_text("店舗", (shop / 2) % (kAccounts * kPatternsPerAccount)) +
                                     " 支店" + std::to_string(shop)
                               : shop_text("ローカル商店", shop);
        dataset.data.push_back({"2024/01/" + std::to_string(r % 28 + 1), std::move(name), "本人",
                                "1回払い", amount(r), ""});
    }
    return dataset;
}

}  // namespace bench_fixture
