// What every definition-file loader does with a file it cannot read: the reason is told, never
// mistaken for a missing file, and nothing waits on a FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <sstream>

#include "core/rules/kamoku_file.h"
#include "core/rules/kamoku_symbols.h"
#include "core/rules/keyword_files.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace torvane {
namespace {

struct Loader {
    const char* file;
    const char* error_line;  // the console line of a failed read, up to its {error}
};

const Loader LOADERS[] = {
    {"kamoku.txt", "kamoku.txtの読み込みエラー: "},
    {"kamokuset.txt", "kamokuset.txtの読み込みエラー: "},
    {"shop_keywords.txt", "shop_keywords.txtの読み込みエラー: "},
    {"totalling.txt", "totalling.txtの読み込みエラー: "},
};

// Runs every loader on `base` and gives what it wrote to standard output.
std::string console_of(const std::filesystem::path& base, const std::string& file) {
    std::ostringstream out, err;
    if (file == "kamoku.txt") {
        load_kamoku_file(base, out, err);
    } else if (file == "kamokuset.txt") {
        load_kamoku_symbols(base, out, err);
    } else if (file == "shop_keywords.txt") {
        load_shop_keywords(base, out);
    } else {
        load_totalling_keywords(base, out);
    }
    return out.str();
}

TEST(DefinitionFiles, FifoIsRefusedAtOnce) {
    for (const auto& loader : LOADERS) {
        testing::TempDir base;
        ASSERT_EQ(::mkfifo((base / loader.file).c_str(), 0644), 0);
        std::string console = console_of(base.path(), loader.file);
        EXPECT_TRUE(console.starts_with(std::string(loader.error_line) + "'" +
                                        (base / loader.file).string() +
                                        "' は通常のファイルではありません (名前付きパイプ)"))
            << console;
    }
}

// As an ordinary user: a file without read permission and a base folder that cannot be entered
// both say "Permission denied", never that the file is missing.
TEST(DefinitionFiles, UnreadableFileTellsTheReason) {
    testing::TempDir temp;
    testing::open_to_all(temp.path());
    std::string complaint = testing::run_unprivileged([&]() -> std::string {
        for (const auto& loader : LOADERS) {
            const auto unreadable = temp / "unreadable";
            testing::write_file(unreadable / loader.file, "x\n");
            ::chmod((unreadable / loader.file).c_str(), 0);
            const auto closed = temp / "closed";
            testing::write_file(closed / loader.file, "x\n");
            ::chmod(closed.c_str(), 0);
            for (const auto& base : {unreadable, closed}) {
                std::string console = console_of(base, loader.file);
                if (!console.starts_with(std::string(loader.error_line) +
                                         "[Errno 13] Permission denied")) {
                    return base.string() + ": " + console;
                }
            }
            ::chmod(closed.c_str(), 0755);
            std::filesystem::remove_all(closed);
            std::filesystem::remove_all(unreadable);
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
