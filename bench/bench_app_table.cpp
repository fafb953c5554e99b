// The main table's first paint of a large statement, offscreen: the core work of the drawing, the
// model reset and the view painting its first screen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>

#include "app/dataset_table_model.h"
#include "core/table/display.h"
#include "table_fixture.h"

namespace {

void BM_FirstPaint(benchmark::State& state) {
    const torvane::Rules rules = bench_fixture::make_rules();
    const torvane::Dataset dataset = bench_fixture::make_dataset();
    QTableView view;
    torvane::DatasetTableModel model;
    view.setModel(&model);
    view.verticalHeader()->setVisible(false);
    view.verticalHeader()->setDefaultSectionSize(30);
    view.resize(1180, 600);
    for (auto _ : state) {
        model.set_snapshot(dataset, torvane::build_table(dataset, rules), -1, "asc");
        QPixmap frame = view.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    state.counters["rows"] = static_cast<double>(model.rowCount());
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
