#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <map>
#include <nlohmann/json.hpp>

#include "app/dialogs/review_dialog.h"
#include "app/qt_text.h"
#include "app_fixture.h"
#include "core/ai/clients.h"
#include "support/fake_service.h"
#include "support/silent_service.h"

namespace torvane::testing_support {
namespace {

class AiRunTest : public AppTest {
  protected:
    void start_with(const std::string& key_line, AiEndpoints endpoints = {}) {
        write("kamoku.txt", "[食費=コンビニ]\n");
        write("key.txt", key_line + "\n");
        start(std::move(endpoints));
        import_file(write("card.csv",
                          "利用日,利用店名,利用金額\n1/2,コンビニA,100\n1/3,店D,200\n"
                          "1/4,店E,300\n1/5,店D,400\n"));
    }
    void pick_model(int index) { combo("aiModelCombo")->setCurrentIndex(index); }
    // The request runs on a worker thread: let the window handle events until it has finished.
    void wait_for_ai() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !app->ai_running(); }, 20000))
            << "the AI request did not finish";
    }
};

TEST_F(AiRunTest, ApprovedAnswerIsAppendedAndShownInTheTable) {
    torvane::testing::FakeService gemini;
    gemini.answer(200, R"({"candidates": [{"content": {"parts": [{"text":
        "以下の通りです。\n```json\n{\"店D\": \"食費\", \"店E\": \"通信費\"}\n```"}]}}]})");
    AiEndpoints endpoints;
    endpoints.gemini = gemini.base_url();
    start_with("GEMINI_API_KEY=test-gemini-key", endpoints);
    std::string rules_before = read(base / "kamoku.txt");
    pick_model(0);

    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    click("aiClassifyButton");
    // Painted before the request, and kept while the review dialog is open.
    EXPECT_EQ(app->status_text(), q("AIで分類中..."));
    wait_for_ai();

    // The question, then what is sent and where, before the request.
    ASSERT_EQ(dialogs.boxes.size(), 3u);  // the import's open dialog first
    const Box& question = dialogs.boxes[1];
    EXPECT_EQ(question.title, q("確認"));
    EXPECT_EQ(question.text,
              q("2件の未分類項目が見つかりました。\nAIに分類を依頼しますか？\n\n"
                "（件数が多い場合、APIの呼び出しに時間がかかったり、APIの制限を超える可能性がありま"
                "す）"));
    auto requests = gemini.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(dialogs.last().kind, q("send"));
    EXPECT_EQ(dialogs.last().destination, q("127.0.0.1 (gemini-2.5-flash)"));
    EXPECT_EQ(dialogs.last().parent, window.get());
    const nlohmann::json body = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(utf8(dialogs.last().text),
              body["contents"][0]["parts"][0]["text"].get<std::string>());
    EXPECT_EQ(requests[0].path, "/v1beta/models/gemini-2.5-flash:generateContent");
    EXPECT_EQ(requests[0].query, "");  // the key travels in its header only
    auto key = requests[0].headers.find("x-goog-api-key");
    ASSERT_NE(key, requests[0].headers.end());
    EXPECT_EQ(key->second, "test-gemini-key");
    EXPECT_EQ(app->status_text(), q("AIで分類中..."));
    EXPECT_EQ(app->status_tone(), Tone::Notice);

    ASSERT_NE(app->review_dialog(), nullptr);
    ReviewDialog* dialog = app->review_dialog();
    ASSERT_EQ(dialog->row_count(), 2);
    EXPECT_EQ(dialog->shop_text(1), q("店E"));
    EXPECT_EQ(dialog->account_text(1), q("通信費"));
    if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
        dialog->grab().save(QString::fromUtf8(dir) + q("/review_dialog.png"));
    }

    dialogs.expect("information", "成功",
                   "承認された店名をkamoku.txtに追加しました (既存の店名はスキップ)");
    dialog->approve_button()->click();

    EXPECT_EQ(dialogs.last().parent, dialog);
    EXPECT_EQ(read(base / "kamoku.txt.backup"), rules_before);
    // The whole file: the block's comment line carries the clock's local time.
    EXPECT_EQ(read(base / "kamoku.txt"), rules_before + "\n# --- AIによる自動追加 (" + AI_STAMP +
                                             ") ---\n[食費=店D]\n[通信費=店E]\n");
    EXPECT_EQ(app->rules().kamoku_data.at("通信費"), (std::vector<std::string>{"店E"}));
    EXPECT_EQ(cell(1, 1), q("🍴 食費"));
    EXPECT_EQ(cell(2, 1), q("📡 通信費"));
    EXPECT_EQ(app->status_text(), q("✓ 2件の店名をAI分類・更新しました"));
    EXPECT_EQ(app->status_tone(), Tone::Success);
    QTRY_VERIFY(app->review_dialog() == nullptr);
}

