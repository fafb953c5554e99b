// torvane-cli: the command table, the arguments, and the guard around every command.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <iterator>
#include <new>
#include <span>
#include <system_error>

#include "cli/cli.h"
#include "core/definition_folder.h"
#include "core/text/files.h"
#include "core/text/safe_write.h"
#include "core/text/unicode.h"

namespace torvane::cli {

namespace {

struct Entry {
    const char* name;
    Command run;
    const char* usage;
    std::vector<std::string_view> options = {};  // the command's own options, by name
};

// The commands' own options. One name means one thing wherever it is taken, so the arguments can
// be read before the command is known: an option may stand before the command's name, between
// its files or after them, and as --option=value.
const CommandOption COMMAND_OPTIONS[] = {
    {"--dedupe", nullptr},
    {"--report", "FILE", "a FILE"},
    {"--form", "aoiro|shushi", "aoiro or shushi"},
    {"--model", "NAME", "a NAME"},
    {"--append", nullptr},
};

const CommandOption GLOBAL_OPTIONS[] = {
    {"--base", "DIR", "a DIR"}, {"-o", "FILE", "a FILE"}, {"--dataset", "NAME", "a NAME"},
    {"--help", nullptr},        {"-h", nullptr},          {"--version", nullptr},
};

const CommandOption* find_option(std::span<const CommandOption> options, std::string_view name) {
    for (const CommandOption& option : options) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

const Entry COMMANDS[] = {
    {"import", cmd_import, "import FILE...        each file as the window imports it, as JSON"},
    {"classify", cmd_classify,
     "classify FILE         the table as drawn: every column, accounts with their symbols"},
    {"summary",
     cmd_summary,
     "summary FILE          the account summary CSV (summary --dedupe FILE...: of the files "
     "taken together, each row once)",
     {"--dedupe"}},
    {"export", cmd_export, "export FILE           the sheet export CSV"},
    {"unclassified", cmd_unclassified,
     "unclassified FILE     the distinct shop names no rule matches, one a line"},
    {"prompt", cmd_prompt, "prompt FILE           the AI prompt for FILE's unmatched shop names"},
    {"suggest",
     cmd_suggest,
     "suggest FILE... [--model NAME] [--append]\n"
     "                        the AI's accounts for the files' unmatched shop names, as CSV; "
     "--append adds\n"
     "                        them to kamoku.txt (NAME: gemini-2.5-flash, gemini-2.5-pro, "
     "gpt-5-nano, local)",
     {"--model", "--append"}},
    {"tidy", cmd_tidy,
     "tidy                  tidy kamoku.txt up (backup kamoku.txt.backup; clock "
     "SOURCE_DATE_EPOCH)"},
    {"lint", cmd_lint,
     "lint [FILE...]        the rule file's weak spots, checked against FILEs' shop names"},
    {"explain", cmd_explain,
     "explain FILE          each distinct shop name's account and the rule that gave it, as CSV"},
    {"merge",
     cmd_merge,
     "merge FILE... [--dedupe [--report FILE]]  the files merged as the overview merges them, as "
     "the sheet export CSV; --dedupe leaves out the rows an earlier file holds, --report lists "
     "them",
     {"--dedupe", "--report"}},
    {"project", cmd_project,
     "project FILE...       the project file the window saves for the imported files (clock "
     "SOURCE_DATE_EPOCH)"},
    {"months",
     cmd_months,
     "months FILE...        the accounts of the files taken together, month by month, as CSV "
     "(a project without --dataset: all its datasets but _ views; --dedupe: each row once)",
     {"--dedupe"}},
    {"kessan",
     cmd_kessan,
     "kessan FILE... [--form aoiro|shushi] [--dedupe]  the accounts on the tax-return form's "
     "lines (kessan.txt), as CSV",
     {"--form", "--dedupe"}},
};

void print_usage(std::ostream& out) {
    out << "usage: torvane-cli [--base DIR] COMMAND [ARGS] [-o FILE] [--dataset NAME]\n"
           "       torvane-cli --help | --version\n";
    for (const auto& c : COMMANDS) {
        out << "  " << c.usage << "\n";
    }
    out << "A project file (.quillmar) may stand for a statement FILE: its dataset NAME, or its "
           "first.\n"
           "Without --base: the program's folder when it holds kamoku.txt, else "
           "$XDG_CONFIG_HOME/torvane (~/.config/torvane).\n"
           "Options may stand before or after the files, and as --option=VALUE; -- ends them.\n"
           "Exit status: 0 success, 1 failure, 2 wrong arguments.\n";
}

// Without --base the definition files live where the program keeps them: beside it, or in the
// user's folder (made and given the starter files on first use). Returns an exit status when the
// user's folder cannot be prepared.
std::optional<int> choose_base_folder(Context& ctx) {
    const std::filesystem::path program = running_program_folder();
    DefinitionFolder chosen =
        choose_definition_folder(program, installed_defaults_folder(program), process_environment);
    ctx.base = chosen.folder;
    if (!chosen.problem.empty()) {
        ctx.err << (chosen.per_user
                        ? "cannot prepare the definition folder " + path_text(chosen.folder) + ": "
                        : std::string())
                << chosen.problem << "\n";
        if (chosen.per_user) {
            return 1;
        }
    }
    if (!chosen.copied.empty()) {
        ctx.err << "starter definition files copied into " << path_text(chosen.folder) << ":";
        for (const std::string& name : chosen.copied) {
            ctx.err << " " << name;
        }
        ctx.err << "\n";
    }
    return std::nullopt;
}

}  // namespace

bool Context::has_option(std::string_view name) const {
    return option_value(name).has_value();
}

std::optional<std::string> Context::option_value(std::string_view name) const {
    std::optional<std::string> value;
    for (const auto& [given, given_value] : options) {
        if (given == name) {
            value = given_value;
        }
    }
    return value;
}

std::vector<CommandOptions> command_options() {
    std::vector<CommandOptions> out;
    for (const Entry& entry : COMMANDS) {
        CommandOptions& command = out.emplace_back(CommandOptions{entry.name, {}});
        for (std::string_view name : entry.options) {
            command.options.push_back(*find_option(COMMAND_OPTIONS, name));
        }
    }
    return out;
}

std::vector<CommandOption> global_options() {
    return {std::begin(GLOBAL_OPTIONS), std::end(GLOBAL_OPTIONS)};
}

std::optional<Clock> source_date_epoch_clock(std::string_view text) {
    long long seconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || seconds < 0) {
        return std::nullopt;
    }
    return fixed_clock(TimePoint{std::chrono::seconds{seconds}});
}

void write_output(const Context& ctx, std::string_view bytes) {
    write_output_pieces(ctx, [bytes](const OutputSink& sink) { sink(bytes); });
}

void write_output_pieces(const Context& ctx,
                         const std::function<void(const OutputSink&)>& produce) {
    if (!ctx.output) {
        produce([](std::string_view piece) {
            std::cout.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        });
        std::cout.flush();
        if (!std::cout) {
            throw Failure{std::string("cannot write standard output: ") + std::strerror(errno)};
        }
        return;
    }
    try {
        SafeFileWriter file(*ctx.output, ctx.err, {}, WriteTarget::AnyFile);
        produce([&file](std::string_view piece) { file.write(piece); });
        file.commit();
    } catch (const FileWriteError& e) {
        throw Failure{"cannot write " + *ctx.output + ": " + e.reason()};
    }
}

namespace {

// Any exception that leaves a command ends the run with exit 1 and one line on `err`: the
// commands' own failures are caught before this, so what arrives here is a fault of the core or
// of the machine (memory above all), never a reason to abort.
int report_unexpected(std::ostream& err) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        err << "out of memory: the input is too large to process here (std::bad_alloc)\n";
    } catch (const std::exception& e) {
        err << valid_utf8_text(e.what()) << "\n";
    } catch (...) {
        err << "failed with an exception of unknown type\n";
    }
    return 1;
}

