/*
 * Covers the path from rules to prompt to parsed answer: build_prompt lays the account list,
 * example lines and shop names into a fixed template, find_json_text picks the JSON object out of
 * a model's reply, and classifications_from_reply turns it into an ordered name-to-value map.
 * run_classification_request ties these to a real HTTP call through CurlTransport against a
 * FakeService. Its ClassificationRun exposes reply, error, status and box texts, and every one of
 * them must have both API keys masked by mask_api_keys. The final case checks that ten thousand
 * shops and a five-megabyte reply are handled.
 */
#include "core/ai/classification.h"

#include <gtest/gtest.h>

#include "core/text/unicode.h"
#include "support/fake_service.h"

namespace torvane {
namespace {

using Json = nlohmann::ordered_json;

// Splits on every '\n' and keeps empty pieces, so a text ending in '\n' yields a final empty line
// and "" yields one empty line. The prompt's line count therefore includes the trailing "    "
// piece after the last newline.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The account list is sorted and includes 未分類, which only the symbol map names, while the symbol 🍴
// never appears in it. The first example and shop lines carry the template's indentation, and each
// later one is joined with its own shorter prefix ("  - 通信費", "- 店E").
TEST(BuildPrompt, ExampleLinesAndLayout) {
    KamokuData kamoku;
    kamoku.set("食費", {"店A", "店B"});
    kamoku.set("通信費", {"店C"});
    SymbolMap symbols;
    symbols.set("食費", "🍴");
    symbols.set("未分類", "?");
    const std::string prompt = build_prompt(kamoku, symbols, {"店D", "店E"});

    const std::vector<std::string> lines = lines_of(prompt);
    ASSERT_EQ(lines.size(), 28u);
    const std::string expected_11_to_20 =
        "    # 利用可能な科目\n"
        "    未分類, 通信費, 食費\n"
        "\n"
        "    # 分類例 (既存のルール)\n"
        "      - 食費 (例: 店A, 店B)\n"
        "  - 通信費 (例: 店C)\n"
        "\n"
        "    # 分類する店名\n"
        "    - 店D\n"
        "- 店E";
    std::string got;
    // Lines 11 to 20 of the template; the examples and shops add one line each here.
    for (std::size_t i = 10; i < 20; ++i) {
        got += (i > 10 ? "\n" : "") + lines[i];
    }
    EXPECT_EQ(got, expected_11_to_20);

    EXPECT_EQ(lines[0],
              "あなたは会計の専門家です。以下の店名・取引先を、指定された科目リストに基づいて分類"
              "してください。");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[4], "    - 分類が困難な場合は、以下の基準で判断してください：");
    EXPECT_EQ(lines[5], "        - お預かり金額や収入系の列に数字がある場合は「雑収入」を選択。");
    EXPECT_EQ(lines[8], "    - 回答はJSON形式のみで出力してください。説明文や前置きは不要です。");
    // The template ends after the closing brace with four spaces and no newline, so the match must
    // be exact to the last character.
    const std::string tail =
        "\n\n    # 出力形式 (JSONのみ)\n"
        "    {\n"
        "      \"店名1\": \"科目名\",\n"
        "      \"店名2\": \"科目名\",\n"
        "      ...\n"
        "    }\n"
        "    ";
    EXPECT_TRUE(prompt.ends_with("- 店E" + tail));
}

// 未分類 and the empty 空 still appear in the account list but get no example line, and 多い shows only
// its first five patterns.
TEST(BuildPrompt, ExamplesSkipUnclassifiedAndEmptyAndShowFive) {
    KamokuData kamoku;
    kamoku.set("未分類", {"x"});
    kamoku.set("空", {});
    kamoku.set("多い", {"1", "2", "3", "4", "5", "6", "7"});
    const std::string prompt = build_prompt(kamoku, SymbolMap{}, {"s"});
    EXPECT_NE(prompt.find("    多い, 未分類, 空\n"), std::string::npos);
    EXPECT_NE(prompt.find("    # 分類例 (既存のルール)\n      - 多い (例: 1, 2, 3, 4, 5)\n\n"),
              std::string::npos);

    // With no rules at all, the examples section holds the single placeholder line instead of
    // being left out.
    const std::string empty = build_prompt(KamokuData{}, SymbolMap{}, {"s"});
    EXPECT_NE(empty.find("    # 分類例 (既存のルール)\n    （分類例なし）\n\n"), std::string::npos);
}

// Traced from the cases: the inside of a closed code fence wins whatever its language tag, and
// whitespace after the tag is skipped, including U+3000. Without a closed fence, a bare search
// returns the first object nested at most one level deep and counts braces without regard to
// strings. Under that search, {"a": {"b": {"c": 1}}} gives its inner {"b": …} and "x}y" is cut at
// the "}".
TEST(FindJsonText, Searches) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"前置き\n```json\n{\"a\": {\"b\": {\"c\": 1}}}\n```\n後書き",
         "{\"a\": {\"b\": {\"c\": 1}}}"},
        {"```json{\"a\":1}```", "{\"a\":1}"},
        {"```json\u3000\n {\"a\":\"}\"} \n```", "{\"a\":\"}\"}"},
        {"```python\n{\"a\":1}\n```", "{\"a\":1}"},
        {"```json\n{\"a\":1}\n``", "{\"a\":1}"},  // unclosed fence: bare search
        {"前 {\"a\":\"x\"} と {\"b\":\"y\"}", "{\"a\":\"x\"}"},
        {"{\"a\": {\"b\": {\"c\": 1}}}", "{\"b\": {\"c\": 1}}"},
        {"{\"a\": {\"x\": 1}, \"b\": {\"y\": 2}}", "{\"a\": {\"x\": 1}, \"b\": {\"y\": 2}}"},
        {"{\"a\": \"x}y\"}", "{\"a\": \"x}"},
        {"{{{", std::nullopt},
        {"no braces at all", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [reply, expected] : cases) {
        SCOPED_TRACE(reply);
        EXPECT_EQ(find_json_text(reply), expected);
    }
}

