#include "core/ai/clients.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/ai/limited_json.h"
#include "core/report.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const std::string& text, const ApiKeys& keys) {
    throw CommandError(mask_api_keys(text, keys));
}

// Replaces every copy of `secret` in `text` with "***".
void hide(std::string& text, const std::string& secret) {
    if (!is_secret_length(secret)) {
        return;
    }
    for (std::size_t pos = text.find(secret); pos != std::string::npos;
         pos = text.find(secret, pos + 3)) {
        text.replace(pos, secret.size(), "***");
    }
}

// The character at `at` as it stands: a UTF-8 character, or a byte that starts none as
// 0x110000 + the byte. `length` gets the bytes it takes.
char32_t plain_character(std::string_view text, std::size_t at, std::size_t& length) {
    const std::size_t lead = static_cast<unsigned char>(text[at]);
    const std::size_t size = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (size > 1 && at + size <= text.size() && is_valid_utf8(text.substr(at, size))) {
        std::size_t next = at;
        const char32_t cp = next_code_point(text, next);
        length = next - at;
        return cp;
    }
    length = 1;
    return lead < 0x80 ? static_cast<char32_t>(lead) : 0x110000 + static_cast<char32_t>(lead);
}

// The four hexadecimal digits at `from` as a number.
std::optional<char32_t> hex4(std::string_view text, std::size_t from) {
    if (from + 4 > text.size()) {
        return std::nullopt;
    }
    char32_t value = 0;
    for (std::size_t k = from; k < from + 4; ++k) {
        const char c = text[k];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
}

// One character of a JSON string's text at `at`: a \u escape (a surrogate pair as one code
// point), a short escape, or else the character as it stands.
char32_t json_character(std::string_view text, std::size_t at, std::size_t& length) {
    if (text[at] == '\\' && at + 1 < text.size()) {
        static constexpr std::string_view SHORT = "\"\"\\\\//b\bf\fn\nr\rt\t";
        for (std::size_t k = 0; k < SHORT.size(); k += 2) {
            if (text[at + 1] == SHORT[k]) {
                length = 2;
                return static_cast<unsigned char>(SHORT[k + 1]);
            }
        }
        if (text[at + 1] == 'u') {
            if (std::optional<char32_t> unit = hex4(text, at + 2)) {
                length = 6;
                if (*unit >= 0xD800 && *unit <= 0xDBFF && at + 7 < text.size() &&
                    text[at + 6] == '\\' && text[at + 7] == 'u') {
                    std::optional<char32_t> low = hex4(text, at + 8);
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        length = 12;
                        return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
                    }
                }
                return *unit;
            }
        }
    }
    return plain_character(text, at, length);
}

// Replaces every copy of `secret` that is written with JSON escapes for some of its characters
// (such as "\u0041" for "A") with "***": what a JSON reader would decode to the secret.
void hide_escaped(std::string& text, const std::string& secret) {
    if (!is_secret_length(secret) || text.find('\\') == std::string::npos) {
        return;
    }
    // The secret as it stands: its own backslashes are not escapes.
    std::vector<char32_t> wanted;
    for (std::size_t at = 0, length = 0; at < secret.size(); at += length) {
        wanted.push_back(plain_character(secret, at, length));
    }
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        for (char32_t c : wanted) {
            std::size_t length = 0;
            if (end >= text.size() || json_character(text, end, length) != c) {
                end = std::string::npos;
                break;
            }
            end += length;
        }
        if (end == std::string::npos) {
            ++at;
            continue;
        }
        out.append(text, copied, at - copied);
        out += "***";
        copied = at = end;
    }
    if (copied > 0) {
        out.append(text, copied, std::string::npos);
        text = std::move(out);
    }
}

