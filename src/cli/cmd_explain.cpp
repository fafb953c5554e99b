// explain FILE: for each distinct shop name of FILE, its account and the rule that gave it.
#include "cli/cli.h"
#include "cli/csv_output.h"
#include "core/rules/explain.h"

namespace torvane::cli {

int cmd_explain(Context& ctx) {
    if (ctx.args.size() != 1) {
        throw UsageError{"explain: give exactly one FILE"};
    }
    Rules rules = load_definitions(ctx.base, ctx.err);
    NamedDataset imported = load_statement(ctx, ctx.args[0]);
    write_csv_output(
        ctx, [&](CsvWriter& out) { write_shop_explanations(imported.dataset, rules, out); });
    return 0;
}

}  // namespace torvane::cli
