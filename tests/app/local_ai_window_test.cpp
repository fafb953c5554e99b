// The local model of ai.txt in the window: its entry in the AI model selector, the warnings for a
// file it cannot use, and a run through a stand-in OpenAI-compatible server on 127.0.0.1.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/dialogs/review_dialog.h"
#include "app/dialogs/send_confirmation_dialog.h"
#include "app/qt_text.h"
#include "app/widgets/status_line.h"
#include "app_fixture.h"
#include "support/fake_service.h"

namespace torvane::testing_support {
namespace {

std::string chat_reply(const std::string& content) {
    nlohmann::json reply = {
        {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}};
    return reply.dump();
}

class LocalAiWindowTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        write("kamoku.txt", "[食費=コンビニ]\n[通信費=電話]\n");
        write("key.txt", "OPENAI_API_KEY=test-openai-key\n");
    }
    void import_statement() {
        import_file(write("card.csv",
                          "利用日,利用店名,利用金額\n1/2,コンビニA,100\n1/3,店D,200\n"
                          "1/4,店E,300\n"));
    }
    QStringList entries() {
        QStringList texts;
        QComboBox* models = combo("aiModelCombo");
        for (int i = 0; i < models->count(); ++i) {
            texts << models->itemText(i);
        }
        return texts;
    }
    void wait_for_ai() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !app->ai_running(); }, 20000))
            << "the AI request did not finish";
    }
};

const QStringList HOSTED = {QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.5-pro"),
                            QStringLiteral("gpt-5-nano")};

TEST_F(LocalAiWindowTest, TheLocalModelRunsThroughItsOwnEndpoint) {
    torvane::testing::FakeService local;
    local.answer(200, chat_reply("```json\n{\"店D\": \"食費\", \"店E\": \"通信費\"}\n```"));
    write("ai.txt", "LOCAL_AI_URL=" + local.base_url() + "/v1\nLOCAL_AI_MODEL=qwen3-8b\n");
    start();
    EXPECT_EQ(entries(), HOSTED + QStringList{q("ローカル: qwen3-8b")});
    import_statement();
    combo("aiModelCombo")->setCurrentIndex(3);

    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    click("aiClassifyButton");
    wait_for_ai();

    auto requests = local.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/chat/completions");
    // The OpenAI key stays with OpenAI; no key is set for the local endpoint.
    EXPECT_EQ(requests[0].headers.count("Authorization"), 0u);
    EXPECT_EQ(requests[0].body.find("test-openai-key"), std::string::npos);
    nlohmann::json body = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(body["model"], "qwen3-8b");
    // Only the shop names leave the machine: no amounts, no dates.
    const std::string prompt = body["messages"][0]["content"].get<std::string>();
    // The confirmation showed where it went and exactly what it carried.
    ASSERT_EQ(dialogs.last().kind, q("send"));
    EXPECT_EQ(dialogs.last().title, q("送信内容の確認"));
    EXPECT_EQ(dialogs.last().destination, q("127.0.0.1 (qwen3-8b)"));
    EXPECT_EQ(dialogs.last().text, QString::fromStdString(prompt));
    EXPECT_NE(prompt.find("店D"), std::string::npos);
    EXPECT_EQ(prompt.find("200"), std::string::npos);
    EXPECT_EQ(prompt.find("1/3"), std::string::npos);

    ASSERT_NE(app->review_dialog(), nullptr);
    ASSERT_EQ(app->review_dialog()->row_count(), 2);
    EXPECT_EQ(app->review_dialog()->account_text(1), q("通信費"));
    app->review_dialog()->reject();
}

