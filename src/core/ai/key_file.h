// The API key file key.txt: one key per service, read once at start-up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/report.h"

namespace torvane {

inline constexpr std::string_view KEY_FILE_NAME = "key.txt";

// The two API keys; empty text means the service has no key. Never written anywhere.
struct ApiKeys {
    std::string openai;
    std::string gemini;
    friend bool operator==(const ApiKeys&, const ApiKeys&) = default;
};

struct KeyFileResult {
    ApiKeys keys;                          // the keys in force afterwards
    StatusUpdate status;                   // what the status line shows
    std::optional<std::string> error_box;  // error box text when reading failed
};

// Applies the text of a key file to `keys`: lines are trimmed; "OPENAI_API_KEY=" and
// "GEMINI_API_KEY=" at the start set a key (the later line wins), anything else is ignored.
// Lines are decoded one by one: at the first line that is not UTF-8 it throws
// std::runtime_error naming `source`, with the keys of the lines before it already set.
void apply_key_text(std::string_view bytes, const std::string& source, ApiKeys& keys);

// Reads base/key.txt on top of `current`. Lines are trimmed; "OPENAI_API_KEY=" and
// "GEMINI_API_KEY=" at the start set a key (the later line wins), anything else is ignored.
// A missing file leaves `current` as it is. The text is applied by apply_key_text, so the keys
// of lines before an undecodable one stay set. Never throws.
KeyFileResult load_key_file(const std::filesystem::path& base, ApiKeys current = {});

}  // namespace torvane
