/*
 * Tests the tidy-up of the account definition file kamoku.txt. The first tests check the pure
 * steps: the script-group sort key, the order and deduplication of patterns and accounts, the time
 * stamp, the rendered text and a final pass over full-width colons. The fixture tests then run
 * cleanup_kamoku_file on a temporary base folder. They check the rewritten file, its backup, the
 * before/after record, the console lines and the returned rules. They also check that a refused
 * tidy-up throws TidyError and leaves kamoku.txt unchanged and without a backup.
 */
#include "core/rules/tidy.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sstream>

#include "core/rules/kamoku_file.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Copies the data's own iteration order into a vector, so one EXPECT_EQ compares both names and
// order and prints them on failure.
Entries entries_of(const KamokuData& data) {
    return Entries(data.begin(), data.end());
}

// Builds the data by calling set in list order, so a test can give its accounts as a literal.
KamokuData data_of(const Entries& entries) {
    KamokuData data;
    for (const auto& [name, patterns] : entries) {
        data.set(name, patterns);
    }
    return data;
}

// 2025-03-04 05:06:07 local time, whatever the time zone.
std::chrono::system_clock::time_point fixed_time() {
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from zero, so 2 below is March.
    local.tm_year = 2025 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 7;
    // -1 lets mktime decide on daylight saving for the local zone, so the wall-clock fields stay
    // 05:06:07 whatever the zone's rules are.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// Every rendered file starts with these two comment lines and a blank line; the stamp is the one
// fixed_time gives.
const std::string HEADER = "# Torvane 科目定義ファイル\n# (整理日時: 2025-03-04 05:06:07)\n\n";

TEST(JapaneseSortKey, GroupFollowsTheFirstCodePoint) {
    // The key is the group paired with the text itself, so texts in one group order by their
    // bytes. As checked here: 0 holds kanji from 一 up to U+9FFF, 1 holds hiragana U+3040–U+309F,
    // and 2 holds katakana U+30A0–U+30FF, ー and ・ included. 3 holds everything else, including
    // extension kanji such as 㐂 and U+20000, half-width kana, full-width Latin and digits. Only
    // the empty string gets 4.
    const std::pair<const char*, int> cases[] = {
        {"一", 0},     {"\u9FFF", 0}, {"喫茶店", 0},     {"ぁ", 1},  {"\u3040", 1},
        {"\u309F", 1}, {"\u30A0", 2}, {"ー", 2},         {"・", 2},  {"\u30FF", 2},
        {"\u303F", 3}, {"\uA000", 3}, {"㐂", 3},         {"ｶﾌｪ", 3}, {"Ａ社", 3},
        {"123", 3},    {"# memo", 3}, {"\U00020000", 3}, {"", 4},
    };
    for (const auto& [text, group] : cases) {
        EXPECT_EQ(japanese_sort_key(text), (JapaneseSortKey{group, text})) << text;
    }
}

TEST(TidiedPatterns, ScriptGroupsThenCodePointsWithoutDuplicatesOrClosingBrackets) {
    // Kanji, then hiragana, then katakana, then the rest; each group goes in code point order, so
    // "# memo" < "123" < "BAKERY" < "abc" < "㐂" < "Ａ社" < "ｶﾌｪ". The repeated "abc" and "一番" appear
    // once, and both "]" entries, one with spaces around it, are left out.
    const std::vector<std::string> expected = {"一番", "喫茶店", "いちご", "そば処", "カフェ",
                                               "ー",   "# memo", "123",    "BAKERY", "abc",
                                               "㐂",   "Ａ社",   "ｶﾌｪ"};
    const std::vector<std::string> given = {
        "ｶﾌｪ",    "abc", "ー",     "# memo", "そば処", "㐂",  "123",  "一番", "Ａ社",
        "BAKERY", "]",   "いちご", "喫茶店", "カフェ", "abc", "一番", " ] "};
    EXPECT_EQ(tidied_patterns(given), expected);
}

TEST(TidiedKamoku, AccountsInCodePointOrderAndEmptyOnesLeftOut) {
    const KamokuData data = data_of({{"食費", {"x"}},
                                     {"雑費", {}},
                                     {"交通費", {"x"}},
                                     {"ABC", {"x"}},
                                     {"括弧だけ", {"]"}},
                                     {"未分類", {"x"}},
                                     {"事業主貸", {"x"}},
                                     {"システム利用料", {"x"}},
                                     {"カード引落", {"x"}}});
    std::vector<std::string> names;
    for (const auto& [name, patterns] : tidied_kamoku(data)) {
        names.push_back(name);
    }
    // Account names go by plain code point order with no script grouping, so "ABC" and katakana
    // come before kanji. 雑費 has no patterns, and 括弧だけ has only "]", which tidying drops, so both
    // are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"ABC", "カード引落", "システム利用料", "事業主貸",
                                               "交通費", "未分類", "食費"}));
}