// A repeated name keeps the place of its first appearance but takes the later value: 店B is first
// with 交通費. Values that are not strings stay JSON. classification_value_text gives strings bare
// and dumps anything else compactly.
TEST(ClassificationsFromReply, OrderDuplicatesAndValues) {
    Classifications answer = classifications_from_reply(
        "```json\n{\"店B\": \"食費\", \"店A\": 3, \"店B\": \"交通費\", \"店C\": null, "
        "\"店D\": {\"x\": [1]}}\n```");
    std::vector<std::pair<std::string, Json>> got(answer.begin(), answer.end());
    std::vector<std::pair<std::string, Json>> expected = {
        {"店B", "交通費"}, {"店A", 3}, {"店C", nullptr}, {"店D", Json::parse(R"({"x":[1]})")}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(classification_value_text(answer.at("店A")), "3");
    EXPECT_EQ(classification_value_text(answer.at("店B")), "交通費");
    EXPECT_EQ(classification_value_text(answer.at("店D")), R"({"x":[1]})");
    EXPECT_TRUE(classifications_from_reply("{}").empty());
    // Repeated names inside a value merge the same way.
    EXPECT_EQ(classifications_from_reply(R"({"店": {"x": 1, "y": 2, "x": 3}})").at("店").dump(),
              R"({"x":3,"y":2})");
}

// There are two failure kinds. When no object is found, a fixed message is raised. When an object
// is found but cannot be parsed, such as the cut {"a": "x}, the JSON parser's own message is
// passed on.
TEST(ClassificationsFromReply, Failures) {
    try {
        classifications_from_reply("nothing here");
        ADD_FAILURE() << "no failure";
    } catch (const CommandError& e) {
        EXPECT_EQ(e.message(), "AIの応答からJSON形式を検出できませんでした");
    }
    try {
        classifications_from_reply("{\"a\": \"x}y\"}");
        ADD_FAILURE() << "no failure";
    } catch (const CommandError& e) {
        EXPECT_TRUE(e.message().starts_with("parse error at line 1")) << e.message();
    }
}

// Even an empty reply gets "..." appended. The 600-code-point reply is cut to exactly 500 code
// points, not bytes, since each あ is three bytes in UTF-8, and the newlines inside are kept.
TEST(AiFailureBox, QuotesFirst500CodePoints) {
    EXPECT_EQ(ai_failure_box_text("E", ""), "AI分類に失敗しました: E\n\n生の応答:\n...");
    std::string reply;
    for (int i = 0; i < 600; ++i) {
        reply += (i % 50 == 49) ? "\n" : "あ";
    }
    const std::string box = ai_failure_box_text("E", reply);
    const std::string head = "AI分類に失敗しました: E\n\n生の応答:\n";
    ASSERT_TRUE(box.starts_with(head));
    ASSERT_TRUE(box.ends_with("..."));
    const std::string quoted = box.substr(head.size(), box.size() - head.size() - 3);
    EXPECT_EQ(count_code_points(quoted), 500u);
    EXPECT_TRUE(reply.starts_with(quoted));
}

// Each reply uses the response shape of its model's service, and the prose "はい" before the object
// is skipped. Only two requests reach the service, so both the run without a Gemini key and the
// run with an empty model name fail before anything is sent.
TEST(RunClassificationRequest, SuccessAndFailures) {
    testing::FakeService service;
    CurlTransport transport;
    AiEndpoints endpoints{service.base_url(), service.base_url()};
    const ApiKeys keys{"sk", "g"};

    service.answer(200, R"({"choices":[{"message":{"content":"はい\n{\"店\": \"食費\"}"}}]})");
    ClassificationRun ok =
        run_classification_request("gpt-5-nano", "p", keys, transport, endpoints);
    ASSERT_TRUE(ok.answer);
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(ok.answer->at("店"), "食費");

    service.answer(200, R"({"candidates":[{"content":{"parts":[{"text":"分類できません"}]}}]})");
    ClassificationRun none =
        run_classification_request("gemini-2.5-flash", "p", keys, transport, endpoints);
    EXPECT_FALSE(none.answer);
    EXPECT_EQ(none.reply, "分類できません");
    EXPECT_EQ(
        none.failure_status(),
        (StatusUpdate{"AI分類エラー: AIの応答からJSON形式を検出できませんでした", Tone::Error}));
    EXPECT_EQ(none.failure_box(),
              "AI分類に失敗しました: AIの応答からJSON形式を検出できませんでした\n\n生の応答:\n"
              "分類できません...");

    ClassificationRun no_key =
        run_classification_request("gemini-2.5-pro", "p", {"sk", ""}, transport, endpoints);
    EXPECT_EQ(no_key.failure_status().text, "AI分類エラー: Gemini APIキーが設定されていません");
    EXPECT_TRUE(no_key.failure_box().ends_with("\n生の応答:\n..."));

    ClassificationRun unknown = run_classification_request("", "p", keys, transport, endpoints);
    EXPECT_EQ(unknown.error, "AIの応答からJSON形式を検出できませんでした");
    EXPECT_EQ(service.requests().size(), 2u);
}

