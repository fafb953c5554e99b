// The batch tool's command interface. Each command lives in a file of its own (cmd_*.cpp) and is
// listed in the table of main.cpp.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/datasets/csv_import.h"
#include "core/datasets/dataset.h"
#include "core/datasets/workspace.h"
#include "core/rules/classify.h"
#include "core/rules/types.h"

namespace torvane::cli {

struct Context {
    std::filesystem::path base;         // folder of the definition files
    std::vector<std::string> args;      // the command's arguments
    std::optional<std::string> output;  // -o FILE
    std::ostream& err;                  // diagnostics and console lines
    Clock clock;                        // SOURCE_DATE_EPOCH when set, else the system clock
    std::optional<std::string> dataset = std::nullopt;  // --dataset NAME: a project's dataset
    // The command's own options as given (--dedupe, --report FILE ...): name and value, the
    // value empty for an option that takes none. Main has checked that the command takes them.
    std::vector<std::pair<std::string, std::string>> options = {};

    // True when the option was given.
    bool has_option(std::string_view name) const;
    // The value of the option's last occurrence, or nullopt when it was not given.
    std::optional<std::string> option_value(std::string_view name) const;
};

// Thrown by a command for a failure: main prints the text on standard error and exits 1.
struct Failure {
    std::string message;
};

// Thrown for wrong arguments: main prints the usage and exits 2.
struct UsageError {
    std::string message;
};

// An option: its name and, for one that takes a value, the value's name in the usage ("FILE")
// and in the message when it is missing ("a FILE"); nullptr for a flag.
struct CommandOption {
    const char* name;
    const char* value;
    const char* needs = nullptr;
};

// Every command's name with the options it takes, in the order of the usage (for the manual
// page's test and the usage itself).
struct CommandOptions {
    std::string name;
    std::vector<CommandOption> options;
};
std::vector<CommandOptions> command_options();

// The options every command takes: --base DIR, -o FILE, --dataset NAME, --help, --version.
std::vector<CommandOption> global_options();

// Writes a command's result to -o FILE, or to standard output.
void write_output(const Context& ctx, std::string_view bytes);

// The same for a result written in pieces: `produce` hands each piece to the sink in order.
using OutputSink = std::function<void(std::string_view)>;
void write_output_pieces(const Context& ctx, const std::function<void(const OutputSink&)>& produce);

// Imports one statement file as the window does (a file imported before is imported again, with
// a line on ctx.err). Throws Failure with the window's message when it cannot be imported.
// The dataset is named after the file's stem. A project file (".quillmar") stands for one of its
// datasets instead: ctx.dataset, or the first; its encoding is "project".
struct NamedDataset {
    std::string name;
    Dataset dataset;
    std::string encoding;
};
NamedDataset load_statement(Context& ctx, const std::string& path);
// The same, naming and checking for duplicates against the workspace's datasets and adding the
// new dataset to them; gives its name and encoding (the dataset itself stays in the workspace).
struct StoredName {
    std::string name;
    std::string encoding;
};
// With Fingerprint::Skip the dataset has no fingerprint and so is never found a duplicate: only for
// a statement read on its own.
StoredName load_statement(Context& ctx, Workspace& workspace, const std::string& path,
                          Fingerprint fingerprint = Fingerprint::Compute);

// Text from a file or a service as one terminal line: its control characters written as \xNN
// (C0, DEL) or \uNNNN (C1), so that nothing it holds moves the cursor or changes the terminal.
std::string control_characters_written_out(std::string_view text);

// With a layout table among the rules, one line on ctx.err naming how the statement at `path` is
// read: "{path}: 形式: … / 店名: … / 金額: …" (and its rows with unreadable amounts); nothing
// without one.
void say_reading(const Context& ctx, const std::string& path, const Dataset& dataset,
                 const Rules& rules);

// The definition file of `base` (kamoku.txt, its backup, the key files, the keyword files,
// kessan.txt, the settings file ...) that writing to `output` would replace: the same file by
// device and inode, links followed, where both exist; else the same place once links are
// followed. nullopt when it names none.
std::optional<std::string> definition_file_named_by(const std::filesystem::path& base,
                                                    const std::string& output);

// Loads the definition files of `base` in the window's start-up order; their console lines and
// their error boxes go to `console` (the key file's report is left out: only suggest calls a
// service, and a missing key fails its request with its own text).
// `kamoku_error`, when given, receives why kamoku.txt could not be read (see DefinitionLoad).
Rules load_definitions(const std::filesystem::path& base, std::ostream& console,
                       std::optional<std::string>* kamoku_error = nullptr);

// The clock of SOURCE_DATE_EPOCH's text (seconds since the epoch), or nullopt when it is not a
// plain count of seconds.
std::optional<Clock> source_date_epoch_clock(std::string_view text);

// The definition files and the classifier of their rules, which points into them: kept in place.
struct LoadedRules {
    Rules rules;
    std::optional<Classifier> classifier;
    std::optional<std::string> kamoku_error;  // why kamoku.txt could not be read

    LoadedRules() = default;
    LoadedRules(const LoadedRules&) = delete;
    LoadedRules& operator=(const LoadedRules&) = delete;
};

// Loads FILE as load_statement does while another thread loads the definition files into `loaded`
// and builds their classifier (one after the other when no thread can be started). The
// console lines and failures come out as if the definitions had been loaded first.
NamedDataset load_statement_and_definitions(Context& ctx, const std::string& path,
                                            LoadedRules& loaded);

// Runs the tool on its arguments (without the program's name), with `clock` for every time it
// writes and `err` for console lines and failures. Returns the exit status: 0 done, 1 a failure
// (any exception from a command included, its message on `err`), 2 wrong usage.
int run(const std::vector<std::string>& words, Clock clock, std::ostream& err);
// The program: the arguments of main, the system clock or SOURCE_DATE_EPOCH, standard error.
int run(int argc, char** argv);

// Throws Failure when kamoku.txt exists but could not be read: a command whose result classifies
// rows would otherwise call every row 未分類 and succeed.
void require_readable_rules(const LoadedRules& loaded);

using Command = int (*)(Context&);

int cmd_import(Context& ctx);
int cmd_summary(Context& ctx);
int cmd_export(Context& ctx);
int cmd_classify(Context& ctx);
int cmd_unclassified(Context& ctx);
int cmd_prompt(Context& ctx);
int cmd_suggest(Context& ctx);
int cmd_tidy(Context& ctx);
int cmd_lint(Context& ctx);
int cmd_explain(Context& ctx);
int cmd_merge(Context& ctx);
int cmd_project(Context& ctx);
int cmd_months(Context& ctx);
int cmd_kessan(Context& ctx);

}  // namespace torvane::cli
