// Writing a CSV export from the batch tool: to -o FILE through the safe writer (a failure leaves
// the former file as it was), or to standard output once complete.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "core/export/export.h"
#include "core/text/csv_writer.h"
#include "core/text/safe_write.h"

namespace torvane::cli {

// Rows handed to the safe writer in pieces of about 64 KiB, byte-order mark first.
class CsvSafeFileWriter : public CsvWriter {
  public:
    CsvSafeFileWriter(const std::string& path, std::ostream& console)
        : file_(path, console, {}, WriteTarget::AnyFile), buffer_(UTF8_BOM) {}
    void write_row(const std::vector<std::string>& row) override {
        append_csv_row(buffer_, row);
        flush_when_full();
    }
    void write_cells(std::span<const std::string_view> row) override {
        append_csv_row(buffer_, row);
        flush_when_full();
    }
    void commit() {
        file_.write(buffer_);
        buffer_.clear();
        file_.commit();
    }

  private:
    void flush_when_full() {
        if (buffer_.size() >= (1 << 16)) {
            file_.write(buffer_);
            buffer_.clear();
        }
    }
    SafeFileWriter file_;
    std::string buffer_;
};

// Runs `write` against the command's output; any failure becomes a Failure carrying the text the
// window's error box shows.
template <typename Write>
void write_csv_output(const Context& ctx, Write&& write) {
    try {
        if (ctx.output) {
            CsvSafeFileWriter file(*ctx.output, ctx.err);
            write(file);
            file.commit();
        } else {
            CsvStringWriter text;
            write(text);
            write_output(ctx, text.bytes());
        }
    } catch (const std::exception& e) {
        throw Failure{EXPORT_FAILED_PREFIX + e.what()};
    }
}

// A command's CSV output opened before the command's work, for work that must not begin when its
// result could not be written: -o FILE is checked and its temporary file made at once, and the
// result goes to it (or to standard output) with write(). A failure throws Failure as
// write_csv_output does; without write() the target stays as it was.
class OpenedCsvOutput {
  public:
    explicit OpenedCsvOutput(const Context& ctx) : ctx_(ctx) {
        if (ctx.output) {
            try {
                file_.emplace(*ctx.output, ctx.err);
            } catch (const std::exception& e) {
                throw Failure{EXPORT_FAILED_PREFIX + e.what()};
            }
        }
    }

    template <typename Write>
    void write(Write&& write) {
        if (!file_) {
            write_csv_output(ctx_, write);
            return;
        }
        try {
            write(*file_);
            file_->commit();
        } catch (const std::exception& e) {
            throw Failure{EXPORT_FAILED_PREFIX + e.what()};
        }
    }

  private:
    const Context& ctx_;
    std::optional<CsvSafeFileWriter> file_;
};

}  // namespace torvane::cli
