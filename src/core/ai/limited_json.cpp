#include "core/ai/limited_json.h"

#include "core/ai/http.h"
#include "core/report.h"

namespace torvane {

std::string json_too_deep_text() {
    return "AIの応答のJSONの入れ子が深すぎます (上限 " + std::to_string(MAX_JSON_DEPTH) + ")";
}

std::size_t json_nesting_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                deepest = std::max(deepest, ++depth);
                break;
            case ']':
            case '}':
                // A surplus closing bracket is a syntax error the parser reports; never wrap.
                if (depth > 0) {
                    --depth;
                }
                break;
            default:
                break;
        }
    }
    return deepest;
}

nlohmann::ordered_json parse_limited_json(std::string_view text) {
    if (text.size() > MAX_REPLY_BYTES) {
        throw CommandError(reply_too_large_text(text.size(), MAX_REPLY_BYTES));
    }
    if (json_nesting_depth(text) > MAX_JSON_DEPTH) {
        throw CommandError(json_too_deep_text());
    }
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::ordered_json::exception& e) {
        throw CommandError(e.what());
    }
}

}  // namespace torvane
