#include "core/ai/clients.h"

#include <nlohmann/json.hpp>

#include "core/ai/json_depth.h"
#include "core/report.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

using Json = nlohmann::ordered_json;

// Removes every occurrence of the key from a failure text. The request never carries the key in
// its URL, but a server may echo it back inside a reply that a failure text quotes.
std::string scrub(std::string text, const std::string& key) {
    if (key.empty()) {
        return text;
    }
    for (std::size_t pos = text.find(key); pos != std::string::npos;
         pos = text.find(key, pos + 3)) {
        text.replace(pos, key.size(), "***");
    }
    return text;
}

[[noreturn]] void fail(const std::string& text, const std::string& key) {
    throw CommandError(scrub(mask_key_parameter(text), key));
}

// The whole reply on one line, members in their order.
std::string one_line(const Json& reply) {
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Posts the body and returns the parsed reply; transport, status and parse failures throw.
Json exchange(HttpTransport& transport, const std::string& url, const HttpHeaders& headers,
              const Json& body, const std::string& key) {
    HttpReply reply;
    try {
        reply = transport.post(url, headers, body.dump(-1, ' ', false));
    } catch (const std::exception& e) {
        fail(e.what(), key);
    }
    if (reply.status >= 400 && reply.status <= 599) {
        std::string reason =
            reply.reason.empty() ? standard_reason_phrase(reply.status) : reply.reason;
        std::string kind = reply.status < 500 ? "Client Error" : "Server Error";
        fail(std::to_string(reply.status) + " " + kind + ": " + reason + " for url: " + url, key);
    }
    try {
        return parse_json_bounded(reply.body);
    } catch (const Json::exception& e) {
        fail(e.what(), key);
    }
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

[[noreturn]] void fail_shape(const std::string& what, const Json& reply, const std::string& key) {
    fail("AIからの応答が不正です (" + what + "): " + one_line(reply), key);
}

std::string gemini_answer(const Json& reply, const std::string& key) {
    const bool is_object = reply.is_object();
    if (!is_object || !reply.contains("candidates") || is_empty_list(reply["candidates"])) {
        if (is_object && reply.contains("error")) {
            fail("AIからの応答が不正です: " + error_message(reply["error"]), key);
        }
        fail("AIからの応答が不正です (candidatesなし): " + one_line(reply), key);
    }
    const Json& candidates = reply["candidates"];
    if (!candidates.is_array()) {
        fail_shape("candidatesが配列ではありません", reply, key);
    }
    const Json& first = candidates[0];
    if (!first.is_object()) {
        fail_shape("candidates[0]がオブジェクトではありません", reply, key);
    }
    auto content = first.find("content");
    bool has_parts = content != first.end() && content->is_object() && content->contains("parts") &&
                     !(*content)["parts"].is_null();
    if (!has_parts) {
        auto reason = first.find("finishReason");
        if (reason != first.end() && *reason == "SAFETY") {
            fail("AIの応答が安全上の理由でブロックされました。", key);
        }
        fail("AIからの応答が不正です (content/partsなし): " + one_line(reply), key);
    }
    const Json& parts = (*content)["parts"];
    if (!parts.is_array()) {
        fail_shape("partsが配列ではありません", reply, key);
    }
    if (parts.empty()) {
        fail_shape("partsが空です", reply, key);
    }
    if (!parts[0].is_object() || !parts[0].contains("text")) {
        fail_shape("parts[0]にtextがありません", reply, key);
    }
    if (!parts[0]["text"].is_string()) {
        fail_shape("parts[0].textが文字列ではありません", reply, key);
    }
    return parts[0]["text"].get<std::string>();
}

std::string openai_answer(const Json& reply, const std::string& key) {
    const bool is_object = reply.is_object();
    if (!is_object || !reply.contains("choices") || is_empty_list(reply["choices"])) {
        if (is_object && reply.contains("error")) {
            fail("AIからの応答が不正です: " + error_message(reply["error"]), key);
        }
        fail("AIからの応答が不正です (choicesなし): " + one_line(reply), key);
    }
    const Json& choices = reply["choices"];
    if (!choices.is_array()) {
        fail_shape("choicesが配列ではありません", reply, key);
    }
    const Json& first = choices[0];
    if (!first.is_object() || !first.contains("message")) {
        fail_shape("choices[0]にmessageがありません", reply, key);
    }
    const Json& message = first["message"];
    if (!message.is_object() || !message.contains("content")) {
        fail_shape("choices[0].messageにcontentがありません", reply, key);
    }
    if (!message["content"].is_string()) {
        fail_shape("choices[0].message.contentが文字列ではありません", reply, key);
    }
    return message["content"].get<std::string>();
}

// The prompt must be UTF-8 to go into a JSON body; say so instead of failing inside the writer.
void check_prompt(const std::string& prompt) {
    if (!is_valid_utf8(prompt)) {
        throw CommandError("プロンプトがUTF-8ではありません");
    }
}

}  // namespace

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
                        HttpTransport& transport, const std::string& base_url) {
    if (keys.gemini.empty()) {
        throw CommandError("Gemini APIキーが設定されていません");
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
    Json reply = exchange(transport, url, headers, body, keys.gemini);
    return gemini_answer(reply, keys.gemini);
}

std::string call_openai(const std::string& model, const std::string& prompt, const ApiKeys& keys,
                        HttpTransport& transport, const std::string& base_url) {
    if (keys.openai.empty()) {
        throw CommandError("OpenAI APIキーが設定されていません");
    }
    check_prompt(prompt);
    const std::string url = base_url + "/v1/chat/completions";
    const HttpHeaders headers = {{"Content-Type", "application/json"},
                                 {"Authorization", "Bearer " + keys.openai}};
    Json body = Json::object();
    body["model"] = model;
    Json message = Json::object();
    message["role"] = "user";
    message["content"] = prompt;
    body["messages"] = Json::array({message});
    Json reply = exchange(transport, url, headers, body, keys.openai);
    return openai_answer(reply, keys.openai);
}

std::string call_model(const std::string& model, const std::string& prompt, const ApiKeys& keys,
                       HttpTransport& transport, const AiEndpoints& endpoints) {
    if (starts_with(model, "gemini")) {
        return call_gemini(model, prompt, keys, transport, endpoints.gemini);
    }
    if (starts_with(model, "gpt")) {
        return call_openai(model, prompt, keys, transport, endpoints.openai);
    }
    return {};
}

}  // namespace torvane
