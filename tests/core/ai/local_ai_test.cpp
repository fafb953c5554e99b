// The local endpoint: ai.txt, the address rule, and the request it is sent.
#include "core/ai/local_ai.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/ai/classification.h"
#include "core/ai/clients.h"
#include "core/report.h"
#include "support/fake_service.h"
#include "support/shared_values.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::FakeService;

using testing::TEST_KEYS;

std::string header(const testing::RecordedRequest& r, const std::string& name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? "<none>" : it->second;
}

std::string outcome(const std::function<std::string()>& call) {
    try {
        return call();
    } catch (const CommandError& e) {
        return "FAIL: " + e.message();
    }
}

const std::string OK_REPLY = R"({"choices":[{"message":{"content":"{\"店D\": \"食費\"}"}}]})";

TEST(LocalAiUrl, AcceptsHttpsAnywhereAndPlainHttpOnlyForPrivateAddresses) {
    const std::string refused =
        "http://はこのマシンかプライベートネットワークのアドレスにだけ使えま"
        "す。それ以外はhttps://にしてください: ";
    struct Case {
        const char* url;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/v1", ""},
        {"http://127.255.3.4/v1", ""},
        {"HTTP://127.0.0.1/v1", ""},
        {"http://[::1]:8080/v1", ""},
        {"http://10.0.0.5/v1", ""},
        {"http://172.16.0.1/v1", ""},
        {"http://172.31.255.255/v1", ""},
        {"http://192.168.1.20:11434/v1", ""},
        {"http://[fc00::1]/v1", ""},
        {"http://[fdab:1::2]:8080/v1", ""},
        {"http://localhost:11434/v1", ""},
        {"https://api.example.com/v1", ""},
        {"https://8.8.8.8/v1", ""},
        {"http://172.15.0.1/v1", refused + "172.15.0.1"},
        {"http://172.32.0.1/v1", refused + "172.32.0.1"},
        {"http://192.169.0.1/v1", refused + "192.169.0.1"},
        {"http://11.0.0.1/v1", refused + "11.0.0.1"},
        {"http://8.8.8.8/v1", refused + "8.8.8.8"},
        {"http://[fe80::1]/v1", refused + "fe80::1"},
        {"http://[::ffff:127.0.0.1]/v1", refused + "::ffff:127.0.0.1"},
        {"http://api.example.com/v1", refused + "api.example.com"},
        {"http://127.0.0.1.example.com/v1", refused + "127.0.0.1.example.com"},
        {"http://localhost.example.com/v1", refused + "localhost.example.com"},
        // A user part names no host: what follows the last "@" is the host.
        {"http://127.0.0.1@example.com/v1", refused + "example.com"},
        // Short, octal and out-of-range forms are names, not addresses.
        {"http://127.1/v1", refused + "127.1"},
        {"http://0177.0.0.1/v1", refused + "0177.0.0.1"},
        {"http://127.0.0.256/v1", refused + "127.0.0.256"},
        {"ftp://127.0.0.1/v1", "LOCAL_AI_URLはhttp://またはhttps://で始めてください"},
        {"127.0.0.1:8080/v1", "LOCAL_AI_URLはhttp://またはhttps://で始めてください"},
        {"http:///v1", "LOCAL_AI_URLにホストがありません"},
        {"https://", "LOCAL_AI_URLにホストがありません"},
        {"http://[::1/v1", "LOCAL_AI_URLのホストが正しくありません"},
    };
    for (const auto& c : cases) {
        std::optional<std::string> error = local_ai_url_error(c.url);
        EXPECT_EQ(error.value_or(""), c.error) << c.url;
    }
}

TEST(LocalAiUrl, DestinationShownBeforeSending) {
    AiEndpoints endpoints;
    endpoints.local = {"http://user@[fd00::7]:8080/v1", "qwen2.5-7b", "k"};
    EXPECT_EQ(send_destination(LOCAL_MODEL, endpoints), "fd00::7 (qwen2.5-7b)");
    EXPECT_EQ(send_destination("gemini-2.5-pro", endpoints),
              "generativelanguage.googleapis.com (gemini-2.5-pro)");
    EXPECT_EQ(send_destination("gpt-5-nano", endpoints), "api.openai.com (gpt-5-nano)");
    EXPECT_EQ(url_host("https://192.168.0.9:11434"), "192.168.0.9");
    EXPECT_EQ(url_host("no scheme"), "");
    EXPECT_EQ(local_model_entry(endpoints.local), "ローカル: qwen2.5-7b");
}

