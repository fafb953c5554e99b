// Import of a large card statement: decoding by trial, CSV parsing and the fingerprint; and the
// floor of that work, the same bytes decoded by iconv into a sink that counts lines.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <sys/resource.h>

#include <stdexcept>
#include <string>

#include "core/datasets/csv_import.h"
#include "statement_fixture.h"

namespace {

// A 100,000-row statement of about 10 MB in CP932, with a circled digit so that Shift_JIS
// refuses it and CP932 is the encoding found.
std::string make_cp932_statement(int rows) {
    std::string utf8 = "利用日,利用店名,利用者,支払区分,利用金額,手数料,支払総額,備考\r\n";
    const char* shops[] = {
        "グリーンマート　北町店", "まるやまベーカリー", "みなと交通",  "ソラネット通信",
        "レストラン湊",           "ドラッグいずみ",     "やまびこ書店"};
    for (int i = 0; i < rows; ++i) {
        std::string shop = std::string(shops[i % 7]) + " " + std::to_string(i % 10000) + "号店";
        std::string amount = std::to_string(100 + (i * 37) % 50000);
        utf8 += "2026/01/" + std::to_string(1 + i % 28) + "," + shop + ",本人,1回払い," + amount +
                ",0," + amount + ",\"ご利用ありがとうございます①、ポイント対象\"\r\n";
    }
    iconv_t cd = iconv_open("CP932", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char* src = utf8.data();
    std::size_t src_left = utf8.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("cannot encode the statement");
    }
    iconv_close(cd);
    out.resize(out.size() - dst_left);
    return out;
}

void BM_ImportCp932Statement(benchmark::State& state) {
    const std::string bytes = make_cp932_statement(100000);
    for (auto _ : state) {
        auto table = torvane::import_csv_bytes(bytes);
        if (!table || table->encoding != "cp932" || table->data.size() != 100000) {
            state.SkipWithError("unexpected import result");
            break;
        }
        benchmark::DoNotOptimize(table->hash);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ImportCp932Statement)->Unit(benchmark::kMillisecond);

void BM_IconvFloor(benchmark::State& state) {
    const std::string& bytes = bench_fixture::cp932_statement(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_fixture::iconv_count_lines(bytes));
    }
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_IconvFloor)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Run one size per process (--benchmark_filter) for a peak memory of that size alone.
void BM_Import(benchmark::State& state) {
    const std::string& bytes = bench_fixture::cp932_statement(static_cast<int>(state.range(0)));
    double text_mb = 0;
    for (auto _ : state) {
        auto table = torvane::import_csv_bytes(bytes);
        if (!table || table->encoding != "cp932" ||
            table->data.size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("unexpected import result");
            break;
        }
        text_mb = static_cast<double>(table->data.text_size()) / 1e6;
        benchmark::DoNotOptimize(table->hash);
    }
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["cell_text_MB"] = text_mb;
    state.counters["peak_RSS_MB"] = bench_fixture::peak_rss_mb();
}
BENCHMARK(BM_Import)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