TEST_F(LocalAiWindowTest, CancellingTheConfirmationSendsNothing) {
    torvane::testing::FakeService local;
    local.answer(200, chat_reply("{\"店D\": \"食費\"}"));
    write("ai.txt", "LOCAL_AI_URL=" + local.base_url() + "/v1\nLOCAL_AI_MODEL=qwen3-8b\n");
    start();
    import_statement();
    combo("aiModelCombo")->setCurrentIndex(3);

    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{false, false});
    click("aiClassifyButton");
    settle();
    EXPECT_EQ(dialogs.last().kind, q("send"));
    EXPECT_FALSE(app->ai_running());
    EXPECT_EQ(app->status_text(), q("AI分類を中止しました"));
    EXPECT_EQ(app->status_tone(), Tone::Notice);
    EXPECT_EQ(app->review_dialog(), nullptr);
    EXPECT_TRUE(find<QPushButton>("aiClassifyButton")->isEnabled());
    // Give a request that should not exist every chance to arrive.
    QTest::qWait(200);
    EXPECT_TRUE(local.requests().empty());

    // The real dialog with what was asked, over the window: nothing of it cut off.
    window->resize(1200, 800);
    SendConfirmationDialog shown(dialogs.last().destination, dialogs.last().text, window.get());
    shown.show();
    shown.move(window->geometry().center() - shown.rect().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    EXPECT_EQ(shown.prompt_view()->toPlainText(), dialogs.last().text);
    // Every line of the prompt is in sight without scrolling sideways.
    EXPECT_FALSE(shown.prompt_view()->horizontalScrollBar()->isVisible());
    for (QWidget* part : shown.findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(part) || qobject_cast<QAbstractButton*>(part)) {
            EXPECT_GE(part->width(), part->sizeHint().width()) << utf8(part->objectName());
            EXPECT_TRUE(shown.rect().contains(part->geometry())) << utf8(part->objectName());
        }
    }
    if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
        QPixmap picture = window->grab();
        QPainter painter(&picture);
        painter.drawPixmap(shown.mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)),
                           shown.grab());
        painter.end();
        picture.save(QString::fromUtf8(dir) + q("/send_confirmation.png"));
    }
}

TEST_F(LocalAiWindowTest, ReloadAddsChangesAndRemovesTheEntry) {
    start();
    EXPECT_EQ(entries(), HOSTED);

    write("ai.txt", "LOCAL_AI_URL=http://127.0.0.1:9/v1\nLOCAL_AI_MODEL=llama\n");
    trigger("reloadAction");
    EXPECT_EQ(entries(), HOSTED + QStringList{q("ローカル: llama")});
    combo("aiModelCombo")->setCurrentIndex(3);

    // A new model name keeps the choice on the local entry.
    write("ai.txt", "LOCAL_AI_URL=http://127.0.0.1:9/v1\nLOCAL_AI_MODEL=gemma\n");
    trigger("reloadAction");
    EXPECT_EQ(entries(), HOSTED + QStringList{q("ローカル: gemma")});
    EXPECT_EQ(combo("aiModelCombo")->currentIndex(), 3);

    // Without a model there is no entry, and nothing stays chosen.
    write("ai.txt", "LOCAL_AI_URL=http://127.0.0.1:9/v1\n");
    trigger("reloadAction");
    EXPECT_EQ(entries(), HOSTED);
    EXPECT_EQ(combo("aiModelCombo")->currentIndex(), -1);
}

TEST_F(LocalAiWindowTest, AnAddressItMayNotUseIsWarnedOfAndRefusedWithoutARequest) {
    const char* refused =
        "ai.txt: http://はこのマシンかプライベートネットワークのアドレスにだけ使えます。"
        "それ以外はhttps://にしてください: ";
    write("ai.txt", "LOCAL_AI_URL=http://example.com/v1\nLOCAL_AI_MODEL=llama\n");
    dialogs.expect("warning", "警告", refused, true);
    start();
    EXPECT_TRUE(app->status_text().startsWith(q(refused)));
    EXPECT_EQ(app->status_tone(), Tone::Error);
    EXPECT_TRUE(dialogs.all_expected_shown());

    // The entry is offered all the same; a run with it ends in the same error, sending nothing.
    import_statement();
    combo("aiModelCombo")->setCurrentIndex(3);
    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    dialogs.expect("error", "エラー", "AI分類に失敗しました: http://", true);
    click("aiClassifyButton");
    wait_for_ai();
    settle();
    EXPECT_TRUE(dialogs.all_expected_shown());
}

TEST_F(LocalAiWindowTest, AnUnreadableFileIsWarnedOfAtReload) {
    start();
    write("ai.txt", "LOCAL_AI_MODEL=llama\nLOCAL_AI_URL=\xff\n");
    dialogs.expect("warning", "警告", "ai.txtの読み込みに失敗: ", true);
    trigger("reloadAction");
    EXPECT_TRUE(app->status_text().startsWith(q("ai.txtの読み込みに失敗: ")));
    EXPECT_EQ(entries(), HOSTED);
}

}  // namespace
}  // namespace torvane::testing_support

