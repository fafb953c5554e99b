/*
 * Tests the Gemini and OpenAI clients over a real CurlTransport, against a local FakeService and
 * bare loopback sockets. Request tests check the path, the headers and the exact JSON body, and
 * that the API key appears only in its own header. Table-driven reply cases go through
 * run_reply_cases, which turns each reply into either the answer or "FAIL: " plus the CommandError
 * text. The CurlTransport tests open their own sockets with open_loopback and serve raw HTTP from
 * a thread (serve_once, serve_trickling) to reach refused connections, time-outs, custom reason
 * phrases and oversized replies. Cancellation and URL key masking end the file.
 */
#include "core/ai/clients.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/ai/classification.h"
#include "core/report.h"
#include "support/fake_service.h"
#include "support/shared_values.h"

namespace torvane {
namespace {

using testing::FakeService;

using testing::TEST_KEYS;

// What a call gave: the answer text, or the failure text prefixed with "FAIL: ".
std::string outcome(const std::function<std::string()>& call) {
    // Only CommandError becomes text; any other exception leaves the test as an error, so an
    // unexpected failure type is never mistaken for an expected message.
    try {
        return call();
    } catch (const CommandError& e) {
        return "FAIL: " + e.message();
    }
}

std::string header(const testing::RecordedRequest& r, const std::string& name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? "<none>" : it->second;
}

TEST(GeminiClient, SendsRequestWithKeyOnlyInItsHeader) {
    FakeService service;
    service.answer(200, R"({"candidates":[{"content":{"parts":[{"text":"答え"}]}}]})");
    CurlTransport transport;
    // The prompt holds a line break and quotes, so the body check below also pins how the text is
    // escaped into JSON.
    EXPECT_EQ(
        call_gemini("gemini-2.5-flash", "店名\n\"一覧\"", TEST_KEYS, transport, service.base_url()),
        "答え");
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.path, "/v1beta/models/gemini-2.5-flash:generateContent");
    // An empty query shows the key is not put in the URL.
    EXPECT_EQ(r.query, "");
    EXPECT_EQ(header(r, "Content-Type"), "application/json");
    EXPECT_EQ(header(r, "x-goog-api-key"), TEST_KEYS.gemini);
    EXPECT_EQ(header(r, "Authorization"), "<none>");
    EXPECT_EQ(r.body, R"({"contents":[{"parts":[{"text":"店名\n\"一覧\""}]}]})");
    // The key travels in its header and nowhere else.
    for (const auto& [name, value] : r.headers) {
        // Every other header is searched for the key, so a key leaking into any other header fails
        // with that header's name.
        if (name != "x-goog-api-key") {
            EXPECT_EQ(value.find(TEST_KEYS.gemini), std::string::npos) << name;
        }
    }
    EXPECT_EQ(r.body.find(TEST_KEYS.gemini), std::string::npos);
}

TEST(OpenAiClient, SendsRequestWithBearerKey) {
    FakeService service;
    service.answer(200, R"({"choices":[{"message":{"role":"assistant","content":"答え"}}]})");
    CurlTransport transport;
    EXPECT_EQ(call_openai("gpt-5-nano", "プロンプト", TEST_KEYS, transport, service.base_url()),
              "答え");
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.path, "/v1/chat/completions");
    EXPECT_EQ(r.query, "");
    EXPECT_EQ(header(r, "Content-Type"), "application/json");
    EXPECT_EQ(header(r, "Authorization"), "Bearer " + TEST_KEYS.openai);
    EXPECT_EQ(header(r, "x-goog-api-key"), "<none>");
    // The body is compared byte for byte, so member order, model name and message shape are all
    // fixed.
    EXPECT_EQ(r.body,
              R"({"model":"gpt-5-nano","messages":[{"role":"user","content":"プロンプト"}]})");
    EXPECT_EQ(r.body.find(TEST_KEYS.openai), std::string::npos);
}