TEST(FormatTidyTime, LocalDateAndTimeWithLeadingZeros) {
    EXPECT_EQ(format_tidy_time(fixed_time()), "2025-03-04 05:06:07");
}

TEST(RenderTidiedKamoku, OneLineAndMultiLineBlocksEachFollowedByAnEmptyLine) {
    const KamokuData data = data_of({{"食費", {"BAKERY", "カフェ", "そば処", "喫茶店", "カフェ"}},
                                     {"雑費", {}},
                                     {"交通費", {"タクシー"}}});
    // One pattern gives a one-line "[name=pattern]" block. Several give one pattern per line, each
    // but the last ending with ":", and then "]". The patterns are ordered as in tidied_patterns,
    // with the second カフェ gone.
    EXPECT_EQ(render_tidied_kamoku(data, "2025-03-04 05:06:07"), HEADER +
                                                                     "[交通費=タクシー]\n"
                                                                     "\n"
                                                                     "[食費=\n"
                                                                     "喫茶店:\n"
                                                                     "そば処:\n"
                                                                     "カフェ:\n"
                                                                     "BAKERY\n"
                                                                     "]\n"
                                                                     "\n");
    EXPECT_EQ(render_tidied_kamoku({}, "2025-03-04 05:06:07"), HEADER);
}

TEST(ApplyFinalReplacements, FullWidthColonPass) {
    // The cases show two rewrites: "：:" becomes "：", and a "：" directly before "\n]" is removed.
    // Each is matched once, left to right, so "：::" keeps one ":".
    const std::pair<std::string, std::string> cases[] = {
        // The example of two patterns that end with a full-width colon.
        {"[通信費=\nA：:\nB：\n]\n\n", "[通信費=\nA：\nB\n]\n\n"},
        {"A：::", "A：:"},                     // one pass, left to right
        {"A：：\n]", "A：\n]"},                // only the colon right before the line break goes
        {"[食費=A：]\n\n", "[食費=A：]\n\n"},  // a one-line block is not changed
        {"A：\nB\n]", "A：\nB\n]"},
        {"科目：:名", "科目：名"},  // account names too
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(apply_final_replacements(text), expected) << text;
    }
}

class CleanupKamokuFile : public testing::TempDirTest {
  protected:
    // The fixture runs the tidy-up at fixed_time, capturing both console streams and the
    // before/after text.
    TidyResult tidy() { return cleanup_kamoku_file(dir_, fixed_time(), out_, err_, &change_); }
    std::string kamoku() const { return temp_.read("kamoku.txt"); }

    std::ostringstream out_, err_;
    RuleFileChange change_;
};

