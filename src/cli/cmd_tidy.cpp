// tidy: the rule-file tidy-up of the base folder's kamoku.txt, as the window's "科目整頓" does it
// once the question is answered yes. The header line's time is SOURCE_DATE_EPOCH (seconds since
// the epoch, shown in local time) when set, so that a run can be repeated byte for byte.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ostream>

#include "cli/cli.h"
#include "core/rules/tidy.h"

namespace torvane::cli {

namespace {

std::chrono::system_clock::time_point tidy_clock() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr || *epoch == '\0') {
        return std::chrono::system_clock::now();
    }
    char* end = nullptr;
    errno = 0;
    long long seconds = std::strtoll(epoch, &end, 10);
    if (*end != '\0' || errno != 0) {
        throw Failure{std::string("SOURCE_DATE_EPOCH is not a number of seconds: ") + epoch};
    }
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

}  // namespace

int cmd_tidy(Context& ctx) {
    if (!ctx.args.empty()) {
        throw UsageError{"tidy: takes no FILE"};
    }
    if (!kamoku_file_exists(ctx.base)) {
        throw Failure{std::string(TIDY_MISSING_TEXT)};
    }
    const auto now = tidy_clock();
    try {
        TidyResult result = cleanup_kamoku_file(ctx.base, now, ctx.err, ctx.err);
        ctx.err << result.status.text << "\n";
        write_output(ctx, result.info_box + "\n");
    } catch (const TidyError& e) {
        throw Failure{e.message()};
    }
    return 0;
}

}  // namespace torvane::cli