TEST(AiClients, MissingKeyFailsWithoutRequest) {
    FakeService service;
    CurlTransport transport;
    // Both endpoints point at the same service, so a request sent by either client would show up
    // in its record, which is checked at the end.
    AiEndpoints endpoints{service.base_url(), service.base_url()};
    EXPECT_EQ(outcome([&] {
                  // The keys are given as {OpenAI key, Gemini key}: here the Gemini slot is empty,
                  // and in the next call the OpenAI slot is.
                  return call_model("gemini-2.5-pro", "p", {"sk", ""}, transport, endpoints);
              }),
              "FAIL: Gemini APIキーが設定されていません");
    EXPECT_EQ(outcome([&] {
                  return call_model("gpt-5-nano", "p", {"", "g"}, transport, endpoints);
              }),
              "FAIL: OpenAI APIキーが設定されていません");
    // A model name that neither client handles gives an empty answer, not a failure, and sends
    // nothing.
    EXPECT_EQ(outcome([&] { return call_model("claude", "p", TEST_KEYS, transport, endpoints); }),
              "");
    // A key goes into a header line, where a line break or a NUL would cut it or add a header of
    // its own: refused before any request.
    for (const std::string& bad :
         {std::string("sk-A\r\nX-Extra: 1"), std::string("sk-A\0B", 6), std::string("sk-A\tB")}) {
        // The tab shows that any control character is refused, not only line breaks and NUL; the
        // explicit length 6 keeps the NUL inside the string.
        EXPECT_EQ(outcome([&] {
                      return call_model("gemini-2.5-pro", "p", {"", bad}, transport, endpoints);
                  }),
                  "FAIL: Gemini APIキーに制御文字が含まれています");
        EXPECT_EQ(outcome([&] {
                      return call_model("gpt-5-nano", "p", {bad, ""}, transport, endpoints);
                  }),
                  "FAIL: OpenAI APIキーに制御文字が含まれています");
    }
    // No call in this test reached the service, whether it failed on a missing key or a bad key,
    // or named an unknown model.
    EXPECT_TRUE(service.requests().empty());
}

// One reply the service gives back, with the outcome the client must turn it into; the name labels
// the case in failure output.
struct ReplyCase {
    const char* name;
    int status;
    std::string body;
    // The answer, or "FAIL: " + failure text. "PORT" stands for the server's port; a trailing
    // "*" asks only for that beginning.
    std::string expected;
};

enum class Service { Gemini, OpenAi };

void run_reply_cases(const std::vector<ReplyCase>& cases, Service kind) {
    FakeService service;
    CurlTransport transport;
    const std::string port = service.base_url().substr(std::string("http://127.0.0.1:").size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer(c.status, c.body);
        std::string got = outcome([&] {
            return kind == Service::Gemini
                       ? call_gemini("gemini-2.5-flash", "p", TEST_KEYS, transport,
                                     service.base_url())
                       : call_openai("gpt-5-nano", "p", TEST_KEYS, transport, service.base_url());
        });
        std::string expected = c.expected;
        if (auto at = expected.find("PORT"); at != std::string::npos) {
            expected.replace(at, 4, port);
        }
        // A trailing "*" switches to a prefix check, for texts whose tail is not fixed, such as
        // the JSON parser's message.
        if (expected.ends_with("*")) {
            expected.pop_back();
            EXPECT_TRUE(got.starts_with(expected)) << got;
        } else {
            EXPECT_EQ(got, expected);
        }
        // Both keys are checked whichever service was called, so a failure text never carries
        // either.
        EXPECT_EQ(got.find(TEST_KEYS.gemini), std::string::npos);
        EXPECT_EQ(got.find(TEST_KEYS.openai), std::string::npos);
    }
}

