#include "core/text/safe_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/text/files.h"

namespace torvane {

namespace {

constexpr std::string_view TEMP_MARK = ".tmp-";
constexpr std::string_view KEEP_MARK = ".old-";
constexpr std::string_view LOCK_MARK = ".lock";
constexpr std::size_t TEMP_RANDOM_LENGTH = 6;  // the XXXXXX of mkostemp
// The longest file name of the file systems in use (NAME_MAX).
constexpr std::size_t FILE_NAME_LIMIT = 255;

[[noreturn]] void fail_errno(const std::filesystem::path& path, int err) {
    throw FileWriteError(
        "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path_text(path) + "'",
        std::strerror(err));
}

// A refusal: the message names the file, the reason is the rest of the sentence.
[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& reason) {
    throw FileWriteError("'" + path_text(path) + "' は" + reason, reason);
}

// ".{name}{suffix}", the name cut (at a character's first byte) so that the whole, with `extra`
// more bytes, fits the file-name limit.
std::string hidden_name(const std::filesystem::path& target, std::string_view suffix,
                        std::size_t extra) {
    const std::string name = target.filename().native();
    std::size_t room = FILE_NAME_LIMIT - 1 - suffix.size() - extra;
    std::size_t length = name.size();
    if (length > room) {
        length = room;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    return "." + name.substr(0, length) + std::string(suffix);
}

std::string temp_prefix(const std::filesystem::path& target, std::string_view mark) {
    return hidden_name(target, mark, TEMP_RANDOM_LENGTH);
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

// Copies the rest of `from` to `to`; returns 0 or the errno of the failure.
int copy_all(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        if (int err = write_all(to, std::string_view(buffer, static_cast<std::size_t>(n)));
            err != 0) {
            return err;
        }
    }
}

mode_t new_file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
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

// Waits for an exclusive flock; returns 0 or the errno of the failure.
int lock_exclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where the link `current` (of which lstat gave `st`) points, a relative target taken from the
// link's folder; nullopt with errno set when it cannot be read.
std::optional<std::filesystem::path> link_target(const std::filesystem::path& current,
                                                 const struct stat& st) {
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
        return std::nullopt;
    }
    std::filesystem::path link(std::string(buffer.data(), static_cast<std::size_t>(n)));
    return link.is_absolute() ? link : current.parent_path() / link;
}

// The descriptor of this process that `path` names, when it does: /dev/stdout, /dev/fd/N,
// /proc/self/fd/N (or /proc/{pid}/fd/N), directly or through links. Such a name stands for the
// descriptor itself (a shell's redirection), not for the file it happens to be open on.
std::optional<int> named_descriptor(const std::filesystem::path& path) {
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    std::filesystem::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        const std::string text = current.lexically_normal().string();
        for (std::string_view prefix :
             {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
              std::string_view(own)}) {
            if (text.size() > prefix.size() && text.starts_with(prefix) &&
                text.find_first_not_of("0123456789", prefix.size()) == std::string::npos &&
                text.size() - prefix.size() <= 9) {
                return std::stoi(text.substr(prefix.size()));
            }
        }
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return std::nullopt;
        }
        std::optional<std::filesystem::path> next = link_target(current, st);
        if (!next) {
            return std::nullopt;
        }
        current = std::move(*next);
    }
    return std::nullopt;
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
        std::optional<std::filesystem::path> next = link_target(current, st);
        if (!next) {
            fail_errno(path, errno);
        }
        current = std::move(*next);
    }
    fail_errno(path, ELOOP);
}

