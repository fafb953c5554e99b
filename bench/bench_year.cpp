// The year-end outputs against the account summary of the same statement: the month grid
// (months) and the tax-return form lines (kessan) each classify and sum every row as the
// summary does, the months also read every row's date. Goal: at most 20% more than the summary.
#include <benchmark/benchmark.h>

#include <random>
#include <variant>

#include "core/datasets/csv_import.h"
#include "core/dates/row_dates.h"
#include "core/export/kessan.h"
#include "core/export/months.h"
#include "core/export/summary.h"
#include "core/rules/classify.h"
#include "core/text/csv_writer.h"
#include "statement_fixture.h"

namespace {

using namespace torvane;

constexpr int ROWS = 1'000'000;

// A year of card rows: 100,000 shop names, 2,000 patterns, dates over twelve months, amounts with
// and without thousands separators, every 97th empty.
struct YearFixture {
    Rules rules;
    Dataset dataset;
    KessanFile mapping;
};

const YearFixture& year_fixture() {
    static const YearFixture fixture = [] {
        YearFixture f;
        f.rules = bench_fixture::make_statement_rules(2'000);
        std::string kessan;
        int n = 0;
        const char* const lines[] = {"通信費:50%", "消耗品費", "旅費交通費", "対象外", "雑費"};
        for (const std::string& account : f.rules.kamoku_data.keys()) {
            if (n % 7 != 6) {  // some accounts left unmapped
                kessan += "[" + account + "=" + lines[n % 5] + "]\n";
            }
            ++n;
        }
        f.mapping = parse_kessan_text(kessan);
        auto table = import_csv_bytes(bench_fixture::cp932_statement(ROWS));
        f.dataset = Dataset{std::move(table->headers), {}, "2026-12-31T00:00:00", table->hash};
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> month(1, 12);
        std::uniform_int_distribution<int> day(1, 28);
        for (std::size_t r = 0; r < table->data.size(); ++r) {
            Row row(table->data[r].begin(), table->data[r].end());
            row[0] = "2026/" + std::to_string(month(rng)) + "/" + std::to_string(day(rng));
            f.dataset.data.push_back(row);
        }
        return f;
    }();
    return fixture;
}

void BM_YearSummary(benchmark::State& state) {
    const YearFixture& f = year_fixture();
    const Classifier classifier(f.rules.kamoku_data);
    for (auto _ : state) {
        auto result = summarize(f.dataset, f.rules, classifier);
        CsvStringWriter out;
        write_summary(std::get<Summary>(result), f.rules, out);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_YearSummary)->Unit(benchmark::kMillisecond);

void BM_YearMonths(benchmark::State& state) {
    const YearFixture& f = year_fixture();
    const Classifier classifier(f.rules.kamoku_data);
    const std::vector<NamedInput> inputs = {{"card_2026", &f.dataset}};
    for (auto _ : state) {
        auto result = year_totals(inputs, f.rules, classifier, &DATE_KEYWORDS_DEFAULT);
        CsvStringWriter out;
        write_months(std::get<YearTotals>(result), f.rules, out);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_YearMonths)->Unit(benchmark::kMillisecond);

void BM_YearKessan(benchmark::State& state) {
    const YearFixture& f = year_fixture();
    const Classifier classifier(f.rules.kamoku_data);
    const std::vector<NamedInput> inputs = {{"card_2026", &f.dataset}};
    for (auto _ : state) {
        auto result = year_totals(inputs, f.rules, classifier, nullptr);
        KessanSheet sheet = kessan_sheet(std::get<YearTotals>(result).summary, f.rules, f.mapping,
                                         KessanForm::Aoiro);
        CsvStringWriter out;
        write_kessan(sheet, out);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_YearKessan)->Unit(benchmark::kMillisecond);

// Reading the dates alone.
void BM_YearRowDates(benchmark::State& state) {
    const YearFixture& f = year_fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(row_dates(f.dataset, "card_2026", DATE_KEYWORDS_DEFAULT).data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_YearRowDates)->Unit(benchmark::kMillisecond);

// The date column of a header row of n cells against a date_keywords.txt of n lines, none of
// which any header holds (the whole row is searched): grows with n, not n squared. A plain search
// of every keyword in every header took 2.85 s at n = 8,000.
void BM_DateColumnsWideHeader(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Row headers;
    std::vector<std::string> keywords;
    for (std::size_t i = 0; i < n; ++i) {
        headers.push_back("列" + std::to_string(i) + "の見出し");
        keywords.push_back("日付" + std::to_string(i) + "番");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_date_columns(headers, keywords).kind);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DateColumnsWideHeader)
    ->RangeMultiplier(4)
    ->Range(500, 32'000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