// Every text a run hands to the window, on one string.
std::string all_texts(const ClassificationRun& run) {
    // Joining every exposed text lets a single find prove that a key appears nowhere a window
    // could show it.
    std::string out = run.reply + "\n" + run.error + "\n" + run.failure_status().text + "\n" +
                      run.failure_box() + "\n";
    if (run.answer) {
        for (const auto& [name, value] : *run.answer) {
            out += name + " -> " + classification_value_text(value) + "\n";
        }
    }
    return out;
}

// Each case drives a different error or answer path, and its shown piece proves that path was
// reached. The first case puts both keys into the model name, so they travel in the request URL
// and come back in the 404 message.
TEST(RunClassificationRequest, EchoedKeysAreMaskedEverywhere) {
    const std::string O = "sk-OPENAI-ECHO-1";
    const std::string G = "GEMINI-ECHO-2";
    const ApiKeys keys{O, G};
    auto gemini_text = [](const std::string& text) {
        Json body;
        body["candidates"][0]["content"]["parts"][0]["text"] = text;
        return body.dump();
    };
    struct EchoCase {
        const char* name;
        std::string model;
        int status;
        std::string body;
        std::string shown;  // a piece of the output that proves the path was taken
    };
    const EchoCase cases[] = {
        {"HTTP error status quoting the URL", "gemini-" + G + "-" + O, 404, "{}",
         "404 Client Error: Not Found for url: "},
        {"body not JSON", "gpt-5-nano", 200, "\"" + O + " " + G, "last read: '\"*** ***'"},
        {"error member message", "gemini-2.5-flash", 200,
         R"({"error":{"message":"bad keys )" + O + " " + G + R"("}})",
         "AIからの応答が不正です: bad keys *** ***"},
        {"reply written out in a shape failure", "gemini-2.5-flash", 200,
         R"({"candidates":[{"content":{},"echo":")" + G + O + R"("}]})", R"("echo":"******")"},
        {"safety block", "gemini-2.5-flash", 200,
         R"({"candidates":[{"finishReason":"SAFETY","echo":")" + G + R"("}]})",
         "AIの応答が安全上の理由でブロックされました。"},
        {"answer without JSON in the box", "gemini-2.5-flash", 200,
         gemini_text("no answer for " + O + " or " + G), "生の応答:\nno answer for *** or ***..."},
        {"answer parse error quoting the key", "gemini-2.5-flash", 200,
         gemini_text("{\"a\": \"" + G + "\\x\"}"), "last read: '\"***\\x'"},
        {"answer writing the keys with JSON escapes", "gemini-2.5-flash", 200,
         gemini_text("no JSON: \\u0047" + G.substr(1) + " s\\u006b\\u002d" + O.substr(3)),
         "生の応答:\nno JSON: *** ***..."},
        // Names and accounts are never masked (the masked name would be another name): an
        // answer that holds a key is refused whole.
        {"answer names and values", "gemini-2.5-flash", 200,
         gemini_text("{\"" + O + "\": \"食費\", \"店\": \"" + G + "\"}"), ANSWER_HOLDS_KEY},
        {"answer value deep inside", "gemini-2.5-flash", 200,
         gemini_text("{\"店\": {\"k\": [\"" + O + "\"]}}"),
         "生の応答:\n{\"店\": {\"k\": [\"***\"]}}..."},
    };
    testing::FakeService service;
    CurlTransport transport;
    const AiEndpoints endpoints{service.base_url(), service.base_url()};
    // The same FakeService is reused with each case's answer. Every case must mask both keys,
    // whichever one the body echoes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer(c.status, c.body);
        const std::string out =
            all_texts(run_classification_request(c.model, "p", keys, transport, endpoints));
        EXPECT_NE(out.find(c.shown), std::string::npos) << out;
        EXPECT_EQ(out.find(O), std::string::npos) << out;
        EXPECT_EQ(out.find(G), std::string::npos) << out;
    }

    // A key that the 500-code-point cut of the box would split is masked before the cut.
    std::string reply;
    // The reply is 498 code points followed by the 13-character Gemini key. Masked first, it
    // becomes 498 + "***", and the 500-code-point cut keeps "**". Cutting first would instead
    // leave the key's first two characters, which a search for the whole key would miss.
    for (int i = 0; i < 498; ++i) {
        reply += "あ";
    }
    service.answer(200, gemini_text(reply + G));
    ClassificationRun run =
        run_classification_request("gemini-2.5-flash", "p", keys, transport, endpoints);
    EXPECT_EQ(run.failure_box(),
              "AI分類に失敗しました: " + NO_JSON_FOUND + "\n\n生の応答:\n" + reply + "**...");
}

