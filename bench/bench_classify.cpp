// Classification of 10,000 distinct shop names (six in ten matching a rule) against rule files
// of 0, 200, 2,000 and 20,000 patterns: building the index, and building it plus classifying
// every name, as a summary or a table drawing does once per run.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/rules/classify.h"
#include "core/rules/kamoku_file.h"
#include "core/rules/rule_index.h"
#include "summary_fixture.h"

namespace {

using namespace torvane;
using summary_fixture::make_fixture;

void BM_BuildClassifier(benchmark::State& state) {
    auto f = make_fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Classifier classifier(f.rules.kamoku_data);
        benchmark::DoNotOptimize(&classifier);
    }
    std::vector<std::string> forms;
    for (const auto& [account, patterns] : f.rules.kamoku_data) {
        for (const auto& pattern : patterns) {
            forms.push_back(matching_form(pattern));
        }
    }
    state.counters["index_MB"] = static_cast<double>(RuleIndex(forms).memory_bytes()) / 1e6;
}
BENCHMARK(BM_BuildClassifier)
    ->Arg(0)
    ->Arg(200)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond);

// Reading the rule file's text into the rule map, one line to an account.
void BM_ParseRuleFile(benchmark::State& state) {
    auto f = make_fixture(static_cast<int>(state.range(0)));
    std::string text;
    for (const auto& [account, patterns] : f.rules.kamoku_data) {
        text += "[" + account + "=";
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            text += (i > 0 ? ":" : "") + patterns[i];
        }
        text += "]\n";
    }
    for (auto _ : state) {
        KamokuData parsed = parse_kamoku_text(text);
        benchmark::DoNotOptimize(parsed.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseRuleFile)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_ClassifyDistinctShops(benchmark::State& state) {
    auto f = make_fixture(static_cast<int>(state.range(0)));
    std::size_t classified = 0;
    for (auto _ : state) {
        Classifier classifier(f.rules.kamoku_data);
        classified = 0;
        for (const auto& shop : f.shops) {
            classified += classifier.classify(shop) != UNCLASSIFIED;
        }
        benchmark::DoNotOptimize(classified);
    }
    state.counters["classified"] = static_cast<double>(classified);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.shops.size()));
}
BENCHMARK(BM_ClassifyDistinctShops)
    ->Arg(0)
    ->Arg(200)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond);

// Explaining costs the same lookups as classifying.
void BM_ExplainDistinctShops(benchmark::State& state) {
    auto f = make_fixture(static_cast<int>(state.range(0)));
    Classifier classifier(f.rules.kamoku_data);
    for (auto _ : state) {
        std::size_t inside = 0;
        for (const auto& shop : f.shops) {
            auto match = classifier.explain(shop);
            inside += match && match->way == MatchWay::PatternInName;
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.shops.size()));
}
BENCHMARK(BM_ExplainDistinctShops)->Arg(20'000)->Unit(benchmark::kMillisecond);

// Names that are pieces of patterns (two to four letters, half of them with a letter added): the
// suffixes of the patterns are sorted for them on the first such name.
void BM_ClassifyPiecesOfPatterns(benchmark::State& state) {
    auto f = make_fixture(static_cast<int>(state.range(0)));
    std::vector<std::string> names;
    std::mt19937 rng(99);
    for (const auto& [account, patterns] : f.rules.kamoku_data) {
        for (const auto& pattern : patterns) {
            // Katakana letters are three bytes each; patterns are five letters.
            std::size_t from = 3 * std::uniform_int_distribution<std::size_t>(0, 2)(rng);
            std::size_t letters = std::uniform_int_distribution<std::size_t>(2, 3)(rng);
            names.push_back(pattern.substr(from, 3 * letters));
            if (names.size() % 2 == 0) {
                names.back() += summary_fixture::word(rng, 1);
            }
            if (names.size() == summary_fixture::SHOPS) {
                break;
            }
        }
        if (names.size() == summary_fixture::SHOPS) {
            break;
        }
    }
    std::size_t classified = 0;
    for (auto _ : state) {
        Classifier classifier(f.rules.kamoku_data);
        classified = 0;
        for (const auto& name : names) {
            classified += classifier.classify(name) != UNCLASSIFIED;
        }
        benchmark::DoNotOptimize(classified);
    }
    state.counters["classified"] = static_cast<double>(classified);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_ClassifyPiecesOfPatterns)
    ->Arg(200)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