TEST_F(AiRunTest, NothingTickedWarnsOverTheDialogAndWritesNothing) {
    torvane::testing::FakeService openai;
    openai.answer(200, R"({"choices": [{"message": {"content": "{\"店D\": \"食費\"}"}}]})");
    AiEndpoints endpoints;
    endpoints.openai = openai.base_url();
    start_with("OPENAI_API_KEY=sk-test", endpoints);
    std::string rules_before = read(base / "kamoku.txt");
    pick_model(2);
    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    click("aiClassifyButton");
    wait_for_ai();
    ReviewDialog* dialog = app->review_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openai.requests().at(0).headers.find("Authorization")->second, "Bearer sk-test");
    QTest::mouseClick(dialog->clear_all_button(), Qt::LeftButton);
    dialogs.expect("warning", "警告", "承認された項目がありません");
    dialog->approve_button()->click();
    EXPECT_EQ(dialogs.last().parent, dialog);
    EXPECT_FALSE(std::filesystem::exists(base / "kamoku.txt.backup"));
    EXPECT_EQ(read(base / "kamoku.txt"), rules_before);
    EXPECT_EQ(app->review_dialog(), dialog);  // stays open
    dialog->cancel_button()->click();
    QTRY_VERIFY(app->review_dialog() == nullptr);
    EXPECT_EQ(app->status_text(), q("AIで分類中..."));
}

TEST_F(AiRunTest, FailuresEndInTheStatusAndTheErrorBox) {
    // The real hosts (the default endpoints), no key: the run stops before any request.
    start_with("GEMINI_API_KEY=");
    pick_model(2);
    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    dialogs.expect("error", "エラー",
                   "AI分類に失敗しました: OpenAI APIキーが設定されていません\n\n生の応答:\n...");
    click("aiClassifyButton");
    wait_for_ai();
    EXPECT_EQ(app->status_text(), q("AI分類エラー: OpenAI APIキーが設定されていません"));
    EXPECT_EQ(app->status_tone(), Tone::Error);

    // A reply without any JSON object.
    torvane::testing::FakeService gemini;
    gemini.answer(200, R"({"candidates": [{"content": {"parts": [{"text": "分類できません"}]}}]})");
    AiEndpoints endpoints;
    endpoints.gemini = gemini.base_url();
    start_with("GEMINI_API_KEY=g", endpoints);
    pick_model(1);
    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    dialogs.expect("error", "エラー",
                   "AI分類に失敗しました: AIの応答からJSON形式を検出できませんでした\n\n"
                   "生の応答:\n分類できません...");
    click("aiClassifyButton");
    wait_for_ai();
    EXPECT_EQ(app->status_text(), q("AI分類エラー: AIの応答からJSON形式を検出できませんでした"));
    EXPECT_EQ(app->review_dialog(), nullptr);
}

// An AI run that fails while an export is under way: its box waits until the export has ended
// with its own box, then shows; each box is a real modal one and closes on Escape.
TEST_F(AiRunTest, AnAiFailureDuringAnExportWaitsForItAndEveryBoxCloses) {
    dialogs.blocking = true;
    start_with("GEMINI_API_KEY=");
    pick_model(2);  // gpt-5-nano without a key: the run fails at once on its thread
    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    QTest::mouseClick(find<QPushButton>("aiClassifyButton"), Qt::LeftButton);
    ASSERT_TRUE(app->ai_running());
    // The export starts before the failure has come back to the window; its save dialog stays
    // open a moment, long after the failure is in.
    dialogs.answers.emplace_back(QString::fromStdString((base / "summary.csv").string()));
    dialogs.expect("information", "成功", "", true);
    dialogs.expect("error", "エラー",
                   "AI分類に失敗しました: OpenAI APIキーが設定されていません\n\n生の応答:\n...");
    find<QAction>("exportSummaryAction")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !app->working() && !app->ai_running(); }, 20000));
    EXPECT_TRUE(dialogs.all_expected_shown());
    EXPECT_EQ(dialogs.closed_by_escape, 2);
    EXPECT_TRUE(std::filesystem::exists(base / "summary.csv"));
    EXPECT_EQ(app->status_text(), q("AI分類エラー: OpenAI APIキーが設定されていません"));
    // The window takes commands again.
    EXPECT_TRUE(find<QAction>("importCsvAction")->isEnabled());
}

