// Quoting a name inside a Japanese message.
#pragma once

#include <string>
#include <string_view>

namespace torvane {

// The text between Japanese corner brackets: 「text」.
inline std::string bracketed(std::string_view text) {
    return "「" + std::string(text) + "」";
}

}  // namespace torvane
