// The definition files, loaded as the window loads them at start-up.
#include <ostream>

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

}  // namespace torvane::cli