TEST(MaskApiKeys, HidesBothKeysAndTheKeyParameter) {
    const ApiKeys keys{"sk-ABCDE", "sk-ABCDE\"F"};
    const std::pair<std::string, std::string> cases[] = {
        {"sk-ABCDE and sk-ABCDE\"F", "*** and ***"},  // the longer key hidden whole
        {R"(echo "sk-ABCDE\"F")", R"(echo "***")"},   // as a JSON string writes it
        {"https://h/p?key=other&x=1 sk-ABCDE", "https://h/p?key=***&x=1 ***"},
        {"nothing to hide", "nothing to hide"},
        // Written with JSON escapes for some of its characters, as an echo of JSON text may.
        {R"({"k": "\u0073k-ABCDE", "j": "s\u006B\u002DA\u0042CDE\"F"})",
         R"({"k": "***", "j": "***"})"},
        {R"(\u0073k-ABCD \u0073k-ABCE sk\-ABCDE)", R"(\u0073k-ABCD \u0073k-ABCE sk\-ABCDE)"},
    };
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(mask_api_keys(text, keys), masked);
    }
    // Keys shorter than eight characters are no secret and are left in the text.
    struct ShortCase {
        std::string key;
        std::string text;
        std::string masked;
    };
    const ShortCase short_cases[] = {
        {"EMPTY", "*** EMPTY BOTTLE BAR", "*** EMPTY BOTTLE BAR"},
        {"1234567", "a 1234567", "a 1234567"},
        {"あいうえおかき", "あいうえおかき", "あいうえおかき"},
        {"12345678", "a 12345678", "a ***"},
        {"あいうえおかきく", "あいうえおかきく!", "***!"},
    };
    // Each short key is checked in both key slots, so the length rule holds for either service's
    // key.
    for (const auto& c : short_cases) {
        EXPECT_EQ(mask_api_keys(c.text, ApiKeys{c.key, ""}), c.masked) << c.key;
        EXPECT_EQ(mask_api_keys(c.text, ApiKeys{"", c.key}), c.masked) << c.key;
    }
    // With both keys empty, nothing is masked.
    EXPECT_EQ(mask_api_keys("a b", ApiKeys{}), "a b");
    // A character above U+FFFF as a surrogate pair, in either case of hexadecimal digits.
    EXPECT_EQ(mask_api_keys(R"(k\ud83d\ude00y-ABCDE k\uD83D\uDE00y-ABCDE k\ud83dy-ABCDE)",
                            ApiKeys{"k😀y-ABCDE", ""}),
              R"(*** *** k\ud83dy-ABCDE)");
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

