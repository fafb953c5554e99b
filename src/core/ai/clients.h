// The Gemini generate-content and OpenAI chat-completions clients: a model name and a prompt in,
// the model's answer text out, or a CommandError whose text never contains a key. A request ended
// through its CancelToken throws HttpCancelled instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/http.h"
#include "core/ai/key_file.h"
#include "core/ai/local_ai.h"

namespace torvane {

inline const std::string GEMINI_BASE_URL = "https://generativelanguage.googleapis.com";
inline const std::string OPENAI_BASE_URL = "https://api.openai.com";

inline const std::string LOCAL_AI_NOT_CONFIGURED =
    "ai.txtにLOCAL_AI_URLとLOCAL_AI_MODELを設定してください";

// Where each service lives; tests point both at a local server. The local endpoint comes from
// ai.txt, with the accounts its answers are held to.
struct AiEndpoints {
    std::string gemini = GEMINI_BASE_URL;
    std::string openai = OPENAI_BASE_URL;
    LocalAiSettings local = {};
    std::vector<std::string> accounts = {};
};

// POST {base}/v1beta/models/{model}:generateContent with the key in the x-goog-api-key header
// (never in the URL). Returns the text of the first part of the first candidate.
std::string call_gemini(const std::string& model, const std::string& prompt, const ApiKeys& keys,
                        HttpTransport& transport, const std::string& base_url = GEMINI_BASE_URL,
                        const CancelToken* cancel = nullptr);

// POST {base}/v1/chat/completions with "Authorization: Bearer {key}". Returns the content of the
// message of the first choice.
std::string call_openai(const std::string& model, const std::string& prompt, const ApiKeys& keys,
                        HttpTransport& transport, const std::string& base_url = OPENAI_BASE_URL,
                        const CancelToken* cancel = nullptr);

// POST {URL}/chat/completions of an OpenAI-compatible endpoint with OpenAI's request body, plus a
// response_format whose JSON schema holds every answer value to `accounts` (none when it is
// empty). "Authorization: Bearer {LOCAL_AI_KEY}" only when that key is set; the API keys are never
// sent. When the endpoint answers 400 naming response_format, json_schema or grammar, the plain
// request is sent once more. Fails before any request when the settings are incomplete or the
// URL is refused by local_ai_url_error.
std::string call_local(const LocalAiSettings& settings, const std::string& prompt,
                       const std::vector<std::string>& accounts, HttpTransport& transport,
                       const CancelToken* cancel = nullptr);

// Whether a 400 reply's body names response_format, json_schema or grammar (in any case): the
// endpoint cannot hold its answer to a schema.
bool refuses_structured_output(std::string_view body);

// The client for the model: "gemini..." -> Gemini, "gpt..." -> OpenAI, LOCAL_MODEL -> the local
// endpoint; any other name makes no request and gives an empty reply.
std::string call_model(const std::string& model, const std::string& prompt, const ApiKeys& keys,
                       HttpTransport& transport, const AiEndpoints& endpoints = {},
                       const CancelToken* cancel = nullptr);

// Where a request for the model goes, for the person to see before it is sent: "{host} ({model})",
// the local endpoint's host and model name for LOCAL_MODEL.
std::string send_destination(const std::string& model, const AiEndpoints& endpoints);

// Keys shorter than this are no secret (a dummy value such as "EMPTY" that some local servers
// document): they are never masked, so the words of a text that happen to hold one stay whole.
inline constexpr std::size_t MIN_SECRET_KEY_LENGTH = 8;

// Whether the key has at least MIN_SECRET_KEY_LENGTH characters.
bool is_secret_length(std::string_view key);

// The text with every copy of either key (as it is, and as a JSON string writes it) replaced by
// "***", and the value of every "key" query parameter too. Keys shorter than
// MIN_SECRET_KEY_LENGTH are left alone. For texts that may echo a key (failure texts, the raw
// reply); the names and accounts of an answer are never changed.
std::string mask_api_keys(std::string_view text, const ApiKeys& keys);

// Whether mask_api_keys would hide a key in the text (the "key" query parameter aside).
bool holds_api_key(std::string_view text, const ApiKeys& keys);

// The text with the value of every "key" query parameter replaced by "***".
std::string mask_key_parameter(std::string_view text);

}  // namespace torvane
