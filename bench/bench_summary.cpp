// The account summary of a large statement: 100,000 rows, 10,000 distinct shop names, 2,000
// patterns in 200 accounts. Classification is part of the measured work, as in the export.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "core/datasets/csv_import.h"
#include "core/export/summary.h"
#include "core/text/csv_writer.h"
#include "core/text/unicode.h"
#include "statement_fixture.h"

namespace {

using namespace torvane;

constexpr int ROWS = 100'000;
constexpr int SHOPS = 10'000;
constexpr int ACCOUNTS = 200;
constexpr int PATTERNS_PER_ACCOUNT = 10;

// A random katakana word; with 86 letters, short words rarely collide by accident.
std::string word(std::mt19937& rng, int length) {
    std::uniform_int_distribution<int> letter(0x30A1, 0x30F6);
    std::string out;
    for (int i = 0; i < length; ++i) {
        append_utf8(out, static_cast<char32_t>(letter(rng)));
    }
    return out;
}

struct Fixture {
    Rules rules;
    Dataset dataset;
};

Fixture make_fixture() {
    std::mt19937 rng(12345);
    Fixture f;
    std::vector<std::string> patterns;
    for (int a = 0; a < ACCOUNTS; ++a) {
        std::string account = "科目" + std::to_string(a);
        std::vector<std::string> list;
        for (int p = 0; p < PATTERNS_PER_ACCOUNT; ++p) {
            list.push_back(word(rng, 5));
            patterns.push_back(list.back());
        }
        f.rules.kamoku_data.set(account, list);
        f.rules.types.set(account, a % 10 == 0 ? "income" : a % 10 == 1 ? "excluded" : "expense");
    }
    // Six shops in ten carry a pattern inside a longer name; the rest match nothing and so try
    // every pattern, which is the expensive case.
    std::vector<std::string> shops;
    std::uniform_int_distribution<std::size_t> pick_pattern(0, patterns.size() - 1);
    for (int s = 0; s < SHOPS; ++s) {
        if (s % 10 < 6) {
            shops.push_back(word(rng, 2) + patterns[pick_pattern(rng)] + " " + word(rng, 3));
        } else {
            shops.push_back(word(rng, 6) + "　" + word(rng, 4));
        }
    }
    f.dataset.headers = {"利用日", "利用店名・商品名", "お支払金額", "お預り金額", "備考"};
    std::uniform_int_distribution<std::size_t> pick_shop(0, shops.size() - 1);
    std::uniform_int_distribution<int> yen(1, 200'000);
    for (int r = 0; r < ROWS; ++r) {
        const std::string& shop =
            r < SHOPS ? shops[static_cast<std::size_t>(r)] : shops[pick_shop(rng)];
        std::string amount = std::to_string(yen(rng));
        bool refund = r % 50 == 0;
        f.dataset.data.push_back({"2024/01/" + std::to_string(r % 28 + 1), shop,
                                  refund ? "" : amount, refund ? amount : "", ""});
    }
    return f;
}

void BM_Summary(benchmark::State& state) {
    Fixture f = make_fixture();
    for (auto _ : state) {
        auto result = summarize(f.dataset, f.rules);
        CsvStringWriter out;
        write_summary(std::get<Summary>(result), f.rules, out);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond);

// The same statement without rules: every shop is unmatched at once, which leaves the cost of
// shop-name extraction, number parsing, summing and writing.
void BM_SummaryWithoutRules(benchmark::State& state) {
    Fixture f = make_fixture();
    f.rules.kamoku_data.clear();
    for (auto _ : state) {
        auto result = summarize(f.dataset, f.rules);
        CsvStringWriter out;
        write_summary(std::get<Summary>(result), f.rules, out);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_SummaryWithoutRules)->Unit(benchmark::kMillisecond);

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
