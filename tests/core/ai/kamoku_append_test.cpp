/*
 * Tests add_shops_to_kamoku_file, which appends approved shop-to-account pairs to a folder's
 * kamoku.txt as one stamped block of rule lines. The table test runs each case in a fresh TempDir
 * and checks the file, the backup, the RuleFileChange kept for undo and the console text. Further
 * tests cover unreadable rule files, failed backups, permission bits, leftover temporary files and
 * concurrent writers. The writers are forked processes held at a pipe and slowed through the
 * safe_write_system hook. pair_refusal_reason is tested against a table of reasons and against the
 * rule parser, and format_ai_timestamp on its zero padding.
 */
#include "core/ai/kamoku_append.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "core/rules/kamoku_file.h"
#include "core/rules/tidy.h"
#include "core/text/safe_write.h"
#include "core/text/unicode.h"
#include "support/local_time.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace torvane {
namespace {

using Json = nlohmann::ordered_json;
using testing::TempDir;

// The block's comment line shows 2025-03-04 09:05 in local time, whatever the seconds.
const Clock STAMP = fixed_clock(testing::local_time_point(2025, 3, 4, 9, 5, 59, 999999));
// A blank line, the stamped comment line, then one line per account. Shops of the same account
// share a line, joined by ":", so DEF gives [食費=店D:店F] and then [通信費=店E].
const std::string BLOCK =
    "\n# --- AIによる自動追加 (2025-03-04 09:05) ---\n[食費=店D:店F]\n[通信費=店E]\n";

// Builds Classifications in the order given, which is the approval order the block follows.
Classifications pairs(std::initializer_list<std::pair<std::string, Json>> items) {
    Classifications out;
    for (const auto& [shop, value] : items) {
        out.set(shop, value);
    }
    return out;
}

const Classifications DEF = pairs({{"店D", "食費"}, {"店E", "通信費"}, {"店F", "食費"}});

struct AppendCase {
    const char* name;
    std::optional<std::string> before;  // nullopt: no kamoku.txt
    Classifications approved;
    KamokuData rules;
    std::string after;
    std::string console;  // with "{backup}" for the backup's path
};

TEST(AddShopsToKamokuFile, WritesRuleLines) {
    KamokuData covering;
    // These patterns cover 店D and 店F only once ASCII spaces and "{" are ignored; 通信費's pattern
    // covers nothing approved.
    covering.set("食費", {"店 D本店", "{店F"});
    covering.set("通信費", {"別"});
    KamokuData other_account;
    other_account.set("交通費", {"店D"});
    KamokuData ideographic;
    // The U+3000 between the characters is not ignored, so this pattern does not cover 店D.
    ideographic.set("食費", {"店\u3000D"});

    const std::string updated = "✓ kamoku.txtを更新しました（バックアップ: {backup}）\n";
    const std::string updated_no_backup = "✓ kamoku.txtを更新しました（バックアップ: なし）\n";
    const std::string nothing =
        "kamoku.txtへの新規追加はありません（既存のルールでカバー済み、または承認されませんでした）"
        "\n";
    // A missing final line feed is added, a CR LF file keeps its CR LF, and a lone final CR is
    // completed to CR LF before the block's empty line. A missing file is created with a heading
    // comment before the block.
    const AppendCase cases[] = {
        {"existing file ending with line feed",
         "[食費=店A]\n",
         DEF,
         {},
         "[食費=店A]\n" + BLOCK,
         updated},
        {"existing file without final line feed",
         "[食費=店A]",
         DEF,
         {},
         "[食費=店A]\n" + BLOCK,
         updated},
        {"existing CR LF file kept as it is",
         "[食費=店A]\r\n",
         DEF,
         {},
         "[食費=店A]\r\n" + BLOCK,
         updated},
        {"existing file ending with a lone CR still gets its empty line",
         "[食費=店A]\r",
         DEF,
         {},
         "[食費=店A]\r\n" + BLOCK,
         updated},
        {"existing empty file", "", DEF, {}, BLOCK, updated},
        {"missing file",
         std::nullopt,
         DEF,
         {},
         "# Torvane 科目定義ファイル\n\n" + BLOCK,
         updated_no_backup},
        {"covered shops dropped, ASCII spaces and { ignored", "x\n", DEF, covering,
         "x\n\n# --- AIによる自動追加 (2025-03-04 09:05) ---\n[通信費=店E]\n", updated},
        {"other account's pattern plays no part", "", pairs({{"店D", "食費"}}), other_account,
         "\n# --- AIによる自動追加 (2025-03-04 09:05) ---\n[食費=店D]\n", updated},
        {"ideographic space is not ignored", "", pairs({{"店D", "食費"}}), ideographic,
         "\n# --- AIによる自動追加 (2025-03-04 09:05) ---\n[食費=店D]\n", updated},
        {"all covered", "[食費=店D:店F]\n", pairs({{"店D", "食費"}, {"店F", "食費"}}),
         [] {
             // Both shops are covered, so the file keeps its bytes, though a backup is still
             // written.
             KamokuData k;
             k.set("食費", {"店D", "店F"});
             return k;
         }(),
         "[食費=店D:店F]\n", nothing},
        {"all covered, missing file", std::nullopt, pairs({{"店D", "食費"}}),
         [] {
             // With nothing to add, the missing file is still created with its heading line, and
             // no backup is made since no file existed before.
             KamokuData k;
             k.set("食費", {"店D"});
             return k;
         }(),
         "# Torvane 科目定義ファイル\n", nothing},
        {"accounts in order of first approval, covered shops dropped afterwards", "",
         pairs({{"s1", "A"}, {"s2", "B"}, {"s3", "A"}}),
         [] {
             // s1 is covered, yet account A keeps the first place it took when s1 was approved, so
             // the block is [A=s3] then [B=s2].
             KamokuData k;
             k.set("A", {"s1"});
             return k;
         }(),
         "\n# --- AIによる自動追加 (2025-03-04 09:05) ---\n[A=s3]\n[B=s2]\n", updated},
        {"names the rule grammar cannot hold are never split or cut",
         "",
         pairs({{"AMAZON.CO.JP:A", "食費"},
                {"店]", "食費"},
                {"店S", "食費]"},
                {"店T", "[交通費"},
                {"店U", "a:b"},
                {"店V", "食費"}}),
         {},
         "\n# --- AIによる自動追加 (2025-03-04 09:05) ---\n[食費=店V]\n",
         "警告: 追加できない項目をスキップしました: 店名に「:」を含むため追加できません\n"
         "警告: 追加できない項目をスキップしました: 店名が「]」で終わるため追加できません\n"
         "警告: 追加できない項目をスキップしました: 科目名に「]」を含むため追加できません\n"
         "警告: 追加できない項目をスキップしました: 科目名に「[」を含むため追加できません\n"
         "警告: 追加できない項目をスキップしました: 科目名に「:」を含むため追加できません\n" +
             updated},
        {"refused pairs never written",
         "",
         pairs(
             {{"店\nX", "食費"}, {"店Y", "食\r費"}, {"店Z", "a=b"}, {"店W", 5}, {"店V", "新科目"}}),
         {},
         "\n# --- AIによる自動追加 (2025-03-04 09:05) ---\n[新科目=店V]\n",
         "警告: 追加できない項目をスキップしました: 改行を含むため追加できません\n"
         "警告: 追加できない項目をスキップしました: 改行を含むため追加できません\n"
         "警告: 追加できない項目をスキップしました: 科目名に「=」を含むため追加できません\n"
         "警告: 追加できない項目をスキップしました: 科目名が文字列ではないため追加できません\n" +
             updated},
    };
    // Each case gets its own folder, so files and backups never carry over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        if (c.before) {
            folder.write("kamoku.txt", *c.before);
        }
        std::ostringstream out;
        RuleFileChange change;
        add_shops_to_kamoku_file(folder.path(), c.approved, c.rules, STAMP, out, &change);
        EXPECT_EQ(folder.read("kamoku.txt"), c.after);
        // The bytes kept for undo are those the file held around the write, taken under its lock.
        EXPECT_EQ(change.before, c.before);
        EXPECT_EQ(change.after, c.after);
        // A backup exists exactly when there was a file, and it holds that file's bytes from
        // before the write.
        if (c.before) {
            EXPECT_EQ(folder.read("kamoku.txt.backup"), *c.before);
        } else {
            EXPECT_FALSE(folder.exists("kamoku.txt.backup"));
        }
        // The console lists refusal warnings in approval order, before the update line.
        EXPECT_EQ(out.str(),
                  testing::fill_in(c.console, "{backup}", (folder / "kamoku.txt.backup").string()));
    }
}

