// months FILE... [--dedupe]: the accounts of the statements taken together, month by month, as
// CSV; with --dedupe a row that an earlier file of the same company holds counts once. Rows dated
// outside the plausible years go to 日付不明, and a line on standard error says how many.
#include <variant>

#include "cli/cli.h"
#include "cli/csv_output.h"
#include "cli/year_inputs.h"
#include "core/dates/date_keywords.h"
#include "core/export/months.h"

namespace torvane::cli {

int cmd_months(Context& ctx) {
    const bool dedupe = ctx.has_option("--dedupe");
    if (ctx.args.empty()) {
        throw UsageError{"months: no file given"};
    }
    LoadedRules loaded;
    std::vector<NamedDataset> datasets = load_year_inputs(ctx, loaded);
    require_readable_rules(loaded);
    const std::vector<std::string> date_keywords = load_date_keywords(ctx.base, ctx.err);
    std::optional<DedupeResult> kept;
    if (dedupe) {
        kept = dedupe_inputs(datasets, loaded.rules, date_keywords);
    }
    auto result = year_totals(named_inputs(datasets), loaded.rules, *loaded.classifier,
                              &date_keywords, kept ? &kept->kept : nullptr);
    if (const auto* warning = std::get_if<SummaryWarning>(&result)) {
        throw Failure{warning->text};
    }
    const YearTotals& totals = std::get<YearTotals>(result);
    if (totals.implausible_dates > 0) {
        ctx.err << implausible_dates_note(totals.implausible_dates) << "\n";
    }
    write_csv_output(ctx, [&](CsvWriter& out) { write_months(totals, loaded.rules, out); });
    return 0;
}

}  // namespace torvane::cli
