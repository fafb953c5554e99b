// The account summary of a large statement: 100,000 rows, 10,000 distinct shop names, 2,000
// patterns in 200 accounts. Classification is part of the measured work, as in the export.
#include <benchmark/benchmark.h>

#include <variant>

#include "core/export/summary.h"
#include "core/text/csv_writer.h"
#include "summary_fixture.h"

namespace {

using namespace torvane;
using summary_fixture::Fixture;
using summary_fixture::make_fixture;
using summary_fixture::ROWS;

void run_summary(benchmark::State& state, const Fixture& f) {
    for (auto _ : state) {
        auto result = summarize(f.dataset, f.rules);
        CsvStringWriter out;
        write_summary(std::get<Summary>(result), f.rules, out);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}

void BM_Summary(benchmark::State& state) {
    run_summary(state, make_fixture(2'000));
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond);

// The same statement without rules: every shop is unmatched at once, which leaves the cost of
// shop-name extraction, number parsing, summing and writing.
void BM_SummaryWithoutRules(benchmark::State& state) {
    Fixture f = make_fixture(2'000);
    f.rules.kamoku_data.clear();
    run_summary(state, f);
}
BENCHMARK(BM_SummaryWithoutRules)->Unit(benchmark::kMillisecond);

// The same statement against rule files of growing size (the argument is the number of
// patterns): with the index, the time should hardly grow.
void BM_SummaryByPatterns(benchmark::State& state) {
    run_summary(state, make_fixture(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SummaryByPatterns)
    ->Arg(0)
    ->Arg(200)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
