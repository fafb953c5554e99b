// JSON strings as the program's JSON files write them (the project file, the batch tool's import
// records): quotation mark, backslash and control characters escaped (the short escapes where
// JSON has them, else \u00XX with lower-case hex), every other byte, UTF-8 included, as it is.
#pragma once

#include <string>
#include <string_view>

namespace torvane {

void append_json_string(std::string& out, std::string_view text);

}  // namespace torvane
