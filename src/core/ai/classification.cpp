#include "core/ai/classification.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/ai/limited_json.h"
#include "core/text/unicode.h"

namespace torvane {

namespace {

using Json = nlohmann::ordered_json;

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += items[i];
    }
    return out;
}

std::string available_accounts(const KamokuData& kamoku_data, const SymbolMap& symbols) {
    return join(offered_accounts(kamoku_data, symbols), ", ");
}

std::string examples(const KamokuData& kamoku_data) {
    std::vector<std::string> lines;
    for (const auto& [account, patterns] : kamoku_data) {
        if (account == UNCLASSIFIED || patterns.empty()) {
            continue;
        }
        std::vector<std::string> shown(
            patterns.begin(), patterns.begin() + static_cast<std::ptrdiff_t>(
                                                     std::min<std::size_t>(5, patterns.size())));
        lines.push_back("  - " + account + " (例: " + join(shown, ", ") + ")");
    }
    return lines.empty() ? "（分類例なし）" : join(lines, "\n");
}

std::string shop_list(const std::vector<std::string>& shops) {
    std::vector<std::string> lines;
    lines.reserve(shops.size());
    for (const auto& shop : shops) {
        lines.push_back("- " + shop);
    }
    return join(lines, "\n");
}

// Length of the Unicode white space at `pos`, 0 when there is none. `text` is valid UTF-8.
std::size_t space_length(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) {
        return 0;
    }
    std::size_t next = pos;
    return is_unicode_space(next_code_point(text, next)) ? next - pos : 0;
}

std::size_t skip_spaces(std::string_view text, std::size_t pos) {
    while (std::size_t n = space_length(text, pos)) {
        pos += n;
    }
    return pos;
}

std::optional<std::string> fenced_json(std::string_view reply) {
    constexpr std::string_view FENCE_OPEN = "```json";
    for (std::size_t at = reply.find(FENCE_OPEN); at != std::string_view::npos;
         at = reply.find(FENCE_OPEN, at + 1)) {
        std::size_t open = skip_spaces(reply, at + FENCE_OPEN.size());
        if (open >= reply.size() || reply[open] != '{') {
            continue;
        }
        // The first "}" after the "{" that white space and a closing fence follow.
        for (std::size_t close = reply.find('}', open + 1); close != std::string_view::npos;
             close = reply.find('}', close + 1)) {
            std::size_t after = skip_spaces(reply, close + 1);
            if (reply.substr(after, 3) == "```") {
                return std::string(reply.substr(open, close - open + 1));
            }
        }
        // Any later fence would need a closing "}" after this one, and there is none.
        return std::nullopt;
    }
    return std::nullopt;
}

// From the "{" at `start`: non-braces, then groups "{" non-braces "}" non-braces, then "}".
// Returns the position of the closing "}", or npos when the reading fails.
std::size_t bare_object_end(std::string_view reply, std::size_t start) {
    bool in_group = false;
    for (std::size_t i = start + 1; i < reply.size(); ++i) {
        if (reply[i] == '{') {
            if (in_group) {
                return std::string_view::npos;
            }
            in_group = true;
        } else if (reply[i] == '}') {
            if (!in_group) {
                return i;
            }
            in_group = false;
        }
    }
    return std::string_view::npos;
}

