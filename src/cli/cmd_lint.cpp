// lint [FILE...]: a report of the rule file's weak spots, for people. With statements, also the
// patterns that match none of their shop names and the shop names several accounts claim.
#include <unordered_set>

#include "cli/cli.h"
#include "core/export/statement_reading.h"
#include "core/rules/classify.h"
#include "core/rules/kessan_file.h"
#include "core/rules/lint.h"
#include "core/text/files.h"

namespace torvane::cli {

namespace {

// How the statement is read, and the rows whose amount cells could not be read.
void add_reading(const std::string& path, const Dataset& dataset, const Rules& rules,
                 std::vector<LintFinding>& findings) {
    const StatementReading reading = describe_reading(dataset, rules);
    const std::string file = display_file_name(path);
    findings.push_back({LintKind::StatementReading,
                        control_characters_written_out(file + ": " + reading_text(reading))});
    if (!reading.unreadable_rows.empty()) {
        std::string rows;
        for (std::size_t row : reading.unreadable_rows) {
            rows += (rows.empty() ? "" : ", ") + std::to_string(row);
        }
        findings.push_back(
            {LintKind::StatementReading, file + ": 金額を読めない行 (データの行番号): " + rows});
    }
}

}  // namespace

int cmd_lint(Context& ctx) {
    Rules rules = load_definitions(ctx.base, ctx.err);
    std::vector<LintFinding> findings = lint_rules(rules.kamoku_data);
    std::vector<LintFinding> marks = lint_byte_order_marks(ctx.base);
    findings.insert(findings.end(), marks.begin(), marks.end());
    std::vector<LintFinding> kessan = lint_kessan_file(ctx.base, rules);
    findings.insert(findings.end(), kessan.begin(), kessan.end());
    std::vector<LintFinding> layouts = lint_layout_file(rules.layouts);
    findings.insert(findings.end(), layouts.begin(), layouts.end());
    if (!ctx.args.empty()) {
        Workspace workspace;
        std::vector<std::string> shops;
        std::unordered_set<std::string> seen;
        for (const auto& path : ctx.args) {
            const Dataset& dataset =
                workspace.datasets.at(load_statement(ctx, workspace, path).name);
            if (!rules.layouts.empty()) {
                add_reading(path, dataset, rules, findings);
            }
            for (const auto& row : dataset.data) {
                std::string shop = get_shop_name_from_row(row, dataset.headers, rules);
                if (!shop.empty() && seen.insert(shop).second) {
                    shops.push_back(std::move(shop));
                }
            }
        }
        std::vector<LintFinding> shop_findings = lint_shop_names(rules.kamoku_data, shops);
        findings.insert(findings.end(), shop_findings.begin(), shop_findings.end());
    }
    write_output(ctx, format_lint_report(findings));
    return 0;
}

}  // namespace torvane::cli
