/*
 * Helpers the definition-file loaders share: the displayed path of a file in the base folder, a
 * presence test, a trace of a failed read on the error stream, and keyword lists for console
 * lines.
 */
#include "core/rules/console.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <typeinfo>

#include "core/text/files.h"

namespace torvane {

std::string definition_file_text(const std::filesystem::path& base, std::string_view file_name) {
    return path_text(base / std::filesystem::path(std::string(file_name)));
}

bool definition_file_exists(const std::filesystem::path& path) {
    return !file_is_absent(path);
}

namespace {

std::string type_name(const std::exception& failure) {
    const char* mangled = typeid(failure).name();
    int status = 0;
    // __cxa_demangle allocates the readable name with malloc, so the unique_ptr frees it with
    // std::free; on a nonzero status or a null result the mangled typeid name is returned instead.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? demangled.get() : mangled;
}

}  // namespace

void write_trace(std::ostream& err, const std::exception& failure, std::string_view loader,
                 const std::filesystem::path& path) {
    err << "Trace of the failure:\n"
        << "  in " << loader << "\n"
        << "  reading " << path_text(path) << "\n"
        << type_name(failure) << ": " << failure.what() << "\n";
}

// Keywords go between single quotes as they are, without escaping: {"a", "b"} gives ['a', 'b'],
// and an empty list gives [].
std::string format_keyword_list(const std::vector<std::string>& keywords) {
    std::string out = "[";
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += "'" + keywords[i] + "'";
    }
    return out + "]";
}

}  // namespace torvane