namespace torvane::testing_support {
namespace {

// Three batches of names to the OpenAI model: the second fails, the third is never sent, and the
// first one's answers reach the review.
TEST_F(LocalAiWindowTest, AFailedBatchIsNamedAndTheBatchesBeforeItAreReviewed) {
    torvane::testing::FakeService openai;
    openai.route("SHOP0001", 200, chat_reply("{\"SHOP0001\": \"食費\", \"SHOP0002\": \"通信費\"}"));
    openai.route("SHOP0301", 500, R"({"error": {"message": "overloaded"}})");
    openai.answer(200, chat_reply("{\"SHOP0601\": \"食費\"}"));
    write("key.txt", "OPENAI_API_KEY=sk-test\n");
    AiEndpoints endpoints;
    endpoints.openai = openai.base_url();
    start(endpoints);
    std::string csv = "利用日,利用店名,利用金額\n";
    for (int i = 1; i <= 601; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "SHOP%04d", i);
        csv += std::string("1/2,") + name + ",100\n";
    }
    import_file(write("many.csv", csv));
    combo("aiModelCombo")->setCurrentIndex(2);

    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    dialogs.expect("error", "エラー", "AI分類に失敗しました: バッチ 2/3: ", true);
    click("aiClassifyButton");
    wait_for_ai();
    settle();
    EXPECT_TRUE(dialogs.all_expected_shown());
    EXPECT_EQ(openai.requests().size(), 2u);
    EXPECT_TRUE(app->status_text().startsWith(q("AI分類エラー: バッチ 2/3: ")));

    ASSERT_NE(app->review_dialog(), nullptr);
    ASSERT_EQ(app->review_dialog()->row_count(), 2);
    EXPECT_EQ(app->review_dialog()->shop_text(0), q("SHOP0001"));
    EXPECT_EQ(app->review_dialog()->account_text(1), q("通信費"));
    app->review_dialog()->reject();
}

}  // namespace
}  // namespace torvane::testing_support

namespace torvane::testing_support {
namespace {

// A statement of `count` unknown shops SHOP0001, SHOP0002, ... in the base folder, imported.
class ManyShopsTest : public LocalAiWindowTest {
  protected:
    static std::string shop(int i) {
        char name[16];
        std::snprintf(name, sizeof name, "SHOP%04d", i);
        return name;
    }
    void import_shops(int count) {
        std::string csv = "利用日,利用店名,利用金額\n";
        for (int i = 1; i <= count; ++i) {
            csv += "1/2," + shop(i) + ",100\n";
        }
        import_file(write("many.csv", csv));
    }
    // Each batch of 300 is answered for its own names, by the body holding its first name.
    static void answer_batches(torvane::testing::FakeService& service, int batches) {
        for (int b = 0; b < batches; ++b) {
            nlohmann::ordered_json answer = nlohmann::ordered_json::object();
            for (int i = b * 300 + 1; i <= (b + 1) * 300; ++i) {
                answer[shop(i)] = i % 2 ? "食費" : "サブスク費";
            }
            service.route(shop(b * 300 + 1), 200, chat_reply(answer.dump()));
        }
    }
};

// Records each text the status line is given.
class StatusTexts : public QObject {
  public:
    explicit StatusTexts(StatusLine* line) : line_(line) { line_->installEventFilter(this); }
    ~StatusTexts() override { line_->removeEventFilter(this); }
    StatusTexts(const StatusTexts&) = delete;
    StatusTexts& operator=(const StatusTexts&) = delete;
    QStringList texts;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ToolTipChange) {
            texts << line_->full_text();
        }
        return false;
    }

  private:
    StatusLine* line_;
};

// Two batches go at a time to the local model; the status line counts the batches answered, in
// order, whatever order their answers come in, and reads as after a single batch once the run has
// ended and its answer is reviewed.
TEST_F(ManyShopsTest, TheStatusCountsAnsweredBatchesAndEndsWithoutTheCount) {
    torvane::testing::FakeService local;
    answer_batches(local, 5);
    local.hold(shop(1));  // the first batch is answered after the second
    write("ai.txt", "LOCAL_AI_URL=" + local.base_url() + "/v1\nLOCAL_AI_MODEL=qwen3-8b\n");
    start();
    import_shops(1500);
    combo("aiModelCombo")->setCurrentIndex(3);
    StatusTexts status(window->findChild<StatusLine*>());

    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    click("aiClassifyButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return local.requests().size() == 2; }, 20000));
    // Both were sent (and the second may be answered); none is counted before the first is.
    QCoreApplication::processEvents();
    EXPECT_EQ(app->status_text(), q("AIで分類中..."));
    local.release();
    wait_for_ai();
    settle();
    QStringList counted;
    for (const QString& text : status.texts) {
        if (text.startsWith(q("AI分類中"))) {
            counted << text;
        }
    }
    EXPECT_EQ(counted,
              (QStringList{q("AI分類中... (1/5)"), q("AI分類中... (2/5)"), q("AI分類中... (3/5)"),
                           q("AI分類中... (4/5)"), q("AI分類中... (5/5)")}));
    ASSERT_NE(app->review_dialog(), nullptr);
    EXPECT_EQ(app->status_text(), q("AIで分類中..."));
    EXPECT_EQ(app->status_tone(), Tone::Notice);
    if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
        window->grab().save(QString::fromUtf8(dir) + q("/ai_status_after_run.png"));
    }
    app->review_dialog()->reject();
}