SafeFileWriter::SafeFileWriter(const std::filesystem::path& path, std::ostream& console,
                               const std::filesystem::path& permissions_from, WriteTarget targets)
    : path_(path), console_(console) {
    struct stat st {};
    // One of the process's own descriptors (-o /dev/stdout with standard output redirected to a
    // file) is written through a copy of that descriptor: replacing the file it is open on would
    // leave the shell writing to the former one, and whatever else goes there would be lost.
    if (targets == WriteTarget::AnyFile) {
        if (std::optional<int> named = named_descriptor(path)) {
            fd_ = ::fcntl(*named, F_DUPFD_CLOEXEC, 0);
            if (fd_ < 0) {
                fail_errno(path, errno);
            }
            direct_ = true;
            return;
        }
    }
    // A device or a pipe is written as it is, through the path as named: a link such as
    // /dev/stdout names no file that a rename could replace.
    if (targets == WriteTarget::AnyFile && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode)) {
        // O_NONBLOCK: opening a named pipe that no one reads would otherwise wait forever.
        fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            if (errno == ENXIO && S_ISFIFO(st.st_mode)) {
                refuse(path, "読み手のいない名前付きパイプのため書き込めません");
            }
            fail_errno(path, errno);
        }
        // Writes then wait for the reader as they would on any pipe.
        int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0) {
            ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
        }
        direct_ = true;
        return;
    }

    target_ = resolve_link_target(path);
    // The same test a plain write makes: open the existing target for writing. This keeps every
    // rule of the system (permission bits, ACLs, read-only mounts, root's privileges).
    bool exists = false;
    if (::stat(target_.c_str(), &st) == 0) {
        exists = true;
        if (S_ISDIR(st.st_mode)) {
            fail_errno(path, EISDIR);
        }
        if (!S_ISREG(st.st_mode)) {
            refuse(path, "通常のファイルではありません");
        }
        target_fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (target_fd_ < 0) {
            fail_errno(path, errno);
        }
    } else if (errno != ENOENT) {
        fail_errno(path, errno);
    }
    auto give_up = [&](auto&& failure) {
        if (target_fd_ >= 0) {
            ::close(target_fd_);
            target_fd_ = -1;
        }
        failure();
    };

    mode_t mode = exists ? (st.st_mode & 07777) : new_file_mode();
    uid_t uid = exists ? st.st_uid : static_cast<uid_t>(-1);
    gid_t gid = exists ? st.st_gid : static_cast<gid_t>(-1);
    struct stat source {};
    if (!permissions_from.empty() && ::stat(permissions_from.c_str(), &source) == 0) {
        mode = source.st_mode & 07777;
        uid = source.st_uid;
        gid = source.st_gid;
    }

    const std::filesystem::path dir = folder_of(target_);
    remove_leftover_temporaries(target_);
    temp_name_ =
        (dir / temp_prefix(target_, TEMP_MARK)).native() + std::string(TEMP_RANDOM_LENGTH, 'X');
    fd_ = safe_write_system().make_temp(temp_name_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        int err = errno;
        // Without a file beside the target, the former content could not be kept until the new
        // one is whole: an in-place write cut short would lose both.
        if ((err == EACCES || err == EPERM || err == EROFS) && exists) {
            give_up([&] {
                const std::string reason =
                    path_text(dir) + " に一時ファイルを作成できないため (" + std::strerror(err) +
                    ")、安全に書き換えられません。ファイルは変更していません";
                throw FileWriteError(path_text(path) + ": " + reason, reason);
            });
        }
        give_up([&] { fail_errno(path, err); });
    }
    // Held until the temporary file is gone, so that another writer's clean-up leaves it alone.
    // (A clean-up between mkostemp and this call would take it: the rename then fails with the
    // system's reason and the target stays as it was.)
    ::flock(fd_, LOCK_EX | LOCK_NB);

    // Owner first: changing the owner clears set-user-ID bits that the mode then restores. Only
    // root may give a file away; another user keeps the group when it is one of theirs.
    if (uid != static_cast<uid_t>(-1)) {
        if (::geteuid() == 0) {
            if (::fchown(fd_, uid, gid) != 0) {
                fail(errno);
            }
        } else {
            [[maybe_unused]] int ignored = ::fchown(fd_, static_cast<uid_t>(-1), gid);
        }
    }
    if (::fchmod(fd_, mode) != 0) {
        fail(errno);
    }
}

SafeFileWriter::~SafeFileWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!done_ && !temp_name_.empty()) {
        ::unlink(temp_name_.c_str());
    }
    if (target_fd_ >= 0) {
        ::close(target_fd_);
    }
}

void SafeFileWriter::fail(int err) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_name_.empty()) {
        ::unlink(temp_name_.c_str());
        temp_name_.clear();
    }
    if (target_fd_ >= 0) {
        ::close(target_fd_);
        target_fd_ = -1;
    }
    done_ = true;
    fail_errno(path_, err);
}

void SafeFileWriter::write(std::string_view bytes) {
    if (done_ || fd_ < 0) {
        throw std::logic_error("write after commit: " + path_text(path_));
    }
    if (int err = write_all(fd_, bytes); err != 0) {
        fail(err);
    }
}

void SafeFileWriter::commit() {
    if (done_ || fd_ < 0) {
        throw std::logic_error("commit twice: " + path_text(path_));
    }
    if (direct_) {
        int fd = std::exchange(fd_, -1);
        done_ = true;
        if (::close(fd) != 0) {
            fail_errno(path_, errno);
        }
        return;
    }
    if (safe_write_system().sync(fd_) != 0) {
        fail(errno);
    }
    if (safe_write_system().rename(temp_name_.c_str(), target_.c_str()) != 0) {
        int err = errno;
        // A sticky folder refuses to replace another user's file that this user may write.
        if ((err == EPERM || err == EACCES) && target_fd_ >= 0) {
            replace_in_place();
        } else {
            fail(err);
        }
    }
    done_ = true;
    int fd = std::exchange(fd_, -1);
    int err = ::close(fd) != 0 ? errno : 0;
    sync_folder(folder_of(target_), console_);
    if (err != 0) {
        fail_errno(path_, err);
    }
}

