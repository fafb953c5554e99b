// summary FILE: the account summary CSV of FILE, as the window's summary export writes it.
// summary --dedupe FILE...: the summary of the files taken together, a row that an earlier file of
// the same company holds counted once.
#include <variant>

#include "cli/cli.h"
#include "cli/csv_output.h"
#include "cli/year_inputs.h"
#include "core/dates/date_keywords.h"
#include "core/export/months.h"
#include "core/export/summary.h"

namespace torvane::cli {

namespace {

int summary_of_files(Context& ctx) {
    LoadedRules loaded;
    std::vector<NamedDataset> datasets = load_year_inputs(ctx, loaded);
    require_readable_rules(loaded);
    const std::vector<std::string> date_keywords = load_date_keywords(ctx.base, ctx.err);
    const DedupeResult kept = dedupe_inputs(datasets, loaded.rules, date_keywords);
    auto result =
        year_totals(named_inputs(datasets), loaded.rules, *loaded.classifier, nullptr, &kept.kept);
    if (const auto* warning = std::get_if<SummaryWarning>(&result)) {
        throw Failure{warning->text};
    }
    const Summary& summary = std::get<YearTotals>(result).summary;
    write_csv_output(ctx, [&](CsvWriter& out) { write_summary(summary, loaded.rules, out); });
    return 0;
}

}  // namespace

int cmd_summary(Context& ctx) {
    if (ctx.has_option("--dedupe")) {
        if (ctx.args.empty()) {
            throw UsageError{"summary: no file given"};
        }
        return summary_of_files(ctx);
    }
    if (ctx.args.size() != 1) {
        throw UsageError{"summary: give exactly one FILE"};
    }
    // The rules are loaded and indexed on the second core while the statement is read.
    LoadedRules loaded;
    NamedDataset imported = load_statement_and_definitions(ctx, ctx.args[0], loaded);
    require_readable_rules(loaded);
    const Rules& rules = loaded.rules;
    auto result = summarize(imported.dataset, rules, *loaded.classifier);
    if (const auto* warning = std::get_if<SummaryWarning>(&result)) {
        throw Failure{warning->text};
    }
    const Summary& summary = std::get<Summary>(result);
    if (summary.unreadable_amounts > 0) {
        ctx.err << "金額を読めないセル: " << summary.unreadable_amounts
                << "個 (集計に入れていません)\n";
    }
    write_csv_output(ctx, [&](CsvWriter& out) { write_summary(summary, rules, out); });
    return 0;
}

}  // namespace torvane::cli
