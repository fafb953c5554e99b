#include "core/definition_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/rules/kamoku_file.h"
#include "core/text/files.h"

#ifndef TORVANE_DEFAULTS_FROM_PROGRAM
#define TORVANE_DEFAULTS_FROM_PROGRAM "../share/torvane/defaults"
#endif

namespace torvane {

namespace {

namespace fs = std::filesystem;

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Moves `from` to `to` unless `to` exists. Returns 0, or the errno of the failure (EEXIST when
// `to` is there).
int move_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the no-replace rename: a hard link fails as well when `to` exists.
    if (::link(from.c_str(), to.c_str()) == 0) {
        return 0;
    }
    return errno;
}

// Copies the starter file `source` to `target` unless `target` exists: the bytes go into a
// temporary file beside it, which then takes the name only if it is still free, so neither a
// user's file nor a half-written copy can ever stand in its place. Returns whether it copied;
// throws with the reason when it could not.
bool copy_if_missing(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
        return false;
    }
    std::string bytes = read_file_bytes(source, DEFINITION_FILE_SIZE_LIMIT);
    std::string temporary =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    Descriptor out{::mkstemp(temporary.data())};
    if (out.fd < 0) {
        throw std::runtime_error("cannot create a file in " + path_text(target.parent_path()) +
                                 ": " + std::strerror(errno));
    }
    // The key file will hold API keys: the copies are the user's alone.
    bool written = ::fchmod(out.fd, 0600) == 0 && write_all(out.fd, bytes) && ::fsync(out.fd) == 0;
    int error = written ? 0 : errno;
    ::close(out.fd);
    out.fd = -1;
    if (written) {
        error = move_without_replacing(temporary, target);
    }
    ::unlink(temporary.c_str());
    if (error == EEXIST) {
        return false;
    }
    if (error != 0) {
        throw std::runtime_error("cannot write " + path_text(target) + ": " + std::strerror(error));
    }
    return true;
}

// Creates `folder` (and its parents) when missing, the last part readable by the user alone.
void make_folder(const fs::path& folder) {
    std::error_code ec;
    if (folder.has_parent_path()) {
        fs::create_directories(folder.parent_path(), ec);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create the folder " + path_text(folder) + ": " +
                                 std::strerror(errno));
    }
    if (!fs::is_directory(folder, ec)) {
        throw std::runtime_error("not a folder: " + path_text(folder));
    }
}

// Why the user's folder may not be used, or "" when it may. A folder that another user owns or may
// write to (a shared XDG_CONFIG_HOME) could hand this user their ai.txt, sending the prompts and
// the key wherever they chose, or their kamoku.txt; the same rule careful programs keep for their
// private folders.
std::string untrusted_folder_reason(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return "cannot read the folder " + path_text(folder) + ": " + std::strerror(errno);
    }
    if (info.st_uid != ::geteuid()) {
        return "他のユーザーのフォルダです (所有者 uid " + std::to_string(info.st_uid) + ")";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "他のユーザーも書き込めるフォルダです (chmod go-w で直せます)";
    }
    return {};
}

}  // namespace

std::optional<std::string> process_environment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

fs::path installed_defaults_folder(const fs::path& program_folder) {
    return (program_folder / TORVANE_DEFAULTS_FROM_PROGRAM).lexically_normal();
}

std::optional<fs::path> user_definition_folder(const EnvironmentLookup& environment) {
    std::optional<std::string> config = environment("XDG_CONFIG_HOME");
    if (config && !config->empty() && config->front() == '/') {
        return fs::path(*config) / "torvane";
    }
    std::optional<std::string> home = environment("HOME");
    if (!home || home->empty() || home->front() != '/') {
        home.reset();
        if (const passwd* entry = ::getpwuid(::getuid());
            entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
            home = std::string(entry->pw_dir);
        }
    }
    if (!home) {
        return std::nullopt;
    }
    return fs::path(*home) / ".config" / "torvane";
}

DefinitionFolder choose_definition_folder(const fs::path& program_folder,
                                          const fs::path& defaults_folder,
                                          const EnvironmentLookup& environment) {
    std::error_code ec;
    if (fs::symlink_status(program_folder / KAMOKU_FILE_NAME, ec).type() !=
            fs::file_type::not_found ||
        !fs::is_directory(defaults_folder, ec)) {
        return {program_folder, false, {}, {}};
    }
    std::optional<fs::path> user = user_definition_folder(environment);
    if (!user) {
        return {program_folder,
                false,
                {},
                "no home folder is known (HOME is not set): using " + path_text(program_folder)};
    }
    DefinitionFolder chosen{*user, true, {}, {}};
    try {
        make_folder(*user);
        if (std::string reason = untrusted_folder_reason(*user); !reason.empty()) {
            chosen.problem = std::move(reason);
            chosen.refused = true;
            return chosen;
        }
        std::vector<fs::path> starters;
        for (const fs::directory_entry& entry : fs::directory_iterator(defaults_folder)) {
            const std::string name = entry.path().filename().string();
            if (!name.empty() && name.front() != '.' && entry.is_regular_file(ec)) {
                starters.push_back(entry.path());
            }
        }
        std::sort(starters.begin(), starters.end());
        for (const fs::path& source : starters) {
            if (copy_if_missing(source, *user / source.filename())) {
                chosen.copied.push_back(source.filename().string());
            }
        }
    } catch (const std::exception& e) {
        chosen.problem = e.what();
    }
    return chosen;
}

std::string definition_folder_status(const DefinitionFolder& chosen, std::string_view shown) {
    if (chosen.refused) {
        return "定義ファイルのフォルダ " + path_text(chosen.folder) +
               " を使えません: " + chosen.problem;
    }
    if (!chosen.problem.empty()) {
        return "定義ファイルのフォルダを用意できません: " + chosen.problem;
    }
    std::string text(shown);
    text += "（定義ファイル: " + path_text(chosen.folder);
    if (!chosen.copied.empty()) {
        text += "、標準の定義ファイルを用意しました";
    }
    return text + "）";
}

fs::path running_program_folder() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return fs::current_path();
    }
    return fs::path(std::string(buffer, static_cast<std::size_t>(n))).parent_path();
}

}  // namespace torvane
