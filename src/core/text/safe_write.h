// Replacing a file a person keeps (the rule file, its backup, project files) so that a failure
// never leaves it truncated or lost, and the advisory lock that serialises its writers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string_view>

namespace torvane {

// Replaces the file's content with `bytes`, as a plain write would but without ever leaving a
// partial file:
// - a symbolic link is followed to the file it names, which is the file replaced (the link stays);
// - a target that a plain write could not write (read-only file, not a regular file) is refused
//   with the system's reason;
// - the bytes go to a temporary file ".{name}.tmp-XXXXXX" beside the target, which is synced,
//   renamed over the target, and the folder synced; the temporary file is removed on failure;
// - the target's permission bits are kept (owner and group too when running as root); a new file
//   gets 0666 less the umask;
// - when the folder cannot take a temporary file but the target is writable, the target is
//   written in place, and a line on `console` says so.
// `permissions_from`, when not empty and existing, gives the permission bits (and owner) instead
// of the target: a backup takes those of the file it copies.
// Throws std::runtime_error with a message naming the file and the reason.
void write_file_safely(const std::filesystem::path& path, std::string_view bytes,
                       std::ostream& console, const std::filesystem::path& permissions_from = {});

// The file a path names once symbolic links are followed (the path itself when it is none). The
// named file need not exist. Throws on a loop of links or an unreadable link.
std::filesystem::path resolve_link_target(const std::filesystem::path& path);

// Removes the temporary files ".{name}.tmp-XXXXXX" that an interrupted write_file_safely of
// `path` left beside the file it names. Only to be called while holding the lock that every
// writer of that file takes, or a running write could lose its temporary file.
void remove_leftover_temporaries(const std::filesystem::path& path);

// An exclusive advisory lock (flock) on a lock file, held from construction to destruction. A
// second holder, in this or another process, waits until the first releases it. The lock file is
// created when missing and never removed (removing it would let two writers lock two files).
// When it can be neither created nor opened (a read-only folder), the lock goes on unheld and a
// line on `console` says so.
class FileLock {
  public:
    FileLock(const std::filesystem::path& lock_path, std::ostream& console);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const noexcept { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The system calls write_file_safely makes at each step, replaceable so that tests can make any
// step fail. Production code never changes them.
struct SafeWriteSystem {
    int (*make_temp)(char* name_template, int flags);  // mkostemp
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*sync)(int fd);  // fsync
    int (*rename)(const char* from, const char* to);
};
SafeWriteSystem& safe_write_system();

}  // namespace torvane
