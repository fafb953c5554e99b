#include "core/text/safe_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace torvane {
namespace {

using testing::TempDir;

mode_t mode_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The names in a folder, so a check can see that no temporary file stayed behind.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

// Puts the real system calls back after a test replaced some.
class SafeWriteTest : public ::testing::Test {
  protected:
    void TearDown() override { safe_write_system() = saved_; }
    SafeWriteSystem saved_ = safe_write_system();
    TempDir folder_;
    std::ostringstream console_;
};

TEST_F(SafeWriteTest, ReplacesContentAndKeepsPermissionBits) {
    auto file = folder_.write("kamoku.txt", "old content that is longer");
    ::chmod(file.c_str(), 0640);
    write_file_safely(file, "new", console_);
    EXPECT_EQ(folder_.read("kamoku.txt"), "new");
    EXPECT_EQ(mode_of(file), 0640u);
    EXPECT_EQ(names_in(folder_.path()), Names{"kamoku.txt"});
    EXPECT_EQ(console_.str(), "");
}

TEST_F(SafeWriteTest, NewFileTakesTheUmask) {
    mode_t mask = ::umask(027);
    write_file_safely(folder_ / "new.txt", "x", console_);
    ::umask(mask);
    EXPECT_EQ(folder_.read("new.txt"), "x");
    EXPECT_EQ(mode_of(folder_ / "new.txt"), 0640u);
}

TEST_F(SafeWriteTest, SymbolicLinkIsFollowedAndStaysALink) {
    auto real = folder_.write("elsewhere/rules.txt", "old");
    std::filesystem::create_symlink("elsewhere/rules.txt", folder_ / "kamoku.txt");
    // A chain of two links, and a link to a file not yet made.
    std::filesystem::create_symlink("kamoku.txt", folder_ / "chain.txt");
    std::filesystem::create_symlink("elsewhere/later.txt", folder_ / "dangling.txt");

    write_file_safely(folder_ / "chain.txt", "new", console_);
    write_file_safely(folder_ / "dangling.txt", "made", console_);

    EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "kamoku.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "chain.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "dangling.txt"));
    EXPECT_EQ(testing::read_file(real), "new");
    EXPECT_EQ(folder_.read("elsewhere/later.txt"), "made");
    EXPECT_EQ(names_in(folder_ / "elsewhere"), (Names{"later.txt", "rules.txt"}));
}

TEST_F(SafeWriteTest, BackupTakesThePermissionBitsOfTheFileItCopies) {
    auto rules = folder_.write("kamoku.txt", "rules");
    ::chmod(rules.c_str(), 0600);
    auto backup = folder_.write("kamoku.txt.backup", "older");
    ::chmod(backup.c_str(), 0644);
    write_file_safely(backup, "rules", console_, rules);
    EXPECT_EQ(mode_of(backup), 0600u);
    EXPECT_EQ(folder_.read("kamoku.txt.backup"), "rules");
}

TEST_F(SafeWriteTest, OwnerKeptWhenRunningAsRoot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another owner";
    }
    auto file = folder_.write("kamoku.txt", "old");
    ASSERT_EQ(::chown(file.c_str(), testing::NOBODY, testing::NOBODY), 0);
    write_file_safely(file, "new", console_);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, testing::NOBODY);
    EXPECT_EQ(st.st_gid, testing::NOBODY);
}

TEST_F(SafeWriteTest, NotARegularFileIsRefused) {
    ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0644), 0);
    EXPECT_THROW(write_file_safely(folder_ / "pipe", "x", console_), std::runtime_error);
    EXPECT_THROW(write_file_safely(folder_.path(), "x", console_), std::runtime_error);
    EXPECT_EQ(names_in(folder_.path()), Names{"pipe"});
}

