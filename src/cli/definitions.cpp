// The definition files, loaded as the window loads them at start-up.
#include <ostream>
#include <system_error>

#include "cli/cli.h"
#include "core/ai/key_file.h"
#include "core/definition_files.h"

namespace torvane::cli {

Rules load_definitions(const std::filesystem::path& base, std::ostream& console) {
    DefinitionLoad load =
        load_definition_files(base, {}, console, console, [&](const DefinitionNotice& notice) {
            if (notice.file != KEY_FILE_NAME && notice.error_box) {
                console << *notice.error_box << "\n";
            }
        });
    return std::move(load.rules);
}

std::future<Classifier> build_classifier_soon(const Rules& rules) {
    auto build = [&kamoku_data = rules.kamoku_data] { return Classifier(kamoku_data); };
    try {
        return std::async(std::launch::async, build);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, build);
    }
}

}  // namespace torvane::cli
