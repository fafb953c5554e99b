// The batch tool's import: the window's import flow, with SOURCE_DATE_EPOCH as its clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "core/clock.h"
#include "support/cli_runner.h"

namespace {

class ImportCommand : public torvane::testing::CliTest {
  protected:
    // SOURCE_DATE_EPOCH is set for the whole test process, and the tool runs started afterwards
    // see it. Clearing it after each test keeps a fixed clock or a malformed value from reaching
    // later tests.
    void TearDown() override { ::unsetenv("SOURCE_DATE_EPOCH"); }
};

TEST_F(ImportCommand, SourceDateEpochFixesTheCreationTime) {
    write("明細.csv", "日付,摘要\n1/2,店A\n");
    ::setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
    // The expected "created" text comes from the same formatting function and the same count of
    // seconds as the environment value. Both sides therefore agree however that function renders
    // the time.
    const std::string created =
        torvane::local_iso_timestamp(torvane::TimePoint{std::chrono::seconds{1767225600}});
    // The same file is given twice. Both copies are imported: the second gets the name with the
    // suffix _1, and standard error notes that the CSV was already read under the first name.
    Run r = run("import " + file("明細.csv") + " " + file("明細.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The pattern holds "created" with its value, followed directly by "hash", at a two-space
    // indent. It can only match the created field of a dataset record.
    const std::string record_tail = "  \"created\": \"" + created + "\",\n  \"hash\": \"";
    EXPECT_NE(r.out.find("\"name\": \"明細\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"name\": \"明細_1\""), std::string::npos) << r.out;
    std::size_t first = r.out.find(record_tail);
    ASSERT_NE(first, std::string::npos) << r.out;
    // The second search starts one byte past the first match, so it passes only if both records
    // carry the fixed time.
    EXPECT_NE(r.out.find(record_tail, first + 1), std::string::npos) << r.out;
    // The duplicate notice names the file by its full path under base_ and ends with the note that
    // it is read again.
    EXPECT_EQ(r.err, "このCSVは既に「明細」として読み込まれています: " +
                         (base_ / "明細.csv").string() + " (もう一度読み込みます)\n");

    // The same run again gives the same bytes.
    EXPECT_EQ(run("import " + file("明細.csv") + " " + file("明細.csv")).out, r.out);
}

// Each malformed value must stop the run before any import: exit status 2 and nothing on standard
// output. The values are an empty text, trailing letters, a sign and a fraction.
TEST_F(ImportCommand, MalformedSourceDateEpochIsAUsageError) {
    write("a.csv", "x\n1\n");
    for (const char* text : {"", "12x", "-5", "1.5"}) {
        // SCOPED_TRACE tags any failure inside the loop with the value under test.
        SCOPED_TRACE(text);
        ::setenv("SOURCE_DATE_EPOCH", text, 1);
        Run r = run("import " + file("a.csv"));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("SOURCE_DATE_EPOCH is not a count of seconds: ")) << r.err;
    }
}

// Read failures exit with status 1, apart from the usage status 2 of the test above.
TEST_F(ImportCommand, FailuresSayWhatTheWindowsBoxSays) {
    write("empty.csv", "");
    Run r = run("import " + file("empty.csv"));
    EXPECT_EQ(r.status, 1);
    // An empty file fails at encoding detection, before any parsing.
    EXPECT_EQ(r.err, "CSVファイルのエンコーディングを判定できませんでした\n");
    r = run("import " + file("missing.csv"));
    EXPECT_EQ(r.status, 1);
    // Only the start of the missing-file message is compared, so the detail after the colon is
    // left free.
    EXPECT_TRUE(r.err.starts_with("CSVの読み込みに失敗: ")) << r.err;
}

}  // namespace

namespace {

// A card statement with a preamble, a yen sign, a refund and an amount that cannot be read.
const char* const LAYOUT_FILE =
    "[テストカード]\n見出し=利用日,利用店名,利用金額\n店名=利用店名\n日付=利用日\n支出=利用金額\n";
// Two preamble lines and a blank line come before the header row that LAYOUT_FILE's 見出し names.
// "\\1,700" puts a backslash before the amount in the file. ▲300 is a refund and おまけ is the
// unreadable amount.
const char* const CARD_STATEMENT =
    "お支払日,2026/02/10\n今回ご請求額,\"\\1,700\"\n\n"
    "利用日,利用店名,利用金額\n"
    "2026/01/05,パン屋,\"\\1,200\"\n"
    "2026/01/06,本屋,▲300\n"
    "2026/01/07,花屋,おまけ\n"
    "2026/01/08,魚屋,800\n";

// Same teardown as ImportCommand, for the same shared environment.
class LayoutImport : public torvane::testing::CliTest {
  protected:
    void TearDown() override { ::unsetenv("SOURCE_DATE_EPOCH"); }
};

TEST_F(LayoutImport, PreambleKeptApartAndTheReadingSaid) {
    write("card.csv", CARD_STATEMENT);
    ::setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
    Run plain = run("import " + file("card.csv"));
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Without the table the first line is the header and nothing more is said.
    EXPECT_NE(plain.out.find("\"headers\": [\n    \"お支払日\""), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("preamble"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.err, "");

    // layouts.txt is read on each run, so writing it here changes how the same card.csv is read.
    write("layouts.txt", LAYOUT_FILE);
    Run r = run("import " + file("card.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.out.find("\"headers\": [\n    \"利用日\",\n    \"利用店名\",\n    \"利用金額\"\n  ]"),
        std::string::npos)
        << r.out;
    // The preamble follows the dataset as arrays of cells, one per line. The backslash of the
    // quoted cell appears JSON-escaped as two backslashes.
    EXPECT_NE(
        r.out.find(",\n  \"preamble\": [\n    [\n      \"お支払日\",\n      \"2026/02/10\"\n"
                   "    ],\n    [\n      \"今回ご請求額\",\n      \"\\\\1,700\"\n    ]\n  ]\n}\n"),
        std::string::npos)
        << r.out;
    // The reading is reported on standard error: the layout name, the shop and amount columns, and
    // one row whose amount cannot be read (the おまけ row).
    EXPECT_EQ(r.err, (base_ / "card.csv").string() +
                         ": 形式: テストカード / 店名: 利用店名 / 金額: 利用金額 / "
                         "金額を読めない行: 1行\n");

    Run classify = run("classify " + file("card.csv"));
    ASSERT_EQ(classify.status, 0) << classify.err;
    EXPECT_NE(classify.err.find("card.csv: 形式: テストカード / 店名: 利用店名"), std::string::npos)
        << classify.err;

    // Every shop maps to 食費. Expense 2000 is 1200 + 800. ▲300 lands as 300 income, and おまけ is
    // skipped and counted as one unreadable cell. The output starts with the UTF-8 byte-order mark
    // and uses CR LF rows.
    write("kamoku.txt", "[食費=パン屋:魚屋:本屋:花屋]\n");
    Run summary = run("summary " + file("card.csv"));
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.out,
              "\xEF\xBB\xBF科目,支出合計,収入合計,集計外,備考\r\n食費,2000,300,0,\r\n\r\n"
              "総合計,2000,300,0,\r\n");
    EXPECT_NE(summary.err.find("金額を読めないセル: 1個"), std::string::npos) << summary.err;

    Run lint = run("lint " + file("card.csv"));
    ASSERT_EQ(lint.status, 0) << lint.err;
    EXPECT_NE(lint.out.find("■ 明細の読み方（2件）\n  card.csv: 形式: テストカード"),
              std::string::npos)
        << lint.out;
    // Row 3 counts data rows after the header: パン屋, 本屋, then 花屋.
    EXPECT_NE(lint.out.find("card.csv: 金額を読めない行 (データの行番号): 3\n"), std::string::npos)
        << lint.out;
}

// The header cells named on the terminal come from the file: their control characters are
// written out, never sent to the terminal as they are.
TEST_F(LayoutImport, HeadersNamedOnTheTerminalHoldNoControlCharacter) {
    write("layouts.txt", LAYOUT_FILE);
    // The second header cell holds ESC, "[2J" and BEL.
    write("odd.csv", "\"店名\",\"出金\x1B[2J\x07\"\n店A,100\n");
    const Run r = run("import " + file("odd.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
    // Standard error holds no raw ESC byte; each control character is written as a \x escape
    // instead. The lint report below is checked the same way on standard output.
    EXPECT_NE(r.err.find("出金\\x1B[2J\\x07"), std::string::npos) << r.err;
    const Run lint = run("lint " + file("odd.csv"));
    EXPECT_EQ(lint.out.find('\x1B'), std::string::npos) << lint.out;
    EXPECT_NE(lint.out.find("出金\\x1B[2J\\x07"), std::string::npos) << lint.out;
}

// memo.csv offers no column to total, so summary exits with status 1. The message lists the
// headers and points to layouts.txt.
TEST_F(LayoutImport, NoMoneyColumnNamesTheHeadersAndTheTable) {
    write("layouts.txt", LAYOUT_FILE);
    write("memo.csv", "日付,メモ\n1/2,x\n");
    Run r = run("summary " + file("memo.csv"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("集計対象となる列が見つかりません。\n"), std::string::npos) << r.err;
    EXPECT_NE(
        r.err.find("見出し: ['日付', 'メモ']\nこの見出しの形式を layouts.txt に書くと読めます。"),
        std::string::npos)
        << r.err;
}

TEST_F(LayoutImport, ProblemsOfTheTableAreLinted) {
    // The entry's 支出 names 出金, which is not among its 見出し columns.
    write("layouts.txt", "[壊れた形式]\n見出し=日付,金額\n支出=出金\n");
    Run r = run("lint");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("■ 明細形式の表（layouts.txt）の問題（1件）\n  1行目: [壊れた形式] "
                         "見出しにない列: 出金\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
