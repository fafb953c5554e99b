/*
 * Tests reading kamoku.txt, the per-account pattern file. parse_kamoku_text turns text into
 * KamokuData, and load_kamoku_file reads the file from a folder and reports on the console and
 * error streams. The grammar cases pin edge cases of blocks, trimming, brackets and line ends. The
 * load cases check the console line, and that a file which cannot be read or decoded yields empty
 * data plus a message rather than an exception.
 */
#include "core/rules/kamoku_file.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/temp_dir.h"

namespace torvane {
namespace {

using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;

Entries entries_of(const KamokuData& data) {
    // Copies the entries in the container's iteration order, so the comparisons also check the
    // order of accounts.
    return Entries(data.begin(), data.end());
}

struct GrammarCase {
    const char* what;
    std::string text;
    Entries expected;
};

TEST(ParseKamokuText, Grammar) {
    // There are three block forms: a one-line [name=a:b], a multi-line block opened by [name= and
    // closed by ], and a [name] header followed by one item per line up to ]. Repeated blocks for
    // a name append to its list.
    const GrammarCase cases[] = {
        {"three block forms add to one list",
         "[食費=喫茶店:そば処]\n\n[食費=\n喫茶店:\nそば処\n]\n\n[食費]\n喫茶店\nそば処\n]\n",
         {{"食費", {"喫茶店", "そば処", "喫茶店", "そば処", "喫茶店", "そば処"}}}},
        {"first naming fixes the position",
         "[食費=A:B]\n[交通費=X]\n[食費=C]\n",
         {{"食費", {"A", "B", "C"}}, {"交通費", {"X"}}}},
        {"duplicates kept", "[食費=A:A]", {{"食費", {"A", "A"}}}},
        {"pieces trimmed, empty pieces dropped",
         "[食費= x : y ]\n[雑費=A::B:]",
         {{"食費", {"x", "y"}}, {"雑費", {"A", "B"}}}},
        {"all closing brackets stripped", "[食費=x]]", {{"食費", {"x"}}}},
        {"brackets stripped, then trimmed", "[食費=x ] ]", {{"食費", {"x ]"}}}},
        {"empty one-line block closes", "[食費=]\nA\n", {{"食費", {}}}},
        {"unclosed definition at the end", "[食費=", {{"食費", {}}}},
        {"multi-line block opened by a definition line",
         "[食費=A\nB:C\n]\nD\n",
         {{"食費", {"A", "B", "C"}}}},
        {"item after the closing line is ignored", "[食費]\nA\n]\nB\n", {{"食費", {"A"}}}},
        {"leading brackets of the head removed", "[[食費=x]", {{"食費", {"x"}}}},
        {"bracket inside the head stays and the block stays open",
         "[食費]=x\ny\n",
         {{"食費]", {"x", "y"}}}},
        {"empty account names", "[]\nA\n]\n[ ]\nB\n]\n[=x]", {{"", {"A", "B", "x"}}}},
        {"comment, name=value and spaced text inside a block are items",
         "[食費]\n# memo\n# a: b\nx=y\n\n店A:]\n z \n]",
         {{"食費", {"# memo", "# a", "b", "x=y", "店A", "]", "z"}}}},
        {"trailing text keeps the block open",
         "[食費=A:B] # memo\nC\n",
         {{"食費", {"A", "B] # memo", "C"}}}},
        {"a new definition line replaces the open block",
         "[食費=A\n[交通費=B\nC\n",
         {{"食費", {"A"}}, {"交通費", {"B", "C"}}}},
        {"full-width colon does not cut", "[食費=喫茶店：そば処]", {{"食費", {"喫茶店：そば処"}}}},
        {"outside blocks: comments, words, name=value ignored",
         "# c\nword\nx=y\n]\n[食費=A]",
         {{"食費", {"A"}}}},
        {"ideographic space trimmed from lines", "\u3000[食費=A]\u3000", {{"食費", {"A"}}}},
        {"byte-order mark loses a block on the first line",
         "\xEF\xBB\xBF[食費]\nA\n]\n[雑費=B]",
         {{"雑費", {"B"}}}},
        {"CR LF and lone CR end lines",
         "[食費=\r\nA\r\n]\r\nB\r[雑費]\rC\r]",
         {{"食費", {"A"}}, {"雑費", {"C"}}}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entries_of(parse_kamoku_text(c.text)), c.expected) << c.what;
    }
}

struct LoadCase {
    const char* what;
    std::optional<std::string> file;  // none: no kamoku.txt
    Entries expected;
    std::string console;  // {path} stands for the file's path
    // When set, the test checks for a reading-error console line and a runtime_error trace on err
    // instead of the exact console text.
    bool trace;
};

TEST(LoadKamokuFile, ConsoleLinesAndFailures) {
    // The counts are 2 accounts and 2 shops: A appears twice in 食費 and 雑費 has none, so both
    // duplicates and empty accounts are counted.
    const LoadCase cases[] = {
        {"missing file", std::nullopt, {}, "警告: {path} が見つかりません\n", false},
        {"empty file", "", {}, "科目データを読み込みました: 0科目, 0店舗\n", false},
        {"counts include empty accounts and duplicates",
         "[食費=A:A]\n[雑費]\n",
         {{"食費", {"A", "A"}}, {"雑費", {}}},
         "科目データを読み込みました: 2科目, 2店舗\n",
         false},
        {"invalid UTF-8 keeps nothing of the file", "[食費=A]\n[雑費=\xFF]\n", {}, "", true},
    };
    for (const auto& c : cases) {
        testing::TempDir base;
        if (c.file) {
            base.write("kamoku.txt", *c.file);
        }
        std::ostringstream out, err;
        KamokuData data = load_kamoku_file(base.path(), out, err);
        EXPECT_EQ(entries_of(data), c.expected) << c.what;
        // One bad byte anywhere discards the whole file, so the valid 食費 block before it is
        // dropped too.
        if (c.trace) {
            EXPECT_TRUE(out.str().starts_with("kamoku.txtの読み込みエラー: ")) << out.str();
            EXPECT_NE(err.str().find("runtime_error"), std::string::npos) << err.str();
        } else {
            EXPECT_EQ(out.str(),
                      testing::fill_in(c.console, "{path}", (base / "kamoku.txt").string()))
                << c.what;
            EXPECT_EQ(err.str(), "") << c.what;
        }
    }
}

TEST(LoadKamokuFile, UnreadableFileIsReportedNotThrown) {
    testing::TempDir base;
    // A directory named kamoku.txt exists but cannot be read as a file. The console reports it as
    // Errno 21, and err names the failing function.
    std::filesystem::create_directory(base.path() / "kamoku.txt");
    std::ostringstream out, err;
    EXPECT_TRUE(load_kamoku_file(base.path(), out, err).empty());
    EXPECT_TRUE(out.str().starts_with("kamoku.txtの読み込みエラー: [Errno 21]")) << out.str();
    EXPECT_NE(err.str().find("load_kamoku_file"), std::string::npos);
}

}  // namespace
}  // namespace torvane
