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
#include "table_fixture.h"

namespace {

using torvane::Dataset;
using torvane::Rules;

constexpr int SHOPS = 100'000;
constexpr int ROWS = 1'000'000;

// Amounts from 100 to 9,099 yen with thousands separators, so the number test has commas to
// remove; scattered by a prime.
std::string grouped_amount(long long r) {
    int yen = static_cast<int>((r * 104729) % 9000) + 100;
    if (yen < 1000) {
        return std::to_string(yen);
    }
    std::string rest = std::to_string(yen % 1000);
    return std::to_string(yen / 1000) + "," + std::string(3 - rest.size(), '0') + rest;
}

Dataset make_dataset() {
    return bench_fixture::make_dataset(ROWS, SHOPS, grouped_amount);
}

using bench_fixture::make_rules;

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