// The target written in place from the temporary file, its former content kept beside it in a
// synced copy until the new content is whole.
void SafeFileWriter::replace_in_place() {
    const std::filesystem::path dir = folder_of(target_);
    std::string keep_name =
        (dir / temp_prefix(target_, KEEP_MARK)).native() + std::string(TEMP_RANDOM_LENGTH, 'X');
    int keep = safe_write_system().make_temp(keep_name.data(), O_CLOEXEC);
    if (keep < 0) {
        fail(errno);
    }
    auto fail_keeping = [&](int err, bool keep_copy) {
        ::close(keep);
        if (!keep_copy) {
            ::unlink(keep_name.c_str());
            fail(err);
        }
        // The file is cut short now: the message says where its former content is.
        try {
            fail(err);
        } catch (const FileWriteError& e) {
            const std::string kept = "（元の内容は " + path_text(keep_name) + " に残っています）";
            throw FileWriteError(e.what() + kept, e.reason() + kept);
        }
    };
    int old = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old < 0) {
        fail_keeping(errno, false);
    }
    int err = copy_all(old, keep);
    ::close(old);
    if (err == 0 && ::fchmod(keep, 0600) != 0) {
        err = errno;
    }
    if (err == 0 && safe_write_system().sync(keep) != 0) {
        err = errno;
    }
    if (err != 0) {
        fail_keeping(err, false);
    }
    // From here until the target is synced, the copy holds the only whole former content.
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
        fail_keeping(errno, false);
    }
    if (::ftruncate(target_fd_, 0) != 0) {
        fail_keeping(errno, false);
    }
    err = copy_all(fd_, target_fd_);
    if (err == 0 && safe_write_system().sync(target_fd_) != 0) {
        err = errno;
    }
    if (err != 0) {
        fail_keeping(err, true);
    }
    ::close(keep);
    ::unlink(keep_name.c_str());
    ::unlink(temp_name_.c_str());
}

void write_file_safely(const std::filesystem::path& path, std::string_view bytes,
                       std::ostream& console, const std::filesystem::path& permissions_from,
                       WriteTarget targets) {
    SafeFileWriter writer(path, console, permissions_from, targets);
    writer.write(bytes);
    writer.commit();
}

void remove_leftover_temporaries(const std::filesystem::path& path) {
    const std::filesystem::path target = resolve_link_target(path);
    const std::string prefix = temp_prefix(target, TEMP_MARK);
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
        const std::filesystem::path file = dir / leftover;
        int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // A writer that is still running holds its temporary file locked.
        struct stat opened {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            ::lstat(file.c_str(), &named) == 0 && same_file(opened, named) &&
            S_ISREG(named.st_mode)) {
            ::unlink(file.c_str());
        }
        ::close(fd);
    }
}

std::string lock_file_name(const std::filesystem::path& file_name) {
    return hidden_name(file_name, LOCK_MARK, 0);
}

ReplaceLock::ReplaceLock(const std::filesystem::path& path) {
    const std::filesystem::path target = resolve_link_target(path);
    const std::filesystem::path lock_path = folder_of(target) / lock_file_name(target);
    // O_NOFOLLOW: a link planted in the lock file's place must not make this open another file.
    lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (lock_fd_ < 0) {
        // A lock file made by another user: flock works on a descriptor opened for reading too.
        lock_fd_ = ::open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    int lock_error = lock_fd_ < 0 ? errno : lock_exclusive(lock_fd_);
    if (lock_error != 0 && lock_fd_ >= 0) {
        ::close(lock_fd_);
        lock_fd_ = -1;
    }
    // The file itself. A writer replaces it by rename, so a lock won on a file that has since
    // been replaced is given back and the new file locked.
    int target_error = 0;
    for (;;) {
        int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            target_error = errno;
            break;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            target_error = EINVAL;
            ::close(fd);
            break;
        }
        if (int err = lock_exclusive(fd); err != 0) {
            target_error = err;
            ::close(fd);
            break;
        }
        if (::stat(target.c_str(), &named) == 0 && same_file(opened, named)) {
            target_fd_ = fd;
            break;
        }
        ::close(fd);
    }
    if (lock_fd_ < 0 && target_fd_ < 0) {
        int err = target_error == ENOENT ? lock_error : target_error;
        throw std::runtime_error(path_text(path) + " をロックできないため書き換えません: [Errno " +
                                 std::to_string(err) + "] " + std::strerror(err));
    }
}

ReplaceLock::~ReplaceLock() {
    // Closing the last descriptor releases each lock.
    if (target_fd_ >= 0) {
        ::close(target_fd_);
    }
    if (lock_fd_ >= 0) {
        ::close(lock_fd_);
    }
}

}  // namespace torvane
