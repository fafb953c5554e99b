// Runs the built batch tool's suggest command against the fake AI service on 127.0.0.1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_runner.h"
#include "support/fake_service.h"
#include "support/silent_service.h"

namespace {

namespace fs = std::filesystem;
using torvane::testing::FakeService;

std::string openai_reply(const std::string& content) {
    return nlohmann::ordered_json{{"choices", {{{"message", {{"content", content}}}}}}}.dump();
}

class SuggestCommand : public torvane::testing::CliTest {
  protected:
    void SetUp() override {
        write("kamoku.txt", "[食費=店A]\n[通信費=店C]\n");
        write("kamokuset.txt", "[支出]\n食費=X\n[未分類]\n未分類=?\n");
        write("key.txt", "OPENAI_API_KEY=sk-OPENAI-SECRET-1\n");
        write("card.csv",
              "日付,摘要,金額\n2025/01/05,店D,98765\n2025/01/06,店A,2\n"
              "2025/01/07,店E,43210\n");
    }
    void local_endpoint(const std::string& extra = "") {
        write("ai.txt",
              "LOCAL_AI_URL=" + service_.base_url() + "/v1\nLOCAL_AI_MODEL=qwen\n" + extra);
    }
    FakeService service_;
};

TEST_F(SuggestCommand, ClassifiesWithTheLocalModelAndAppends) {
    local_endpoint();
    // A name that was never sent ("店") is shown but not appended.
    service_.answer(
        200,
        openai_reply("```json\n{\"店E\": \"新規科目\", \"店D\": \"食費\", \"店\": \"食費\"}\n```"));
    fs::path out = base_ / "pairs.csv";
    Run result = run("suggest " + file("card.csv") + " --append -o '" + out.string() + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    // In prompt order, as CSV with a byte-order mark and CR LF.
    EXPECT_EQ(read(out), "\xEF\xBB\xBF店名,科目\r\n店D,食費\r\n店E,新規科目\r\n店,食費\r\n");

    auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.path, "/v1/chat/completions");
    EXPECT_EQ(r.headers.count("Authorization"), 0u);
    // Shop and account names only: no amounts, dates or the OpenAI key.
    for (const char* absent : {"98765", "43210", "2025/01", "sk-OPENAI-SECRET-1"}) {
        EXPECT_EQ(r.body.find(absent), std::string::npos) << absent;
    }
    auto body = nlohmann::ordered_json::parse(r.body);
    EXPECT_EQ(body["model"], "qwen");
    EXPECT_NE(body["messages"][0]["content"].get<std::string>().find("    - 店D\n- 店E\n"),
              std::string::npos);
    EXPECT_EQ(body["response_format"]["json_schema"]["schema"]["additionalProperties"]["enum"],
              nlohmann::ordered_json::array({"未分類", "通信費", "食費"}));

    // Appended as approving every pair does: grouped by account in answer order, backup made.
    const std::string rules = read(base_ / "kamoku.txt");
    EXPECT_TRUE(rules.starts_with("[食費=店A]\n[通信費=店C]\n\n# --- AIによる自動追加 (")) << rules;
    EXPECT_TRUE(rules.ends_with(") ---\n[新規科目=店E]\n[食費=店D]\n")) << rules;
    EXPECT_EQ(read(base_ / "kamoku.txt.backup"), "[食費=店A]\n[通信費=店C]\n");
    EXPECT_NE(result.err.find("✓ 2件の店名をAI分類・更新しました"), std::string::npos)
        << result.err;

    // Run again: nothing is unknown any more.
    Run again = run("suggest " + file("card.csv"));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "");
    EXPECT_TRUE(again.err.ends_with("未分類の項目はありません\n")) << again.err;
    EXPECT_EQ(service_.requests().size(), 1u);
}

TEST_F(SuggestCommand, LocalKeyIsSentAndRefusedSchemaRetriedPlain) {
    local_endpoint("LOCAL_AI_KEY=local-KEY-3\n");
    service_.queue(400, R"({"error":"json_schema is not supported"})");
    service_.answer(200, openai_reply("{\"店D\": \"食費\", \"店E\": \"通信費\"}"));
    Run result = run("suggest " + file("card.csv") + " --model local");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "\xEF\xBB\xBF店名,科目\r\n店D,食費\r\n店E,通信費\r\n");
    auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.headers.find("Authorization")->second, "Bearer local-KEY-3");
    }
    EXPECT_EQ(requests[1].body.find("response_format"), std::string::npos);
    // Without --append the rule file is left alone.
    EXPECT_EQ(read(base_ / "kamoku.txt"), "[食費=店A]\n[通信費=店C]\n");
    EXPECT_FALSE(fs::exists(base_ / "kamoku.txt.backup"));
}

