// unclassified FILE: the distinct shop names of FILE that no rule matches, one a line, in order
// of first appearance.
#include "cli/cli.h"
#include "core/rules/classify.h"

namespace torvane::cli {

int cmd_unclassified(Context& ctx) {
    if (ctx.args.size() != 1) {
        throw UsageError{"unclassified: give exactly one FILE"};
    }
    Rules rules = load_definitions(ctx.base, ctx.err);
    NamedDataset imported = load_statement(ctx, ctx.args[0]);
    std::string out;
    for (const auto& shop : extract_unclassified_shops(imported.dataset, rules)) {
        out += shop;
        out += '\n';
    }
    write_output(ctx, out);
    return 0;
}

}  // namespace torvane::cli
