// Writing a CSV export from the batch tool: to -o FILE through the same file writer as the
// window (so a failure leaves the same partial file), or to standard output once complete.
#pragma once

#include <exception>
#include <string>

#include "cli/cli.h"
#include "core/export/export.h"
#include "core/text/csv_writer.h"

namespace torvane::cli {

// Runs `write` against the command's output; any failure becomes a Failure carrying the text the
// window's error box shows.
template <typename Write>
void write_csv_output(const Context& ctx, Write&& write) {
    try {
        if (ctx.output) {
            CsvFileWriter file(*ctx.output);
            write(file);
            file.close();
        } else {
            CsvStringWriter text;
            write(text);
            write_output(ctx, text.bytes());
        }
    } catch (const std::exception& e) {
        throw Failure{EXPORT_FAILED_PREFIX + e.what()};
    }
}

}  // namespace torvane::cli