TEST_F(SuggestCommand, FailuresExitOneWithTheWindowsText) {
    local_endpoint();
    service_.answer(200, openai_reply("分類できませんでした"));
    Run result = run("suggest " + file("card.csv") + " --append");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("AI分類に失敗しました: AIの応答からJSON形式を検出できませんでした\n\n"
                              "生の応答:\n分類できませんでした..."),
              std::string::npos)
        << result.err;
    EXPECT_EQ(read(base_ / "kamoku.txt"), "[食費=店A]\n[通信費=店C]\n");

    write("ai.txt", "LOCAL_AI_URL=http://8.8.8.8/v1\nLOCAL_AI_MODEL=qwen\n");
    Run refused = run("suggest " + file("card.csv"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("http://はこのマシンかプライベートネットワークのアドレスにだけ使えま"
                               "す。それ以外はhttps://にしてください: 8.8.8.8"),
              std::string::npos)
        << refused.err;

    fs::remove(base_ / "ai.txt");
    Run unset = run("suggest " + file("card.csv") + " --model local");
    EXPECT_EQ(unset.status, 1);
    EXPECT_NE(unset.err.find("ai.txtにLOCAL_AI_URLとLOCAL_AI_MODELを設定してください"),
              std::string::npos)
        << unset.err;
    // Without ai.txt a hosted model must be named: nothing is sent anywhere by default.
    EXPECT_EQ(run("suggest " + file("card.csv")).status, 2);
    EXPECT_EQ(run("suggest " + file("card.csv") + " --model gpt-4").status, 2);
    EXPECT_EQ(run("suggest").status, 2);
    EXPECT_EQ(service_.requests().size(), 1u);
}

// The pairs kamoku.txt can hold are appended; those its rule grammar would split or cut are
// listed on standard error, never written, and the run ends with exit 1.
TEST_F(SuggestCommand, PairsTheRuleFileCannotHoldAreListedAndFailTheRun) {
    local_endpoint();
    write("card.csv", "摘要,金額\nAMAZON.CO.JP:A,1\n店D,2\n店F],3\n店G,4\n店H,5\nABCマート,6\n");
    service_.answer(200, openai_reply("{\"AMAZON.CO.JP:A\": \"食費\", \"店D\": \"食費\", "
                                      "\"店F]\": \"食費\", \"店G\": \"食[費\", "
                                      "\"店H\": \"通\\u0000信費\", \"ABCマート\": \"被服費\"}"));
    Run result = run("suggest " + file("card.csv") + " --append");
    EXPECT_EQ(result.status, 1) << result.err;
    const std::string rules = read(base_ / "kamoku.txt");
    EXPECT_TRUE(rules.ends_with(") ---\n[食費=店D]\n[被服費=ABCマート]\n")) << rules;
    EXPECT_TRUE(
        result.err.ends_with("✓ 2件の店名をAI分類・更新しました\n"
                             "kamoku.txtに書けないため追加しなかった項目 (4件):\n"
                             "  AMAZON.CO.JP:A → 食費: 店名に「:」を含むため追加できません\n"
                             "  店F] → 食費: 店名が「]」で終わるため追加できません\n"
                             "  店G → 食[費: 科目名に「[」を含むため追加できません\n"
                             "  店H → 通\\x00信費: 制御文字を含むため追加できません\n"))
        << result.err;
    // Read back, the rules give the piece "A" no account: ABCマート is 被服費, not 食費.
    Run classified = run("unclassified " + file("card.csv"));
    EXPECT_EQ(classified.out, "AMAZON.CO.JP:A\n店F]\n店G\n店H\n");
}

// An ai.txt that cannot be read is reported as such, not as one that names no model; an output
// that names a definition file is refused before anything is sent.
TEST_F(SuggestCommand, UnreadableAiFileAndDefinitionFileOutputsStopBeforeSending) {
    write("ai.txt", "LOCAL_AI_URL=" + service_.base_url() + "/v1\n\xFF\n");
    Run unreadable = run("suggest " + file("card.csv"));
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("ai.txtの読み込みに失敗: "), std::string::npos) << unreadable.err;
    EXPECT_EQ(unreadable.err.find("names no local model"), std::string::npos) << unreadable.err;

    local_endpoint();
    service_.answer(200, openai_reply("{\"店D\": \"食費\"}"));
    Run over_rules = run("suggest " + file("card.csv") + " --append -o " + file("kamoku.txt"));
    EXPECT_EQ(over_rules.status, 1);
    EXPECT_EQ(over_rules.err, "-o " + (base_ / "kamoku.txt").string() +
                                  ": 定義ファイル kamoku.txt には書き出せません\n");
    EXPECT_EQ(read(base_ / "kamoku.txt"), "[食費=店A]\n[通信費=店C]\n");
    EXPECT_FALSE(fs::exists(base_ / "kamoku.txt.backup"));
    EXPECT_TRUE(service_.requests().empty());
}

