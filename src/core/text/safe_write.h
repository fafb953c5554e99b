// Replacing a file a person keeps (the rule file, its backup, project files, the batch tool's
// outputs) so that a failure never leaves it truncated or lost, and the advisory lock that
// serialises the read-modify-writes of one file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace torvane {

// A failed write. what() is the whole message, "[Errno {n}] {reason}: '{path}'" for a failure of
// the system, or a sentence naming the file; reason() is the reason alone.
class FileWriteError : public std::runtime_error {
  public:
    FileWriteError(const std::string& message, std::string reason)
        : std::runtime_error(message), reason_(std::move(reason)) {}
    const std::string& reason() const noexcept { return reason_; }

  private:
    std::string reason_;
};

// What a write may go to besides a regular file.
enum class WriteTarget {
    // A regular file (made when missing); anything else is refused.
    RegularFile,
    // Also a device, a named pipe or a socket, written directly (the batch tool's -o /dev/null),
    // and one of the process's own descriptors (/dev/stdout, /dev/fd/N), written through it
    // whatever it is open on. A named pipe without a reader is refused at once instead of waiting
    // for one.
    AnyFile,
};

// Replaces a file's content with bytes written in pieces, as a plain write would but without
// ever leaving a partial file:
// - a symbolic link is followed to the file it names, which is the file replaced (the link stays);
// - a target that a plain write could not write (read-only file, a folder) is refused with the
//   system's reason;
// - the bytes go to a temporary file ".{name}.tmp-XXXXXX" beside the target (the name cut so the
//   whole fits the file-name limit), which is synced and renamed over the target, and the folder
//   synced; the temporary file is removed on failure, and those that interrupted writes of the
//   same target left behind are removed before it is made;
// - the target's permission bits are kept (owner and group too when running as root); a new file
//   gets 0666 less the umask;
// - where the rename over the target is refused (a sticky folder and another user's file), the
//   former content is first copied to ".{name}.old-XXXXXX" beside it and synced, then the target
//   is written in place and the copy removed: an interrupted write leaves that copy behind;
// - an existing target in a folder that takes no new file cannot be replaced safely, and is
//   refused with a message; nothing is written then.
// Nothing reaches the target before commit(); destroying the writer without commit() leaves the
// target as it was. Every failure throws FileWriteError.
class SafeFileWriter {
  public:
    // `permissions_from`, when not empty and existing, gives the permission bits (and owner)
    // instead of the target: a backup takes those of the file it copies. `console` receives the
    // line of a folder that could not be synced.
    SafeFileWriter(const std::filesystem::path& path, std::ostream& console,
                   const std::filesystem::path& permissions_from = {},
                   WriteTarget targets = WriteTarget::RegularFile);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    void write(std::string_view bytes);
    // Puts the bytes written in the target's place.
    void commit();

  private:
    [[noreturn]] void fail(int err);
    void replace_in_place();

    std::filesystem::path path_;    // as given, for messages
    std::filesystem::path target_;  // the file replaced, links followed
    std::ostream& console_;
    std::string temp_name_;
    int fd_ = -1;         // the temporary file, or the target itself when written directly
    int target_fd_ = -1;  // the existing target, opened for writing
    bool direct_ = false;
    bool done_ = false;
};

// The whole content at once: SafeFileWriter's write and commit.
void write_file_safely(const std::filesystem::path& path, std::string_view bytes,
                       std::ostream& console, const std::filesystem::path& permissions_from = {},
                       WriteTarget targets = WriteTarget::RegularFile);

// The file a path names once symbolic links are followed (the path itself when it is none). The
// named file need not exist. Throws on a loop of links or an unreadable link.
std::filesystem::path resolve_link_target(const std::filesystem::path& path);

// Removes the temporary files ".{name}.tmp-XXXXXX" that interrupted writes of `path` left beside
// the file it names. A temporary file still being written is held locked by its writer and stays.
void remove_leftover_temporaries(const std::filesystem::path& path);

// The name of the lock file of ReplaceLock for a file of this name: ".{name}.lock", cut so that it
// fits the file-name limit.
std::string lock_file_name(const std::filesystem::path& file_name);

// Serialises every read-modify-write of one file, whatever path reaches it: an exclusive advisory
// lock (flock), waited for, on the hidden lock file ".{name}.lock" beside the file the path names
// once links are followed, and on that file itself when it exists. Every holder takes the file
// itself, so holders that cannot open the lock file (a folder that takes no new file, a lock file
// of another user) still wait for each other; the lock file covers the moments when the file
// does not exist. The lock file is created when missing and never removed (removing it would let
// two writers lock two files). Throws std::runtime_error when neither can be locked.
class ReplaceLock {
  public:
    explicit ReplaceLock(const std::filesystem::path& path);
    ~ReplaceLock();
    ReplaceLock(const ReplaceLock&) = delete;
    ReplaceLock& operator=(const ReplaceLock&) = delete;

  private:
    int lock_fd_ = -1;
    int target_fd_ = -1;
};

// The system calls SafeFileWriter makes at each step, replaceable so that tests can make any step
// fail. Production code never changes them.
struct SafeWriteSystem {
    int (*make_temp)(char* name_template, int flags);  // mkostemp
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*sync)(int fd);  // fsync
    int (*rename)(const char* from, const char* to);
};
SafeWriteSystem& safe_write_system();

}  // namespace torvane