TEST(GeminiClient, RepliesGiveAnswerOrFailureText) {
    // HTTP failures name the full request URL, which holds the model but no key; run_reply_cases
    // fills in PORT.
    const std::string url = "http://127.0.0.1:PORT/v1beta/models/gemini-2.5-flash:generateContent";
    // The cases show the order of checks. The HTTP status comes first, even over an error body.
    // JSON parsing comes next. When candidates are missing or empty, an error member gives the
    // text. When the first candidate has no parts, SAFETY reports a block. Only then is the shape
    // checked down to parts[0].text. Shape failures end with the whole reply dumped compactly,
    // keeping its member order.
    run_reply_cases(
        {
            {"first part of first candidate", 200,
             R"({"candidates":[{"content":{"parts":[{"text":"A"},{"text":"B"}]}},)"
             R"({"content":{"parts":[{"text":"C"}]}}]})",
             "A"},
            {"SAFETY ignored when parts present", 200,
             R"({"candidates":[{"content":{"parts":[{"text":"ok"}]},"finishReason":"SAFETY"}]})",
             "ok"},
            {"empty candidates with error", 200,
             R"({"candidates":[],"error":{"code":1,"message":"quota exceeded"}})",
             "FAIL: AIからの応答が不正です: quota exceeded"},
            {"null candidates with error", 200, R"({"candidates":null,"error":{"message":"M"}})",
             "FAIL: AIからの応答が不正です: M"},
            {"no candidates, no error", 200, R"({"b":1,"a":[true,null]})",
             R"(FAIL: AIからの応答が不正です (candidatesなし): {"b":1,"a":[true,null]})"},
            {"reply not an object", 200, "[1,2]",
             "FAIL: AIからの応答が不正です (candidatesなし): [1,2]"},
            {"blocked", 200, R"({"candidates":[{"finishReason":"SAFETY"}]})",
             "FAIL: AIの応答が安全上の理由でブロックされました。"},
            {"blocked, content without parts", 200,
             R"({"candidates":[{"content":{"role":"model"},"finishReason":"SAFETY"}]})",
             "FAIL: AIの応答が安全上の理由でブロックされました。"},
            {"content without parts", 200,
             R"({"candidates":[{"content":{},"finishReason":"STOP"}]})",
             R"(FAIL: AIからの応答が不正です (content/partsなし): {"candidates":[{"content":{},"finishReason":"STOP"}]})"},
            {"empty parts", 200, R"({"candidates":[{"content":{"parts":[]}}]})",
             R"(FAIL: AIからの応答が不正です (partsが空です): {"candidates":[{"content":{"parts":[]}}]})"},
            {"part without text", 200, R"({"candidates":[{"content":{"parts":[{}]}}]})",
             R"(FAIL: AIからの応答が不正です (parts[0]にtextがありません): {"candidates":[{"content":{"parts":[{}]}}]})"},
            {"text not text", 200, R"({"candidates":[{"content":{"parts":[{"text":5}]}}]})",
             R"(FAIL: AIからの応答が不正です (parts[0].textが文字列ではありません): {"candidates":[{"content":{"parts":[{"text":5}]}}]})"},
            {"candidates not a list", 200, R"({"candidates":"x"})",
             R"(FAIL: AIからの応答が不正です (candidatesが配列ではありません): {"candidates":"x"})"},
            {"body not JSON", 200, "<html>oops</html>",
             "FAIL: parse error at line 1, column 1: syntax error while parsing value*"},
            {"401 with error body", 401, R"({"error":{"message":"bad key"}})",
             "FAIL: 401 Client Error: Unauthorized for url: " + url},
            {"502 with HTML body", 502, "<html><body>Bad gateway</body></html>",
             "FAIL: 502 Server Error: Bad Gateway for url: " + url},
            {"echoed key is masked", 200,
             R"({"candidates":[],"error":{"message":"API key GEMINI-SECRET-2 not valid"}})",
             "FAIL: AIからの応答が不正です: API key *** not valid"},
        },
        Service::Gemini);
}

