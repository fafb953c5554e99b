// torvane-cli: the window's jobs without a window, on the same core code.
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "cli/cli.h"
#include "core/text/files.h"

namespace torvane::cli {

namespace {

struct Entry {
    const char* name;
    Command run;
    const char* usage;
};

const Entry COMMANDS[] = {
    {"import", cmd_import, "import FILE...        each file as the window imports it, as JSON"},
    {"classify", cmd_classify,
     "classify FILE         the table as drawn: every column, accounts with their symbols"},
    {"summary", cmd_summary, "summary FILE          the account summary CSV"},
    {"export", cmd_export, "export FILE           the sheet export CSV"},
    {"unclassified", cmd_unclassified,
     "unclassified FILE     the distinct shop names no rule matches, one a line"},
    {"prompt", cmd_prompt, "prompt FILE           the AI prompt for FILE's unmatched shop names"},
    {"tidy", cmd_tidy,
     "tidy                  tidy kamoku.txt up (backup kamoku.txt.backup; clock "
     "SOURCE_DATE_EPOCH)"},
    {"lint", cmd_lint,
     "lint [FILE...]        the rule file's weak spots, checked against FILEs' shop names"},
    {"explain", cmd_explain,
     "explain FILE          each distinct shop name's account and the rule that gave it, as CSV"},
    {"merge", cmd_merge,
     "merge FILE...         the files merged as the overview merges them, as the sheet export CSV"},
    {"project", cmd_project,
     "project FILE...       the project file the window saves for the imported files (clock "
     "SOURCE_DATE_EPOCH)"},
};

void print_usage(std::ostream& out) {
    out << "usage: torvane-cli [--base DIR] COMMAND [ARGS] [-o FILE] [--dataset NAME]\n";
    for (const auto& c : COMMANDS) {
        out << "  " << c.usage << "\n";
    }
    out << "A project file (.quillmar) may stand for a statement FILE: its dataset NAME, or its "
           "first.\n";
}

std::filesystem::path executable_folder() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return std::filesystem::current_path();
    }
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n))).parent_path();
}

}  // namespace

std::optional<Clock> source_date_epoch_clock(std::string_view text) {
    long long seconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || seconds < 0) {
        return std::nullopt;
    }
    return fixed_clock(TimePoint{std::chrono::seconds{seconds}});
}

void write_output(const Context& ctx, std::string_view bytes) {
    if (!ctx.output) {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        if (!std::cout) {
            throw Failure{std::string("cannot write standard output: ") + std::strerror(errno)};
        }
        return;
    }
    std::ofstream file(*ctx.output, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        throw Failure{"cannot write " + *ctx.output + ": " + std::strerror(errno)};
    }
}

int run(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    Context ctx{executable_folder(), {}, std::nullopt, std::cerr, system_clock()};
    // Reproducible runs: a fixed time for everything the tool writes with a time in it.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        std::optional<Clock> clock = source_date_epoch_clock(epoch);
        if (!clock) {
            std::cerr << "SOURCE_DATE_EPOCH is not a count of seconds: " << epoch << "\n";
            return 2;
        }
        ctx.clock = std::move(*clock);
    }
    std::string command;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const bool takes_value = w == "--base" || w == "-o" || w == "--dataset";
        if (takes_value && i + 1 < words.size()) {
            if (w == "--base") {
                ctx.base = words[++i];
            } else if (w == "-o") {
                ctx.output = words[++i];
            } else {
                ctx.dataset = words[++i];
            }
        } else if (takes_value) {
            print_usage(std::cerr);
            return 2;
        } else if (w == "-h" || w == "--help") {
            print_usage(std::cout);
            return 0;
        } else if (command.empty()) {
            command = w;
        } else {
            ctx.args.push_back(w);
        }
    }
    for (const auto& c : COMMANDS) {
        if (command == c.name) {
            try {
                return c.run(ctx);
            } catch (const UsageError& e) {
                std::cerr << e.message << "\n";
                print_usage(std::cerr);
                return 2;
            } catch (const Failure& e) {
                std::cerr << e.message << "\n";
                return 1;
            }
        }
    }
    if (!command.empty()) {
        std::cerr << "unknown command: " << command << "\n";
    }
    print_usage(std::cerr);
    return 2;
}

}  // namespace torvane::cli

int main(int argc, char** argv) {
    return torvane::cli::run(argc, argv);
}
