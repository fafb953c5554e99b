// Reading JSON from a service or a model's answer with bounded nesting.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/report.h"

namespace torvane {

// Far deeper than any reply or answer the services send. The JSON library copies, compares and
// writes values recursively, so deeper text is refused instead of running out of stack.
inline constexpr int MAX_JSON_DEPTH = 128;

inline const std::string JSON_TOO_DEEP = "JSONの入れ子が深すぎます";

// Json::parse of the text: throws the library's parse_error for malformed text, and
// CommandError(JSON_TOO_DEEP) as soon as an array or object opens beyond MAX_JSON_DEPTH.
inline nlohmann::ordered_json parse_json_bounded(std::string_view text) {
    using Json = nlohmann::ordered_json;
    return Json::parse(text, [](int depth, Json::parse_event_t event, Json&) {
        if (depth >= MAX_JSON_DEPTH && (event == Json::parse_event_t::object_start ||
                                        event == Json::parse_event_t::array_start)) {
            throw CommandError(JSON_TOO_DEEP);
        }
        return true;
    });
}

}  // namespace torvane
