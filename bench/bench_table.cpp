// The core work of drawing a large statement (see table_fixture.h).
#include <benchmark/benchmark.h>

#include <string>

#include "core/table/display.h"
#include "table_fixture.h"

namespace {

using bench_fixture::make_dataset;
using bench_fixture::make_rules;

void BM_BuildTable(benchmark::State& state) {
    const torvane::Rules rules = make_rules();
    const torvane::Dataset dataset = make_dataset();
    std::size_t classified = 0;
    for (auto _ : state) {
        torvane::TableSnapshot table = torvane::build_table(dataset, rules);
        classified = table.classified;
        benchmark::DoNotOptimize(table.row_accounts.data());
    }
    state.counters["classified"] = static_cast<double>(classified);
}
BENCHMARK(BM_BuildTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