TEST(LocalAiFile, KeyFileLineRules) {
    LocalAiSettings settings;
    apply_local_ai_text(
        "LOCAL_AI_URL=http://a/v1\r\n  LOCAL_AI_MODEL= qwen \n"
        "local_ai_key=x\nLOCAL_AI_KEY =y\nLOCAL_AI_URL=http://127.0.0.1:1/v1\n"
        "LOCAL_AI_KEY=\u3000k1\u3000\n",
        "ai.txt", settings);
    EXPECT_EQ(settings, (LocalAiSettings{"http://127.0.0.1:1/v1", "qwen", "k1"}));
    EXPECT_TRUE(settings.configured());
    EXPECT_FALSE((LocalAiSettings{"http://127.0.0.1/v1", "", ""}.configured()));

    LocalAiSettings partial;
    EXPECT_THROW(apply_local_ai_text("LOCAL_AI_MODEL=m\n\xFF\nLOCAL_AI_URL=u\n", "ai.txt", partial),
                 std::runtime_error);
    EXPECT_EQ(partial.model, "m");
    EXPECT_EQ(partial.url, "");
}

TEST(LocalAiFile, MissingIsNoErrorAndUnreadableIsReported) {
    testing::TempDir dir;
    LocalAiFileResult missing = load_local_ai_file(dir.path());
    EXPECT_FALSE(missing.settings.configured());
    EXPECT_FALSE(missing.error);

    dir.write("ai.txt", "LOCAL_AI_URL=http://127.0.0.1:9/v1\nLOCAL_AI_MODEL=m\n");
    EXPECT_EQ(load_local_ai_file(dir.path()).settings,
              (LocalAiSettings{"http://127.0.0.1:9/v1", "m", ""}));

    dir.write("ai.txt", "LOCAL_AI_MODEL=m\n\xFE\n");
    LocalAiFileResult bad = load_local_ai_file(dir.path());
    EXPECT_FALSE(bad.settings.configured());
    ASSERT_TRUE(bad.error);
    EXPECT_TRUE(bad.error->starts_with("ai.txtの読み込みに失敗: ")) << *bad.error;
}

TEST(LocalClient, SendsOpenAiRequestWithSchemaAndNoApiKey) {
    FakeService service;
    service.answer(200, OK_REPLY);
    CurlTransport transport;
    AiEndpoints endpoints{"https://gemini.invalid",
                          "https://openai.invalid",
                          LocalAiSettings{service.base_url() + "/v1/", "qwen", ""},
                          {"未分類", "食費"}};
    EXPECT_EQ(
        outcome([&] { return call_model(LOCAL_MODEL, "店D", TEST_KEYS, transport, endpoints); }),
        "{\"店D\": \"食費\"}");
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.path, "/v1/chat/completions");
    EXPECT_EQ(header(r, "Content-Type"), "application/json");
    EXPECT_EQ(header(r, "Authorization"), "<none>");
    EXPECT_EQ(header(r, "x-goog-api-key"), "<none>");
    EXPECT_EQ(r.body,
              R"({"model":"qwen","messages":[{"role":"user","content":"店D"}],)"
              R"("response_format":{"type":"json_schema","json_schema":{"name":"classification",)"
              R"("schema":{"type":"object","additionalProperties":{"type":"string",)"
              R"("enum":["未分類","食費"]}}}}})");
    for (const auto& [name, value] : r.headers) {
        EXPECT_EQ(value.find(TEST_KEYS.openai), std::string::npos) << name;
        EXPECT_EQ(value.find(TEST_KEYS.gemini), std::string::npos) << name;
    }
}