TEST_F(AiRunTest, TenThousandPairsTicksAndCorrectionsReachTheRuleFile) {
    // Shop i -> one of three accounts in turn.
    const std::vector<std::string> cycle = {"食費", "通信費", "雑費"};
    nlohmann::ordered_json answer = nlohmann::ordered_json::object();
    auto shop = [](int i) {
        std::string digits = std::to_string(i);
        return "店" + std::string(5 - digits.size(), '0') + digits;
    };
    for (int i = 0; i < 10000; ++i) {
        answer[shop(i)] = cycle[static_cast<std::size_t>(i % 3)];
    }
    nlohmann::ordered_json reply;
    reply["candidates"][0]["content"]["parts"][0]["text"] = "```json\n" + answer.dump() + "\n```";
    torvane::testing::FakeService gemini;
    gemini.answer(200, reply.dump());
    AiEndpoints endpoints;
    endpoints.gemini = gemini.base_url();
    start_with("GEMINI_API_KEY=g", endpoints);
    const std::string rules_before = read(base / "kamoku.txt");
    pick_model(0);
    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    click("aiClassifyButton");
    wait_for_ai();
    ReviewDialog* dialog = app->review_dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->row_count(), 10000);
    // The known accounts are offered for corrections.
    EXPECT_TRUE(dialog->accounts().contains(q("食費")));
    EXPECT_TRUE(dialog->accounts().contains(q("接待交際費")));  // from the symbol table

    if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
        dialog->grab().save(QString::fromUtf8(dir) + q("/review_10000.png"));
    }
    // None, then all, then row 2 unticked by a click and row 5's account corrected.
    QTest::mouseClick(dialog->clear_all_button(), Qt::LeftButton);
    EXPECT_TRUE(dialog->approved().empty());
    QTest::mouseClick(dialog->select_all_button(), Qt::LeftButton);
    EXPECT_EQ(dialog->approved().size(), 10000u);
    QTableView* view = dialog->view();
    const QModelIndex tick = view->model()->index(2, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(tick).center());
    EXPECT_FALSE(dialog->is_ticked(2));
    EXPECT_TRUE(view->model()->setData(view->model()->index(5, 3), q("接待交際費")));

    dialogs.expect("information", "成功",
                   "承認された店名をkamoku.txtに追加しました (既存の店名はスキップ)");
    dialog->approve_button()->click();

    // Groups in order of first appearance among the approved pairs: 食費 (0), 通信費 (1),
    // 接待交際費 (5), 雑費 (8, as 2 is unticked and 5 corrected).
    std::map<std::string, std::string> lines;
    std::vector<std::string> order;
    for (int i = 0; i < 10000; ++i) {
        if (i == 2) {
            continue;
        }
        const std::string account = i == 5 ? "接待交際費" : cycle[static_cast<std::size_t>(i % 3)];
        if (!lines.contains(account)) {
            order.push_back(account);
            lines[account] = "[" + account + "=" + shop(i);
        } else {
            lines[account] += ":" + shop(i);
        }
    }
    ASSERT_EQ(order, (std::vector<std::string>{"食費", "通信費", "接待交際費", "雑費"}));
    std::string expected = rules_before + "\n# --- AIによる自動追加 (" + AI_STAMP + ") ---\n";
    for (const auto& account : order) {
        expected += lines[account] + "]\n";
    }
    EXPECT_EQ(read(base / "kamoku.txt"), expected);
    EXPECT_EQ(app->status_text(), q("✓ 9999件の店名をAI分類・更新しました"));
    QTRY_VERIFY(app->review_dialog() == nullptr);
}

