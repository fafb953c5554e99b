// tidy: the rule-file tidy-up of the base folder's kamoku.txt, as the window's "科目整頓" does it
// once the question is answered yes. The header line's time is SOURCE_DATE_EPOCH (seconds since
// the epoch, shown in local time) when set, so that a run can be repeated byte for byte.
#include <ostream>

#include "cli/cli.h"
#include "core/rules/tidy.h"

namespace torvane::cli {

int cmd_tidy(Context& ctx) {
    if (!ctx.args.empty()) {
        throw UsageError{"tidy: takes no FILE"};
    }
    if (!kamoku_file_exists(ctx.base)) {
        throw Failure{std::string(TIDY_MISSING_TEXT)};
    }
    try {
        TidyResult result = cleanup_kamoku_file(ctx.base, ctx.clock(), ctx.err, ctx.err);
        ctx.err << result.status.text << "\n";
        write_output(ctx, result.info_box + "\n");
    } catch (const TidyError& e) {
        throw Failure{e.message()};
    }
    return 0;
}

}  // namespace torvane::cli