// The whole reply on one line, members in their order. Replies are parsed with a depth limit, so
// the recursive writer stays shallow.
std::string one_line(const Json& reply) {
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// How a request reaches its server: through the proxy the environment names, if any (the hosted
// services), or never through one (the local endpoint).
enum class Route { Environment, Direct };

// Posts the body and returns the reply whatever its status; transport failures throw.
HttpReply post_json(HttpTransport& transport, const std::string& url, const HttpHeaders& headers,
                    const Json& body, const ApiKeys& keys, const CancelToken* cancel,
                    Route route = Route::Environment) {
    try {
        const std::string text = body.dump(-1, ' ', false);
        return route == Route::Direct ? transport.post_direct(url, headers, text, cancel)
                                      : transport.post(url, headers, text, cancel);
    } catch (const HttpCancelled&) {
        throw;
    } catch (const std::exception& e) {
        fail(e.what(), keys);
    }
}

// The parsed reply; status and parse failures throw.
Json read_reply(const HttpReply& reply, const std::string& url, const ApiKeys& keys,
                const CancelToken* cancel) {
    if (reply.status >= 400 && reply.status <= 599) {
        std::string reason =
            reply.reason.empty() ? standard_reason_phrase(reply.status) : reply.reason;
        std::string kind = reply.status < 500 ? "Client Error" : "Server Error";
        fail(std::to_string(reply.status) + " " + kind + ": " + reason + " for url: " + url, keys);
    }
    // A redirect's body is no answer, and following it could take the prompt and the key to
    // another host.
    if (reply.status >= 300 && reply.status <= 399) {
        std::string reason =
            reply.reason.empty() ? standard_reason_phrase(reply.status) : reply.reason;
        fail(std::to_string(reply.status) + " " + reason +
                 ": リダイレクトには従いません (url: " + url + ")",
             keys);
    }
    try {
        return parse_limited_json(reply.body, &keys, cancel);
    } catch (const CommandError& e) {
        fail(e.message(), keys);
    }
}

// Posts the body and returns the parsed reply; transport, status and parse failures throw.
Json exchange(HttpTransport& transport, const std::string& url, const HttpHeaders& headers,
              const Json& body, const ApiKeys& keys, const CancelToken* cancel,
              Route route = Route::Environment) {
    return read_reply(post_json(transport, url, headers, body, keys, cancel, route), url, keys,
                      cancel);
}

bool is_empty_list(const Json& value) {
    return value.is_null() || (value.is_array() && value.empty());
}

// The "message" of the reply's "error" member, or the member written out when it has none.
std::string error_message(const Json& error) {
    if (error.is_object()) {
        auto it = error.find("message");
        if (it != error.end()) {
            return it->is_string() ? it->get<std::string>() : one_line(*it);
        }
    }
    return one_line(error);
}

[[noreturn]] void fail_shape(const std::string& what, const Json& reply, const ApiKeys& keys) {
    fail("AIからの応答が不正です (" + what + "): " + one_line(reply), keys);
}

std::string gemini_answer(const Json& reply, const ApiKeys& keys) {
    const bool is_object = reply.is_object();
    if (!is_object || !reply.contains("candidates") || is_empty_list(reply["candidates"])) {
        if (is_object && reply.contains("error")) {
            fail("AIからの応答が不正です: " + error_message(reply["error"]), keys);
        }
        fail("AIからの応答が不正です (candidatesなし): " + one_line(reply), keys);
    }
    const Json& candidates = reply["candidates"];
    if (!candidates.is_array()) {
        fail_shape("candidatesが配列ではありません", reply, keys);
    }
    const Json& first = candidates[0];
    if (!first.is_object()) {
        fail_shape("candidates[0]がオブジェクトではありません", reply, keys);
    }
    auto content = first.find("content");
    bool has_parts = content != first.end() && content->is_object() && content->contains("parts") &&
                     !(*content)["parts"].is_null();
    if (!has_parts) {
        auto reason = first.find("finishReason");
        if (reason != first.end() && *reason == "SAFETY") {
            fail("AIの応答が安全上の理由でブロックされました。", keys);
        }
        fail("AIからの応答が不正です (content/partsなし): " + one_line(reply), keys);
    }
    const Json& parts = (*content)["parts"];
    if (!parts.is_array()) {
        fail_shape("partsが配列ではありません", reply, keys);
    }
    if (parts.empty()) {
        fail_shape("partsが空です", reply, keys);
    }
    if (!parts[0].is_object() || !parts[0].contains("text")) {
        fail_shape("parts[0]にtextがありません", reply, keys);
    }
    if (!parts[0]["text"].is_string()) {
        fail_shape("parts[0].textが文字列ではありません", reply, keys);
    }
    return parts[0]["text"].get<std::string>();
}

std::string openai_answer(const Json& reply, const ApiKeys& keys) {
    const bool is_object = reply.is_object();
    if (!is_object || !reply.contains("choices") || is_empty_list(reply["choices"])) {
        if (is_object && reply.contains("error")) {
            fail("AIからの応答が不正です: " + error_message(reply["error"]), keys);
        }
        fail("AIからの応答が不正です (choicesなし): " + one_line(reply), keys);
    }
    const Json& choices = reply["choices"];
    if (!choices.is_array()) {
        fail_shape("choicesが配列ではありません", reply, keys);
    }
    const Json& first = choices[0];
    if (!first.is_object() || !first.contains("message")) {
        fail_shape("choices[0]にmessageがありません", reply, keys);
    }
    const Json& message = first["message"];
    if (!message.is_object() || !message.contains("content")) {
        fail_shape("choices[0].messageにcontentがありません", reply, keys);
    }
    if (!message["content"].is_string()) {
        fail_shape("choices[0].message.contentが文字列ではありません", reply, keys);
    }
    return message["content"].get<std::string>();
}

// The prompt must be UTF-8 to go into a JSON body; say so instead of failing inside the writer.
void check_prompt(const std::string& prompt) {
    if (!is_valid_utf8(prompt)) {
        throw CommandError("プロンプトがUTF-8ではありません");
    }
}

// The OpenAI chat-completions body: the model and the prompt as one user message.
Json chat_completions_body(const std::string& model, const std::string& prompt) {
    Json body = Json::object();
    body["model"] = model;
    Json message = Json::object();
    message["role"] = "user";
    message["content"] = prompt;
    body["messages"] = Json::array({message});
    return body;
}

// The chat-completions body with a response_format asking for an object whose every value is one
// of the accounts.
Json local_structured_body(Json body, const std::vector<std::string>& accounts) {
    Json values = Json::object();
    values["type"] = "string";
    values["enum"] = accounts;
    Json schema = Json::object();
    schema["type"] = "object";
    schema["additionalProperties"] = values;
    Json named = Json::object();
    named["name"] = "classification";
    named["schema"] = schema;
    Json format = Json::object();
    format["type"] = "json_schema";
    format["json_schema"] = named;
    body["response_format"] = format;
    return body;
}

}  // namespace

