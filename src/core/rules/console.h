// Small pieces the definition-file loaders share: where a file lives and how a failure is
// written to the console.
#pragma once

#include <exception>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

// The full path of a definition file in the base folder, as shown in console lines.
std::string definition_file_text(const std::filesystem::path& base, std::string_view file_name);

// False only when the file is certainly absent: a path that cannot be examined (permission
// denied, ...) counts as present, so that the read reports the real reason.
bool definition_file_exists(const std::filesystem::path& path);

// A few lines naming the failure's type and message and the file being read, so that a failed
// read leaves a clear record on the error stream.
void write_trace(std::ostream& err, const std::exception& failure, std::string_view loader,
                 const std::filesystem::path& path);

// The keywords as ['a', 'b'] for the loaders' console lines.
std::string format_keyword_list(const std::vector<std::string>& keywords);

}  // namespace torvane