TEST(LocalClient, SendsItsOwnKeyOnlyWhenSetAndMasksIt) {
    FakeService service;
    service.answer(401, R"({"error":{"message":"bad key local-KEY-3"}})");
    CurlTransport transport;
    LocalAiSettings settings{service.base_url() + "/v1", "qwen", "local-KEY-3"};
    EXPECT_EQ(outcome([&] { return call_local(settings, "p", {}, transport); }),
              "FAIL: 401 Client Error: Unauthorized for url: " + service.base_url() +
                  "/v1/chat/completions");
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(header(requests[0], "Authorization"), "Bearer local-KEY-3");
    // Without accounts there is no schema to ask for.
    EXPECT_EQ(requests[0].body, R"({"model":"qwen","messages":[{"role":"user","content":"p"}]})");

    // A reply that echoes the key never shows it.
    service.answer(200, R"({"choices":[{"message":{"content":"no json local-KEY-3"}}]})");
    AiEndpoints endpoints;
    endpoints.local = settings;
    ClassificationRun run =
        run_classification_request(LOCAL_MODEL, "p", TEST_KEYS, transport, endpoints);
    EXPECT_EQ(run.error, NO_JSON_FOUND);
    EXPECT_EQ(run.reply, "no json ***");
}

TEST(LocalClient, RefusedSchemaIsSentOncePlain) {
    FakeService service;
    service.queue(
        400, R"({"error":{"message":"'response_format' of type 'json_schema' is not supported"}})");
    service.answer(200, OK_REPLY);
    CurlTransport transport;
    LocalAiSettings settings{service.base_url() + "/v1", "qwen", ""};
    EXPECT_EQ(outcome([&] { return call_local(settings, "p", {"食費"}, transport); }),
              "{\"店D\": \"食費\"}");
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].body.find("response_format"), std::string::npos);
    EXPECT_EQ(requests[1].body, R"({"model":"qwen","messages":[{"role":"user","content":"p"}]})");

    // A second refusal is not retried again: it fails as any 400 does.
    FakeService stubborn;
    stubborn.answer(400, R"({"error":"failed to parse grammar"})");
    LocalAiSettings other{stubborn.base_url() + "/v1", "qwen", ""};
    EXPECT_EQ(outcome([&] { return call_local(other, "p", {"食費"}, transport); }),
              "FAIL: 400 Client Error: Bad Request for url: " + stubborn.base_url() +
                  "/v1/chat/completions");
    EXPECT_EQ(stubborn.requests().size(), 2u);
}

TEST(LocalClient, OtherBadRequestsAreNotRetried) {
    FakeService service;
    service.answer(400, R"({"error":{"message":"context length exceeded"}})");
    CurlTransport transport;
    LocalAiSettings settings{service.base_url() + "/v1", "qwen", ""};
    EXPECT_EQ(outcome([&] { return call_local(settings, "p", {"食費"}, transport); }),
              "FAIL: 400 Client Error: Bad Request for url: " + service.base_url() +
                  "/v1/chat/completions");
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_TRUE(refuses_structured_output("Unsupported: RESPONSE_FORMAT"));
    EXPECT_FALSE(refuses_structured_output("context length exceeded"));
}

// A transport that must never be used: it fails the test and connects nowhere.
class NoTransport : public HttpTransport {
  public:
    HttpReply post(const std::string& url, const HttpHeaders&, const std::string&,
                   const CancelToken*) override {
        ADD_FAILURE() << "a request was made to " << url;
        throw HttpTransportError("no transport");
    }
};

TEST(LocalClient, FailsBeforeAnyRequestWhenNotConfiguredOrRefused) {
    NoTransport transport;
    EXPECT_EQ(outcome([&] {
                  return call_local({"http://127.0.0.1:9/v1", "", ""}, "p", {}, transport);
              }),
              "FAIL: " + LOCAL_AI_NOT_CONFIGURED);
    EXPECT_EQ(
        outcome([&] {
            return call_local({"http://8.8.8.8/v1", "m", ""}, "p", {}, transport);
        }),
        "FAIL: http://はこのマシンかプライベートネットワークのアドレスにだけ使えます。それ以外"
        "はhttps://にしてください: 8.8.8.8");
}

}  // namespace
}  // namespace torvane
