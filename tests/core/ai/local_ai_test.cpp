// The local endpoint: ai.txt, the address rule, and the request it is sent.
#include "core/ai/local_ai.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "core/ai/classification.h"
#include "core/ai/clients.h"
#include "core/report.h"
#include "support/fake_service.h"
#include "support/shared_values.h"
#include "support/silent_service.h"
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
    const std::string control = "LOCAL_AI_URLに制御文字が含まれています";
    const std::string query = "LOCAL_AI_URLに?や#は使えません";
    struct Case {
        std::string url;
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
        // A leading zero makes libcurl read an octet as octal (010 is 8) or the whole host as a
        // name: 010.010.010.010 would go to 8.8.8.8.
        {"http://010.010.010.010/v1", refused + "010.010.010.010"},
        {"http://172.016.0.1/v1", refused + "172.016.0.1"},
        {"http://192.168.001.010/v1", refused + "192.168.001.010"},
        {"http://192.168.1.08/v1", refused + "192.168.1.08"},
        {"http://10.0.0.0/v1", ""},
        // libcurl stops at a NUL: the rule must not check text that is never used.
        {std::string("http://8.8.8.8\0@127.0.0.1/v1", 29), control},
        {"http://127.0.0.1\t/v1", control},
        {"http://127.0.0.1/v1\x7F", control},
        {"http://127.0.0.1/v1\u0085", control},
        // "/chat/completions" is added at the end, which after a query or fragment is no path.
        {"http://127.0.0.1:8080/v1?x=1", query},
        {"http://127.0.0.1/v1#part", query},
        {"http://127.0.0.1#@8.8.8.8/v1", query},
        {"https://api.example.com/v1?key=1", query},
        // What libcurl cannot read is refused before any request.
        {"http://127.0.0.1:99999/v1", "LOCAL_AI_URLを読み取れません"},
        {"https://a b/v1", "LOCAL_AI_URLを読み取れません"},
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
    // The host shown is the one libcurl connects to, however the URL writes it.
    EXPECT_EQ(url_host("https://010.010.010.010/v1"), "8.8.8.8");
    EXPECT_EQ(url_host("https://127.0.0.1\\@8.8.8.8/v1"), "8.8.8.8");
    endpoints.local.url = "https://0x7f.1:8080/v1";
    EXPECT_EQ(send_destination(LOCAL_MODEL, endpoints), "127.0.0.1 (qwen2.5-7b)");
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

TEST(LocalClient, AShortDummyKeyLeavesTheAnswerAlone) {
    // "EMPTY", the dummy some servers document, is no secret: a shop name holding those letters
    // stays whole, in the answer and in the raw reply.
    FakeService service;
    service.answer(200,
                   R"({"choices":[{"message":{"content":"{\"EMPTY BOTTLE BAR\": \"飲食費\"}"}}]})");
    CurlTransport transport;
    AiEndpoints endpoints;
    endpoints.local = {service.base_url() + "/v1", "qwen", "EMPTY"};
    ClassificationRun run =
        run_classification_request(LOCAL_MODEL, "p", TEST_KEYS, transport, endpoints);
    ASSERT_TRUE(run.answer) << run.error;
    EXPECT_EQ(run.answer->keys(), std::vector<std::string>{"EMPTY BOTTLE BAR"});
    EXPECT_EQ(run.reply, "{\"EMPTY BOTTLE BAR\": \"飲食費\"}");
    EXPECT_EQ(header(service.requests().at(0), "Authorization"), "Bearer EMPTY");

    // A key long enough to be secret that comes back inside a name refuses the answer whole,
    // and the raw reply shows it masked.
    service.answer(200,
                   R"({"choices":[{"message":{"content":"{\"店 local-KEY-3\": \"食費\"}"}}]})");
    endpoints.local.key = "local-KEY-3";
    run = run_classification_request(LOCAL_MODEL, "p", TEST_KEYS, transport, endpoints);
    EXPECT_FALSE(run.answer);
    EXPECT_EQ(run.error, ANSWER_HOLDS_KEY);
    EXPECT_EQ(run.reply, "{\"店 ***\": \"食費\"}");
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
    // The key goes into a header line: a line break would add a header of its own.
    for (const std::string& key :
         {std::string("k\r\nX-Extra: 1"), std::string("k\0rest", 6), std::string("k\x1B[31m")}) {
        const LocalAiSettings settings{"http://127.0.0.1:9/v1", "m", key};
        EXPECT_EQ(local_ai_settings_error(settings).value_or(""),
                  "LOCAL_AI_KEYに制御文字が含まれています");
        EXPECT_EQ(outcome([&] { return call_local(settings, "p", {}, transport); }),
                  "FAIL: LOCAL_AI_KEYに制御文字が含まれています");
    }
    EXPECT_EQ(local_ai_settings_error({"http://127.0.0.1:9/v1", "m", "k-1"}), std::nullopt);
}

// Sets (or, with nullopt, unsets) an environment variable for the length of a scope.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedVariable() { set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(LocalClient, NeverGoesThroughTheEnvironmentsProxy) {
    // The proxy stand-in takes connections and must never get one; the endpoint must get every
    // request. A request caught by the proxy fails after the short low-speed limit.
    testing::SilentService proxy;
    FakeService service;
    service.answer(200, OK_REPLY);
    CurlSettings quick;
    quick.connect_timeout_seconds = 3;
    quick.low_speed_time_seconds = 2;
    CurlTransport transport(quick);
    const LocalAiSettings settings{service.base_url() + "/v1", "qwen", "local-KEY-3"};
    const std::string http_proxy = proxy.base_url();
    const std::string socks_proxy = "socks5h://127.0.0.1:" + std::to_string(proxy.port());
    const std::pair<const char*, std::string> proxies[] = {
        {"http_proxy", http_proxy}, {"HTTP_PROXY", http_proxy}, {"ALL_PROXY", http_proxy},
        {"all_proxy", socks_proxy}, {"ALL_PROXY", socks_proxy},
    };
    // No exception for 127.0.0.1 from the environment either.
    ScopedVariable no_proxy("no_proxy", std::nullopt);
    ScopedVariable no_proxy_upper("NO_PROXY", std::nullopt);
    for (const auto& [name, value] : proxies) {
        SCOPED_TRACE(std::string(name) + "=" + value);
        ScopedVariable set(name, value);
        EXPECT_EQ(outcome([&] { return call_local(settings, "店D", {}, transport); }),
                  "{\"店D\": \"食費\"}");
    }
    EXPECT_EQ(service.requests().size(), std::size(proxies));
    EXPECT_FALSE(proxy.contacted());
}

}  // namespace
}  // namespace torvane
