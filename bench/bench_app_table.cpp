// The main table's first paint of a large statement, offscreen: the core work of the drawing, the
// model reset and the view painting its first screen.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/dialogs/user_dialogs.h"
#include "app/quillmar.h"

#include "app/models/dataset_table_model.h"
#include "app_bench_main.h"  // main()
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

// Scrolling the table of a 1,000,000-row statement: each step moves the vertical scroll bar to
// another place and paints the table's viewport there. With fixed row heights and cells read
// lazily, a step costs one screen of rows whatever the length of the table.
void BM_ScrollMillionRows(benchmark::State& state) {
    const std::string& bytes = bench_fixture::cp932_statement(1'000'000);
    torvane::Rules rules = bench_fixture::make_statement_rules(2'000);
    rules.symbols = torvane::default_kamoku_symbols();
    auto table = torvane::import_csv_bytes(bytes);
    const torvane::Dataset dataset{std::move(table->headers), std::move(table->data), "",
                                   table->hash};
    QTableView view;
    torvane::DatasetTableModel model;
    view.setModel(&model);
    view.verticalHeader()->setVisible(false);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(30);
    view.resize(1180, 600);
    model.set_snapshot(dataset, torvane::build_table(dataset, rules), -1, "asc");
    benchmark::DoNotOptimize(view.viewport()->grab().cacheKey());
    QScrollBar* bar = view.verticalScrollBar();
    const int positions[] = {1, 7, 3, 9, 5, 10, 0, 8, 2, 6};  // tenths of the range
    std::size_t step = 0;
    for (auto _ : state) {
        bar->setValue(static_cast<int>(static_cast<long>(bar->maximum()) *
                                       positions[step++ % std::size(positions)] / 10));
        QPixmap frame = view.viewport()->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    state.counters["rows"] = static_cast<double>(model.rowCount());
}
BENCHMARK(BM_ScrollMillionRows)->Unit(benchmark::kMillisecond);

// Answers the window's open dialog with one file and ignores every box.
class OpenOneFile : public torvane::UserDialogs {
  public:
    explicit OpenOneFile(QString path, QString save_path = {})
        : path_(std::move(path)), save_path_(std::move(save_path)) {}
    void warning(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    void information(QWidget*, const QString&, const QString&) override {}
    bool question(QWidget*, const QString&, const QString&) override { return true; }
    torvane::SaveAnswer save_question(QWidget*, const QString&, const QString&) override {
        return torvane::SaveAnswer::Discard;
    }
    std::optional<QString> text_input(QWidget*, const QString&, const QString&,
                                      const QString&) override {
        return std::nullopt;
    }
    QString open_file(QWidget*, const QString&, const QString&,
                      const QList<torvane::FileFilter>&) override {
        return path_;
    }
    QString save_file(QWidget*, const QString&, const QString&, const QString&,
                      const QList<torvane::FileFilter>&, const QString&) override {
        return save_path_;
    }
    // Nothing leaves the machine from a benchmark.
    bool confirm_send(QWidget*, const QString&, const QString&, bool&) override { return false; }
    void set_open_path(QString path) { path_ = std::move(path); }

  private:
    QString path_;
    QString save_path_;
};

// Runs the window's event loop until its long work has ended, as the program's loop would.
void run_until_idle(const torvane::Quillmar& app) {
    while (app.working()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

// The longest time the window's thread went without handling its events: a timer due every
// millisecond notes the gaps between its calls.
class StallWatch {
  public:
    StallWatch() {
        tick_.setInterval(1);
        tick_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick_, &QTimer::timeout, [this] { note(); });
        clock_.start();
        tick_.start();
    }
    void note() {
        const qint64 now = clock_.elapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    qint64 longest_ms() const { return longest_; }

  private:
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// A base folder with a statement of `rows` rows, the rule file of 2,000 patterns and the symbols.
std::filesystem::path make_window_base(int rows) {
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("torvane-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(base);
    std::ofstream(base / "statement.csv", std::ios::binary) << bench_fixture::cp932_statement(rows);
    std::ofstream kamoku(base / "kamoku.txt", std::ios::binary);
    const torvane::Rules rules = bench_fixture::make_statement_rules(2'000);
    for (const auto& [account, patterns] : rules.kamoku_data) {
        kamoku << "[" << account << "=";
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            kamoku << (p > 0 ? ":" : "") << patterns[p];
        }
        kamoku << "]\n";
    }
    std::filesystem::copy_file(
        std::filesystem::path(TORVANE_SOURCE_DIR) / "defaults" / "kamokuset.txt",
        base / "kamokuset.txt", std::filesystem::copy_options::overwrite_existing);
    return base;
}

// The whole window as a person meets it: the import command on a statement file (reading,
// decoding and parsing on the worker, the indicator after half a second, storing, drawing with
// the rule file's 2,000 patterns) and the first paint of the window. Argument: rows.
void BM_WindowImportAndFirstPaint(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    const std::filesystem::path base = make_window_base(rows);
    OpenOneFile dialogs(QString::fromStdString((base / "statement.csv").string()));
    std::ostringstream console;
    for (auto _ : state) {
        state.PauseTiming();
        auto root = std::make_unique<QMainWindow>();
        torvane::Services services;
        services.console = &console;
        services.errors = &console;
        auto app =
            std::make_unique<torvane::Quillmar>(root.get(), dialogs, base, std::move(services));
        root->show();
        QApplication::processEvents();
        state.ResumeTiming();
        root->findChild<QAction*>(QStringLiteral("importCsvAction"))->trigger();
        run_until_idle(*app);
        QPixmap frame = root->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        state.PauseTiming();
        if (app->model().rowCount() != rows) {
            state.SkipWithError("the statement was not imported");
        }
        state.counters["classified"] = static_cast<double>(app->model().snapshot().classified);
        app.reset();
        root.reset();
        console.str({});
        state.ResumeTiming();
    }
    std::filesystem::remove_all(base);
    state.counters["peak_RSS_MB"] = bench_fixture::peak_rss_mb();
}
BENCHMARK(BM_WindowImportAndFirstPaint)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// How long the window's thread stops handling events (and so painting) at most while a long
// command runs to its end and the window paints the result: the import of a statement, a sort
// by the amount column, the open of a project holding it, and the undo of that sort.
// Arguments: the command (0 import, 1 sort, 2 open, 3 undo of a sort); rows.
void BM_WindowLongestStall(benchmark::State& state) {
    const auto command = state.range(0);
    const auto rows = static_cast<int>(state.range(1));
    const std::filesystem::path base = make_window_base(rows);
    OpenOneFile dialogs(QString::fromStdString((base / "statement.csv").string()),
                        QString::fromStdString((base / "book.json").string()));
    std::ostringstream console;
    qint64 longest = 0;
    for (auto _ : state) {
        auto root = std::make_unique<QMainWindow>();
        torvane::Services services;
        services.console = &console;
        services.errors = &console;
        auto app =
            std::make_unique<torvane::Quillmar>(root.get(), dialogs, base, std::move(services));
        root->show();
        QApplication::processEvents();
        auto trigger = [&root](const char* name) {
            root->findChild<QAction*>(QString::fromLatin1(name))->trigger();
        };
        auto* view = root->findChild<QTableView*>(QStringLiteral("tree"));
        auto sort_by_amount = [&] {
            QHeaderView* header = view->horizontalHeader();
            emit header->sectionClicked(header->count() - 1);
        };
        if (command != 0) {
            trigger("importCsvAction");
            run_until_idle(*app);
        }
        if (command == 2) {
            trigger("saveProjectAction");
            run_until_idle(*app);
            dialogs.set_open_path(QString::fromStdString((base / "book.json").string()));
        }
        if (command == 3) {
            sort_by_amount();
            run_until_idle(*app);
        }
        StallWatch watch;
        switch (command) {
            case 0:
                trigger("importCsvAction");
                break;
            case 1:
                sort_by_amount();
                break;
            case 2:
                trigger("openProjectAction");
                break;
            default:
                trigger("undoAction");
                break;
        }
        watch.note();
        run_until_idle(*app);
        QPixmap frame = root->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        watch.note();
        longest = std::max(longest, watch.longest_ms());
        if (app->model().rowCount() != rows) {
            state.SkipWithError("the statement was not shown");
        }
        app.reset();
        root.reset();
        dialogs.set_open_path(QString::fromStdString((base / "statement.csv").string()));
        console.str({});
    }
    std::filesystem::remove_all(base);
    state.counters["longest_stall_ms"] = static_cast<double>(longest);
}
BENCHMARK(BM_WindowLongestStall)
    ->Args({0, 1'000'000})
    ->Args({1, 1'000'000})
    ->Args({2, 1'000'000})
    ->Args({3, 1'000'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
