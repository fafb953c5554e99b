#include "core/text/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

#include "core/text/unicode.h"

namespace torvane {

namespace {

[[noreturn]] void fail_errno(const std::string& what, const std::filesystem::path& path, int err) {
    throw std::runtime_error("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" +
                             path_text(path) + "'" + (what.empty() ? "" : " (" + what + ")"));
}

}  // namespace

std::string path_text(const std::filesystem::path& path) {
    return path.string();
}

std::string read_file_bytes(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail_errno("", path, errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        fail_errno("", path, err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail_errno("", path, EISDIR);
    }
    std::string bytes;
    if (st.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int err = errno;
            ::close(fd);
            fail_errno("", path, err);
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::string read_utf8_file(const std::filesystem::path& path) {
    std::string bytes = read_file_bytes(path);
    if (!is_valid_utf8(bytes)) {
        throw std::runtime_error("'utf-8' codec can't decode the file '" + path_text(path) +
                                 "': invalid byte sequence");
    }
    return bytes;
}

void write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path dir = path.parent_path();
    std::mt19937_64 rng(std::random_device{}());
    std::filesystem::path temp =
        dir / ("." + path.filename().string() + ".tmp" + std::to_string(rng() % 1000000000));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail_errno("", path, errno);
    }
    // Keep the permissions of the file being replaced.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            fail_errno("", path, err);
        }
        done += static_cast<std::size_t>(n);
    }
    int sync_failed = ::fsync(fd) != 0 ? errno : 0;
    int close_failed = ::close(fd) != 0 ? errno : 0;
    if (sync_failed != 0 || close_failed != 0) {
        int err = sync_failed != 0 ? sync_failed : close_failed;
        ::unlink(temp.c_str());
        fail_errno("", path, err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        fail_errno("", path, err);
    }
}

}  // namespace torvane
