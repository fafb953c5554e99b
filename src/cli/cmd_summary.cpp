// summary FILE: the account summary CSV of FILE, as the window's summary export writes it.
#include <future>
#include <variant>

#include "cli/cli.h"
#include "cli/csv_output.h"
#include "core/export/summary.h"

namespace torvane::cli {

int cmd_summary(Context& ctx) {
    if (ctx.args.size() != 1) {
        throw UsageError{"summary: give exactly one FILE"};
    }
    Rules rules = load_definitions(ctx.base, ctx.err);
    // The rule index is built on the second core while the statement is read.
    std::future<Classifier> classifier = build_classifier_soon(rules);
    NamedDataset imported = load_statement(ctx, ctx.args[0]);
    auto result = summarize(imported.dataset, rules, classifier.get());
    if (const auto* warning = std::get_if<SummaryWarning>(&result)) {
        throw Failure{warning->text};
    }
    const Summary& summary = std::get<Summary>(result);
    write_csv_output(ctx, [&](CsvWriter& out) { write_summary(summary, rules, out); });
    return 0;
}

}  // namespace torvane::cli