// Each step made to fail in turn: the previous file stays whole and no temporary file remains.
TEST_F(SafeWriteTest, FailureAtEachStepKeepsThePreviousFile) {
    struct Step {
        const char* name;
        void (*inject)(SafeWriteSystem&);
        const char* reason;
    };
    const Step steps[] = {
        {"open",
         [](SafeWriteSystem& s) { s.make_temp = [](char*, int) { return errno = EIO, -1; }; },
         "[Errno 5]"},
        {"write",
         [](SafeWriteSystem& s) {
             s.write = [](int, const void*, std::size_t) -> ssize_t { return errno = ENOSPC, -1; };
         },
         "[Errno 28]"},
        {"sync", [](SafeWriteSystem& s) { s.sync = [](int) { return errno = EIO, -1; }; },
         "[Errno 5]"},
        {"rename",
         [](SafeWriteSystem& s) {
             s.rename = [](const char*, const char*) { return errno = EXDEV, -1; };
         },
         "[Errno 18]"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        TempDir folder;
        auto file = folder.write("kamoku.txt", "previous");
        safe_write_system() = saved_;
        step.inject(safe_write_system());
        try {
            write_file_safely(file, "replacement", console_);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(step.reason)) << e.what();
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
        safe_write_system() = saved_;
        EXPECT_EQ(folder.read("kamoku.txt"), "previous");
        EXPECT_EQ(names_in(folder.path()), Names{"kamoku.txt"});
    }
}

TEST_F(SafeWriteTest, FolderWithoutRoomForATemporaryFileWritesInPlace) {
    auto file = folder_.write("kamoku.txt", "previous content");
    safe_write_system().make_temp = [](char*, int) { return errno = EACCES, -1; };
    write_file_safely(file, "new", console_);
    EXPECT_EQ(folder_.read("kamoku.txt"), "new");
    EXPECT_TRUE(console_.str().starts_with("注意: ")) << console_.str();
    EXPECT_NE(console_.str().find("を直接上書きします"), std::string::npos) << console_.str();
    // Without an existing file there is nothing to write in place: the system's reason.
    EXPECT_THROW(write_file_safely(folder_ / "new.txt", "x", console_), std::runtime_error);
    EXPECT_FALSE(folder_.exists("new.txt"));
}

// Permission bits bind root only partly, so these run as an ordinary user.
TEST_F(SafeWriteTest, PermissionsOfAPlainWriteApply) {
    testing::open_to_all(folder_.path());
    const auto read_only = folder_ / "read_only";
    const auto locked_folder = folder_ / "locked";
    std::string complaint = testing::run_unprivileged([&]() -> std::string {
        std::ostringstream console;
        // A read-only file is refused with the system's reason and stays as it was.
        testing::write_file(read_only / "kamoku.txt", "previous");
        ::chmod((read_only / "kamoku.txt").c_str(), 0444);
        try {
            write_file_safely(read_only / "kamoku.txt", "new", console);
            return "a read-only file was replaced";
        } catch (const std::runtime_error& e) {
            if (!std::string(e.what()).starts_with("[Errno 13] Permission denied")) {
                return std::string("unexpected reason: ") + e.what();
            }
        }
        if (testing::read_file(read_only / "kamoku.txt") != "previous" ||
            names_in(read_only) != Names{"kamoku.txt"}) {
            return "the read-only file or its folder changed";
        }
        // A folder that takes no new file: the writable file is written in place.
        testing::write_file(locked_folder / "kamoku.txt", "previous");
        ::chmod(locked_folder.c_str(), 0555);
        write_file_safely(locked_folder / "kamoku.txt", "new", console);
        ::chmod(locked_folder.c_str(), 0755);
        if (testing::read_file(locked_folder / "kamoku.txt") != "new") {
            return "the file in a read-only folder was not written";
        }
        if (console.str().find("を直接上書きします") == std::string::npos) {
            return "no console line about the in-place write: " + console.str();
        }
        return "";
    });
    if (complaint == testing::CANNOT_DROP_PRIVILEGES) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    EXPECT_EQ(complaint, "");
}

TEST_F(SafeWriteTest, LeftoverTemporariesAreRemoved) {
    folder_.write("kamoku.txt", "rules");
    folder_.write(".kamoku.txt.tmp-a1B2c3", "half written");
    folder_.write(".kamoku.txt.tmp-long-name", "not ours");
    folder_.write(".other.txt.tmp-a1B2c3", "another file's");
    remove_leftover_temporaries(folder_ / "kamoku.txt");
    EXPECT_EQ(names_in(folder_.path()),
              (Names{".kamoku.txt.tmp-long-name", ".other.txt.tmp-a1B2c3", "kamoku.txt"}));
}

TEST_F(SafeWriteTest, LockInAFolderThatTakesNoFileGoesOnUnheld) {
    FileLock lock(folder_ / "missing" / "kamoku.txt.lock", console_);
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(console_.str().starts_with("注意: ロックファイルを開けないため")) << console_.str();
    FileLock held(folder_ / "kamoku.txt.lock", console_);
    EXPECT_TRUE(held.held());
}

}  // namespace
}  // namespace torvane
