// The optional settings file ai.txt beside key.txt: an OpenAI-compatible chat-completions endpoint
// on this machine or the home network, and the rule on which addresses it may name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torvane {

inline constexpr std::string_view LOCAL_AI_FILE_NAME = "ai.txt";

// The model name that stands for the local endpoint in the batch tool and the run.
inline const std::string LOCAL_MODEL = "local";

// LOCAL_AI_URL (the endpoint's base, e.g. http://127.0.0.1:8080/v1), LOCAL_AI_MODEL and the
// optional LOCAL_AI_KEY. The key, like the API keys, is never written anywhere.
struct LocalAiSettings {
    std::string url;
    std::string model;
    std::string key;
    // Both the address and the model are given.
    bool configured() const { return !url.empty() && !model.empty(); }
    friend bool operator==(const LocalAiSettings&, const LocalAiSettings&) = default;
};

// Applies the text of ai.txt with key.txt's line rules: each line trimmed, "LOCAL_AI_URL=",
// "LOCAL_AI_MODEL=" and "LOCAL_AI_KEY=" at the start set a value (the later line wins, the value
// trimmed), anything else is ignored. Throws std::runtime_error naming `source` at the first line
// that is not UTF-8, with the values of the lines before it already set.
void apply_local_ai_text(std::string_view bytes, const std::string& source,
                         LocalAiSettings& settings);

struct LocalAiFileResult {
    LocalAiSettings settings;  // empty when the file is missing or unreadable
    std::optional<std::string>
        error;  // "ai.txtの読み込みに失敗: {error}" when it could not be read
};

// Reads base/ai.txt. A missing file is no error: there is simply no local model. Never throws.
LocalAiFileResult load_local_ai_file(const std::filesystem::path& base);

// Why the endpoint's base URL may not be used, or nullopt when it may: it must hold no control
// character, begin with https:// or http:// (either in any case), name a host and have no query
// or fragment ("?", "#"), and libcurl must read it; plain http:// is accepted only for a literal
// loopback or private-network address (127.0.0.0/8, 10/8, 172.16/12, 192.168/16 in plain
// decimal without leading zeros, ::1, fc00::/7) or the name localhost, which never leaves the
// machine, and only when libcurl reads that same host from the URL. Never resolves or connects.
std::optional<std::string> local_ai_url_error(std::string_view url);

// local_ai_url_error of the URL, or why the key may not be sent (a control character).
std::optional<std::string> local_ai_settings_error(const LocalAiSettings& settings);

// Whether the text holds a control character (U+0000..U+001F, U+007F..U+009F).
bool holds_control_character(std::string_view text);

// The host libcurl reads from a URL (its own parse, as it connects: "010.1.1.1" is 8.1.1.1),
// without brackets, port or user part; nullopt when libcurl cannot read the URL.
std::optional<std::string> curl_url_host(std::string_view url);

// The host a request to the URL goes to (curl_url_host), empty when it names none.
std::string url_host(std::string_view url);

// The AI model selector's entry for the local model: "ローカル: {model}".
inline constexpr std::string_view LOCAL_MODEL_ENTRY_PREFIX = "ローカル: ";
std::string local_model_entry(const LocalAiSettings& settings);

// "{URL}/chat/completions", the URL's trailing slashes dropped.
std::string local_chat_completions_url(std::string_view url);

}  // namespace torvane
