// summary FILE: the account summary CSV of FILE, as the window's summary export writes it.
#include <variant>

#include "cli/cli.h"
#include "cli/csv_output.h"
#include "core/export/summary.h"

namespace torvane::cli {

int cmd_summary(Context& ctx) {
    if (ctx.args.size() != 1) {
        throw UsageError{"summary: give exactly one FILE"};
    }
    // The rules are loaded and indexed on the second core while the statement is read.
    LoadedRules loaded;
    NamedDataset imported = load_statement_and_definitions(ctx, ctx.args[0], loaded);
    const Rules& rules = loaded.rules;
    auto result = summarize(imported.dataset, rules, *loaded.classifier);
    if (const auto* warning = std::get_if<SummaryWarning>(&result)) {
        throw Failure{warning->text};
    }
    const Summary& summary = std::get<Summary>(result);
    write_csv_output(ctx, [&](CsvWriter& out) { write_summary(summary, rules, out); });
    return 0;
}

}  // namespace torvane::cli
