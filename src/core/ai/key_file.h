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

// Reads base/key.txt on top of `current`. Lines are trimmed; "OPENAI_API_KEY=" and
// "GEMINI_API_KEY=" at the start set a key (the later line wins), anything else is ignored.
// A missing file leaves `current` as it is. Lines are decoded one by one, so the keys of lines
// before an undecodable one stay set. Never throws.
KeyFileResult load_key_file(const std::filesystem::path& base, ApiKeys current = {});

}  // namespace torvane