TEST_F(SuggestCommand, AFailedBatchIsNamedAndTheAnsweredOnesAreWrittenNotAppended) {
    local_endpoint();
    std::string csv = "摘要,金額\n";
    for (int i = 1; i <= 301; ++i) {
        csv += "店" + std::to_string(1000 + i) + ",1\n";
    }
    write("card.csv", csv);
    // The two batches run at the same time; the second one's request fails.
    service_.route("- 店1301", 500, "{}");
    service_.answer(200, openai_reply("{\"店1001\": \"食費\"}"));
    Run result = run("suggest " + file("card.csv") + " --append");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("AI分類中... (1/2)\nAI分類中... (2/2)\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("AI分類に失敗しました: バッチ 2/2: 500 Server Error"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "\xEF\xBB\xBF店名,科目\r\n店1001,食費\r\n");
    EXPECT_EQ(read(base_ / "kamoku.txt"), "[食費=店A]\n[通信費=店C]\n");
}

TEST_F(SuggestCommand, TheLocalEndpointIsReachedWithoutTheProxyOfTheEnvironment) {
    local_endpoint("LOCAL_AI_KEY=local-KEY-3\n");
    service_.answer(200, openai_reply("{\"店D\": \"食費\"}"));
    // An office desktop's settings: every proxy variable names the stand-in, which must get
    // nothing (neither the prompt nor the key).
    torvane::testing::SilentService proxy;
    const char* const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY"};
    for (const char* name : names) {
        ::setenv(name, proxy.base_url().c_str(), 1);
    }
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        ::unsetenv(name);
    }
    Run result = run("suggest " + file("card.csv"));
    for (const char* name : names) {
        ::unsetenv(name);
    }
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(service_.requests().size(), 1u);
    EXPECT_FALSE(proxy.contacted());
}

TEST_F(SuggestCommand, AnOutputThatCannotBeWrittenIsRefusedBeforeAnythingIsSent) {
    local_endpoint();
    service_.answer(200, openai_reply("{\"店D\": \"食費\"}"));
    for (const fs::path& target : {base_ / "no-such-folder/pairs.csv", base_}) {
        SCOPED_TRACE(target.string());
        Run result = run("suggest " + file("card.csv") + " -o '" + target.string() + "'");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("\nCSVのエクスポートに失敗: "), std::string::npos) << result.err;
    }
    EXPECT_TRUE(service_.requests().empty());
}

// Starts the tool with `args` (no shell between), standard error into `err_file`.
pid_t start_tool(const std::vector<std::string>& args, const fs::path& err_file) {
    std::vector<char*> argv;
    std::string program = TORVANE_CLI;
    argv.push_back(program.data());
    std::vector<std::string> words = args;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

TEST_F(SuggestCommand, CtrlCEndsTheRunCleanly) {
    local_endpoint();
    // The request waits at the service until Ctrl+C comes.
    service_.hold("店D");
    write("kamoku.txt.backup", "former backup\n");
    const fs::path out = base_ / "pairs.csv";
    write("pairs.csv", "former output\n");
    const fs::path err_file = base_ / "stderr.txt";
    const pid_t pid = start_tool({"--base", base_.string(), "suggest",
                                  (base_ / "card.csv").string(), "--append", "-o", out.string()},
                                 err_file);
    ASSERT_GT(pid, 0);
    // Waits for the request to arrive (the tool's start and import take a moment).
    for (int i = 0; i < 1000 && service_.requests().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(service_.requests().size(), 1u);
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    service_.release();
    // It ended on its own, with the status a shell gives a command stopped by Ctrl+C, and left
    // every file as it was.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(read(err_file).ends_with("AI分類を中止しました\n")) << read(err_file);
    EXPECT_EQ(read(out), "former output\n");
    EXPECT_EQ(read(base_ / "kamoku.txt"), "[食費=店A]\n[通信費=店C]\n");
    EXPECT_EQ(read(base_ / "kamoku.txt.backup"), "former backup\n");
    // No temporary file is left beside the output.
    for (const auto& entry : fs::directory_iterator(base_)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << entry.path();
    }
}

}  // namespace