TEST(AddShopsToKamokuFile, UnreadableRuleFileFailsUntouched) {
    TempDir folder;
    // A rule file the parser cannot read: the call throws before either file is touched.
    folder.write("kamoku.txt", "[食費=\xFF]\n");
    folder.write("kamoku.txt.backup", "old backup");
    std::ostringstream out;
    EXPECT_THROW(add_shops_to_kamoku_file(folder.path(), DEF, {}, STAMP, out), CommandError);
    EXPECT_EQ(folder.read("kamoku.txt"), "[食費=\xFF]\n");
    EXPECT_EQ(folder.read("kamoku.txt.backup"), "old backup");
}

TEST(AddShopsToKamokuFile, FailedBackupOnlyWarns) {
    TempDir folder;
    folder.write("kamoku.txt", "[食費=店A]\n");
    // A folder in the backup's place cannot be replaced by a file.
    std::filesystem::create_directories(folder / "kamoku.txt.backup" / "x");
    std::ostringstream out;
    // The rule file is still updated; the failed backup shows first as a warning, and the last
    // line says there is no backup.
    add_shops_to_kamoku_file(folder.path(), DEF, {}, STAMP, out);
    EXPECT_EQ(folder.read("kamoku.txt"), "[食費=店A]\n" + BLOCK);
    EXPECT_TRUE(out.str().starts_with("警告: バックアップファイルの作成に失敗: ")) << out.str();
    EXPECT_TRUE(out.str().ends_with("✓ kamoku.txtを更新しました（バックアップ: なし）\n"));
}

