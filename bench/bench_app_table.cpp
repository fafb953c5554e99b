// The main table's first paint of a large statement, offscreen: the core work of the drawing, the
// model reset and the view painting its first screen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>

#include "app/models/dataset_table_model.h"
#include "core/datasets/csv_import.h"
#include "core/rules/kamoku_symbols.h"
#include "core/table/display.h"
#include "statement_fixture.h"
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

// What the window does after a statement file is read: import, drawing, model reset, first
// screen. Arguments: rows; rule patterns.
void BM_ImportAndFirstPaint(benchmark::State& state) {
    const std::string& bytes = bench_fixture::cp932_statement(static_cast<int>(state.range(0)));
    torvane::Rules rules = bench_fixture::make_statement_rules(static_cast<int>(state.range(1)));
    rules.symbols = torvane::default_kamoku_symbols();
    QTableView view;
    torvane::DatasetTableModel model;
    view.setModel(&model);
    view.verticalHeader()->setVisible(false);
    view.verticalHeader()->setDefaultSectionSize(30);
    view.resize(1180, 600);
    for (auto _ : state) {
        model.clear();
        auto table = torvane::import_csv_bytes(bytes);
        torvane::Dataset dataset{std::move(table->headers), std::move(table->data), "",
                                 table->hash};
        model.set_snapshot(dataset, torvane::build_table(dataset, rules), -1, "asc");
        QPixmap frame = view.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        model.clear();
    }
    state.counters["peak_RSS_MB"] = bench_fixture::peak_rss_mb();
}
BENCHMARK(BM_ImportAndFirstPaint)
    ->Args({100'000, 2'000})
    ->Args({1'000'000, 2'000})
    ->Unit(benchmark::kMillisecond);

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
