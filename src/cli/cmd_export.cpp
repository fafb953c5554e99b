// export FILE: the sheet export of FILE, its header row and rows as imported.
#include "cli/cli.h"
#include "cli/csv_output.h"
#include "core/export/sheet_export.h"

namespace torvane::cli {

int cmd_export(Context& ctx) {
    if (ctx.args.size() != 1) {
        throw UsageError{"export: give exactly one FILE"};
    }
    NamedDataset imported = load_statement(ctx, ctx.args[0]);
    write_csv_output(ctx, [&](CsvWriter& out) { write_sheet(imported.dataset, out); });
    return 0;
}

}  // namespace torvane::cli