TEST(OpenAiClient, RepliesGiveAnswerOrFailureText) {
    // As with Gemini, only the first choice counts and its finish reason plays no part; an error
    // member without a message is reported as its compact JSON.
    run_reply_cases(
        {
            {"first choice", 200,
             R"({"choices":[{"message":{"content":"A"},"finish_reason":"length"},)"
             R"({"message":{"content":"B"}}]})",
             "A"},
            {"empty choices with error", 200, R"({"choices":[],"error":{"message":"M"}})",
             "FAIL: AIからの応答が不正です: M"},
            {"error without message", 200, R"({"error":{"code":7}})",
             R"(FAIL: AIからの応答が不正です: {"code":7})"},
            {"no choices, no error", 200, R"({"id":"x"})",
             R"(FAIL: AIからの応答が不正です (choicesなし): {"id":"x"})"},
            {"choice without message", 200, R"({"choices":[{}]})",
             R"(FAIL: AIからの応答が不正です (choices[0]にmessageがありません): {"choices":[{}]})"},
            {"message without content", 200, R"({"choices":[{"message":{}}]})",
             R"(FAIL: AIからの応答が不正です (choices[0].messageにcontentがありません): {"choices":[{"message":{}}]})"},
            {"null content", 200, R"({"choices":[{"message":{"content":null}}]})",
             R"(FAIL: AIからの応答が不正です (choices[0].message.contentが文字列ではありません): {"choices":[{"message":{"content":null}}]})"},
            {"body not JSON", 200, "",
             "FAIL: parse error at line 1, column 1: syntax error while parsing value*"},
            {"429", 429, "{}",
             "FAIL: 429 Client Error: Too Many Requests for url: "
             "http://127.0.0.1:PORT/v1/chat/completions"},
            {"echoed key is masked", 200, R"({"error":{"message":"key sk-OPENAI-SECRET-1"}})",
             "FAIL: AIからの応答が不正です: key ***"},
            // A redirect is never followed, and its body is no answer to parse.
            {"302", 302, "",
             "FAIL: 302 Found: リダイレクトには従いません (url: "
             "http://127.0.0.1:PORT/v1/chat/completions)"},
            {"307", 307, "<html>moved</html>",
             "FAIL: 307 Temporary Redirect: リダイレクトには従いません (url: "
             "http://127.0.0.1:PORT/v1/chat/completions)"},
        },
        Service::OpenAi);
}

// Binds a TCP socket to a free port on 127.0.0.1, listening if asked, and gives the base URL of
// that port. Call it through ASSERT_NO_FATAL_FAILURE: a failed step stops the test.
void open_loopback(bool listening, int& fd, std::string& base) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // A zeroed address has port 0, so bind lets the system pick a free port; getsockname then
    // reads back which one it chose.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (listening) {
        // Without listen, connecting is refused. With it, the system completes connections into
        // the backlog of 4 even though nothing ever calls accept.
        ASSERT_EQ(::listen(fd, 4), 0);
    }
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

TEST(CurlTransport, RefusedConnectionFails) {
    // A port that was bound and closed again: nothing listens there.
    int fd = -1;
    std::string base;
    ASSERT_NO_FATAL_FAILURE(open_loopback(false, fd, base));
    ::close(fd);
    CurlTransport transport;
    std::string got =
        outcome([&] { return call_gemini("gemini-2.5-flash", "p", TEST_KEYS, transport, base); });
    // The text after the prefix comes from the transport and is not fixed, hence a prefix check.
    EXPECT_TRUE(got.starts_with("FAIL: Couldn't connect to server")) << got;
    EXPECT_EQ(got.find(TEST_KEYS.gemini), std::string::npos);
}

TEST(CurlTransport, SilentServerTimesOut) {
    // Listens, so the connection is made, but never reads or answers.
    int fd = -1;
    std::string base;
    ASSERT_NO_FATAL_FAILURE(open_loopback(true, fd, base));
    // Custom CurlSettings replace the defaults so that the time-out comes quickly.
    CurlTransport transport(CurlSettings{5, 1});
    std::string got =
        outcome([&] { return call_openai("gpt-5-nano", "p", TEST_KEYS, transport, base); });
    ::close(fd);
    EXPECT_TRUE(got.starts_with("FAIL: Timeout was reached")) << got;
    EXPECT_EQ(got.find(TEST_KEYS.openai), std::string::npos);
}