TEST_F(AiRunTest, CancelEndsARequestToASilentServiceAtOnceAndWritesNothing) {
    torvane::testing::SilentService silent;
    AiEndpoints endpoints;
    endpoints.gemini = silent.base_url();
    start_with("GEMINI_API_KEY=g", endpoints);
    const std::string rules_before = read(base / "kamoku.txt");
    pick_model(0);
    auto* cancel = find<QPushButton>("aiCancelButton");
    EXPECT_FALSE(cancel->isVisible());

    // The commands that change the datasets or the rules, and whether each is enabled.
    auto enabled = [this] {
        std::vector<bool> states;
        for (const char* name :
             {"openProjectAction", "importCsvAction", "reloadAction", "cleanupAction"}) {
            states.push_back(find<QAction>(name)->isEnabled());
        }
        for (const char* name : {"renameButton", "deleteButton", "sortDatasetsButton",
                                 "showAllButton", "aiClassifyButton"}) {
            states.push_back(find<QPushButton>(name)->isEnabled());
        }
        states.push_back(find<QTableView>("tree")->viewport()->acceptDrops());
        return states;
    };
    const std::vector<bool> all_on(10, true);
    const std::vector<bool> all_off(10, false);
    EXPECT_EQ(enabled(), all_on);
    // A coloured button's look, at a point of its background.
    auto colour = [this](const char* name) {
        return find<QPushButton>(name)->grab().toImage().pixelColor(3, 3);
    };
    const QColor grey(0x95, 0xa5, 0xa6);
    EXPECT_NE(colour("renameButton"), grey);

    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    click("aiClassifyButton");
    // The click has returned while the request waits for its answer.
    ASSERT_TRUE(app->ai_running());
    EXPECT_EQ(app->status_text(), q("AIで分類中..."));
    EXPECT_EQ(enabled(), all_off);
    EXPECT_TRUE(find<QAction>("exportSheetAction")->isEnabled());  // reading stays possible
    // The disabled coloured buttons look disabled: grey instead of their colour.
    for (const char* name : {"renameButton", "deleteButton", "sortDatasetsButton", "showAllButton",
                             "aiClassifyButton"}) {
        EXPECT_EQ(colour(name), grey) << name;
    }
    // Undo, heading sorts and cell edits wait too, and look so; a heading click leaves the
    // status line to the run.
    EXPECT_FALSE(find<QAction>("undoAction")->isEnabled());
    QHeaderView* header = find<QTableView>("tree")->horizontalHeader();
    EXPECT_FALSE(header->sectionsClickable());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(app->status_text(), q("AIで分類中..."));
    EXPECT_EQ(app->workspace().sort_column_index, -1);
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_TRUE(cancel->isEnabled());

    if (const char* dir = std::getenv("TORVANE_SCREENSHOT_DIR")) {
        window->grab().save(QString::fromUtf8(dir) + q("/cancel_button_during_run.png"));
    }
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(app->status_text(), q("AI分類を中止しました"));
    EXPECT_EQ(app->status_tone(), Tone::Notice);
    // Far below the 120 s time-out: the request ended when it was cancelled.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !app->ai_running(); }, 10000));
    EXPECT_LT(clock.elapsed(), 10000);

    EXPECT_EQ(enabled(), all_on);
    EXPECT_TRUE(find<QAction>("undoAction")->isEnabled());
    EXPECT_NE(colour("renameButton"), grey);
    EXPECT_TRUE(header->sectionsClickable());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(app->review_dialog(), nullptr);
    EXPECT_EQ(app->status_text(), q("AI分類を中止しました"));
    EXPECT_EQ(read(base / "kamoku.txt"), rules_before);
    EXPECT_FALSE(std::filesystem::exists(base / "kamoku.txt.backup"));
    EXPECT_EQ(dialogs.count(q("error")), 0u);

    // Closing the program in the middle of a request ends it too.
    dialogs.answers.emplace_back(true);
    dialogs.answers.emplace_back(SendAnswer{});
    click("aiClassifyButton");
    ASSERT_TRUE(app->ai_running());
    app.reset();
}

TEST_F(AiRunTest, PreconditionsWarnBeforeAnything) {
    start();
    dialogs.expect("warning", "警告", "データセットを選択してください");
    click("aiClassifyButton");
    import_file(write("s.csv", "摘要\nコンビニ\n"));
    dialogs.expect("warning", "警告", "AIモデルを選択してください");
    click("aiClassifyButton");
    write("kamoku.txt", "[食費=コンビニ]\n");
    trigger("reloadAction");
    pick_model(0);
    dialogs.expect("information", "情報", "未分類の項目はありません");
    click("aiClassifyButton");
}

}  // namespace
}  // namespace torvane::testing_support
