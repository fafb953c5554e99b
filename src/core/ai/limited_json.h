// Parsing JSON from a service within a size and a nesting limit. The parser itself does not
// recurse, but writing, copying and comparing a parsed value do, so only values whose depth is
// bounded may ever be built from untrusted text.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace torvane {

inline constexpr std::size_t MAX_JSON_DEPTH = 512;

// "AIの応答のJSONの入れ子が深すぎます (上限 512)"
std::string json_too_deep_text();

// The deepest nesting of arrays and objects in the text, counting brackets outside strings. For
// text that is not JSON it is an upper bound of what a parser reaches before it fails. Linear,
// no recursion.
std::size_t json_nesting_depth(std::string_view text);

// Parses text of at most MAX_REPLY_BYTES whose nesting is at most MAX_JSON_DEPTH. Throws
// CommandError with reply_too_large_text, json_too_deep_text or the parser's text.
nlohmann::ordered_json parse_limited_json(std::string_view text);

}  // namespace torvane
