// The undo history of a year's work: what it holds in memory after the steps a year of monthly
// statements leaves, counted by the steps themselves (history_MB) and measured on the heap
// (heap_MB, the bytes freed when the history is cleared), and how many steps moved to temporary
// files (spilled) or were given up (forgotten). Nothing is saved meanwhile, so no step is given
// up.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QUndoStack>
#include <cstdint>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include "app/history_spill.h"
#include "app/history_steps.h"
#include "app/qt_text.h"
#include "app_bench_main.h"  // main()

namespace {

using torvane::Dataset;
using torvane::Row;

std::size_t heap_in_use() {
    return mallinfo2().uordblks;
}

// A month's card statement: date, shop, amount, as read from the file.
Dataset statement(int month, std::size_t rows) {
    Dataset record;
    record.headers = {"利用日", "利用店名", "利用金額"};
    record.created = "2026-" + std::to_string(month) + "-28T10:00:00";
    for (std::size_t i = 0; i < rows; ++i) {
        record.data.push_back(Row{
            "2026/" + std::to_string(month) + "/" + std::to_string(i % 28 + 1),
            "ショップ" + std::to_string(i % 900) + " 本店", std::to_string(100 + i * 37 % 9000)});
    }
    return record;
}

// One month: the statement imported, thirty cells corrected, the rows sorted twice, the year's
// merged view made anew, a mistaken second import deleted, and the rule file changed by an AI
// approval and a tidy-up; twice a year a project is opened over the datasets. Arguments: rows a
// month.
void BM_YearOfWorkHistory(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::string rules(60'000, 'r');  // a grown kamoku.txt
    double history_mb = 0;
    double heap_mb = 0;
    double forgotten = 0;
    double spilled = 0;
    double steps = 0;
    for (auto _ : state) {
        torvane::Workspace workspace;
        QUndoStack history;
        torvane::SpillFolder spill;
        auto record = [&](torvane::HistoryStep* step) {
            history.push(step);
            torvane::keep_history_within(history, torvane::HISTORY_BUDGET, &spill);
        };
        Dataset merged;
        for (int month = 1; month <= 12; ++month) {
            const std::string name = "card_" + std::to_string(month);
            workspace.datasets.set(name, statement(month, rows));
            record(new torvane::EntrySwapStep(torvane::qs("インポート"), workspace, name,
                                              workspace.datasets.size() - 1, std::nullopt, {}));
            for (std::size_t edit = 0; edit < 30; ++edit) {
                const std::size_t row = edit * 97 % rows;
                Row before = Row(workspace.datasets.at(name).data[row].begin(),
                                 workspace.datasets.at(name).data[row].end());
                Row after = before;
                after[1] = "訂正した店名";
                record(new torvane::CellEditStep(workspace, name, row, std::move(before),
                                                 std::move(after)));
            }
            for (int sort = 0; sort < 2; ++sort) {
                std::vector<std::uint32_t> order(rows);
                std::iota(order.rbegin(), order.rend(), 0u);
                record(new torvane::RowSortStep(workspace, name, std::move(order), {}, {}));
            }
            // The merged view made anew keeps the one it replaces.
            Dataset replaced = merged;
            for (const auto& cells : workspace.datasets.at(name).data) {
                merged.data.push_back(cells);
            }
            record(new torvane::EntrySwapStep(torvane::qs("統合表示"), workspace, "_統合ビュー", 0,
                                              std::move(replaced), {}));
            record(new torvane::EntrySwapStep(torvane::qs("削除"), workspace, name + "_copy", 0,
                                              statement(month, rows), {}));
            record(new torvane::RuleFileStep(torvane::qs("AI分類"), {}, rules, rules + "追加",
                                             std::cout, [] {}));
            record(new torvane::RuleFileStep(torvane::qs("科目整頓"), {}, rules + "追加", rules,
                                             std::cout, [] {}));
            if (month % 6 == 0) {
                record(new torvane::WorkspaceSwapStep(torvane::qs("プロジェクトを開く"), workspace,
                                                      workspace.datasets, {}, std::nullopt));
            }
        }
        history_mb = static_cast<double>(torvane::history_bytes(history)) / 1e6;
        forgotten = 0;
        spilled = 0;
        for (int i = 0; i < history.count(); ++i) {
            const auto* step = static_cast<const torvane::HistoryStep*>(history.command(i));
            forgotten += step->forgotten() ? 1 : 0;
            spilled += step->spilled() ? 1 : 0;
        }
        steps = history.count();
        const std::size_t held = heap_in_use();
        history.clear();
        heap_mb = static_cast<double>(held - heap_in_use()) / 1e6;
    }
    state.counters["steps"] = steps;
    state.counters["history_MB"] = history_mb;
    state.counters["heap_MB"] = heap_mb;
    state.counters["forgotten"] = forgotten;
    state.counters["spilled"] = spilled;
}
BENCHMARK(BM_YearOfWorkHistory)->Arg(3'000)->Arg(30'000)->Unit(benchmark::kMillisecond);

}  // namespace
