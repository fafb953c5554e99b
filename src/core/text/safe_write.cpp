#include "core/text/safe_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text/files.h"

namespace torvane {

namespace {

constexpr std::string_view TEMP_MARK = ".tmp-";
constexpr std::size_t TEMP_RANDOM_LENGTH = 6;  // the XXXXXX of mkostemp

[[noreturn]] void fail_errno(const std::filesystem::path& path, int err) {
    throw std::runtime_error("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" +
                             path_text(path) + "'");
}

std::string temp_prefix(const std::filesystem::path& target) {
    return "." + target.filename().native() + std::string(TEMP_MARK);
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
    std::filesystem::path dir = target.parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

ssize_t default_write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

// Writes all bytes through the replaceable write call; returns 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = safe_write_system().write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

mode_t new_file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// What a plain write would do when the folder refuses a temporary file: truncate and write the
// target itself through the descriptor already opened for writing.
void write_in_place(int fd, const std::filesystem::path& path, std::string_view bytes) {
    int err = ::ftruncate(fd, 0) != 0 ? errno : write_all(fd, bytes);
    if (err == 0 && safe_write_system().sync(fd) != 0) {
        err = errno;
    }
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err != 0) {
        fail_errno(path, err);
    }
}

void sync_folder(const std::filesystem::path& dir, std::ostream& console) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = fd < 0 ? errno : (::fsync(fd) != 0 ? errno : 0);
    if (fd >= 0) {
        ::close(fd);
    }
    // Some file systems cannot sync a folder (EINVAL); the rename itself has already happened.
    if (err != 0 && err != EINVAL) {
        console << "警告: フォルダの同期に失敗: [Errno " << err << "] " << std::strerror(err)
                << ": '" << path_text(dir) << "'\n";
    }
}

}  // namespace

SafeWriteSystem& safe_write_system() {
    static SafeWriteSystem system{::mkostemp, default_write, ::fsync, ::rename};
    return system;
}

std::filesystem::path resolve_link_target(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    // The same bound the kernel puts on a chain of links.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return current;  // a link to a file not yet made: that file is created
            }
            fail_errno(path, errno);
        }
        if (!S_ISLNK(st.st_mode)) {
            return current;
        }
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            fail_errno(path, errno);
        }
        std::filesystem::path link(std::string(buffer.data(), static_cast<std::size_t>(n)));
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    fail_errno(path, ELOOP);
}

void write_file_safely(const std::filesystem::path& path, std::string_view bytes,
                       std::ostream& console, const std::filesystem::path& permissions_from) {
    const std::filesystem::path target = resolve_link_target(path);

    // The same test a plain write makes: open the existing target for writing. This keeps every
    // rule of the system (permission bits, ACLs, read-only mounts, root's privileges).
    int target_fd = -1;
    bool exists = false;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        exists = true;
        if (S_ISDIR(st.st_mode)) {
            fail_errno(path, EISDIR);
        }
        if (!S_ISREG(st.st_mode)) {
            throw std::runtime_error("'" + path_text(path) + "' は通常のファイルではありません");
        }
        target_fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (target_fd < 0) {
            fail_errno(path, errno);
        }
    } else if (errno != ENOENT) {
        fail_errno(path, errno);
    }
    struct TargetCloser {
        int& fd;
        ~TargetCloser() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } target_closer{target_fd};

    mode_t mode = exists ? (st.st_mode & 07777) : new_file_mode();
    uid_t uid = exists ? st.st_uid : static_cast<uid_t>(-1);
    gid_t gid = exists ? st.st_gid : static_cast<gid_t>(-1);
    struct stat source {};
    if (!permissions_from.empty() && ::stat(permissions_from.c_str(), &source) == 0) {
        mode = source.st_mode & 07777;
        uid = source.st_uid;
        gid = source.st_gid;
    }

    const std::filesystem::path dir = folder_of(target);
    std::string name = (dir / temp_prefix(target)).native() + std::string(TEMP_RANDOM_LENGTH, 'X');
    int fd = safe_write_system().make_temp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if ((err == EACCES || err == EPERM || err == EROFS) && target_fd >= 0) {
            console << "注意: " << path_text(dir) << " に一時ファイルを作成できないため ("
                    << std::strerror(err) << ")、" << path_text(path) << " を直接上書きします\n";
            int in_place = target_fd;
            target_fd = -1;
            write_in_place(in_place, path, bytes);
            return;
        }
        fail_errno(path, err);
    }
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(name.c_str());
        fail_errno(path, err);
    };

    // Owner first: changing the owner clears set-user-ID bits that the mode then restores. Only
    // root may give a file away; another user keeps the group when it is one of theirs.
    if (uid != static_cast<uid_t>(-1)) {
        if (::geteuid() == 0) {
            if (::fchown(fd, uid, gid) != 0) {
                fail(errno);
            }
        } else {
            [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), gid);
        }
    }
    if (::fchmod(fd, mode) != 0) {
        fail(errno);
    }
    if (int err = write_all(fd, bytes); err != 0) {
        fail(err);
    }
    if (safe_write_system().sync(fd) != 0) {
        fail(errno);
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(name.c_str());
        fail_errno(path, err);
    }
    if (safe_write_system().rename(name.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(name.c_str());
        fail_errno(path, err);
    }
    sync_folder(dir, console);
}

void remove_leftover_temporaries(const std::filesystem::path& path) {
    const std::filesystem::path target = resolve_link_target(path);
    const std::string prefix = temp_prefix(target);
    const std::filesystem::path dir = folder_of(target);
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr) {
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(folder)) {
        std::string_view entry_name = entry->d_name;
        if (entry_name.size() == prefix.size() + TEMP_RANDOM_LENGTH &&
            entry_name.substr(0, prefix.size()) == prefix) {
            leftovers.emplace_back(entry_name);
        }
    }
    ::closedir(folder);
    for (const auto& leftover : leftovers) {
        ::unlink((dir / leftover).c_str());
    }
}

FileLock::FileLock(const std::filesystem::path& lock_path, std::ostream& console) {
    // O_NOFOLLOW: a link planted in the lock file's place must not make this open another file.
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        // A lock file made by another user: flock works on a descriptor opened for reading too.
        fd_ = ::open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd_ < 0) {
        int err = errno;
        console << "注意: ロックファイルを開けないため、ロックせずに続けます: [Errno " << err
                << "] " << std::strerror(err) << ": '" << path_text(lock_path) << "'\n";
        return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int err = errno;
            ::close(fd_);
            fd_ = -1;
            console << "注意: ロックできないため、ロックせずに続けます: [Errno " << err << "] "
                    << std::strerror(err) << ": '" << path_text(lock_path) << "'\n";
            return;
        }
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing the last descriptor releases the lock
    }
}

}  // namespace torvane