// Answers one connection on the listening socket with `reply`, one byte every `gap`, for as long
// as the client stays; then closes it.
std::thread serve_trickling(int fd, std::string reply, std::chrono::milliseconds gap) {
    return std::thread([fd, reply = std::move(reply), gap] {
        int client = ::accept(fd, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        for (char c : reply) {
            // MSG_NOSIGNAL makes a send to a client that has gone return an error instead of
            // raising SIGPIPE, which would kill the test process; the loop then stops.
            if (::send(client, &c, 1, MSG_NOSIGNAL) != 1) {
                break;
            }
            std::this_thread::sleep_for(gap);
        }
        ::close(client);
    });
}

TEST(CurlTransport, AReplyTricklingInEndsAtTheTotalLimit) {
    // Two bytes a second never trip the low-speed limit; only the limit on the whole exchange
    // ends it, long before the reply (a valid one) would be complete.
    int fd = -1;
    std::string base;
    ASSERT_NO_FATAL_FAILURE(open_loopback(true, fd, base));
    // The body is a valid answer, so only a time-out can make the outcome a failure.
    const std::string body = R"({"choices":[{"message":{"content":"A"}}]})";
    std::thread server =
        serve_trickling(fd,
                        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body,
                        std::chrono::milliseconds(500));
    CurlSettings settings;
    settings.low_speed_time_seconds = 1;
    settings.total_timeout_seconds = 2;
    CurlTransport transport(settings);
    std::string got =
        outcome([&] { return call_openai("gpt-5-nano", "p", TEST_KEYS, transport, base); });
    // The server thread ends once the client has gone and a send fails; join waits for that before
    // the socket is closed.
    server.join();
    ::close(fd);
    EXPECT_TRUE(got.starts_with("FAIL: Timeout was reached")) << got;
}

// Answers one connection on the listening socket with `reply` as it stands, then closes it.
std::thread serve_once(int fd, std::string reply) {
    return std::thread([fd, reply = std::move(reply)] {
        int client = ::accept(fd, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        // Read the request up to its body (the body is short and follows in the same packets).
        std::string request;
        char buffer[4096];
        // Reading stops at the blank line that ends the headers, or when the client closes or a
        // read fails.
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(n));
        }
        (void)!::write(client, reply.data(), reply.size());
        ::shutdown(client, SHUT_WR);
        while (::read(client, buffer, sizeof buffer) > 0) {
        }
        ::close(client);
    });
}

TEST(CurlTransport, KeepsReasonPhraseOfStatusLine) {
    // A bare server, since the usual libraries only send the standard phrases.
    int fd = -1;
    std::string base;
    ASSERT_NO_FATAL_FAILURE(open_loopback(true, fd, base));
    // The phrase is not the standard one for 503, so the expected text can only come from the
    // status line as received.
    std::thread server = serve_once(
        fd,
        "HTTP/1.1 503 Down For Maintenance\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    CurlTransport transport;
    std::string got =
        outcome([&] { return call_openai("gpt-5-nano", "p", TEST_KEYS, transport, base); });
    server.join();
    ::close(fd);
    EXPECT_EQ(got, "FAIL: 503 Server Error: Down For Maintenance for url: " + base +
                       "/v1/chat/completions");
}

TEST(CurlTransport, OversizedReplyStopsWithSizeText) {
    // Announced by its length: refused before any of it is kept.
    FakeService service;
    // One byte over MAX_REPLY_BYTES; the expected text gives the limit as 33554432 and the
    // announced length as 33554433.
    service.answer(200, std::string(MAX_REPLY_BYTES + 1, ' '));
    CurlTransport transport;
    EXPECT_EQ(outcome([&] {
                  return call_gemini("gemini-2.5-flash", "p", TEST_KEYS, transport,
                                     service.base_url());
              }),
              "FAIL: AIの応答が大きすぎます (33554433バイト、上限 33554432バイト)");

    // No length announced: stopped once the body passes the limit.
    int fd = -1;
    std::string base;
    ASSERT_NO_FATAL_FAILURE(open_loopback(true, fd, base));
    std::thread server =
        serve_once(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'x'));
    CurlSettings small;
    small.max_reply_bytes = 1000;
    CurlTransport limited(small);
    std::string got =
        outcome([&] { return call_openai("gpt-5-nano", "p", TEST_KEYS, limited, base); });
    server.join();
    ::close(fd);
    // How many bytes had arrived when it stopped depends on how the body was split, so only the
    // beginning and end of the text are fixed.
    EXPECT_TRUE(got.starts_with("FAIL: AIの応答が大きすぎます (")) << got;
    EXPECT_TRUE(got.ends_with("バイト以上、上限 1000バイト)")) << got;
}