bool refuses_structured_output(std::string_view body) {
    std::string lower(body);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (std::string_view word : {"response_format", "json_schema", "grammar"}) {
        if (lower.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool is_secret_length(std::string_view key) {
    return count_code_points(key) >= MIN_SECRET_KEY_LENGTH;
}

namespace {

std::string mask_keys(std::string_view text, const ApiKeys& keys) {
    std::string out(text);
    // The longer key first, so a key that holds the other is hidden whole.
    const bool gemini_first = keys.gemini.size() >= keys.openai.size();
    for (const std::string* key :
         {gemini_first ? &keys.gemini : &keys.openai, gemini_first ? &keys.openai : &keys.gemini}) {
        hide(out, *key);
        // The form a JSON writer gives a key with quotes, backslashes or control characters.
        if (is_secret_length(*key)) {
            std::string escaped = Json(*key).dump(-1, ' ', false, Json::error_handler_t::replace);
            hide(out, escaped.substr(1, escaped.size() - 2));
        }
    }
    // Copies that escape some of their characters, as an echo of JSON text may write them.
    for (const std::string* key :
         {gemini_first ? &keys.gemini : &keys.openai, gemini_first ? &keys.openai : &keys.gemini}) {
        hide_escaped(out, *key);
    }
    return out;
}

}  // namespace

bool holds_api_key(std::string_view text, const ApiKeys& keys) {
    return mask_keys(text, keys) != text;
}

std::string mask_api_keys(std::string_view text, const ApiKeys& keys) {
    return mask_key_parameter(mask_keys(text, keys));
}

std::string mask_key_parameter(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // A parameter named "key" starts right after "?" or "&".
        if ((text[i] == '?' || text[i] == '&') && text.substr(i + 1, 4) == "key=") {
            out.append(text.substr(i, 5));
            out += "***";
            i += 5;
            while (i < text.size() && text[i] != '&' && text[i] != '#' && text[i] != ' ' &&
                   text[i] != '\n' && text[i] != '\'' && text[i] != '"') {
                ++i;
            }
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::string call_gemini(const std::string& model, const std::string& prompt, const ApiKeys& keys,
                        HttpTransport& transport, const std::string& base_url,
                        const CancelToken* cancel) {
    if (keys.gemini.empty()) {
        throw CommandError("Gemini APIキーが設定されていません");
    }
    if (holds_control_character(keys.gemini)) {
        throw CommandError("Gemini APIキーに制御文字が含まれています");
    }
    check_prompt(prompt);
    const std::string url = base_url + "/v1beta/models/" + model + ":generateContent";
    const HttpHeaders headers = {{"Content-Type", "application/json"},
                                 {"x-goog-api-key", keys.gemini}};
    Json part = Json::object();
    part["text"] = prompt;
    Json content = Json::object();
    content["parts"] = Json::array({part});
    Json body = Json::object();
    body["contents"] = Json::array({content});
    Json reply = exchange(transport, url, headers, body, keys, cancel);
    return gemini_answer(reply, keys);
}

std::string call_openai(const std::string& model, const std::string& prompt, const ApiKeys& keys,
                        HttpTransport& transport, const std::string& base_url,
                        const CancelToken* cancel) {
    if (keys.openai.empty()) {
        throw CommandError("OpenAI APIキーが設定されていません");
    }
    if (holds_control_character(keys.openai)) {
        throw CommandError("OpenAI APIキーに制御文字が含まれています");
    }
    check_prompt(prompt);
    const std::string url = base_url + "/v1/chat/completions";
    const HttpHeaders headers = {{"Content-Type", "application/json"},
                                 {"Authorization", "Bearer " + keys.openai}};
    Json reply =
        exchange(transport, url, headers, chat_completions_body(model, prompt), keys, cancel);
    return openai_answer(reply, keys);
}

std::string call_local(const LocalAiSettings& settings, const std::string& prompt,
                       const std::vector<std::string>& accounts, HttpTransport& transport,
                       const CancelToken* cancel) {
    if (!settings.configured()) {
        throw CommandError(LOCAL_AI_NOT_CONFIGURED);
    }
    if (std::optional<std::string> error = local_ai_settings_error(settings)) {
        throw CommandError(*error);
    }
    check_prompt(prompt);
    // Only the endpoint's own key is ever masked or sent here.
    const ApiKeys keys{settings.key, ""};
    const std::string url = local_chat_completions_url(settings.url);
    HttpHeaders headers = {{"Content-Type", "application/json"}};
    if (!settings.key.empty()) {
        headers.emplace_back("Authorization", "Bearer " + settings.key);
    }
    // Never through a proxy: the prompt and the key go to the host the person was shown alone.
    const Route route = Route::Direct;
    const Json plain = chat_completions_body(settings.model, prompt);
    if (accounts.empty()) {
        return openai_answer(exchange(transport, url, headers, plain, keys, cancel, route), keys);
    }
    const HttpReply first = post_json(transport, url, headers,
                                      local_structured_body(plain, accounts), keys, cancel, route);
    if (first.status == 400 && refuses_structured_output(first.body)) {
        return openai_answer(exchange(transport, url, headers, plain, keys, cancel, route), keys);
    }
    return openai_answer(read_reply(first, url, keys, cancel), keys);
}

std::string send_destination(const std::string& model, const AiEndpoints& endpoints) {
    if (model == LOCAL_MODEL) {
        return url_host(endpoints.local.url) + " (" + endpoints.local.model + ")";
    }
    const std::string& base = starts_with(model, "gemini") ? endpoints.gemini : endpoints.openai;
    return url_host(base) + " (" + model + ")";
}

std::string call_model(const std::string& model, const std::string& prompt, const ApiKeys& keys,
                       HttpTransport& transport, const AiEndpoints& endpoints,
                       const CancelToken* cancel) {
    if (starts_with(model, "gemini")) {
        return call_gemini(model, prompt, keys, transport, endpoints.gemini, cancel);
    }
    if (starts_with(model, "gpt")) {
        return call_openai(model, prompt, keys, transport, endpoints.openai, cancel);
    }
    if (model == LOCAL_MODEL) {
        return call_local(endpoints.local, prompt, endpoints.accounts, transport, cancel);
    }
    return {};
}

}  // namespace torvane
