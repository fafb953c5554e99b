/*
 * Checks that parse_json_bounded accepts nesting up to MAX_JSON_DEPTH and refuses one level more
 * with JSON_TOO_DEEP, and that classifications_from_reply gives the same CommandError.
 */
#include "core/ai/json_depth.h"

#include <gtest/gtest.h>

#include <string>

#include "core/ai/classification.h"

namespace torvane {
namespace {

// `depth` nested arrays as the value of one member: the member's object is the first level.
std::string nested(int depth) {
    // For depth 3 this gives {"a":[[]]}: the object and two arrays.
    return "{\"a\":" + std::string(static_cast<std::size_t>(depth - 1), '[') +
           std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
}

TEST(JsonDepth, NestingUpToTheLimitParsesAndOneMoreIsRefused) {
    EXPECT_EQ(parse_json_bounded(nested(MAX_JSON_DEPTH)).size(), 1u);
    try {
        parse_json_bounded(nested(MAX_JSON_DEPTH + 1));
        FAIL() << "no error for nesting beyond the limit";
    } catch (const CommandError& e) {
        EXPECT_EQ(e.message(), JSON_TOO_DEEP);
    }
    // Malformed JSON within the limit still raises the parser's own parse_error, not the depth
    // error.
    EXPECT_THROW(parse_json_bounded("{\"a\": [}"), nlohmann::ordered_json::parse_error);
}

TEST(JsonDepth, AnAnswerNestedTooDeepIsACommandError) {
    // 100000 levels inside a code fence must end in the depth error rather than in any other
    // failure.
    const std::string reply = "```json\n" + nested(100000) + "\n```";
    try {
        classifications_from_reply(reply);
        FAIL() << "no error for a deeply nested answer";
    } catch (const CommandError& e) {
        EXPECT_EQ(e.message(), JSON_TOO_DEEP);
    }
}

}  // namespace
}  // namespace torvane
