// kessan FILE... [--form aoiro|shushi] [--dedupe]: the statements' accounts on the lines of the
// tax-return form by kessan.txt, as CSV; with --dedupe a row that an earlier file of the same
// company holds counts once.
#include <algorithm>
#include <optional>
#include <variant>

#include "cli/cli.h"
#include "cli/csv_output.h"
#include "cli/year_inputs.h"
#include "core/dates/date_keywords.h"
#include "core/export/kessan.h"
#include "core/export/months.h"
#include "core/text/files.h"

namespace torvane::cli {

namespace {

// The form of --form NAME: 青色申告決算書 (aoiro, the default) or 収支内訳書 (shushi).
KessanForm chosen_form(const Context& ctx) {
    const std::optional<std::string> name = ctx.option_value("--form");
    if (!name || *name == "aoiro") {
        return KessanForm::Aoiro;
    }
    if (*name == "shushi") {
        return KessanForm::Shushi;
    }
    throw UsageError{"kessan: --form needs aoiro or shushi, not " + *name};
}

}  // namespace

int cmd_kessan(Context& ctx) {
    const KessanForm form = chosen_form(ctx);
    if (ctx.args.empty()) {
        throw UsageError{"kessan: no file given"};
    }
    LoadedRules loaded;
    std::vector<NamedDataset> datasets = load_year_inputs(ctx, loaded);
    require_readable_rules(loaded);
    std::optional<KessanFile> mapping;
    try {
        mapping = load_kessan_file(ctx.base);
    } catch (const std::exception& e) {
        throw Failure{std::string(KESSAN_FILE_NAME) + "の読み込みエラー: " + e.what()};
    }
    if (!mapping) {
        throw Failure{std::string(KESSAN_FILE_NAME) +
                      " が見つかりません: " + path_text(ctx.base / KESSAN_FILE_NAME)};
    }
    for (const KessanProblem& problem : mapping->problems) {
        ctx.err << KESSAN_FILE_NAME << ": " << problem.text << "\n";
    }
    std::optional<DedupeResult> kept;
    if (ctx.has_option("--dedupe")) {
        const std::vector<std::string> date_keywords = load_date_keywords(ctx.base, ctx.err);
        kept = dedupe_inputs(datasets, loaded.rules, date_keywords);
    }
    auto result = year_totals(named_inputs(datasets), loaded.rules, *loaded.classifier, nullptr,
                              kept ? &kept->kept : nullptr);
    if (const auto* warning = std::get_if<SummaryWarning>(&result)) {
        throw Failure{warning->text};
    }
    const KessanSheet sheet =
        kessan_sheet(std::get<YearTotals>(result).summary, loaded.rules, *mapping, form);
    write_csv_output(ctx, [&](CsvWriter& out) { write_kessan(sheet, out); });
    return 0;
}

}  // namespace torvane::cli
