// The AI classification run without the window: the prompt, the request, finding the JSON object
// in the model's answer and turning it into the classification answer.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/clients.h"
#include "core/ordered_map.h"
#include "core/report.h"
#include "core/rules/types.h"

namespace torvane {

// Shop name -> account as the model wrote it, in reply order. Values are kept as JSON because a
// model may answer with numbers, objects or null.
using Classifications = OrderedMap<std::string, nlohmann::ordered_json>;

inline const std::string NO_JSON_FOUND = "AIの応答からJSON形式を検出できませんでした";
inline const std::string AI_CANCELLED = "AI分類を中止しました";
// The run's error when a name or an account of the answer holds a key.
inline const std::string ANSWER_HOLDS_KEY = "AIの応答の店名か科目にAPIキーが含まれています";
// What the error box of a failed run begins with, before the failure's message.
inline const std::string AI_FAILED_PREFIX = "AI分類に失敗しました: ";

// The accounts on offer: the names of the rules and of the symbol table, each once, in code-point
// order.
std::vector<std::string> offered_accounts(const KamokuData& kamoku_data, const SymbolMap& symbols);

// The whole prompt: accounts on offer (rule and symbol accounts, sorted), up to five example
// patterns per account, and the shops, in the fixed template. Ends in four spaces, no line feed.
std::string build_prompt(const KamokuData& kamoku_data, const SymbolMap& symbols,
                         const std::vector<std::string>& shops);

// The JSON text in a reply: the object of the first ```json fence, else the first bare object
// with at most one level of inner braces. nullopt when there is none (or the reply is not UTF-8).
std::optional<std::string> find_json_text(std::string_view reply);

// Parses the found text into the answer: a repeated name keeps its first place and its last
// value. Throws CommandError with the parser's text (`keys` masked in what it quotes), or the
// size or nesting limit's text, and HttpCancelled once `cancel` is set (parse_limited_json).
Classifications parse_classifications(const std::string& json_text, const ApiKeys* keys = nullptr,
                                      const CancelToken* cancel = nullptr);

// The answer of a reply: find_json_text then parse_classifications; throws CommandError
// (NO_JSON_FOUND when nothing is found).
Classifications classifications_from_reply(std::string_view reply, const ApiKeys* keys = nullptr,
                                           const CancelToken* cancel = nullptr);

// The outcome of one request, ready for the window. The reply and the error have the API keys and
// the local endpoint's key masked (mask_api_keys); the answer holds its names and values as the
// model wrote them, and is never given when one of them holds a key (ANSWER_HOLDS_KEY instead).
struct ClassificationRun {
    std::string reply;                      // the model's answer text, empty when the call failed
    std::optional<Classifications> answer;  // set on success
    std::string error;                      // failure message, empty on success
    bool cancelled = false;                 // ended through the CancelToken; error is AI_CANCELLED
    // On failure: "AI分類エラー: {error}" in error tone, and the error box body. A cancelled run
    // gives AI_CANCELLED in notice tone (and has no box to show).
    StatusUpdate failure_status() const;
    std::string failure_box() const;
};

// Steps after the question: call the model's service, find and parse the answer. Never throws.
// Shares no state with other calls, so it may run on a worker thread with a transport that only
// that thread uses; another thread ends it at once through `cancel` (may be null).
ClassificationRun run_classification_request(const std::string& model, const std::string& prompt,
                                             const ApiKeys& keys, HttpTransport& transport,
                                             const AiEndpoints& endpoints = {},
                                             const CancelToken* cancel = nullptr);

// "AI分類に失敗しました: {error}\n\n生の応答:\n" + first 500 code points of the reply + "...".
std::string ai_failure_box_text(const std::string& error, std::string_view reply);

// The display form of an answer value: a JSON string as its text, anything else as JSON.
std::string classification_value_text(const nlohmann::ordered_json& value);

}  // namespace torvane