// With no rules the prompt still has its fixed lines plus the placeholder, and each of the 10,000
// shops gets one line; "店9999" appears as an inner line followed by '\n'.
TEST(LargeInput, ManyShopsAndAHugeReply) {
    std::vector<std::string> shops;
    for (int i = 0; i < 10000; ++i) {
        shops.push_back("店" + std::to_string(i));
    }
    const std::string prompt = build_prompt({}, {}, shops);
    EXPECT_NE(prompt.find("\n- 店9999\n"), std::string::npos);
    // The template's 24 fixed lines, one example line ("（分類例なし）") and 10,000 shop lines.
    EXPECT_EQ(lines_of(prompt).size(), 24u + 1u + 10000u);

    // Five megabytes of prose and stray braces before the answer: found, and found quickly enough
    // for the test to finish (the search is linear).
    std::string reply;
    // The filler repeats unbalanced braces, so a bare brace search would meet many false starts
    // before reaching the fenced answer at the very end.
    while (reply.size() < 5'000'000) {
        reply += "説明 { 途中 {入れ子} の { 括弧 ";
    }
    reply += "```json\n{\"店0\": \"食費\"}\n```";
    EXPECT_EQ(find_json_text(reply), "{\"店0\": \"食費\"}");
    Classifications answer = classifications_from_reply(reply);
    EXPECT_EQ(answer.at("店0"), "食費");
}

}  // namespace
}  // namespace torvane
