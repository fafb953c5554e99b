// Large runs: batches of names, their prompts, and the requests sent one batch after another.
#include "core/ai/batches.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/fake_service.h"
#include "support/shared_values.h"

namespace torvane {
namespace {

using testing::FakeService;

using testing::TEST_KEYS;

// Produces 店1 to 店count in order, so batch k (counted from 1) holds 店(300k−299) to 店(300k).
std::vector<std::string> names(std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i <= count; ++i) {
        out.push_back("店" + std::to_string(i));
    }
    return out;
}

std::string openai_reply(const std::string& content) {
    return nlohmann::ordered_json{{"choices", {{{"message", {{"content", content}}}}}}}.dump();
}

// One account with two example shops; all prompts share these rules and symbols, so batch prompts
// differ only in their names.
KamokuData rules() {
    KamokuData data;
    data.set("食費", {"店A", "店B"});
    return data;
}

SymbolMap symbols() {
    SymbolMap map;
    map.set("未分類", "?");
    return map;
}

// An empty list still yields one empty batch, not none, and 3301 = 11 × 300 + 1 gives twelve
// batches. The joined check proves that no name is lost, repeated or reordered.
TEST(Batches, CutIntoRunsOfAtMostThreeHundred) {
    struct Case {
        std::size_t count;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {{0, {0}},
                          {1, {1}},
                          {300, {300}},
                          {301, {300, 1}},
                          {1500, {300, 300, 300, 300, 300}},
                          {3301, {300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 1}}};
    for (const auto& c : cases) {
        const std::vector<std::string> shops = names(c.count);
        auto batches = split_into_batches(shops);
        std::vector<std::size_t> sizes;
        std::vector<std::string> joined;
        for (const auto& batch : batches) {
            sizes.push_back(batch.size());
            joined.insert(joined.end(), batch.begin(), batch.end());
        }
        EXPECT_EQ(sizes, c.sizes) << c.count;
        EXPECT_EQ(joined, shops) << c.count;
    }
}

// At exactly 300 names there is one batch, and its prompt is the plain single prompt; joining one
// prompt adds no "# バッチ" header.
TEST(Batches, UpToThreeHundredNamesGiveTodaysSinglePrompt) {
    const std::vector<std::string> shops = names(300);
    const auto prompts = build_batch_prompts(rules(), symbols(), shops);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], build_prompt(rules(), symbols(), shops));
    EXPECT_EQ(batch_prompts_text(prompts), prompts[0]);
}

TEST(Batches, EachBatchPromptListsItsOwnNames) {
    const std::vector<std::string> shops = names(1500);
    const auto prompts = build_batch_prompts(rules(), symbols(), shops);
    ASSERT_EQ(prompts.size(), 5u);
    // Batch k (from 0) must equal build_prompt on names k·300 to k·300+299; for example, k = 2
    // covers 店601 to 店900.
    for (std::size_t k = 0; k < 5; ++k) {
        std::vector<std::string> own(shops.begin() + static_cast<std::ptrdiff_t>(k * 300),
                                     shops.begin() + static_cast<std::ptrdiff_t>(k * 300 + 300));
        EXPECT_EQ(prompts[k], build_prompt(rules(), symbols(), own)) << k;
    }
    // Each prompt gets a "# バッチ i/n" header and the prompts are joined with '\n', keeping any
    // trailing spaces as they are.
    EXPECT_EQ(batch_prompts_text({"one\n    ", "two\n    ", "three"}),
              "# バッチ 1/3\none\n    \n# バッチ 2/3\ntwo\n    \n# バッチ 3/3\nthree");
}

