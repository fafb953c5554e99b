// The "科目整頓" menu command: the question, the rewrite with its backup, and every way it stops.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/qt_text.h"
#include "app/window_texts.h"
#include "app_fixture.h"
#include "core/rules/tidy.h"
#include "core/text/safe_write.h"

namespace torvane::testing_support {
namespace {

class TidyTest : public AppTest {
  protected:
    void TearDown() override {
        safe_write_system() = saved_system_;
        AppTest::TearDown();
    }

    // The fixed clock's time as the header line shows it.
    static constexpr const char* HEADER =
        "# Torvane 科目定義ファイル\n# (整理日時: 2026-01-05 09:03:07)\n\n";

    void answer(bool yes) {
        dialogs.answers.emplace_back(yes);
        trigger("cleanupAction");
    }

    // The one question box, asked before anything was read or written.
    void expect_question_asked() const {
        ASSERT_EQ(dialogs.count(q("question")), 1u);
        auto box = std::find_if(dialogs.boxes.begin(), dialogs.boxes.end(),
                                [](const Box& b) { return b.kind == q("question"); });
        EXPECT_EQ(box->title, q("確認"));
        EXPECT_EQ(box->text, qs(TIDY_QUESTION));
    }

    using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;
    static Entries entries(const KamokuData& data) { return {data.begin(), data.end()}; }

    SafeWriteSystem saved_system_ = safe_write_system();
};

TEST_F(TidyTest, RewritesTheFileKeepsABackupAndRedrawsTheTable) {
    write("kamoku.txt", "[食費=コンビニ]\n");
    start();
    import_file(write("s.csv", "日付,摘要,金額\n1/2,コンビニA,100\n1/3,そば処,200\n"));
    ASSERT_EQ(cell(1, 1), q("未分類"));

    // Edited by hand while the program runs: the tidy-up reads the file, not the rules in memory.
    const std::string original =
        "# 手で書いた説明\n[食費=コンビニ]\n[交通費=タクシー]\n"
        "# --- AIによる自動追加 (2025-01-01 10:00) ---\n[食費=そば処:コンビニ]\n[雑費=]\n";
    write("kamoku.txt", original);
    dialogs.expect("information", "成功", "kamoku.txt を整理・上書きしました。");
    answer(true);

    expect_question_asked();
    EXPECT_EQ(read(base / "kamoku.txt"),
              std::string(HEADER) + "[交通費=タクシー]\n\n[食費=\nそば処:\nコンビニ\n]\n\n");
    EXPECT_EQ(read(base / "kamoku.txt.backup"), original);
    EXPECT_EQ(entries(app->rules().kamoku_data),
              (Entries{{"交通費", {"タクシー"}}, {"食費", {"そば処", "コンビニ"}}}));
    EXPECT_EQ(cell(1, 1), q("🍴 食費"));  // redrawn with the new rules
    EXPECT_EQ(app->status_text(), q("kamoku.txt を整理・上書きしました"));
    EXPECT_EQ(app->status_tone(), Tone::Success);
}

TEST_F(TidyTest, AMissingFileWarnsWithoutAsking) {
    start();
    const QString status = app->status_text();
    dialogs.expect("warning", "警告", "kamoku.txt が見つかりません。");
    trigger("cleanupAction");
    EXPECT_EQ(dialogs.count(q("question")), 0u);
    EXPECT_FALSE(std::filesystem::exists(base / "kamoku.txt"));
    EXPECT_FALSE(std::filesystem::exists(base / "kamoku.txt.backup"));
    EXPECT_EQ(app->status_text(), status);
}

TEST_F(TidyTest, AnsweringNoTouchesNothing) {
    const std::string original = "[食費=B:A]\n[食費=A]\n";
    write("kamoku.txt", original);
    write("kamoku.txt.backup", "older backup");
    start();
    const QString status = app->status_text();
    answer(false);
    expect_question_asked();
    EXPECT_EQ(read(base / "kamoku.txt"), original);
    EXPECT_EQ(read(base / "kamoku.txt.backup"), "older backup");
    EXPECT_EQ(entries(app->rules().kamoku_data), (Entries{{"食費", {"B", "A", "A"}}}));
    EXPECT_EQ(app->status_text(), status);
}

TEST_F(TidyTest, ARefusalShowsTheErrorAndChangesNothing) {
    const std::string original = "[食費]\nx]\n]\n";
    write("kamoku.txt", original);
    start();
    const QString status = app->status_text();
    const Tone tone = app->status_tone();
    const auto rules = entries(app->rules().kamoku_data);
    dialogs.expect("error", "エラー", "kamoku.txt の整理に失敗: 科目「食費」のパターン「x]」は",
                   true);
    answer(true);
    EXPECT_EQ(read(base / "kamoku.txt"), original);
    EXPECT_FALSE(std::filesystem::exists(base / "kamoku.txt.backup"));
    EXPECT_EQ(entries(app->rules().kamoku_data), rules);
    EXPECT_EQ(app->status_text(), status);
    EXPECT_EQ(app->status_tone(), tone);
    EXPECT_NE(console.str().find("cleanup_kamoku_file"), std::string::npos);  // the trace
}

TEST_F(TidyTest, AFailedWriteKeepsTheRulesItReadAndTheFile) {
    write("kamoku.txt", "[食費=A]\n");
    start();
    const QString status = app->status_text();
    // Edited after start-up, then no file can be renamed into place.
    const std::string edited = "[交通費=B]\n[交通費=C]\n";
    write("kamoku.txt", edited);
    safe_write_system().rename = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    dialogs.expect("error", "エラー", "kamoku.txt の整理に失敗: ", true);
    answer(true);
    EXPECT_NE(dialogs.last().text.indexOf(QString::fromUtf8(std::strerror(EIO))), -1)
        << dialogs.last().text.toStdString();
    EXPECT_EQ(read(base / "kamoku.txt"), edited);
    EXPECT_EQ(entries(app->rules().kamoku_data), (Entries{{"交通費", {"B", "C"}}}));
    EXPECT_EQ(app->status_text(), status);
    EXPECT_NE(console.str().find("警告: バックアップファイルの作成に失敗: "), std::string::npos)
        << console.str();
}

TEST(TidyQuestion, EightLinesWithoutAFinalLineBreak) {
    EXPECT_EQ(TIDY_QUESTION,
              "kamoku.txt を整理しますか？\n"
              "\n"
              "- AIが追加した項目が既存の科目にマージされます。\n"
              "- 店名の重複が削除されます。\n"
              "- 店名が「漢字→ひらがな→カタカナ→その他」の順でソートされます。\n"
              "- 規約ファイル (kamoku.txt) が上書きされます。\n"
              "\n"
              "（バックアップは kamoku.txt.backup として保存されます）");
}

}  // namespace
}  // namespace torvane::testing_support