// Comments, including the CRLF one, are dropped, and so is the empty 雑費. Both 食費 blocks merge with
// B kept once. "A：:B" splits at ":" into "A：" and "B", and after rendering the final pass turns
// "A：:" back into "A：".
TEST_F(CleanupKamokuFile, MergesBlocksDropsCommentsAndEmptyAccountsAndKeepsABackup) {
    const std::string original =
        "# 手で書いた説明\r\n"
        "[食費=A:B]\n"
        "[雑費=]\n"
        "[交通費]\n"
        "タクシー\n"
        "]\n"
        "# --- AIによる自動追加 (2025-01-01 10:00) ---\n"
        "[食費=B:C]\n"
        "[通信費=A：:B]\n";
    temp_.write("kamoku.txt", original);
    TidyResult result = tidy();
    EXPECT_EQ(kamoku(), HEADER +
                            "[交通費=タクシー]\n\n"
                            "[通信費=\nA：\nB\n]\n\n"
                            "[食費=\nA:\nB:\nC\n]\n\n");
    EXPECT_EQ(temp_.read("kamoku.txt.backup"), original);
    EXPECT_EQ(change_.before, original);
    EXPECT_EQ(change_.after, kamoku());
    EXPECT_EQ(
        entries_of(result.kamoku_data),
        (Entries{{"交通費", {"タクシー"}}, {"通信費", {"A：", "B"}}, {"食費", {"A", "B", "C"}}}));
    EXPECT_EQ(result.status, (StatusUpdate{"kamoku.txt を整理・上書きしました", Tone::Success}));
    EXPECT_EQ(result.info_box, "kamoku.txt を整理・上書きしました。");
    // The first line counts the file as read, with 4 accounts and 7 patterns (the repeated B of 食費
    // counted twice). The second has the counts of the rules returned: 3 accounts and 6 patterns.
    EXPECT_EQ(
        out_.str(),
        "科目データを読み込みました: 4科目, 7店舗\n科目データを読み込みました: 3科目, 6店舗\n");
}

TEST_F(CleanupKamokuFile, OnlyCommentsGiveTheHeaderLines) {
    temp_.write("kamoku.txt", "# nothing here\n");
    tidy();
    EXPECT_EQ(kamoku(), HEADER);
}

// Tidied output must be a fixed point. Reading it back gives the same rules and text, and the
// second run's backup is the first run's output.
TEST_F(CleanupKamokuFile, TidyingTwiceGivesTheSameRulesAndText) {
    temp_.write("kamoku.txt",
                "[食費]\n# memo\n喫茶店:そば処\n]\n[ABC=ｶﾌｪ:一番:いちご]\n[食費=ー:Ａ社:喫茶店]\n"
                "[交通費=JR]\n[=空の科目]\n"
                // Followed by ":", a bracketed pattern stays an item line.
                "[雑費]\na:[x]\n]\n[食費]=閉じ括弧入り\n");
    TidyResult first = tidy();
    std::string first_text = kamoku();
    TidyResult second = tidy();
    EXPECT_EQ(entries_of(second.kamoku_data), entries_of(first.kamoku_data));
    EXPECT_EQ(entries_of(first.kamoku_data), entries_of(tidied_kamoku(first.kamoku_data)));
    EXPECT_EQ(kamoku(), first_text);
    EXPECT_EQ(temp_.read("kamoku.txt.backup"), first_text);
}

TEST_F(CleanupKamokuFile, AFailedBackupIsReportedAndTheTidyUpGoesOn) {
    temp_.write("kamoku.txt", "[食費=A]\n");
    // A non-empty directory at the backup path makes the backup fail; the rewrite must still
    // happen, with a warning first on the console.
    std::filesystem::create_directories(dir_ / "kamoku.txt.backup" / "in the way");
    tidy();
    EXPECT_EQ(kamoku(), HEADER + "[食費=A]\n\n");
    EXPECT_EQ(out_.str().rfind("警告: バックアップファイルの作成に失敗: ", 0), 0u) << out_.str();
}

TEST_F(CleanupKamokuFile, InvalidUtf8IsNeverRewritten) {
    const std::string original = "[食費=A]\n[交通費=\xFF\xFE]\n";
    temp_.write("kamoku.txt", original);
    try {
        tidy();
        FAIL() << "no error";
    } catch (const TidyError& e) {
        EXPECT_EQ(e.message(),
                  "kamoku.txt の整理に失敗: kamoku.txt の 2 行目が UTF-8 として読めません。"
                  "UTF-8 でないファイルは書き換えません（kamoku.txt は変更していません）");
        EXPECT_FALSE(e.rules_read().has_value());
    }
    EXPECT_EQ(kamoku(), original);
    EXPECT_FALSE(temp_.exists("kamoku.txt.backup"));
    EXPECT_NE(err_.str().find("cleanup_kamoku_file"), std::string::npos);
}