// Replies are taken in order: batch 1, batch 2 (fenced, and naming 店1 again), then a 500 for batch
// 3. With one request in flight, the run stops at the failure, so batches 4 and 5 never start and
// only three requests are made.
TEST(BatchRun, FailureInBatchThreeOfFiveKeepsTheFirstTwo) {
    FakeService service;
    service.queue(200, openai_reply("{\"店1\": \"食費\", \"店2\": \"雑費\"}"));
    service.queue(200, openai_reply("```json\n{\"店301\": \"通信費\", \"店1\": \"交際費\"}\n```"));
    service.queue(500, "{}");
    service.answer(200, openai_reply("{\"店901\": \"食費\"}"));
    CurlTransport transport;
    AiEndpoints endpoints{"https://gemini.invalid", service.base_url()};
    std::vector<std::size_t> started;
    std::vector<std::size_t> answered;
    BatchedClassification result = run_classification_batches(
        "gpt-5-nano", {"p1", "p2", "p3", "p4", "p5"}, TEST_KEYS, transport, endpoints, nullptr,
        [&](std::size_t batch, std::size_t batches) {
            EXPECT_EQ(batches, 5u);
            started.push_back(batch);
        },
        1,
        [&](std::size_t count, std::size_t batches) {
            EXPECT_EQ(batches, 5u);
            answered.push_back(count);
        });
    EXPECT_EQ(started, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(answered, (std::vector<std::size_t>{1, 2}));  // the failed batch is not counted
    EXPECT_EQ(service.requests().size(), 3u);
    EXPECT_EQ(result.batches, 5u);
    EXPECT_EQ(result.answered, 2u);
    EXPECT_EQ(result.failed_batch, 3u);
    ASSERT_TRUE(result.failure);
    EXPECT_FALSE(result.failure->cancelled);
    EXPECT_EQ(result.failure->error,
              "バッチ 3/5: 500 Server Error: Internal Server Error for url: " + service.base_url() +
                  "/v1/chat/completions");
    // Every answered pair once, in prompt order; a name answered again keeps its place.
    std::vector<std::string> pairs;
    // The merged answer keeps first-seen order: 店1 stays first yet carries batch 2's later value
    // 交際費.
    for (const auto& [name, value] : result.answer) {
        pairs.push_back(name + "=" + value.get<std::string>());
    }
    EXPECT_EQ(pairs, (std::vector<std::string>{"店1=交際費", "店2=雑費", "店301=通信費"}));
}

// With a single batch, the error carries no "バッチ 1/1" prefix, and the failure box equals the one a
// plain single request gives.
TEST(BatchRun, OneBatchFailsWithTodaysText) {
    FakeService service;
    service.answer(200, openai_reply("no object here"));
    CurlTransport transport;
    AiEndpoints endpoints{"https://gemini.invalid", service.base_url()};
    BatchedClassification result =
        run_classification_batches("gpt-5-nano", {"p"}, TEST_KEYS, transport, endpoints);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failed_batch, 1u);
    EXPECT_EQ(result.failure->error, NO_JSON_FOUND);
    EXPECT_EQ(result.failure->failure_box(),
              run_classification_request("gpt-5-nano", "p", TEST_KEYS, transport, endpoints)
                  .failure_box());
}

// LOCAL_MODEL gets two requests in flight and hosted models get one. Because concurrent bodies
// arrive in no fixed order, they are compared as a multiset.
TEST(BatchRun, TwelveLocalBatchesTwoAtATime) {
    FakeService service;
    service.answer(200, openai_reply("{\"店1\": \"食費\"}"));
    CurlTransport transport;
    AiEndpoints endpoints;
    endpoints.local = {service.base_url() + "/v1", "qwen", ""};
    std::vector<std::string> prompts;
    for (int k = 1; k <= 12; ++k) {
        prompts.push_back("p" + std::to_string(k));
    }
    std::vector<std::size_t> started;
    std::vector<std::size_t> answered;
    BatchedClassification result = run_classification_batches(
        LOCAL_MODEL, prompts, TEST_KEYS, transport, endpoints, nullptr,
        [&](std::size_t batch, std::size_t) { started.push_back(batch); },
        batch_in_flight(LOCAL_MODEL),
        [&](std::size_t count, std::size_t) { answered.push_back(count); });
    EXPECT_EQ(batch_in_flight(LOCAL_MODEL), 2u);
    EXPECT_EQ(batch_in_flight("gpt-5-nano"), 1u);
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.answered, 12u);
    EXPECT_EQ(started, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Two requests run at a time, yet the answers are counted one by one.
    EXPECT_EQ(answered, started);
    std::multiset<std::string> bodies;
    for (const auto& r : service.requests()) {
        bodies.insert(nlohmann::json::parse(r.body)["messages"][0]["content"].get<std::string>());
    }
    EXPECT_EQ(bodies, std::multiset<std::string>(prompts.begin(), prompts.end()));
}

// Cancelling from batch 2's start callback makes batch 2 count as failed with AI_CANCELLED, and
// batch 3 never starts. At most two requests are seen, because batch 2's request may or may not
// have gone out before the cancel.
TEST(BatchRun, CancelDuringBatchTwoDropsItAndSendsNoMore) {
    FakeService service;
    service.answer(200, openai_reply("{\"店1\": \"食費\"}"));
    CurlTransport transport;
    AiEndpoints endpoints{"https://gemini.invalid", service.base_url()};
    CancelToken cancel;
    BatchedClassification result =
        run_classification_batches("gpt-5-nano", {"p1", "p2", "p3"}, TEST_KEYS, transport,
                                   endpoints, &cancel, [&](std::size_t batch, std::size_t) {
                                       if (batch == 2) {
                                           cancel.cancel();
                                       }
                                   });
    EXPECT_EQ(result.answered, 1u);
    EXPECT_EQ(result.failed_batch, 2u);
    ASSERT_TRUE(result.failure);
    EXPECT_TRUE(result.failure->cancelled);
    EXPECT_EQ(result.failure->error, AI_CANCELLED);
    EXPECT_LE(service.requests().size(), 2u);
    EXPECT_EQ(result.answer.size(), 1u);
}

}  // namespace
}  // namespace torvane
