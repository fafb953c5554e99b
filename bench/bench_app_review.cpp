// The AI review dialog with a large answer, offscreen: building it, painting its first screen and
// deleting it again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <string>

#include "app/dialogs/review_dialog.h"
#include "app_bench_main.h"  // main()

namespace {

torvane::Classifications large_answer(int pairs) {
    const char* const accounts[] = {"食費", "通信費", "雑費", "a=b"};
    torvane::Classifications answer;
    for (int i = 0; i < pairs; ++i) {
        answer.set("店" + std::to_string(i), accounts[i % 4]);
    }
    return answer;
}

void BM_OpenReviewDialog(benchmark::State& state) {
    const torvane::Classifications answer = large_answer(static_cast<int>(state.range(0)));
    const QStringList accounts = {QStringLiteral("食費"), QStringLiteral("通信費")};
    for (auto _ : state) {
        auto* dialog = new torvane::ReviewDialog(answer, nullptr, accounts);
        dialog->show();
        QPixmap frame = dialog->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        dialog->close();
        delete dialog;
    }
    state.counters["pairs"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_OpenReviewDialog)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
