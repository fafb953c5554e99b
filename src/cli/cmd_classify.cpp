// classify FILE: the table as drawn, written as the selected-columns export with every column
// ticked (accounts with their symbols).
#include <numeric>
#include <vector>

#include "cli/cli.h"
#include "cli/csv_output.h"
#include "core/export/sheet_export.h"
#include "core/table/display.h"

namespace torvane::cli {

int cmd_classify(Context& ctx) {
    if (ctx.args.size() != 1) {
        throw UsageError{"classify: give exactly one FILE"};
    }
    Rules rules = load_definitions(ctx.base, ctx.err);
    NamedDataset imported = load_statement(ctx, ctx.args[0]);
    say_reading(ctx, ctx.args[0], imported.dataset, rules);
    TableSnapshot table = build_table(imported.dataset, rules);
    std::vector<std::size_t> all(table.columns.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    write_csv_output(ctx, [&](CsvWriter& out) {
        write_selected_columns(table, imported.dataset.data, all, out);
    });
    return 0;
}

}  // namespace torvane::cli