TEST_F(CleanupKamokuFile, ABlockHiddenBehindAByteOrderMarkIsNeverDropped) {
    const std::string original = "\xEF\xBB\xBF[食費=A]\n[交通費=B]\n";
    temp_.write("kamoku.txt", original);
    try {
        tidy();
        FAIL() << "no error";
    } catch (const TidyError& e) {
        EXPECT_NE(e.message().find("1 行目「[食費=A]」"), std::string::npos) << e.message();
    }
    EXPECT_EQ(kamoku(), original);
    EXPECT_FALSE(temp_.exists("kamoku.txt.backup"));

    // A mark before a comment hides nothing: the comment goes as comments do.
    temp_.write("kamoku.txt", "\xEF\xBB\xBF# 説明\n[食費=A]\n");
    tidy();
    EXPECT_NE(kamoku().find("[食費=A]\n"), std::string::npos);
}

TEST_F(CleanupKamokuFile, PatternsThatWouldNotReadBackAreRefused) {
    struct Case {
        const char* what;
        std::string text;
        std::string named;  // what the message names
    };
    // Each text is refused because the tidied layout would read it differently. "[x=y" on a line
    // of its own looks like a one-line block, and "[x]" as the last line looks like an account
    // header. "x]" would end a one-line block early. The final pass would strip the last "B：" of
    // its colon, and it would turn the name "費：:x" into "費：x". The long pattern is quoted to 60
    // characters ("[x=" plus 57 y) and then "…".
    const Case cases[] = {
        {"a definition line on its own line", "[食費=a:[x=y]\n", "科目「食費」のパターン「[x=y」"},
        {"an account header line as the last pattern", "[食費]\n0:[x]\n]\n",
         "科目「食費」のパターン「[x]」"},
        {"the single pattern of a one-line block ends with ]", "[食費]\nx]\n]\n",
         "科目「食費」のパターン「x]」"},
        {"the last pattern of a multi-line block ends with a full-width colon",
         "[通信費=A：:B：]\n", "科目「通信費」のパターン「B：」"},
        {"the final pass changes an account name", "[費：:x=a]\n", "科目名「費：:x」"},
        // A long pattern is quoted up to a readable length.
        {"a long pattern", "[食費=a:[x=" + std::string(100, 'y') + "]\n",
         "科目「食費」のパターン「[x=" + std::string(57, 'y') + "…」"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_.write("kamoku.txt", c.text);
        try {
            tidy();
            ADD_FAILURE() << "no error";
        } catch (const TidyError& e) {
            EXPECT_EQ(e.message(), "kamoku.txt の整理に失敗: " + c.named +
                                       "は整理後の書式では同じ形で読み戻せないため、整理を中止"
                                       "しました（kamoku.txt は変更していません）。手で直して"
                                       "から整理してください");
            EXPECT_FALSE(e.rules_read().has_value());
        }
        EXPECT_EQ(kamoku(), c.text);
        EXPECT_FALSE(temp_.exists("kamoku.txt.backup"));
        EXPECT_EQ(out_.str(), "");
    }
}

TEST_F(CleanupKamokuFile, AnyOtherFailureIsATidyErrorWithItsPrefixAndATrace) {
    // A console whose writes fail, and say so by throwing.
    struct FailingBuffer : std::streambuf {
        // Returning eof fails every write, and with badbit set in exceptions the stream throws
        // from inside the tidy-up. This is a failure other than reading or refusing, and it must
        // still arrive as TidyError.
        int overflow(int) override { return traits_type::eof(); }
    } buffer;
    std::ostream failing(&buffer);
    failing.exceptions(std::ios::badbit);
    const std::string original = "[食費=B:A]\n";
    temp_.write("kamoku.txt", original);
    try {
        cleanup_kamoku_file(dir_, fixed_time(), failing, err_);
        ADD_FAILURE() << "no error";
    } catch (const TidyError& e) {
        EXPECT_TRUE(e.message().starts_with("kamoku.txt の整理に失敗: ")) << e.message();
        EXPECT_FALSE(e.rules_read().has_value());  // it failed before the rewrite
    }
    EXPECT_EQ(kamoku(), original);
    EXPECT_NE(err_.str().find("cleanup_kamoku_file"), std::string::npos);
}

TEST_F(CleanupKamokuFile, AMissingFileIsAFailure) {
    // With no kamoku.txt the tidy-up throws, and it must not create the file.
    EXPECT_FALSE(kamoku_file_exists(dir_));
    EXPECT_THROW(tidy(), TidyError);
    EXPECT_FALSE(temp_.exists("kamoku.txt"));
}

}  // namespace
}  // namespace torvane