TEST(AddShopsToKamokuFile, BackupTakesTheRuleFilesPermissionBits) {
    TempDir folder;
    auto rules = folder.write("kamoku.txt", "[食費=店A]\n");
    ::chmod(rules.c_str(), 0600);
    std::ostringstream out;
    add_shops_to_kamoku_file(folder.path(), DEF, {}, STAMP, out);
    struct stat st {};
    ASSERT_EQ(::stat((folder / "kamoku.txt.backup").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(rules.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(AddShopsToKamokuFile, LeftoverTemporaryFilesAreRemoved) {
    TempDir folder;
    folder.write("kamoku.txt", "[食費=店A]\n");
    // Names like those left behind by killed writes of the rule file and of its backup; both are
    // removed and the append still goes through.
    folder.write(".kamoku.txt.tmp-Ab12Cd", "killed write");
    folder.write(".kamoku.txt.backup.tmp-Ef34Gh", "killed backup");
    std::ostringstream out;
    add_shops_to_kamoku_file(folder.path(), DEF, {}, STAMP, out);
    EXPECT_FALSE(folder.exists(".kamoku.txt.tmp-Ab12Cd"));
    EXPECT_FALSE(folder.exists(".kamoku.txt.backup.tmp-Ef34Gh"));
    EXPECT_EQ(folder.read("kamoku.txt"), "[食費=店A]\n" + BLOCK);
}

// Two programs approving at the same moment: each write is slowed down so that, without the
// lock, both would read the file before either replaced it and one rule would be lost.
TEST(AddShopsToKamokuFile, ConcurrentAppendsKeepBothRules) {
    TempDir folder;
    folder.write("kamoku.txt", "[食費=店A]\n");
    // A pipe serves as the start gate: each child blocks reading it until the parent closes the
    // last write end, so both start together.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    const char* shops[2] = {"店X", "店Y"};
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            ::close(start[1]);
            char byte;
            [[maybe_unused]] ssize_t n = ::read(start[0], &byte, 1);  // returns when closed
            // Each write through the safe-write layer waits 150 ms, widening the window between
            // reading and replacing the file.
            safe_write_system().write = [](int fd, const void* data, std::size_t size) {
                ::usleep(150000);
                return ::write(fd, data, size);
            };
            std::ostringstream out;
            try {
                add_shops_to_kamoku_file(folder.path(), pairs({{shops[i], "交通費"}}), {}, STAMP,
                                         out);
            } catch (const std::exception&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
    }
    ::close(start[0]);
    ::close(start[1]);  // both children go
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that threw exits with 1 and fails here. _exit lets the child leave without
        // running the exit handlers it inherited.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string after = folder.read("kamoku.txt");
    EXPECT_NE(after.find("[交通費=店X]"), std::string::npos) << after;
    EXPECT_NE(after.find("[交通費=店Y]"), std::string::npos) << after;
    // The original line stays first, and both appended rules survive.
    EXPECT_TRUE(after.starts_with("[食費=店A]\n")) << after;
}

// Writers reaching one rule file through different folders: two whose kamoku.txt are links to
// it and a link to its own folder. Appends and tidy-ups all at once, each write slowed down: every
// approved rule is in the file at the end.
TEST(AddShopsToKamokuFile, WritersThroughLinkedFoldersLoseNothing) {
    TempDir folder;
    folder.write("shared/kamoku.txt", "[食費=店A]\n");
    // a and b each hold a link to shared/kamoku.txt; c is a link to the shared folder itself.
    for (const char* name : {"a", "b"}) {
        std::filesystem::create_directory(folder / name);
        std::filesystem::create_symlink("../shared/kamoku.txt", folder / name / "kamoku.txt");
    }
    std::filesystem::create_directory_symlink("shared", folder / "c");
    const std::filesystem::path bases[] = {folder / "a", folder / "b", folder / "c"};
    // i % 3 picks the folder, and i % 4 == 3 makes writers 3 and 7 tidy the file instead of
    // appending; the other seven each add one shop.
    constexpr int WRITERS = 9;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < WRITERS; ++i) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            char byte;
            [[maybe_unused]] ssize_t n = ::read(start[0], &byte, 1);  // returns when closed
            safe_write_system().write = [](int fd, const void* data, std::size_t size) {
                ::usleep(20000);
                return ::write(fd, data, size);
            };
            std::ostringstream out;
            try {
                if (i % 4 == 3) {
                    cleanup_kamoku_file(bases[i % 3], std::chrono::system_clock::now(), out, out);
                } else {
                    add_shops_to_kamoku_file(bases[i % 3],
                                             pairs({{"店0" + std::to_string(i), "交通費"}}), {},
                                             STAMP, out);
                }
            } catch (const std::exception&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);  // all children go
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Writes through a's link must not replace the link with a file of its own.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "a" / "kamoku.txt"));
    const std::string after = folder.read("shared/kamoku.txt");
    EXPECT_NE(after.find("店A"), std::string::npos) << after;
    for (int i = 0; i < WRITERS; ++i) {
        if (i % 4 != 3) {
            EXPECT_NE(after.find("店0" + std::to_string(i)), std::string::npos) << i << after;
        }
    }
    // Only the lock file stays beside the shared file, with the backup of the writers in c.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "shared")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{".kamoku.txt.lock", "kamoku.txt", "kamoku.txt.backup"}));
}

// A rule file that may be written in a folder that takes no new file: no temporary file, backup
// or lock file can be made, so the approval is refused and the rules stay as they were.
TEST(AddShopsToKamokuFile, FolderThatTakesNoFileIsRefused) {
    TempDir folder;
    // The temporary folder is opened to all so that the unprivileged process can reach the rule
    // file inside.
    testing::open_to_all(folder.path());
    auto rules = folder.write("program/kamoku.txt", "[食費=店A]\n");
    ::chmod(rules.c_str(), 0666);
    ::chmod((folder / "program").c_str(), 0555);
    // Permissions do not bind a privileged process, so the call runs as an ordinary user; the
    // lambda returns "" only for the expected refusal.
    std::string complaint = testing::run_unprivileged([&]() -> std::string {
        std::ostringstream out;
        try {
            add_shops_to_kamoku_file(folder / "program", DEF, {}, STAMP, out);
            return "appended: " + out.str();
        } catch (const CommandError& e) {
            if (e.message().find("に一時ファイルを作成できないため") == std::string::npos) {
                return "unexpected message: " + e.message();
            }
        }
        return "";
    });
    ::chmod((folder / "program").c_str(), 0755);
    if (complaint == testing::CANNOT_DROP_PRIVILEGES) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    EXPECT_EQ(complaint, "");
    EXPECT_EQ(folder.read("program/kamoku.txt"), "[食費=店A]\n");
}

// What the check lets through, the rule file gives back: each written pair, read again, is one
// pattern (the name as written, trimmed) of its account (trimmed), and nothing else is read.
TEST(PairRefusalReason, EveryPairLetThroughReadsBackAsItsOwnRule) {
    // 17 shop names and 10 account names are tried in all 170 pairs, with brackets, "=", "#",
    // colons, surrounding spaces, a tab, empty names and control characters.
    const std::vector<std::string> shops = {
        "店", "AMAZON.CO.JP:A", "店]", "店]x", "[店", "店=1", "#店",   " 店 ", "店\t2", "店]]",
        "：", "店 ]",           "]店", "x=y]", "",    "{店}", "店\x01"};
    const std::vector<std::string> accounts = {"食費",   "[食費", "食費]",    "食=費",  "食:費",
                                               " 食費 ", "#食費", "食費\x7f", "食{費}", ""};
    for (const std::string& shop : shops) {
        for (const std::string& account : accounts) {
            SCOPED_TRACE(shop + " -> " + account);
            // Only pairs the check lets through are written and read back.
            if (pair_refusal_reason(shop, account)) {
                continue;
            }
            TempDir folder;
            Classifications one;
            one.set(shop, account);
            std::ostringstream out;
            // With no kamoku.txt, the new file holds only a heading comment besides the block, so
            // the parse must find exactly one entry.
            add_shops_to_kamoku_file(folder.path(), one, {}, STAMP, out);
            const KamokuData read = parse_kamoku_text(folder.read("kamoku.txt"));
            ASSERT_EQ(read.size(), 1u);
            EXPECT_EQ(read.entry(0).first, trim(account));
            EXPECT_EQ(read.entry(0).second, std::vector<std::string>{trim(shop)});
        }
    }
}

TEST(PairRefusalReason, Reasons) {
    // Each row gives a shop, an account as JSON, and the expected refusal reason, or nullopt when
    // the pair is let through.
    const std::tuple<std::string, Json, std::optional<std::string>> cases[] = {
        {"店", "食費", std::nullopt},
        {"店\t支店", "食費", std::nullopt},
        {" 店 ", " 食費 ", std::nullopt},
        {"店[1]号", "食費", std::nullopt},
        {"喫茶店：そば処", "食費", std::nullopt},
        {"AMAZON.CO.JP:A", "食費", "店名に「:」を含むため追加できません"},
        {"店]", "食費", "店名が「]」で終わるため追加できません"},
        {"店] ", "食費", "店名が「]」で終わるため追加できません"},
        {"　", "食費", "店名が空のため追加できません"},
        {"", "食費", "店名が空のため追加できません"},
        {std::string("店\0X", 5), "食費", "制御文字を含むため追加できません"},
        {"店\x1b[31m", "食費", "制御文字を含むため追加できません"},
        {"店\x7f", "食費", "制御文字を含むため追加できません"},
        {"店\xc2\x9b", "食費", "制御文字を含むため追加できません"},
        {"店", std::string("食\0費", 7), "制御文字を含むため追加できません"},
        {"店", "[食費", "科目名に「[」を含むため追加できません"},
        {"店", "食費]", "科目名に「]」を含むため追加できません"},
        {"店", "食:費", "科目名に「:」を含むため追加できません"},
        {"店", " ", "科目名が空のため追加できません"},
        {"店\n", "食費", "改行を含むため追加できません"},
        {"店", "食\r\n費", "改行を含むため追加できません"},
        {"店", "食=費", "科目名に「=」を含むため追加できません"},
        {"店=1", "食費", std::nullopt},
        {"店", nullptr, "科目名が文字列ではないため追加できません"},
        {"店", Json::array({"食費"}), "科目名が文字列ではないため追加できません"},
    };
    // A tab, "=" in a shop name and the full-width colon pass. An ASCII colon, a final "]" even
    // before trailing spaces, and a name of only an ideographic space are refused. The lengths 5
    // and 7 keep the NUL inside the strings, since each CJK character takes three bytes in UTF-8.
    for (const auto& [shop, value, reason] : cases) {
        EXPECT_EQ(pair_refusal_reason(shop, value), reason) << shop << " " << value.dump();
    }
}

TEST(FormatAiTimestamp, ZeroPadded) {
    // tm_year counts from 1900 and tm_mon from 0, so these fields give 2025-03-04 09:05.
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 9;
    t.tm_min = 5;
    EXPECT_EQ(format_ai_timestamp(t), "2025-03-04 09:05");
    // The seconds are dropped, not rounded, so 23:59:59 stays 23:59.
    EXPECT_EQ(format_ai_timestamp(testing::local_time_point(2025, 12, 31, 23, 59, 59)),
              "2025-12-31 23:59");
}

}  // namespace
}  // namespace torvane