// A --base that names no readable folder would run with no rules at all and call every row
// 未分類, so it ends the run before any command: exit 2 when it is not a folder, 1 with the
// system's reason when the folder cannot be read.
std::optional<int> check_base_folder(const std::filesystem::path& base, std::ostream& err) {
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(base, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        err << "--base: no such folder: " << path_text(base) << "\n";
        return 2;
    }
    if (ec) {
        err << "cannot read the base folder " << path_text(base) << ": " << ec.message() << "\n";
        return 1;
    }
    if (!std::filesystem::is_directory(status)) {
        err << "--base: not a folder: " << path_text(base) << "\n";
        return 2;
    }
    // Reading the definition files needs both listing (r) and entering (x) the folder.
    if (::access(base.c_str(), R_OK | X_OK) != 0) {
        err << "cannot read the base folder " << path_text(base) << ": " << std::strerror(errno)
            << "\n";
        return 1;
    }
    return std::nullopt;
}

int run_unguarded(const std::vector<std::string>& words, Clock clock, std::ostream& err) {
    Context ctx{{}, {}, std::nullopt, err, std::move(clock)};
    bool base_given = false;
    std::string command;
    bool options_ended = false;
    // The first wrong option, reported once the command is known.
    std::optional<std::string> wrong_option;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (options_ended || w == "-" || !w.starts_with('-')) {
            if (command.empty()) {
                command = w;
            } else {
                ctx.args.push_back(w);
            }
            continue;
        }
        if (w == "--") {
            // Every word after it is a command or a file, even one that begins with "-".
            options_ended = true;
            continue;
        }
        if (w == "-h" || w == "--help") {
            print_usage(std::cout);
            return 0;
        }
        if (w == "--version") {
            std::cout << "torvane-cli " << TORVANE_VERSION << "\n";
            return 0;
        }
        // --name=value is --name value.
        std::string name = w;
        std::optional<std::string> attached;
        if (const std::size_t equals = w.find('='); w.starts_with("--") && equals != w.npos) {
            name = w.substr(0, equals);
            attached = w.substr(equals + 1);
        }
        const CommandOption* global = find_option(GLOBAL_OPTIONS, name);
        const CommandOption* own = global ? nullptr : find_option(COMMAND_OPTIONS, name);
        const CommandOption* option = global ? global : own;
        if (option == nullptr || (option->value == nullptr && attached)) {
            if (!wrong_option) {
                wrong_option = (option ? name + " takes no value" : "unknown option " + name);
            }
            continue;
        }
        std::string value;
        if (attached) {
            value = *attached;
        } else if (option->value != nullptr) {
            if (i + 1 == words.size()) {
                if (global) {
                    print_usage(err);
                    return 2;
                }
                wrong_option = wrong_option.value_or(name + " needs " + option->needs);
                continue;
            }
            value = words[++i];
        }
        if (own) {
            ctx.options.emplace_back(name, std::move(value));
        } else if (name == "--base") {
            ctx.base = value;
            base_given = true;
        } else if (name == "-o") {
            ctx.output = value;
        } else {
            ctx.dataset = value;
        }
    }
    const Entry* entry = nullptr;
    for (const auto& c : COMMANDS) {
        if (command == c.name) {
            entry = &c;
        }
    }
    if (entry != nullptr && !wrong_option) {
        for (const auto& [name, value] : ctx.options) {
            if (std::find(entry->options.begin(), entry->options.end(), name) ==
                entry->options.end()) {
                wrong_option = "unknown option " + name;
                break;
            }
        }
    }
    if (entry == nullptr) {
        if (!command.empty()) {
            err << "unknown command: " << echoed_text(command) << "\n";
        } else if (wrong_option) {
            err << echoed_text(*wrong_option) << "\n";
        }
        print_usage(err);
        return 2;
    }
    if (wrong_option) {
        err << entry->name << ": " << echoed_text(*wrong_option) << "\n";
        print_usage(err);
        return 2;
    }
    if (base_given) {
        if (std::optional<int> status = check_base_folder(ctx.base, err)) {
            if (*status == 2) {
                print_usage(err);
            }
            return *status;
        }
    } else if (std::optional<int> status = choose_base_folder(ctx)) {
        return *status;
    }
    // Checked before any work: suggest would otherwise send its prompt first.
    std::vector<std::pair<const char*, std::string>> outputs;
    if (ctx.output) {
        outputs.emplace_back("-o", *ctx.output);
    }
    if (std::optional<std::string> report = ctx.option_value("--report")) {
        outputs.emplace_back("--report", *report);
    }
    for (const auto& [option, path] : outputs) {
        if (std::optional<std::string> name = definition_file_named_by(ctx.base, path)) {
            err << option << " " << path_text(path) << ": 定義ファイル " << *name
                << " には書き出せません\n";
            return 1;
        }
    }
    try {
        return entry->run(ctx);
    } catch (const UsageError& e) {
        err << valid_utf8_text(e.message) << "\n";
        print_usage(err);
        return 2;
    } catch (const Failure& e) {
        err << valid_utf8_text(e.message) << "\n";
        return 1;
    }
}

}  // namespace

int run(const std::vector<std::string>& words, Clock clock, std::ostream& err) {
    try {
        return run_unguarded(words, std::move(clock), err);
    } catch (...) {
        return report_unexpected(err);
    }
}

int run(int argc, char** argv) {
    try {
        std::vector<std::string> words(argv + 1, argv + argc);
        Clock clock = system_clock();
        // Reproducible runs: a fixed time for everything the tool writes with a time in it.
        if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
            std::optional<Clock> fixed = source_date_epoch_clock(epoch);
            if (!fixed) {
                std::cerr << "SOURCE_DATE_EPOCH is not a count of seconds: " << echoed_text(epoch)
                          << "\n";
                return 2;
            }
            clock = std::move(*fixed);
        }
        return run(words, std::move(clock), std::cerr);
    } catch (...) {
        return report_unexpected(std::cerr);
    }
}

}  // namespace torvane::cli
