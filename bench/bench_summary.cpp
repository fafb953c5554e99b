// The account summary of a large statement: 100,000 rows, 10,000 distinct shop names, 2,000
// patterns in 200 accounts. Classification is part of the measured work, as in the export.
#include <benchmark/benchmark.h>

#include <variant>

#include "core/datasets/csv_import.h"
#include "core/export/summary.h"
#include "core/text/csv_writer.h"
#include "core/text/unicode.h"
#include "statement_fixture.h"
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

// What `torvane-cli summary` does with a CP932 statement already read: import (decoding by
// trial, parsing, fingerprint), classification and summing, the summary file's text. Arguments:
// rows, rule patterns (0: no rules). The floor is the same bytes through iconv.
void BM_StatementSummary(benchmark::State& state) {
    const std::string& bytes = bench_fixture::cp932_statement(static_cast<int>(state.range(0)));
    const Rules rules = bench_fixture::make_statement_rules(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        auto table = import_csv_bytes(bytes);
        Dataset dataset{std::move(table->headers), std::move(table->data), "", table->hash};
        auto result = summarize(dataset, rules);
        CsvStringWriter out;
        write_summary(std::get<Summary>(result), rules, out);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["peak_RSS_MB"] = bench_fixture::peak_rss_mb();
}
BENCHMARK(BM_StatementSummary)
    ->Args({100'000, 0})
    ->Args({100'000, 2'000})
    ->Args({100'000, 20'000})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 2'000})
    ->Unit(benchmark::kMillisecond);

void BM_StatementIconvFloor(benchmark::State& state) {
    const std::string& bytes = bench_fixture::cp932_statement(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_fixture::iconv_count_lines(bytes));
    }
}
BENCHMARK(BM_StatementIconvFloor)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// 200,000 header columns, 100,000 rows of one cell: nothing may cost headers x rows.
void BM_SummaryWideHeaders(benchmark::State& state) {
    std::string text = "利用日,利用店名,利用金額";
    for (int c = 3; c < 200'000; ++c) {
        text += ",備考" + std::to_string(c);
    }
    text += "\r\n";
    for (int r = 0; r < 100'000; ++r) {
        text += "店" + std::to_string(r % 5000) + "\r\n";
    }
    const Rules rules = bench_fixture::make_statement_rules(2'000);
    for (auto _ : state) {
        auto table = import_csv_bytes(text);
        Dataset dataset{std::move(table->headers), std::move(table->data), "", table->hash};
        auto result = summarize(dataset, rules);
        CsvStringWriter out;
        write_summary(std::get<Summary>(result), rules, out);
        benchmark::DoNotOptimize(out.bytes().data());
    }
}
BENCHMARK(BM_SummaryWideHeaders)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