TEST(CancelToken, EndsRequestToSilentServerAtOnce) {
    using namespace std::chrono_literals;
    // Listens, so the connection is made, but never answers; the time-outs stay at 120 s.
    int fd = -1;
    std::string base;
    ASSERT_NO_FATAL_FAILURE(open_loopback(true, fd, base));
    CurlTransport transport;
    CancelToken cancel;
    // Set by the worker and read by this thread while the worker runs, hence atomic.
    std::atomic<bool> returned{false};
    ClassificationRun run;
    const auto start = std::chrono::steady_clock::now();
    // The request runs on its own thread so this one can cancel it; run is read only after join.
    std::thread worker([&] {
        run = run_classification_request("gpt-5-nano", "p", TEST_KEYS, transport, {base, base},
                                         &cancel);
        returned = true;
    });
    // The pause gives the request time to connect before the token is set.
    std::this_thread::sleep_for(100ms);
    cancel.cancel();
    // Polls for up to 5 s rather than joining, so a cancel that does not work fails the test
    // instead of hanging it.
    while (!returned && std::chrono::steady_clock::now() - start < 5s) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(returned) << "the request did not end within 5 s of being cancelled";
    // Closing the listening socket resets the pending connection, so a failed test ends too.
    ::close(fd);
    worker.join();
    EXPECT_TRUE(run.cancelled);
    EXPECT_FALSE(run.answer);
    // A cancelled run reports a notice, not an error, as its failure status.
    EXPECT_EQ(run.failure_status(), (StatusUpdate{"AI分類を中止しました", Tone::Notice}));

    // A token set before the request starts: nothing is sent.
    FakeService service;
    CancelToken early;
    // The token is set before the call, so the run is marked cancelled and no request reaches the
    // service.
    early.cancel();
    ClassificationRun none =
        run_classification_request("gemini-2.5-flash", "p", TEST_KEYS, transport,
                                   {service.base_url(), service.base_url()}, &early);
    EXPECT_TRUE(none.cancelled);
    EXPECT_TRUE(service.requests().empty());
}

TEST(MaskKeyParameter, HidesKeyValues) {
    // Each pair is an input text and that text with the key value masked. Only a parameter named
    // exactly key, after "?" or "&", is masked, and its value ends at "&", a space or a quote;
    // names that merely contain "key" stay.
    const std::pair<std::string, std::string> cases[] = {
        {"404 for url: https://h/v1beta/models/m:generateContent?key=abc123",
         "404 for url: https://h/v1beta/models/m:generateContent?key=***"},
        {"https://h/p?alt=json&key=abc&x=1 and more", "https://h/p?alt=json&key=***&x=1 and more"},
        {"'https://h/p?key=abc' failed", "'https://h/p?key=***' failed"},
        {"no query; monkey=1 and ?keys=2 stay", "no query; monkey=1 and ?keys=2 stay"},
    };
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(mask_key_parameter(text), masked);
    }
}

}  // namespace
}  // namespace torvane
