// merge FILE... [--dedupe [--report FILE]]: the files imported in order and merged as the
// overview's merge button merges all of its rows (name order, one company), written as the sheet
// export CSV. The overview leaves out names beginning with "_" so that a merged view is not offered
// again; here every dataset comes from a file named on the command line, and each of them is
// merged. With --dedupe a row that an earlier file of the merge already holds is left out (the
// multiset rule of core/export/dedupe.h), a line on standard error names each file without a money
// column (its rows are compared by all their cells), and --report writes the rows left out.
#include <algorithm>
#include <optional>

#include "cli/cli.h"
#include "cli/csv_output.h"
#include "core/datasets/merged_view.h"
#include "core/dates/date_keywords.h"
#include "core/export/dedupe.h"
#include "core/export/sheet_export.h"

namespace torvane::cli {

int cmd_merge(Context& ctx) {
    const bool dedupe = ctx.has_option("--dedupe");
    const std::optional<std::string> report = ctx.option_value("--report");
    if (report && !dedupe) {
        throw UsageError{"merge: --report goes with --dedupe"};
    }
    if (ctx.args.empty()) {
        throw UsageError{"merge: no file given"};
    }
    Workspace workspace;
    for (const auto& path : ctx.args) {
        load_statement(ctx, workspace, path);
    }
    std::vector<std::string> names = workspace.datasets.keys();
    std::stable_sort(names.begin(), names.end());
    if (auto refusal = check_merge_selection(names)) {
        throw Failure{std::string(merge_refusal_text(*refusal))};
    }
    if (!dedupe) {
        Dataset merged =
            merge_datasets(workspace.datasets, names, local_iso_timestamp(ctx.clock()));
        write_csv_output(ctx, [&](CsvWriter& out) { write_sheet(merged, out); });
        return 0;
    }

    const Rules rules = load_definitions(ctx.base, ctx.err);
    const std::vector<std::string> date_keywords = load_date_keywords(ctx.base, ctx.err);
    std::vector<DedupeInput> inputs;
    for (const std::string& name : names) {
        inputs.push_back({name, &workspace.datasets.at(name)});
    }
    const DedupeResult result = dedupe_rows(inputs, rules, date_keywords);
    for (std::uint32_t d : result.without_money) {
        ctx.err << no_money_column_dedupe_note(inputs[d].name) << "\n";
    }
    Dataset merged =
        merge_datasets(workspace.datasets, names, local_iso_timestamp(ctx.clock()), result.kept);
    write_csv_output(ctx, [&](CsvWriter& out) { write_sheet(merged, out); });
    if (report) {
        Context to_report = ctx;
        to_report.output = report;
        write_csv_output(to_report,
                         [&](CsvWriter& out) { write_dedupe_report(result, inputs, out); });
    }
    return 0;
}

}  // namespace torvane::cli
