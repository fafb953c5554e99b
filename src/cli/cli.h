// The batch tool's command interface. Each command lives in a file of its own (cmd_*.cpp) and is
// listed in the table of main.cpp.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasets/dataset.h"
#include "core/rules/types.h"

namespace torvane::cli {

struct Context {
    std::filesystem::path base;         // folder of the definition files
    std::vector<std::string> args;      // the command's arguments
    std::optional<std::string> output;  // -o FILE
    std::ostream& err;                  // diagnostics and console lines
};

// Thrown by a command for a failure: main prints the text on standard error and exits 1.
struct Failure {
    std::string message;
};

// Thrown for wrong arguments: main prints the usage and exits 2.
struct UsageError {
    std::string message;
};

// Writes a command's result to -o FILE, or to standard output.
void write_output(const Context& ctx, std::string_view bytes);

// The same for a result written in pieces: `produce` hands each piece to the sink in order.
using OutputSink = std::function<void(std::string_view)>;
void write_output_pieces(const Context& ctx, const std::function<void(const OutputSink&)>& produce);

// Imports one statement file as the window does (a file imported before is imported again, with
// a line on ctx.err). Throws Failure with the window's message when it cannot be imported.
// The dataset is named after the file's stem.
struct NamedDataset {
    std::string name;
    Dataset dataset;
    std::string encoding;
};
NamedDataset load_statement(Context& ctx, const std::string& path);
// The same, naming and checking for duplicates against `datasets`, and adding the new dataset to
// it.
NamedDataset load_statement(Context& ctx, DatasetMap& datasets, const std::string& path);

// Loads the definition files of `base` in the window's start-up order (account set file, rule
// file, shop keywords, totalling keywords); their console lines go to `console`.
Rules load_definitions(const std::filesystem::path& base, std::ostream& console);

using Command = int (*)(Context&);

int cmd_import(Context& ctx);
int cmd_summary(Context& ctx);
int cmd_export(Context& ctx);
int cmd_classify(Context& ctx);
int cmd_unclassified(Context& ctx);
int cmd_prompt(Context& ctx);

}  // namespace torvane::cli
