// torvane-cli: the window's jobs without a window, on the same core code.
#include <unistd.h>

#include <climits>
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
};

void print_usage(std::ostream& out) {
    out << "usage: torvane-cli [--base DIR] COMMAND [ARGS] [-o FILE]\n";
    for (const auto& c : COMMANDS) {
        out << "  " << c.usage << "\n";
    }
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
    std::ofstream file(*ctx.output, std::ios::binary | std::ios::trunc);
    produce([&file](std::string_view piece) {
        file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    file.close();
    if (!file) {
        throw Failure{"cannot write " + *ctx.output + ": " + std::strerror(errno)};
    }
}

int run(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    Context ctx{executable_folder(), {}, std::nullopt, std::cerr};
    std::string command;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if ((w == "--base" || w == "-o") && i + 1 < words.size()) {
            if (w == "--base") {
                ctx.base = words[++i];
            } else {
                ctx.output = words[++i];
            }
        } else if (w == "--base" || w == "-o") {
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
