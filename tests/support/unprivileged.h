// Running a check as an ordinary user. Root may write a read-only file and read a file without
// read permission, so such checks run in a forked child that has given up root (uid and gid
// 65534, no supplementary groups). Without root the child keeps the current user, who is already
// bound by the permission bits.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace torvane::testing {

inline constexpr uid_t NOBODY = 65534;
inline const std::string CANNOT_DROP_PRIVILEGES = "cannot drop privileges";

// Runs `check` in a child process as an ordinary user; the check returns an empty text when it
// holds, or what went wrong. Returns the child's complaint, or "" when the check held.
inline std::string run_unprivileged(const std::function<std::string()>& check) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return "pipe failed";
    }
    pid_t child = ::fork();
    if (child < 0) {
        return "fork failed";
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::string complaint;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
             ::setresuid(NOBODY, NOBODY, NOBODY) != 0)) {
            complaint = CANNOT_DROP_PRIVILEGES;
        } else {
            complaint = check();
        }
        if (!complaint.empty()) {
            [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], complaint.data(), complaint.size());
        }
        ::_exit(0);  // no destructors or test-framework teardown in the child
    }
    ::close(pipe_fds[1]);
    std::string complaint;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
        complaint.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        return "the child did not end normally";
    }
    return complaint;
}

// Lets the unprivileged child into a test folder (mkdtemp makes it 0700 for root).
inline void open_to_all(const std::filesystem::path& folder) {
    std::filesystem::permissions(folder, std::filesystem::perms::all);
}

}  // namespace torvane::testing