std::optional<std::string> bare_json(std::string_view reply) {
    for (std::size_t start = reply.find('{'); start != std::string_view::npos;
         start = reply.find('{', start + 1)) {
        std::size_t end = bare_object_end(reply, start);
        if (end != std::string_view::npos) {
            return std::string(reply.substr(start, end - start + 1));
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> offered_accounts(const KamokuData& kamoku_data, const SymbolMap& symbols) {
    // std::set of UTF-8 strings orders by bytes, which is code-point order.
    std::set<std::string> names;
    for (const auto& entry : kamoku_data) {
        names.insert(entry.first);
    }
    for (const auto& entry : symbols) {
        names.insert(entry.first);
    }
    return std::vector<std::string>(names.begin(), names.end());
}

std::string build_prompt(const KamokuData& kamoku_data, const SymbolMap& symbols,
                         const std::vector<std::string>& shops) {
    std::string p;
    p += "あなたは会計の専門家です。以下の店名・取引先を、指定された科目リストに基づいて分類して"
         "ください。\n";
    p += "\n";
    p += "    # 指示\n";
    p += "    - 以下の「分類する店名」を、「利用可能な科目」のいずれかに分類してください。\n";
    p += "    - 分類が困難な場合は、以下の基準で判断してください：\n";
    p += "        - お預かり金額や収入系の列に数字がある場合は「雑収入」を選択。\n";
    p += "        - お支払い金額や支出系の列に数字がある場合は「雑費」を選択。\n";
    p += "    - 「分類例」を参考に、各科目の意味を推測してください。\n";
    p += "    - 回答はJSON形式のみで出力してください。説明文や前置きは不要です。\n";
    p += "\n";
    p += "    # 利用可能な科目\n";
    p += "    " + available_accounts(kamoku_data, symbols) + "\n";
    p += "\n";
    p += "    # 分類例 (既存のルール)\n";
    p += "    " + examples(kamoku_data) + "\n";
    p += "\n";
    p += "    # 分類する店名\n";
    p += "    " + shop_list(shops) + "\n";
    p += "\n";
    p += "    # 出力形式 (JSONのみ)\n";
    p += "    {\n";
    p += "      \"店名1\": \"科目名\",\n";
    p += "      \"店名2\": \"科目名\",\n";
    p += "      ...\n";
    p += "    }\n";
    p += "    ";
    return p;
}

std::optional<std::string> find_json_text(std::string_view reply) {
    if (!is_valid_utf8(reply)) {
        return std::nullopt;
    }
    if (auto fenced = fenced_json(reply)) {
        return fenced;
    }
    return bare_json(reply);
}

Classifications parse_classifications(const std::string& json_text, const ApiKeys* keys,
                                      const CancelToken* cancel) {
    // A repeated member has kept the first one's place and taken its value. The depth limit
    // keeps the values below (and every later write-out of one) shallow.
    Json parsed = parse_limited_json(json_text, keys, cancel);
    if (!parsed.is_object()) {
        throw CommandError("AIの応答のJSONがオブジェクトではありません");
    }
    Classifications answer;
    for (auto& [name, value] : parsed.get_ref<Json::object_t&>()) {
        answer.set(name, std::move(value));
    }
    return answer;
}

Classifications classifications_from_reply(std::string_view reply, const ApiKeys* keys,
                                           const CancelToken* cancel) {
    std::optional<std::string> text = find_json_text(reply);
    if (!text) {
        throw CommandError(NO_JSON_FOUND);
    }
    return parse_classifications(*text, keys, cancel);
}

StatusUpdate ClassificationRun::failure_status() const {
    if (cancelled) {
        return {AI_CANCELLED, Tone::Notice};
    }
    return {"AI分類エラー: " + error, Tone::Error};
}

std::string ClassificationRun::failure_box() const {
    return ai_failure_box_text(error, reply);
}

ClassificationRun run_classification_request(const std::string& model, const std::string& prompt,
                                             const ApiKeys& keys, HttpTransport& transport,
                                             const AiEndpoints& endpoints,
                                             const CancelToken* cancel) {
    ClassificationRun run;
    try {
        run.reply = call_model(model, prompt, keys, transport, endpoints, cancel);
        run.answer = classifications_from_reply(run.reply, &keys, cancel);
    } catch (const HttpCancelled&) {
        run.cancelled = true;
        run.error = AI_CANCELLED;
    } catch (const std::exception& e) {
        run.error = e.what();
        run.answer.reset();
    }
    // The local endpoint's own key is hidden as the API keys are.
    const ApiKeys local_key{endpoints.local.key, ""};
    const ApiKeys* hidden[] = {&keys, &local_key};
    // An answer is taken as the model wrote it: a name with part of it masked would be another
    // name. One that holds a key is refused whole, so the key reaches neither the review nor a
    // rule.
    if (run.answer) {
        auto holds_key = [&](std::string_view text) {
            return std::any_of(std::begin(hidden), std::end(hidden),
                               [&](const ApiKeys* k) { return holds_api_key(text, *k); });
        };
        for (const auto& [name, value] : *run.answer) {
            if (holds_key(name) || holds_key(classification_value_text(value))) {
                run.answer.reset();
                run.error = ANSWER_HOLDS_KEY;
                break;
            }
        }
    }
    // Masked here, before anything is cut or shown, so a key split by a later cut cannot leak.
    for (const ApiKeys* k : hidden) {
        run.reply = mask_api_keys(run.reply, *k);
        run.error = mask_api_keys(run.error, *k);
    }
    return run;
}

std::string ai_failure_box_text(const std::string& error, std::string_view reply) {
    std::string_view shown = is_valid_utf8(reply) ? prefix_code_points(reply, 500) : reply;
    return AI_FAILED_PREFIX + error + "\n\n生の応答:\n" + std::string(shown) + "...";
}

std::string classification_value_text(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace torvane