TEST_F(ManyShopsTest, FifteenHundredShopsGoInFiveBatchesShownInTheConfirmation) {
    torvane::testing::FakeService local;
    answer_batches(local, 5);
    local.answer(500, R"({"error": {"message": "not a batch of this run"}})");
    write("ai.txt", "LOCAL_AI_URL=" + local.base_url() + "/v1\nLOCAL_AI_MODEL=qwen3-8b\n");
    start();
    import_shops(1500);
    combo("aiModelCombo")->setCurrentIndex(3);

    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    click("aiClassifyButton");
    wait_for_ai();
    settle();

    auto requests = local.requests();
    ASSERT_EQ(requests.size(), 5u);
    // The confirmation showed the five prompts one after another under their batch lines, each
    // exactly as it was sent.
    std::vector<std::string> prompts(5);
    for (const auto& request : requests) {
        const std::string prompt =
            nlohmann::json::parse(request.body)["messages"][0]["content"].get<std::string>();
        for (int b = 0; b < 5; ++b) {
            if (prompt.find(shop(b * 300 + 1)) != std::string::npos) {
                prompts[static_cast<std::size_t>(b)] = prompt;
            }
        }
    }
    const Box& send = dialogs.boxes.at(dialogs.boxes.size() - 1);
    ASSERT_EQ(send.kind, q("send"));
    std::string shown = "# バッチ 1/5\n" + prompts[0];
    for (std::size_t b = 1; b < 5; ++b) {
        ASSERT_FALSE(prompts[b].empty()) << "batch " << b + 1 << " was not sent";
        shown += "\n# バッチ " + std::to_string(b + 1) + "/5\n" + prompts[b];
    }
    EXPECT_EQ(send.text, QString::fromStdString(shown));

    // Every answered pair once, in prompt order.
    ReviewDialog* review = app->review_dialog();
    ASSERT_NE(review, nullptr);
    ASSERT_EQ(review->row_count(), 1500);
    EXPECT_EQ(review->shop_text(0), q("SHOP0001"));
    EXPECT_EQ(review->shop_text(1499), q("SHOP1500"));
    // An account of neither the rule file nor the account set is marked new, and stays ticked.
    EXPECT_EQ(review->account_text(1499), q("サブスク費"));
    EXPECT_FALSE(review->is_new_account(0));
    EXPECT_TRUE(review->is_new_account(1));
    EXPECT_TRUE(review->is_ticked(1));
    if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
        review->grab().save(QString::fromUtf8(dir) + q("/review_new_account.png"));
    }
    review->reject();
}

// 中止 while the third of five batches waits for its answer: nothing more is sent, that batch is
// dropped, and the two answered before it are reviewed.
TEST_F(ManyShopsTest, CancelDuringABatchKeepsTheBatchesAnsweredBeforeIt) {
    torvane::testing::FakeService openai;
    answer_batches(openai, 5);
    openai.hold(shop(601));
    write("key.txt", "OPENAI_API_KEY=sk-test\n");
    AiEndpoints endpoints;
    endpoints.openai = openai.base_url();
    start(endpoints);
    import_shops(1500);
    combo("aiModelCombo")->setCurrentIndex(2);

    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    click("aiClassifyButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return openai.requests().size() == 3; }, 20000));
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return app->status_text() == q("AI分類中... (2/5)"); }, 20000))
        << app->status_text().toStdString();
    EXPECT_EQ(app->status_tone(), Tone::Notice);
    ASSERT_TRUE(app->ai_running());

    QTest::mouseClick(find<QPushButton>("aiCancelButton"), Qt::LeftButton);
    EXPECT_EQ(app->status_text(), q("AI分類を中止しました"));
    wait_for_ai();
    settle();
    EXPECT_EQ(openai.requests().size(), 3u);
    EXPECT_EQ(app->status_text(), q("AI分類を中止しました"));
    EXPECT_EQ(dialogs.count(q("error")), 0u);

    ReviewDialog* review = app->review_dialog();
    ASSERT_NE(review, nullptr);
    ASSERT_EQ(review->row_count(), 600);
    EXPECT_EQ(review->shop_text(0), q("SHOP0001"));
    EXPECT_EQ(review->shop_text(599), q("SHOP0600"));
    review->reject();
}

}  // namespace
}  // namespace torvane::testing_support
