// A heading click on a large statement: sorting 1,000,000 rows by a number column and by the
// account column, each followed by the redraw's core work (classifying and laying out every row).
// 100,000 distinct shop names against 2,000 patterns in 200 accounts, about half of the shops
// matching a rule.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/rules/kamoku_symbols.h"
#include "core/rules/types.h"
#include "core/table/display.h"
#include "core/table/sorting.h"

namespace {

using torvane::Dataset;
using torvane::Rules;

constexpr int ACCOUNTS = 200;
constexpr int PATTERNS_PER_ACCOUNT = 10;
constexpr int SHOPS = 100'000;
constexpr int ROWS = 1'000'000;

// Japanese-looking names, distinct per number; the fixed width of five digits keeps one name
// from containing another, so each shop matches only its own pattern.
std::string shop_text(const char* stem, int n) {
    static const char* const kana[] = {"ア", "カ", "サ", "タ", "ナ", "ハ", "マ", "ヤ", "ラ", "ワ"};
    std::string text = stem;
    for (int digit = 0; digit < 5; ++digit) {
        text += kana[n % 10];
        n /= 10;
    }
    return text;
}

Rules make_rules() {
    Rules rules;
    rules.symbols = torvane::default_kamoku_symbols();
    for (int a = 0; a < ACCOUNTS; ++a) {
        std::vector<std::string> patterns;
        for (int p = 0; p < PATTERNS_PER_ACCOUNT; ++p) {
            patterns.push_back(shop_text("店舗", a * PATTERNS_PER_ACCOUNT + p));
        }
        rules.kamoku_data.set("科目" + std::to_string(a), std::move(patterns));
    }
    return rules;
}

// Rows in a scattered order (the row number times a prime), amounts from 100 to 9,099 yen with
// thousands separators, so the number test has commas to remove.
Dataset make_dataset() {
    Dataset dataset;
    dataset.headers = {"利用日", "利用店名・商品名", "利用者", "支払方法", "利用金額", "備考"};
    dataset.data.reserve(ROWS);
    for (int r = 0; r < ROWS; ++r) {
        int shop = static_cast<int>((static_cast<long long>(r) * 7919) % SHOPS);
        std::string name = shop % 2 == 0
                               ? shop_text("店舗", (shop / 2) % (ACCOUNTS * PATTERNS_PER_ACCOUNT)) +
                                     " 支店" + std::to_string(shop)
                               : shop_text("ローカル商店", shop);
        int yen = static_cast<int>((static_cast<long long>(r) * 104729) % 9000) + 100;
        std::string amount =
            yen >= 1000
                ? std::to_string(yen / 1000) + "," + std::string(yen % 1000 < 100 ? "0" : "") +
                      std::string(yen % 1000 < 10 ? "0" : "") + std::to_string(yen % 1000)
                : std::to_string(yen);
        dataset.data.push_back({"2024/01/" + std::to_string(r % 28 + 1), std::move(name), "本人",
                                "1回払い", std::move(amount), ""});
    }
    return dataset;
}

// Display index 0 is the computed account column; 5 is 利用金額 (stored column 4).
constexpr std::size_t ACCOUNT_COLUMN = 0;
constexpr std::size_t AMOUNT_COLUMN = 5;

void sort_and_draw(benchmark::State& state, std::size_t column) {
    static const Rules rules = make_rules();
    static const Dataset original = make_dataset();
    std::size_t classified = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Dataset dataset = original;  // each click starts from the imported order
        state.ResumeTiming();
        torvane::sort_dataset_rows(dataset, rules, column, false);
        torvane::TableSnapshot table = torvane::build_table(dataset, rules);
        classified = table.classified;
        benchmark::DoNotOptimize(table.classified);
        state.PauseTiming();
        {
            // Freeing a million rows is not part of the click.
            Dataset gone = std::move(dataset);
            torvane::TableSnapshot dropped = std::move(table);
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = ROWS;
    state.counters["classified"] = static_cast<double>(classified);
}

void BM_SortByAmountAndDraw(benchmark::State& state) {
    sort_and_draw(state, AMOUNT_COLUMN);
}
void BM_SortByAccountAndDraw(benchmark::State& state) {
    sort_and_draw(state, ACCOUNT_COLUMN);
}
// The sorts alone, to tell their share from the drawing's.
void BM_SortOnly(benchmark::State& state) {
    static const Rules rules = make_rules();
    static const Dataset original = make_dataset();
    auto column = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Dataset dataset = original;
        state.ResumeTiming();
        torvane::sort_dataset_rows(dataset, rules, column, false);
        benchmark::DoNotOptimize(dataset.data.size());
        state.PauseTiming();
        { Dataset gone = std::move(dataset); }
        state.ResumeTiming();
    }
}

BENCHMARK(BM_SortByAmountAndDraw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortByAccountAndDraw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortOnly)
    ->Arg(AMOUNT_COLUMN)
    ->Arg(ACCOUNT_COLUMN)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
