// The definition files, loaded as the window loads them at start-up.
#include <exception>
#include <future>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>

#include "cli/cli.h"
#include "core/ai/key_file.h"
#include "core/definition_files.h"
#include "core/rules/kamoku_file.h"

namespace torvane::cli {

Rules load_definitions(const std::filesystem::path& base, std::ostream& console,
                       std::optional<std::string>* kamoku_error) {
    DefinitionLoad load =
        load_definition_files(base, {}, console, console, [&](const DefinitionNotice& notice) {
            if (notice.file != KEY_FILE_NAME && notice.error_box) {
                console << *notice.error_box << "\n";
            }
        });
    if (kamoku_error != nullptr) {
        *kamoku_error = load.kamoku_error;
    }
    return std::move(load.rules);
}

void require_readable_rules(const LoadedRules& loaded) {
    if (loaded.kamoku_error) {
        throw Failure{std::string(KAMOKU_FILE_NAME) + "を読み込めません: " + *loaded.kamoku_error};
    }
}

NamedDataset load_statement_and_definitions(Context& ctx, const std::string& path,
                                            LoadedRules& loaded) {
    std::ostringstream definition_lines;
    auto prepare = [&] {
        loaded.rules = load_definitions(ctx.base, definition_lines, &loaded.kamoku_error);
        loaded.classifier.emplace(loaded.rules.kamoku_data);
    };
    std::future<void> preparing;
    try {
        preparing = std::async(std::launch::async, prepare);
    } catch (const std::system_error&) {
        preparing = std::async(std::launch::deferred, prepare);
    }

    std::ostringstream statement_lines;
    Context reading{ctx.base, ctx.args, ctx.output, statement_lines, ctx.clock, ctx.dataset};
    std::optional<NamedDataset> statement;
    std::exception_ptr read_error;
    try {
        statement = load_statement(reading, path);
    } catch (...) {
        read_error = std::current_exception();
    }
    try {
        preparing.get();
    } catch (...) {
        // Loaded first, the definitions would have failed before the statement was read.
        ctx.err << definition_lines.view();
        throw;
    }
    ctx.err << definition_lines.view() << statement_lines.view();
    if (read_error) {
        std::rethrow_exception(read_error);
    }
    return std::move(*statement);
}

}  // namespace torvane::cli
