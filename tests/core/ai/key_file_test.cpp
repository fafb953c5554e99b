#include "core/ai/key_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace torvane {
namespace {

using testing::TempDir;

struct KeyCase {
    const char* name;
    std::string content;
    ApiKeys keys;
    StatusUpdate status;
};

const StatusUpdate LOADED{"APIキーを読み込みました", Tone::Success};
const StatusUpdate NONE_FOUND{"key.txtに有効なAPIキーが見つかりませんでした", Tone::Notice};

TEST(LoadKeyFile, ReadsKeyLines) {
    const KeyCase cases[] = {
        {"both", "OPENAI_API_KEY=sk-1\nGEMINI_API_KEY=g-1\n", {"sk-1", "g-1"}, LOADED},
        {"white space around value and line",
         "  OPENAI_API_KEY=  sk-2 \t\r\n\u3000GEMINI_API_KEY=g\u3000\n",
         {"sk-2", "g"},
         LOADED},
        {"comments, other names, blank lines",
         "# keys\n\nOTHER=1\nGEMINI_API_KEY=g\n",
         {"", "g"},
         LOADED},
        {"space before =", "OPENAI_API_KEY =sk\n", {"", ""}, NONE_FOUND},
        {"lower-case name", "openai_api_key=sk\ngemini_api_key=g\n", {"", ""}, NONE_FOUND},
        {"later line wins", "GEMINI_API_KEY=a\nGEMINI_API_KEY=b\n", {"", "b"}, LOADED},
        {"later empty line wins", "GEMINI_API_KEY=a\nGEMINI_API_KEY=\n", {"", ""}, NONE_FOUND},
        {"byte-order mark hides first line",
         "\xEF\xBB\xBFOPENAI_API_KEY=sk\nGEMINI_API_KEY=g",
         {"", "g"},
         LOADED},
        {"lone CR line ends", "OPENAI_API_KEY=sk\rGEMINI_API_KEY=g", {"sk", "g"}, LOADED},
        {"empty file", "", {"", ""}, NONE_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        folder.write("key.txt", c.content);
        KeyFileResult result = load_key_file(folder.path());
        EXPECT_EQ(result.keys, c.keys);
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(result.error_box);
    }
}

TEST(LoadKeyFile, MissingFileKeepsKeys) {
    TempDir folder;
    KeyFileResult result = load_key_file(folder.path(), {"old-openai", "old-gemini"});
    EXPECT_EQ(result.keys, (ApiKeys{"old-openai", "old-gemini"}));
    EXPECT_EQ(result.status, (StatusUpdate{"key.txtが見つかりません", Tone::Error}));
    EXPECT_FALSE(result.error_box);
}

TEST(LoadKeyFile, InvalidUtf8KeepsEarlierLines) {
    TempDir folder;
    folder.write("key.txt", "GEMINI_API_KEY=g-early\n\xFF\xFE bad\nOPENAI_API_KEY=sk-late\n");
    KeyFileResult result = load_key_file(folder.path());
    EXPECT_EQ(result.keys, (ApiKeys{"", "g-early"}));
    ASSERT_TRUE(result.error_box);
    const std::string box_prefix = "key.txtの読み込みに失敗: ";
    const std::string status_prefix = "key.txtの読み込みエラー: ";
    ASSERT_TRUE(result.error_box->starts_with(box_prefix)) << *result.error_box;
    const std::string error = result.error_box->substr(box_prefix.size());
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_EQ(result.status, (StatusUpdate{status_prefix + error, Tone::Error}));
}

TEST(LoadKeyFile, UnreadableFileReportsError) {
    TempDir folder;
    std::filesystem::create_directory(folder / "key.txt");
    KeyFileResult result = load_key_file(folder.path(), {"a", "b"});
    EXPECT_EQ(result.keys, (ApiKeys{"a", "b"}));
    ASSERT_TRUE(result.error_box);
    EXPECT_TRUE(result.error_box->starts_with("key.txtの読み込みに失敗: "));
    EXPECT_TRUE(result.status.text.starts_with("key.txtの読み込みエラー: "));
    EXPECT_EQ(result.status.tone, Tone::Error);
}

TEST(LoadKeyFile, FifoIsRefusedAtOnce) {
    TempDir folder;
    ASSERT_EQ(::mkfifo((folder / "key.txt").c_str(), 0600), 0);
    KeyFileResult result = load_key_file(folder.path(), {"a", "b"});
    EXPECT_EQ(result.keys, (ApiKeys{"a", "b"}));
    EXPECT_EQ(result.error_box, "key.txtの読み込みに失敗: '" + (folder / "key.txt").string() +
                                    "' は通常のファイルではありません (名前付きパイプ)");
}

TEST(LoadKeyFile, FolderThatCannotBeEnteredIsNotAMissingFile) {
    TempDir temp;
    testing::open_to_all(temp.path());
    std::string complaint = testing::run_unprivileged([&]() -> std::string {
        testing::write_file(temp / "closed" / "key.txt", "GEMINI_API_KEY=g\n");
        ::chmod((temp / "closed").c_str(), 0);
        KeyFileResult result = load_key_file(temp / "closed");
        ::chmod((temp / "closed").c_str(), 0755);
        if (!result.status.text.starts_with(
                "key.txtの読み込みエラー: [Errno 13] Permission denied")) {
            return result.status.text;
        }
        return "";
    });
    if (complaint == testing::CANNOT_DROP_PRIVILEGES) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    EXPECT_EQ(complaint, "");
}

}  // namespace
}  // namespace torvane
