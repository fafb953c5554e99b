#include "core/text/safe_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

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

TEST_F(SafeWriteTest, FolderWithoutRoomForATemporaryFileIsRefused) {
    auto file = folder_.write("kamoku.txt", "previous content");
    safe_write_system().make_temp = [](char*, int) { return errno = EACCES, -1; };
    try {
        write_file_safely(file, "new", console_);
        ADD_FAILURE() << "written in place";
    } catch (const FileWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("に一時ファイルを作成できないため"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(folder_.read("kamoku.txt"), "previous content");
    EXPECT_EQ(console_.str(), "");
    // Without an existing file there is nothing to keep: the system's reason.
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
        // A folder that takes no new file: the writable file cannot be replaced safely.
        testing::write_file(locked_folder / "kamoku.txt", "previous");
        ::chmod(locked_folder.c_str(), 0555);
        try {
            write_file_safely(locked_folder / "kamoku.txt", "new", console);
            return "the file in a read-only folder was written in place";
        } catch (const FileWriteError&) {
        }
        ::chmod(locked_folder.c_str(), 0755);
        if (testing::read_file(locked_folder / "kamoku.txt") != "previous") {
            return "the file in a read-only folder changed";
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

TEST_F(SafeWriteTest, WriteRemovesLeftoversButNotATemporaryFileInUse) {
    folder_.write("project.quillmar", "old");
    folder_.write(".project.quillmar.tmp-a1B2c3", "killed save");
    auto in_use = folder_.write(".project.quillmar.tmp-d4E5f6", "another save now running");
    int fd = ::open(in_use.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    write_file_safely(folder_ / "project.quillmar", "new", console_);
    ::close(fd);
    EXPECT_EQ(folder_.read("project.quillmar"), "new");
    EXPECT_EQ(names_in(folder_.path()),
              (Names{".project.quillmar.tmp-d4E5f6", "project.quillmar"}));
}

// A save killed halfway (kill -9): its temporary file stays while it runs and goes with the next
// write once it is dead, so interrupted saves never pile up.
TEST_F(SafeWriteTest, TemporaryFileOfAKilledWriterGoesWithTheNextWrite) {
    folder_.write("year.quillmar", "saved before");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        std::ostringstream console;
        SafeFileWriter writer(folder_ / "year.quillmar", console);
        writer.write("half of a large project");
        [[maybe_unused]] ssize_t n = ::write(ready[1], "w", 1);
        ::pause();  // killed here
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // While the writer runs, a second write leaves its temporary file alone.
    write_file_safely(folder_ / "other.quillmar", "x", console_);
    write_file_safely(folder_ / "year.quillmar", "saved meanwhile", console_);
    EXPECT_EQ(names_in(folder_.path()).size(), 3u);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    write_file_safely(folder_ / "year.quillmar", "saved after", console_);
    EXPECT_EQ(folder_.read("year.quillmar"), "saved after");
    EXPECT_EQ(names_in(folder_.path()), (Names{"other.quillmar", "year.quillmar"}));
}

// The temporary name ".{name}.tmp-XXXXXX" is 12 bytes longer than the name: it is cut to fit.
TEST_F(SafeWriteTest, NamesNearTheFileNameLimitAreWritten) {
    std::string kana;
    for (int i = 0; i < 84; ++i) {
        kana += "あ";  // 252 bytes
    }
    for (const std::string& name : {std::string(250, 'p'), std::string(255, 'q'), kana}) {
        SCOPED_TRACE(name.size());
        TempDir folder;
        // What an interrupted write of the same name left.
        const std::string cut = "." + name.substr(0, 243);
        folder.write(cut + ".tmp-Ab12Cd", "killed");
        write_file_safely(folder / name, "first", console_);
        write_file_safely(folder / name, "second", console_);
        EXPECT_EQ(folder.read(name), "second");
        EXPECT_EQ(names_in(folder.path()), Names{name});
    }
}

TEST_F(SafeWriteTest, WriterDestroyedBeforeCommitLeavesTheFile) {
    folder_.write("out.csv", "previous");
    {
        SafeFileWriter writer(folder_ / "out.csv", console_);
        writer.write("half of the new");
    }
    EXPECT_EQ(folder_.read("out.csv"), "previous");
    EXPECT_EQ(names_in(folder_.path()), Names{"out.csv"});
}

// A sticky folder refuses to rename over another user's file: the file is written in place, its
// former content kept in a synced copy until the new content is whole.
TEST_F(SafeWriteTest, RefusedRenameWritesInPlaceKeepingACopyUntilDone) {
    auto file = folder_.write("kamoku.txt", "previous content");
    ::chmod(file.c_str(), 0640);
    safe_write_system().rename = [](const char*, const char*) { return errno = EPERM, -1; };
    write_file_safely(file, "new", console_);
    EXPECT_EQ(folder_.read("kamoku.txt"), "new");
    EXPECT_EQ(mode_of(file), 0640u);
    EXPECT_EQ(names_in(folder_.path()), Names{"kamoku.txt"});

    // Cut short while the file itself is written: the copy of the former content stays.
    static int writes = 0;
    writes = 0;
    safe_write_system().write = [](int fd, const void* data, std::size_t size) -> ssize_t {
        // 1: the temporary file, 2: the copy of the former content, 3: the file itself.
        return ++writes == 3 ? (errno = ENOSPC, -1) : ::write(fd, data, size);
    };
    std::string message;
    try {
        write_file_safely(file, "newer", console_);
    } catch (const FileWriteError& e) {
        message = e.what();
    }
    Names names = names_in(folder_.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].starts_with(".kamoku.txt.old-")) << names[0];
    EXPECT_EQ(folder_.read(names[0]), "new");
    // The message names the copy, the only whole former content left.
    EXPECT_EQ(message, "[Errno 28] No space left on device: '" + file.string() + "'（元の内容は " +
                           (folder_ / names[0]).string() + " に残っています）");
}

TEST_F(SafeWriteTest, StickyFolderAndAnotherUsersFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    testing::open_to_all(folder_.path());
    ASSERT_EQ(::chmod(folder_.path().c_str(), 01777), 0);
    auto file = folder_.write("shared.quillmar", "previous");
    ASSERT_EQ(::chown(file.c_str(), 12345, 12345), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    std::string complaint = testing::run_unprivileged([&]() -> std::string {
        std::ostringstream console;
        try {
            write_file_safely(file, "new", console);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    });
    if (complaint == testing::CANNOT_DROP_PRIVILEGES) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    EXPECT_EQ(complaint, "");
    EXPECT_EQ(folder_.read("shared.quillmar"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(names_in(folder_.path()), Names{"shared.quillmar"});
}

TEST_F(SafeWriteTest, DevicesAndPipesWhenAsked) {
    write_file_safely("/dev/null", "discarded", console_, {}, WriteTarget::AnyFile);
    EXPECT_THROW(write_file_safely("/dev/null", "x", console_), FileWriteError);

    const auto pipe = folder_ / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // No reader: refused at once instead of waiting.
    try {
        write_file_safely(pipe, "x", console_, {}, WriteTarget::AnyFile);
        ADD_FAILURE() << "no failure";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "'" + pipe.string() + "' は読み手のいない名前付きパイプのため書き込めません");
    }
    int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    write_file_safely(pipe, "through the pipe", console_, {}, WriteTarget::AnyFile);
    char buffer[64];
    ssize_t n = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
              "through the pipe");
    EXPECT_EQ(names_in(folder_.path()), Names{"pipe"});
}

// A name of one of the process's descriptors writes through that descriptor, at its offset, even
// when it is open on a regular file: the file is not replaced, so what was written before stays.
TEST_F(SafeWriteTest, OwnDescriptorsAreWrittenThroughNotReplaced) {
    folder_.write("redirected.txt", "");
    const auto file = folder_ / "redirected.txt";
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat before {};
    ASSERT_EQ(::fstat(fd, &before), 0);
    ASSERT_EQ(::write(fd, "before\n", 7), 7);
    // A link of the person's own to the descriptor counts as well.
    std::filesystem::create_symlink("/dev/fd/" + std::to_string(fd), folder_ / "link");
    const std::string names[] = {
        "/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd),
        "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd),
        (folder_ / "link").string()};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        write_file_safely(name, name + "\n", console_, {}, WriteTarget::AnyFile);
    }
    ASSERT_EQ(::write(fd, "after\n", 6), 6);
    ::close(fd);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(folder_.read("redirected.txt"), "before\n" + names[0] + "\n" + names[1] + "\n" +
                                                  names[2] + "\n" + names[3] + "\nafter\n");
    EXPECT_EQ(names_in(folder_.path()), (Names{"link", "redirected.txt"}));
}

TEST_F(SafeWriteTest, LockFileIsHiddenBesideTheFileALinkNames) {
    folder_.write("shared/rules.txt", "rules");
    std::filesystem::create_directory(folder_ / "a");
    std::filesystem::create_symlink("../shared/rules.txt", folder_ / "a" / "kamoku.txt");
    { ReplaceLock lock(folder_ / "a" / "kamoku.txt"); }
    EXPECT_EQ(names_in(folder_ / "shared"), (Names{".rules.txt.lock", "rules.txt"}));
    EXPECT_EQ(names_in(folder_ / "a"), Names{"kamoku.txt"});
    EXPECT_EQ(lock_file_name(std::string(255, 'n')), "." + std::string(249, 'n') + ".lock");
}

// Two paths to one file, through a linked file and through a linked folder: a second holder waits
// until the first lets go.
TEST_F(SafeWriteTest, LockHeldThroughAnyPathToTheFile) {
    folder_.write("shared/rules.txt", "rules");
    std::filesystem::create_directory(folder_ / "a");
    std::filesystem::create_symlink("../shared/rules.txt", folder_ / "a" / "kamoku.txt");
    std::filesystem::create_directory_symlink("shared", folder_ / "b");
    for (const char* other : {"b/rules.txt", "shared/rules.txt"}) {
        SCOPED_TRACE(other);
        std::atomic<bool> second_held = false;
        std::thread second;
        {
            ReplaceLock first(folder_ / "a" / "kamoku.txt");
            second = std::thread([&] {
                ReplaceLock lock(folder_ / other);
                second_held = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(second_held);
        }
        second.join();
        EXPECT_TRUE(second_held);
    }
}

// A holder waiting for a file that the first holder replaces goes on with the new file.
TEST_F(SafeWriteTest, LockFollowsAReplacedFile) {
    auto file = folder_.write("kamoku.txt", "first");
    std::atomic<bool> second_held = false;
    std::string seen;
    std::thread second;
    {
        ReplaceLock first(file);
        second = std::thread([&] {
            ReplaceLock lock(file);
            second_held = true;
            seen = testing::read_file(file);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        write_file_safely(file, "second", console_);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(second_held);
    }
    second.join();
    EXPECT_EQ(seen, "second");
}

TEST_F(SafeWriteTest, LockInAFolderThatTakesNoFile) {
    testing::open_to_all(folder_.path());
    const auto locked = folder_ / "locked";
    testing::write_file(locked / "kamoku.txt", "rules");
    ::chmod((locked / "kamoku.txt").c_str(), 0666);
    ::chmod(locked.c_str(), 0555);
    std::string complaint = testing::run_unprivileged([&]() -> std::string {
        // The file itself is locked when no lock file can be made beside it.
        try {
            ReplaceLock lock(locked / "kamoku.txt");
        } catch (const std::exception& e) {
            return std::string("not locked: ") + e.what();
        }
        // Neither a lock file nor the file: refused.
        try {
            ReplaceLock lock(locked / "missing.txt");
            return "a missing file in a locked folder was locked";
        } catch (const std::runtime_error& e) {
            if (std::string(e.what()).find("をロックできないため書き換えません") ==
                std::string::npos) {
                return std::string("unexpected message: ") + e.what();
            }
        }
        return "";
    });
    ::chmod(locked.c_str(), 0755);
    if (complaint == testing::CANNOT_DROP_PRIVILEGES) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    EXPECT_EQ(complaint, "");
    EXPECT_EQ(names_in(locked), Names{"kamoku.txt"});
}

}  // namespace
}  // namespace torvane
