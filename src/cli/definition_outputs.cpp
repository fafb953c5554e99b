// The outputs a command may not write: the definition files of the folder in use. A CSV written
// over kamoku.txt (and then backed up over kamoku.txt.backup by an append) would leave no rule.
#include <sys/stat.h>

#include <exception>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/cli.h"
#include "core/ai/key_file.h"
#include "core/ai/local_ai.h"
#include "core/datasets/layouts.h"
#include "core/dates/date_keywords.h"
#include "core/rules/kamoku_file.h"
#include "core/rules/kamoku_symbols.h"
#include "core/rules/kessan_file.h"
#include "core/rules/keyword_files.h"
#include "core/text/safe_write.h"

namespace torvane::cli {

namespace {

// The window's settings file, kept beside the definition files.
constexpr std::string_view SETTINGS_FILE_NAME = "torvane.conf";

std::vector<std::string> definition_file_names() {
    return {std::string(KAMOKU_FILE_NAME),
            std::string(KAMOKU_BACKUP_FILE_NAME),
            lock_file_name(std::string(KAMOKU_FILE_NAME)),
            std::string(KAMOKU_SET_FILE_NAME),
            std::string(KEY_FILE_NAME),
            std::string(LOCAL_AI_FILE_NAME),
            std::string(SHOP_KEYWORDS_FILE_NAME),
            std::string(TOTALLING_FILE_NAME),
            std::string(KESSAN_FILE_NAME),
            std::string(DATE_KEYWORDS_FILE_NAME),
            std::string(LAYOUTS_FILE_NAME),
            std::string(SETTINGS_FILE_NAME)};
}

// Where a write to `path` lands: links followed, made absolute, the folders' links resolved.
// nullopt when the links cannot be followed (a loop), which no write gets past either.
std::optional<std::filesystem::path> landing_place(const std::filesystem::path& path) {
    try {
        std::filesystem::path target = resolve_link_target(path);
        return std::filesystem::weakly_canonical(std::filesystem::absolute(target));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool same_file(const std::filesystem::path& output, const std::filesystem::path& definition) {
    struct stat out {};
    struct stat def {};
    const bool output_exists = ::stat(output.c_str(), &out) == 0;
    if (output_exists && ::stat(definition.c_str(), &def) == 0) {
        return out.st_dev == def.st_dev && out.st_ino == def.st_ino;
    }
    if (output_exists) {
        return false;  // the definition file does not exist, so no existing file is it
    }
    // The output would be made: it must not be made where a definition file is read from.
    const std::optional<std::filesystem::path> a = landing_place(output);
    const std::optional<std::filesystem::path> b = landing_place(definition);
    return a && b && *a == *b;
}

}  // namespace

std::optional<std::string> definition_file_named_by(const std::filesystem::path& base,
                                                    const std::string& output) {
    for (const std::string& name : definition_file_names()) {
        if (same_file(output, base / name)) {
            return name;
        }
    }
    return std::nullopt;
}

}  // namespace torvane::cli
